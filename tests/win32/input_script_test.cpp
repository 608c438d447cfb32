/*
 * Tests the input script, which turns lines of text into timed window events. The parser tests
 * work on text alone; the ScriptTest cases load a script against a real window and then poll the
 * message queue, which is what delivers the events. Time is counted in presented frames, moved on
 * by host::NotifyPresented or, when nothing is presented, by polling itself. The usual order is to
 * load, clear the fixture's seen list, drain, and compare what the window procedure received.
 */
#include <thread>

#include "platform/host/desktop.h"
#include "platform/host/input_script.h"
#include "platform/host/presenter.h"
#include "platform/host/surface_loss.h"
#include "tests/win32/win32_fixture.h"

namespace {

using host::InputEventKind;

TEST(InputScriptParse, EventsReadInFrameOrderWithTheirArguments) {
    const std::string text =
        "# a comment line\n"
        "10 key F12\n"
        "2 alt RETURN   # toggles full screen\n"
        "\n"
        "2 down left\n"
        "30 command 49810\n"
        "40 size 50 50\n"
        "50 desktop 1024 768 8\n"
        "60 screenshot out dir/held window.bmp\n"
        "70 minimise\n"
        "71 restore\n"
        "72 lose\n";
    std::vector<host::InputEvent> e;
    std::string error;
    ASSERT_TRUE(host::ParseInputScript(text, "s.txt", e, error)) << error;
    // Twelve lines less the comment and the blank one leave ten events. They are ordered by frame,
    // and events of one frame keep their order in the text, so both frame 2 lines come before the
    // frame 10 line that precedes them.
    ASSERT_EQ(e.size(), 10u);
    EXPECT_EQ(e[0].kind, InputEventKind::Alt);  // frame 2, first of its frame
    EXPECT_EQ(e[0].virtualKey, VK_RETURN);
    EXPECT_EQ(e[1].kind, InputEventKind::Down);
    EXPECT_EQ(e[1].virtualKey, VK_LEFT);
    EXPECT_EQ(e[2].frame, 10u);
    EXPECT_EQ(e[2].virtualKey, VK_F12);
    EXPECT_EQ(e[3].values[0], 49810u);
    EXPECT_EQ(e[4].values[1], 50u);
    EXPECT_EQ(e[5].values[2], 8u);
    EXPECT_EQ(e[6].path, "out dir/held window.bmp");
    EXPECT_EQ(e[9].kind, InputEventKind::Lose);
    // Line numbers count from 1 and include comment and blank lines.
    EXPECT_EQ(e[9].line, 12);
}

TEST(InputScriptParse, BadLinesNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The first row has a good line before the bad one, and the event list must still come back
    // empty: a script is taken whole or not at all. The last row is a number too large for 64
    // bits, which must be refused and not wrapped.
    const Case cases[] = {
        {"1 key F12\nx key F12\n", "s.txt:2: bad frame number \"x\""},
        {"5 key NOPE\n", "s.txt:1: unknown key \"NOPE\""},
        {"5 jump\n", "s.txt:1: unknown event \"jump\""},
        {"5\n", "s.txt:1: missing event after the frame number"},
        {"5 size 0 10\n", "s.txt:1: size takes a width and a height of 1 to 32767"},
        {"5 desktop 800 600 15\n",
         "s.txt:1: desktop takes a width and a height of 1 to 16384 and a depth of 8, 16, 24 or 32"},
        {"5 command 70000\n", "s.txt:1: command takes an identifier 0 to 65535"},
        {"5 close now\n", "s.txt:1: close takes no arguments"},
        {"-1 key A\n", "s.txt:1: bad frame number \"-1\""},
        {"99999999999999999999 key A\n", "s.txt:1: bad frame number \"99999999999999999999\""},
    };
    for (const Case& c : cases) {
        std::vector<host::InputEvent> e;
        std::string error;
        EXPECT_FALSE(host::ParseInputScript(c.text, "s.txt", e, error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(e.empty());
    }
}

TEST(InputScriptParse, KeyNames) {
    EXPECT_EQ(host::VirtualKeyByName("SPACE"), VK_SPACE);
    EXPECT_EQ(host::VirtualKeyByName("vk_escape"), VK_ESCAPE);
    EXPECT_EQ(host::VirtualKeyByName("a"), 'A');
    EXPECT_EQ(host::VirtualKeyByName("7"), '7');
    EXPECT_EQ(host::VirtualKeyByName("F1"), VK_F1);
    // Function keys run upward from VK_F1, 0x70, so F24 is 0x70 + 23 = 0x87; numbers outside 1 to
    // 24 give -1.
    EXPECT_EQ(host::VirtualKeyByName("F24"), 0x87);
    EXPECT_EQ(host::VirtualKeyByName("F25"), -1);
    EXPECT_EQ(host::VirtualKeyByName("F0"), -1);
    EXPECT_EQ(host::VirtualKeyByName(""), -1);
}

// Gives each test a shown window with an empty menu bar. SetUp drains the queue before a script is
// loaded, so the messages of showing the window are not mixed with those of the script.
class ScriptTest : public Win32Test {
protected:
    HWND window = nullptr;
    void SetUp() override {
        Win32Test::SetUp();
        window = MakeWindow();
        SetMenu(window, CreateMenu());
        ShowWindow(window, SW_SHOWDEFAULT);
        Drain();
    }
    void Load(const std::string& text) {
        std::string error;
        // ASSERT_TRUE leaves only this helper on a failure; the calling test carries on.
        ASSERT_TRUE(win32host::LoadInputScriptText(text, "test", error)) << error;
    }
    void Drain() {
        MSG msg;
        // Ends once nothing is pending, which relies on the window procedure validating on
        // WM_PAINT; otherwise the paint would come back on every turn.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!TranslateAcceleratorA(window, nullptr, &msg)) DispatchMessageA(&msg);
        }
    }
};

TEST_F(ScriptTest, EventsWaitForTheirPresentedFrame) {
    // Frame 0 needs no presentation, so the first drain delivers SPACE; the Alt event needs two
    // presentations, and after one there must still be nothing.
    Load("0 key SPACE\n2 alt RETURN\n");
    seen.clear();
    Drain();
    EXPECT_EQ(Only({WM_KEYDOWN, WM_KEYUP}), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    seen.clear();
    host::NotifyPresented();
    Drain();
    EXPECT_TRUE(Only({WM_KEYDOWN, WM_SYSKEYDOWN}).empty());
    host::NotifyPresented();
    Drain();
    EXPECT_EQ(Only({WM_SYSKEYDOWN, WM_SYSKEYUP}),
              (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSKEYUP}));
    // Alt's own press is the first message, which puts RETURN at index 1. Bit 29 of lParam is the
    // context code.
    EXPECT_EQ(seen[1].wParam, static_cast<WPARAM>(VK_RETURN));
    EXPECT_NE(seen[1].lParam & (1 << 29), 0);  // Alt is held
}

TEST_F(ScriptTest, HeldKeysShowInKeyState) {
    Load("0 down LEFT\n1 up LEFT\n");
    Drain();
    // Key state changes as messages are taken from the queue, so each check follows a drain.
    EXPECT_NE(GetKeyState(VK_LEFT) & 0x8000, 0);
    host::NotifyPresented();
    Drain();
    EXPECT_EQ(GetKeyState(VK_LEFT) & 0x8000, 0);
}

TEST_F(ScriptTest, IdlePollingAdvancesAHeldProgram) {
    Load("3 close\n");
    // Nothing is presented: the script still reaches frame 3 after about 60 ms of polling.
    const auto start = std::chrono::steady_clock::now();
    MSG msg;
    // The time limit keeps a script that never advances from hanging the test.
    while (IsWindow(window) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_GE(win32host::ScriptFrame(), 3u);
}

TEST_F(ScriptTest, SizeOffersTheProposedRectangleAndFollowsWhatTheProcedureLeft) {
    // The lParam of WM_SIZING points to the proposed outer rectangle, and the procedure may edit
    // it in place. A client width of 50 proposes 50 + 8 = 58, which is raised to 200 here.
    onMessage = [](HWND, UINT m, WPARAM, LPARAM l) {
        if (m != WM_SIZING) return;
        RECT* r = reinterpret_cast<RECT*>(l);
        if (r->right - r->left < 200) r->right = r->left + 200;  // a lower bound, as the shell keeps
    };
    Load("0 size 50 50\n");
    RECT before;
    GetWindowRect(window, &before);
    seen.clear();
    Drain();
    EXPECT_EQ(Only({WM_SIZING, WM_SIZE}), (std::vector<UINT>{WM_SIZING, WM_SIZE}));
    RECT client;
    GetClientRect(window, &client);
    // The bound applies to the outer width, so the client gets 192; the height was not touched and
    // stays as asked.
    EXPECT_EQ(client.right, 200 - 8);
    EXPECT_EQ(client.bottom, 50);
    RECT after;
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

TEST_F(ScriptTest, CommandOpensTheMenuLoopAndPostsTheCommand) {
    // The window's bar has no items, so the command arrives without a menu item that carries its
    // identifier.
    Load("0 command 19804\n");
    seen.clear();
    Drain();
    EXPECT_EQ(Only({WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_COMMAND}),
              (std::vector<UINT>{WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_COMMAND}));
    EXPECT_EQ(seen.back().wParam, 19804u);
}

TEST_F(ScriptTest, DesktopChangeSetsTheModeTellsTheWindowAndRepaints) {
    Load("0 desktop 800 600 8\n");
    seen.clear();
    Drain();
    EXPECT_EQ(host::Desktop::Instance().BitsPerPixel(), 8u);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(Only({WM_DISPLAYCHANGE, WM_PAINT}), (std::vector<UINT>{WM_DISPLAYCHANGE, WM_PAINT}));
    // WM_DISPLAYCHANGE carries the depth in wParam and the width and height in the low and high
    // words of lParam.
    EXPECT_EQ(seen[0].wParam, 8u);
    EXPECT_EQ(LOWORD(seen[0].lParam), 800);
    EXPECT_EQ(HIWORD(seen[0].lParam), 600);
}

// Lives outside the test because the hook lambda captures nothing.
int losses = 0;
TEST_F(ScriptTest, MinimiseRestoreAndLose) {
    losses = 0;
    host::SetLoseSurfacesHook([] { ++losses; });
    Load("0 minimise\n1 restore\n1 lose\n");
    seen.clear();
    Drain();
    EXPECT_TRUE(IsIconic(window));
    EXPECT_EQ(Only({WM_SYSCOMMAND}), (std::vector<UINT>{WM_SYSCOMMAND}));
    host::NotifyPresented();
    Drain();
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(losses, 1);
    // Takes the hook out again so that later tests do not run it.
    host::SetLoseSurfacesHook(nullptr);
}

}  // namespace
