// A real window's input reaching the main window: the menu bar with keys and mouse, the client area's mouse,
// sizing, minimising, focus and closing; and the menus as the window draws them.
#include <algorithm>
#include <string>

#include "platform/host/presenter.h"
#include "tests/win32/win32_fixture.h"

namespace {

using host::WindowEvent;
using K = host::WindowEventKind;

constexpr UINT kCapture = 19803, kExit = 19802, kFullScreen = 49809, kMode0 = 49810, kMode1 = 49811, kDeep = 777;
constexpr int kBar = 19;
// Bar items are their text in the UI font plus 6 pixels each side: "File" [0, 31), "Modes" [31, 80).
constexpr int kModesX = 50;
// Popup rows: 3 pixels of frame, 17 an item, 9 a separator.
constexpr int RowY(int items, int separators) { return kBar + 3 + items * 17 + separators * 9 + 8; }

WindowEvent Key(int vk, bool down, bool alt = false) {
    WindowEvent e;
    e.kind = K::Key;
    e.virtualKey = vk;
    e.down = down;
    e.alt = alt;
    return e;
}

WindowEvent Mouse(K kind, int x, int y, int button = 0) {
    WindowEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    return e;
}

class WindowInputTest : public Win32Test {
protected:
    HWND window = nullptr;
    HMENU bar = nullptr, file = nullptr, modes = nullptr, sub = nullptr;

    void SetUp() override {
        Win32Test::SetUp();
        window = MakeWindow();
        bar = CreateMenu();
        file = CreatePopupMenu();
        modes = CreatePopupMenu();
        sub = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, kCapture, "&Screen capture\tF12");
        AppendMenuA(file, MF_POPUP, reinterpret_cast<std::uintptr_t>(sub), "&More");
        AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(file, MF_STRING, kExit, "&Exit\tAlt+F4");
        AppendMenuA(sub, MF_STRING, kDeep, "&Deep");
        AppendMenuA(modes, MF_STRING | MF_CHECKED, kFullScreen, "&Full Screen\tAlt+Enter");
        AppendMenuA(modes, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(modes, MF_STRING | MF_GRAYED, kMode0, "640x480x16");
        AppendMenuA(modes, MF_STRING, kMode1, "800x600x16");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<std::uintptr_t>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<std::uintptr_t>(modes), "&Modes");
        SetMenu(window, bar);
        ShowWindow(window, SW_SHOWDEFAULT);
        Drain();
        seen.clear();
    }
    void Drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    void Deliver(std::initializer_list<WindowEvent> events) {
        for (const WindowEvent& e : events) win32host::DeliverWindowEvent(e);
        Drain();
    }
    void Press(int vk, bool alt = false) { Deliver({Key(vk, true, alt), Key(vk, false, alt)}); }
    std::vector<WPARAM> Commands() const {
        std::vector<WPARAM> c;
        for (const Seen& s : seen)
            if (s.message == WM_COMMAND) c.push_back(s.wParam);
        return c;
    }
    bool KeySeen(int vk) const {
        return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) {
            return (s.message == WM_KEYDOWN || s.message == WM_SYSKEYDOWN) && s.wParam == static_cast<WPARAM>(vk);
        });
    }
    // The view as the window would show it, drawn: bar and open menus over a black picture.
    std::vector<std::uint32_t> Draw(int* width, int* height) {
        const host::WindowView view = win32host::MainWindowView();
        *width = static_cast<int>(view.picture.right - view.picture.left);
        *height = static_cast<int>(view.picture.bottom - view.picture.top) + (view.fullScreen ? 0 : view.barHeight);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height), 0);
        if (view.paintOverlay) view.paintOverlay(pixels.data(), *width, *height);
        return pixels;
    }
};

TEST_F(WindowInputTest, AltAloneThenArrowsAndReturnPickAnItemAfterTheLoopEnds) {
    Deliver({Key(VK_MENU, true, true), Key(VK_MENU, false, true)});
    EXPECT_EQ(Only({WM_ENTERMENULOOP, WM_INITMENU}), (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU}));
    Press(VK_RIGHT);   // Modes highlighted
    Press(VK_DOWN);    // its popup opens on Full Screen
    Press(VK_DOWN);    // over the separator to the greyed mode
    Press(VK_RETURN);  // a greyed item does nothing
    EXPECT_TRUE(Commands().empty());
    Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_EQ(Only({WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}),
              (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}));
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{kMode1}));
    // The menu took the keys: the window heard none of them go down.
    EXPECT_FALSE(KeySeen(VK_RIGHT) || KeySeen(VK_DOWN) || KeySeen(VK_RETURN));
}

