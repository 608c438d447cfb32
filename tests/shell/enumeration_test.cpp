// Enumeration into the fixed tables: limits, sorting, defaults, names and look-ups.
#include <string>

#include "platform/host/machine_formats.h"
#include "tests/shell/shell_fixture.h"

namespace {
// Feeds invented machines to the enumeration and reads back the global tables it fills. A test
// describes a machine, installs it, enumerates, and then checks counts, order, defaults and
// warnings, or calls the look-up functions that work on those tables. The order of the last two
// steps matters, since the tables describe the machine last enumerated. The cases lean towards the
// edges: one entry more than a table holds, nothing usable at all, and preferences that change the
// answer afterwards.
class EnumerationTest : public ShellTest {};

// Gives the standard machine with the mode list of driver 0 replaced. The list is taken by value
// and moved in, and the result still has to be installed and enumerated.
host::Machine WithModes(std::vector<host::DisplayMode> modes) {
    host::Machine m = TestMachine();
    m.drivers.at(0).modes = std::move(modes);
    return m;
}

TEST_F(EnumerationTest, SixDriversKeepFiveAndWarnOnce) {
    host::Machine m = TestMachine();
    // With the standard driver this makes six. The table holds five, so index 4 is Secondary
    // Driver 4 and the sixth is dropped with a single warning.
    for (int i = 1; i <= 5; ++i) m.drivers.push_back(SecondaryDriver(i));
    UseMachine(m);
    Enumerate();
    EXPECT_EQ(d3dfeTables.driverCount, 5);
    EXPECT_EQ(CountLogged("Torlith *WARNING* : Reached maximum number of DirectDraw drivers.\n\n"), 1);
    EXPECT_STREQ(d3dfeTables.drivers[4].description, "Secondary Driver 4");
    EXPECT_EQ(d3dfeTables.drivers[0].canRenderWindowed, 1);
    EXPECT_EQ(d3dfeTables.drivers[1].canRenderWindowed, 0) << "a driver with a GUID never renders in a window";
}

TEST_F(EnumerationTest, ModesSortedDepthFirstAndDefaultMode) {
    // Given out of order on purpose. The expected order puts greater depth first and, within one
    // depth, the larger size first: 640 x 480 x 32, 1024 x 768 x 16, 640 x 480 x 16. The default
    // is found by size and depth, so it is index 2 here.
    UseMachine(WithModes({{640, 480, 16}, {1024, 768, 16}, {640, 480, 32}, {800, 600, 8}}));
    Enumerate();
    ASSERT_EQ(d3dfeTables.drivers[0].modeCount, 3) << "8-bit modes are not listed";
    EXPECT_EQ(d3dfeTables.modes[0][0].width, 640u);
    EXPECT_EQ(d3dfeTables.modes[0][0].bitsPerPixel, 32u);
    EXPECT_EQ(d3dfeTables.modes[0][1].width, 1024u);
    EXPECT_EQ(d3dfeTables.modes[0][2].width, 640u);
    EXPECT_EQ(d3dfeTables.modes[0][2].bitsPerPixel, 16u);
    EXPECT_EQ(d3dfeTables.drivers[0].defaultMode, 2);

    UseMachine(WithModes({{800, 600, 16}, {1024, 768, 32}}));
    Enumerate();
    EXPECT_EQ(d3dfeTables.drivers[0].defaultMode, 0) << "no 640 x 480 x 16: the first mode";
    // The 32-bit mode sorts ahead of it, which moves 800 x 600 x 16 from first in the input to
    // index 1.
    EXPECT_EQ(D3DFEFindDisplayMode(0, 800, 600, 16), 1);
    EXPECT_EQ(D3DFEFindDisplayMode(0, 800, 600, 32), -1);
}

TEST_F(EnumerationTest, ModeTableKeepsFiftyTwo) {
    std::vector<host::DisplayMode> modes;
    // Widths run from 640 to 640 + 8 * 59 = 1112, all different, so the 8 modes missing from the
    // table are lost to the limit and not to merging.
    for (DWORD i = 0; i < 60; ++i) modes.push_back({640 + 8 * i, 480, 16});
    UseMachine(WithModes(modes));
    Enumerate();
    EXPECT_EQ(d3dfeTables.drivers[0].modeCount, 52);
    EXPECT_EQ(CountLogged("Torlith *WARNING* : Reached maximum number of display modes.\n\n"), 1);
}

TEST_F(EnumerationTest, DepthFormatsSortedAndChosen) {
    host::Machine m = TestMachine();
    for (host::DeviceDescription& device : m.drivers[0].devices)
        device.depthFormats = {{24, 8}, {16, 0}, {32, 0}, {24, 0}};
    UseMachine(m);
    Enumerate();
    const D3DFEDeviceRecord& device = d3dfeTables.devices[0][0];
    ASSERT_EQ(device.zFormatCount, 4);
    // Pairs of depth bits and stencil bits in table order: fewer depth bits first, then fewer
    // stencil bits.
    const DWORD expected[][2] = {{16, 0}, {24, 0}, {24, 8}, {32, 0}};
    for (int z = 0; z < 4; ++z) {
        EXPECT_EQ(device.zFormats[z].dwZBufferBitDepth, expected[z][0]) << z;
        // The stencil depth shares its storage with other members of the pixel format, so it is
        // read only when the flag says it is there.
        EXPECT_EQ((device.zFormats[z].dwFlags & DDPF_STENCILBUFFER) ? device.zFormats[z].dwStencilBitDepth : 0u,
                  expected[z][1])
            << z;
    }
    EXPECT_EQ(D3DFEChooseZBufferFormat(0, 0, 0), 0);
    // Asking for stencil skips the formats without it and lands on 24 + 8 at index 2; without that
    // wish the first format is taken.
    EXPECT_EQ(D3DFEChooseZBufferFormat(0, 0, 1), 2);
}

TEST_F(EnumerationTest, DevicesNamesAndLookUps) {
    Enumerate();
    const int tnl = D3DFEFindDevice(0, &IID_IDirect3DTnLHalDevice);
    ASSERT_GE(tnl, 0);
    EXPECT_STREQ(d3dfeTables.devices[0][tnl].name, "Direct3D TnL HAL");
    EXPECT_EQ(d3dfeTables.devices[0][tnl].isHardware, 1);
    EXPECT_TRUE(Logged("Torlith : 3D Device has T&L capabilities\n"));
    EXPECT_EQ(D3DFEDefaultDevice(0), tnl);
    EXPECT_EQ(d3dfeTables.devices[0][0].isHardware, 0);
    EXPECT_EQ(D3DFEFindDevice(0, nullptr), -1);
    // Set without enumerating again: the T&L device stays in the table, but the look-up hides it
    // and the default moves on to the plain HAL device.
    d3dfeIdentity.preferences |= D3DFE_NO_TNL_DEVICE;
    EXPECT_EQ(D3DFEFindDevice(0, &IID_IDirect3DTnLHalDevice), -1);
    EXPECT_EQ(D3DFEDefaultDevice(0), D3DFEFindDevice(0, &IID_IDirect3DHALDevice));
}

TEST_F(EnumerationTest, TenDevicesAtMostAndNullDeviceSkipped) {
    host::Machine m = TestMachine();
    host::DeviceDescription null = m.drivers[0].devices[0];
    null.caps.deviceGUID = IID_IDirect3DNullDevice;
    null.name = "Null";
    // Placed first so that the real devices follow it. The list is then filled to 13 with copies
    // of the first real one, giving 12 real devices for 10 places.
    m.drivers[0].devices.insert(m.drivers[0].devices.begin(), null);
    while (m.drivers[0].devices.size() < 13) m.drivers[0].devices.push_back(m.drivers[0].devices[1]);
    UseMachine(m);
    Enumerate();
    EXPECT_EQ(d3dfeTables.drivers[0].deviceCount, 10) << "the null device is skipped and takes no place";
    EXPECT_EQ(CountLogged("Torlith *WARNING* : Reached maximum number of D3D drivers.\n\n"), 1);
}

TEST_F(EnumerationTest, FailuresEndTheEnumeration) {
    // The one mode offered is 8-bit, which is not listed, so the driver ends up with none. The
    // configuration function is called directly because its result of 0 is the point.
    UseMachine(WithModes({{640, 480, 8}}));
    EXPECT_EQ(D3DFEGetDirectDrawConfig(), 0);
    EXPECT_TRUE(Logged("Torlith *ERROR* : No display modes were found for that DirectDraw device\n"));
    host::Machine m = TestMachine();
    m.drivers[0].devices.clear();
    UseMachine(m);
    EXPECT_EQ(D3DFEGetDirectDrawConfig(), 0);
    EXPECT_TRUE(Logged("Torlith *ERROR* : No Direct3D driver was found\n"));
}

TEST_F(EnumerationTest, MemoryFigures) {
    Enumerate();
    // A reference into the table, so the second measurement below shows through it.
    const D3DFEDriverRecord& d = d3dfeTables.drivers[0];
    EXPECT_EQ(d.sharedZBufferMemory, 1);
    // 135 MB less 0x8000 is 141524992 bytes. The total below leaves out that deduction and adds
    // the desktop's 16 * 768 * 1024 / 8 = 1572864 bytes.
    EXPECT_EQ(d.freePrimaryMemory, 135u * 1024 * 1024 - 0x8000);
    EXPECT_EQ(d.totalVideoMemory, 135u * 1024 * 1024 + 16u * 768 * 1024 / 8) << "driver 0 adds the desktop";
    d3dfeIdentity.preferences |= D3DFE_NO_MEMORY_CHECK;
    D3DFEMeasureDriverMemory(0, nullptr);
    // Without the memory check a fixed 256 MB, less the same 0x8000, stands in for both figures,
    // and the memory counts as shared.
    EXPECT_EQ(d.freePrimaryMemory, 0x0FFF8000u);
    EXPECT_EQ(d.freeZBufferMemory, 0x0FFF8000u);
    EXPECT_EQ(d.sharedZBufferMemory, 1);
}

TEST_F(EnumerationTest, BitDepthFlags) {
    // Depths without a flag of their own give 0; 15 is not rounded up to 16.
    const DWORD table[][2] = {{1, DDBD_1},   {2, DDBD_2},   {4, DDBD_4}, {8, DDBD_8}, {16, DDBD_16},
                              {24, DDBD_24}, {32, DDBD_32}, {15, 0},     {0, 0}};
    for (const auto& row : table) EXPECT_EQ(D3DFEBitDepthFlag(row[0]), row[1]) << row[0];
}
}  // namespace
