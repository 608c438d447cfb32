// Checks of rendering combinations: repairs, questions to the user (returned by the check, asked by its
// façade) and the memory estimates.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "shell/choice_check.h"
#include "tests/shell/shell_fixture.h"

namespace {
// Drives the check that accepts, repairs or refuses a rendering combination before it is put in
// force. The older tests copy the settings in force into local integers, change one or two, pass
// their addresses to the check and then read the result, the integers and the recorded message
// boxes. The later ones step the check object by hand, alternating between taking a step and
// answering it, to show that it leaves the globals alone. The fixtures share the global tables,
// window and rendering state, so a test that alters the machine must enumerate again before it
// looks up a mode or a device.
struct Vars {
    int driver = 0, fullScreen = 0, mode = 0, zBuffer = 0, zFormat = 0, buffering = 2, device = 0;
};

// Tests start from an enumerated machine with window mode in force. A test that needs full screen
// in force sets the global itself, because the check compares the request with the state the
// program is already in.
class ChecksTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Enumerate();
        d3dfeRendering.fullScreen = false;
    }
    // Flattens the global choice into plain integers, so a test can alter its request without
    // touching the settings in force. It has to be taken again after each check, since an accepted
    // check writes its repairs into the same integers.
    Vars Current() const {
        Vars v;
        v.driver = d3dfeRendering.driver;
        v.fullScreen = d3dfeRendering.fullScreen;
        v.mode = d3dfeRendering.mode;
        v.zBuffer = d3dfeRendering.zBufferOn;
        v.zFormat = d3dfeRendering.zFormat;
        v.buffering = d3dfeRendering.buffering;
        v.device = d3dfeRendering.device;
        return v;
    }
    // Each value goes in by address and may come back repaired. The result is 1 for accepted and 0
    // for refused. Pass modePicked as 1 when the mode itself is what the user chose; in window
    // mode the check then fits the window to that mode.
    int Check(Vars& v, int modePicked = 0) {
        return D3DFECheckRenderingVariables(&v.driver, &v.fullScreen, &v.mode, &v.zBuffer, &v.zFormat, &v.buffering,
                                            &v.device, modePicked);
    }
    // Looks the index up in the list of driver 0 only, so it must not be used for a mode of driver
    // 1. A size and depth that is not listed gives -1.
    int Mode(DWORD w, DWORD h, DWORD bpp) { return D3DFEFindDisplayMode(0, w, h, bpp); }
};

