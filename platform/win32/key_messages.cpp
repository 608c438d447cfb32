/*
 * Turns a KeyStroke into the message number and packed lParam of a keyboard message;
 * PostKeyMessage combines both with the virtual key and queues the result for the window.
 */
#include "platform/win32/key_messages.h"

#include <cstdint>

namespace win32host::detail {

namespace {
constexpr std::uint32_t kRepeatCountOne = 1;
constexpr std::uint32_t kContextBit = 1u << 29;     // Alt was held
constexpr std::uint32_t kPreviousBit = 1u << 30;    // the key was down before
constexpr std::uint32_t kTransitionBit = 1u << 31;  // the key is being released
}  // namespace

UINT KeyMessage(const KeyStroke& key) {
    if (key.alt) return key.down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    return key.down ? WM_KEYDOWN : WM_KEYUP;
}

LPARAM KeyMessageLParam(const KeyStroke& key) {
    std::uint32_t l = kRepeatCountOne;
    if (key.alt) l |= kContextBit;
    if (!key.down) l |= kPreviousBit | kTransitionBit;
    if (key.down && key.repeat) l |= kPreviousBit;
    // A release without Alt gives 0xC0000001. Passing through a signed 32-bit value extends bit 31
    // when LPARAM is wider.
    return static_cast<LPARAM>(static_cast<std::int32_t>(l));
}

void PostKeyMessage(HWND window, const KeyStroke& key) {
    PostMessageA(window, KeyMessage(key), static_cast<WPARAM>(key.virtualKey), KeyMessageLParam(key));
}

}  // namespace win32host::detail
