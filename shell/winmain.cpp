// The program's spine: start-up in its fixed order, the message loop that renders whenever the shell is
// ready, and the exit routine.
#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/application.h"
#include "shell/checks.h"
#include "shell/commands.h"
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/menus.h"
#include "shell/options.h"
#include "shell/render.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"

namespace {
constexpr const char* kClassName = "TorlithClass";
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
constexpr DWORD kMinimumDesktopDepth = 16;
constexpr DWORD kClosingPause = 100;  // milliseconds

int EndOfProgram() {
    D3DFELog("Torlith : End of program\n");
    return 0;
}

int FailStartUp(const char* logLine, const char* boxText, HWND owner, UINT type = MB_ICONERROR) {
    D3DFELog(logLine);
    D3DFEMessageBox(owner, boxText, type);
    return EndOfProgram();
}

// What the preferences ask of the start-up choice and of the presentation.
void ApplyPreferences() {
    if (D3DFEPrefers(D3DFE_NO_VSYNC)) d3dfePresentation.vSync = false;
    D3DFEChoiceFromPreferences(d3dfeIdentity.preferences);
}

// Drains the messages and renders whenever the shell is ready; the quit message's code at the end.
int MainLoop() {
    MSG message{};
    for (;;) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
            if (!TranslateAcceleratorA(d3dfeWindow.handle, d3dfeMenus.accelerators, &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        if (d3dfeRun.minimised || d3dfeRun.suspended || !d3dfeRun.active || D3DFERender()) continue;
        D3DFERunStop();
        D3DFEShowCursor(1);
        if (!D3DFEPrefers(D3DFE_SILENT_FAILURES)) {
            D3DFELog("Torlith : D3DFERender() has failed! Aborting program\n");
            D3DFEMessageBox(d3dfeWindow.handle, "Rendering has failed\nAborting program", MB_ICONERROR);
        }
        D3DFEExit();
    }
}

void RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSA c;
    std::memset(&c, 0, sizeof c);
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.lpfnWndProc = D3DFEWindowProc;
    c.hInstance = instance;
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.lpszClassName = kClassName;
    RegisterClassA(&c);
    D3DFEWindowClassRegistered(c);
}

// The desktop's size and depth, and the window's size fitted to them. False (after the box) on a desktop
// too shallow to render on.
bool FitWindowToDesktop() {
    HDC screen = GetDC(nullptr);
    D3DFEDesktopChanged(static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN)),
                        static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN)),
                        static_cast<DWORD>(GetDeviceCaps(screen, BITSPIXEL)));
    ReleaseDC(nullptr, screen);
    if (d3dfeDesktop.depth < kMinimumDesktopDepth) {
        D3DFELog("Torlith *ERROR* : Color depth is lower than 16 bpp.\n");
        D3DFEMessageBox(nullptr,
                        D3DFEFormat("Can not run program with a color depth of %u\nColor depth must be at least 16 bpp",
                                    d3dfeDesktop.depth),
                        MB_ICONERROR);
        return false;
    }
    D3DFEWindowFitToDesktop();
    return true;
}

// The start-up choice: driver 0's defaults, the application's declaration, the command line, the secondary
// driver and the preference bits. False (after the box) when a secondary driver is asked for but missing.
bool ChooseStartUpRendering(HINSTANCE instance, const char* processLine) {
    D3DFEChoiceStartUp();
    d3dfePresentation.vSync = true;

    char applicationLine[D3DFE_COMMAND_LINE_SIZE];
    D3DFEBuildApplicationCommandLine(processLine, applicationLine);
    StartApplication(instance, d3dfeWindow.handle, applicationLine);
    std::vector<char> optionLine(processLine, processLine + std::strlen(processLine) + 1);
    D3DFEReadCommandLine(optionLine.data());

    if (D3DFEPrefers(D3DFE_SECONDARY_DEVICE | D3DFE_SECONDARY_DRIVER_ONLY)) {
        if (d3dfeTables.driverCount < 2) {
            D3DFELog("Torlith *ERROR* : No secondary device exists so it can't be forced On!\n");
            D3DFEMessageBox(nullptr,
                            "Secondary device has been selected in the User Preferences\nbut no secondary device is "
                            "available. Exiting program",
                            MB_ICONWARNING);
            return false;
        }
        D3DFEChoiceDriver(1);
    }
    ApplyPreferences();
    D3DFEChoiceDepthFormat(d3dfeRequest.zDepth, d3dfeRequest.stencilDepth);
    return true;
}

