// The main window's menu bar in a real window: its layout, its drawing in the classic style, and the menu
// loop the window's keys and mouse drive. Coordinates are those of the view the window shows: in a window
// the bar's rows come first and the client area follows; in full screen the bar is drawn over the top of the
// picture while the menu loop runs. Internal to platform/win32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/api/win32.h"

namespace win32host::detail {

constexpr int kMenuBarHeight = 19;  // the frame's room for the bar (GetSystemMetrics(SM_CYMENU))
constexpr int kBarItemPadding = 6;  // each side of a bar item's text

// An item's text as shown: the label without its '&' marks, the mnemonic letter (upper case, 0 if none) and
// where it is underlined, and the accelerator text after the tab.
struct ItemText {
    std::string label;
    char mnemonic = 0;
    int underline = -1;  // index into `label`
    std::string accelerator;
};
ItemText SplitItemText(const std::string& text);
int TextWidth(const std::string& text);

struct BarLayout {
    std::vector<RECT> items;  // one per bar item (a popup or a command)
};
BarLayout LayoutBar(HMENU bar, int viewWidth);

struct PopupLayout {
    RECT frame{};
    std::vector<RECT> items;  // one per item; separators included
    int columnWidth = 0;
    int labelOffset = 0;        // from an item's left edge
    int acceleratorOffset = 0;  // from an item's left edge
};
// A popup whose top-left corner wants to be at (x, y); kept inside the view, in columns when it is taller.
// `flipX`: where its right edge goes when it does not fit to the right (a submenu opens to the left).
PopupLayout LayoutPopup(HMENU popup, int x, int y, int viewWidth, int viewHeight, int flipX);

enum class MenuMouseKind { Move, Down, Up };

// The menu loop. Each entry answers whether the menu took the input (it must not reach the window then).
bool MenuKey(HWND window, int virtualKey, bool down, bool alt);
bool MenuMouse(HWND window, MenuMouseKind kind, int x, int y, int viewWidth, int viewHeight);
bool MenuLoopActive();
// Ends the menu loop without a command.
void CancelMenuLoop(HWND window);
// Forgets the loop without a message (tests).
void ResetMenuLoop();
// Ends it when its window or menus went away (the program rebuilt its menu bar ...).
void KeepMenuLoopValid();
// True once after the open menus changed (what the overlay shows).
bool TakeMenuChanged();

// Draws the bar (in a window, or in full screen while the menu loop runs) and the open popups over the view
// (XRGB8888, pitch `width`).
void PaintMenus(HWND window, std::uint32_t* pixels, int width, int height, bool fullScreen);

// For drawing: the open popups, outermost first, with their highlighted item (-1: none), and the bar item
// that is highlighted (-1: none).
struct OpenPopup {
    HMENU menu = nullptr;
    int hot = -1;
    PopupLayout layout;
};
struct MenuLoopView {
    bool active = false;
    int barItem = -1;
    bool popupOpen = false;
    std::vector<OpenPopup> popups;
};
MenuLoopView CurrentMenuLoop(int viewWidth, int viewHeight);

}  // namespace win32host::detail
