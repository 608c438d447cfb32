// Internal to the SDL2 window presenter (presenter_sdl.cpp, sdl_events.cpp, presenter_x11.cpp,
// presenter_dialog_window.cpp): the window and what it shows.
#pragma once

#ifdef TORLITH_HAVE_SDL2
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/presenter_window.h"

namespace host::sdl {

struct Presenter {
    bool tried = false;  // the window was tried once: success or the fallback is final
    bool open = false;   // the video subsystem is initialised
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    std::vector<std::uint32_t> pixels;  // XRGB8888 staging of the view
    std::string caption;
    std::int64_t lastRefreshNs = 0;
    // The window's size as last set by us: size events that report it are our own, not the user's.
    int requestedWidth = 0, requestedHeight = 0;
    int barHeight = 0;
    bool fullScreen = false;
    bool modeSwitched = false;  // full screen in a display mode of its own (else the display's own mode)
    bool selfCovered = false;   // no window manager took the request: a borderless window covers the display
    int fullWidth = 0, fullHeight = 0;
    int windowedX = 0, windowedY = 0;  // where a self-covering window returns after full screen
    bool iconic = false;
    bool cursorVisible = true;
    const std::uint32_t* icon = nullptr;  // the icon last given to the window
    // What happened to the window while a dialog held the program (its focus, size, close button ...): handed
    // over with the next poll.
    std::vector<WindowEvent> pending;
};

Presenter& P();

// Starts SDL's video (a reference each call: SDL_QuitSubSystem gives one back); whether its driver shows
// anything (SDL falls back to drivers that do not when the display cannot be reached).
bool InitVideo();
bool RealVideoDriver();

// SDL wakes its waiting event loop with a message sent over a connection of its own to one of the program's
// windows; when that window (a dialog just answered) is gone before the X server delivers it, the server's
// BadWindow would end the program through Xlib's default error handler. Such a message has nobody left to wake:
// under X11 this drops that one error and leaves every other to the handler before.
void DropLateWakeupErrors();

// Shows the window's last picture again (it was uncovered while a dialog runs).
void ShowLastPicture();

// Whether a window manager runs on the window's display (under X11: an EWMH one); elsewhere true.
bool WindowManagerRuns(SDL_Window* window);

// Whether the window system carries out a full-screen request itself (under X11: a window manager that
// supports _NET_WM_STATE_FULLSCREEN runs); else the presenter must cover the display on its own.
bool WindowManagerTakesFullScreen(SDL_Window* window);

// Turns one SDL event into window events (size events against the size we asked for).
void Translate(const SDL_Event& e, std::vector<WindowEvent>& events);
// A key's virtual-key code, 0 for keys the program does not know.
int VirtualKey(SDL_Keycode key);

}  // namespace host::sdl
#endif