TEST_F(ChecksTest, WindowModeAcceptedAndClampedToTheScreen) {
    // The test desktop is 1024 wide, so a width of 2000 has to come back as 1024. The clamp is
    // written to the global window record, not to the integers passed in, and it raises no
    // question.
    d3dfeWindow.width = 2000;
    Vars v = Current();
    EXPECT_EQ(Check(v), 1);
    EXPECT_EQ(d3dfeWindow.width, 1024u);
    EXPECT_EQ(v.fullScreen, 0);
    EXPECT_EQ(v.device, d3dfeRendering.device);
    EXPECT_EQ(d3dfeRun.suspended, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ChecksTest, DesktopDepthTheDeviceCannotRender) {
    host::Machine m = TestMachine();
    m.desktopBitsPerPixel = 24;
    // The desktop is set to 24 bits while the devices are limited to 16 and 32. In a window the
    // device has to draw at the desktop's depth, so no window size or device on this driver can
    // make the request work.
    for (auto& device : m.drivers[0].devices) device.caps.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    UseMachine(m);
    Enumerate();
    Vars v = Current();
    // Kept so that the refusal can be shown to leave the caller's mode as it was.
    const Vars before = v;
    EXPECT_EQ(Check(v), 0);
    EXPECT_TRUE(Logged("GDI color depth (24 bpp) is not supported by this D3D device.\n"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "GDI color depth (24 bpp) is not supported by this D3D device.\n");
    EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
    EXPECT_EQ(v.mode, before.mode) << "nothing written back on refusal";
    // The run flags must come out of the refusal in the running state, with active set and
    // suspended clear, or the program would stay paused after the box.
    EXPECT_EQ(d3dfeRun.active, 1);
    EXPECT_EQ(d3dfeRun.suspended, 0);
}

TEST_F(ChecksTest, GoingFullScreenTakesTheWindowSizeWhenListed) {
    struct Case {
        DWORD width, height;
        // Tells whether the window's size is also a display mode. 800 x 600 is listed at 16 bits
        // and is taken as it is; 700 x 500 is not, so the driver's default mode is expected.
        bool listed;
    } cases[] = {{800, 600, true}, {700, 500, false}};
    for (const Case& c : cases) {
        d3dfeWindow.width = c.width;
        d3dfeWindow.height = c.height;
        Vars v = Current();
        // Only the full-screen flag changes, which makes the check derive the mode from the window
        // instead of keeping the old index.
        v.fullScreen = 1;
        EXPECT_EQ(Check(v), 1);
        EXPECT_EQ(v.mode, c.listed ? Mode(c.width, c.height, 16) : d3dfeTables.drivers[0].defaultMode) << c.width;
        EXPECT_EQ(v.fullScreen, 1);
    }
}

TEST_F(ChecksTest, PickingAModeInWindowMode) {
    Vars v = Current();
    // The mode has the desktop's own 16 bits, so it can be honoured without leaving the window:
    // the window takes 800 x 600 and nothing is asked.
    v.mode = Mode(800, 600, 16);
    EXPECT_EQ(Check(v, 1), 1);
    EXPECT_EQ(v.fullScreen, 0);
    EXPECT_EQ(d3dfeWindow.width, 800u);
    EXPECT_EQ(d3dfeWindow.height, 600u);
    EXPECT_TRUE(boxes.empty());

    const std::string question =
        "Your current GDI colour depth is 16 bpp\nand does not correspond to the selected resolution.\nTherefore you "
        "can not set this resolution in Window Mode.\nSelect OK to set this resolution in FullScreen mode.";
    // Queued answers are handed to the message boxes in order. Cancelling refuses the whole
    // request, so the result is 0.
    answers = {IDCANCEL};
    v = Current();
    // At 32 bits the mode differs from the 16-bit desktop, and a window cannot change the
    // desktop's depth. Full screen is the one way to honour the pick, hence the question.
    v.mode = Mode(1024, 768, 32);
    EXPECT_EQ(Check(v, 1), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, question);
    EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONWARNING);
    EXPECT_EQ(boxes[0].caption, "Torlith");

    answers = {IDOK};
    // The request is built afresh, so the second half does not depend on what the cancelled check
    // left behind.
    v = Current();
    v.mode = Mode(1024, 768, 32);
    EXPECT_EQ(Check(v, 1), 1);
    EXPECT_EQ(v.fullScreen, 1);
    EXPECT_EQ(v.mode, Mode(1024, 768, 32));
}

TEST_F(ChecksTest, ModeTheHardwareCannotRenderOffersSafeMode) {
    host::Machine m = TestMachine();
    // Only hardware devices lose the other depths. The software device keeps its own, which the
    // second half of the test relies on.
    for (auto& device : m.drivers[0].devices)
        if (device.hardware()) device.caps.dwDeviceRenderBitDepth = DDBD_16;
    UseMachine(m);
    Enumerate();
    Vars v = Current();
    v.fullScreen = 1;
    v.mode = Mode(1024, 768, 24);
    // Set after the copy was taken, which is why the copy gets its own full-screen flag above.
    // Request and state in force then agree on full screen, and the colour depth is the one thing
    // left to settle.
    d3dfeRendering.fullScreen = true;
    // No answer is queued here, and the box then counts as accepted: the result is 1 and the mode
    // falls back to the default.
    EXPECT_EQ(Check(v), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "This 3D device does not support this color depth.\nPress OK to use safe mode (640*480*16)");
    EXPECT_EQ(v.mode, d3dfeTables.drivers[0].defaultMode);

    boxes.clear();
    v = Current();
    v.fullScreen = 1;
    v.mode = Mode(1024, 768, 24);
    v.device = 0;  // software: no question
    EXPECT_EQ(Check(v), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(v.mode, Mode(1024, 768, 24));
}

TEST_F(ChecksTest, NotEnoughVideoMemoryFallsBackToSafeModeAndDoubleBuffering) {
    host::Machine m = TestMachine();
    // One 1280 x 1024 x 32 buffer takes 1280 * 1024 * 4 = 5242880 bytes, more than the 2097152
    // given here, so the request cannot fit whatever the buffering.
    m.drivers[0].videoMemory = 2 * 1024 * 1024;
    UseMachine(m);
    Enumerate();
    d3dfeRendering.fullScreen = true;
    Vars v = Current();
    v.fullScreen = 1;
    v.mode = Mode(1280, 1024, 32);
    v.buffering = 3;
    EXPECT_EQ(Check(v), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].text,
        "Not enough memory to set this display mode with this 3D device.\nPress OK to use safe mode (640*480*16)");
    EXPECT_TRUE(Logged("Torlith *WARNING* : Not enough memory for frame buffer.\n"));
    EXPECT_EQ(v.mode, d3dfeTables.drivers[0].defaultMode);
    // Accepting safe mode replaces the requested triple buffering too, not just the mode.
    EXPECT_EQ(v.buffering, 2);

    boxes.clear();
    // With the memory check switched off the same mode on the same small card passes without a
    // box, so the refusal above came from the estimate and not from the mode.
    d3dfeIdentity.preferences |= D3DFE_NO_MEMORY_CHECK;
    v = Current();
    v.fullScreen = 1;
    v.mode = Mode(1280, 1024, 32);
    EXPECT_EQ(Check(v), 1);
    EXPECT_TRUE(boxes.empty()) << "no memory question without the memory check";
}

TEST_F(ChecksTest, FullScreenOnlyDriverFallsBackToDriverZeroInWindowMode) {
    host::Machine m = TestMachine();
    m.drivers.push_back(SecondaryDriver(1));
    m.drivers[1].modes = {{800, 600, 16}, {640, 480, 16}};
    UseMachine(m);
    Enumerate();
    // Driver 1 is made the one in force, in full screen. The request below then means leaving full
    // screen, and the check answers by changing the driver without asking. Picking driver 1 from a
    // window is the opposite case and does ask.
    d3dfeRendering.driver = 1;
    d3dfeRendering.mode = 0;
    d3dfeRendering.fullScreen = true;
    Vars v = Current();
    v.fullScreen = 0;
    EXPECT_EQ(Check(v), 1);
    EXPECT_EQ(v.driver, 0);
    EXPECT_EQ(v.fullScreen, 0);
    // Mode and device indexes belong to one driver's lists. Once the driver changes to 0, both
    // have to be chosen again from driver 0, or they would point at unrelated entries.
    EXPECT_EQ(v.mode, d3dfeTables.drivers[0].defaultMode);
    EXPECT_EQ(v.device, D3DFEDefaultDevice(0));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ChecksTest, PickingAFullScreenOnlyDriverInWindowModeAsks) {
    host::Machine m = TestMachine();
    m.drivers.push_back(SecondaryDriver(1));
    UseMachine(m);
    Enumerate();
    // One cancel is queued for the first check. The queue is empty by the second check, whose box
    // therefore counts as accepted.
    answers = {IDCANCEL};
    Vars v = Current();
    v.driver = 1;
    EXPECT_EQ(Check(v), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "This display driver requires a FullScreen mode.\nPress OK to enter FullScreen mode\n");
    EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONINFORMATION);
    v = Current();
    v.driver = 1;
    EXPECT_EQ(Check(v), 1);
    EXPECT_EQ(v.fullScreen, 1);
    EXPECT_EQ(v.mode, d3dfeTables.drivers[1].defaultMode);
}

