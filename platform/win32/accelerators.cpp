// Accelerator tables: keys to WM_COMMAND, with the modifier state matched exactly.
#include <algorithm>

#include "platform/win32/host_hooks.h"
#include "platform/win32/win32_state.h"

using namespace win32host::detail;

namespace {

// Keeps each accelerator table as an owned object in the shared state from S(), and hands out its
// address as the HACCEL. Creation adds to that list and destruction erases from it; copying and
// translating first look the handle up there. Translation turns a key or character message into a
// synchronous WM_COMMAND, and a nonzero result tells the message loop that the message is used up.
constexpr SHORT kKeyIsDown = static_cast<SHORT>(0x8000);  // GetKeyState: the high bit
// Compares addresses without dereferencing the handle, so one already destroyed yields null.
Win32Accel* LiveAccel(HACCEL table) {
    if (!table) return nullptr;
    for (const auto& a : S().accelerators)
        if (a.get() == table) return a.get();
    return nullptr;
}
}  // namespace

HACCEL CreateAcceleratorTableA(ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    auto a = std::make_unique<Win32Accel>();
    a->entries.assign(entries, entries + count);
    // Taken before the move, which leaves `a` empty.
    HACCEL h = a.get();
    S().accelerators.push_back(std::move(a));
    return h;
}

int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count) {
    Win32Accel* a = LiveAccel(table);
    if (!a) return 0;
    const int n = static_cast<int>(a->entries.size());
    if (!entries) return n;
    // With 3 entries, a count of 10 copies 3 and a count of -1 copies none.
    const int copied = std::max(0, std::min(count, n));
    std::copy_n(a->entries.begin(), copied, entries);
    return copied;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    auto& v = S().accelerators;
    auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == table; });
    if (it == v.end()) return FALSE;
    v.erase(it);
    return TRUE;
}

int TranslateAcceleratorA(HWND window, HACCEL table, MSG* msg) {
    Win32Accel* a = LiveAccel(table);
    if (!a || !msg || !LiveWindow(window)) return 0;
    const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool charMsg = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !charMsg) return 0;
    // Alt is down when the system made the key a "system" key with the context bit set.
    const bool alt = (msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR) && (msg->lParam & (1 << 29));
    const bool shift = (GetKeyState(VK_SHIFT) & kKeyIsDown) != 0;
    const bool control = (GetKeyState(VK_CONTROL) & kKeyIsDown) != 0;
    for (const ACCEL& e : a->entries) {
        if (e.fVirt & FVIRTKEY) {
            if (!keyDown || e.key != static_cast<WORD>(msg->wParam)) continue;
            // Both directions are compared: Ctrl+Shift+S does not fire an entry that asks for
            // Ctrl+S alone.
            if (((e.fVirt & FALT) != 0) != alt || ((e.fVirt & FSHIFT) != 0) != shift ||
                ((e.fVirt & FCONTROL) != 0) != control)
                continue;
        } else {
            if (!charMsg || e.key != static_cast<WORD>(msg->wParam)) continue;
            // Shift and Ctrl are not compared here, as they already shaped the character: 'a' and
            // 'A' are different keys.
            if (((e.fVirt & FALT) != 0) != alt) continue;
        }
        // A greyed or disabled menu item swallows its accelerator without a command.
        HMENU owner = nullptr;
        int position = 0;
        if (win32host::FindMenuItem(GetMenu(window), e.cmd, &owner, &position) &&
            (GetMenuState(owner, static_cast<UINT>(position), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)))
            return 1;
        // High word 1 marks an accelerator: command 100 gives 0x10064. The handler may destroy the
        // table, so the loop must not continue after this call.
        SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(e.cmd) | (static_cast<WPARAM>(1) << 16), 0);
        return 1;
    }
    return 0;
}
