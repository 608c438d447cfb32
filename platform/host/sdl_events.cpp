// The SDL2 window's input as window events: keys with their virtual-key codes, the mouse in view
// coordinates, focus, sizing by the user, minimising, restoring and closing.
#include "platform/host/sdl_presenter_state.h"

#ifdef TORLITH_HAVE_SDL2

namespace host::sdl {

// SDL's letter codes are the lower-case characters, while virtual-key codes use the capitals, so
// the offset from 'a' is added to 'A': SDLK_c becomes 'A' + 2, which is 'C'. A result of 0 makes
// Translate drop the key.
int VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    // Both sides number F1 to F12 without gaps, so SDLK_F5 becomes VK_F1 + 4.
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    switch (key) {
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_TAB: return VK_TAB;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        // Left and right modifiers share the general code, so a receiver cannot tell the two sides
        // apart.
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT: return VK_MENU;
        default: return 0;
    }
}

namespace {

// SDL counts left, middle, right as 1, 2, 3, but WindowEvent puts right before middle, so the
// number cannot simply be shifted by one.
int Button(Uint8 button) {
    if (button == SDL_BUTTON_RIGHT) return 1;
    if (button == SDL_BUTTON_MIDDLE) return 2;
    return 0;
}

WindowEvent Event(WindowEventKind kind) {
    WindowEvent e;
    e.kind = kind;
    return e;
}

// Compares each window event with the state kept in P() and updates that state, so that only real
// changes reach `events`.
void WindowChange(const SDL_WindowEvent& w, std::vector<WindowEvent>& events) {
    Presenter& p = P();
    switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            WindowEvent e = Event(WindowEventKind::Activate);
            e.down = w.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            events.push_back(e);
            break;
        }
        case SDL_WINDOWEVENT_CLOSE:  // (SDL_QUIT follows it: not a second close)
            events.push_back(Event(WindowEventKind::Close));
            break;
        // No event for the program: the contents are merely marked as changed, so that they are
        // shown again.
        case SDL_WINDOWEVENT_EXPOSED: MarkWindowPictureChanged(); break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // `iconic` is tested before it is set, so a repeated notice gives no second Minimise.
            if (!p.iconic) events.push_back(Event(WindowEventKind::Minimise));
            p.iconic = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            // A window shown without having been minimised gives no Restore, but its picture is
            // still marked.
            if (p.iconic) events.push_back(Event(WindowEventKind::Restore));
            p.iconic = false;
            MarkWindowPictureChanged();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Our own changes come back as size events too; only another size is the user's, and full screen
            // has the display's size whatever the program does.
            if (p.fullScreen || p.iconic) break;
            if (w.data1 == p.requestedWidth && w.data2 == p.requestedHeight) break;
            // A window no taller than the bar has no room for a picture, so no Resize is sent, yet
            // the size is still recorded below.
            if (w.data2 > p.barHeight) {
                WindowEvent e = Event(WindowEventKind::Resize);
                e.width = w.data1;
                // The program is told the picture's height alone: a 640 x 500 window with a 20-row
                // bar reports 640 x 480.
                e.height = w.data2 - p.barHeight;
                // Only the last size of a drag matters.
                if (!events.empty() && events.back().kind == WindowEventKind::Resize)
                    events.back() = e;
                else
                    events.push_back(e);
            }
            // The user's size becomes the one to compare with: a repeat of it is ignored, and
            // dragging back to the earlier size counts as a change again.
            p.requestedWidth = w.data1;
            p.requestedHeight = w.data2;
            MarkWindowPictureChanged();
            break;
        default: break;
    }
}

}  // namespace

// Adds at most one event per call, or replaces the last one in `events`, so the caller must pass
// SDL's events in the order they came.
void Translate(const SDL_Event& e, std::vector<WindowEvent>& events) {
    switch (e.type) {
        case SDL_WINDOWEVENT: WindowChange(e.window, events); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int vk = VirtualKey(e.key.keysym.sym);
            if (vk == 0) break;
            WindowEvent k = Event(WindowEventKind::Key);
            k.virtualKey = vk;
            k.down = e.type == SDL_KEYDOWN;
            // The Alt key's own events count as Alt held even if the modifier state no longer
            // includes it, as can happen on its release.
            k.alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
            k.repeat = e.key.repeat != 0;
            events.push_back(k);
            break;
        }
        case SDL_MOUSEMOTION: {
            WindowEvent m = Event(WindowEventKind::MouseMove);
            m.x = e.motion.x;
            m.y = e.motion.y;
            // Only neighbouring moves are merged, so the order against clicks and keys stays:
            // moves to (10, 10) and (12, 11) followed by a press leave one move to (12, 11), then
            // the press.
            if (!events.empty() && events.back().kind == WindowEventKind::MouseMove)
                events.back() = m;  // the latest position is enough
            else
                events.push_back(m);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            WindowEvent m =
                Event(e.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::MouseDown : WindowEventKind::MouseUp);
            m.x = e.button.x;
            m.y = e.button.y;
            m.button = Button(e.button.button);
            events.push_back(m);
            break;
        }
        default: break;
    }
}

}  // namespace host::sdl

#endif
