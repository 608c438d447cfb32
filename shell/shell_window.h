// The desktop as GDI has it and the shell's window: its class, style, client size and place, and the size
// limits of a drag; the window procedure and its size handling.
#pragma once

#include "platform/api/win32.h"

// Read at start-up and after each display change by another program.
struct GdiDesktop {
    DWORD width = 0;
    DWORD height = 0;
    DWORD depth = 0;  // bits per pixel
};
extern GdiDesktop d3dfeDesktop;

// Written by start-up, the window procedure's size handling, the checks (a picked mode's size) and the
// declaration and command line (the requested size).
struct ShellWindow {
    HWND handle = nullptr;
    WNDCLASSA windowClass = {};
    HINSTANCE instance = nullptr;
    HINSTANCE previousInstance = nullptr;
    DWORD style = 0;
    DWORD width = 0, height = 0;          // the client area
    DWORD clientLeft = 0, clientTop = 0;  // where the client area goes
    int x = 0, y = 0, outerWidth = 0, outerHeight = 0;
    int frameExtraWidth = 0, frameExtraHeight = 0;  // frame, caption and menu bar around the client area
    DWORD maxWidth = 0, maxHeight = 0;
    DWORD minWidth = 0, minHeight = 0;
    bool geometrySet = false;  // the application or the command line asked for a size
};
extern ShellWindow d3dfeWindow;

void D3DFEComputeWindowRect();
// The client area of a window in screen coordinates.
RECT D3DFEClientRectOnScreen(HWND window);
LRESULT D3DFEWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int D3DFEHandleWM_SIZE(LRESULT* result, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void D3DFEPaintWindow(HWND window);
// A black area with `text` in white in its middle (the paused screens).
void D3DFEPaintPaused(HDC dc, const RECT& area, const char* text);
void D3DFELimitSizingRect(HWND window, UINT message, WPARAM wParam, RECT* rectangle);
// Releases everything and destroys the window (the program then ends).
void D3DFEExit();
