// Drives the window presenter from the message polls: the window follows the main window's client area and
// caption, and the user's keys, focus changes and close button become the messages the system would post.
#include <string>
#include <vector>

#include "platform/host/presenter_window.h"
#include "platform/win32/win32_state.h"
#include "platform/win32/win32x.h"

namespace win32x::detail {

namespace {
bool windowEnabled = false;

void PostKey(HWND window, const host::WindowEvent& e) {
    const UINT message = e.alt ? (e.down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (e.down ? WM_KEYDOWN : WM_KEYUP);
    std::uint32_t l = 1;  // repeat count
    if (e.alt) l |= 1u << 29;
    if (!e.down) l |= (1u << 30) | (1u << 31);
    PostMessageA(window, message, static_cast<WPARAM>(e.virtualKey), static_cast<LPARAM>(static_cast<std::int32_t>(l)));
}
}  // namespace

void PumpWindow() {
    if (!windowEnabled) return;
    HWND main = MainWindow();
    Win32Window* w = LiveWindow(main);
    if (!w) {
        host::CloseWindowPresenter();
        return;
    }
    if (!w->visible || w->iconic) return;
    std::vector<host::WindowEvent> events;
    host::PumpWindowPresenter(ClientRectOnScreen(*w), w->text, events);
    for (const host::WindowEvent& e : events) {
        switch (e.kind) {
        case host::WindowEventKind::Key:
            PostKey(main, e);
            break;
        case host::WindowEventKind::Activate:
            PostMessageA(main, WM_ACTIVATEAPP, e.down ? TRUE : FALSE, 0);
            break;
        case host::WindowEventKind::Close:
            PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        }
    }
}

}  // namespace win32x::detail

namespace win32x {
void EnableWindowPresenter() { detail::windowEnabled = true; }
}  // namespace win32x
