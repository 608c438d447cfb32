// Where the window goes: centred on the desktop, and at its corner when it is larger, whatever size the
// command line asked for.
#include <cstdint>
#include <string>

#include "platform/win32/host_hooks.h"
#include "shell/shell_window.h"
#include "tests/shell/shell_fixture.h"

namespace {

class WindowPlacementTest : public ShellTest {
protected:
    void TearDown() override {
        win32host::StopInputScript();
        ShellTest::TearDown();
    }
};

TEST_F(WindowPlacementTest, CentredOnTheDesktopOrAtItsCorner) {
    struct Case {
        DWORD width, height;
        DWORD left, top;
    } cases[] = {
        {640, 480, 192, 144},
        {1024, 720, 0, 38},  // a client top of 24 goes down to 38
        {2000, 2000, 0, 38},
        {0xFFFFFFFFu, 0x80000000u, 0, 38},
    };
    ShellWindow& w = d3dfeWindow;
    for (const Case& c : cases) {
        d3dfeDesktop.width = 1024;
        d3dfeDesktop.height = 768;
        w.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
        w.width = c.width;
        w.height = c.height;
        D3DFEComputeWindowRect();
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(w.clientLeft, c.left);
        EXPECT_EQ(w.clientTop, c.top);
        // The frame around the client area: 4 pixels a side, the caption and the menu bar above.
        EXPECT_EQ(w.x, static_cast<int>(c.left) - 4);
        EXPECT_EQ(w.y, static_cast<int>(c.top) - 42);
        EXPECT_EQ(w.frameExtraWidth, 8);
        EXPECT_EQ(w.frameExtraHeight, 46);
        EXPECT_GT(w.outerWidth, 8);
        EXPECT_GT(w.outerHeight, 46);
    }
}

TEST_F(WindowPlacementTest, AWindowLargerThanTheDesktopStartsAtItsCornerWithTheDesktopsSize) {
    for (const char* line :
         {"-WIDTH=2000 -HEIGHT=2000 -AUTOKILL_TIME=2", "-WIDTH=99999999999 -HEIGHT=99999999999 -AUTOKILL_TIME=2"}) {
        SCOPED_TRACE(line);
        UseMachine(TestMachine());
        log.clear();
        std::string commandLine = line;
        EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT), 0);
        EXPECT_EQ(d3dfeWindow.width, 1024u);
        EXPECT_EQ(d3dfeWindow.height, 768u);
        EXPECT_EQ(d3dfeWindow.clientLeft, 0u);
        EXPECT_EQ(d3dfeWindow.clientTop, 38u);
        EXPECT_EQ(d3dfeWindow.outerWidth, 1024 + 8);
        EXPECT_TRUE(Logged("Torlith AUTOKILL : 3 frames elapsed, quitting application\n"));
    }
}

}  // namespace