// A full-screen-only driver picked in a window, whose hardware device renders only at 32 bits, in too
// little video memory: three questions, each repair taken before the next is decided.
class ChoiceCheckTest : public ChecksTest {
protected:
    // Replaces the machine the base fixture enumerated, so it must enumerate again before copying
    // the choice. With 512 * 1024 = 524288 bytes, even one 640 x 480 x 16 buffer of 614400 bytes
    // does not fit, so the memory question still comes after the depth question has led to safe
    // mode.
    void SetUp() override {
        ChecksTest::SetUp();
        host::Machine m = TestMachine();
        m.drivers.push_back(SecondaryDriver(1));
        m.drivers[1].videoMemory = 512 * 1024;
        for (auto& device : m.drivers[1].devices)
            if (device.hardware()) device.caps.dwDeviceRenderBitDepth = DDBD_32;
        UseMachine(m);
        Enumerate();
        d3dfeRendering.fullScreen = false;
        candidate = d3dfeRendering;
        candidate.driver = 1;
        candidate.buffering = 3;
    }
    // The request under test: the choice in force with driver 1 and triple buffering. It stays in
    // window mode, which is what raises the first question.
    RenderingChoice candidate;
    const char* const fullScreenQuestion =
        "This display driver requires a FullScreen mode.\nPress OK to enter FullScreen mode\n";
    const char* const depthQuestion =
        "This 3D device does not support this color depth.\nPress OK to use safe mode (640*480*16)";
    const char* const memoryQuestion =
        "Not enough memory to set this display mode with this 3D device.\nPress OK to use safe mode (640*480*16)";
};

