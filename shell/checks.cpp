// Checks of a rendering choice before it is set up: repairs, the user's consent to them, and the
// video-memory estimates behind them.
#include "shell/checks.h"

#include <cstdint>

#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/video_memory_budget.h"

namespace {
constexpr DWORD kMinimumRenderDepth = 16;  // bits per pixel of the shallowest desktop a device renders on

int Refuse() {
    D3DFERunCheckRefused();
    return 0;
}

bool AskOk(const char* text, UINT icon) {
    return D3DFEMessageBox(d3dfeWindow.handle, text, MB_OKCANCEL | icon) == IDOK;
}

// A question about the safe mode (the driver's default mode) asked with the cursor shown.
bool AskForSafeMode(const char* format, int driver) {
    const D3DFEModeRecord& safe = d3dfeTables.Mode(driver, d3dfeTables.drivers[driver].defaultMode);
    D3DFEShowCursor(1);
    const bool ok = AskOk(D3DFEFormat(format, safe.width, safe.height, safe.bitsPerPixel), MB_ICONWARNING);
    D3DFEShowCursor(0);
    return ok;
}

DWORD DepthBitsOf(const RenderingChoice& c) { return d3dfeTables.DepthBits(c.driver, c.device, c.zFormat); }

// What a check decided: the (possibly repaired) choice, and the window's new client size, which the caller
// gives the window (on a refusal too, as far as the check had come).
struct ChoiceDecision {
    RenderingChoice choice;
    bool resize = false;
    DWORD width = 0, height = 0;

    void Resize(DWORD w, DWORD h) {
        resize = true;
        width = w;
        height = h;
    }
};

// A mode picked from the Modes menu while in window mode: the window takes its size, or (with the user's
// consent) the shell goes full screen. False when the user refused.
bool TakePickedModeInWindow(ChoiceDecision& d) {
    RenderingChoice& c = d.choice;
    const D3DFEModeRecord& mode = d3dfeTables.Mode(c.driver, c.mode);
    const DWORD desktopDepth = d3dfeDesktop.depth;
    if (mode.bitsPerPixel != desktopDepth) {
        const char* question = D3DFEFormat(
            "Your current GDI colour depth is %u bpp\nand does not correspond to the selected "
            "resolution.\nTherefore you can not set this resolution in Window Mode.\nSelect OK to set "
            "this resolution in FullScreen mode.",
            desktopDepth);
        if (!AskOk(question, MB_ICONWARNING)) return false;
        c.fullScreen = true;
    } else if (D3DFECheckWindowMemory(c.driver, mode.width, mode.height, c.zBufferOn, DepthBitsOf(c))) {
        d.Resize(mode.width, mode.height);
    } else {
        if (!AskOk("Your current GDI memory is not enough to set this window size.\nSelect OK to enter FullScreen "
                   "mode.",
                   MB_ICONWARNING))
            return false;
        c.fullScreen = true;
    }
    return true;
}

// A driver that cannot render in a window, asked for a window: back to the primary display driver.
void LeaveFullScreenOnlyDriver(RenderingChoice& c) {
    D3DFEShowCursor(1);
    if (d3dfeObjects.directDraw) {
        SizeMessagesIgnored ignored;
        d3dfeObjects.directDraw->SetCooperativeLevel(d3dfeWindow.handle, DDSCL_NORMAL);
    }
    c.driver = 0;
    D3DFERunDeactivate();
}

// Full screen on a hardware device: the mode's depth and the video memory, each with the safe mode
// offered. False when the user refused.
bool CheckFullScreen(RenderingChoice& c) {
    const D3DFEDeviceRecord& device = d3dfeTables.devices[c.driver][c.device];
    if (!device.isHardware) return true;
    const D3DFEDriverRecord& driver = d3dfeTables.drivers[c.driver];
    if (!(D3DFEBitDepthFlag(d3dfeTables.Mode(c.driver, c.mode).bitsPerPixel) & device.desc.dwDeviceRenderBitDepth)) {
        if (!AskForSafeMode("This 3D device does not support this color depth.\nPress OK to use safe mode (%u*%u*%u)",
                            c.driver))
            return false;
        c.mode = driver.defaultMode;
    }
    const D3DFEModeRecord& chosen = d3dfeTables.Mode(c.driver, c.mode);
    if (!D3DFECheckFullScreenMemory(c.driver, chosen.width, chosen.height, chosen.bitsPerPixel, c.zBufferOn,
                                    DepthBitsOf(c), c.buffering, driver.totalVideoMemory, driver.freeZBufferMemory)) {
        if (!AskForSafeMode("Not enough memory to set this display mode with this 3D device.\nPress OK to use safe "
                            "mode (%u*%u*%u)",
                            c.driver))
            return false;
        c.mode = driver.defaultMode;
        c.buffering = 2;
    }
    return true;
}

// Window mode: the window within the screen, and a desktop depth the device renders at. False (after the
// message) when the window cannot work.
bool CheckWindow(ChoiceDecision& d) {
    const RenderingChoice& c = d.choice;
    const DWORD width = d.resize ? d.width : d3dfeWindow.width, height = d.resize ? d.height : d3dfeWindow.height;
    // The window takes the size its surfaces will have: at most the screen's.
    if (width > d3dfeDesktop.width || height > d3dfeDesktop.height)
        d.Resize(width > d3dfeDesktop.width ? d3dfeDesktop.width : width,
                 height > d3dfeDesktop.height ? d3dfeDesktop.height : height);
    const DWORD depth = d3dfeDesktop.depth;
    const D3DFEDeviceRecord& device = d3dfeTables.devices[c.driver][c.device];
    if ((D3DFEBitDepthFlag(depth) & device.desc.dwDeviceRenderBitDepth) && depth >= kMinimumRenderDepth) return true;
    const char* message =
        D3DFEFormat("GDI color depth (%d bpp) is not supported by this D3D device.\n", static_cast<int>(depth));
    D3DFELog(message);
    D3DFEShowCursor(1);
    D3DFEPauseDisplay();
    D3DFEMessageBox(d3dfeWindow.handle, message, MB_ICONWARNING);
    D3DFEShowCursor(0);
    return false;
}
}  // namespace

