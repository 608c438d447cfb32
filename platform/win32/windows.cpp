// Window classes and windows: creation, placement, frame metrics, showing, destruction and the default
// window procedure.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/host/desktop.h"
#include "platform/win32/host_hooks.h"
#include "platform/win32/win32_state.h"

namespace win32host::detail {

namespace {
// Frame metrics of the stand-in (GetSystemMetrics reports the same values).
constexpr LONG kThickFrame = 4;
constexpr LONG kDialogFrame = 3;
// FrameInsets picks one of these three widths and applies it to all four sides; the caption and
// menu heights are added to the top alone.
constexpr LONG kBorder = 1;
constexpr LONG kCaption = 19;
constexpr LONG kMenu = 19;
// Where the system parks a minimised window.
constexpr LONG kIconicX = -32000;
// A minimised window therefore covers -32000 to -31840 across and -32000 to -31976 down.
constexpr LONG kIconicWidth = 160;
constexpr LONG kIconicHeight = 24;

// Window rectangles stay within this distance of the origin, so that any edge plus any size or frame stays
// an int whatever position or size a program asks for.
constexpr std::int64_t kFarthest = std::int64_t{1} << 24;

// Takes 64-bit input so that callers can add or subtract first and clamp the exact result.
LONG Coordinate(std::int64_t v) { return static_cast<LONG>(std::clamp(v, -kFarthest, kFarthest)); }

// The rectangle at (x, y) of cx x cy (a negative size counts as 0), held within reach.
RECT BoundedRect(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy) {
    // The corner is clamped before the size is added, and the far edge is clamped again. At x =
    // 16777216 with a width of 100, both edges end at 16777216 and the width becomes 0.
    const LONG left = Coordinate(x), top = Coordinate(y);
    return RECT{left, top, Coordinate(left + std::max<std::int64_t>(0, cx)),
                Coordinate(top + std::max<std::int64_t>(0, cy))};
}

// Class names are stored and looked up in this form, which makes them case-insensitive; null reads
// as an empty name.
std::string Lower(const char* s) {
    std::string r = s ? s : "";
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}
}  // namespace

// The state is built on the first call, so it is ready whichever file asks for it first.
State& S() {
    static State state;
    return state;
}

// Searches by address and does not follow the handle, so a stale one is harmless to pass. A window
// being destroyed still counts as live until DestroyWindow erases it. Sending a message can run
// code that destroys the window, which is why callers look it up again afterwards.
Win32Window* LiveWindow(HWND window) {
    if (!window) return nullptr;
    for (const auto& w : S().windows)
        if (w.get() == window) return w.get();
    return nullptr;
}

// A thick frame with caption and menu bar gives 4 at the left, right and bottom, and 4 + 19 + 19 =
// 42 at the top. WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so it is compared as
// a whole; otherwise a plain border would count as a caption.
RECT FrameInsets(DWORD style, bool menuBar) {
    LONG frame = 0;
    if (style & WS_THICKFRAME)
        frame = kThickFrame;
    else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME))
        frame = kDialogFrame;
    else if (style & WS_BORDER)
        frame = kBorder;
    RECT r{frame, frame, frame, frame};
    if ((style & WS_CAPTION) == WS_CAPTION) r.top += kCaption;
    if (menuBar) r.top += kMenu;
    return r;
}

// Uses the insets stored at the last placement, not ones worked out from the current style. A
// minimised window has an empty client area at its corner.
RECT ClientRectOnScreen(const Win32Window& w) {
    if (w.iconic) return RECT{w.rect.left, w.rect.top, w.rect.left, w.rect.top};
    RECT r{w.rect.left + w.insets.left, w.rect.top + w.insets.top, w.rect.right - w.insets.right,
           w.rect.bottom - w.insets.bottom};
    // A window smaller than its frame gets an empty client area rather than one of negative size.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void SizeClientByUser(HWND window, LONG width, LONG height) {
    Win32Window* w = LiveWindow(window);
    if (!w || w->iconic) return;
    const RECT client = ClientRectOnScreen(*w);
    RECT proposed = w->rect;
    // Adds the present frame widths around the wanted client size: 640 x 480 inside insets of 4,
    // 42, 4 and 4 (left, top, right, bottom) makes a window of 648 x 526.
    proposed.right = proposed.left + (client.left - w->rect.left) + width + (w->rect.right - client.right);
    proposed.bottom = proposed.top + (client.top - w->rect.top) + height + (w->rect.bottom - client.bottom);
    SendMessageA(window, WM_ENTERSIZEMOVE, 0, 0);
    // The window procedure may edit `proposed` through the pointer, so the placement below uses
    // whatever it leaves there.
    SendMessageA(window, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&proposed));
    if (LiveWindow(window)) PlaceWindow(window, proposed, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(window, WM_EXITSIZEMOVE, 0, 0);
}

