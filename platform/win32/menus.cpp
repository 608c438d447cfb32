// Menus: bars and popups, their items, check marks and greyed states, and attaching a bar to a window.
#include <algorithm>
#include <cstring>

#include "platform/win32/host_hooks.h"
#include "platform/win32/win32_state.h"

namespace win32host::detail {

// The handle is only compared with the addresses in the list and not dereferenced, so a handle
// whose menu was destroyed gives null. Every function here that takes a menu handle goes through
// this check first.
Win32Menu* LiveMenu(HMENU menu) {
    if (!menu) return nullptr;
    for (const auto& m : S().menus)
        if (m.get() == menu) return m.get();
    return nullptr;
}

namespace {

// A popup's identifier is its handle, as far as a UINT holds it.
UINT PopupId(HMENU popup) { return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(popup)); }

// The item named by position or by command (searching popups depth first, as the system does).
MenuItem* FindItem(HMENU menu, UINT item, UINT flags, int depth = 0) {
    Win32Menu* m = LiveMenu(menu);
    // AppendMenuA turns away only a menu added directly to itself, so a longer ring (A in B, B in
    // A) can be built. The depth limit ends the recursion there.
    if (!m || depth > 32) return nullptr;
    // A position counts only within this one menu; submenus are not entered.
    if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
    for (MenuItem& i : m->items) {
        if (i.flags & MF_POPUP) {
            // The popup's own handle is tested before its contents, so the popup wins over an item
            // inside it with the same number.
            if (PopupId(i.popup) == item) return &i;
            if (MenuItem* found = FindItem(i.popup, item, flags, depth + 1)) return found;
        } else if (!(i.flags & MF_SEPARATOR) && i.id == item) {
            return &i;
        }
    }
    return nullptr;
}

// Walks in the same order as FindItem but reports the containing menu and the index, which erasing
// needs. RemoveMenu sets `byPopup` so that a popup's handle can match too; FindMenuItem leaves it
// off and finds commands only. The outputs are written only on a hit.
bool FindOwner(HMENU menu, UINT id, HMENU* owner, int* position, bool byPopup, int depth) {
    Win32Menu* m = LiveMenu(menu);
    if (!m || depth > 32) return false;
    for (std::size_t p = 0; p < m->items.size(); ++p) {
        const MenuItem& i = m->items[p];
        const bool hit =
            (i.flags & MF_POPUP) ? (byPopup && PopupId(i.popup) == id) : (!(i.flags & MF_SEPARATOR) && i.id == id);
        if (hit) {
            if (owner) *owner = menu;
            if (position) *position = static_cast<int>(p);
            return true;
        }
        if ((i.flags & MF_POPUP) && FindOwner(i.popup, id, owner, position, byPopup, depth + 1)) return true;
    }
    return false;
}

// Destroys the menu and every popup below it. The popup handles are copied first because erasing
// the menu frees its item list. Each recursive call looks its handle up again, so a popup that
// hangs in two places is destroyed once and skipped the second time.
void DestroyTree(HMENU menu, int depth) {
    Win32Menu* m = LiveMenu(menu);
    if (!m || depth > 32) return;
    std::vector<HMENU> popups;
    for (const MenuItem& i : m->items)
        if (i.flags & MF_POPUP) popups.push_back(i.popup);
    // Windows showing this menu lose it (their frame keeps the bar's room).
    for (const auto& w : S().windows)
        if (w->menu == menu) w->menu = nullptr;
    auto& ms = S().menus;
    // This frees the menu, and `m` must not be used after it.
    ms.erase(std::remove_if(ms.begin(), ms.end(), [&](const auto& p) { return p.get() == menu; }), ms.end());
    for (HMENU p : popups) DestroyTree(p, depth + 1);
}

// The handle is the object's address. Moving the unique_ptr into the list hands over ownership but
// leaves the object where it is, so the handle stays valid until DestroyTree erases it.
HMENU NewMenu(bool popup) {
    auto m = std::make_unique<Win32Menu>();
    m->popup = popup;
    HMENU h = m.get();
    S().menus.push_back(std::move(m));
    return h;
}

}  // namespace

void DestroyMenusOf(HWND window) {
    Win32Window* w = LiveWindow(window);
    if (w && w->menu) DestroyTree(w->menu, 0);
}

}  // namespace win32host::detail

using namespace win32host::detail;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
    if (!LiveMenu(menu)) return FALSE;
    DestroyTree(menu, 0);
    return TRUE;
}