namespace {
// The check itself: the decision, with whether the choice can be set up.
bool Decide(ChoiceDecision& d, bool modePicked) {
    const RenderingChoice& inForce = d3dfeRendering;
    const DisplayTables& t = d3dfeTables;
    RenderingChoice& c = d.choice;

    if (!t.HasDriver(c.driver)) return false;
    if (modePicked && !t.HasMode(c.driver, c.mode)) return false;

    if (c.fullScreen && !inForce.fullScreen && !modePicked) {
        c.mode = D3DFEFindDisplayMode(c.driver, d3dfeWindow.width, d3dfeWindow.height, d3dfeDesktop.depth);
        if (c.mode < 0) c.mode = t.drivers[c.driver].defaultMode;
    }
    if (!c.fullScreen && modePicked && !TakePickedModeInWindow(d)) return false;
    if (t.HasDriver(inForce.driver) && !t.drivers[inForce.driver].canRenderWindowed && !c.fullScreen)
        LeaveFullScreenOnlyDriver(c);
    if (c.driver != inForce.driver) {
        c.mode = t.drivers[c.driver].defaultMode;
        c.device = D3DFEDefaultDevice(c.driver);
    }
    // Commands may name a device or mode the tables do not hold: such a choice cannot be set up.
    if (!t.HasDevice(c.driver, c.device) || !t.HasMode(c.driver, c.mode)) return false;

    bool fullScreenChecks = c.fullScreen;
    if (!t.drivers[c.driver].canRenderWindowed && !inForce.fullScreen) {
        if (!AskOk("This display driver requires a FullScreen mode.\nPress OK to enter FullScreen mode\n",
                   MB_ICONINFORMATION))
            return false;
        c.fullScreen = true;
        fullScreenChecks = true;
    }
    return fullScreenChecks ? CheckFullScreen(c) : CheckWindow(d);
}
}  // namespace

