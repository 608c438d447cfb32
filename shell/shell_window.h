// The desktop as GDI has it and the shell's window: its class, style, client size and place, and the size
// limits of a drag, each changed only through the named operations below (shell_window.cpp); the window
// procedure and its size handling.
#pragma once

#include <optional>

#include "platform/api/win32.h"

// Read at start-up and after each display change by another program.
struct GdiDesktop {
    DWORD width = 0;
    DWORD height = 0;
    DWORD depth = 0;  // bits per pixel
};
extern GdiDesktop d3dfeDesktop;

// Read everywhere; written only through the operations below.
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

// --- The changes of the desktop record -------------------------------------------------------------
void D3DFEDesktopLoaded();
// Start-up measured the desktop, or another program changed it.
void D3DFEDesktopChanged(DWORD width, DWORD height, DWORD depth);

// --- The changes of the window record --------------------------------------------------------------
// Program load, and the defaults: 640 x 480, at most 1024 x 768, at least 128 x 128, no size asked for.
void D3DFEWindowLoaded();
void D3DFEWindowDefaults();
// Start-up, in this order: the program's instances, its class registered, the window's style, its size
// fitted to the desktop, the window created.
void D3DFEWindowOfInstances(HINSTANCE instance, HINSTANCE previousInstance);
void D3DFEWindowClassRegistered(const WNDCLASSA& windowClass);
void D3DFEWindowStyled(DWORD style);
void D3DFEWindowFitToDesktop();
void D3DFEWindowCreated(HWND handle);
// The application's declaration or the command line asked for a client size (a side not given stays).
void D3DFEWindowAskedFor(std::optional<DWORD> width, std::optional<DWORD> height);
// The preferences ask for a window the user cannot resize: no sizing frame.
void D3DFEWindowFixedSize();
// The window's place and size computed from its client size, centred on the desktop.
void D3DFEComputeWindowRect();
// A check gave the window a new client size (its place follows).
void D3DFEWindowResized(DWORD width, DWORD height);
// The window was sized (a new client size, the outer rectangle as it is) or moved by the user.
void D3DFEWindowSized(DWORD width, DWORD height, const RECT& outer);
void D3DFEWindowMoved(int x, int y);
// A drag of the window's border starts its client area from this corner.
void D3DFEWindowDraggedFrom(DWORD left, DWORD top);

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
