// The program's spine: start-up in its fixed order, the message loop that renders whenever the shell is
// ready, the exit routine and the window-rectangle computation.
#include <algorithm>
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
constexpr DWORD kMediumDesktopWidth = 800, kMediumWindowWidth = 512, kMediumWindowHeight = 384;
constexpr DWORD kSmallDesktopWidth = 640, kSmallWindowWidth = 320, kSmallWindowHeight = 240;
constexpr DWORD kLowestClientTop = 38;  // the client area starts below a caption and a menu bar
constexpr int kDefaultBuffering = 2;
constexpr DWORD kClosingPause = 100;  // milliseconds

int EndOfProgram() {
    D3DFELog("Torlith : End of program\n");
    return 0;
}

// The return value is meant to be passed on by WinMain, so a failed start-up ends with exit code
// 0.
int FailStartUp(const char* logLine, const char* boxText, HWND owner, UINT type = MB_ICONERROR) {
    D3DFELog(logLine);
    D3DFEMessageBox(owner, boxText, type);
    return EndOfProgram();
}

// Mode and device are indices within a driver, so they have to change together with it. The driver
// must exist, because its record is read without a test.
void SelectDriverDefaults(int driver) {
    d3dfeRendering.driver = driver;
    d3dfeRendering.mode = d3dfeTables.drivers[driver].defaultMode;
    d3dfeRendering.device = D3DFEDefaultDevice(driver);
}

// A clear bit leaves its field alone, and where bits compete the later line wins: the
// single-buffer and triple-buffer bits together end as 3 buffers.
void ApplyPreferences() {
    const DWORD p = d3dfeIdentity.preferences;
    if (p & (D3DFE_FULLSCREEN | D3DFE_FULLSCREEN_ONLY)) d3dfeRendering.fullScreen = true;
    if (p & D3DFE_NO_VSYNC) d3dfePresentation.vSync = false;
    if (p & (D3DFE_ZBUFFER | D3DFE_ZBUFFER_ALWAYS_ON)) d3dfeRendering.zBufferOn = true;
    if (p & (D3DFE_SINGLE_BUFFER | D3DFE_SINGLE_BUFFER_ONLY)) d3dfeRendering.buffering = 1;
    if (p & D3DFE_DOUBLE_BUFFER_ONLY) d3dfeRendering.buffering = 2;
    if (p & (D3DFE_TRIPLE_BUFFER | D3DFE_TRIPLE_BUFFER_ONLY)) d3dfeRendering.buffering = 3;
    if (p & D3DFE_RGB_DEVICE) d3dfeRendering.device = 0;
    if (p & D3DFE_REF_DEVICE) {
        // The search is made on the driver already selected, so the driver has to be final by now;
        // a negative index means it has no such device.
        d3dfeRendering.device = D3DFEFindDevice(d3dfeRendering.driver, &IID_IDirect3DRefDevice);
        if (d3dfeRendering.device < 0) {
            D3DFELog(
                "Torlith *WARNING* : Reference driver not available.\nUse the registry file enablerefrast.reg in "
                "the DirectX 7 SDK to enable it.\nUsing RGB driver.\n");
            d3dfeRendering.device = 0;
        }
    }
}

// Starts from the format the shell would pick and lets a requested depth replace it if the device
// lists a match. It indexes the tables by driver and device, so it must run after both are
// settled.
void ChooseDepthFormat() {
    RenderingChoice& c = d3dfeRendering;
    c.zFormat = D3DFEChooseZBufferFormat(c.driver, c.device, D3DFEPrefers(D3DFE_STENCIL) ? 1 : 0);
    if (d3dfeRequest.zDepth == 0) return;
    const D3DFEDeviceRecord& device = d3dfeTables.devices[c.driver][c.device];
    // The search does not stop at a match, so the last one wins: with 16, 24 and 24 depth bits at
    // indices 0, 1 and 2, a request for 24 picks 2. With no match the shell's own pick stays.
    for (int z = 0; z < device.zFormatCount; ++z) {
        const DDPIXELFORMAT& f = device.zFormats[z];
        bool match;
        // When no stencil depth is requested only the depth bits are compared, so the match may be
        // a format that has stencil bits as well.
        if (d3dfeRequest.stencilDepth)
            match = (f.dwFlags & DDPF_STENCILBUFFER) && D3DFECountBits(f.dwZBitMask) == d3dfeRequest.zDepth &&
                    D3DFECountBits(f.dwStencilBitMask) == d3dfeRequest.stencilDepth;
        else
            match = D3DFECountBits(f.dwZBitMask) == d3dfeRequest.zDepth;
        if (match) c.zFormat = z;
    }
}

