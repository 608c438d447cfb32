// Whether a window manager looks after the SDL2 windows. Under X11 full screen is the window manager's business
// (_NET_WM_STATE_FULLSCREEN): it takes the frame away, covers the display and puts the window back afterwards;
// so is the keyboard focus of a new window. An X server without one leaves such requests unanswered, and the
// presenter then covers the display and gives the focus itself.
#include "platform/host/sdl_presenter_state.h"

#ifdef TORLITH_HAVE_SDL2
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(TORLITH_HAVE_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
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
// left behind by one that has gone names a window that no longer says so).
bool ManagerRuns(Display* display, Window root) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    unsigned long manager = 0, self = 0;
    if (ReadList(display, root, check, XA_WINDOW, &manager, 1) != 1) return false;
    // The check window may be gone between the two reads: its error must not end the program.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool alive = ReadList(display, static_cast<Window>(manager), check, XA_WINDOW, &self, 1) == 1;
    XSync(display, False);
    XSetErrorHandler(previous);
    return alive && self == manager;
}

// ... and lists full screen among the states it supports.
bool ManagerTakesFullScreen(Display* display, Window root) {
    if (!ManagerRuns(display, root)) return false;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    unsigned long atoms[512];
    const unsigned long n = ReadList(display, root, supported, XA_ATOM, atoms, 512);
    for (unsigned long i = 0; i < n; ++i)
        if (atoms[i] == fullScreen) return true;
    return false;
}

// The X display and root window of an SDL window, when it is an X11 one.
bool X11Root(SDL_Window* window, Display*& display, Window& root) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    XWindowAttributes attributes{};
    root =
        XGetWindowAttributes(display, info.info.x11.window, &attributes) ? attributes.root : DefaultRootWindow(display);
    return true;
}

XErrorHandler beforeLateWakeups = nullptr;

constexpr unsigned char kSendEvent = 25;  // the core protocol's SendEvent request (Xproto.h clashes with BOOL)

int LateWakeupError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == kSendEvent) return 0;
    return beforeLateWakeups ? beforeLateWakeups(display, error) : 0;
}

}  // namespace
#endif

void DropLateWakeupErrors() {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(TORLITH_HAVE_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    // SDL sets a handler of its own when its video starts: ours goes in front of whichever is there, once.
    const XErrorHandler previous = XSetErrorHandler(LateWakeupError);
    if (previous != LateWakeupError) beforeLateWakeups = previous;
#endif
}

// Other window systems (a Wayland compositor ...) do what SDL asks, and so does nearly every X11 desktop when
// the build cannot ask.
bool WindowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(TORLITH_HAVE_X11)
    Display* display = nullptr;
    Window root = 0;
    if (X11Root(window, display, root)) return ManagerRuns(display, root);
#else
    (void)window;
#endif
    return true;
}

bool WindowManagerTakesFullScreen(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(TORLITH_HAVE_X11)
    Display* display = nullptr;
    Window root = 0;
    if (X11Root(window, display, root)) return ManagerTakesFullScreen(display, root);
#else
    (void)window;
#endif
    return true;
}

}  // namespace host::sdl

#endif
