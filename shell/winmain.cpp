// The program's spine: start-up in its fixed order, the message loop that renders whenever the shell is
// ready, the exit routine and the window-rectangle computation.
#include <cstring>
#include <vector>

#include "shell/application.h"
#include "shell/shell_state.h"

namespace {
constexpr const char* kClassName = "TorlithClass";
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
constexpr DWORD kMinimumDesktopDepth = 16;

int EndOfProgram() {
    D3DFELog("Torlith : End of program\n");
    return 0;
}

int FailStartUp(const char* logLine, const char* boxText, HWND owner, UINT type = MB_ICONERROR) {
    D3DFELog(logLine);
    D3DFEMessageBox(owner, boxText, type);
    return EndOfProgram();
}

void SelectDriverDefaults(int driver) {
    d3dfe.driverIndex = driver;
    d3dfe.modeIndex = d3dfe.drivers[driver].defaultMode;
    d3dfe.deviceIndex = D3DFEDefaultDevice(driver);
}

void ApplyPreferences() {
    D3DFEState& s = d3dfe;
    const DWORD p = s.preferences;
    if (p & (D3DFE_FULLSCREEN | D3DFE_FULLSCREEN_ONLY)) s.fullScreen = 1;
    if (p & D3DFE_NO_VSYNC) s.vSync = 0;
    if (p & (D3DFE_ZBUFFER | D3DFE_ZBUFFER_ALWAYS_ON)) s.zBufferEnabled = 1;
    if (p & (D3DFE_SINGLE_BUFFER | D3DFE_SINGLE_BUFFER_ONLY)) s.bufferingMode = 1;
    if (p & D3DFE_DOUBLE_BUFFER_ONLY) s.bufferingMode = 2;
    if (p & (D3DFE_TRIPLE_BUFFER | D3DFE_TRIPLE_BUFFER_ONLY)) s.bufferingMode = 3;
    if (p & D3DFE_RGB_DEVICE) s.deviceIndex = 0;
    if (p & D3DFE_REF_DEVICE) {
        s.deviceIndex = D3DFEFindDevice(s.driverIndex, &IID_IDirect3DRefDevice);
        if (s.deviceIndex < 0) {
            D3DFELog(
                "Torlith *WARNING* : Reference driver not available.\nUse the registry file enablerefrast.reg in "
                "the DirectX 7 SDK to enable it.\nUsing RGB driver.\n");
            s.deviceIndex = 0;
        }
    }
}

void ChooseDepthFormat() {
    D3DFEState& s = d3dfe;
    s.zFormatIndex = D3DFEChooseZBufferFormat(s.driverIndex, s.deviceIndex, (s.preferences & D3DFE_STENCIL) ? 1 : 0);
    if (s.requestedZDepth == 0) return;
    const D3DFEDeviceRecord& device = s.devices[s.driverIndex][s.deviceIndex];
    for (int z = 0; z < device.zFormatCount; ++z) {
        const DDPIXELFORMAT& f = device.zFormats[z];
        bool match;
        if (s.requestedStencilDepth)
            match = (f.dwFlags & DDPF_STENCILBUFFER) && D3DFECountBits(f.dwZBitMask) == s.requestedZDepth &&
                    D3DFECountBits(f.dwStencilBitMask) == s.requestedStencilDepth;
        else
            match = D3DFECountBits(f.dwZBitMask) == s.requestedZDepth;
        if (match) s.zFormatIndex = z;
    }
}

void MainLoop() {
    D3DFEState& s = d3dfe;
    for (;;) {
        bool quit = false;
        while (PeekMessageA(&s.message, nullptr, 0, 0, PM_REMOVE)) {
            if (s.message.message == WM_QUIT) {
                quit = true;
                break;
            }
            if (!TranslateAcceleratorA(s.window, s.accelerators, &s.message)) {
                TranslateMessage(&s.message);
                DispatchMessageA(&s.message);
            }
        }
        if (quit) return;
        if (!s.minimised && !s.suspended && s.active) {
            if (!D3DFERender()) {
                s.active = 0;
                s.suspended = 1;
                D3DFEShowCursor(1);
                if (!(s.preferences & D3DFE_SILENT_FAILURES)) {
                    D3DFELog("Torlith : D3DFERender() has failed! Aborting program\n");
                    D3DFEMessageBox(s.window, "Rendering has failed\nAborting program", MB_ICONERROR);
                }
                D3DFEExit();
            }
        }
    }
}
}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand) {
    D3DFEState& s = d3dfe;
    D3DFEInitialiseVariables();
    s.instance = instance;

    if (!D3DFECheckWindowsVersion(4, 0, 0))
        return FailStartUp("Torlith *ERROR* : Windows 98 minimum is required to run Torlith for DirectX 7.\n",
                           "Windows 98 minimum is required to run Torlith for DirectX 7.", nullptr);

    if (!previousInstance) {
        std::memset(&s.windowClass, 0, sizeof s.windowClass);
        s.windowClass.style = CS_HREDRAW | CS_VREDRAW;
        s.windowClass.lpfnWndProc = D3DFEWindowProc;
        s.windowClass.hInstance = instance;
        s.windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        s.windowClass.lpszClassName = kClassName;
        RegisterClassA(&s.windowClass);
    }

    s.previousInstance = previousInstance;
    s.windowStyle = kWindowStyle;
    s.screenWidth = static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN));
    s.screenHeight = static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN));
    HDC screen = GetDC(nullptr);
    s.gdiDepth = static_cast<DWORD>(GetDeviceCaps(screen, BITSPIXEL));
    ReleaseDC(nullptr, screen);

    if (s.gdiDepth < kMinimumDesktopDepth) {
        D3DFELog("Torlith *ERROR* : Color depth is lower than 16 bpp.\n");
        D3DFEFormat("Can not run program with a color depth of %u\nColor depth must be at least 16 bpp", s.gdiDepth);
        D3DFEMessageBox(nullptr, s.messageBuffer, MB_ICONERROR);
        return EndOfProgram();
    }

    if (s.maxWindowWidth > s.screenWidth) s.maxWindowWidth = s.screenWidth;
    if (s.maxWindowHeight > s.screenHeight) s.maxWindowHeight = s.screenHeight;
    if (s.screenWidth < 800) {
        s.windowWidth = 512;
        s.windowHeight = 384;
    }
    if (s.screenWidth < 640) {
        s.windowWidth = 320;
        s.windowHeight = 240;
    }
    if (s.windowWidth > s.maxWindowWidth) s.windowWidth = s.maxWindowWidth;
    if (s.windowHeight > s.maxWindowHeight) s.windowHeight = s.maxWindowHeight;

    D3DFEComputeWindowRect();

    s.window = CreateWindowExA(0, kClassName, s.caption, s.windowStyle, s.windowX, s.windowY, s.outerWidth,
                               s.outerHeight, nullptr, nullptr, instance, nullptr);
    if (!s.window)
        return FailStartUp("Torlith *ERROR* : Window could not be created\n", "Unable to create Window", nullptr);

    if (!D3DFEGetDirectDrawConfig())
        return FailStartUp("Torlith *ERROR* : D3DFEGetDirectDrawConfig() failed.\n",
                           "DirectDraw configuration does not match minimal requirements", nullptr);

    SelectDriverDefaults(0);
    s.fullScreen = 0;
    s.vSync = 1;
    s.zBufferEnabled = 0;
    s.zFormatIndex = 0;
    s.bufferingMode = 2;

    const char* processLine = commandLine ? commandLine : "";
    char applicationLine[D3DFE_COMMAND_LINE_SIZE];
    D3DFEBuildApplicationCommandLine(processLine, applicationLine);

    StartApplication(instance, s.window, applicationLine);

    std::vector<char> optionLine(processLine, processLine + std::strlen(processLine) + 1);
    D3DFEReadCommandLine(optionLine.data());

    if (s.preferences & (D3DFE_SECONDARY_DEVICE | D3DFE_SECONDARY_DRIVER_ONLY)) {
        if (s.driverCount < 2) {
            D3DFELog("Torlith *ERROR* : No secondary device exists so it can't be forced On!\n");
            D3DFEMessageBox(nullptr,
                            "Secondary device has been selected in the User Preferences\nbut no secondary device is "
                            "available. Exiting program",
                            MB_ICONWARNING);
            EndApplication();
            return EndOfProgram();
        }
        SelectDriverDefaults(1);
    }

    ApplyPreferences();
    ChooseDepthFormat();

    SetWindowTextA(s.window, s.caption);
    SetClassLongA(s.window, GCL_HICON, static_cast<LONG>(reinterpret_cast<std::intptr_t>(s.icon)));

    if (s.preferences & D3DFE_FIXED_WINDOW_SIZE) {
        s.windowStyle ^= WS_THICKFRAME;
        SetWindowLongA(s.window, GWL_STYLE, static_cast<LONG>(s.windowStyle));
    }

    if (s.windowGeometrySet) {
        D3DFEComputeWindowRect();
        s.ignoreSizeMessages = 1;
        SetWindowPos(s.window, nullptr, s.windowX, s.windowY, s.outerWidth, s.outerHeight,
                     SWP_NOZORDER | SWP_SHOWWINDOW);
        s.ignoreSizeMessages = 0;
    }

    SetCursor(s.windowClass.hCursor);
    D3DFEShowCursor(1);

    D3DFEBuildAccelerators();

    ShowWindow(s.window, showCommand);
    UpdateWindow(s.window);

    if (!D3DFECheckRenderingVariables(&s.driverIndex, &s.fullScreen, &s.modeIndex, &s.zBufferEnabled, &s.zFormatIndex,
                                      &s.bufferingMode, &s.deviceIndex, 0)) {
        D3DFELog("Torlith *ERROR* : D3DFECheckRenderingVariables failed in Winmain().\n");
        D3DFEMessageBox(s.window, "Default variables are not supported", MB_ICONERROR);
        EndApplication();
        return EndOfProgram();
    }

    if (!D3DFEInitialiseDirect3D(s.driverIndex, s.fullScreen, s.modeIndex, s.zBufferEnabled, s.bufferingMode,
                                 s.deviceIndex, s.zFormatIndex)) {
        D3DFELog("Torlith *ERROR* : D3DFEInitialiseDirect3D() failed in Winmain().\n");
        D3DFEMessageBox(s.window, "Failed to initialise Direct3D\n", MB_ICONERROR);
        EndApplication();
        D3DFEReleaseAll();
        return EndOfProgram();
    }

    if (!(s.preferences & D3DFE_FRAME_RATE_EVERY_FRAME))
        SetTimer(s.window, D3DFE_TIMER_ID, D3DFE_TIMER_PERIOD, D3DFETimerProc);

    MainLoop();

    Sleep(100);
    ClipCursor(nullptr);
    DestroyAcceleratorTable(s.accelerators);
    s.accelerators = nullptr;
    EndApplication();
    D3DFEShowCursor(1);
    D3DFELog("Torlith : End of program\n");
    return static_cast<int>(s.message.wParam);
}