TEST_F(ChoiceCheckTest, TheCheckReturnsItsQuestionsAndShowsNothing) {
    // Copies of the global state taken before the check runs, to be compared byte for byte at the
    // end so that no member has to be named.
    const RenderingChoice inForce = d3dfeRendering;
    const RunFlags run = d3dfeRun;
    const DWORD width = d3dfeWindow.width;
    ChoiceCheck check(candidate, false);
    const struct {
        const char* text;
        QuestionKind kind;
    } expected[] = {{fullScreenQuestion, QuestionKind::RepairInformation},
                    {depthQuestion, QuestionKind::SafeMode},
                    {memoryQuestion, QuestionKind::SafeMode}};
    for (const auto& question : expected) {
        const CheckStep step = check.Next();
        ASSERT_EQ(step.kind, CheckStep::Kind::Ask) << question.text;
        EXPECT_EQ(step.question.text, question.text);
        EXPECT_EQ(step.question.kind, question.kind) << question.text;
        // The answer must be given before the next step is taken, because the repair it allows
        // decides what is asked next.
        check.Answer(true);
    }
    const CheckStep verdict = check.Next();
    ASSERT_EQ(verdict.kind, CheckStep::Kind::Accept);
    EXPECT_EQ(verdict.choice.driver, 1);
    EXPECT_TRUE(verdict.choice.fullScreen);
    EXPECT_EQ(verdict.choice.mode, d3dfeTables.drivers[1].defaultMode);
    EXPECT_EQ(verdict.choice.buffering, 2);
    // The choice ended in full screen, so the verdict carries no window size for the caller to
    // apply.
    EXPECT_FALSE(verdict.windowSize);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Logged("Torlith *WARNING* : Not enough memory for frame buffer.\n"));
    EXPECT_EQ(std::memcmp(&d3dfeRendering, &inForce, sizeof inForce), 0) << "the choice in force is not written";
    EXPECT_EQ(std::memcmp(&d3dfeRun, &run, sizeof run), 0) << "nor the run flags";
    EXPECT_EQ(d3dfeWindow.width, width);
}

