// Size changes of the window (minimise, restore, user resize), the size limits of a drag, and the
// painting of the client area while rendering is held.
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/video_memory_budget.h"

namespace {
constexpr DWORD kPalettisedDesktopDepth = 8;

void FailedRecreation(HWND window) {
    D3DFELog("Torlith *ERROR* : D3DFEInitialiseDirect3D() failed in D3DFEHandleWM_SIZE().\n");
    MessageBoxA(window, "Failed to recreate Direct3D variables\n", d3dfeIdentity.caption, MB_ICONERROR);
    D3DFEExit();
}

// The maximum is applied after the minimum, so it wins if the two conflict.
void ClampSize(DWORD& w, DWORD& h) {
    const ShellWindow& s = d3dfeWindow;
    if (w < s.minWidth) w = s.minWidth;
    if (w > s.maxWidth) w = s.maxWidth;
    if (h < s.minHeight) h = s.minHeight;
    if (h > s.maxHeight) h = s.maxHeight;
}

// Cuts the larger side so that w x h x bits / 8 fits in `memory`.
void CutToMemory(DWORD& w, DWORD& h, DWORD memory, DWORD bits) {
    // Call this only after a shortage, since it sets the side to whatever fits, even if that is
    // more than before. For 1000 x 500 at 32 bits in 1,000,000 bytes, d is 16,000 and w becomes
    // 8,000,000 / 16,000 = 500. The division rounds down, a square loses height, and the zero
    // tests prevent a division by zero.
    if (bits == 0) return;
    if (w > h) {
        DWORD d = bits * h;
        if (d) w = static_cast<DWORD>((static_cast<std::uint64_t>(memory) * 8) / d);
    } else {
        DWORD d = bits * w;
        if (d) h = static_cast<DWORD>((static_cast<std::uint64_t>(memory) * 8) / d);
    }
}

// Cuts a dragged client size until the window surface (and the depth buffer) fit in video memory.
void CutToVideoMemory(DWORD& w, DWORD& h) {
    const RenderingChoice& c = d3dfeRendering;
    if (!d3dfeTables.HasDriver(c.driver)) return;
    const VideoMemoryBudget budget = VideoMemoryBudget::Window(d3dfeTables.drivers[c.driver]);
    const DWORD desktopBits = d3dfeDesktop.depth;
    const DWORD depthBits =
        (c.device >= 0 && c.device < D3DFE_MAX_DEVICES) ? d3dfeTables.DepthBits(c.driver, c.device, c.zFormat) : 0;
    using Shortage = VideoMemoryBudget::Shortage;
    // Both lambdas take w and h by reference, so a test made after a cut measures the reduced
    // size.
    auto window = [&] { return VideoMemoryBudget::Bytes(desktopBits, w, h); };
    auto depth = [&] { return VideoMemoryBudget::Bytes(depthBits, w, h); };
    if (budget.sharedDepthMemory) {
        // In one pool each pixel costs both depths, for example 32 + 16 = 48 bits, so a single cut
        // makes room for both buffers.
        if (budget.Fit(window(), depth(), c.zBufferOn) != Shortage::None)
            CutToMemory(w, h, budget.frameMemory, c.zBufferOn ? depthBits + desktopBits : desktopBits);
        return;
    }
    // Each pool is judged alone: with 0 frame bytes Fit can only report the depth pool, and
    // without a depth buffer only the frame pool.
    if (c.zBufferOn && budget.Fit(0, depth(), true) == Shortage::Depth)
        CutToMemory(w, h, budget.depthMemory, depthBits);
    if (budget.Fit(window(), 0, false) == Shortage::Frames) CutToMemory(w, h, budget.frameMemory, desktopBits);
}

}  // namespace

// The client rectangle starts at (0, 0), so its origin on the screen is the whole offset: a 640 x
// 480 area at (100, 50) gives 100, 50, 740, 530.
RECT D3DFEClientRectOnScreen(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return RECT{client.left + origin.x, client.top + origin.y, client.right + origin.x, client.bottom + origin.y};
}

