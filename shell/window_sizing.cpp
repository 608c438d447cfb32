// Size changes of the window (minimise, restore, user resize), the size limits of a drag, and the
// painting of the client area while rendering is held.
#include <cstring>

#include "shell/shell_state.h"

namespace {
void FailedRecreation(HWND window) {
    D3DFELog("Torlith *ERROR* : D3DFEInitialiseDirect3D() failed in D3DFEHandleWM_SIZE().\n");
    MessageBoxA(window, "Failed to recreate Direct3D variables\n", d3dfe.caption, MB_ICONERROR);
    D3DFEExit();
}

void ClampSize(DWORD& w, DWORD& h) {
    const D3DFEState& s = d3dfe;
    if (w < s.minWindowWidth) w = s.minWindowWidth;
    if (w > s.maxWindowWidth) w = s.maxWindowWidth;
    if (h < s.minWindowHeight) h = s.minWindowHeight;
    if (h > s.maxWindowHeight) h = s.maxWindowHeight;
}

// Cuts the larger side so that w x h x bits / 8 fits in `memory`.
void CutToMemory(DWORD& w, DWORD& h, DWORD memory, DWORD bits) {
    if (bits == 0) return;
    if (w > h) {
        DWORD d = bits * h;
        if (d) w = static_cast<DWORD>((static_cast<std::uint64_t>(memory) * 8) / d);
    } else {
        DWORD d = bits * w;
        if (d) h = static_cast<DWORD>((static_cast<std::uint64_t>(memory) * 8) / d);
    }
}
}  // namespace

int D3DFEHandleWM_SIZE(LRESULT* result, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    D3DFEState& s = d3dfe;
    LRESULT ignored = 0;
    if (!result) result = &ignored;
    if (wParam == SIZE_MINIMIZED) {
        s.minimised = 1;
        *result = DefWindowProcA(window, message, SIZE_MINIMIZED, lParam);
        return 1;
    }
    if (s.minimised) {
        *result = DefWindowProcA(window, message, wParam, lParam);
        s.minimised = 0;
        if (s.displayChanged || s.fullScreen || s.gdiDepth == 8) {
            int driver = s.driverIndex, fullScreen = s.fullScreen, mode = s.modeIndex, zBuffer = s.zBufferEnabled,
                zFormat = s.zFormatIndex, buffering = s.bufferingMode, device = s.deviceIndex;
            if (D3DFECheckRenderingVariables(&driver, &fullScreen, &mode, &zBuffer, &zFormat, &buffering, &device, 0)) {
                D3DFEReleaseAll();
                if (!D3DFEInitialiseDirect3D(driver, fullScreen, mode, zBuffer, buffering, device, zFormat))
                    FailedRecreation(window);
            }
        }
        return 1;
    }
    if (s.fullScreen) return 1;
    s.windowWidth = LOWORD(lParam);
    s.windowHeight = HIWORD(lParam);
    RECT r;
    GetWindowRect(window, &r);
    s.windowX = r.left;
    s.windowY = r.top;
    s.outerWidth = r.right - r.left;
    s.outerHeight = r.bottom - r.top;
    s.active = 0;
    D3DFEReleaseAll();
    if (!D3DFEInitialiseDirect3D(s.driverIndex, s.fullScreen, s.modeIndex, s.zBufferEnabled, s.bufferingMode,
                                 s.deviceIndex, s.zFormatIndex))
        FailedRecreation(window);
    return 1;
}

