// Internal to the SDL2 window presenter (presenter_sdl.cpp, sdl_events.cpp): the window and what it shows.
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
    bool modeSwitched = false;  // full screen in a display mode of its own (else a borderless cover)
    int fullWidth = 0, fullHeight = 0;
    int windowedX = 0, windowedY = 0;  // where the window returns after full screen
    bool iconic = false;
    bool cursorVisible = true;
    const std::uint32_t* icon = nullptr;  // the icon last given to the window
};

Presenter& P();

// Turns one SDL event into window events (size events against the size we asked for).
void Translate(const SDL_Event& e, std::vector<WindowEvent>& events);

}  // namespace host::sdl
#endif
