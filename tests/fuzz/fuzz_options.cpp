// Fuzz target: the shell's command-line options (the application's command line and the options read into
// the state) and the window placed from them, as start-up and the checks place it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/win32/win32x.h"
#include "shell/application.h"
#include "shell/shell_state.h"

// The shell library expects the application's callbacks; this target starts no application.
void StartApplication(HINSTANCE, HWND, const char*) {}
int InitView(IDirectDraw7*, IDirect3D7*, IDirect3DDevice7*, DWORD, DWORD) { return 1; }
int RenderScene(IDirect3DDevice7*) { return 1; }
void CloseView() {}
void EndApplication() {}
void AppWindowHook(HWND, UINT, WPARAM, LPARAM) {}

namespace {
void Require(bool condition) {
    if (!condition) std::abort();
}

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
HWND window = nullptr;
D3DFEDriverRecord driver{};
D3DFEModeRecord modes[D3DFE_MAX_MODES]{};

// The default machine's tables, as enumeration leaves them: the full-screen options look modes up there.
void Enumerate() {
    D3DFEInitialiseVariables();
    d3dfe.screenWidth = 1024;
    d3dfe.screenHeight = 768;
    d3dfe.gdiDepth = 32;
    Require(D3DFEGetDirectDrawConfig() == 1);
    driver = d3dfe.drivers[0];
    std::memcpy(modes, d3dfe.modes[0], sizeof modes);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    win32x::SetDebugOutputEcho(false);
    host::SetCurrentMachine(host::DefaultMachine());
    Enumerate();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "FuzzOptions";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "FuzzOptions", "", kStyle, 0, 0, 100, 100, nullptr, CreateMenu(), nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The process command line is text: a NUL ends it.
    std::string line(reinterpret_cast<const char*>(data), size);
    line.resize(std::strlen(line.c_str()));

    D3DFEInitialiseVariables();
    D3DFEState& s = d3dfe;
    s.driverCount = 1;
    s.drivers[0] = driver;
    std::memcpy(s.modes[0], modes, sizeof modes);
    s.driverIndex = 0;
    s.modeIndex = driver.defaultMode;
    s.screenWidth = 1024;
    s.screenHeight = 768;
    s.windowStyle = kStyle;

    char application[D3DFE_COMMAND_LINE_SIZE];
    std::memset(application, 0x55, sizeof application);
    D3DFEBuildApplicationCommandLine(line.c_str(), application);
    Require(std::memchr(application, 0, sizeof application) != nullptr);

    std::vector<char> work(line.begin(), line.end());
    work.push_back('\0');
    D3DFEReadCommandLine(work.data());
    Require(s.bufferingMode >= 1 && s.bufferingMode <= 3);
    Require(s.requestedZDepth == 0 || s.requestedZDepth == 16 || s.requestedZDepth == 24 || s.requestedZDepth == 32);
    Require(s.optionBpp == 0 || s.optionBpp == 16 || s.optionBpp == 24 || s.optionBpp == 32);
    Require(s.modeIndex >= 0 && s.modeIndex < driver.modeCount);
    const std::size_t directory = strnlen(s.captureDirectory, sizeof s.captureDirectory);
    Require(directory < sizeof s.captureDirectory && (directory == 0 || s.captureDirectory[directory - 1] == '\\'));

    // Start-up places the window from the options; the checks lower it to the screen and place it again.
    for (int pass = 0; pass < 2; ++pass) {
        D3DFEComputeWindowRect();
        Require(s.clientLeft <= s.screenWidth && s.clientTop >= 38);
        Require(s.outerWidth > 0 && s.outerHeight > 0 && s.frameExtraWidth >= 0 && s.frameExtraHeight >= 0);
        Require(SetWindowPos(window, nullptr, s.windowX, s.windowY, s.outerWidth, s.outerHeight, SWP_NOZORDER));
        RECT client;
        GetClientRect(window, &client);
        if (pass == 1) {
            Require(client.right == static_cast<LONG>(s.windowWidth) &&
                    client.bottom == static_cast<LONG>(s.windowHeight));
            Require(s.windowX >= -4 && s.windowX + s.outerWidth <= static_cast<int>(s.screenWidth) + 4);
        }
        if (s.windowWidth > s.screenWidth) s.windowWidth = s.screenWidth;
        if (s.windowHeight > s.screenHeight) s.windowHeight = s.screenHeight;
    }
    return 0;
}
