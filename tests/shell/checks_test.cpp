// Checks of rendering combinations: repairs, questions to the user and the memory estimates.
#include <string>

#include "tests/shell/shell_fixture.h"

namespace {
struct Vars {
    int driver = 0, fullScreen = 0, mode = 0, zBuffer = 0, zFormat = 0, buffering = 2, device = 0;
};

class ChecksTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Enumerate();
        d3dfeRendering.fullScreen = false;
    }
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
    int Check(Vars& v, int modePicked = 0) {
        return D3DFECheckRenderingVariables(&v.driver, &v.fullScreen, &v.mode, &v.zBuffer, &v.zFormat, &v.buffering,
                                            &v.device, modePicked);
    }
    int Mode(DWORD w, DWORD h, DWORD bpp) { return D3DFEFindDisplayMode(0, w, h, bpp); }
};

TEST_F(ChecksTest, WindowModeAcceptedAndClampedToTheScreen) {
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
    for (auto& device : m.drivers[0].devices) device.caps.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    UseMachine(m);
    Enumerate();
    Vars v = Current();
    const Vars before = v;
    EXPECT_EQ(Check(v), 0);
    EXPECT_TRUE(Logged("GDI color depth (24 bpp) is not supported by this D3D device.\n"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "GDI color depth (24 bpp) is not supported by this D3D device.\n");
    EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
    EXPECT_EQ(v.mode, before.mode) << "nothing written back on refusal";
    EXPECT_EQ(d3dfeRun.active, 1);
    EXPECT_EQ(d3dfeRun.suspended, 0);
}

TEST_F(ChecksTest, GoingFullScreenTakesTheWindowSizeWhenListed) {
    struct Case {
        DWORD width, height;
        bool listed;
    } cases[] = {{800, 600, true}, {700, 500, false}};
    for (const Case& c : cases) {
        d3dfeWindow.width = c.width;
        d3dfeWindow.height = c.height;
        Vars v = Current();
        v.fullScreen = 1;
        EXPECT_EQ(Check(v), 1);
        EXPECT_EQ(v.mode, c.listed ? Mode(c.width, c.height, 16) : d3dfeTables.drivers[0].defaultMode) << c.width;
        EXPECT_EQ(v.fullScreen, 1);
    }
}

TEST_F(ChecksTest, PickingAModeInWindowMode) {
    Vars v = Current();
    v.mode = Mode(800, 600, 16);
    EXPECT_EQ(Check(v, 1), 1);
    EXPECT_EQ(v.fullScreen, 0);
    EXPECT_EQ(d3dfeWindow.width, 800u);
    EXPECT_EQ(d3dfeWindow.height, 600u);
    EXPECT_TRUE(boxes.empty());

    const std::string question =
        "Your current GDI colour depth is 16 bpp\nand does not correspond to the selected resolution.\nTherefore you "
        "can not set this resolution in Window Mode.\nSelect OK to set this resolution in FullScreen mode.";
    answers = {IDCANCEL};
    v = Current();
    v.mode = Mode(1024, 768, 32);
    EXPECT_EQ(Check(v, 1), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, question);
    EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONWARNING);
    EXPECT_EQ(boxes[0].caption, "Torlith");

    answers = {IDOK};
    v = Current();
    v.mode = Mode(1024, 768, 32);
    EXPECT_EQ(Check(v, 1), 1);
    EXPECT_EQ(v.fullScreen, 1);
    EXPECT_EQ(v.mode, Mode(1024, 768, 32));
}

TEST_F(ChecksTest, ModeTheHardwareCannotRenderOffersSafeMode) {
    host::Machine m = TestMachine();
    for (auto& device : m.drivers[0].devices)
        if (device.hardware()) device.caps.dwDeviceRenderBitDepth = DDBD_16;
    UseMachine(m);
    Enumerate();
    Vars v = Current();
    v.fullScreen = 1;
    v.mode = Mode(1024, 768, 24);
    d3dfeRendering.fullScreen = true;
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
    EXPECT_EQ(v.buffering, 2);

    boxes.clear();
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
    d3dfeRendering.driver = 1;
    d3dfeRendering.mode = 0;
    d3dfeRendering.fullScreen = true;
    Vars v = Current();
    v.fullScreen = 0;
    EXPECT_EQ(Check(v), 1);
    EXPECT_EQ(v.driver, 0);
    EXPECT_EQ(v.fullScreen, 0);
    EXPECT_EQ(v.mode, d3dfeTables.drivers[0].defaultMode);
    EXPECT_EQ(v.device, D3DFEDefaultDevice(0));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ChecksTest, PickingAFullScreenOnlyDriverInWindowModeAsks) {
    host::Machine m = TestMachine();
    m.drivers.push_back(SecondaryDriver(1));
    UseMachine(m);
    Enumerate();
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

TEST_F(ChecksTest, CommandsNamingMissingEntriesAreRefused) {
    Vars v = Current();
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
    D3DFEDriverRecord& d = d3dfeTables.drivers[0];
    d.sharedZBufferMemory = 1;
    d.freePrimaryMemory = 640 * 480 * 2 + 640 * 480 * 2;  // a 16-bit window and a 16-bit depth buffer
    d.freeZBufferMemory = d.freePrimaryMemory;
    d3dfeDesktop.depth = 16;
    d3dfeWindow.maxWidth = 1024;
    d3dfeWindow.maxHeight = 768;
    struct Case {
        DWORD width, height;
        int zBuffer;
        int expected;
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
    d.sharedZBufferMemory = 0;
    d.freeZBufferMemory = 100;
    EXPECT_EQ(D3DFECheckWindowMemory(0, 640, 480, 1, 16), 0);
    EXPECT_EQ(D3DFECheckWindowMemory(0, 640, 480, 0, 16), 1);

    d.sharedZBufferMemory = 1;
    const DWORD total = 640 * 480 * 2 * 3;
    EXPECT_EQ(D3DFECheckFullScreenMemory(0, 640, 480, 16, 0, 16, 3, total, 0), 1);
    EXPECT_EQ(D3DFECheckFullScreenMemory(0, 640, 480, 16, 1, 16, 3, total, 0), 0);
    d.sharedZBufferMemory = 0;
    d3dfeDesktop.depth = 32;  // separate depth memory counts the desktop's depth
    EXPECT_EQ(D3DFECheckFullScreenMemory(0, 640, 480, 16, 0, 16, 3, total, 0), 0);
    d3dfeIdentity.preferences |= D3DFE_NO_MEMORY_CHECK;
    EXPECT_EQ(D3DFECheckFullScreenMemory(0, 640, 480, 16, 1, 16, 3, 0, 0), 1);
    EXPECT_EQ(D3DFECheckWindowMemory(0, 2000, 480, 0, 16), 0) << "the size limit still applies";
}
}  // namespace
