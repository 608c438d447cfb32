// Plays an input script: each event becomes the messages and state changes the system would produce, when
// the presented-frame count reaches it. Runs from the message queue's polls.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/host/desktop.h"
#include "platform/host/input_script.h"
#include "platform/host/presenter.h"
#include "platform/host/surface_loss.h"
#include "platform/win32/host_hooks.h"
#include "platform/win32/key_messages.h"
#include "platform/win32/win32_state.h"

namespace win32host::detail {

namespace {

constexpr std::int64_t kIdleFrameNs = 20'000'000;  // 20 ms of idle polling count as one frame

// The state of the one script, replaced as a whole on loading and stopping. `next` is the first
// event not yet fired, and `idleNs` holds idle time not yet turned into a frame.
struct Runner {
    bool active = false;
    std::string name;
    std::vector<host::InputEvent> events;
    std::size_t next = 0;
    std::uint64_t frame = 0;  // presented frames plus idle frames
    std::uint64_t lastPresented = 0;
    bool lastPollEmpty = false;
    std::int64_t lastPollNs = 0;
    std::int64_t idleNs = 0;
    bool firing = false;
    int screenshotsFailed = 0;
};

Runner& R() {
    static Runner runner;
    return runner;
}

// KeyStroke stores "down", hence the inverted `up`; script keys are not marked as repeats.
void PostKey(HWND w, int vk, bool up, bool alt) { PostKeyMessage(w, {vk, !up, alt, false}); }

void Note(const host::InputEvent& e, const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", R().name.c_str(), e.line, what.c_str());
}

void Size(HWND window, const host::InputEvent& e) {
    Win32Window* w = LiveWindow(window);
    // A minimised window has no client area to size, so the event is reported and dropped.
    if (!w || w->iconic) {
        Note(e, "size ignored: the window is minimised");
        return;
    }
    SizeClientByUser(window, static_cast<LONG>(e.values[0]), static_cast<LONG>(e.values[1]));
}

void Command(HWND window, const host::InputEvent& e) {
    const UINT id = e.values[0];
    HMENU bar = GetMenu(window);
    if (bar) {
        // A pick from the menu bar: the menu loop opens and closes around it.
        HMENU owner = nullptr;
        int position = 0;
        // An identifier that is not in the menu is still posted, since a program can handle
        // commands without a menu item; only an item found greyed or disabled stops it.
        if (win32host::FindMenuItem(bar, id, &owner, &position) &&
            (GetMenuState(owner, static_cast<UINT>(position), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED))) {
            Note(e, "command " + std::to_string(id) + " ignored: its menu item is greyed");
            return;
        }
        // These three are sent and so handled at once, while WM_COMMAND is posted: the program
        // sees the menu loop closed before the command arrives.
        SendMessageA(window, WM_ENTERMENULOOP, FALSE, 0);
        SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
        SendMessageA(window, WM_EXITMENULOOP, FALSE, 0);
    }
    PostMessageA(window, WM_COMMAND, id, 0);
}

void Fire(const host::InputEvent& e) {
    using K = host::InputEventKind;
    HWND window = win32host::MainWindow();
    // A desktop change and a surface loss act on the display, so they still work before the window
    // exists or after it is gone.
    if (!window && e.kind != K::Desktop && e.kind != K::Lose) {
        Note(e, "event ignored: no window");
        return;
    }
    switch (e.kind) {
        case K::Key:
            PostKey(window, e.virtualKey, false, false);
            PostKey(window, e.virtualKey, true, false);
            break;
        case K::Down: PostKey(window, e.virtualKey, false, false); break;
        case K::Up: PostKey(window, e.virtualKey, true, false); break;
        case K::Alt:
            // Alt goes down first and up last, as when a user holds it around the key, and all
            // four strokes carry the Alt flag.
            PostKey(window, VK_MENU, false, true);
            PostKey(window, e.virtualKey, false, true);
            PostKey(window, e.virtualKey, true, true);
            PostKey(window, VK_MENU, true, true);
            break;
        case K::Command: Command(window, e); break;
        case K::Size: Size(window, e); break;
        case K::Minimise: SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0); break;
        case K::Restore:
            if (IsIconic(window))
                SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
            else
                Note(e, "restore ignored: the window is not minimised");
            break;
        case K::Activate: SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0); break;
        case K::Deactivate: SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0); break;
        case K::Close: SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        case K::Desktop:
            // The mode changes before the broadcast, so a handler that asks for the screen size
            // gets the new one. Values 640, 480, 16 send 16 as wParam and 640 and 480 as the low
            // and high words of lParam.
            if (!host::Desktop::Instance().SetMode(e.values[0], e.values[1], e.values[2])) {
                Note(e, "desktop ignored: no memory for it");
                break;
            }
            win32host::BroadcastMessage(WM_DISPLAYCHANGE, e.values[2], MAKELPARAM(e.values[0], e.values[1]));
            win32host::InvalidateAllWindows();  // the whole screen is repainted after a mode change
            break;
        case K::Lose:
            if (!host::LoseAllSurfaces()) Note(e, "lose ignored: no DirectDraw surfaces");
            break;
        case K::Screenshot: {
            std::string error;
            if (!win32host::WriteClientScreenshot(window, e.path.c_str(), error)) {
                Note(e, "screenshot failed: " + error);
                ++R().screenshotsFailed;
            }
            break;
        }
    }
}

}  // namespace

