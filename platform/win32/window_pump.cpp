// Drives the window presenter from the message polls: the window follows the main window (client area and
// caption, or the whole desktop in full screen) with the menu bar drawn over it, and the user's keys, mouse,
// focus changes, sizing and close button become the messages the system would send or post.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/api/frame_rate_meter.h"
#include "platform/host/desktop.h"
#include "platform/host/presenter.h"
#include "platform/win32/host_hooks.h"
#include "platform/win32/key_messages.h"
#include "platform/win32/menu_mode.h"
#include "platform/win32/win32_state.h"

namespace win32host::detail {

namespace {
bool windowEnabled = false;
WPARAM mouseButtons = 0;  // MK_ flags of the buttons held in the client area

// The window's title carries the frame rate, frames presented over the last second or so; nothing while no
// frame comes (the program holds or is minimised). The window's own text is left as the program set it.
std::string TitleWithFrameRate(const std::string& text) {
    constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
    static FrameRateMeter meter(1.0);
    static std::string suffix;
    if (meter.Read(NowNs(), kNanosecondsPerSecond, host::PresentedFrames())) {
        suffix.clear();
        if (meter.Rate() > 0.0) {
            char rate[32];
            std::snprintf(rate, sizeof rate, " - %.0f fps", meter.Rate());
            suffix = rate;
        }
    }
    return text + suffix;
}

// A mouse event outside the menus, in client coordinates.
void PostMouse(HWND window, const host::WindowEvent& e, const host::WindowView& view) {
    // In full screen the window covers the display, so its client coordinates are the display's.
    const LONG x = e.x, y = view.fullScreen ? e.y : e.y - view.barHeight;
    if (y < 0) return;  // on the bar, off its items
    static constexpr WPARAM kFlags[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
    static constexpr UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    const int b = e.button >= 0 && e.button < 3 ? e.button : 0;
    UINT message = WM_MOUSEMOVE;
    if (e.kind == host::WindowEventKind::MouseDown) {
        mouseButtons |= kFlags[b];
        message = kDown[b];
    } else if (e.kind == host::WindowEventKind::MouseUp) {
        mouseButtons &= ~kFlags[b];
        message = kUp[b];
    }
    PostMessageA(window, message, mouseButtons, MAKELPARAM(static_cast<SHORT>(x), static_cast<SHORT>(y)));
}

// The main window's class icon as a picture, read once per icon.
struct IconCache {
    HICON icon = nullptr;
    bool readable = false;
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
};

void ShowIcon(const Win32Window& w, host::WindowView& view) {
    static IconCache cache;
    const WindowClass* c = ClassOf(w);
    HICON icon = c ? c->icon : nullptr;
    if (icon != cache.icon) {
        cache = IconCache{};
        cache.icon = icon;
        cache.readable = icon && IconPicture(icon, cache.pixels, cache.width, cache.height);
    }
    if (!cache.readable) return;
    view.icon = cache.pixels.data();
    view.iconWidth = cache.width;
    view.iconHeight = cache.height;
}

int ViewWidth(const host::WindowView& v) { return static_cast<int>(v.picture.right - v.picture.left); }
int ViewHeight(const host::WindowView& v) {
    return static_cast<int>(v.picture.bottom - v.picture.top) + (v.fullScreen ? 0 : v.barHeight);
}

}  // namespace

void PumpWindow() {
    if (!windowEnabled) return;
    HWND main = MainWindow();
    Win32Window* w = LiveWindow(main);
    if (!w) {
        CancelMenuLoop(nullptr);
        host::CloseWindowPresenter();
        return;
    }
    if (!w->visible && !host::WindowPresenterActive()) return;  // the window opens when it is first shown
    KeepMenuLoopValid();
    std::vector<host::WindowEvent> events;
    host::WindowView view = MainWindowView();
    view.overlayChanged = TakeMenuChanged();
    host::PumpWindowPresenter(view, events);
    for (const host::WindowEvent& e : events) win32host::DeliverWindowEvent(e);
}

void ResetWindowInput() {
    mouseButtons = 0;
    ResetMenuLoop();
}

}  // namespace win32host::detail

namespace win32host {

void EnableWindowPresenter() {
    detail::windowEnabled = true;
    host::AllowWindowPresenter();
}

host::WindowView MainWindowView() {
    using namespace detail;
    host::WindowView view;
    HWND main = MainWindow();
    Win32Window* w = LiveWindow(main);
    if (!w) return view;
    host::Desktop& desktop = host::Desktop::Instance();
    view.caption = TitleWithFrameRate(w->text);
    view.fullScreen = host::ExclusiveFullScreen();
    view.iconic = w->iconic;
    view.picture = view.fullScreen ? RECT{0, 0, static_cast<LONG>(desktop.Width()), static_cast<LONG>(desktop.Height())}
                                   : ClientRectOnScreen(*w);
    view.barHeight = w->menuBar ? kMenuBarHeight : 0;
    view.resizable = (w->style & WS_THICKFRAME) != 0;
    view.cursorVisible = S().cursorCount >= 0 || MenuLoopActive();
    ShowIcon(*w, view);
    const bool fullScreen = view.fullScreen;
    view.paintOverlay = [main, fullScreen](std::uint32_t* pixels, int width, int height) {
        PaintMenus(main, pixels, width, height, fullScreen);
    };
    return view;
}

void DeliverWindowEvent(const host::WindowEvent& e) {
    using namespace detail;
    using K = host::WindowEventKind;
    HWND main = MainWindow();
    Win32Window* w = LiveWindow(main);
    if (!w) return;
    const host::WindowView view = MainWindowView();
    const int width = ViewWidth(view), height = ViewHeight(view);
    switch (e.kind) {
        case K::Key:
            if (!MenuKey(main, e.virtualKey, e.down, e.alt))
                PostKeyMessage(main, {e.virtualKey, e.down, e.alt, e.repeat});
            break;
        case K::Activate:
            if (!e.down) CancelMenuLoop(main);  // menus close when the window loses the focus
            PostMessageA(main, WM_ACTIVATEAPP, e.down ? TRUE : FALSE, 0);
            break;
        case K::Close:
            CancelMenuLoop(main);
            PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case K::MouseMove:
        case K::MouseDown:
        case K::MouseUp: {
            const MenuMouseKind kind = e.kind == K::MouseMove   ? MenuMouseKind::Move
                                       : e.kind == K::MouseDown ? MenuMouseKind::Down
                                                                : MenuMouseKind::Up;
            const bool menuButton = e.button == 0 || MenuLoopActive();
            if (!(menuButton && MenuMouse(main, kind, e.x, e.y, width, height))) PostMouse(main, e, view);
            break;
        }
        case K::Resize:
            if (!view.fullScreen && !w->iconic) {
                CancelMenuLoop(main);
                SizeClientByUser(main, e.width, e.height);
            }
            break;
        case K::Minimise:
            if (!w->iconic) {
                CancelMenuLoop(main);
                SendMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            }
            break;
        case K::Restore:
            if (w->iconic) SendMessageA(main, WM_SYSCOMMAND, SC_RESTORE, 0);
            break;
    }
}

}  // namespace win32host