int D3DFECheckChoice(RenderingChoice& choice, bool modePicked) {
    const bool fullScreenInForce = d3dfeRendering.fullScreen;
    D3DFERunCheckBegins(fullScreenInForce);
    ChoiceDecision decision{choice};
    const bool accepted = Decide(decision, modePicked);
    if (decision.resize) {
        d3dfeWindow.width = decision.width;
        d3dfeWindow.height = decision.height;
        D3DFEComputeWindowRect();
    }
    if (!accepted) return Refuse();
    choice = decision.choice;
    D3DFERunCheckAccepted(fullScreenInForce);
    return 1;
}

int D3DFECheckRenderingVariables(int* driver, int* fullScreen, int* mode, int* zBufferOn, int* zFormat, int* buffering,
                                 int* device, int modePicked) {
    RenderingChoice choice{*driver, *device, *mode, *zFormat, *buffering, *fullScreen != 0, *zBufferOn != 0};
    if (!D3DFECheckChoice(choice, modePicked != 0)) return 0;
    *driver = choice.driver;
    *fullScreen = choice.fullScreen ? 1 : 0;
    *mode = choice.mode;
    *zBufferOn = choice.zBufferOn ? 1 : 0;
    *zFormat = choice.zFormat;
    *buffering = choice.buffering;
    *device = choice.device;
    return 1;
}

int D3DFECheckWindowMemory(int driver, DWORD width, DWORD height, int zBufferOn, DWORD depthBits) {
    if (width > d3dfeWindow.maxWidth || height > d3dfeWindow.maxHeight) {
        D3DFELog("Torlith *WARNING* : Window dimensions exceeds maximums.\n");
        return 0;
    }
    if (D3DFEPrefers(D3DFE_NO_MEMORY_CHECK)) return 1;
    const VideoMemoryBudget budget = VideoMemoryBudget::Window(d3dfeTables.drivers[driver]);
    switch (budget.Fit(VideoMemoryBudget::Bytes(d3dfeDesktop.depth, width, height),
                       VideoMemoryBudget::Bytes(depthBits, width, height), zBufferOn != 0)) {
        case VideoMemoryBudget::Shortage::Depth:
            D3DFELog("Torlith *WARNING* : Not enough memory for Z-Buffer.\n");
            return 0;
        case VideoMemoryBudget::Shortage::Frames:
            D3DFELog("Torlith *WARNING* : Not enough memory for window surface.\n");
            return 0;
        case VideoMemoryBudget::Shortage::None: break;
    }
    return 1;
}

int D3DFECheckFullScreenMemory(int driver, DWORD width, DWORD height, DWORD bitsPerPixel, int zBufferOn,
                               DWORD depthBits, int buffering, DWORD totalMemory, DWORD freeDepthMemory) {
    if (D3DFEPrefers(D3DFE_NO_MEMORY_CHECK)) return 1;
    const VideoMemoryBudget budget =
        VideoMemoryBudget::FullScreen(d3dfeTables.drivers[driver], totalMemory, freeDepthMemory);
    const std::uint64_t frames =
        budget.FullScreenFrames(width, height, bitsPerPixel, static_cast<DWORD>(buffering), d3dfeDesktop.depth);
    switch (budget.Fit(frames, VideoMemoryBudget::Bytes(depthBits, width, height), zBufferOn != 0)) {
        case VideoMemoryBudget::Shortage::Depth:
            D3DFELog("Torlith *WARNING* : Not enough memory for Z-Buffer.\n");
            return 0;
        case VideoMemoryBudget::Shortage::Frames:
            D3DFELog("Torlith *WARNING* : Not enough memory for frame buffer.\n");
            return 0;
        case VideoMemoryBudget::Shortage::None: break;
    }
    return 1;
}
