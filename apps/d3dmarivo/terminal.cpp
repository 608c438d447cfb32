#include "apps/d3dmarivo/terminal.h"

#include <cstring>
#include <string_view>

namespace entry {

namespace {
// The starts of the log's progress texts: the shell's start-up banner and steps, the toolkit's texture
// loading, what each device draws with, the captures written and the end. Anything else is kept by -q, so a new warning
// is never lost.
constexpr const char* kProgress[] = {
    "*******************************",
    "** Torlith Initialising D3D **",
    "Torlith : 3D Device has T&L capabilities",
    "Torlith : Loading texture from ",
    "Torlith : Saving ",
    "Torlith : Screen capture occuring",
    "Torlith : Screen capture successful",
    "Torlith : GDI Resolution has changed, recreating D3D",
    "Torlith : Waiting for cooperative level",
    "Torlith : Exiting...",
    "Torlith : End of program",
    "Torlith AUTOKILL : ",
    "D3DTTextureReadBMP : Loading ",
    "D3DTTextureReadBMP : Computing palette...",
    "D3DTTextureReadBMP : Dithering texture",
    "D3DTTextureReadBMP : No need to dither 24 or 32 bits textures",
    "D3DTTextureReadBMP : Eliminating 'Color Bleeding'...",
    "D3DTTextureReadBMP : Using custom 888 FOURCC format",
    "D3DTTextureUpload : Texture loaded in ",
};
// A device's line names the device (the machine file may name it) before this.
constexpr std::string_view kDrawsWith = " draws with ";
}  // namespace

bool IsProgress(const char* text) {
    if (!text) return true;
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);  // the toolkit opens with a blank line
    if (rest.empty()) return true;
    for (const char* start : kProgress)
        if (rest.substr(0, std::strlen(start)) == start) return true;
    const std::size_t newline = rest.find('\n');
    const bool oneLine = newline == std::string_view::npos || newline + 1 == rest.size();
    return oneLine && rest.find(kDrawsWith) != std::string_view::npos;
}

bool HeadlessForLackOfDisplay(const char* (*get)(const char* name)) {
    const auto set = [get](const char* name) {
        const char* value = get(name);
        return value && *value;
    };
    return !set("TORLITH_PRESENTER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

std::string HeadlessLine(bool autoKill) {
    if (autoKill) return "d3dmarivo: no display: rendering headless until AUTOKILL ends the run (or Ctrl-C)";
    return "d3dmarivo: no display: rendering headless until Ctrl-C (-AUTOKILL_TIME=<frames> ends it by itself)";
}

}  // namespace entry
