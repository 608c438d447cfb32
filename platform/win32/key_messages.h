// The keyboard messages the system posts for a key, built in one place for the real window's keys
// (window_pump.cpp) and an input script's (input_runner.cpp).
#pragma once

#include "platform/api/win32.h"

namespace win32host::detail {

struct KeyStroke {
    int virtualKey = 0;
    bool down = true;     // WM_KEYDOWN (else WM_KEYUP)
    bool alt = false;     // with Alt held: WM_SYSKEYDOWN, WM_SYSKEYUP and the context bit
    bool repeat = false;  // a key-down of a key already down
};

// WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP as the stroke asks.
UINT KeyMessage(const KeyStroke& key);
// The message's lParam: a repeat count of 1, the context bit with Alt, the previous-state bit for a key that
// was down (a release or a repeat) and the transition bit for a release.
LPARAM KeyMessageLParam(const KeyStroke& key);
void PostKeyMessage(HWND window, const KeyStroke& key);

}  // namespace win32host::detail
