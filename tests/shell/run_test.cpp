// Whole runs of the shell through WinMain on described machines, driven by input scripts: start-up
// failures, silenced failures, re-creations, window sizing, holds, and what a run leaves behind.
#include <string>

#include "platform/ddraw/ddraw_control.h"
#include "platform/win32/host_hooks.h"
#include "tests/shell/shell_fixture.h"

namespace {
// Runs the shell from WinMain to its exit and then checks the callback counts, the boxes, the log
// and the state left in the shell's globals.
class RunTest : public ShellTest {
protected:
    // Ends scripted input first, then lets the base class release the shell and detach its hooks.
    void TearDown() override {
        win32host::StopInputScript();
        ShellTest::TearDown();
    }
    // Loads the script before the shell starts, since WinMain returns only when the run is over.
    // An empty script loads nothing, so such a run must end by an option or a failure.
    int Run(const std::string& commandLine, const std::string& script = "") {
        if (!script.empty()) {
            std::string error;
            EXPECT_TRUE(win32host::LoadInputScriptText(script, "test script", error)) << error;
        }
        // WinMain takes a writable command line, so it gets a local copy that lives until it
        // returns.
        std::string line = commandLine;
        return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
    }
    // Compares the whole text, so a box with anything added or missing does not count.
    bool Shown(const std::string& text) const {
        for (const ShownBox& box : boxes)
            if (box.text == text) return true;
        return false;
    }
};

TEST_F(RunTest, AutomaticExitRendersTwentyOneFrames) {
    EXPECT_EQ(Run("-AUTOKILL_TIME=20"), 0);
    // The run ends once the frame count has passed the limit, not when it reaches it: 20 gives 21
    // frames, and 40 in a later test gives 41.
    EXPECT_EQ(callbacks.renderScene, 21);
    EXPECT_TRUE(Logged("Torlith AUTOKILL : 21 frames elapsed, quitting application\n"));
    EXPECT_EQ(callbacks.endApplication, 1);
    EXPECT_EQ(CountLogged("Torlith : End of program\n"), 1);
    // Each view opened was closed, and the next two checks find no DirectDraw object or video
    // memory still held.
    EXPECT_EQ(callbacks.openViews, 0);
    EXPECT_EQ(ddraw::LiveObjectCount(), 0);
    EXPECT_EQ(ddraw::VideoMemoryInUse(), 0u);
}

TEST_F(RunTest, EightBitDesktopEndsBeforeTheApplication) {
    host::Machine m = TestMachine();
    m.desktopBitsPerPixel = 8;
    UseMachine(m);
    EXPECT_EQ(Run("-AUTOKILL_TIME=5"), 0);
    EXPECT_TRUE(Shown("Can not run program with a color depth of 8\nColor depth must be at least 16 bpp"));
    EXPECT_TRUE(Logged("Torlith *ERROR* : Color depth is lower than 16 bpp.\n"));
    EXPECT_EQ(callbacks.startApplication, 0);
    EXPECT_EQ(callbacks.endApplication, 0);
    // The application had no chance to set its name, so the shell's own name is the caption.
    EXPECT_EQ(boxes.at(0).caption, "Torlith");
}

TEST_F(RunTest, SecondaryWithOneDriverEndsAfterOneEndApplication) {
    EXPECT_EQ(Run("-SECONDARY -AUTOKILL_TIME=5"), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Secondary device has been selected in the User Preferences\nbut no secondary device is available. "
              "Exiting program");
    EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
    // StartApplication has already run here and set this name, unlike in the 8-bit desktop case.
    EXPECT_EQ(boxes[0].caption, "D3DMarivo");
    EXPECT_TRUE(Logged("Torlith *ERROR* : No secondary device exists so it can't be forced On!\n"));
    // The application was started, so it is told to end even though no view was ever opened.
    EXPECT_EQ(callbacks.endApplication, 1);
    EXPECT_EQ(callbacks.initView, 0);
}

TEST_F(RunTest, SilencedInitViewFailureStillShowsTheStartUpBox) {
    // Silences the InitView message, but neither the box nor the log line from WinMain, which
    // report the failed start.
    callbacks.startPreferences |= D3DFE_SILENT_FAILURES;
    callbacks.initViewResult = 0;
    EXPECT_EQ(Run("-AUTOKILL_TIME=5"), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to initialise Direct3D\n");
    EXPECT_FALSE(Logged("Torlith *ERROR* : InitView() failed.\n"));
    EXPECT_TRUE(Logged("Torlith *ERROR* : D3DFEInitialiseDirect3D() failed in Winmain().\n"));
    EXPECT_EQ(callbacks.endApplication, 1);
    EXPECT_EQ(ddraw::LiveObjectCount(), 0);
}

TEST_F(RunTest, FailedFrameShowsItsBoxOnceAndEndsWithCodeZero) {
    callbacks.renderSceneResult = 0;
    EXPECT_EQ(Run(""), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Rendering has failed\nAborting program");
    EXPECT_TRUE(Logged("Torlith : D3DFERender() has failed! Aborting program\n"));
    // The first failed frame stops the loop; no second frame is tried.
    EXPECT_EQ(callbacks.renderScene, 1);
    EXPECT_EQ(callbacks.endApplication, 1);
}

TEST_F(RunTest, PreferencesOverrideBufferOptionAndDepthRequest) {
    // The preferences name both single and triple buffering, and the command line asks for single;
    // the run ends up with three buffers.
    callbacks.startPreferences =
        D3DFE_SINGLE_BUFFER | D3DFE_TRIPLE_BUFFER | D3DFE_ZBUFFER | D3DFE_FRAME_RATE_EVERY_FRAME;
    EXPECT_EQ(Run("-BUFFER=1 -DEPTH=24 -AUTOKILL_TIME=1"), 0);
    EXPECT_EQ(d3dfeRendering.buffering, 3);
    // 24 depth bits, stencil or not: the last such format wins, the 24/8 one listed after 24/0.
    EXPECT_EQ(D3DFECountBits(d3dfeTables.devices[0][d3dfeRendering.device].zFormats[d3dfeRendering.zFormat].dwZBitMask),
              24);
    // Formats 2 and 3 both have 24 depth bits, and the later one is chosen.
    EXPECT_EQ(d3dfeRendering.zFormat, 3);
}

// The client size drops in steps and is not the largest that fits: 720 x 576 could hold 640 x 480
// but gets 512 x 384, and 600 x 480 gets 320 x 240.
TEST_F(RunTest, SmallDesktopsShrinkTheWindow) {
    struct Case {
        DWORD width, height;
        DWORD clientWidth, clientHeight;
    } cases[] = {{1024, 768, 640, 480}, {720, 576, 512, 384}, {600, 480, 320, 240}};
    for (const Case& c : cases) {
        host::Machine m = TestMachine();
        m.desktopWidth = c.width;
        m.desktopHeight = c.height;
        // Also resets the shell, so each run starts without the window size of the one before.
        UseMachine(m);
        EXPECT_EQ(Run("-AUTOKILL_TIME=1"), 0) << c.width;
        EXPECT_EQ(d3dfeWindow.maxWidth, c.width);
        EXPECT_EQ(d3dfeWindow.width, c.clientWidth) << c.width;
        EXPECT_EQ(d3dfeWindow.height, c.clientHeight) << c.width;
    }
}

TEST_F(RunTest, ThousandFullScreenTogglesLeaveNothingBehind) {
    std::string script;
    // Toggles at steps 2, 4 and so on up to 2000, which leaves a step between them; Escape follows
    // at 2003.
    for (int i = 1; i <= 1000; ++i) script += std::to_string(2 * i) + " alt RETURN\n";
    script += "2003 key ESCAPE\n";
    EXPECT_EQ(Run("", script), 0);
    // One view at start-up and one for each of the 1000 toggles. The even number of toggles ends
    // back in the window.
    EXPECT_EQ(callbacks.initView, 1001);
    EXPECT_EQ(callbacks.closeView, 1001);
    EXPECT_EQ(callbacks.openViews, 0);
    EXPECT_EQ(d3dfeRendering.fullScreen, 0);
    EXPECT_EQ(ddraw::LiveObjectCount(), 0);
    EXPECT_EQ(ddraw::VideoMemoryInUse(), 0u);
}

TEST_F(RunTest, DraggingKeepsTheMinimumSize) {
    // The drag to 50 x 50 is raised to 128 on each side; the log line checked below shows that
    // size with the desktop's 16 bits.
    EXPECT_EQ(Run("", "5 size 50 50\n10 key TAB\n12 key ESCAPE\n"), 0);
    EXPECT_EQ(d3dfeWindow.width, 128u);
    EXPECT_EQ(d3dfeWindow.height, 128u);
    EXPECT_TRUE(Logged("128x128x16  Z     ")) << log;
}

TEST_F(RunTest, FixedWindowSizeIgnoresDragging) {
    callbacks.startPreferences |= D3DFE_FIXED_WINDOW_SIZE;
    EXPECT_EQ(Run("", "5 size 300 200\n12 key ESCAPE\n"), 0);
    // The starting size is still in force after the drag to 300 x 200.
    EXPECT_EQ(d3dfeWindow.width, 640u);
    EXPECT_EQ(d3dfeWindow.height, 480u);
}

TEST_F(RunTest, MinimisedWindowIsNotRendered) {
    EXPECT_EQ(Run("-AUTOKILL_TIME=40", "5 minimise\n30 restore\n"), 0);
    EXPECT_EQ(callbacks.renderedWhileHeld, 0);
    // Steps spent minimised do not count as frames, so the automatic exit still comes after 40 + 1
    // rendered ones.
    EXPECT_EQ(callbacks.renderScene, 41);
    EXPECT_TRUE(Logged("Torlith AUTOKILL : 41 frames elapsed"));
}

TEST_F(RunTest, LostSurfacesAreRestoredAndRenderingGoesOn) {
    EXPECT_EQ(Run("-AUTOKILL_TIME=20", "5 lose\n"), 0);
    // The same 21 frames as an undisturbed run, so losing the surfaces neither ends the run nor
    // costs a counted frame.
    EXPECT_TRUE(Logged("Torlith AUTOKILL : 21 frames elapsed"));
    EXPECT_TRUE(boxes.empty());
}
}  // namespace
