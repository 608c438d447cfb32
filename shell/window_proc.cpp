// The shell's window procedure: the application's hook first, then the window events and the commands
// of the shell's menus and accelerators, every change of choice going check -> release -> set-up.
#include <cstdio>

#include "shell/application.h"
#include "shell/capture.h"
#include "shell/checks.h"
#include "shell/commands.h"
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/menus.h"
#include "shell/options.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"

namespace {
constexpr DWORD kMinimumRenderDepth = 16;      // bits per pixel of the shallowest desktop a device renders on
constexpr DWORD kDisplayChangeWait = 2000;     // milliseconds between looks at another program's display change
constexpr WPARAM kSystemCommandMask = 0xFFF0;  // the low four bits of a system command are the system's own

// Hands the wanted choice to D3DFEChangeRendering and leaves the program only when the set-up
// failed; after any other outcome the message handler simply carries on.
void Change(const RenderingChoice& next, bool modePicked = false) {
    if (D3DFEChangeRendering(next, modePicked) == RenderingChange::SetUpFailed) D3DFEExit();
}

// A command naming `first` + k for k in [0, count): k, else -1.
int CommandIndex(unsigned id, unsigned first, int count) {
    // The lower bound is tested first, so the unsigned subtraction cannot wrap. With first 100 and
    // count 3, id 102 gives 2 and id 103 gives -1.
    return id >= first && id < first + static_cast<unsigned>(count) ? static_cast<int>(id - first) : -1;
}

// HasDriver comes first because the driver index is used on the table right after it.
bool InFullScreenDriverWithoutWindow() {
    const int driver = d3dfeRendering.driver;
    return d3dfeTables.HasDriver(driver) && !d3dfeTables.drivers[driver].canRenderWindowed &&
           d3dfeRendering.buffering == 1;
}

// Acts only in the state tested above. Size messages are ignored just for the call, because a
// WM_SIZE arriving during it would make the shell release and rebuild Direct3D; the inner block
// ends that guard before a failure is logged.
void SwitchCooperativeLevel(DWORD flags) {
    if (!InFullScreenDriverWithoutWindow() || !d3dfeObjects.directDraw) return;
    HRESULT hr;
    {
        SizeMessagesIgnored ignored;
        hr = d3dfeObjects.directDraw->SetCooperativeLevel(d3dfeWindow.handle, flags);
    }
    if (FAILED(hr)) D3DFELog("Torlith *WARNING* : SetCooperativeLevel() failed in D3DFEWindowProc()\n");
}

// Logs one line about the rendering in force. In a window it gives the client size and the
// desktop's depth and leaves the buffering blank; in full screen the figures come from the mode's
// record.
void ShowInfo() {
    const RenderingChoice& c = d3dfeRendering;
    DWORD width = d3dfeWindow.width, height = d3dfeWindow.height, depth = d3dfeDesktop.depth;
    const char* buffering = "";
    if (c.fullScreen) {
        // An index outside the mode table must not be read; the window's figures then stay in the
        // line.
        if (c.driver >= 0 && c.driver < D3DFE_MAX_DRIVERS && c.mode >= 0 && c.mode < D3DFE_MAX_MODES) {
            const D3DFEModeRecord& mode = d3dfeTables.modes[c.driver][c.mode];
            width = mode.width;
            height = mode.height;
            depth = mode.bitsPerPixel;
        }
        buffering = c.buffering == 1 ? "SB" : c.buffering == 2 ? "DB" : "TB";
    }
    // Before the first measurement there is no rate to show, not a rate of 0 (nor of one frame's blink).
    char rate[16] = "\xE2\x80\x93";  // an en dash
    // A measured rate of 0 is printed as 0, while an unmeasured 0 keeps the dash.
    if (d3dfeFrames.rateMeasured || d3dfeFrames.perSecond != 0)
        std::snprintf(rate, sizeof rate, "%d", static_cast<int>(d3dfeFrames.perSecond));
    D3DFELog(
        D3DFEFormat("%ux%ux%u  %s  %s   %s fps\n", width, height, depth, c.zBufferOn ? "Z" : " ", buffering, rate));
}

// The depth format a new driver or device starts with.
int ChooseDepthFormat(int driver, int device) {
    return D3DFEChooseZBufferFormat(driver, device, D3DFEPrefers(D3DFE_STENCIL) ? 1 : 0);
}

// The commands that change the rendering choice; false for any other command.
bool ChoiceCommand(unsigned id) {
    // The new choice starts as a copy of the one in force and each branch alters only what its
    // command names, so the rest carries over. A driver, device, depth format or buffering that is
    // already in force counts as handled, without a rebuild.
    const RenderingChoice& inForce = d3dfeRendering;
    RenderingChoice next = inForce;
    if (const int d = CommandIndex(id, D3DFE_CMD_DRIVER, D3DFE_COMMAND_DRIVERS); d >= 0) {
        if (d == inForce.driver) return true;
        // Depth formats are listed per driver and device, so the index in force may mean another
        // format on the new pair and is chosen afresh.
        next.zFormat = ChooseDepthFormat(d, inForce.device);
        next.driver = d;
    } else if (const int v = CommandIndex(id, D3DFE_CMD_DEVICE, D3DFE_COMMAND_DEVICES); v >= 0) {
        if (v == inForce.device) return true;
        next.zFormat = ChooseDepthFormat(inForce.driver, v);
        next.device = v;
    } else if (id == D3DFE_CMD_ZBUFFER) {
        // Where the preferences fix the depth buffer, the command is swallowed: true keeps it from
        // reaching DefWindowProcA.
        if (D3DFEPrefers(D3DFE_ZBUFFER_ALWAYS_ON | D3DFE_ZBUFFER_ALWAYS_OFF)) return true;
        next.zFormat = ChooseDepthFormat(inForce.driver, inForce.device);
        next.zBufferOn = !inForce.zBufferOn;
    } else if (const int z = CommandIndex(id, D3DFE_CMD_ZFORMAT, D3DFE_MAX_ZFORMATS); z >= 0) {
        if (z == inForce.zFormat) return true;
        next.zFormat = z;
    } else if (const int b = CommandIndex(id, D3DFE_CMD_BUFFERING, 3); b >= 0) {
        // Offsets 0, 1 and 2 stand for one, two and three buffers, so offset 1 asks for double
        // buffering.
        if (b + 1 == inForce.buffering) return true;
        next.buffering = b + 1;
    } else if (id == D3DFE_CMD_FULLSCREEN) {
        next.fullScreen = !inForce.fullScreen;
    } else if (const int m = CommandIndex(id, D3DFE_CMD_MODE, D3DFE_MAX_MODES); m >= 0) {
        // There is no test against the mode in force here: picking the same mode again still goes
        // through Change, flagged as picked.
        next.mode = m;
        Change(next, true);
        return true;
    } else {
        return false;
    }
    Change(next);
    return true;
}

// Tries the commands that leave the rendering choice alone, then ChoiceCommand; what neither knows
// goes to the default procedure. A known command returns 0 even when a preference or the driver
// keeps it from having an effect.
LRESULT Command(HWND window, WPARAM wParam, LPARAM lParam) {
    // The high word tells a menu from an accelerator; dropping it lets both take the same path.
    const unsigned id = LOWORD(wParam);
    if (id == D3DFE_CMD_EXIT) {
        D3DFERunHold();
        D3DFEExit();
    } else if (id == D3DFE_CMD_SCREEN_CAPTURE) {
        D3DFELog("Torlith : Screen capture occuring\n");
        D3DFEScreenCapture(d3dfeAutomation.captureDirectory);
    } else if (id == D3DFE_CMD_SHOW_INFO) {
        ShowInfo();
    } else if (id == D3DFE_CMD_VSYNC) {
        const int driver = d3dfeRendering.driver;
        // The switch is offered only on a driver that reports it can flip without waiting for the
        // vertical retrace.
        if (d3dfeTables.HasDriver(driver) && (d3dfeTables.drivers[driver].caps.dwCaps2 & DDCAPS2_FLIPNOVSYNC)) {
            d3dfePresentation.vSync = !d3dfePresentation.vSync;
            D3DFEUpdateMenus();
        }
    } else if (id == D3DFE_CMD_CLEAR) {
        if (!D3DFEPrefers(D3DFE_CLEAR_ALWAYS_ON | D3DFE_CLEAR_ALWAYS_OFF)) {
            d3dfePresentation.clearEnabled = !d3dfePresentation.clearEnabled;
            D3DFEUpdateMenus();
        }
    } else if (!ChoiceCommand(id)) {
        return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
    }
    return 0;
}

// In full screen, unless minimised, the message is left to the default procedure and the desktop
// record stays as it was. Otherwise the new desktop is recorded, a depth too shallow to render on
// is refused, and Direct3D is rebuilt with the same choice once DirectDraw is ready.
LRESULT DisplayChange(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (d3dfeRendering.fullScreen && !d3dfeRun.minimised) return DefWindowProcA(window, message, wParam, lParam);
    // Noted before the minimised case returns below, because D3DFEHandleWM_SIZE looks at
    // displayChanged on restore and does the rebuild then.
    D3DFERunDisplayChanged();
    d3dfeDesktop.width = LOWORD(lParam);
    d3dfeDesktop.height = HIWORD(lParam);
    d3dfeDesktop.depth = static_cast<DWORD>(wParam);
    if (!d3dfeRendering.fullScreen && d3dfeDesktop.depth < kMinimumRenderDepth) {
        D3DFERunStop();
        const char* text = D3DFEFormat(
            "This color depth (%u bpp) is not supported by any 3D device. Exiting program.\n", d3dfeDesktop.depth);
        // OK leaves the program; Cancel returns without rebuilding anything on this desktop.
        if (MessageBoxA(window, text, d3dfeIdentity.caption, MB_ICONERROR | MB_OKCANCEL) == IDOK) D3DFEExit();
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (d3dfeRun.minimised) return DefWindowProcA(window, message, wParam, lParam);
    if (d3dfeObjects.directDraw) {
        HRESULT hr = d3dfeObjects.directDraw->TestCooperativeLevel();
        // DDERR_WRONGMODE ends the wait as success does: it says the display mode differs from the
        // one the surfaces were made in, which more waiting would not cure but the rebuild below
        // does.
        while (FAILED(hr) && hr != DDERR_WRONGMODE) {
            D3DFELog("Torlith : Waiting for cooperative level\n");
            Sleep(kDisplayChangeWait);
            hr = d3dfeObjects.directDraw->TestCooperativeLevel();
        }
    }
    D3DFELog("Torlith : GDI Resolution has changed, recreating D3D\n");
    Change(d3dfeRendering);
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT SystemCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Without the mask a wParam of 0xF063 would miss SC_CLOSE, which is 0xF060.
    switch (wParam & kSystemCommandMask) {
        // The flag is set before the default procedure minimises the window, so a WM_MOVE sent on
        // the way already sees it and leaves the stored position alone.
        case SC_MINIMIZE: D3DFERunMinimised(true); return DefWindowProcA(window, message, wParam, lParam);
        case SC_CLOSE:
            D3DFERunHold();
            D3DFEExit();
            return DefWindowProcA(window, message, wParam, lParam);
        // Answered with 0 instead of the default handling, which would start the screen saver or
        // the monitor's power saving.
        case SC_SCREENSAVE:
        case SC_MONITORPOWER: return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// A menu opened or closed in full screen: the desktop and the cursor while it is open.
void MenuLoop(bool entering) {
    // The cooperative level, the cursor clip and the cursor's visibility are each changed on
    // entering and put back on leaving, so a step added to one branch usually needs its
    // counterpart in the other.
    if (!d3dfeRendering.fullScreen) return;
    if (entering) {
        SwitchCooperativeLevel(DDSCL_NORMAL);
        D3DFEPauseDisplay();
        ClipCursor(nullptr);
        D3DFEShowCursor(1);
    } else {
        SwitchCooperativeLevel(DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        D3DFERunClipCursorLater(true);
        D3DFEShowCursor(0);
    }
}

// A drag is steered by writing into the proposed rectangle: the window's present rectangle pins
// the size, while D3DFELimitSizingRect only limits it.
void Sizing(HWND window, UINT message, WPARAM wParam, RECT* proposed) {
    if (!proposed) return;
    if (D3DFEPrefers(D3DFE_FIXED_WINDOW_SIZE) || d3dfeRendering.fullScreen)
        GetWindowRect(window, proposed);
    else
        D3DFELimitSizingRect(window, message, wParam, proposed);
}
}  // namespace

LRESULT D3DFEWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The hook sees each message before the shell acts on it, but its result is not used, so it
    // cannot keep a message from the shell.
    AppWindowHook(window, message, wParam, lParam);
    const RunFlags& run = d3dfeRun;
    switch (message) {
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_MOVE:
            // A minimised window reports a position off the screen; storing it would lose the
            // place the user gave the window.
            if (!d3dfeRendering.fullScreen && !run.minimised && !run.ignoreSizeMessages && !run.suspended) {
                RECT r;
                GetWindowRect(window, &r);
                d3dfeWindow.x = r.left;
                d3dfeWindow.y = r.top;
            }
            return 0;
        case WM_SIZE:
            // Set around the shell's own calls that may resize the window; without this return
            // they would come back here and rebuild Direct3D.
            if (run.ignoreSizeMessages) return 0;
            {
                // The block ends the hold as soon as the size has been dealt with.
                RunHeld held;
                D3DFEHandleWM_SIZE(nullptr, window, message, wParam, lParam);
            }
            return 0;
        case WM_PAINT:
            // While suspended, MainLoop renders nothing, so the client area is painted here. The
            // default procedure must still follow: it validates the update region, without which
            // Windows would go on sending WM_PAINT.
            if (run.suspended) D3DFEPaintWindow(window);
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_QUIT: D3DFELog("Torlith : Exiting...\n"); return 0;
        case WM_ACTIVATEAPP: D3DFERunFocus(wParam != 0); return 0;
        case WM_DISPLAYCHANGE: return DisplayChange(window, message, wParam, lParam);
        case WM_COMMAND: return Command(window, wParam, lParam);
        case WM_SYSCOMMAND: return SystemCommand(window, message, wParam, lParam);
        case WM_ENTERMENULOOP: MenuLoop(true); return 0;
        case WM_EXITMENULOOP: MenuLoop(false); return 0;
        case WM_SIZING: Sizing(window, message, wParam, reinterpret_cast<RECT*>(lParam)); return 0;
        case WM_MOVING:
            // Putting the present rectangle back cancels the move.
            if (d3dfeRendering.fullScreen && lParam) GetWindowRect(window, reinterpret_cast<RECT*>(lParam));
            return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