bool ScriptActive() { return R().active; }

// Brings the frame count up to date, then fires what has fallen due. Works as a pair with
// ScriptAfterPoll, which records whether the poll between them came back empty.
void ScriptBeforePoll() {
    Runner& r = R();
    // Events send messages, and a handler may poll again; without the `firing` test that inner
    // poll would fire later events in the middle of the current one.
    if (!r.active || r.firing) return;
    const std::uint64_t presented = host::PresentedFrames();
    const std::int64_t now = NowNs();
    if (presented != r.lastPresented) {
        // If the presenter's counter has gone back, only the base is moved: the script's frame
        // does not decrease.
        if (presented > r.lastPresented) r.frame += presented - r.lastPresented;
        r.lastPresented = presented;
        r.idleNs = 0;
        r.lastPollEmpty = false;
    } else if (r.lastPollEmpty) {
        // Only the time between two empty polls counts: the program is spinning without presenting.
        r.idleNs += now - r.lastPollNs;
        if (r.idleNs >= kIdleFrameNs) {
            // The rest is carried over: two gaps of 13 ms make 26, which gives one frame and
            // leaves 6. A poll adds at most one idle frame, so a 50 ms gap is paid out over this
            // poll and later ones.
            r.idleNs -= kIdleFrameNs;
            ++r.frame;
        }
    }
    r.lastPollNs = now;
    // Events due at the same frame fire in script order within this poll. `next` moves on before
    // Fire runs.
    r.firing = true;
    while (r.next < r.events.size() && r.events[r.next].frame <= r.frame) Fire(r.events[r.next++]);
    r.firing = false;
}

// The time is taken after the poll, so the idle time measured next runs from the end of this poll
// to the start of the following one. Time spent handling a message is left out because that poll
// was not empty.
void ScriptAfterPoll(bool gotMessage) {
    Runner& r = R();
    if (!r.active || r.firing) return;
    r.lastPollEmpty = !gotMessage;
    r.lastPollNs = NowNs();
}

}  // namespace win32host::detail

namespace win32host {

bool LoadInputScriptText(const std::string& text, const std::string& name, std::string& error) {
    detail::Runner& r = detail::R();
    std::vector<host::InputEvent> events;
    // Parsed into a local list first, so a bad script leaves a running one untouched.
    if (!host::ParseInputScript(text, name, events, error)) return false;
    r = detail::Runner{};
    r.active = true;
    r.name = name;
    r.events = std::move(events);
    // Frames presented before loading do not count: after 300 of them the script still starts at
    // frame 0.
    r.lastPresented = host::PresentedFrames();
    r.lastPollNs = detail::NowNs();
    return true;
}

bool LoadInputScript(const std::string& path, std::string& error) {
    // Binary mode hands the text to the parser unchanged. The path also becomes the script's name
    // in its messages.
    std::ifstream in(HostPath(path.c_str()), std::ios::binary);
    if (!in) {
        error = path + ": cannot open the input script";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return LoadInputScriptText(text.str(), path, error);
}

bool StartInputScriptFromEnvironment() {
    const char* path = std::getenv("TORLITH_INPUT");
    // An unset or empty variable means no script and counts as success.
    if (!path || !*path) return true;
    std::string error;
    if (LoadInputScript(path, error)) return true;
    std::fprintf(stderr, "TORLITH_INPUT: %s\n", error.c_str());
    return false;
}

// This also returns the frame count and the failed-screenshot count to 0, so read them before
// stopping.
void StopInputScript() { detail::R() = detail::Runner{}; }

std::uint64_t ScriptFrame() { return detail::R().frame; }

int ScriptScreenshotsFailed() { return detail::R().screenshotsFailed; }

}  // namespace win32host