// Drains the messages and renders whenever the shell is ready; the quit message's code at the end.
int MainLoop() {
    MSG message{};
    for (;;) {
        // All waiting messages are handled before the next frame. The accelerators come first
        // because a translated key has already been sent as a WM_COMMAND and must not be
        // dispatched as a key too.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
            if (!TranslateAcceleratorA(d3dfeWindow.handle, d3dfeMenus.accelerators, &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        // The order of the tests keeps D3DFERender from being called while the shell is minimised,
        // suspended or inactive; below this line a frame really has failed.
        if (d3dfeRun.minimised || d3dfeRun.suspended || !d3dfeRun.active || D3DFERender()) continue;
        // The message box runs a message loop of its own, so the run is stopped before it opens.
        D3DFERunStop();
        D3DFEShowCursor(1);
        if (!D3DFEPrefers(D3DFE_SILENT_FAILURES)) {
            D3DFELog("Torlith : D3DFERender() has failed! Aborting program\n");
            D3DFEMessageBox(d3dfeWindow.handle, "Rendering has failed\nAborting program", MB_ICONERROR);
        }
        // This destroys the window, WM_DESTROY posts the quit message, and the next round of the
        // loop picks that up and returns.
        D3DFEExit();
    }
}

void RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSA& c = d3dfeWindow.windowClass;
    // Clearing the record leaves the background brush null, so Windows does not erase the client
    // area before it is painted.
    std::memset(&c, 0, sizeof c);
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.lpfnWndProc = D3DFEWindowProc;
    c.hInstance = instance;
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.lpszClassName = kClassName;
    RegisterClassA(&c);
}

// The desktop's size and depth, and the window's size fitted to them. False (after the box) on a desktop
// too shallow to render on.
bool FitWindowToDesktop() {
    d3dfeDesktop.width = static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN));
    d3dfeDesktop.height = static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN));
    HDC screen = GetDC(nullptr);
    d3dfeDesktop.depth = static_cast<DWORD>(GetDeviceCaps(screen, BITSPIXEL));
    ReleaseDC(nullptr, screen);
    if (d3dfeDesktop.depth < kMinimumDesktopDepth) {
        D3DFELog("Torlith *ERROR* : Color depth is lower than 16 bpp.\n");
        D3DFEMessageBox(nullptr,
                        D3DFEFormat("Can not run program with a color depth of %u\nColor depth must be at least 16 bpp",
                                    d3dfeDesktop.depth),
                        MB_ICONERROR);
        return false;
    }
    ShellWindow& w = d3dfeWindow;
    // The limits are lowered to the desktop first, because the window's size is cut to them at the
    // end.
    if (w.maxWidth > d3dfeDesktop.width) w.maxWidth = d3dfeDesktop.width;
    if (w.maxHeight > d3dfeDesktop.height) w.maxHeight = d3dfeDesktop.height;
    // Both tests are made in turn, so the smaller size overwrites the medium one. A desktop 640
    // wide passes only the first and gets 512 x 384; one 600 wide passes both and gets 320 x 240.
    if (d3dfeDesktop.width < kMediumDesktopWidth) {
        w.width = kMediumWindowWidth;
        w.height = kMediumWindowHeight;
    }
    if (d3dfeDesktop.width < kSmallDesktopWidth) {
        w.width = kSmallWindowWidth;
        w.height = kSmallWindowHeight;
    }
    if (w.width > w.maxWidth) w.width = w.maxWidth;
    if (w.height > w.maxHeight) w.height = w.maxHeight;
    return true;
}