// Asks the window procedure about the placement, applies the result, then reports what changed.
// `rect` is in screen coordinates, and SWP_NOMOVE or SWP_NOSIZE makes its position or size
// irrelevant.
void PlaceWindow(HWND window, RECT rect, UINT flags, int iconic) {
    Win32Window* w = LiveWindow(window);
    if (!w) return;
    WINDOWPOS pos{window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, flags};
    // The handler may rewrite `pos`; its x, y, cx and cy are read back below.
    SendMessageA(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!(w = LiveWindow(window))) return;
    // Taken after the handler has returned and before the fields change, so the comparison below
    // sees only this placement.
    const RECT oldClient = ClientRectOnScreen(*w);
    RECT r = w->rect;
    // Moving keeps the old size and sizing keeps the corner just set, so each flag can suppress
    // its half independently.
    if (!(flags & SWP_NOMOVE)) r = BoundedRect(pos.x, pos.y, r.right - r.left, r.bottom - r.top);
    if (!(flags & SWP_NOSIZE)) r = BoundedRect(r.left, r.top, pos.cx, pos.cy);
    w->rect = r;
    if (iconic >= 0) w->iconic = iconic != 0;
    // This is where a style set by SetWindowLongA reaches the frame. A minimised window keeps its
    // old insets until it is restored.
    if (!w->iconic) w->insets = FrameInsets(w->style, w->menuBar);
    if (flags & SWP_SHOWWINDOW) w->visible = true;
    if (flags & SWP_HIDEWINDOW) w->visible = false;
    const RECT newClient = ClientRectOnScreen(*w);
    UINT changed = flags;
    // The system tells the default procedure what really changed; it sends WM_MOVE and WM_SIZE from that.
    if (newClient.left == oldClient.left && newClient.top == oldClient.top) changed |= 0x1000;  // client not moved
    // Minimising or restoring counts as a size change even if the measurements agree, so the
    // default procedure still sends WM_SIZE with the new state.
    if (iconic < 0 && newClient.right - newClient.left == oldClient.right - oldClient.left &&
        newClient.bottom - newClient.top == oldClient.bottom - oldClient.top)
        changed |= 0x0800;  // client not sized
    else
        w->invalid = true;
    if (flags & SWP_SHOWWINDOW) w->invalid = true;
    pos = WINDOWPOS{window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, changed};
    SendMessageA(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

}  // namespace win32host::detail

using namespace win32host::detail;

// Returns 0 for a missing name or procedure and for a name already taken in another case. The
// first class registered gets 0xC001.
ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    const std::string key = Lower(wc->lpszClassName);
    if (S().classes.count(key)) return 0;  // already registered
    WindowClass c;
    c.wc = *wc;
    c.name = wc->lpszClassName;
    c.wc.lpszClassName = nullptr;  // the caller's text may not outlive the call
    c.wc.lpszMenuName = nullptr;
    c.icon = wc->hIcon;
    c.cursor = wc->hCursor;
    S().classes[key] = c;
    return static_cast<ATOM>(0xC000 + S().classes.size());
}

