// Message boxes as dialogs of the window presenter (presenter_dialog.h draws them and answers their keys and
// mouse): a borderless window of their own (the dialog draws its frame and title bar, and is dragged by it),
// modal for the main window and centred over it, or alone on the display when a box comes before the main
// window (a start-up refusal). While a dialog waits, the main window keeps its picture, its input is dropped and
// what happens to it (focus, size, close button) is handed over afterwards.
#include "platform/host/presenter_window.h"
#include "platform/host/sdl_presenter_state.h"

#ifdef TORLITH_HAVE_SDL2
#include <algorithm>
#include <cstdio>

#include "platform/host/presenter_dialog.h"
#endif

namespace host {

#ifndef TORLITH_HAVE_SDL2

int ShowWindowMessageBox(const char*, const char*, UINT) { return 0; }

#else

namespace {

using sdl::P;
using sdl::Presenter;

constexpr int kMaxTextWidth = 420;  // a line of a box's text, at most (less on a narrow display)
constexpr int kWaitMs = 100;

SDL_HitTestResult HitTest(SDL_Window*, const SDL_Point* point, void* data) {
    const MessageDialog* dialog = static_cast<const MessageDialog*>(data);
    return dialog->InTitleBar(point->x, point->y) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

// Copies the dialog's picture into its window.
void Show(SDL_Window* window, const MessageDialog& dialog, std::vector<std::uint32_t>& pixels) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    dialog.Paint(pixels.data());
    const int width = std::min(dialog.Width(), surface->w), height = std::min(dialog.Height(), surface->h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, pixels.data(), dialog.Width() * 4, surface->format->format,
                      surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
}

// Centred over the main window, or on the display; inside the display either way.
SDL_Point Place(const MessageDialog& dialog, SDL_Window* owner, const SDL_Rect& display) {
    SDL_Rect over = display;
    if (owner) {
        SDL_GetWindowPosition(owner, &over.x, &over.y);
        SDL_GetWindowSize(owner, &over.w, &over.h);
    }
    SDL_Point at{over.x + (over.w - dialog.Width()) / 2, over.y + (over.h - dialog.Height()) / 2};
    at.x = std::max(display.x, std::min(at.x, display.x + display.w - dialog.Width()));
    at.y = std::max(display.y, std::min(at.y, display.y + display.h - dialog.Height()));
    return at;
}

// One event while the dialog waits; true when its picture changed.
bool Handle(const SDL_Event& e, MessageDialog& dialog, Uint32 dialogId) {
    Presenter& p = P();
    switch (e.type) {
        case SDL_WINDOWEVENT:
            if (e.window.windowID == dialogId) {
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED: return dialog.SetActive(true);
                    case SDL_WINDOWEVENT_FOCUS_LOST: return dialog.SetActive(false);
                    case SDL_WINDOWEVENT_CLOSE: dialog.Close(); return false;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN: return true;
                    default: return false;
                }
            }
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
                sdl::ShowLastPicture();
            else
                sdl::Translate(e, p.pending);
            return false;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Every key goes to the dialog, wherever the window system sends it: the dialog holds the program. The
            // window hears every key let go as well, so no key it saw pressed (the Alt of Alt+Enter ...) stays
            // down for it.
            const bool down = e.type == SDL_KEYDOWN;
            if (!down) sdl::Translate(e, p.pending);
            const SDL_Keymod mod = static_cast<SDL_Keymod>(e.key.keysym.mod);
            if (down && e.key.keysym.sym == SDLK_F4 && (mod & KMOD_ALT)) {
                dialog.Close();
                return false;
            }
            return dialog.Key(sdl::VirtualKey(e.key.keysym.sym), down, (mod & KMOD_SHIFT) != 0);
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.windowID != dialogId || e.button.button != SDL_BUTTON_LEFT) return false;
            return e.type == SDL_MOUSEBUTTONDOWN ? dialog.MouseDown(e.button.x, e.button.y)
                                                 : dialog.MouseUp(e.button.x, e.button.y);
        case SDL_MOUSEMOTION: return e.motion.windowID == dialogId && dialog.MouseMove(e.motion.x, e.motion.y);
        default: return false;
    }
}

int RunDialog(MessageDialog& dialog, SDL_Window* owner, const SDL_Rect& display) {
    const SDL_Point at = Place(dialog, owner, display);
    SDL_Window* window = SDL_CreateWindow(dialog.Caption().c_str(), at.x, at.y, dialog.Width(), dialog.Height(),
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (!window) {
        std::fprintf(stderr, "No dialog (%s): the box is answered without one\n", SDL_GetError());
        return 0;
    }
    if (owner) SDL_SetWindowModalFor(window, owner);
    SDL_SetWindowHitTest(window, HitTest, &dialog);
    const int cursor = SDL_ShowCursor(SDL_QUERY);
    SDL_ShowCursor(SDL_ENABLE);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    // Without a window manager nobody else gives the new window the keyboard.
    const bool managed = sdl::WindowManagerRuns(window);
    if (!managed) SDL_SetWindowInputFocus(window);
    const Uint32 id = SDL_GetWindowID(window);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(dialog.Width()) * dialog.Height());
    Show(window, dialog, pixels);
    while (!dialog.Answer()) {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, kWaitMs)) continue;
        bool changed = false;
        do changed = Handle(e, dialog, id) || changed;
        while (!dialog.Answer() && SDL_PollEvent(&e));
        if (changed && !dialog.Answer()) Show(window, dialog, pixels);
    }
    SDL_DestroyWindow(window);
    SDL_ShowCursor(cursor);
    if (owner && !managed) SDL_SetWindowInputFocus(owner);
    return dialog.Answer();
}

}  // namespace

int ShowWindowMessageBox(const char* text, const char* caption, UINT type) {
    Presenter& p = P();
    // Before the main window (a start-up refusal) the dialog comes alone, when a window is wanted and the display
    // answers; not after the window presenter fell back to headless.
    const bool alone = !p.window;
    if (alone && (p.tried || !WindowPresenterWanted())) return 0;
    if (alone && !sdl::InitVideo()) return 0;
    int answer = 0;
    if (!alone || sdl::RealVideoDriver()) {
        SDL_Rect display{0, 0, 1024, 768};
        const int index = p.window ? SDL_GetWindowDisplayIndex(p.window) : 0;
        SDL_GetDisplayBounds(index < 0 ? 0 : index, &display);
        MessageDialog dialog(text ? text : "", caption ? caption : "", type,
                             std::min(kMaxTextWidth, display.w * 5 / 8));
        answer = RunDialog(dialog, p.window, display);
    }
    if (alone) {
        p.pending.clear();  // (there was no window to hear of anything)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return answer;
}

#endif

}  // namespace host