void D3DFEPaintWindow(HWND window) {
    D3DFEState& s = d3dfe;
    if (s.active && s.backBuffer && s.backBuffer->IsLost() == DD_OK) {
        RECT client;
        GetClientRect(window, &client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        RECT screen{client.left + origin.x, client.top + origin.y, client.right + origin.x, client.bottom + origin.y};
        HRESULT hr =
            s.primarySurface ? s.primarySurface->Blt(&screen, s.backBuffer, &client, DDBLT_WAIT, nullptr) : DD_OK;
        if (hr == DDERR_SURFACELOST) {
            if (FAILED(s.primarySurface->Restore()))
                D3DFELog("Torlith *WARNING* : Failed to restore primary surface.\n");
        } else if (FAILED(hr)) {
            D3DFELog("Torlith *WARNING* : Blt() failed during painting operation.\n");
        }
        return;
    }
    HDC dc = GetDC(window);
    if (!dc) return;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, 0xFFFFFF);
    RECT client;
    GetClientRect(window, &client);
    Rectangle(dc, client.left, client.top, client.right + 1, client.bottom + 1);
    const int length = static_cast<int>(std::strlen(s.pausedMessage));
    SIZE extent{0, 0};
    GetTextExtentPoint32A(dc, s.pausedMessage, length, &extent);
    TextOutA(dc, (client.right - extent.cx) / 2, (client.bottom - extent.cy) / 2, s.pausedMessage, length);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    ReleaseDC(window, dc);
}

void D3DFELimitSizingRect(HWND, UINT, WPARAM, RECT* rectangle) {
    D3DFEState& s = d3dfe;
    if (!rectangle) return;
    s.clientLeft = static_cast<DWORD>(rectangle->left);
    s.clientTop = static_cast<DWORD>(rectangle->top);
    // The rectangle's right and bottom edges lie outside it, as every window rectangle's do; counting them
    // in would leave a clamped window one pixel below its limit.
    DWORD w = static_cast<DWORD>(rectangle->right) - static_cast<DWORD>(rectangle->left) -
              static_cast<DWORD>(s.frameExtraWidth);
    DWORD h = static_cast<DWORD>(rectangle->bottom) - static_cast<DWORD>(rectangle->top) -
              static_cast<DWORD>(s.frameExtraHeight);
    // A drag past the opposite edge gives a "negative" size: take it as the smallest.
    if (static_cast<std::int32_t>(w) < 0) w = 0;
    if (static_cast<std::int32_t>(h) < 0) h = 0;
    ClampSize(w, h);

    if (s.driverIndex >= 0 && s.driverIndex < s.driverCount) {
        const D3DFEDriverRecord& d = s.drivers[s.driverIndex];
        const DWORD G = s.gdiDepth;
        DWORD Z = 0;
        if (s.deviceIndex >= 0 && s.deviceIndex < D3DFE_MAX_DEVICES && s.zFormatIndex >= 0 &&
            s.zFormatIndex < D3DFE_MAX_ZFORMATS)
            Z = s.devices[s.driverIndex][s.deviceIndex].zFormats[s.zFormatIndex].dwZBufferBitDepth;
        if (d.sharedZBufferMemory && s.zBufferEnabled) {
            DWORD need = ((Z * h * w) >> 3) + ((G * h * w) >> 3);
            if (need > d.freePrimaryMemory) CutToMemory(w, h, d.freePrimaryMemory, Z + G);
        } else if (d.sharedZBufferMemory) {
            if (((G * h * w) >> 3) > d.freePrimaryMemory) CutToMemory(w, h, d.freePrimaryMemory, G);
        } else {
            if (s.zBufferEnabled && ((Z * h * w) >> 3) > d.freeZBufferMemory) CutToMemory(w, h, d.freeZBufferMemory, Z);
            if (((G * h * w) >> 3) > d.freePrimaryMemory) CutToMemory(w, h, d.freePrimaryMemory, G);
        }
    }
    ClampSize(w, h);
    rectangle->left = static_cast<LONG>(s.clientLeft);
    rectangle->top = static_cast<LONG>(s.clientTop);
    rectangle->right = static_cast<LONG>(s.clientLeft + static_cast<DWORD>(s.frameExtraWidth) + w);
    rectangle->bottom = static_cast<LONG>(s.clientTop + static_cast<DWORD>(s.frameExtraHeight) + h);
}
