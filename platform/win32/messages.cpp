// The message queue: posted and sent messages, WM_QUIT, WM_PAINT, timers, key state and the close request.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/host_hooks.h"
#include "platform/win32/win32_state.h"

namespace win32host::detail {

namespace {
// Set by RequestClose and turned into a queued message by NextMessage, so the program's data is
// not touched at the moment of the request.
std::atomic<bool> closeRequested{false};

// A null window accepts messages for every window and those without one. A 0, 0 filter accepts
// every message; otherwise both ends of the range are included.
bool Matches(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
    if (window && m.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return m.message >= filterMin && m.message <= filterMax;
}

MSG Make(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    return m;
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// Finds the next message in the system's order: posted (and input) messages, then WM_QUIT, then WM_PAINT,
// then due timers.
bool NextMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    State& s = S();
    if (closeRequested.load()) {
        // Without a main window the flag stays set, so an early close request is held until there
        // is one to receive it.
        if (HWND main = MainWindow()) {
            closeRequested.store(false);
            s.posted.push_back(Make(main, WM_SYSCOMMAND, SC_CLOSE, 0));
        }
    }
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
        // Messages that do not match keep their place in the queue for a later call.
        if (!Matches(*it, window, filterMin, filterMax)) continue;
        *msg = *it;
        if (remove) {
            s.posted.erase(it);
            // Key state changes only when a key message is taken, not when it is peeked at. What
            // GetKeyState reports therefore keeps step with the messages the program has
            // processed.
            NoteKeyMessage(*msg);
        }
        return true;
    }
    // WM_QUIT is withheld while a matching posted message remains, and is not delivered at all to
    // a call that names a window.
    if (s.quitPending && !window && InRange(WM_QUIT, filterMin, filterMax)) {
        *msg = Make(nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
        if (remove) s.quitPending = false;
        return true;
    }
    // Nothing is removed here, whatever `remove` says. As long as a matching window stays invalid,
    // this returns WM_PAINT every time and the timers below are not reached.
    if (InRange(WM_PAINT, filterMin, filterMax)) {
        for (const auto& w : s.windows) {
            if (!w->invalid || !w->visible || w->iconic || w->destroying) continue;
            if (window && w.get() != window) continue;
            *msg = Make(w.get(), WM_PAINT, 0, 0);  // stays until the window is validated
            return true;
        }
    }
    if (InRange(WM_TIMER, filterMin, filterMax)) {
        const std::int64_t now = NowNs();
        for (Timer& t : s.timers) {
            if (t.dueNs > now || (window && t.window != window)) continue;
            *msg = Make(t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
            // The next due time counts from now, so missed periods are not made up: a 50 ms timer
            // taken 120 ms late gives one message, and the next is due 50 ms after that. A peek
            // without removal leaves it due.
            if (remove) t.dueNs = now + static_cast<std::int64_t>(t.elapse) * 1000000;
            return true;
        }
    }
    return false;
}

}  // namespace

std::int64_t NowNs() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so due times hold.
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void NoteKeyMessage(const MSG& msg) {
    const unsigned vk = static_cast<unsigned>(msg.wParam) & 0xFF;
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Auto-repeat arrives with 0x80 already set and must not flip the toggle bit. From
            // 0x00, a press gives 0x81, repeats leave it, release gives 0x01; the next press gives
            // 0x80 and its release 0x00.
            if (!(S().keyState[vk] & 0x80)) S().keyState[vk] ^= 0x01;  // toggle on each new press
            S().keyState[vk] |= 0x80;
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP: S().keyState[vk] &= static_cast<BYTE>(~0x80); break;
        default: break;
    }
}

}  // namespace win32host::detail

using namespace win32host::detail;

// A null window is allowed and queues a message that belongs to no window; a handle that is no
// longer live is refused.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !LiveWindow(window)) return FALSE;
    S().posted.push_back(Make(window, message, wParam, lParam));
    return TRUE;
}

// Calls the window procedure directly, past the queue, and returns once it has finished.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Window* w = LiveWindow(window);
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wParam, lParam);
}

