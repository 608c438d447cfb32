// The window presenter: on a desktop with a display, the main window's client area is shown in a real
// window and the user's keys, focus changes and close button come back as events. Everything runs on the
// thread of the message loop: the window system side pumps it from its message polls.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace host {

enum class WindowEventKind { Key, Activate, Close };

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Key;
    int virtualKey = 0;  // Key: the virtual-key code
    bool down = false;   // Key: pressed (else released); Activate: focus gained (else lost)
    bool alt = false;    // Key: Alt was held
};

// Whether the window presenter is wanted: a display is named (DISPLAY or WAYLAND_DISPLAY) and
// TORLITH_PRESENTER is not "headless", or TORLITH_PRESENTER is "window"; and SDL2 support is built in.
bool WindowPresenterWanted();
// True once a window is open; false when headless (never wanted, or the window could not be opened).
bool WindowPresenterActive();

// Called from the message polls with the main window's client rectangle on the desktop and its caption:
// opens the window on the first call (falling back to headless with one line on standard error when it
// cannot), follows size and caption, refreshes the picture when a frame was presented (or now and then,
// for what is painted while no frame comes), and appends the user's input to `events`.
void PumpWindowPresenter(const RECT& client, const std::string& caption, std::vector<WindowEvent>& events);

// Closes the window (the main window was destroyed).
void CloseWindowPresenter();

// A message box as a dialog owned by the window: MB_OK or MB_OKCANCEL buttons, the icon of
// MB_ICONERROR/MB_ICONWARNING/MB_ICONINFORMATION. Returns IDOK/IDCANCEL, or 0 when no dialog could be shown.
int ShowWindowMessageBox(const char* text, const char* caption, UINT type);

// Marks the picture as changed (called by NotifyPresented; safe from any thread).
void MarkWindowPictureChanged();

}  // namespace host