// Returns nullptr if the class is unknown, if either creation message refuses, or if the window is
// destroyed while they run.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE, LPVOID) {
    (void)parent;
    auto it = S().classes.find(Lower(className));
    if (it == S().classes.end()) return nullptr;
    auto owned = std::make_unique<Win32Window>();
    Win32Window* w = owned.get();
    w->className = it->second.name;
    w->proc = it->second.wc.lpfnWndProc;
    w->text = windowName ? windowName : "";
    // Visibility is kept in `visible`, and GetWindowLongA puts the bit back when the style is
    // read.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->menu = LiveMenu(menu) ? menu : nullptr;
    w->menuBar = w->menu != nullptr;
    w->rect = BoundedRect(x, y, width, height);
    w->insets = FrameInsets(style, w->menuBar);
    // The window joins the list before its first message, because a handler can only use the
    // handle once LiveWindow finds it.
    S().windows.push_back(std::move(owned));
    HWND window = w;
    if (SendMessageA(window, WM_NCCREATE, 0, 0) == 0 && LiveWindow(window)) {
        DestroyWindow(window);
        return nullptr;
    }
    // The order matters: a window that WM_NCCREATE already destroyed is not sent WM_CREATE.
    // DestroyWindow then merely returns FALSE for it.
    if (!LiveWindow(window) || SendMessageA(window, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    if (!LiveWindow(window)) return nullptr;
    if (!S().focus) S().focus = window;
    // Showing comes last, so WM_SHOWWINDOW arrives after WM_CREATE has succeeded.
    if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
    return window;
}

// Returns FALSE for a dead handle or when destruction is already under way.
BOOL DestroyWindow(HWND window) {
    Win32Window* w = LiveWindow(window);
    if (!w || w->destroying) return FALSE;
    // Set before any message goes out, so a handler that calls DestroyWindow again does not start
    // a second round. MainWindow also skips the window from here on.
    w->destroying = true;
    if (w->visible) {
        w->visible = false;
        SendMessageA(window, WM_SHOWWINDOW, FALSE, 0);
    }
    // The window is still in the list during both messages, so handlers can query it as usual.
    SendMessageA(window, WM_DESTROY, 0, 0);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    // The window's menu goes with it; its messages and timers too.
    DestroyMenusOf(window);
    // Cleaned up after the messages, so that anything the handlers posted or any timer they
    // started for this window goes too.
    auto& q = S().posted;
    q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == window; }), q.end());
    auto& t = S().timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.window == window; }), t.end());
    if (S().focus == window) S().focus = nullptr;
    auto& ws = S().windows;
    // Frees the object, so a Win32Window pointer kept from before the call must not be used after
    // it. The search is repeated because handlers may have changed the list.
    ws.erase(std::remove_if(ws.begin(), ws.end(), [&](const auto& p) { return p.get() == window; }), ws.end());
    return TRUE;
}

BOOL IsWindow(HWND window) { return LiveWindow(window) ? TRUE : FALSE; }

// Returns whether the window was visible before the call, not whether the command succeeded.
BOOL ShowWindow(HWND window, int command) {
    Win32Window* w = LiveWindow(window);
    if (!w) return FALSE;
    const BOOL wasVisible = w->visible ? TRUE : FALSE;
    switch (command) {
        case SW_HIDE:
            if (w->visible) {
                w->visible = false;
                SendMessageA(window, WM_SHOWWINDOW, FALSE, 0);
            }
            break;
        case SW_MINIMIZE:
            if (!w->iconic) {
                // A hidden window is shown first, so minimising always leaves it both visible and
                // iconic unless the handler destroys it.
                if (!w->visible) {
                    w->visible = true;
                    SendMessageA(window, WM_SHOWWINDOW, TRUE, 0);
                    if (!(w = LiveWindow(window))) return wasVisible;
                }
                // Saved before PlaceWindow overwrites `rect` with the parking position; SW_RESTORE
                // goes back to it.
                w->restoreRect = w->rect;
                PlaceWindow(window, RECT{kIconicX, kIconicX, kIconicX + kIconicWidth, kIconicX + kIconicHeight},
                            SWP_NOZORDER | SWP_NOACTIVATE, 1);
            }
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        default:
            if (!w->visible) {
                w->visible = true;
                w->invalid = true;
                SendMessageA(window, WM_SHOWWINDOW, TRUE, 0);
            }
            // SW_SHOW and other commands make a minimised window visible but leave it minimised;
            // only these two restore it. The handle is checked again because WM_SHOWWINDOW may
            // have destroyed the window.
            if ((w = LiveWindow(window)) && w->iconic && (command == SW_RESTORE || command == SW_SHOWNORMAL)) {
                w->invalid = true;
                PlaceWindow(window, w->restoreRect, SWP_NOZORDER, 0);
            }
            break;
    }
    return wasVisible;
}

