/*
 * Tests menus as trees of handles: items are appended, looked up by position or by command,
 * changed, removed and destroyed. MenuTest builds one bar with two popups, and the tests read it
 * back through the menu calls. A lookup by command searches down into popups, while a position
 * counts within the one menu given. Ownership follows attachment, so destroying a bar takes its
 * attached popups with it.
 */
#include <string>

#include "tests/win32/win32_fixture.h"

namespace {

std::string Text(HMENU m, UINT item, UINT flags) {
    char buffer[101];
    // The count returned excludes the terminator and sets the string's length, so an empty result
    // gives an empty string; a negative one would become a huge length in the cast.
    const int n = GetMenuStringA(m, item, buffer, sizeof buffer, flags);
    return std::string(buffer, static_cast<std::size_t>(n));
}

class MenuTest : public Win32Test {
protected:
    HMENU bar = nullptr, file = nullptr, modes = nullptr;
    void SetUp() override {
        Win32Test::SetUp();
        bar = CreateMenu();
        file = CreatePopupMenu();
        modes = CreatePopupMenu();
        // Positions in this popup are 0 for the capture item, 1 for the separator and 2 for Exit,
        // which starts both checked and greyed.
        AppendMenuA(file, MF_STRING, 19803, "&Screen capture\tF12");
        AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(file, MF_STRING | MF_CHECKED | MF_GRAYED, 19802, "&Exit\tAlt+F4");
        AppendMenuA(modes, MF_STRING, 49810, "640x480x16");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<std::uintptr_t>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<std::uintptr_t>(modes), "&Modes");
    }
};

TEST_F(MenuTest, ItemsReadBackByPositionAndByCommand) {
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(Text(bar, 0, MF_BYPOSITION), "&File");
    EXPECT_EQ(Text(bar, 19803, MF_BYCOMMAND), "&Screen capture\tF12");  // found inside the popup
    EXPECT_EQ(GetSubMenu(bar, 1), modes);
    EXPECT_EQ(GetSubMenu(file, 0), nullptr);
    EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));  // a popup
    EXPECT_EQ(GetMenuItemID(file, 2), 19802u);
    EXPECT_EQ(GetMenuItemID(file, 3), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), MF_CHECKED | MF_GRAYED);
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) >> 8, 3u);  // a popup's state holds its item count
    EXPECT_EQ(GetMenuState(bar, 12345, MF_BYCOMMAND), static_cast<UINT>(-1));
    char tiny[4];
    EXPECT_EQ(GetMenuStringA(file, 0, tiny, sizeof tiny, MF_BYPOSITION), 3);  // cut, terminated
    EXPECT_STREQ(tiny, "&Sc");
    HMENU owner = nullptr;
    int position = -1;
    ASSERT_TRUE(win32host::FindMenuItem(bar, 49810, &owner, &position));
    EXPECT_EQ(owner, modes);
    EXPECT_EQ(position, 0);
}

TEST_F(MenuTest, CheckAndEnableReturnThePreviousState) {
    EXPECT_EQ(CheckMenuItem(bar, 19802, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(bar, 19802, MF_BYCOMMAND | MF_UNCHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(modes, 0, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(modes, 49810, MF_BYCOMMAND), MF_CHECKED);
    // Only the grey flag is reported as the previous state, and with the check already cleared
    // above the item ends with no flags.
    EXPECT_EQ(EnableMenuItem(bar, 19802, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), MF_STRING);
    EXPECT_EQ(CheckMenuItem(bar, 4242, MF_CHECKED), static_cast<DWORD>(-1));
    EXPECT_EQ(EnableMenuItem(bar, 4242, MF_GRAYED), -1);
}

TEST_F(MenuTest, RemovalByPopupHandleKeepsThePopupAndDestroyTakesTheTree) {
    // A popup item has no command number, so its handle stands in for one, cut to the width of
    // UINT.
    const UINT byHandle = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(modes));
    ASSERT_TRUE(RemoveMenu(bar, byHandle, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(GetMenuItemCount(modes), 1);  // removed, not destroyed
    EXPECT_TRUE(RemoveMenu(file, 1, MF_BYPOSITION));
    // With the separator gone, Exit moves up from position 2 to 1.
    EXPECT_EQ(GetMenuItemID(file, 1), 19802u);
    EXPECT_FALSE(RemoveMenu(file, 7, MF_BYPOSITION));
    HWND w = MakeWindow();
    SetMenu(w, bar);
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_EQ(GetMenuItemCount(file), -1);  // destroyed with the bar it was attached to
    EXPECT_EQ(GetMenu(w), nullptr);
    // This popup was detached before the bar was destroyed, so it survives and needs its own
    // DestroyMenu; after that its handle is refused.
    EXPECT_EQ(GetMenuItemCount(modes), 1);
    EXPECT_TRUE(DestroyMenu(modes));
    EXPECT_FALSE(DestroyMenu(modes));
    EXPECT_FALSE(AppendMenuA(modes, MF_STRING, 1, "x"));
}

}  // namespace
