// The shell's window procedure: the application's hook first, then the window events and the commands
// of the shell's menus and accelerators, every set-up change going check -> release -> set-up.
#include "shell/application.h"
#include "shell/shell_state.h"

namespace {
struct Candidate {
    int driver, fullScreen, mode, zBuffer, zFormat, buffering, device;
};

Candidate Current() {
    const D3DFEState& s = d3dfe;
    return {s.driverIndex, s.fullScreen, s.modeIndex, s.zBufferEnabled, s.zFormatIndex, s.bufferingMode, s.deviceIndex};
}

void Recreate(Candidate c, int modePicked = 0) {
    if (!D3DFECheckRenderingVariables(&c.driver, &c.fullScreen, &c.mode, &c.zBuffer, &c.zFormat, &c.buffering,
                                      &c.device, modePicked))
        return;
    D3DFEReleaseAll();
    if (!D3DFEInitialiseDirect3D(c.driver, c.fullScreen, c.mode, c.zBuffer, c.buffering, c.device, c.zFormat))
        D3DFEExit();
}

bool InFullScreenDriverWithoutWindow() {
    const D3DFEState& s = d3dfe;
    return s.driverIndex >= 0 && s.driverIndex < s.driverCount && !s.drivers[s.driverIndex].canRenderWindowed &&
           s.bufferingMode == 1;
}

void SwitchCooperativeLevel(DWORD flags) {
    D3DFEState& s = d3dfe;
    if (!InFullScreenDriverWithoutWindow() || !s.directDraw) return;
    s.ignoreSizeMessages = 1;
    HRESULT hr = s.directDraw->SetCooperativeLevel(s.window, flags);
    s.ignoreSizeMessages = 0;
    if (FAILED(hr)) D3DFELog("Torlith *WARNING* : SetCooperativeLevel() failed in D3DFEWindowProc()\n");
}

void ShowInfo() {
    const D3DFEState& s = d3dfe;
    DWORD width = s.windowWidth, height = s.windowHeight, depth = s.gdiDepth;
    const char* buffering = "";
    if (s.fullScreen) {
        if (s.driverIndex >= 0 && s.driverIndex < D3DFE_MAX_DRIVERS && s.modeIndex >= 0 &&
            s.modeIndex < D3DFE_MAX_MODES) {
            const D3DFEModeRecord& mode = s.modes[s.driverIndex][s.modeIndex];
            width = mode.width;
            height = mode.height;
            depth = mode.bitsPerPixel;
        }
        buffering = s.bufferingMode == 1 ? "SB" : s.bufferingMode == 2 ? "DB" : "TB";
    }
    D3DFELog(D3DFEFormat("%ux%ux%u  %s  %s   %d fps\n", width, height, depth, s.zBufferEnabled ? "Z" : " ", buffering,
                         static_cast<int>(s.framesPerSecond)));
}

int StencilWanted() { return (d3dfe.preferences & D3DFE_STENCIL) ? 1 : 0; }

LRESULT Command(HWND window, WPARAM wParam, LPARAM lParam) {
    D3DFEState& s = d3dfe;
    const unsigned id = LOWORD(wParam);
    Candidate c = Current();
    if (id == D3DFE_CMD_EXIT) {
        s.suspended = 1;
        D3DFEExit();
    } else if (id == D3DFE_CMD_SCREEN_CAPTURE) {
        D3DFELog("Torlith : Screen capture occuring\n");
        D3DFEScreenCapture(s.captureDirectory);
    } else if (id == D3DFE_CMD_SHOW_INFO) {
        ShowInfo();
    } else if (id >= D3DFE_CMD_DRIVER && id <= D3DFE_CMD_DRIVER + 4u) {
        int d = static_cast<int>(id - D3DFE_CMD_DRIVER);
        if (d != s.driverIndex) {
            s.zFormatIndex = D3DFEChooseZBufferFormat(d, s.deviceIndex, StencilWanted());
            c.zFormat = s.zFormatIndex;
            c.driver = d;
            Recreate(c);
        }
    } else if (id >= D3DFE_CMD_DEVICE && id <= D3DFE_CMD_DEVICE + 4u) {
        int v = static_cast<int>(id - D3DFE_CMD_DEVICE);
        if (v != s.deviceIndex) {
            s.zFormatIndex = D3DFEChooseZBufferFormat(s.driverIndex, v, StencilWanted());
            c.zFormat = s.zFormatIndex;
            c.device = v;
            Recreate(c);
        }
    } else if (id == D3DFE_CMD_VSYNC) {
        if (s.driverIndex >= 0 && s.driverIndex < s.driverCount &&
            (s.drivers[s.driverIndex].caps.dwCaps2 & DDCAPS2_FLIPNOVSYNC)) {
            s.vSync = !s.vSync;
            D3DFEUpdateMenus();
        }
    } else if (id == D3DFE_CMD_ZBUFFER) {
        if (!(s.preferences & (D3DFE_ZBUFFER_ALWAYS_ON | D3DFE_ZBUFFER_ALWAYS_OFF))) {
            s.zFormatIndex = D3DFEChooseZBufferFormat(s.driverIndex, s.deviceIndex, StencilWanted());
            c.zFormat = s.zFormatIndex;
            c.zBuffer = !s.zBufferEnabled;
            Recreate(c);
        }
    } else if (id >= D3DFE_CMD_ZFORMAT && id <= D3DFE_CMD_ZFORMAT + 7u) {
        int z = static_cast<int>(id - D3DFE_CMD_ZFORMAT);
        if (z != s.zFormatIndex) {
            c.zFormat = z;
            Recreate(c);
        }
    } else if (id >= D3DFE_CMD_BUFFERING && id <= D3DFE_CMD_BUFFERING + 2u) {
        int b = static_cast<int>(id - D3DFE_CMD_BUFFERING) + 1;
        if (b != s.bufferingMode) {
            c.buffering = b;
            Recreate(c);
        }
    } else if (id == D3DFE_CMD_CLEAR) {
        if (!(s.preferences & (D3DFE_CLEAR_ALWAYS_ON | D3DFE_CLEAR_ALWAYS_OFF))) {
            s.clearEnabled = !s.clearEnabled;
            D3DFEUpdateMenus();
        }
    } else if (id == D3DFE_CMD_FULLSCREEN) {
        c.fullScreen = s.fullScreen ? 0 : 1;
        Recreate(c);
    } else if (id >= D3DFE_CMD_MODE && id <= D3DFE_CMD_MODE + 51u) {
        c.mode = static_cast<int>(id - D3DFE_CMD_MODE);
        Recreate(c, 1);
    } else {
        return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
    }
    return 0;
}

LRESULT DisplayChange(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    D3DFEState& s = d3dfe;
    if (s.fullScreen && !s.minimised) return DefWindowProcA(window, message, wParam, lParam);
    s.displayChanged = 1;
    s.screenWidth = LOWORD(lParam);
    s.screenHeight = HIWORD(lParam);
    s.gdiDepth = static_cast<DWORD>(wParam);
    if (!s.fullScreen && s.gdiDepth < 16) {
        s.suspended = 1;
        s.active = 0;
        D3DFEFormat("This color depth (%u bpp) is not supported by any 3D device. Exiting program.\n", s.gdiDepth);
        if (MessageBoxA(window, s.messageBuffer, s.caption, MB_ICONERROR | MB_OKCANCEL) == IDOK) D3DFEExit();
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (s.minimised) return DefWindowProcA(window, message, wParam, lParam);
    if (s.directDraw) {
        HRESULT hr = s.directDraw->TestCooperativeLevel();
        while (FAILED(hr) && hr != DDERR_WRONGMODE) {
            D3DFELog("Torlith : Waiting for cooperative level\n");
            Sleep(2000);
            hr = s.directDraw->TestCooperativeLevel();
        }
    }
    D3DFELog("Torlith : GDI Resolution has changed, recreating D3D\n");
    Recreate(Current());
    return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

LRESULT D3DFEWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    D3DFEState& s = d3dfe;
    AppWindowHook(window, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_MOVE:
            if (!s.fullScreen && !s.minimised && !s.ignoreSizeMessages && !s.suspended) {
                RECT r;
                GetWindowRect(window, &r);
                s.windowX = r.left;
                s.windowY = r.top;
            }
            return 0;
        case WM_SIZE: {
            if (s.ignoreSizeMessages) return 0;
            LRESULT result = 0;
            s.suspended = 1;
            D3DFEHandleWM_SIZE(&result, window, message, wParam, lParam);
            s.suspended = 0;
            return 0;
        }
        case WM_PAINT:
            if (s.suspended) D3DFEPaintWindow(window);
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_QUIT: D3DFELog("Torlith : Exiting...\n"); return 0;
        case WM_ACTIVATEAPP:
            if (s.active) s.suspended = wParam == 0 ? 1 : 0;
            return 0;
        case WM_DISPLAYCHANGE: return DisplayChange(window, message, wParam, lParam);
        case WM_COMMAND: return Command(window, wParam, lParam);
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE: s.minimised = 1; return DefWindowProcA(window, message, wParam, lParam);
                case SC_CLOSE:
                    s.suspended = 1;
                    D3DFEExit();
                    return DefWindowProcA(window, message, wParam, lParam);
                case SC_SCREENSAVE:
                case SC_MONITORPOWER: return 0;
                default: return DefWindowProcA(window, message, wParam, lParam);
            }
        case WM_ENTERMENULOOP:
            if (s.fullScreen) {
                SwitchCooperativeLevel(DDSCL_NORMAL);
                D3DFEPauseDisplay();
                ClipCursor(nullptr);
                D3DFEShowCursor(1);
            }
            return 0;
        case WM_EXITMENULOOP:
            if (s.fullScreen) {
                SwitchCooperativeLevel(DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
                s.cursorClipPending = 1;
                D3DFEShowCursor(0);
            }
            return 0;
        case WM_SIZING: {
            RECT* proposed = reinterpret_cast<RECT*>(lParam);
            if (!proposed) return 0;
            if ((s.preferences & D3DFE_FIXED_WINDOW_SIZE) || s.fullScreen)
                GetWindowRect(window, proposed);
            else
                D3DFELimitSizingRect(window, message, wParam, proposed);
            return 0;
        }
        case WM_MOVING:
            if (s.fullScreen && lParam) GetWindowRect(window, reinterpret_cast<RECT*>(lParam));
            return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
