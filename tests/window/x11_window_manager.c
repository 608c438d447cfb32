/* Does to a window what a window manager would, on a virtual X server that has none: asks it to close (the
 * close button's WM_DELETE_WINDOW), or minimises and restores it (unmapping it with _NET_WM_STATE_HIDDEN set,
 * then mapping it without). Usage: x11_window_manager close|minimise|restore <window id>. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s close|minimise|restore <window id>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const Window window = (Window)strtoul(argv[2], NULL, 0);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    if (strcmp(argv[1], "close") == 0) {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &e);
    } else if (strcmp(argv[1], "minimise") == 0) {
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace, (const unsigned char*)&hidden, 1);
        XUnmapWindow(display, window);
    } else if (strcmp(argv[1], "restore") == 0) {
        XDeleteProperty(display, window, state);
        XMapWindow(display, window);
    } else {
        fprintf(stderr, "unknown request %s\n", argv[1]);
        XCloseDisplay(display);
        return 2;
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