// Only flags are set, with no entry in the queue, so messages already posted are still delivered
// first. A second call replaces the exit code.
void PostQuitMessage(int exitCode) {
    S().quitPending = true;
    S().quitCode = exitCode;
    S().quitPosted = true;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) return FALSE;
    // The window and the script run before the queue is searched, so anything they post can be
    // returned by this same call.
    PumpWindow();
    ScriptBeforePoll();
    const bool got = NextMessage(msg, window, filterMin, filterMax, (remove & PM_REMOVE) != 0);
    ScriptAfterPoll(got);
    return got ? TRUE : FALSE;
}

// Returns FALSE for WM_QUIT, which ends the usual message loop, and -1 for a null `msg`. With a
// window given, WM_QUIT is not seen and the wait goes on.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    for (;;) {
        if (PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
        // Nothing to do: wait a little (timers, the input script and the close request are polled).
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    const int vk = static_cast<int>(msg->wParam);
    // Shift is read from the state recorded as key messages are taken, so it fits this key's place
    // in the queue.
    const bool shift = (S().keyState[VK_SHIFT] & 0x80) != 0;
    int ch = -1;
    // Letter and digit key codes equal the ASCII capitals and digits: 'A' (65) becomes 97 without
    // Shift. Shifted digits and keys not listed produce no character.
    if (vk >= 'A' && vk <= 'Z')
        ch = shift ? vk : vk - 'A' + 'a';
    else if (vk >= '0' && vk <= '9' && !shift)
        ch = vk;
    else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB)
        ch = vk;
    if (ch < 0) return FALSE;
    // The character is the next message taken, ahead of anything posted after the key.
    MSG c = *msg;
    c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    c.wParam = static_cast<WPARAM>(ch);
    S().posted.push_front(c);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a procedure of a live timer is called (never an arbitrary lParam).
        for (const Timer& t : S().timers) {
            if (t.window == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
                // The procedure is copied out because it may kill or add timers, which can
                // invalidate `t`. For the same reason the loop is left right after the call.
                TIMERPROC proc = t.proc;
                proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
                return 0;
            }
        }
        return 0;
    }
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT elapse, TIMERPROC proc) {
    if (window && !LiveWindow(window)) return 0;
    if (elapse < 10) elapse = 10;  // the system's minimum period
    State& s = S();
    // Without a window the caller's id is ignored and a fresh one handed out, which KillTimer then
    // needs.
    if (!window) id = s.nextTimerId++;
    for (Timer& t : s.timers) {
        // Setting an existing window timer again changes it in place and restarts its period.
        if (t.window == window && t.id == id) {
            t.elapse = elapse;
            t.proc = proc;
            t.dueNs = NowNs() + static_cast<std::int64_t>(elapse) * 1000000;
            // Window timers report 1 instead of their id, so a timer with id 0 still returns
            // success.
            return window ? 1 : id;
        }
    }
    s.timers.push_back(Timer{window, id, elapse, proc, NowNs() + static_cast<std::int64_t>(elapse) * 1000000});
    return window ? 1 : id;
}

BOOL KillTimer(HWND window, std::uintptr_t id) {
    auto& t = S().timers;
    for (auto it = t.begin(); it != t.end(); ++it) {
        if (it->window == window && it->id == id) {
            t.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

SHORT GetKeyState(int virtualKey) {
    const BYTE b = S().keyState[static_cast<unsigned>(virtualKey) & 0xFF];
    // Bit 15 makes the result negative while the key is down, and bit 0 carries the toggle.
    return static_cast<SHORT>(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey) {
    const BYTE b = S().keyState[static_cast<unsigned>(virtualKey) & 0xFF];
    return static_cast<SHORT>((b & 0x80) ? 0x8000 : 0);
}

namespace win32host {
// Safe from a signal handler: only an atomic store.
void RequestClose() { detail::closeRequested.store(true); }
// Stays true after WM_QUIT has been taken, because NextMessage clears only `quitPending`.
bool QuitPosted() { return detail::S().quitPosted; }
int ErrorBoxesShown() { return detail::S().errorBoxes; }
}  // namespace win32host
