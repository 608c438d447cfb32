// Set-up, release and frames on a real window of the stand-in: surfaces by mode, the depth buffer's
// memory, the automatic exit, lost surfaces, the frame-rate tick and silenced failures.
#include <string>

#include <vector>
#include "platform/host/desktop.h"
#include "tests/common/shell_main_window.h"
#include "tests/shell/allocation_counter.h"

#include "tests/shell/shell_fixture.h"

namespace {
// Takes Direct3D through set-up, drawing and release on a window of the host platform, then reads
// the global objects, counters, log and callback counts to see what each stage left behind. Tests
// that draw must set up first, and those that set up more than once release in between. Other
// tests skip Direct3D and call the timer, sizing or command handlers directly with the globals
// filled in by hand. Release may run again at the end of a test that has already released, so it
// has to be harmless when repeated.
class FrameTest : public ShellTest {
protected:
    // The tables must be filled before a test can set up Direct3D, which takes its default mode
    // from them. A missing window is a fatal failure, so the test body is not run without one.
    void SetUp() override {
        ShellTest::SetUp();
        Enumerate();
        ASSERT_NE(CreateShellMainWindow(d3dfeIdentity.caption), nullptr);
    }
    // Releases Direct3D while the window still exists, then destroys the window. The handle is
    // tested first because the automatic exit destroys the window by itself.
    void TearDown() override {
        D3DFEReleaseAll();
        if (IsWindow(d3dfeWindow.handle)) DestroyWindow(d3dfeWindow.handle);
        ShellTest::TearDown();
    }
    // Sets up driver 0 in its default mode. Device 0 is the software device here; pass the default
    // device to get hardware.
    int SetUpDirect3D(int fullScreen, int buffering, int zBuffer, int device) {
        return D3DFEInitialiseDirect3D(0, fullScreen, d3dfeTables.drivers[0].defaultMode, zBuffer, buffering, device,
                                       0);
    }
    static DDSURFACEDESC2 Describe(IDirectDrawSurface7* surface) {
        DDSURFACEDESC2 desc{};
        // DirectDraw checks the size member to tell which structure it was given, so it must be
        // set before the call. The result is not looked at: a failed call would leave the zeros.
        desc.dwSize = sizeof desc;
        surface->GetSurfaceDesc(&desc);
        return desc;
    }
};

TEST_F(FrameTest, WindowModeHasASeparateBackBufferAndAClipper) {
    const int hal = D3DFEDefaultDevice(0);
    // Triple buffering is asked for on purpose. In a window it makes no flipping chain: a single
    // off-screen surface of the window's size is expected, with a clipper for the copy to the
    // screen.
    ASSERT_EQ(SetUpDirect3D(0, 3, 1, hal), 1) << log;
    EXPECT_TRUE(
        Logged("*******************************\n** Torlith Initialising D3D **\n*******************************\n"));
    ASSERT_NE(d3dfeObjects.backBuffer, nullptr);
    const DDSURFACEDESC2 back = Describe(d3dfeObjects.backBuffer);
    EXPECT_EQ(back.dwWidth, 640u);
    EXPECT_EQ(back.dwHeight, 480u);
    EXPECT_TRUE(back.ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN);
    EXPECT_NE(d3dfeObjects.clipper, nullptr);
    ASSERT_NE(d3dfeObjects.zBuffer, nullptr);
    EXPECT_TRUE(Describe(d3dfeObjects.zBuffer).ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) << "hardware device";
    EXPECT_EQ(callbacks.initView, 1);
    EXPECT_EQ(d3dfeRun.active, 1);
    EXPECT_EQ(d3dfeRun.suspended, 0);
    EXPECT_EQ(d3dfeRun.viewInitialised, 1);
    D3DFEReleaseAll();
    // The view was initialised once and is closed once; the second release in the tear-down finds
    // nothing left to close.
    EXPECT_EQ(callbacks.closeView, 1);
    EXPECT_EQ(d3dfeObjects.directDraw, nullptr);
    EXPECT_EQ(d3dfeMenus.bar, nullptr);
}

TEST_F(FrameTest, FullScreenChainsByBufferingMode) {
    struct Case {
        int buffering;
        // Single buffering draws without a separate back buffer; double and triple get one.
        bool backBuffer;
    } cases[] = {{1, false}, {2, true}, {3, true}};
    for (const Case& c : cases) {
        ASSERT_EQ(SetUpDirect3D(1, c.buffering, 1, 0), 1) << log;
        EXPECT_EQ(d3dfeObjects.backBuffer != nullptr, c.backBuffer) << c.buffering;
        EXPECT_EQ(d3dfeObjects.clipper, nullptr);
        EXPECT_TRUE(Describe(d3dfeObjects.zBuffer).ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY) << "software device";
        if (c.buffering > 1) {
            // The front surface is not counted, so double buffering reports 1 back buffer and
            // triple reports 2.
            EXPECT_EQ(Describe(d3dfeObjects.primarySurface).dwBackBufferCount, static_cast<DWORD>(c.buffering - 1));
        }
        EXPECT_EQ(D3DFERender(), 1) << log;
        // The next case builds its own surfaces, so those of this one have to go first.
        D3DFEReleaseAll();
    }
}

TEST_F(FrameTest, ReleaseOnAnEmptyStateOnlyResetsCounters) {
    d3dfeRun.active = true;
    // Made-up leftovers with no Direct3D behind them. Release must bring the count to 0 and the
    // format index to -1, and must not call the view's close function, as no view was initialised.
    d3dfeTextures.count = 3;
    d3dfeTextures.opaqueFormat = 2;
    D3DFEReleaseAll();
    D3DFEReleaseAll();
    EXPECT_EQ(d3dfeRun.active, 0);
    EXPECT_EQ(d3dfeTextures.count, 0);
    EXPECT_EQ(d3dfeTextures.opaqueFormat, -1);
    EXPECT_EQ(callbacks.closeView, 0);
}

TEST_F(FrameTest, AutomaticExitAfterTheLastFrame) {
    ASSERT_EQ(SetUpDirect3D(0, 2, 0, 0), 1) << log;
    d3dfeAutomation.autoKill = true;
    d3dfeAutomation.autoKillFrames = 20;
    int frames = 0;
    while (d3dfeRun.active) {
        ASSERT_EQ(D3DFERender(), 1) << log;
        // The call that ends the program also returns 1 but draws no scene, so it is not counted.
        // With the limit at 20, frames 0 to 20 are drawn, which makes 21, and the next call quits.
        if (d3dfeRun.active) ++frames;
        // Stops the loop if the exit never comes.
        ASSERT_LT(frames, 100);
    }
    EXPECT_EQ(frames, 21);
    EXPECT_EQ(callbacks.renderScene, 21);
    EXPECT_TRUE(Logged("Torlith AUTOKILL : 21 frames elapsed, quitting application\n"));
    EXPECT_EQ(callbacks.closeView, 1);
    EXPECT_FALSE(IsWindow(d3dfeWindow.handle));
}

TEST_F(FrameTest, LostSurfacesAreRestored) {
    ASSERT_EQ(SetUpDirect3D(0, 2, 1, D3DFEDefaultDevice(0)), 1) << log;
    host::Desktop::Instance().SetMode(1024, 768, 16);  // every surface made before is lost
    EXPECT_EQ(d3dfeObjects.primarySurface->IsLost(), DDERR_SURFACELOST);
    // One call both restores the surfaces and reports success; the caller does not have to notice
    // the loss.
    EXPECT_EQ(D3DFERender(), 1) << log;
    EXPECT_EQ(d3dfeObjects.primarySurface->IsLost(), DD_OK);
    EXPECT_EQ(d3dfeObjects.backBuffer->IsLost(), DD_OK);
}

TEST_F(FrameTest, FramesAllocateNothing) {
    if (AllocationCount() < 0) GTEST_SKIP() << "allocations are not counted in this build";
    d3dfePresentation.clearEnabled = true;
    ASSERT_EQ(SetUpDirect3D(0, 2, 1, D3DFEDefaultDevice(0)), 1) << log;
    // The first frame runs before counting starts, so anything allocated once on first use is left
    // out and the ten that follow show the steady state.
    ASSERT_EQ(D3DFERender(), 1);
    const long before = AllocationCount();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(D3DFERender(), 1);
    EXPECT_EQ(AllocationCount() - before, 0);
}

TEST_F(FrameTest, InfoLineShowsNoRateBeforeTheFirstMeasurement) {
    d3dfeRendering.fullScreen = false;
    d3dfeRendering.zBufferOn = false;
    d3dfeDesktop.depth = 32;
    // Clears the measured flag as well as the counts, which is what makes the line show a
    // placeholder instead of a number.
    d3dfeFrames = FrameCounters{};
    log.clear();
    D3DFEWindowProc(d3dfeWindow.handle, WM_COMMAND, D3DFE_CMD_SHOW_INFO, 0);
    EXPECT_EQ(log, "640x480x32        \xE2\x80\x93 fps\n");
    // The per-frame meter has no rate at its first frame, where one frame's blink once read as millions.
    EXPECT_EQ(D3DFECounterFrameRate(), 0u);
    // The first call only marks the starting time. A rate needs two readings, so the flag goes up
    // with the second call.
    EXPECT_FALSE(d3dfeFrames.rateMeasured);
    D3DFECounterFrameRate();
    EXPECT_TRUE(d3dfeFrames.rateMeasured);
}

TEST(FrameRateMeter, RatesOnlyClosedPeriods) {
    struct Reading {
        std::int64_t now;
        // A running total, not the frames of one period; the meter takes the difference itself.
        std::uint64_t frames;
        bool closes;
        double rate;
    };
    // In the first case the reading at 600 closes 500 ticks with 10 frames, 10 * 1000 / 500 = 20 a
    // second. At 1000 only 400 ticks have passed, so 20 stands; at 1100 there are 5 frames in 500
    // ticks, giving 10. With a period of zero, 1 frame in 10 ticks gives 100, and 1 frame in no
    // time is counted as one tick, giving 1000.
    const struct {
        double period;
        std::vector<Reading> readings;
    } cases[] = {
        // Half a second of a 1000-tick clock: the first reading starts, a period closes at 500 ticks or more.
        {0.5,
         {{100, 0, false, 0}, {400, 3, false, 0}, {600, 10, true, 20}, {1000, 10, false, 20}, {1100, 15, true, 10}}},
        // Every reading after the first, and a clock that did not move counts one tick.
        {0.0, {{5, 0, false, 0}, {15, 1, true, 100}, {15, 2, true, 1000}}},
    };
    for (const auto& c : cases) {
        FrameRateMeter meter(c.period);
        EXPECT_FALSE(meter.HasRate());
        for (const Reading& r : c.readings) {
            EXPECT_EQ(meter.Read(r.now, 1000, r.frames), r.closes) << r.now;
            EXPECT_DOUBLE_EQ(meter.Rate(), r.rate) << r.now;
        }
    }
    FrameRateMeter stopped(0.5);
    EXPECT_FALSE(stopped.Read(0, 0, 0));  // no clock: never a rate
    EXPECT_FALSE(stopped.Read(9999, 0, 50));
    EXPECT_FALSE(stopped.HasRate());
}

TEST_F(FrameTest, InfoLineReadsAsDocumented) {
    // In full screen the size and depth come from the mode table, and the depth buffer and double
    // buffering are marked. The window line further down takes its depth from the desktop and
    // drops the DB mark, although the buffering setting is still 2.
    d3dfeRendering.fullScreen = true;
    d3dfeRendering.mode = D3DFEFindDisplayMode(0, 640, 480, 16);
    d3dfeRendering.zBufferOn = true;
    d3dfeRendering.buffering = 2;
    d3dfeFrames.perSecond = 60;
    log.clear();
    D3DFEWindowProc(d3dfeWindow.handle, WM_COMMAND, D3DFE_CMD_SHOW_INFO, 0);
    EXPECT_EQ(log, "640x480x16  Z  DB   60 fps\n");
    log.clear();
    d3dfeRendering.fullScreen = false;
    d3dfeRendering.zBufferOn = false;
    d3dfeDesktop.depth = 32;
    D3DFEWindowProc(d3dfeWindow.handle, WM_COMMAND, D3DFE_CMD_SHOW_INFO, 0);
    EXPECT_EQ(log, "640x480x32        60 fps\n");
}

TEST_F(FrameTest, FailingSceneFailsTheFrame) {
    ASSERT_EQ(SetUpDirect3D(0, 2, 0, 0), 1);
    callbacks.renderSceneResult = 0;
    EXPECT_EQ(D3DFERender(), 0);
    EXPECT_TRUE(Logged("Torlith *ERROR* : RenderScene failed in D3DFERender()\n"));
    log.clear();
    // The preference silences the message only; the frame still reports failure.
    d3dfeIdentity.preferences |= D3DFE_SILENT_FAILURES;
    EXPECT_EQ(D3DFERender(), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(FrameTest, SilencedInitViewFailure) {
    callbacks.initViewResult = 0;
    EXPECT_EQ(SetUpDirect3D(0, 2, 0, 0), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The InitView() function has failed\nExiting program");
    EXPECT_TRUE(Logged("Torlith *ERROR* : InitView() failed.\n"));
    // Set-up stopped halfway, so its objects are released before the second attempt. The view
    // never started, and its close function must not be called.
    D3DFEReleaseAll();
    EXPECT_EQ(callbacks.closeView, 0) << "no view to close";
    boxes.clear();
    log.clear();
    d3dfeIdentity.preferences |= D3DFE_SILENT_FAILURES;
    EXPECT_EQ(SetUpDirect3D(0, 2, 0, 0), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(Logged("InitView"));
}

TEST_F(FrameTest, TimedCaptureAndFrameCounting) {
    ASSERT_EQ(SetUpDirect3D(0, 2, 0, 0), 1);
    // Frames count from 0, so the first call writes nothing and the second tries to save. The
    // folder does not exist, which makes the save fail with a warning while the frame succeeds.
    d3dfeAutomation.captureFrame = 1;
    std::snprintf(d3dfeAutomation.captureDirectory, sizeof d3dfeAutomation.captureDirectory, "%s",
                  "/nonexistent-folder/");
    EXPECT_EQ(D3DFERender(), 1);
    EXPECT_FALSE(Logged("Saving"));
    EXPECT_EQ(D3DFERender(), 1) << "a failed capture does not fail the frame";
    EXPECT_TRUE(Logged("Torlith *WARNING* : Unable to write /nonexistent-folder/Screen01.bmp.\n") ||
                Logged("Torlith *WARNING* : Unable to write /nonexistent-folder/Screen00.bmp.\n"));
    EXPECT_EQ(d3dfeFrames.rendered, 2);
    EXPECT_EQ(d3dfeFrames.sinceTick, 2u);
}

TEST_F(FrameTest, FrameRateTick) {
    // The tick halves the count and drops the remainder, so 121 frames give 60. An inactive,
    // suspended or minimised program shows 0, and the count restarts in every case.
    struct Case {
        int active, suspended, minimised;
        DWORD frames, fps;
    } cases[] = {{1, 0, 0, 121, 60}, {1, 0, 0, 0, 0}, {0, 0, 0, 121, 0}, {1, 1, 0, 121, 0}, {1, 0, 1, 121, 0}};
    for (const Case& c : cases) {
        d3dfeRun.active = c.active;
        d3dfeRun.suspended = c.suspended;
        d3dfeRun.minimised = c.minimised;
        d3dfeFrames.sinceTick = c.frames;
        D3DFETimerProc(nullptr, WM_TIMER, 99, 0);
        EXPECT_EQ(d3dfeFrames.perSecond, c.fps) << c.frames;
        EXPECT_EQ(d3dfeFrames.sinceTick, 0u);
    }
    // The last case leaves the program marked active with no Direct3D set up; this is cleared
    // before the tear-down.
    d3dfeRun.active = false;
}

TEST_F(FrameTest, WindowRectangle) {
    struct Case {
        // The first case is plain centring: (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144. In
        // the second, centring would put the top at 24, but 38 is expected, which leaves room
        // above the client area for the caption and menu bar.
        DWORD screenW, screenH, w, h, left, top;
    } cases[] = {{1024, 768, 640, 480, 192, 144}, {1024, 768, 1024, 720, 0, 38}};
    for (const Case& c : cases) {
        d3dfeDesktop.width = c.screenW;
        d3dfeDesktop.height = c.screenH;
        d3dfeWindow.width = c.w;
        d3dfeWindow.height = c.h;
        D3DFEComputeWindowRect();
        EXPECT_EQ(d3dfeWindow.clientLeft, c.left);
        EXPECT_EQ(d3dfeWindow.clientTop, c.top);
        EXPECT_EQ(d3dfeWindow.outerWidth - d3dfeWindow.frameExtraWidth, static_cast<int>(c.w));
        EXPECT_GT(d3dfeWindow.frameExtraHeight, 0) << "caption and menu bar";
    }
}

TEST_F(FrameTest, SizingKeepsTheLimits) {
    // Fixed by hand after the window was created, so the sums below do not depend on the system's
    // border sizes.
    d3dfeWindow.frameExtraWidth = 8;
    d3dfeWindow.frameExtraHeight = 46;
    d3dfeWindow.maxWidth = 1024;
    d3dfeWindow.maxHeight = 768;
    struct Case {
        LONG w, h;
        LONG expectW, expectH;
    } cases[] = {{50, 50, 128, 128}, {800, 600, 800, 600}, {3000, 3000, 1024, 768}, {-20, 10, 128, 128}};
    for (const Case& c : cases) {
        // The rectangle is that of the whole window, while the limits hold for the client area.
        // The frame's 8 and 46 are added here and taken off again below, so a client of 50 x 50
        // must grow to 128 x 128. A width of -20 is raised to the minimum in the same way.
        RECT r{100, 100, 100 + 8 + c.w, 100 + 46 + c.h};
        D3DFELimitSizingRect(d3dfeWindow.handle, WM_SIZING, WMSZ_BOTTOMRIGHT, &r);
        EXPECT_EQ(r.right - r.left - 8, c.expectW) << c.w;
        EXPECT_EQ(r.bottom - r.top - 46, c.expectH) << c.h;
    }
}
}  // namespace
