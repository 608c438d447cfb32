// Command-line options: the application's command line without the shell's options, and the options
// applied to the shell state. Lines of any length are handled: the copies are cut to their buffers and
// values longer than their buffers are cut, never written past.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/display_tables.h"
#include "shell/options.h"
#include "shell/rendering_choice.h"
#include "shell/shell_identity.h"
#include "shell/shell_window.h"

namespace {
constexpr int kValueSize = 32;

const char* const kExactOptions[] = {"AUTOKILL", "FULLSCREEN", "SECONDARY", "NOMEMORYCHECK", "RGBDEVICE", "REFDEVICE"};
const char* const kRemovedKeys[] = {"WIDTH=", "HEIGHT=", "BPP=", "CAPTURE=", "CAPTURE_DIR=", "AUTOKILL_TIME="};

void CopyCut(char* out, std::size_t size, const char* text, std::size_t length) {
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

void UpperCase(char* text) {
    for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

bool IsSeparator(char c) { return c == ' ' || c == '-'; }

// Splits `line` in place at spaces and '-' and calls visit for every non-empty token.
template <typename Visit>
void ForEachToken(char* line, Visit visit) {
    char* p = line;
    while (*p) {
        while (*p && IsSeparator(*p)) ++p;
        if (!*p) break;
        char* start = p;
        while (*p && !IsSeparator(*p)) ++p;
        if (*p) *p++ = '\0';
        visit(start);
    }
}

// The value text of a keyed option: the token from the key's length on, cut to the value buffer.
void ValueText(const char* token, const char* key, char (&value)[kValueSize]) {
    const char* start = token + std::strlen(key);
    CopyCut(value, sizeof value, start, std::strlen(start));
}

// Reads a decimal integer as "%d" does (leading blanks, sign, digits; the rest ignored). Values beyond
// the int range saturate. Returns false when there are no digits.
bool ReadNumber(const char* text, int& out) {
    while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + (*text - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    out = static_cast<int>(value);
    return true;
}

bool KeyedNumber(const char* token, const char* key, int& out) {
    if (!std::strstr(token, key)) return false;
    char value[kValueSize];
    ValueText(token, key, value);
    return ReadNumber(value, out);
}

// The path of "CAPTURE_DIR=": quoted up to the next quote (or the token's end), else to the first space.
// Returns whether it was quoted.
bool CapturePath(const char* token, std::string& path) {
    const char* start = token + std::strlen("CAPTURE_DIR=");
    if (*start == '"') {
        ++start;
        const char* end = std::strchr(start, '"');
        path.assign(start, end ? static_cast<std::size_t>(end - start) : std::strlen(start));
        return true;
    }
    const char* end = std::strchr(start, ' ');
    path.assign(start, end ? static_cast<std::size_t>(end - start) : std::strlen(start));
    return false;
}
}  // namespace

void D3DFERemoveOption(char* line, const char* option) {
    if (!line || !option || !*option) return;
    char* found = std::strstr(line, option);
    if (!found) return;
    std::size_t length = std::strlen(option);
    if (found[length]) ++length;  // the separating character
    std::memmove(found, found + length, std::strlen(found + length) + 1);
}

void D3DFEBuildApplicationCommandLine(const char* commandLine, char* out) {
    if (!out) return;
    if (!commandLine) commandLine = "";
    char work[D3DFE_COMMAND_LINE_SIZE];
    CopyCut(work, sizeof work, commandLine, std::strlen(commandLine));
    CopyCut(out, D3DFE_COMMAND_LINE_SIZE, commandLine, std::strlen(commandLine));
    UpperCase(out);
    UpperCase(work);
    ForEachToken(work, [out](char* token) {
        char removal[D3DFE_COMMAND_LINE_SIZE];
        for (const char* option : kExactOptions) {
            if (std::strcmp(token, option) == 0) {
                std::snprintf(removal, sizeof removal, "-%s", option);
                D3DFERemoveOption(out, removal);
            }
        }
        for (const char* key : kRemovedKeys) {
            if (!std::strstr(token, key)) continue;
            if (std::strcmp(key, "CAPTURE_DIR=") == 0) {
                std::string path;
                bool quoted = CapturePath(token, path);
                if (quoted)
                    std::snprintf(removal, sizeof removal, "-CAPTURE_DIR=%c%s%c", '"', path.c_str(), '"');
                else
                    std::snprintf(removal, sizeof removal, "-CAPTURE_DIR=%s", path.c_str());
            } else {
                char value[kValueSize];
                ValueText(token, key, value);
                std::snprintf(removal, sizeof removal, "-%s%s", key, value);
            }
            D3DFERemoveOption(out, removal);
        }
    });
}

namespace {
bool IsDepthBits(int n) { return n == 16 || n == 24 || n == 32; }
bool IsStencilBits(int n) { return n == 1 || n == 2 || n == 4 || n == 8; }
constexpr DWORD kModeBitsWhenNotGiven = 16;

void ApplyCaptureDirectory(const char* token) {
    std::string path;
    CapturePath(token, path);
    // An empty path would name the root folder; it is refused and captures stay where they were.
    if (path.empty()) return;
    char* directory = d3dfeAutomation.captureDirectory;
    const std::size_t room = sizeof d3dfeAutomation.captureDirectory - 2;  // the backslash and the terminator
    if (path.size() > room) path.resize(room);
    std::snprintf(directory, sizeof d3dfeAutomation.captureDirectory, "%s\\", path.c_str());
}

// One upper-cased token; several keys may match it, and each match applies.
void ApplyOption(const char* token) {
    DWORD& preferences = d3dfeIdentity.preferences;
    if (std::strcmp(token, "AUTOKILL") == 0) d3dfeAutomation.autoKill = true;
    if (std::strcmp(token, "FULLSCREEN") == 0) preferences |= D3DFE_FULLSCREEN;
    if (std::strcmp(token, "SECONDARY") == 0) preferences |= D3DFE_SECONDARY_DEVICE;
    if (std::strcmp(token, "NOMEMORYCHECK") == 0) preferences |= D3DFE_NO_MEMORY_CHECK;
    if (std::strcmp(token, "RGBDEVICE") == 0) {
        preferences &= ~D3DFE_REF_DEVICE;
        preferences |= D3DFE_RGB_DEVICE;
    }
    if (std::strcmp(token, "REFDEVICE") == 0) preferences |= D3DFE_REF_DEVICE;
    int n = 0;
    if (KeyedNumber(token, "BUFFER=", n) && n >= 1 && n <= 3) {
        d3dfeRendering.buffering = n;
        preferences &= ~D3DFE_BUFFERING_RESTRICTIONS;
    }
    if (KeyedNumber(token, "DEPTH=", n) && IsDepthBits(n)) d3dfeRequest.zDepth = n;
    if (KeyedNumber(token, "STENCIL=", n) && IsStencilBits(n)) d3dfeRequest.stencilDepth = n;
    if (std::strstr(token, "WIDTH=") || std::strstr(token, "HEIGHT=") || std::strstr(token, "BPP=")) {
        if (KeyedNumber(token, "BPP=", n)) d3dfeRequest.optionBpp = IsDepthBits(n) ? static_cast<DWORD>(n) : 0;
        if (KeyedNumber(token, "WIDTH=", n)) d3dfeRequest.optionWidth = static_cast<DWORD>(n);
        if (KeyedNumber(token, "HEIGHT=", n)) d3dfeRequest.optionHeight = static_cast<DWORD>(n);
    }
    if (KeyedNumber(token, "CAPTURE=", n)) d3dfeAutomation.captureFrame = n;
    if (std::strstr(token, "CAPTURE_DIR=")) ApplyCaptureDirectory(token);
    if (KeyedNumber(token, "AUTOKILL_TIME=", n)) {
        d3dfeAutomation.autoKill = true;
        d3dfeAutomation.autoKillFrames = n;
    }
}
}  // namespace

void D3DFEReadCommandLine(char* commandLine) {
    if (!commandLine) return;
    UpperCase(commandLine);
    ForEachToken(commandLine, [](char* token) { ApplyOption(token); });
    const StartupRequest& r = d3dfeRequest;
    if (D3DFEPrefers(D3DFE_FULLSCREEN | D3DFE_FULLSCREEN_ONLY)) {
        if (r.optionWidth && r.optionHeight) {
            const int mode = D3DFEFindDisplayMode(d3dfeRendering.driver, r.optionWidth, r.optionHeight,
                                                  r.optionBpp ? r.optionBpp : kModeBitsWhenNotGiven);
            if (mode >= 0) d3dfeRendering.mode = mode;
        }
    } else {
        if (r.optionWidth) d3dfeWindow.width = r.optionWidth;
        if (r.optionHeight) d3dfeWindow.height = r.optionHeight;
        d3dfeWindow.geometrySet = true;
    }
}
