// Command-line options: the application's command line without the shell's options, and the options
// applied to the shell state, both as the option table says. Lines of any length are handled: the copies
// are cut to their buffers and values longer than their buffers are cut, never written past.
#include "shell/options.h"

#include <cstring>
#include <string>

#include "shell/display_tables.h"
#include "shell/option_table.h"
#include "shell/rendering_choice.h"
#include "shell/shell_identity.h"
#include "shell/shell_window.h"

namespace {
constexpr DWORD kModeBitsWhenNotGiven = 16;

// The line cut to the shell's command-line buffer, upper-cased.
std::string UpperLine(const char* commandLine) {
    return D3DFEUpperCase(std::string_view(commandLine).substr(0, D3DFE_COMMAND_LINE_SIZE - 1));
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
    const std::string line = UpperLine(commandLine ? commandLine : "");
    std::memcpy(out, line.c_str(), line.size() + 1);
    D3DFEForEachOptionToken(line, [out](std::string_view view) {
        const std::string token(view);
        for (const ShellOption& option : D3DFEShellOptions()) {
            if (!option.removed || !D3DFEOptionMatches(option, token)) continue;
            std::string removal = D3DFEOptionRemoval(option, token.c_str());
            if (removal.size() >= D3DFE_COMMAND_LINE_SIZE) removal.resize(D3DFE_COMMAND_LINE_SIZE - 1);
            D3DFERemoveOption(out, removal.c_str());
        }
    });
}

void D3DFEReadCommandLine(char* commandLine) {
    if (!commandLine) return;
    for (char* c = commandLine; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    D3DFEForEachOptionToken(commandLine, [](std::string_view view) {
        const std::string token(view);
        for (const ShellOption& option : D3DFEShellOptions())
            if (D3DFEOptionMatches(option, token)) option.apply(token.c_str());
    });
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
