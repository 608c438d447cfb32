// The window presenter: on a desktop with a display, the main window's client area is shown in a real
// window (under the menu bar the window system side draws), full screen when the program owns the display,
// and the user's keys, mouse, focus changes, sizing and close button come back as events. Everything runs on
// the thread of the message loop: the window system side pumps it from its message polls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/api/win32.h"
#include "platform/host/machine.h"

namespace host {

enum class WindowEventKind {
    Key,        // virtualKey, down, alt
    Activate,   // down: focus gained (else lost)
    Close,      // the close button
    MouseMove,  // x, y in the view (below)
    MouseDown,  // x, y, button
    MouseUp,    // x, y, button
    Resize,     // the user sized the window: width, height of the picture under the bar
    Minimise,
    Restore,
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Key;
    int virtualKey = 0;         // Key: the virtual-key code
    bool down = false;          // Key: pressed (else released); Activate: focus gained (else lost)
    bool alt = false;           // Key: Alt was held
    bool repeat = false;        // Key: an auto-repeat of a key already down
    int x = 0, y = 0;           // mouse: position in the view, the bar's rows first (full screen: in the picture)
    int button = 0;             // mouse: 0 left, 1 right, 2 middle
    int width = 0, height = 0;  // Resize
};

// What the window shows. In a window: `barHeight` rows of menu bar, then the picture. Full screen: the
// picture alone, scaled to the display with its aspect kept when the display has no mode of its size.
struct WindowView {
    RECT picture{};  // the part of the desktop picture to show (a client area, or the whole desktop)
    std::string caption;
    int barHeight = 0;  // rows above the picture (window mode only)
    bool fullScreen = false;
    bool iconic = false;     // the window is minimised: only events are polled
    bool resizable = false;  // the user may drag the borders
    bool cursorVisible = true;
    bool overlayChanged = false;  // what `paintOverlay` draws changed: show it even without a new frame
    // The window's icon (0xAARRGGBB, rows from the top), when the program gave it one; the pointer stays valid
    // as long as it is the same.
    const std::uint32_t* icon = nullptr;
    int iconWidth = 0, iconHeight = 0;
    // Draws the menu bar and anything open over it into the composed view (XRGB8888, `width` x `height`,
    // pitch `width`); may be empty.
    std::function<void(std::uint32_t* pixels, int width, int height)> paintOverlay;
};

// Lets the program use a window (only the program's entry point allows it, so tests stay headless).
void AllowWindowPresenter();
// Whether the window presenter is wanted: it was allowed, SDL2 support is built in, and either a display is
// named (DISPLAY or WAYLAND_DISPLAY) and TORLITH_PRESENTER is not "headless", or TORLITH_PRESENTER is "window".
bool WindowPresenterWanted();
// True once a window is open; false when headless (never wanted, or the window could not be opened).
bool WindowPresenterActive();

// Called from the message polls: opens the window on the first call (falling back to headless with one line
// on standard error when it cannot), follows the view (size, caption, full screen), shows the picture when a
// frame was presented or the overlay changed (and now and then, for what is painted while no frame comes),
// and appends the user's input to `events`.
void PumpWindowPresenter(const WindowView& view, std::vector<WindowEvent>& events);

// Closes the window (the main window was destroyed).
void CloseWindowPresenter();

// A message box as the presenter's dialog (presenter_dialog.h): MB_OK, MB_OKCANCEL or MB_YESNO buttons, the
// icon of its MB_ICON kind. Modal for the window when it is open; before it is (a start-up refusal) the dialog
// comes alone, when the window presenter is wanted and the display answers. Returns IDOK, IDCANCEL, IDYES or
// IDNO, or 0 when no dialog could be shown (headless).
int ShowWindowMessageBox(const char* text, const char* caption, UINT type);

// Marks the picture as changed (called by NotifyPresented; safe from any thread).
void MarkWindowPictureChanged();

// Asks the display named for the window presenter; false when it is not wanted or cannot be reached.
bool QueryDisplay(DisplayFacts& facts);

}  // namespace host