TEST_F(ChoiceCheckTest, TheFacadeAsksInOrderAndACancelEndsTheQuestions) {
    // Each case queues the answers and lists the questions that should appear. In the second, the
    // cancel at the depth question means the memory question is never reached.
    struct Case {
        std::deque<int> answers;
        int result;
        std::vector<const char*> asked;
    } cases[] = {
        {{IDOK, IDOK, IDOK}, 1, {fullScreenQuestion, depthQuestion, memoryQuestion}},
        {{IDOK, IDCANCEL}, 0, {fullScreenQuestion, depthQuestion}},
        {{IDCANCEL}, 0, {fullScreenQuestion}},
    };
    for (const Case& c : cases) {
        // Boxes from the previous case would shift the indexes compared below.
        boxes.clear();
        answers = c.answers;
        RenderingChoice choice = candidate;
        EXPECT_EQ(D3DFECheckChoice(choice, false), c.result);
        ASSERT_EQ(boxes.size(), c.asked.size());
        for (std::size_t i = 0; i < c.asked.size(); ++i) EXPECT_EQ(boxes[i].text, c.asked[i]);
        EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONINFORMATION);
        if (c.asked.size() > 1) {
            EXPECT_EQ(boxes[1].type, MB_OKCANCEL | MB_ICONWARNING);
        }
        EXPECT_EQ(choice.driver, c.result ? 1 : candidate.driver);
        // The second case matters most: its first question, which allows full screen, was
        // accepted, yet the later cancel must leave the caller's choice in window mode.
        EXPECT_EQ(choice.fullScreen, c.result == 1) << "nothing written back on refusal";
        EXPECT_EQ(d3dfeRun.suspended, 0);
    }
}

// A choice that cannot work in a window says why and is refused whatever the answer, with the window's size
// as far as the check had come; leaving a full-screen-only driver for a window is a step of its own.
TEST_F(ChoiceCheckTest, ReasonsAndTheDisplayGivenUpAreSteps) {
    // Takes the place of the two-driver machine from the set-up, leaving a 24-bit desktop that the
    // devices of driver 0 cannot render to.
    host::Machine m = TestMachine();
    m.desktopBitsPerPixel = 24;
    for (auto& device : m.drivers[0].devices) device.caps.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    UseMachine(m);
    Enumerate();
    d3dfeWindow.width = 2000;
    ChoiceCheck cannot(d3dfeRendering, false);
    CheckStep step = cannot.Next();
    ASSERT_EQ(step.kind, CheckStep::Kind::Ask);
    EXPECT_EQ(step.question.kind, QuestionKind::CannotWork);
    EXPECT_EQ(step.question.text, "GDI color depth (24 bpp) is not supported by this D3D device.\n");
    EXPECT_FALSE(Logged("GDI color depth")) << "the caller logs the reason as it shows it";
    // Even a positive answer leads to a refusal, as this kind of question only states a reason and
    // offers no repair.
    cannot.Answer(true);
    step = cannot.Next();
    EXPECT_EQ(step.kind, CheckStep::Kind::Refuse);
    ASSERT_TRUE(step.windowSize);
    EXPECT_EQ(step.windowSize->width, 1024u);
    // The clamped width of 1024 travels in the step while the global still holds 2000; applying it
    // is left to the caller.
    EXPECT_EQ(d3dfeWindow.width, 2000u);

    // A fresh machine also undoes the 24-bit desktop, which would otherwise get the window request
    // refused before the second half could show anything.
    m = TestMachine();
    m.drivers.push_back(SecondaryDriver(1));
    UseMachine(m);
    Enumerate();
    d3dfeRendering.driver = 1;
    d3dfeRendering.fullScreen = true;
    RenderingChoice windowed = d3dfeRendering;
    windowed.fullScreen = false;
    ChoiceCheck leave(windowed, false);
    EXPECT_EQ(leave.Next().kind, CheckStep::Kind::LeaveExclusiveMode);
    // Leaving exclusive mode is something for the caller to do, not a question, so the next step
    // follows without an answer in between.
    step = leave.Next();
    ASSERT_EQ(step.kind, CheckStep::Kind::Accept);
    EXPECT_EQ(step.choice.driver, 0);
    EXPECT_EQ(d3dfeRun.active, 0) << "the check leaves the run flags to its caller";
}