// The declared caption, icon and frame; the requested size; the cursor, the accelerators; then shown.
void PrepareWindow(int showCommand) {
    const ShellWindow& w = d3dfeWindow;
    SetWindowTextA(w.handle, d3dfeIdentity.caption);
    SetClassLongA(w.handle, GCL_HICON, static_cast<LONG>(reinterpret_cast<std::intptr_t>(d3dfeIdentity.icon)));
    if (D3DFEPrefers(D3DFE_FIXED_WINDOW_SIZE)) {
        D3DFEWindowFixedSize();
        SetWindowLongA(w.handle, GWL_STYLE, static_cast<LONG>(w.style));
    }
    if (w.geometrySet) {
        D3DFEComputeWindowRect();
        SizeMessagesIgnored ignored;
        SetWindowPos(w.handle, nullptr, w.x, w.y, w.outerWidth, w.outerHeight, SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    SetCursor(w.windowClass.hCursor);
    D3DFEShowCursor(1);
    D3DFEBuildAccelerators();
    ShowWindow(w.handle, showCommand);
    UpdateWindow(w.handle);
}

// The check and the first set-up of the start-up choice. False after the failure was reported.
bool StartRendering() {
    // The check decides on a copy; the set-up makes the decided choice the one in force.
    RenderingChoice start = d3dfeRendering;
    if (!D3DFECheckChoice(start, false)) {
        D3DFELog("Torlith *ERROR* : D3DFECheckRenderingVariables failed in Winmain().\n");
        D3DFEMessageBox(d3dfeWindow.handle, "Default variables are not supported", MB_ICONERROR);
        EndApplication();
        return false;
    }
    if (!D3DFESetUp(start)) {
        D3DFELog("Torlith *ERROR* : D3DFEInitialiseDirect3D() failed in Winmain().\n");
        D3DFEMessageBox(d3dfeWindow.handle, "Failed to initialise Direct3D\n", MB_ICONERROR);
        EndApplication();
        D3DFEReleaseAll();
        return false;
    }
    if (!D3DFEPrefers(D3DFE_FRAME_RATE_EVERY_FRAME))
        SetTimer(d3dfeWindow.handle, D3DFE_TIMER_ID, D3DFE_TIMER_PERIOD, D3DFETimerProc);
    return true;
}
}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand) {
    D3DFEInitialiseVariables();
    D3DFEWindowOfInstances(instance, previousInstance);
    if (!D3DFECheckWindowsVersion(4, 0, 0))
        return FailStartUp("Torlith *ERROR* : Windows 98 minimum is required to run Torlith for DirectX 7.\n",
                           "Windows 98 minimum is required to run Torlith for DirectX 7.", nullptr);
    if (!previousInstance) RegisterWindowClass(instance);
    D3DFEWindowStyled(kWindowStyle);
    if (!FitWindowToDesktop()) return EndOfProgram();

    const ShellWindow& w = d3dfeWindow;
    D3DFEComputeWindowRect();
    D3DFEWindowCreated(CreateWindowExA(0, kClassName, d3dfeIdentity.caption, w.style, w.x, w.y, w.outerWidth,
                                       w.outerHeight, nullptr, nullptr, instance, nullptr));
    if (!w.handle)
        return FailStartUp("Torlith *ERROR* : Window could not be created\n", "Unable to create Window", nullptr);
    if (!D3DFEGetDirectDrawConfig())
        return FailStartUp("Torlith *ERROR* : D3DFEGetDirectDrawConfig() failed.\n",
                           "DirectDraw configuration does not match minimal requirements", nullptr);
    if (!ChooseStartUpRendering(instance, commandLine ? commandLine : "")) {
        EndApplication();
        return EndOfProgram();
    }
    PrepareWindow(showCommand);
    if (!StartRendering()) return EndOfProgram();

    const int quitCode = MainLoop();
    Sleep(kClosingPause);
    ClipCursor(nullptr);
    DestroyAcceleratorTable(d3dfeMenus.accelerators);
    d3dfeMenus.accelerators = nullptr;
    EndApplication();
    D3DFEShowCursor(1);
    D3DFELog("Torlith : End of program\n");
    return quitCode;
}

void D3DFEExit() {
    D3DFERunStop();
    KillTimer(d3dfeWindow.handle, D3DFE_TIMER_ID);
    D3DFEReleaseAll();
    DestroyWindow(d3dfeWindow.handle);
}