TEST_F(WindowInputTest, EscapeStepsBackOneLevelAtATimeAndThenReachesTheWindow) {
    Deliver({Key(VK_MENU, true, true), Key('F', true, true), Key('F', false, true), Key(VK_MENU, false, true)});
    EXPECT_GE(GetKeyState(VK_MENU), 0) << "Alt went up for the window too";
    Press('M');  // File's "&More" opens its submenu
    EXPECT_EQ(Only({WM_INITMENUPOPUP}).size(), 2u);
    Press(VK_ESCAPE);  // closes More
    Press(VK_ESCAPE);  // closes File
    EXPECT_TRUE(Only({WM_EXITMENULOOP}).empty());
    Press(VK_ESCAPE);  // leaves the menu
    EXPECT_EQ(Only({WM_EXITMENULOOP}).size(), 1u);
    EXPECT_FALSE(KeySeen(VK_ESCAPE));
    Press(VK_ESCAPE);
    EXPECT_TRUE(KeySeen(VK_ESCAPE));
    EXPECT_TRUE(Commands().empty());
}

TEST_F(WindowInputTest, AltKeysThatAreNotMnemonicsAndF10) {
    callDefault = false;  // Alt+F4 would close the window
    struct Case {
        int vk;
        bool reachesWindow;
    };
    for (const Case& c : {Case{VK_F4, true}, Case{VK_RETURN, true}, Case{'Q', true}, Case{'M', false}}) {
        seen.clear();
        Deliver({Key(VK_MENU, true, true), Key(c.vk, true, true), Key(c.vk, false, true), Key(VK_MENU, false, true)});
        EXPECT_EQ(KeySeen(c.vk), c.reachesWindow) << c.vk;
        // Alt did not stand alone, so no key but the mnemonic opened the menu.
        EXPECT_EQ(Only({WM_ENTERMENULOOP}).size(), c.reachesWindow ? 0u : 1u) << c.vk;
        if (!c.reachesWindow) Press(VK_F10);  // F10 leaves the menu as it enters it
    }
    seen.clear();
    Press(VK_F10);
    EXPECT_EQ(Only({WM_ENTERMENULOOP}).size(), 1u);
    EXPECT_FALSE(KeySeen(VK_F10));
    Press(VK_MENU, true);
    EXPECT_EQ(Only({WM_EXITMENULOOP}).size(), 1u);
}

TEST_F(WindowInputTest, ClickOpensAPopupAndReleaseOnAnItemPicksIt) {
    Deliver({Mouse(K::MouseDown, kModesX, 8), Mouse(K::MouseUp, kModesX, 8)});
    EXPECT_EQ(Only({WM_ENTERMENULOOP, WM_INITMENUPOPUP}), (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP}));
    // Hovering a greyed item and releasing there picks nothing.
    Deliver({Mouse(K::MouseMove, kModesX + 10, RowY(1, 1)), Mouse(K::MouseDown, kModesX + 10, RowY(1, 1)),
             Mouse(K::MouseUp, kModesX + 10, RowY(1, 1))});
    EXPECT_TRUE(Commands().empty());
    Deliver({Mouse(K::MouseMove, kModesX + 10, RowY(0, 0)), Mouse(K::MouseUp, kModesX + 10, RowY(0, 0))});
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{kFullScreen}));
    EXPECT_TRUE(Only({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
}

TEST_F(WindowInputTest, HoveringASubmenuOpensItAndAClickElsewhereClosesTheMenu) {
    Deliver({Mouse(K::MouseDown, 10, 8), Mouse(K::MouseMove, 20, RowY(1, 0))});
    EXPECT_EQ(Only({WM_INITMENUPOPUP}).size(), 2u);
    EXPECT_EQ(seen.back().wParam, reinterpret_cast<WPARAM>(sub));
    Deliver({Mouse(K::MouseDown, 600, 400)});
    EXPECT_EQ(Only({WM_EXITMENULOOP}).size(), 1u);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(Only({WM_LBUTTONDOWN}).empty());  // the click that closed the menu is the menu's
    // Outside the menu the client area gets the mouse in its own coordinates.
    Deliver({Mouse(K::MouseDown, 600, 400), Mouse(K::MouseMove, 610, 405), Mouse(K::MouseUp, 610, 405, 0)});
    ASSERT_EQ(Only({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
    const auto down = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.message == WM_LBUTTONDOWN; });
    EXPECT_EQ(down->lParam, MAKELPARAM(600, 400 - kBar));
    EXPECT_EQ(down->wParam, MK_LBUTTON);
}

TEST_F(WindowInputTest, AMenuBarRebuiltWhileOpenEndsTheLoopInPairs) {
    Deliver({Mouse(K::MouseDown, kModesX, 8)});
    HMENU other = CreateMenu();
    AppendMenuA(other, MF_STRING, 5, "&Other");
    DestroyMenu(bar);
    SetMenu(window, other);
    Press(VK_DOWN);
    EXPECT_EQ(Only({WM_ENTERMENULOOP, WM_EXITMENULOOP}), (std::vector<UINT>{WM_ENTERMENULOOP, WM_EXITMENULOOP}));
    EXPECT_TRUE(KeySeen(VK_DOWN));  // the loop was over: the key is the window's
    // A command item straight on the bar is picked by its click.
    seen.clear();
    Deliver({Mouse(K::MouseDown, 10, 8), Mouse(K::MouseUp, 10, 8)});
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{5}));
}

TEST_F(WindowInputTest, SizingMinimisingFocusAndClosing) {
    onMessage = [](HWND, UINT m, WPARAM, LPARAM l) {
        if (m != WM_SIZING) return;
        RECT* r = reinterpret_cast<RECT*>(l);
        r->bottom = std::max(r->bottom, r->top + 150);  // a lower bound, as the shell keeps
    };
    WindowEvent size;
    size.kind = K::Resize;
    size.width = 300;
    size.height = 50;
    Deliver({size});
    EXPECT_EQ(Only({WM_SIZING, WM_SIZE}), (std::vector<UINT>{WM_SIZING, WM_SIZE}));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_GT(client.bottom, 50);
    EXPECT_EQ(win32host::MainWindowView().picture.right - win32host::MainWindowView().picture.left, 300);

    struct Case {
        K kind;
        bool down;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {{K::Minimise, false, WM_SYSCOMMAND, SC_MINIMIZE},
                          {K::Restore, false, WM_SYSCOMMAND, SC_RESTORE},
                          {K::Activate, false, WM_ACTIVATEAPP, FALSE},
                          {K::Activate, true, WM_ACTIVATEAPP, TRUE},
                          {K::Close, false, WM_SYSCOMMAND, SC_CLOSE}};
    for (const Case& c : cases) {
        seen.clear();
        WindowEvent e;
        e.kind = c.kind;
        e.down = c.down;
        Deliver({e});
        const auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.message == c.message; });
        ASSERT_NE(it, seen.end()) << static_cast<int>(c.kind);
        EXPECT_EQ(it->wParam, c.wParam) << static_cast<int>(c.kind);
        if (c.kind == K::Minimise) {
            EXPECT_TRUE(IsIconic(window));
            EXPECT_TRUE(win32host::MainWindowView().iconic);
        }
        if (c.kind == K::Restore) {
            EXPECT_FALSE(IsIconic(window));
        }
    }
}

