/*
 * Checks how accelerator tables turn key messages into commands, and how tables are copied and
 * destroyed. The fixture makes a window and a two-entry table, and Translate feeds one message
 * through TranslateAcceleratorA, then searches the messages the window has seen for the resulting
 * WM_COMMAND.
 */
#include <vector>

#include "tests/win32/win32_fixture.h"

namespace {

constexpr WORD kFullScreen = 49809, kExit = 19802;

class AcceleratorTest : public Win32Test {
protected:
    HWND window = nullptr;
    HACCEL table = nullptr;
    void SetUp() override {
        Win32Test::SetUp();
        window = MakeWindow();
        ACCEL entries[] = {{FALT | FVIRTKEY, VK_RETURN, kFullScreen}, {FVIRTKEY, VK_ESCAPE, kExit}};
        table = CreateAcceleratorTableA(entries, 2);
        ASSERT_NE(table, nullptr);
    }
    // Translates one key message; returns the command sent, 0 for none.
    WORD Translate(UINT message, WPARAM key, LPARAM lParam, int* translated) {
        // Messages of an earlier call would otherwise be found first and reported as this call's
        // command.
        seen.clear();
        MSG m{window, message, key, lParam, 0, {}};
        *translated = TranslateAcceleratorA(window, table, &m);
        for (const Seen& s : seen)
            if (s.message == WM_COMMAND) return LOWORD(s.wParam);
        return 0;
    }
};

TEST_F(AcceleratorTest, AltEnterNeedsAltAndEnterAloneIsNotTaken) {
    struct Case {
        UINT message;
        WPARAM key;
        LPARAM lParam;
        WORD command;
    };
    // In lParam, the low 1 is the repeat count and bit 29 says that Alt is held down.
    const Case cases[] = {
        {WM_SYSKEYDOWN, VK_RETURN, 1 | (1 << 29), kFullScreen},  // Alt+Enter
        {WM_KEYDOWN, VK_RETURN, 1, 0},                           // Enter alone
        {WM_KEYDOWN, VK_ESCAPE, 1, kExit},
        {WM_SYSKEYDOWN, VK_ESCAPE, 1 | (1 << 29), 0},  // Alt+Escape is another key
        {WM_KEYUP, VK_ESCAPE, 1, 0},                   // key-ups are never taken
    };
    for (const Case& c : cases) {
        int translated = -1;
        EXPECT_EQ(Translate(c.message, c.key, c.lParam, &translated), c.command) << c.message << " " << c.key;
        EXPECT_EQ(translated != 0, c.command != 0) << c.message << " " << c.key;
    }
}

TEST_F(AcceleratorTest, CommandCarriesTheAcceleratorMarkAndAGreyedItemSwallowsIt) {
    int translated = 0;
    EXPECT_EQ(Translate(WM_KEYDOWN, VK_ESCAPE, 1, &translated), kExit);
    // A high word of 1 marks a command that came from an accelerator; a menu choice has 0.
    EXPECT_EQ(HIWORD(seen.back().wParam), 1);
    HMENU bar = CreateMenu(), file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING | MF_GRAYED, kExit, "&Exit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<std::uintptr_t>(file), "&File");
    SetMenu(window, bar);
    // The greyed item has the same id as the Escape entry, so no command arrives, yet the key
    // still counts as translated.
    EXPECT_EQ(Translate(WM_KEYDOWN, VK_ESCAPE, 1, &translated), 0);
    EXPECT_EQ(translated, 1);
}

TEST_F(AcceleratorTest, CopyReportsTheCountAndCopiesAtMostWhatIsAsked) {
    for (int n : {43, 44}) {
        std::vector<ACCEL> entries(static_cast<std::size_t>(n));
        // Keys repeat after 26 entries, but each command is i + 1 and so shows which entry was
        // copied: out[9] must hold 10.
        for (int i = 0; i < n; ++i)
            entries[static_cast<std::size_t>(i)] = {FVIRTKEY, static_cast<WORD>('A' + i % 26),
                                                    static_cast<WORD>(i + 1)};
        HACCEL t = CreateAcceleratorTableA(entries.data(), n);
        // With no buffer and a size of 0, the call returns the number of entries.
        EXPECT_EQ(CopyAcceleratorTableA(t, nullptr, 0), n);
        std::vector<ACCEL> out(50, ACCEL{0, 0, 0});
        EXPECT_EQ(CopyAcceleratorTableA(t, out.data(), 10), 10);
        EXPECT_EQ(out[9].cmd, 10);
        EXPECT_EQ(out[10].cmd, 0);  // nothing past what was asked
        EXPECT_EQ(CopyAcceleratorTableA(t, out.data(), 50), n);
        EXPECT_TRUE(DestroyAcceleratorTable(t));
        // The first call ended the handle, so a second one must fail.
        EXPECT_FALSE(DestroyAcceleratorTable(t));
    }
    EXPECT_EQ(CreateAcceleratorTableA(nullptr, 3), nullptr);
}

}  // namespace