TEST_F(ChecksTest, CommandsNamingMissingEntriesAreRefused) {
    Vars v = Current();
    // Driver 3, device 7 and mode 51 all lie within the fixed tables of 5 drivers, 10 devices and
    // 52 modes, but past the entries filled for this machine. The check must go by the counts, not
    // by the table sizes, and refuse without a box.
    v.driver = 3;
    EXPECT_EQ(Check(v), 0);
    v = Current();
    v.device = 7;
    EXPECT_EQ(Check(v), 0);
    v = Current();
    v.mode = 51;
    EXPECT_EQ(Check(v, 1), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ChecksTest, MemoryEstimates) {
    DriverFreeMemory& d = d3dfeFreeMemory.drivers[0];
    d.sharedDepth = true;
    // This is 614400 + 614400 = 1228800 bytes. With shared memory, 640 x 480 with a depth buffer
    // fits exactly, while 641 x 480 needs 641 * 480 * 4 = 1230720 and fails.
    d.primary = 640 * 480 * 2 + 640 * 480 * 2;  // a 16-bit window and a 16-bit depth buffer
    d.depth = d.primary;
    d3dfeDesktop.depth = 16;
    d3dfeWindow.maxWidth = 1024;
    d3dfeWindow.maxHeight = 768;
    struct Case {
        DWORD width, height;
        int zBuffer;
        int expected;
        // A null pointer means the log is not examined for that case. The last case needs only
        // 1025 * 100 * 2 = 205000 bytes, so it is the width limit of 1024 that refuses it.
        const char* warning;
    } window[] = {
        {640, 480, 1, 1, nullptr},
        {641, 480, 1, 0, "Torlith *WARNING* : Not enough memory for Z-Buffer.\n"},
        {900, 480, 0, 1, nullptr},
        {1025, 100, 0, 0, "Torlith *WARNING* : Window dimensions exceeds maximums.\n"},
    };
    for (const Case& c : window) {
        log.clear();
        EXPECT_EQ(D3DFECheckWindowMemory(0, c.width, c.height, c.zBuffer, 16), c.expected) << c.width;
        if (c.warning) {
            EXPECT_TRUE(Logged(c.warning)) << c.width;
        }
    }
    d.sharedDepth = false;
    // With separate depth memory, 100 bytes cannot hold a depth buffer, but the same window passes
    // when none is asked for.
    d.depth = 100;
    EXPECT_EQ(D3DFECheckWindowMemory(0, 640, 480, 1, 16), 0);
    EXPECT_EQ(D3DFECheckWindowMemory(0, 640, 480, 0, 16), 1);

    d.sharedDepth = true;
    // Three 16-bit buffers of 614400 bytes make 1843200, exactly the total passed in. That is
    // accepted; a depth buffer drawn from the same shared memory tips it over.
    const DWORD total = 640 * 480 * 2 * 3;
    EXPECT_EQ(D3DFECheckFullScreenMemory(0, 640, 480, 16, 0, 16, 3, total, 0), 1);
    EXPECT_EQ(D3DFECheckFullScreenMemory(0, 640, 480, 16, 1, 16, 3, total, 0), 0);
    d.sharedDepth = false;
    d3dfeDesktop.depth = 32;  // separate depth memory counts the desktop's depth
    EXPECT_EQ(D3DFECheckFullScreenMemory(0, 640, 480, 16, 0, 16, 3, total, 0), 0);
    d3dfeIdentity.preferences |= D3DFE_NO_MEMORY_CHECK;
    // A total of 0 bytes is accepted, which shows the estimate is skipped altogether under this
    // preference.
    EXPECT_EQ(D3DFECheckFullScreenMemory(0, 640, 480, 16, 1, 16, 3, 0, 0), 1);
    EXPECT_EQ(D3DFECheckWindowMemory(0, 2000, 480, 0, 16), 0) << "the size limit still applies";
}
}  // namespace