// The start-up choice: driver 0's defaults, the application's declaration, the command line, the secondary
// driver and the preference bits. False (after the box) when a secondary driver is asked for but missing.
bool ChooseStartUpRendering(HINSTANCE instance, const char* processLine) {
    // The order of the steps is the order of precedence: each later source writes over what the
    // earlier ones chose. The depth format comes last because it depends on the final driver and
    // device.
    SelectDriverDefaults(0);
    d3dfeRendering.fullScreen = false;
    d3dfePresentation.vSync = true;
    d3dfeRendering.zBufferOn = false;
    d3dfeRendering.zFormat = 0;
    d3dfeRendering.buffering = kDefaultBuffering;

    char applicationLine[D3DFE_COMMAND_LINE_SIZE];
    D3DFEBuildApplicationCommandLine(processLine, applicationLine);
    StartApplication(instance, d3dfeWindow.handle, applicationLine);
    // The option reader is given a writable copy, as processLine is const; the + 1 takes the
    // terminating zero along.
    std::vector<char> optionLine(processLine, processLine + std::strlen(processLine) + 1);
    D3DFEReadCommandLine(optionLine.data());

    if (D3DFEPrefers(D3DFE_SECONDARY_DEVICE | D3DFE_SECONDARY_DRIVER_ONLY)) {
        // The secondary driver is the one at index 1, so two must be listed before it can be
        // selected.
        if (d3dfeTables.driverCount < 2) {
            D3DFELog("Torlith *ERROR* : No secondary device exists so it can't be forced On!\n");
            D3DFEMessageBox(nullptr,
                            "Secondary device has been selected in the User Preferences\nbut no secondary device is "
                            "available. Exiting program",
                            MB_ICONWARNING);
            return false;
        }
        // Replaces the driver, mode and device set so far, whichever source they came from.
        SelectDriverDefaults(1);
    }
    ApplyPreferences();
    ChooseDepthFormat();
    return true;
}

// The declared caption, icon and frame; the requested size; the cursor, the accelerators; then shown.
void PrepareWindow(int showCommand) {
    ShellWindow& w = d3dfeWindow;
    SetWindowTextA(w.handle, d3dfeIdentity.caption);
    // The icon is set on the class because the class was registered before the application had
    // started and could declare one.
    SetClassLongA(w.handle, GCL_HICON, static_cast<LONG>(reinterpret_cast<std::intptr_t>(d3dfeIdentity.icon)));
    if (D3DFEPrefers(D3DFE_FIXED_WINDOW_SIZE)) {
        // The exclusive or removes the sizing border only because kWindowStyle includes it; done
        // twice it would bring the border back. It has to precede D3DFEComputeWindowRect, which
        // measures the frame from this style.
        w.style ^= WS_THICKFRAME;
        SetWindowLongA(w.handle, GWL_STYLE, static_cast<LONG>(w.style));
    }
    // Without a requested geometry the window stays where it was created. The guard keeps a
    // WM_SIZE sent by SetWindowPos from starting a rebuild.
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
    // A failed set-up may have made some of its objects already, so this branch also releases
    // them; after a failed check there is nothing from the set-up to release.
    if (!D3DFESetUp(start)) {
        D3DFELog("Torlith *ERROR* : D3DFEInitialiseDirect3D() failed in Winmain().\n");
        D3DFEMessageBox(d3dfeWindow.handle, "Failed to initialise Direct3D\n", MB_ICONERROR);
        EndApplication();
        D3DFEReleaseAll();
        return false;
    }
    // Started only once the set-up has succeeded; D3DFEExit stops the timer by the same
    // identifier.
    if (!D3DFEPrefers(D3DFE_FRAME_RATE_EVERY_FRAME))
        SetTimer(d3dfeWindow.handle, D3DFE_TIMER_ID, D3DFE_TIMER_PERIOD, D3DFETimerProc);
    return true;
}
}  // namespace

