// The shell's main window made as start-up makes it (its class, style and placement from the window
// record), for tests and benchmarks that drive the shell without WinMain.
#pragma once

#include "shell/run_state.h"
#include "shell/shell_window.h"

// Null when the window could not be made.
inline HWND CreateShellMainWindow(const char* caption) {
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = D3DFEWindowProc;
    wc.lpszClassName = "TorlithClass";
    RegisterClassA(&wc);
    d3dfeWindow.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
    D3DFEComputeWindowRect();
    d3dfeWindow.handle =
        CreateWindowExA(0, "TorlithClass", caption, d3dfeWindow.style, d3dfeWindow.x, d3dfeWindow.y,
                        d3dfeWindow.outerWidth, d3dfeWindow.outerHeight, nullptr, nullptr, nullptr, nullptr);
    d3dfeRun.ignoreSizeMessages = false;
    return d3dfeWindow.handle;
}