// Minimising only marks the run, restoring rebuilds when it has to, and any other size in a window
// stores the new geometry and rebuilds. The return value is 1 in each case; the result is written
// only where the default procedure was called.
int D3DFEHandleWM_SIZE(LRESULT* result, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT ignored = 0;
    if (!result) result = &ignored;
    if (wParam == SIZE_MINIMIZED) {
        D3DFERunMinimised(true);
        *result = DefWindowProcA(window, message, SIZE_MINIMIZED, lParam);
        return 1;
    }
    if (d3dfeRun.minimised) {
        *result = DefWindowProcA(window, message, wParam, lParam);
        D3DFERunMinimised(false);
        // An ordinary restore keeps the Direct3D objects. They are rebuilt if the display changed
        // meanwhile, in full screen, or on an 8-bit desktop.
        if (d3dfeRun.displayChanged || d3dfeRendering.fullScreen || d3dfeDesktop.depth == kPalettisedDesktopDepth) {
            if (D3DFEChangeRendering(d3dfeRendering, false) == RenderingChange::SetUpFailed) FailedRecreation(window);
        }
        return 1;
    }
    if (d3dfeRendering.fullScreen) return 1;
    ShellWindow& w = d3dfeWindow;
    w.width = LOWORD(lParam);
    w.height = HIWORD(lParam);
    RECT r;
    GetWindowRect(window, &r);
    w.x = r.left;
    w.y = r.top;
    w.outerWidth = r.right - r.left;
    w.outerHeight = r.bottom - r.top;
    // The old objects go before the new ones are made, so both sets never need video memory at
    // once. The choice itself is unchanged and goes straight to the set-up.
    D3DFERunDeactivate();
    D3DFEReleaseAll();
    if (!D3DFESetUp(d3dfeRendering)) FailedRecreation(window);
    return 1;
}

void D3DFEPaintWindow(HWND window) {
    const ShellObjects& o = d3dfeObjects;
    RECT client;
    GetClientRect(window, &client);
    // The order of the tests matters: IsLost may be asked only of an existing back buffer.
    if (!d3dfeRun.active || !o.backBuffer || o.backBuffer->IsLost() != DD_OK) {
        if (HDC dc = GetDC(window)) {
            D3DFEPaintPaused(dc, client, d3dfeIdentity.pausedMessage);
            ReleaseDC(window, dc);
        }
        return;
    }
    RECT screen = D3DFEClientRectOnScreen(window);
    // The primary surface covers the whole screen, so the target is in screen coordinates and the
    // source in client ones. Without a primary surface the result is DD_OK, which skips both
    // branches below.
    HRESULT hr = o.primarySurface ? o.primarySurface->Blt(&screen, o.backBuffer, &client, DDBLT_WAIT, nullptr) : DD_OK;
    if (hr == DDERR_SURFACELOST) {
        // Restore brings back the surface's memory but not its picture, and the copy is not
        // repeated here.
        if (FAILED(o.primarySurface->Restore())) D3DFELog("Torlith *WARNING* : Failed to restore primary surface.\n");
    } else if (FAILED(hr)) {
        D3DFELog("Torlith *WARNING* : Blt() failed during painting operation.\n");
    }
}

void D3DFELimitSizingRect(HWND, UINT, WPARAM, RECT* rectangle) {
    if (!rectangle) return;
    ShellWindow& s = d3dfeWindow;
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
    CutToVideoMemory(w, h);
    // The memory cut may take a side below its minimum; this second pass raises it again, so the
    // minimum wins over the memory limit.
    ClampSize(w, h);
    rectangle->left = static_cast<LONG>(s.clientLeft);
    rectangle->top = static_cast<LONG>(s.clientTop);
    // The frame taken off above is added back: with a frame of 8, an outer width of 500 is a
    // client width of 492, and a limit of 400 puts the right edge at left + 408.
    rectangle->right = static_cast<LONG>(s.clientLeft + static_cast<DWORD>(s.frameExtraWidth) + w);
    rectangle->bottom = static_cast<LONG>(s.clientTop + static_cast<DWORD>(s.frameExtraHeight) + h);
}
