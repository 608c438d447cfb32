// The shell's command-line options and what each sets. Values are read as the shell always has: a number
// as "%d" reads it from the text after the key (cut to 31 characters), a folder up to its closing quote or
// the end of its token.
#include "shell/option_table.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "shell/options.h"
#include "shell/rendering_choice.h"
#include "shell/shell_identity.h"

namespace {
constexpr std::size_t kValueSize = 32;

// The value text of a keyed option: the token from the key's length on, cut to the value buffer.
std::string ValueText(const char* token, const char* key) {
    std::string value(token + std::strlen(key));
    if (value.size() >= kValueSize) value.resize(kValueSize - 1);
    return value;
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
    return ReadNumber(ValueText(token, key).c_str(), out);
}

constexpr const char* kCaptureDirKey = "CAPTURE_DIR=";

// The path of "CAPTURE_DIR=": quoted up to the next quote (or the token's end), else to the first space.
// Returns whether it was quoted.
bool CapturePath(const char* token, std::string& path) {
    const char* start = token + std::strlen(kCaptureDirKey);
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

bool IsDepthBits(int n) { return n == 16 || n == 24 || n == 32; }
bool IsStencilBits(int n) { return n == 1 || n == 2 || n == 4 || n == 8; }

DWORD& Preferences() { return d3dfeIdentity.preferences; }

void SetFullScreen(const char*) { Preferences() |= D3DFE_FULLSCREEN; }
void SetWidth(const char* token) {
    int n = 0;
    if (KeyedNumber(token, "WIDTH=", n)) d3dfeRequest.optionWidth = static_cast<DWORD>(n);
}
void SetHeight(const char* token) {
    int n = 0;
    if (KeyedNumber(token, "HEIGHT=", n)) d3dfeRequest.optionHeight = static_cast<DWORD>(n);
}
void SetBpp(const char* token) {
    int n = 0;
    if (KeyedNumber(token, "BPP=", n)) d3dfeRequest.optionBpp = IsDepthBits(n) ? static_cast<DWORD>(n) : 0;
}
void SetBuffering(const char* token) {
    int n = 0;
    if (!KeyedNumber(token, "BUFFER=", n) || n < 1 || n > 3) return;
    d3dfeRendering.buffering = n;
    Preferences() &= ~D3DFE_BUFFERING_RESTRICTIONS;
}
void SetDepth(const char* token) {
    int n = 0;
    if (KeyedNumber(token, "DEPTH=", n) && IsDepthBits(n)) d3dfeRequest.zDepth = n;
}
void SetStencil(const char* token) {
    int n = 0;
    if (KeyedNumber(token, "STENCIL=", n) && IsStencilBits(n)) d3dfeRequest.stencilDepth = n;
}
void SetRgbDevice(const char*) {
    Preferences() &= ~D3DFE_REF_DEVICE;
    Preferences() |= D3DFE_RGB_DEVICE;
}
void SetRefDevice(const char*) { Preferences() |= D3DFE_REF_DEVICE; }
void SetSecondary(const char*) { Preferences() |= D3DFE_SECONDARY_DEVICE; }
void SetNoMemoryCheck(const char*) { Preferences() |= D3DFE_NO_MEMORY_CHECK; }
void SetAutoKill(const char*) { d3dfeAutomation.autoKill = true; }
void SetCaptureFrame(const char* token) {
    int n = 0;
    if (KeyedNumber(token, "CAPTURE=", n)) d3dfeAutomation.captureFrame = n;
}
void SetCaptureDirectory(const char* token) {
    std::string path;
    CapturePath(token, path);
    // An empty path would name the root folder; it is refused and captures stay where they were.
    if (path.empty()) return;
    char* directory = d3dfeAutomation.captureDirectory;
    const std::size_t room = sizeof d3dfeAutomation.captureDirectory - 2;  // the backslash and the terminator
    if (path.size() > room) path.resize(room);
    std::snprintf(directory, sizeof d3dfeAutomation.captureDirectory, "%s\\", path.c_str());
}
void SetAutoKillTime(const char* token) {
    int n = 0;
    if (!KeyedNumber(token, "AUTOKILL_TIME=", n)) return;
    d3dfeAutomation.autoKill = true;
    d3dfeAutomation.autoKillFrames = n;
}

using F = OptionForm;
// The order is the help's. Several keys may stand in one token: each that matches applies.
constexpr ShellOption kOptions[] = {
    {"FULLSCREEN", F::Exact, true, SetFullScreen, "", "start in full screen"},
    {"WIDTH=", F::Keyed, true, SetWidth, "<pixels>",
     "the window's client width; with -FULLSCREEN the display mode's width"},
    {"HEIGHT=", F::Keyed, true, SetHeight, "<pixels>",
     "the window's client height; with -FULLSCREEN the display mode's height"},
    {"BPP=", F::Keyed, true, SetBpp, "16|24|32", "the full-screen mode's colour depth (any other value: 16)"},
    {"BUFFER=", F::Keyed, false, SetBuffering, "1|2|3", "single, double or triple buffering in full screen"},
    {"DEPTH=", F::Keyed, false, SetDepth, "16|24|32", "the depth buffer's bits"},
    {"STENCIL=", F::Keyed, false, SetStencil, "1|2|4|8", "the stencil bits (with -DEPTH)"},
    {"RGBDEVICE", F::Exact, true, SetRgbDevice, "", "the software device \"RGB Emulation\""},
    {"REFDEVICE", F::Exact, true, SetRefDevice, "", "the reference device (the RGB one when there is none)"},
    {"SECONDARY", F::Exact, true, SetSecondary, "", "the second display driver (the program ends when there is none)"},
    {"NOMEMORYCHECK", F::Exact, true, SetNoMemoryCheck, "", "offer every mode and buffer, whatever the video memory"},
    {"AUTOKILL", F::Exact, true, SetAutoKill, "", "end after frame 20"},
    {"CAPTURE=", F::Keyed, true, SetCaptureFrame, "<n>", "write a screen capture of frame n"},
    {kCaptureDirKey, F::Keyed, true, SetCaptureDirectory, "<dir>",
     "the folder for captures (default: the current folder)"},
    {"AUTOKILL_TIME=", F::Keyed, true, SetAutoKillTime, "<n>", "end after frame n (0 or more)"},
};
}  // namespace

std::span<const ShellOption> D3DFEShellOptions() { return kOptions; }

bool D3DFEOptionMatches(const ShellOption& option, std::string_view token) {
    return option.form == OptionForm::Exact ? token == option.name : token.find(option.name) != std::string_view::npos;
}

std::string D3DFEOptionRemoval(const ShellOption& option, const char* token) {
    if (option.form == OptionForm::Exact) return std::string("-") + option.name;
    if (std::strcmp(option.name, kCaptureDirKey) == 0) {
        std::string path;
        return CapturePath(token, path) ? "-CAPTURE_DIR=\"" + path + "\"" : "-CAPTURE_DIR=" + path;
    }
    return std::string("-") + option.name + ValueText(token, option.name);
}
