// Shows the desktop (and, on a driver that cannot render in a window, a black "Paused" screen) while the
// shell waits for the user or a menu is open.
#include <cstring>

#include "shell/checks.h"
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/run_state.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;

// Where the paused screen goes: the client area on the screen, or the whole display of a full-screen mode
// on a driver other than the primary display's.
RECT PausedArea() {
    RECT area = D3DFEClientRectOnScreen(d3dfeWindow.handle);
    const RenderingChoice& c = d3dfeRendering;
    if (c.fullScreen && c.driver != 0 && c.mode >= 0 && c.mode < D3DFE_MAX_MODES) {
        const D3DFEModeRecord& mode = d3dfeTables.modes[c.driver][c.mode];
        area = RECT{0, 0, static_cast<LONG>(mode.width), static_cast<LONG>(mode.height)};
    }
    return area;
}
}  // namespace

void D3DFEPaintPaused(HDC dc, const RECT& area, const char* text) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, kWhite);
    Rectangle(dc, area.left, area.top, area.right + 1, area.bottom + 1);
    const int length = static_cast<int>(std::strlen(text));
    SIZE extent{0, 0};
    GetTextExtentPoint32A(dc, text, length, &extent);
    TextOutA(dc, (area.right - extent.cx) / 2, (area.bottom - extent.cy) / 2, text, length);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

void D3DFEPauseDisplay() {
    const ShellObjects& o = d3dfeObjects;
    HWND window = d3dfeWindow.handle;
    if (o.backBuffer && o.directDraw) {
        if (FAILED(o.directDraw->FlipToGDISurface())) D3DFELog("Torlith *WARNING* : FlipToGDISurface() failed.\n");
    }
    const int driver = d3dfeRendering.driver;
    const bool windowedDriver = d3dfeTables.HasDriver(driver) && d3dfeTables.drivers[driver].canRenderWindowed;
    if (window && IsWindow(window) && !windowedDriver) {
        if (HDC dc = GetWindowDC(window)) {
            D3DFEPaintPaused(dc, PausedArea(), "Paused");
            ReleaseDC(window, dc);
        }
    }
    SizeMessagesIgnored ignored;
    DrawMenuBar(window);
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME);
}
