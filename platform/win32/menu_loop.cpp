// The menu loop of a real window: Alt (alone) or F10 highlights the bar, Alt plus a letter or a click opens a
// popup, arrows, Return, Escape and letters move through the menus, a pick posts WM_COMMAND after the loop
// ends. The window hears WM_ENTERMENULOOP, WM_INITMENU and WM_INITMENUPOPUP on the way in and
// WM_EXITMENULOOP on the way out. Unlike the system's modal loop, the program's own loop keeps running.
#include <cctype>

#include "platform/win32/menu_mode.h"
#include "platform/win32/win32_state.h"

namespace win32host::detail {

namespace {

// One open popup and its highlighted item, -1 for none.
struct Level {
    HMENU menu = nullptr;
    int hot = -1;
};

// The one menu loop. The first level is the popup of `barItem`, and each further level belongs to
// the highlighted item of the level before it, so changing a highlight means dropping the levels
// beyond it.
struct Loop {
    bool active = false;
    HWND window = nullptr;
    HMENU bar = nullptr;
    int barItem = -1;
    bool popupOpen = false;  // the bar item's popup is open (levels holds it and its open submenus)
    std::vector<Level> levels;
    int pressedCommand = -1;  // a command item on the bar itself, pressed with the mouse
    bool changed = false;
    bool altDown = false;
    bool altAlone = false;  // Alt went down and nothing else since
};

Loop& L() {
    static Loop loop;
    return loop;
}

// Returns nullptr for a dead menu or an index out of range, which the tests below accept. The
// pointer leads into the menu's own item list, so fetch it again after sending a message whose
// handler may edit the menu.
const MenuItem* Item(HMENU menu, int index) {
    Win32Menu* m = LiveMenu(menu);
    if (!m || index < 0 || static_cast<std::size_t>(index) >= m->items.size()) return nullptr;
    return &m->items[static_cast<std::size_t>(index)];
}

int ItemCount(HMENU menu) {
    Win32Menu* m = LiveMenu(menu);
    return m ? static_cast<int>(m->items.size()) : 0;
}

bool Selectable(const MenuItem* i) { return i && !(i->flags & MF_SEPARATOR); }
bool Greyed(const MenuItem* i) { return i && (i->flags & (MF_GRAYED | MF_DISABLED)); }
bool Pickable(const MenuItem* i) { return Selectable(i) && !Greyed(i) && !(i->flags & MF_POPUP); }
// A popup item whose menu has been destroyed does not count as a submenu.
bool Submenu(const MenuItem* i) { return Selectable(i) && (i->flags & MF_POPUP) && LiveMenu(i->popup); }

// The next item that can be highlighted from `from` in direction `step`, wrapping; -1 if none.
int NextSelectable(HMENU menu, int from, int step) {
    const int n = ItemCount(menu);
    for (int k = 1; k <= n; ++k) {
        // The double modulo keeps the index in range going backwards: with 4 items, from 0 by -1
        // gives 3. Starting at -1 by 1 tries item 0 first. The last round returns to `from`, so a
        // lone selectable item finds itself.
        const int i = ((from + step * k) % n + n) % n;
        if (Selectable(Item(menu, i))) return i;
    }
    return -1;
}

// Handlers of the messages sent here may destroy the window, swap its bar or delete an open menu,
// so this is asked again before stored handles are used further.
bool StillValid() {
    Loop& l = L();
    if (!LiveWindow(l.window) || GetMenu(l.window) != l.bar || !LiveMenu(l.bar)) return false;
    for (const Level& level : l.levels)
        if (!LiveMenu(level.menu)) return false;
    return true;
}

// Closes the loop and, for a command other than 0, posts the pick. Calling it with no loop active
// sends nothing.
void End(UINT command) {
    Loop& l = L();
    HWND window = l.window;
    const bool wasActive = l.active;
    // The state is cleared before WM_EXITMENULOOP goes out, so a handler sees the loop as ended,
    // and a cancel from inside it does not send the message a second time.
    l.active = false;
    l.levels.clear();
    l.popupOpen = false;
    l.barItem = -1;
    l.pressedCommand = -1;
    l.changed = true;
    if (!wasActive || !LiveWindow(window)) return;
    SendMessageA(window, WM_EXITMENULOOP, FALSE, 0);
    // Posted after the exit message was sent, so the program handles the command with the menus
    // already closed.
    if (command) PostMessageA(window, WM_COMMAND, command, 0);
}

// Starts the loop with the first bar item highlighted; callers then select the item they want. A
// window without a bar, or with an empty one, starts none.
bool Begin(HWND window) {
    Loop& l = L();
    HMENU bar = GetMenu(window);
    if (!bar || ItemCount(bar) == 0) return false;
    l = Loop{};
    l.active = true;
    l.window = window;
    l.bar = bar;
    l.barItem = 0;
    l.changed = true;
    SendMessageA(window, WM_ENTERMENULOOP, FALSE, 0);
    if (StillValid()) SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    // A handler may have removed the window or the bar. End then sends the matching exit message
    // if the window still lives.
    if (!StillValid()) {
        End(0);
        return false;
    }
    return true;
}

void OpenLevel(HMENU popup, int position, bool keyboard) {
    Loop& l = L();
    // Sent before the popup is measured or highlighted, so the program can fill, grey or check its
    // items first.
    SendMessageA(l.window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(position, FALSE));
    if (!StillValid() || !LiveMenu(popup)) {
        End(0);
        return;
    }
    // Opened by keyboard, a popup starts on its first selectable item; opened by mouse, it waits
    // for the pointer.
    l.levels.push_back(Level{popup, keyboard ? NextSelectable(popup, -1, 1) : -1});
    l.changed = true;
}

// Highlights bar item `index` and opens its popup when it has one (and `open`).
void SelectBarItem(int index, bool open, bool keyboard) {
    Loop& l = L();
    // The old popup goes before the new one opens, so at most one branch is open. A greyed item is
    // highlighted without opening. OpenLevel can end the loop, so callers must look at the state
    // again afterwards.
    l.levels.clear();
    l.popupOpen = false;
    l.barItem = index;
    l.changed = true;
    const MenuItem* item = Item(l.bar, index);
    if (open && Submenu(item) && !Greyed(item)) {
        l.popupOpen = true;
        OpenLevel(item->popup, index, keyboard);
    }
}

void MoveOnBar(int step) {
    Loop& l = L();
    const int next = NextSelectable(l.bar, l.barItem, step);
    // Passing `popupOpen` on keeps the mode: with a popup open its neighbour opens too, otherwise
    // only the highlight moves.
    if (next >= 0) SelectBarItem(next, l.popupOpen, true);
}

// Carries out the highlighted item of the innermost popup (or the bar item when no popup is open).
void Activate() {
    Loop& l = L();
    if (l.levels.empty()) {
        const MenuItem* item = Item(l.bar, l.barItem);
        // A bar item can itself be a command; anything else is handed to SelectBarItem, which
        // opens its popup if it has one.
        if (Pickable(item))
            End(item->id);
        else
            SelectBarItem(l.barItem, true, true);
        return;
    }
    const Level& level = l.levels.back();
    const MenuItem* item = Item(level.menu, level.hot);
    if (Submenu(item) && !Greyed(item))
        OpenLevel(item->popup, level.hot, true);
    else if (Pickable(item))
        End(item->id);
}

// Searches the innermost popup, or the bar when none is open; the first item with the letter wins.
// Returns false when no item has it.
bool Mnemonic(char letter) {
    Loop& l = L();
    HMENU menu = l.levels.empty() ? l.bar : l.levels.back().menu;
    const int n = ItemCount(menu);
    for (int i = 0; i < n; ++i) {
        const MenuItem* item = Item(menu, i);
        if (!Selectable(item) || SplitItemText(item->text).mnemonic != letter) continue;
        if (l.levels.empty()) {
            SelectBarItem(i, true, true);
            // No popup opened, so the bar item may be a plain command: pick it at once.
            if (!l.popupOpen && Pickable(item)) End(item->id);
        } else {
            l.levels.back().hot = i;
            l.changed = true;
            Activate();
        }
        return true;
    }
    return false;
}

// Virtual keys for letters and digits equal their upper-case characters. Other keys give 0, which
// callers must filter out, because an item without a mnemonic also holds 0.
char Letter(int virtualKey) {
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        return static_cast<char>(virtualKey);
    return 0;
}

void LoopKey(int vk) {
    Loop& l = L();
    switch (vk) {
        case VK_ESCAPE:
            // Escape goes back one step at a time: with a submenu open, the first press closes it,
            // the second closes its parent, and the third ends the loop.
            if (l.levels.empty()) {
                End(0);
            } else {
                l.levels.pop_back();
                if (l.levels.empty()) l.popupOpen = false;
                l.changed = true;
            }
            break;
        case VK_LEFT:
            // Left closes a submenu, but from the first popup it moves to the neighbouring bar
            // item.
            if (l.levels.size() > 1) {
                l.levels.pop_back();
                l.changed = true;
            } else {
                MoveOnBar(-1);
            }
            break;
        case VK_RIGHT:
            // Right enters an open-able submenu; on other items it moves along the bar.
            if (!l.levels.empty() && Submenu(Item(l.levels.back().menu, l.levels.back().hot)) &&
                !Greyed(Item(l.levels.back().menu, l.levels.back().hot)))
                Activate();
            else
                MoveOnBar(1);
            break;
        case VK_DOWN:
        case VK_UP: {
            const int step = vk == VK_DOWN ? 1 : -1;
            if (l.levels.empty()) {
                SelectBarItem(l.barItem, true, true);
                // Up should land at the bottom: searching backwards from 0 wraps to the last
                // selectable item. The levels are tested again because opening may have ended the
                // loop.
                if (vk == VK_UP && !l.levels.empty()) l.levels.back().hot = NextSelectable(l.levels.back().menu, 0, -1);
            } else {
                Level& level = l.levels.back();
                // Without a highlight, Down searches from -1 and so finds the first item, and Up
                // searches from 0 and so finds the last.
                level.hot = NextSelectable(level.menu, level.hot < 0 ? (step > 0 ? -1 : 0) : level.hot, step);
            }
            l.changed = true;
            break;
        }
        case VK_RETURN:
        case VK_SPACE: Activate(); break;
        default:
            if (char letter = Letter(vk)) Mnemonic(letter);
            break;
    }
}

// The innermost open popup holding (x, y), and the item there (-1: none or a separator).
bool HitPopup(const std::vector<PopupLayout>& layouts, int x, int y, int* level, int* item) {
    // Goes from the innermost popup outwards, since a submenu may cover part of its parent. Left
    // and top edges belong to a popup, right and bottom edges do not.
    for (int k = static_cast<int>(layouts.size()) - 1; k >= 0; --k) {
        const RECT& f = layouts[static_cast<std::size_t>(k)].frame;
        if (x < f.left || x >= f.right || y < f.top || y >= f.bottom) continue;
        *level = k;
        *item = -1;
        const auto& items = layouts[static_cast<std::size_t>(k)].items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (x >= items[i].left && x < items[i].right && y >= items[i].top && y < items[i].bottom &&
                Selectable(Item(L().levels[static_cast<std::size_t>(k)].menu, static_cast<int>(i))))
                *item = static_cast<int>(i);
        return true;
    }
    return false;
}

// Returns -1 off the bar, on a separator and in the space after the last item.
int HitBar(HMENU bar, int x, int y, int width) {
    if (y < 0 || y >= kMenuBarHeight) return -1;
    const BarLayout layout = LayoutBar(bar, width);
    for (std::size_t i = 0; i < layout.items.size(); ++i)
        if (x >= layout.items[i].left && x < layout.items[i].right && Selectable(Item(bar, static_cast<int>(i))))
            return static_cast<int>(i);
    return -1;
}

// Computed afresh from the current menus, one layout per open level in the same order, so an index
// into the result also indexes `levels`.
std::vector<PopupLayout> Layouts(int width, int height) {
    Loop& l = L();
    std::vector<PopupLayout> out;
    if (!l.active || l.levels.empty()) return out;
    const BarLayout bar = LayoutBar(l.bar, width);
    RECT anchor{0, 0, 0, kMenuBarHeight};
    if (l.barItem >= 0 && static_cast<std::size_t>(l.barItem) < bar.items.size())
        anchor = bar.items[static_cast<std::size_t>(l.barItem)];
    // The first popup hangs below its bar item, left edges aligned; if it does not fit, it is
    // aligned to the item's right edge.
    int x = anchor.left, y = kMenuBarHeight, flip = anchor.right;
    for (std::size_t k = 0; k < l.levels.size(); ++k) {
        out.push_back(LayoutPopup(l.levels[k].menu, x, y, width, height, flip));
        if (k + 1 < l.levels.size()) {
            // The next level hangs off the item that opened it: the highlighted one.
            const PopupLayout& p = out.back();
            const int hot = l.levels[k].hot;
            const RECT r = (hot >= 0 && static_cast<std::size_t>(hot) < p.items.size())
                               ? p.items[static_cast<std::size_t>(hot)]
                               : p.frame;
            x = r.right;
            // The 3 is the popup's frame: raising the submenu by it puts its first item level with
            // the item that opened it.
            y = r.top - 3;
            // A submenu that must flip ends 3 inside its parent's left edge, so it overlaps only
            // the border.
            flip = p.frame.left + 3;
        }
    }
    return out;
}

// Popups are tested before the bar because they may cover it. The layouts are taken before the
// loop changes, so `level` and `item` refer to the menus as they stood when the event came.
void LoopMouse(MenuMouseKind kind, int x, int y, int width, int height) {
    Loop& l = L();
    const std::vector<PopupLayout> layouts = Layouts(width, height);
    int level = -1, item = -1;
    const bool inPopup = HitPopup(layouts, x, y, &level, &item);
    const int barItem = inPopup ? -1 : HitBar(l.bar, x, y, width);
    switch (kind) {
        case MenuMouseKind::Move:
            if (inPopup) {
                Level& lv = l.levels[static_cast<std::size_t>(level)];
                // Resting on the item whose submenu is already open changes nothing; without this
                // test every small movement would close the submenu, open it again and resend
                // WM_INITMENUPOPUP.
                const bool sameBranch = item == lv.hot && static_cast<std::size_t>(level) + 1 < l.levels.size();
                if (!sameBranch) {
                    // Drops the levels deeper than the one under the pointer before its highlight
                    // moves.
                    l.levels.resize(static_cast<std::size_t>(level) + 1);
                    l.levels.back().hot = item;
                    l.changed = true;
                    const MenuItem* it = Item(l.levels.back().menu, item);
                    if (Submenu(it) && !Greyed(it)) OpenLevel(it->popup, item, false);
                }
            } else if (barItem >= 0 && barItem != l.barItem) {
                // Hovering over the bar switches items, and opens the new popup only if one was
                // open already.
                SelectBarItem(barItem, l.popupOpen, false);
            }
            break;
        case MenuMouseKind::Down:
            // A press inside a popup does nothing yet: the pick is made on release, so pressing on
            // the bar, dragging and letting go over an item works too.
            if (inPopup) break;
            if (barItem < 0) {
                End(0);
            } else if (barItem == l.barItem && l.popupOpen) {
                End(0);
            } else {
                SelectBarItem(barItem, true, false);
                const MenuItem* it = Item(l.bar, barItem);
                // Remembered so that a command on the bar runs only when the button is released
                // over the same item.
                l.pressedCommand = Pickable(it) ? barItem : -1;
            }
            break;
        case MenuMouseKind::Up:
            if (inPopup) {
                const MenuItem* it = Item(l.levels[static_cast<std::size_t>(level)].menu, item);
                if (Pickable(it)) End(it->id);
            } else if (barItem >= 0 && barItem == l.pressedCommand) {
                End(Item(l.bar, barItem)->id);
            }
            break;
    }
}

}  // namespace

bool MenuLoopActive() { return L().active; }

// There is a single loop, so the window argument is not needed.
void CancelMenuLoop(HWND) {
    if (L().active) End(0);
}

// Reading the flag clears it, so a change is reported once and a second caller would miss it.
bool TakeMenuChanged() {
    const bool changed = L().changed;
    L().changed = false;
    return changed;
}

// Returns true when the menu has used the key and the window must not get it. A loop whose window
// or menus have gone is ended first, so the key is then judged as if no menu were open.
bool MenuKey(HWND window, int vk, bool down, bool alt) {
    Loop& l = L();
    if (l.active && !StillValid()) End(0);
    if (vk == VK_MENU) {
        if (down) {
            // A held Alt repeats: only the first press starts "Alt alone".
            if (!l.altDown) l.altAlone = true;
            l.altDown = true;
            return l.active;
        }
        l.altDown = false;
        // Copied before the reset. Releasing Alt with no other key pressed in between toggles the
        // loop: it ends an active one or highlights the first bar item.
        const bool alone = l.altAlone;
        l.altAlone = false;
        if (alone) {
            if (l.active)
                End(0);
            else if (Begin(window))
                SelectBarItem(0, false, true);
        }
        return false;  // releases always reach the window, so its key state stays right
    }
    // Another key during Alt makes it a combination, so the later release of Alt does not
    // highlight the bar.
    if (down) l.altAlone = false;
    if (vk == VK_F10 && !alt) {
        if (down) {
            if (l.active)
                End(0);
            else if (Begin(window))
                SelectBarItem(0, false, true);
        }
        // Both press and release are taken, so the window does not see half of an F10.
        return true;
    }
    if (!l.active) {
        // Alt and a bar item's letter opens that popup; other Alt keys (Alt+F4, Alt+Enter) go to the window.
        const char letter = Letter(vk);
        if (!down || !alt || !letter || !GetMenu(window)) return false;
        const int n = ItemCount(GetMenu(window));
        for (int i = 0; i < n; ++i) {
            const MenuItem* item = Item(GetMenu(window), i);
            if (!Selectable(item) || SplitItemText(item->text).mnemonic != letter) continue;
            // The key counts as used even when a handler stopped the loop from starting, because
            // it did match a bar item.
            if (!Begin(window)) return true;
            SelectBarItem(i, true, true);
            if (!l.popupOpen && Pickable(item)) End(item->id);
            return true;
        }
        return false;
    }
    if (!down) return false;  // key releases still reach the window, so its key state stays right
    LoopKey(vk);
    return true;
}

// Returns true when the mouse event belongs to the menu. Without a loop, only a press on a
// selectable bar item starts one; moves, releases and other presses go to the window.
bool MenuMouse(HWND window, MenuMouseKind kind, int x, int y, int width, int height) {
    Loop& l = L();
    if (l.active && !StillValid()) End(0);
    if (!l.active) {
        if (kind != MenuMouseKind::Down) return false;
        HMENU bar = GetMenu(window);
        const int item = bar ? HitBar(bar, x, y, width) : -1;
        if (item < 0 || !Begin(window)) return false;
        SelectBarItem(item, true, false);
        // Set after Begin, which resets the whole state and would wipe it.
        l.pressedCommand = Pickable(Item(bar, item)) ? item : -1;
        return true;
    }
    LoopMouse(kind, x, y, width, height);
    // While the loop runs it takes all mouse events, including the press outside that closes it,
    // so that press does not also act on the program's window.
    return true;
}

// Drops the state without sending WM_EXITMENULOOP, unlike End.
void ResetMenuLoop() { L() = Loop{}; }

void KeepMenuLoopValid() {
    if (L().active && !StillValid()) End(0);
}

MenuLoopView CurrentMenuLoop(int width, int height) {
    Loop& l = L();
    MenuLoopView view;
    if (!l.active || !StillValid()) return view;  // (drawing sends no messages: the next poll ends the loop)
    view.active = l.active;
    view.barItem = l.active ? l.barItem : -1;
    view.popupOpen = l.popupOpen;
    const std::vector<PopupLayout> layouts = Layouts(width, height);
    // Outermost popup first, each with its menu, highlight and place, so painting in this order
    // leaves submenus on top.
    for (std::size_t k = 0; k < layouts.size(); ++k)
        view.popups.push_back(OpenPopup{l.levels[k].menu, l.levels[k].hot, layouts[k]});
    return view;
}

}  // namespace win32host::detail
