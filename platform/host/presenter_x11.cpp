// Whether a window manager will carry out a full-screen request for the SDL2 window. Under X11 full screen is
// the window manager's business (_NET_WM_STATE_FULLSCREEN): it takes the frame away, covers the display and
// puts the window back afterwards. An X server without one leaves such a request unanswered, and the
// presenter then covers the display itself.
#include "platform/host/sdl_presenter_state.h"

#ifdef TORLITH_HAVE_SDL2
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(TORLITH_HAVE_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace host::sdl {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(TORLITH_HAVE_X11)
namespace {

// The property's atoms or windows (32-bit items), at most `room`; 0 when it is missing or of another type.
unsigned long ReadList(Display* display, Window window, Atom property, Atom type, unsigned long* items,
                       unsigned long room) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, static_cast<long>(room), False, type, &actualType, &format,
                           &count, &after, &data) != Success)
        return 0;
    unsigned long kept = 0;
    if (data && actualType == type && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
        for (; kept < count && kept < room; ++kept) items[kept] = values[kept];
    }
    if (data) XFree(data);
    return kept;
}

// An EWMH window manager names its check window on the root window and on the check window itself (a name
// left behind by one that has gone names a window that no longer says so), and lists full screen among the
// states it supports.
bool ManagerTakesFullScreen(Display* display, int screen) {
    const Window root = RootWindow(display, screen);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    unsigned long manager = 0, self = 0;
    if (ReadList(display, root, check, XA_WINDOW, &manager, 1) != 1) return false;
    // The check window may be gone between the two reads: its error must not end the program.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool alive = ReadList(display, static_cast<Window>(manager), check, XA_WINDOW, &self, 1) == 1;
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!alive || self != manager) return false;
    unsigned long atoms[512];
    const unsigned long n = ReadList(display, root, supported, XA_ATOM, atoms, 512);
    for (unsigned long i = 0; i < n; ++i)
        if (atoms[i] == fullScreen) return true;
    return false;
}

}  // namespace
#endif

bool WindowManagerTakesFullScreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return true;  // not known: SDL's own full screen
#if defined(SDL_VIDEO_DRIVER_X11) && defined(TORLITH_HAVE_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        XWindowAttributes attributes{};
        Display* display = info.info.x11.display;
        const int screen = XGetWindowAttributes(display, info.info.x11.window, &attributes)
                               ? XScreenNumberOfScreen(attributes.screen)
                               : DefaultScreen(display);
        return ManagerTakesFullScreen(display, screen);
    }
#endif
    // Other window systems (a Wayland compositor ...) carry out SDL's request, and so does nearly every X11
    // desktop when the build cannot ask.
    return true;
}

}  // namespace host::sdl

#endif