// Appends one item at the end. The popup must already be live; it is linked by handle, not copied,
// so later changes to it show through this item. The text is copied, and null counts as empty.
BOOL AppendMenuA(HMENU menu, UINT flags, std::uintptr_t idOrPopup, LPCSTR text) {
    Win32Menu* m = LiveMenu(menu);
    if (!m) return FALSE;
    MenuItem item;
    item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
    if (flags & MF_SEPARATOR) {
        // The separator flag wins over all others: a greyed or checked separator keeps neither
        // mark, and gets no id or text.
        item.flags = MF_SEPARATOR;
    } else if (flags & MF_POPUP) {
        HMENU popup = reinterpret_cast<HMENU>(idOrPopup);
        if (!LiveMenu(popup) || popup == menu) return FALSE;
        item.popup = popup;
        item.text = text ? text : "";
    } else {
        // Command ids keep their low 16 bits: 0x12345 is stored as 0x2345.
        item.id = static_cast<UINT>(idOrPopup & 0xFFFF);
        item.text = text ? text : "";
    }
    m->items.push_back(std::move(item));
    return TRUE;
}

// By command, the search goes down into submenus, so the item erased may belong to a nested menu
// and not to `menu` itself.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    HMENU owner = nullptr;
    int at = -1;
    if (flags & MF_BYPOSITION) {
        Win32Menu* m = LiveMenu(menu);
        if (!m || position >= m->items.size()) return FALSE;
        owner = menu;
        at = static_cast<int>(position);
    } else if (!FindOwner(menu, position, &owner, &at, true, 0)) {
        return FALSE;
    }
    Win32Menu* m = LiveMenu(owner);
    m->items.erase(m->items.begin() + at);  // a removed popup is not destroyed
    return TRUE;
}

// The previous menu is detached, not destroyed; it stays live until DestroyMenu is called on it.
BOOL SetMenu(HWND window, HMENU menu) {
    Win32Window* w = LiveWindow(window);
    if (!w || (menu && !LiveMenu(menu))) return FALSE;
    w->menu = menu;
    const bool bar = menu != nullptr;
    // Compared with the `menuBar` flag, not with the old handle. Replacing one bar by another
    // moves nothing, while passing null after DestroyTree has cleared `menu` still gives the bar's
    // room back.
    if (bar != w->menuBar) {
        // The frame gains or loses the bar's room: the client area changes and the window hears of it.
        w->menuBar = bar;
        PlaceWindow(window, w->rect, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    return TRUE;
}

HMENU GetMenu(HWND window) {
    Win32Window* w = LiveWindow(window);
    return w ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND window) { return LiveWindow(window) ? TRUE : FALSE; }

int GetMenuItemCount(HMENU menu) {
    Win32Menu* m = LiveMenu(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// Without a buffer the full length is returned. Otherwise at most max - 1 characters are copied
// and a terminator added: "Options" with max 5 gives "Opti" and returns 4.
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int max, UINT flags) {
    MenuItem* i = FindItem(menu, item, flags);
    if (!i) return 0;
    if (!text || max <= 0) return static_cast<int>(i->text.size());
    const int n = static_cast<int>(std::min<std::size_t>(i->text.size(), static_cast<std::size_t>(max - 1)));
    std::memcpy(text, i->text.data(), static_cast<std::size_t>(n));
    text[n] = '\0';
    return n;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Win32Menu* m = LiveMenu(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return nullptr;
    const MenuItem& i = m->items[static_cast<std::size_t>(position)];
    return (i.flags & MF_POPUP) ? i.popup : nullptr;
}

// A popup item has no command id, so it gives the same -1 as a bad position or a dead menu.
UINT GetMenuItemID(HMENU menu, int position) {
    Win32Menu* m = LiveMenu(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
    const MenuItem& i = m->items[static_cast<std::size_t>(position)];
    if (i.flags & MF_POPUP) return static_cast<UINT>(-1);
    return i.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* i = FindItem(menu, item, flags);
    if (!i) return static_cast<UINT>(-1);
    if (i->flags & MF_POPUP) {
        // A popup reports its item count in the high byte.
        const int count = GetMenuItemCount(i->popup);
        // A popup with three items and no marks gives 0x300 | MF_POPUP. The clamp turns the -1 of
        // a dead popup into 0 and keeps large counts within eight bits.
        return (static_cast<UINT>(std::max(0, std::min(count, 255))) << 8) | (i->flags & 0xFF);
    }
    return i->flags;
}

// Returns the earlier check state, or -1 when no item matches. Only the position bit of `check`
// steers the search.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    MenuItem* i = FindItem(menu, item, check & MF_BYPOSITION);
    if (!i) return static_cast<DWORD>(-1);
    const DWORD old = i->flags & MF_CHECKED;
    i->flags = (i->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    MenuItem* i = FindItem(menu, item, enable & MF_BYPOSITION);
    if (!i) return -1;
    const UINT old = i->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so a value with neither of them enables the item.
    i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

namespace win32host {
bool FindMenuItem(HMENU root, UINT id, HMENU* owner, int* position) {
    return detail::FindOwner(root, id, owner, position, false, 0);
}
}  // namespace win32host