// Sends WM_PAINT directly instead of waiting for the queue. A hidden or minimised window keeps its
// `invalid` mark and can be painted later.
BOOL UpdateWindow(HWND window) {
    Win32Window* w = LiveWindow(window);
    if (!w) return FALSE;
    if (w->invalid && w->visible && !w->iconic) SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    Win32Window* w = LiveWindow(window);
    if (!w) return FALSE;
    w->text = text ? text : "";
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int max) {
    Win32Window* w = LiveWindow(window);
    if (!w || !text || max <= 0) return 0;
    // One byte is reserved for the terminator: with max = 4, `Hello` is returned as `Hel` and the
    // result is 3.
    const int n = static_cast<int>(std::min<std::size_t>(w->text.size(), static_cast<std::size_t>(max - 1)));
    std::memcpy(text, w->text.data(), static_cast<std::size_t>(n));
    text[n] = '\0';
    return n;
}

LONG GetWindowLongA(HWND window, int index) {
    Win32Window* w = LiveWindow(window);
    if (!w) return 0;
    if (index == GWL_STYLE)
        return static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0) | (w->iconic ? WS_MINIMIZE : 0));
    if (index == GWL_EXSTYLE) return static_cast<LONG>(w->exStyle);
    return 0;
}

// Like the system, a new style changes the frame only at the next placement (SetWindowPos).
LONG SetWindowLongA(HWND window, int index, LONG value) {
    Win32Window* w = LiveWindow(window);
    if (!w) return 0;
    // Read through GetWindowLongA so that the returned style includes the visible and minimised
    // bits.
    const LONG old = GetWindowLongA(window, index);
    if (index == GWL_STYLE) {
        // Those two bits are held in `visible` and `iconic`, so they are stripped here to keep a
        // single source for each.
        w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE);
        if (static_cast<DWORD>(value) & WS_VISIBLE) w->visible = true;
    } else if (index == GWL_EXSTYLE) {
        w->exStyle = static_cast<DWORD>(value);
    }
    return old;
}

// Handles do not fit a LONG on this platform: the value is matched against the handles the stand-in
// gave out, by their low 32 bits.
DWORD SetClassLongA(HWND window, int index, LONG value) {
    Win32Window* w = LiveWindow(window);
    if (!w) return 0;
    // The class entry is shared, so a new icon or cursor applies to every window of the class.
    auto it = S().classes.find(Lower(w->className.c_str()));
    if (it == S().classes.end()) return 0;
    // A handle of 0x7f001234abcd becomes 0x1234abcd. The old value returned has the same form, so
    // a program can pass it back later to restore the picture.
    auto low = [](const void* p) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(p)); };
    if (index == GCL_HICON) {
        const DWORD old = low(it->second.icon);
        it->second.icon = IconByLong(value);
        return old;
    }
    if (index == GCL_HCURSOR) {
        const DWORD old = low(it->second.cursor);
        it->second.cursor = CursorByLong(value);
        return old;
    }
    return 0;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
    if (!LiveWindow(window)) return FALSE;
    // A negative width or height becomes 0 here, before WM_WINDOWPOSCHANGING shows it to the
    // window procedure.
    PlaceWindow(window, BoundedRect(x, y, cx, cy), flags);
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    Win32Window* w = LiveWindow(window);
    if (!w || !rect) return FALSE;
    *rect = w->rect;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    Win32Window* w = LiveWindow(window);
    if (!w || !rect) return FALSE;
    // The result starts at (0, 0), so right and bottom are the client width and height; both are 0
    // while minimised.
    const RECT c = ClientRectOnScreen(*w);
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    Win32Window* w = LiveWindow(window);
    if (!w || !point) return FALSE;
    const RECT c = ClientRectOnScreen(*w);
    point->x += c.left;
    point->y += c.top;
    return TRUE;
}

// Grows a wanted client rectangle to the window rectangle that holds it. With a thick frame,
// caption and menu, (0, 0, 640, 480) becomes (-4, -42, 644, 484).
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect) return FALSE;
    const RECT in = FrameInsets(style, menu != FALSE);
    // Widened to 64 bits so that a value near the LONG limit is clamped instead of overflowing.
    rect->left = Coordinate(std::int64_t{rect->left} - in.left);
    rect->top = Coordinate(std::int64_t{rect->top} - in.top);
    rect->right = Coordinate(std::int64_t{rect->right} + in.right);
    rect->bottom = Coordinate(std::int64_t{rect->bottom} + in.bottom);
    return TRUE;
}

