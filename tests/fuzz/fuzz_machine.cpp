// Fuzz target: the machine-file parser, and the described machine as the platform and the shell's
// enumeration take it in. Any text is refused at a line or gives a machine whose every number is in range.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ddraw/ddraw_control.h"
#include "platform/host/machine.h"
#include "platform/host/machine_formats.h"
#include "platform/win32/host_hooks.h"
#include "shell/display_tables.h"
#include "shell/shell_identity.h"
#include "shell/shell_window.h"
#include "tests/common/no_application.h"

namespace {
// Aborts instead of using assert, so the checks also hold in builds with NDEBUG, and libFuzzer
// reports the abort as a crash.
void Require(bool condition) {
    if (!condition) std::abort();
}

// Each pass clears the lowest set bit, so 0xF0 takes four passes and a zero mask gives 0.
int Bits(DWORD mask) {
    int n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

bool IsDepth(DWORD bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }
}  // namespace

// Runs once before the first input. The hook answers message boxes with IDOK, so a run doesn't
// wait for a user.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    win32host::SetDebugOutputEcho(false);
    win32host::SetMessageBoxHook([](HWND, const char*, const char*, UINT, void*) { return IDOK; }, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::Machine m;
    std::string error;
    if (!host::ParseMachine(text, "fuzz.machine", m, error)) {
        // Refused at a line that exists: "fuzz.machine:<line>: <what>".
        Require(error.rfind("fuzz.machine:", 0) == 0);
        // 13 is the length of "fuzz.machine:". For "fuzz.machine:7: what", atoi reads 7 and stops
        // at the colon. It gives 0 where no digits follow, so a missing line number fails too.
        Require(std::atoi(error.c_str() + 13) >= 1 && error.find(": ", 13) != std::string::npos);
        return 0;
    }
    Require(m.desktopWidth >= 1 && m.desktopWidth <= host::kMaxDisplaySide);
    Require(m.desktopHeight >= 1 && m.desktopHeight <= host::kMaxDisplaySide);
    Require(IsDepth(m.desktopBitsPerPixel) && m.refreshRate <= host::kMaxRefreshRate && !m.drivers.empty());
    for (const host::Driver& d : m.drivers) {
        for (const host::DisplayMode& mode : d.modes)
            Require(mode.width >= 1 && mode.width <= host::kMaxDisplaySide && mode.height >= 1 &&
                    mode.height <= host::kMaxDisplaySide && IsDepth(mode.bitsPerPixel));
        for (const host::DeviceDescription& device : d.devices) {
            Require(device.caps.dwMinTextureWidth >= 1 && device.caps.dwMaxTextureWidth <= host::kMaxTextureSide);
            for (const host::DepthFormat& z : device.depthFormats) {
                const DDPIXELFORMAT f = host::DepthPixelFormat(z);
                Require(z.depthBits == 16 || z.depthBits == 24 || z.depthBits == 32);
                // depthBits counts the stencil bits as well: 32 with 8 of stencil leaves 24 for
                // depth.
                Require(Bits(f.dwZBitMask) + Bits(f.dwStencilBitMask) == static_cast<int>(z.depthBits));
                // The sum alone would accept overlapping masks: 0xFFFFFF and 0xFF count 32 bits
                // but share eight.
                Require((f.dwZBitMask & f.dwStencilBitMask) == 0);
            }
        }
    }

    // The machine in force, enumerated by the shell into its fixed tables.
    host::SetCurrentMachine(m);
    // The shell's tables are globals that outlive an input, so they are initialised before each
    // enumeration.
    D3DFEInitialiseVariables();
    d3dfeDesktop.width = static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN));
    d3dfeDesktop.height = static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN));
    d3dfeDesktop.depth = m.desktopBitsPerPixel;
    // Enumeration may fail for a machine that parsed; the table limits are checked only when it
    // succeeds.
    if (D3DFEGetDirectDrawConfig()) {
        Require(d3dfeTables.driverCount >= 1 && d3dfeTables.driverCount <= D3DFE_MAX_DRIVERS);
        for (int d = 0; d < d3dfeTables.driverCount; ++d) {
            const D3DFEDriverRecord& driver = d3dfeTables.drivers[d];
            Require(driver.modeCount >= 1 && driver.modeCount <= D3DFE_MAX_MODES);
            // An index into the modes, hence strictly below the count. A driver may have no
            // devices, but needs at least one mode.
            Require(driver.defaultMode >= 0 && driver.defaultMode < driver.modeCount);
            Require(driver.deviceCount >= 0 && driver.deviceCount <= D3DFE_MAX_DEVICES);
        }
    }
    // Checked whether enumeration succeeded or failed: a DirectDraw object left alive would also
    // carry over into the next input's count.
    Require(ddraw::LiveObjectCount() == 0);
    return 0;
}
