#include "platform/d3d/backend_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/api/win32.h"
#include "platform/gl/gl_backend.h"

namespace d3d {
namespace {

enum class Forced { None, Software, OpenGL };

// TORLITH_RENDERER, else the machine file's line; a value neither names is said once and ignored.
Forced ForcedChoice() {
    static const Forced forced = [] {
        const char* value = std::getenv("TORLITH_RENDERER");
        std::string from = "TORLITH_RENDERER";
        std::string text = value ? value : "";
        if (text.empty()) {
            text = host::CurrentMachine().renderer;
            from = "the machine file's renderer line";
        }
        if (text.empty() || text == "auto") return Forced::None;
        if (text == "software") return Forced::Software;
        if (text == "opengl") return Forced::OpenGL;
        std::fprintf(stderr, "%s: \"%s\" is neither software, opengl nor auto: the renderer is chosen as for auto\n",
                     from.c_str(), text.c_str());
        return Forced::None;
    }();
    return forced;
}

}  // namespace

BackendChoice ChooseBackend(const host::DeviceDescription& device) {
    BackendChoice c;
    if (!device.hardware()) {
        c.why = "the software rasterizer";
        return c;
    }
    const Forced forced = ForcedChoice();
    const DWORD samples = host::CurrentMachine().supersample;
    if (samples > 1) {
        // The OpenGL back end draws one sample a pixel; a supersampled target is the rasterizer's.
        c.why = "the software rasterizer (" + std::to_string(samples) + " x " + std::to_string(samples) +
                " samples a pixel are drawn by the rasterizer only)";
    } else if (forced == Forced::Software) {
        c.why = "the software rasterizer (TORLITH_RENDERER=software)";
    } else {
        const gl::ContextInfo& gl = gl::Context();
        if (!gl.available) {
            c.why = "the software rasterizer (no OpenGL: " + gl.reason + ")";
        } else if (!gl.hardware && forced != Forced::OpenGL) {
            c.why = "the software rasterizer (the OpenGL renderer " + gl.renderer + " is software)";
        } else {
            c.backend = Backend::OpenGL;
            c.why = "OpenGL: " + gl.renderer + " (" + gl.version + ")";
        }
    }
    // The start-up log: once for each device and back end.
    static std::mutex mutex;
    static std::set<std::string> said;
    const std::string line = device.name + " draws with " + c.why;
    std::lock_guard<std::mutex> lock(mutex);
    // Through the debugger output, like the rest of the start-up log (so -q keeps it off the terminal).
    if (said.insert(line).second) OutputDebugStringA((line + "\n").c_str());
    return c;
}

D3DDEVICEDESC7 CapsOf(const D3DDEVICEDESC7& described, Backend backend) {
    D3DDEVICEDESC7 caps = described;
    if (backend != Backend::OpenGL) return caps;
    if (!gl::ContextAbilities().borderColour) {
        caps.dpcTriCaps.dwTextureAddressCaps &= ~D3DPTADDRESSCAPS_BORDER;
        caps.dpcLineCaps.dwTextureAddressCaps &= ~D3DPTADDRESSCAPS_BORDER;
    }
    return caps;
}

}  // namespace d3d