BOOL IsIconic(HWND window) {
    Win32Window* w = LiveWindow(window);
    return w && w->iconic ? TRUE : FALSE;
}

// The whole window is marked whatever rectangle is given, and a null handle marks all windows.
// Painting happens later.
BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    if (!window) {
        win32host::InvalidateAllWindows();
        return TRUE;
    }
    Win32Window* w = LiveWindow(window);
    if (!w) return FALSE;
    w->invalid = true;
    return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT*, HRGN, UINT flags) {
    Win32Window* w = LiveWindow(window);
    if (!w) return FALSE;
    // The frame (RDW_FRAME) is not part of the desktop picture; the client area is repainted on request.
    if (flags & RDW_INVALIDATE) w->invalid = true;
    // Comes after the marking, so RDW_INVALIDATE with RDW_UPDATENOW repaints within this call.
    if ((flags & RDW_UPDATENOW) && w->invalid) UpdateWindow(window);
    return TRUE;
}

// Falls back on the main window when no live window holds the focus.
HWND GetActiveWindow() {
    if (LiveWindow(S().focus)) return S().focus;
    return win32host::MainWindow();
}

HWND SetFocus(HWND window) {
    HWND old = S().focus;
    // A null or dead handle leaves the focus where it was.
    if (LiveWindow(window)) S().focus = window;
    return old;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Window* w = LiveWindow(window);
    if (!w) return 0;
    switch (message) {
        // A nonzero answer lets CreateWindowExA go on; 0 would make it destroy the window.
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_PAINT:
            w->invalid = false;  // the default painting validates the window
            return 0;
        case WM_ERASEBKGND: return 1;
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!pos) return 0;
            // Measured once, before WM_MOVE, so both messages below describe the placement that
            // `pos` reports.
            const RECT c = ClientRectOnScreen(*w);
            // 0x1000 and 0x0800 are the marks PlaceWindow sets for a client area that was not
            // moved or not sized. A program that handles WM_WINDOWPOSCHANGED without calling this
            // procedure gets neither WM_MOVE nor WM_SIZE from it.
            if (!(pos->flags & 0x1000))
                SendMessageA(window, WM_MOVE, 0, MAKELPARAM(static_cast<SHORT>(c.left), static_cast<SHORT>(c.top)));
            if (!(w = LiveWindow(window))) return 0;
            if (!(pos->flags & 0x0800))
                SendMessageA(window, WM_SIZE, w->iconic ? SIZE_MINIMIZED : SIZE_RESTORED,
                             MAKELPARAM(c.right - c.left, c.bottom - c.top));
            return 0;
        }
        case WM_SYSCOMMAND:
            // The system uses the low four bits of the command itself, so they are masked off:
            // 0xF062 is still SC_CLOSE, 0xF060.
            switch (wParam & 0xFFF0) {
                // Closing passes through WM_CLOSE, which gives the program a chance to refuse
                // before the default handling destroys the window.
                case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); return 0;
                case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
                case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
                default: return 0;
            }
        // Bit 29 of lParam is set while Alt is held. The command is posted rather than sent, so it
        // runs from the message loop.
        case WM_SYSKEYDOWN:
            // Alt+F4 is the system's close command.
            if (wParam == static_cast<WPARAM>(VK_F4) && (lParam & (1 << 29)))
                PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        default: return 0;
    }
}

namespace win32host {

// The oldest window not being destroyed. Once it starts to go, the next oldest takes its place,
// even during its WM_DESTROY.
HWND MainWindow() {
    for (const auto& w : detail::S().windows)
        if (!w->destroying) return w.get();
    return nullptr;
}

void BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The handles are copied first because a handler may create or destroy windows, which would
    // upset a loop over the list itself. Windows created meanwhile do not get the message, and
    // destroyed ones are skipped.
    std::vector<HWND> targets;
    for (const auto& w : detail::S().windows) targets.push_back(w.get());
    for (HWND h : targets)
        if (detail::LiveWindow(h)) SendMessageA(h, message, wParam, lParam);
}

void InvalidateAllWindows() {
    for (const auto& w : detail::S().windows) w->invalid = true;
}

}  // namespace win32host
