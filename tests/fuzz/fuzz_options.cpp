// Fuzz target: the shell's command-line options (the application's command line and the options read into
// the state) and the window placed from them, as start-up and the checks place it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/win32/host_hooks.h"
#include "shell/display_tables.h"
#include "shell/options.h"
#include "shell/rendering_choice.h"
#include "shell/shell_identity.h"
#include "shell/shell_window.h"
#include "tests/common/no_application.h"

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
    d3dfeDesktop = GdiDesktop{1024, 768, 32};
    Require(D3DFEGetDirectDrawConfig() == 1);
    driver = d3dfeTables.drivers[0];
    std::memcpy(modes, d3dfeTables.modes[0], sizeof modes);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    win32host::SetDebugOutputEcho(false);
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
    d3dfeTables.driverCount = 1;
    d3dfeTables.drivers[0] = driver;
    std::memcpy(d3dfeTables.modes[0], modes, sizeof modes);
    d3dfeRendering.driver = 0;
    d3dfeRendering.mode = driver.defaultMode;
    d3dfeRendering.buffering = 2;  // as start-up chooses before the options
    d3dfeDesktop = GdiDesktop{1024, 768, 32};
    ShellWindow& w = d3dfeWindow;
    w.style = kStyle;

    char application[D3DFE_COMMAND_LINE_SIZE];
    std::memset(application, 0x55, sizeof application);
    D3DFEBuildApplicationCommandLine(line.c_str(), application);
    Require(std::memchr(application, 0, sizeof application) != nullptr);

    std::vector<char> work(line.begin(), line.end());
    work.push_back('\0');
    D3DFEReadCommandLine(work.data());
    const int buffering = d3dfeRendering.buffering, zDepth = d3dfeRequest.zDepth;
    Require(buffering >= 1 && buffering <= 3);
    Require(zDepth == 0 || zDepth == 16 || zDepth == 24 || zDepth == 32);
    const DWORD bpp = d3dfeRequest.optionBpp;
    Require(bpp == 0 || bpp == 16 || bpp == 24 || bpp == 32);
    Require(d3dfeRendering.mode >= 0 && d3dfeRendering.mode < driver.modeCount);
    const char* folder = d3dfeAutomation.captureDirectory;
    const std::size_t directory = strnlen(folder, D3DFE_CAPTURE_DIRECTORY_SIZE);
    Require(directory < D3DFE_CAPTURE_DIRECTORY_SIZE && (directory == 0 || folder[directory - 1] == '\\'));

    // Start-up places the window from the options; the checks lower it to the screen and place it again.
    for (int pass = 0; pass < 2; ++pass) {
        D3DFEComputeWindowRect();
        Require(w.clientLeft <= d3dfeDesktop.width && w.clientTop >= 38);
        Require(w.outerWidth > 0 && w.outerHeight > 0 && w.frameExtraWidth >= 0 && w.frameExtraHeight >= 0);
        Require(SetWindowPos(window, nullptr, w.x, w.y, w.outerWidth, w.outerHeight, SWP_NOZORDER));
        RECT client;
        GetClientRect(window, &client);
        if (pass == 1) {
            Require(client.right == static_cast<LONG>(w.width) && client.bottom == static_cast<LONG>(w.height));
            Require(w.x >= -4 && w.x + w.outerWidth <= static_cast<int>(d3dfeDesktop.width) + 4);
        }
        if (w.width > d3dfeDesktop.width) w.width = d3dfeDesktop.width;
        if (w.height > d3dfeDesktop.height) w.height = d3dfeDesktop.height;
    }
    return 0;
}