void D3DFEExit() {
    D3DFEState& s = d3dfe;
    s.suspended = 1;
    s.active = 0;
    KillTimer(s.window, D3DFE_TIMER_ID);
    D3DFEReleaseAll();
    DestroyWindow(s.window);
}

void D3DFEComputeWindowRect() {
    D3DFEState& s = d3dfe;
    s.clientLeft = (s.screenWidth - s.windowWidth) >> 1;
    s.clientTop = (s.screenHeight - s.windowHeight) >> 1;
    if (s.clientTop < 38) s.clientTop = 38;
    RECT r;
    SetRect(&r, static_cast<int>(s.clientLeft), static_cast<int>(s.clientTop),
            static_cast<int>(s.clientLeft + s.windowWidth - 1), static_cast<int>(s.clientTop + s.windowHeight - 1));
    AdjustWindowRect(&r, s.windowStyle, TRUE);
    s.windowX = r.left;
    s.windowY = r.top;
    s.outerWidth = static_cast<int>(static_cast<DWORD>(r.right) - static_cast<DWORD>(r.left) + 1);
    s.outerHeight = static_cast<int>(static_cast<DWORD>(r.bottom) - static_cast<DWORD>(r.top) + 1);
    s.frameExtraWidth = static_cast<int>(static_cast<DWORD>(s.outerWidth) - s.windowWidth);
    s.frameExtraHeight = static_cast<int>(static_cast<DWORD>(s.outerHeight) - s.windowHeight);
}