TEST_F(WindowInputTest, LosingTheFocusClosesAnOpenMenu) {
    Deliver({Mouse(K::MouseDown, kModesX, 8)});
    WindowEvent lost;
    lost.kind = K::Activate;
    Deliver({lost});
    EXPECT_EQ(Only({WM_EXITMENULOOP, WM_ACTIVATEAPP}), (std::vector<UINT>{WM_EXITMENULOOP, WM_ACTIVATEAPP}));
}

TEST_F(WindowInputTest, TheBarAndAnOpenPopupAreDrawnOverTheView) {
    int w = 0, h = 0;
    std::vector<std::uint32_t> px = Draw(&w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480 + kBar);
    auto at = [&](int x, int y) {
        return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    };
    EXPECT_EQ(at(600, 10), 0xC0C0C0u);  // the bar's face
    EXPECT_EQ(at(600, 30), 0u);         // the picture under it is left alone
    const auto ink = [&](int x0, int y0, int x1, int y1, std::uint32_t colour) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) == colour;
        return n;
    };
    EXPECT_GT(ink(36, 1, 78, 18, 0x000000u), 20);  // "Modes" in black

    Deliver({Mouse(K::MouseDown, kModesX, 8), Mouse(K::MouseMove, kModesX + 10, RowY(2, 1))});
    px = Draw(&w, &h);
    const int checkY = RowY(0, 0), greyY = RowY(1, 1), hotY = RowY(2, 1);
    EXPECT_EQ(at(kModesX + 100, hotY), 0x000080u);                 // the hot item's highlight
    EXPECT_GT(ink(36, hotY - 5, 180, hotY + 5, 0xFFFFFFu), 20);    // with white text
    EXPECT_GT(ink(40, checkY - 6, 50, checkY + 6, 0x000000u), 8);  // the check mark
    EXPECT_GT(ink(50, greyY - 6, 140, greyY + 6, 0x808080u), 20);  // greyed text: grey with a white emboss
    EXPECT_GT(ink(50, greyY - 6, 140, greyY + 6, 0xFFFFFFu), 20);
    EXPECT_EQ(at(kModesX + 40, RowY(4, 1) + 20), 0u);  // below the popup, the picture again
}

TEST_F(WindowInputTest, InFullScreenTheBarShowsOnlyWhileTheMenuIsOpen) {
    host::SetExclusiveFullScreen(true);
    const host::WindowView view = win32host::MainWindowView();
    EXPECT_TRUE(view.fullScreen);
    EXPECT_EQ(view.picture.right, 1024);  // the whole desktop of the default machine
    EXPECT_EQ(view.picture.bottom, 768);
    int w = 0, h = 0;
    std::vector<std::uint32_t> px = Draw(&w, &h);
    EXPECT_EQ(h, 768);
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](std::uint32_t p) { return p == 0; }));
    Deliver({Mouse(K::MouseDown, kModesX, 8)});  // the bar's place still opens it
    EXPECT_EQ(Only({WM_ENTERMENULOOP}).size(), 1u);
    px = Draw(&w, &h);
    EXPECT_EQ(px[10 * static_cast<std::size_t>(w) + 600], 0xC0C0C0u);
}

}  // namespace
