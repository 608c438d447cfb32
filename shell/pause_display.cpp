// Shows the desktop (and, on a driver that cannot render in a window, a black "Paused" screen) while the
// shell waits for the user or a menu is open.
#include <cstring>

#include "shell/shell_state.h"

void D3DFEPauseDisplay() {
    D3DFEState& s = d3dfe;
    if (s.backBuffer && s.directDraw) {
        if (FAILED(s.directDraw->FlipToGDISurface())) D3DFELog("Torlith *WARNING* : FlipToGDISurface() failed.\n");
    }
    const bool windowedDriver =
        s.driverIndex >= 0 && s.driverIndex < s.driverCount && s.drivers[s.driverIndex].canRenderWindowed;
    if (s.window && IsWindow(s.window) && !windowedDriver) {
        HDC dc = GetWindowDC(s.window);
        if (dc) {
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
            int oldMode = SetBkMode(dc, TRANSPARENT);
            COLORREF oldColour = SetTextColor(dc, 0xFFFFFF);
            RECT area;
            GetClientRect(s.window, &area);
            POINT origin{0, 0};
            ClientToScreen(s.window, &origin);
            area.left += origin.x;
            area.right += origin.x;
            area.top += origin.y;
            area.bottom += origin.y;
            if (s.fullScreen && s.driverIndex != 0 && s.modeIndex >= 0 && s.modeIndex < D3DFE_MAX_MODES) {
                const D3DFEModeRecord& mode = s.modes[s.driverIndex][s.modeIndex];
                area = RECT{0, 0, static_cast<LONG>(mode.width), static_cast<LONG>(mode.height)};
            }
            Rectangle(dc, area.left, area.top, area.right + 1, area.bottom + 1);
            const char* text = "Paused";
            SIZE extent{0, 0};
            GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
            TextOutA(dc, (area.right - extent.cx) / 2, (area.bottom - extent.cy) / 2, text,
                     static_cast<int>(std::strlen(text)));
            SetTextColor(dc, oldColour);
            SetBkMode(dc, oldMode);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            ReleaseDC(s.window, dc);
        }
    }
    s.ignoreSizeMessages = 1;
    DrawMenuBar(s.window);
    RedrawWindow(s.window, nullptr, nullptr, RDW_FRAME);
    s.ignoreSizeMessages = 0;
}