// The steps depend on one another: the class must exist before the window is created, the desktop
// must be measured before the window is centred on it, and the DirectDraw configuration must be
// read before a driver is chosen. Each failure on the way ends the program with code 0.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand) {
    D3DFEInitialiseVariables();
    d3dfeWindow.instance = instance;
    if (!D3DFECheckWindowsVersion(4, 0, 0))
        return FailStartUp("Torlith *ERROR* : Windows 98 minimum is required to run Torlith for DirectX 7.\n",
                           "Windows 98 minimum is required to run Torlith for DirectX 7.", nullptr);
    if (!previousInstance) RegisterWindowClass(instance);
    d3dfeWindow.previousInstance = previousInstance;
    d3dfeWindow.style = kWindowStyle;
    if (!FitWindowToDesktop()) return EndOfProgram();

    ShellWindow& w = d3dfeWindow;
    D3DFEComputeWindowRect();
    w.handle = CreateWindowExA(0, kClassName, d3dfeIdentity.caption, w.style, w.x, w.y, w.outerWidth, w.outerHeight,
                               nullptr, nullptr, instance, nullptr);
    if (!w.handle)
        return FailStartUp("Torlith *ERROR* : Window could not be created\n", "Unable to create Window", nullptr);
    if (!D3DFEGetDirectDrawConfig())
        return FailStartUp("Torlith *ERROR* : D3DFEGetDirectDrawConfig() failed.\n",
                           "DirectDraw configuration does not match minimal requirements", nullptr);
    // StartApplication has run inside this call, so from here on a failure must be matched by
    // EndApplication; the earlier exits have nothing to end.
    if (!ChooseStartUpRendering(instance, commandLine ? commandLine : "")) {
        EndApplication();
        return EndOfProgram();
    }
    PrepareWindow(showCommand);
    if (!StartRendering()) return EndOfProgram();

    const int quitCode = MainLoop();
    Sleep(kClosingPause);
    // The cursor clip is shared by the whole desktop, so one left over from full screen is lifted
    // before the program ends.
    ClipCursor(nullptr);
    DestroyAcceleratorTable(d3dfeMenus.accelerators);
    d3dfeMenus.accelerators = nullptr;
    EndApplication();
    D3DFEShowCursor(1);
    D3DFELog("Torlith : End of program\n");
    return quitCode;
}

// The objects are released while their window still exists, and the window goes last because its
// WM_DESTROY posts the quit message. The function returns to its caller: the program goes on until
// MainLoop reads that message.
void D3DFEExit() {
    D3DFERunStop();
    KillTimer(d3dfeWindow.handle, D3DFE_TIMER_ID);
    D3DFEReleaseAll();
    DestroyWindow(d3dfeWindow.handle);
}

void D3DFEComputeWindowRect() {
    ShellWindow& w = d3dfeWindow;
    // Signed: a window larger than the desktop goes to its left edge (and the client top to the lowest) instead
    // of wrapping round to the far end of the coordinate space.
    const std::int64_t left = std::max<std::int64_t>((std::int64_t{d3dfeDesktop.width} - w.width) / 2, 0);
    const std::int64_t top =
        std::max<std::int64_t>((std::int64_t{d3dfeDesktop.height} - w.height) / 2, kLowestClientTop);
    w.clientLeft = static_cast<DWORD>(left);
    w.clientTop = static_cast<DWORD>(top);
    // A client size from the command line may be any number until the checks lower it to the screen; the
    // rectangle holds ints, so it is cut at a size far beyond any desktop.
    constexpr std::int64_t kLargestClient = 65536;
    const std::int64_t width = std::min<std::int64_t>(w.width, kLargestClient);
    const std::int64_t height = std::min<std::int64_t>(w.height, kLargestClient);
    RECT r;
    // The 1 taken off here is added again in the outer size: a width of 640 ends at left + 639,
    // and with 4 pixels of frame on each side the outer width comes to 648 and the extra to 8.
    SetRect(&r, static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width - 1),
            static_cast<int>(top + height - 1));
    // TRUE leaves height for a menu bar, although the window is created without a menu.
    AdjustWindowRect(&r, w.style, TRUE);
    w.x = r.left;
    w.y = r.top;
    w.outerWidth = r.right - r.left + 1;
    w.outerHeight = r.bottom - r.top + 1;
    // D3DFELimitSizingRect uses these extras to turn a dragged outer rectangle into a client size
    // and back, so they must be computed again whenever the style changes.
    w.frameExtraWidth = w.outerWidth - static_cast<int>(width);
    w.frameExtraHeight = w.outerHeight - static_cast<int>(height);
}
