// The described machine: the default, the file format, its errors, and the committed machine files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/machine.h"
#include "platform/host/machine_formats.h"

namespace {

// Parses text that has to be valid and shows the parser's message if it is not. It returns a
// value, which rules out ASSERT, so after a failure the caller goes on with whatever was read.
host::Machine Parse(const std::string& text) {
    host::Machine m;
    std::string error;
    EXPECT_TRUE(host::ParseMachine(text, "t.machine", m, error)) << error;
    return m;
}

// True if one of the texture formats has at least one of the given flag bits; with several bits
// passed, one match is enough.
bool HasFormat(const host::DeviceDescription& d, DWORD flags) {
    for (const DDPIXELFORMAT& f : d.textureFormats)
        if (f.dwFlags & flags) return true;
    return false;
}

TEST(PlatformRecords, KeepTheirPublishedLayout) {
    // The parts add up: the pixel format begins at 72 and has 32 bytes, so the caps begin at 104;
    // their 16 bytes and one more 32-bit field end at 124. Callers store these sizes in dwSize, so
    // a field that changed its width would break that check as well as the layout.
    EXPECT_EQ(sizeof(DDSURFACEDESC2), 124u);
    EXPECT_EQ(offsetof(DDSURFACEDESC2, lpSurface), 32u);  // a 64-bit pointer in the reserved word's place
    EXPECT_EQ(offsetof(DDSURFACEDESC2, ddpfPixelFormat), 72u);
    EXPECT_EQ(offsetof(DDSURFACEDESC2, ddsCaps), 104u);
    EXPECT_EQ(sizeof(DDCAPS), 380u);
    EXPECT_EQ(sizeof(D3DDEVICEDESC7), 236u);
    EXPECT_EQ(offsetof(D3DDEVICEDESC7, deviceGUID), 196u);
}

TEST(DefaultMachine, DescribesOneDriverWithThreeDevices) {
    const host::Machine m = host::DefaultMachine();
    EXPECT_EQ(m.desktopWidth, 1024u);
    EXPECT_EQ(m.desktopBitsPerPixel, 32u);
    EXPECT_EQ(m.refreshRate, 60u);
    EXPECT_EQ(m.windowsMajor, 4u);
    EXPECT_EQ(m.windowsMinor, 10u);
    ASSERT_EQ(m.drivers.size(), 1u);
    const host::Driver& d = m.drivers[0];
    EXPECT_FALSE(d.hasGuid);
    EXPECT_EQ(d.caps.dwSize, sizeof(DDCAPS));
    EXPECT_TRUE(d.caps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
    EXPECT_TRUE(d.caps.dwCaps2 & DDCAPS2_FLIPNOVSYNC);
    // The product is 132710400 bytes: 4 bytes a pixel, times three colour buffers and one depth
    // buffer.
    EXPECT_GE(d.videoMemory, 3840u * 2160u * 4u * 4u);  // the largest mode, triple-buffered, with depth
    int eightBit = 0, mode640x480x16 = 0;
    for (const host::DisplayMode& mode : d.modes) {
        // A comparison counts as 0 or 1 here, so the sums are the numbers of matching modes.
        // Expecting exactly 1 also catches duplicates.
        eightBit += mode.bitsPerPixel == 8;
        mode640x480x16 += mode.width == 640 && mode.height == 480 && mode.bitsPerPixel == 16;
    }
    EXPECT_EQ(d.modes.size(), 25u);  // eight sizes up to 3840 x 2160 in three depths, and 640 x 480 x 8
    EXPECT_EQ(eightBit, 1);
    EXPECT_EQ(mode640x480x16, 1);

    // Fatal, because the loop below indexes three devices.
    ASSERT_EQ(d.devices.size(), 3u);
    const char* names[] = {"RGB Emulation", "Direct3D HAL", "Direct3D T&L HAL"};
    for (int i = 0; i < 3; ++i) {
        const host::DeviceDescription& v = d.devices[i];
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(v.name, names[i]);
        // Device 0 is the software rasterizer. Bump mapping, both as texture operations and as a
        // format, goes with the hardware devices, while transform and lighting belongs to the last
        // one alone.
        const bool hardware = i > 0;
        EXPECT_EQ(v.hardware(), hardware);
        // The test against 0 turns the masked bits into a bool; the raw mask value would not
        // compare equal to true.
        EXPECT_EQ((v.caps.dwTextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP) != 0, hardware);
        EXPECT_EQ((v.caps.dwTextureOpCaps & D3DTEXOPCAPS_BUMPENVMAPLUMINANCE) != 0, hardware);
        EXPECT_EQ(HasFormat(v, DDPF_BUMPDUDV), hardware);
        EXPECT_EQ((v.caps.dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0, i == 2);
        EXPECT_EQ(v.caps.dwDeviceRenderBitDepth, DDBD_16 | DDBD_24 | DDBD_32);
        EXPECT_TRUE(v.caps.dpcTriCaps.dwZCmpCaps & D3DPCMPCAPS_ALWAYS);
        EXPECT_TRUE(v.caps.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_MIPNEAREST);
        EXPECT_EQ(v.caps.dwMaxTextureWidth, 2048u);
        EXPECT_EQ(v.depthFormats.size(), 4u);
    }
    EXPECT_EQ(d.devices[0].caps.deviceGUID, IID_IDirect3DRGBDevice);
    EXPECT_EQ(d.devices[2].caps.deviceGUID, IID_IDirect3DTnLHalDevice);
}

TEST(DefaultMachine, DepthFormatsCarryTheirMasks) {
    struct Case {
        // The depth bits are the size of the whole pixel, stencil included. {32, 8} therefore has
        // 24 bits of depth in the high part, 0xFFFFFF00, and the stencil in the low byte.
        host::DepthFormat format;
        DWORD flags, zMask, stencilMask;
    } cases[] = {
        {{16, 0}, DDPF_ZBUFFER, 0xFFFF, 0},
        {{24, 0}, DDPF_ZBUFFER, 0xFFFFFF, 0},
        {{32, 0}, DDPF_ZBUFFER, 0xFFFFFFFF, 0},
        {{32, 8}, DDPF_ZBUFFER | DDPF_STENCILBUFFER, 0xFFFFFF00, 0xFF},
    };
    for (const Case& c : cases) {
        const DDPIXELFORMAT f = host::DepthPixelFormat(c.format);
        EXPECT_EQ(f.dwFlags, c.flags);
        EXPECT_EQ(f.dwZBufferBitDepth, c.format.depthBits);
        EXPECT_EQ(f.dwZBitMask, c.zMask);
        EXPECT_EQ(f.dwStencilBitMask, c.stencilMask);
        EXPECT_EQ(f.dwStencilBitDepth, c.format.stencilBits);
    }
}

TEST(MachineFile, SmallFilesKeepTheDefaultsTheyDoNotMention) {
    // Leaves out the driver section altogether, so the built-in driver must remain with its three
    // devices and 25 modes. Comments are tried both on a line of their own and after values.
    const host::Machine m = Parse("# comment only\ndesktop 800 600 16  # trailing comment\nrefresh 0\n");
    EXPECT_EQ(m.desktopWidth, 800u);
    EXPECT_EQ(m.desktopBitsPerPixel, 16u);
    // Zero is stored as given and not taken for a missing value, which would have left the default
    // of 60.
    EXPECT_EQ(m.refreshRate, 0u);
    ASSERT_EQ(m.drivers.size(), 1u);
    EXPECT_EQ(m.drivers[0].devices.size(), 3u);
    EXPECT_EQ(m.drivers[0].modes.size(), 25u);
}

TEST(MachineFile, DriversDevicesAndFormats) {
    // Covers the nesting of the format: device lines belong to the driver above them and format
    // lines to the device above them. Indentation is for the reader; other tests write the same
    // keys without it.
    const host::Machine m = Parse(
        "windows 5 0 2 0x100\n"
        "registry string \"Software\\Microsoft\\DirectX\" \"DXSDK Samples Path\" \"C:\\sdk\"\n"
        "driver \"Primary\" \"display\"\n"
        "  mode 800 600 32\n"
        "  mode 1024 768 16\n"
        "  videomemory 4M\n"
        "  depthmemory 512K\n"
        "  device \"Direct3D HAL\" hal bump=no\n"
        "    depthformat 24 8\n"
        "    depthformat 16\n"
        "    textureformats 565 DXT1 dudv88\n"
        "driver \"Card\" \"card\" guid=01234567-89ab-cdef-0123-456789abcdef\n"
        "  windowed no\n");
    EXPECT_EQ(m.windowsMajor, 5u);
    EXPECT_EQ(m.windowsPlatform, 2u);
    // The fourth value of the windows line ends up as a registry number. Registry entries are
    // keyed by path and value name joined with a bar.
    EXPECT_EQ(m.registryDwords.at("System\\CurrentControlSet\\Control\\Windows|CSDVersion"), 0x100u);
    // The file text has single backslashes, doubled here for C++ alone. They come through
    // unchanged, so a backslash inside quotes is not an escape.
    EXPECT_EQ(m.registryStrings.at("Software\\Microsoft\\DirectX|DXSDK Samples Path"), "C:\\sdk");
    ASSERT_EQ(m.drivers.size(), 2u);
    const host::Driver& a = m.drivers[0];
    EXPECT_FALSE(a.hasGuid);
    // Naming modes replaces the default list of 25 and does not add to it. The same goes for
    // devices: this driver ends up with the one it names.
    ASSERT_EQ(a.modes.size(), 2u);
    EXPECT_EQ(a.modes[1].bitsPerPixel, 16u);
    EXPECT_EQ(a.videoMemory, 4u << 20);
    EXPECT_EQ(a.separateDepthMemory, 512u << 10);
    ASSERT_EQ(a.devices.size(), 1u);
    const host::DeviceDescription& hal = a.devices[0];
    EXPECT_TRUE(hal.hardware());
    EXPECT_FALSE(hal.caps.dwTextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP);
    ASSERT_EQ(hal.depthFormats.size(), 2u);
    // Written as 24 and 8 in the file but stored as their sum, 32, since the depth bits count the
    // whole pixel. The second format gives no stencil and stays at 16.
    EXPECT_EQ(hal.depthFormats[0].depthBits, 32u);
    EXPECT_EQ(hal.depthFormats[0].stencilBits, 8u);
    ASSERT_EQ(hal.textureFormats.size(), 3u);
    EXPECT_EQ(hal.textureFormats[1].dwFourCC, FOURCC_DXT1);
    // dudv88 keeps dv in the high byte of its 16 bits.
    EXPECT_EQ(hal.textureFormats[2].dwBumpDvBitMask, 0xFF00u);
    const host::Driver& b = m.drivers[1];
    EXPECT_TRUE(b.hasGuid);
    EXPECT_EQ(b.guid.Data1, 0x01234567u);
    // The last two digits of the text, ef, are the last byte of the GUID, so this checks that the
    // tail is read in order.
    EXPECT_EQ(b.guid.Data4[7], 0xEF);
    EXPECT_FALSE(b.caps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
    // This driver names no device and so keeps the three default ones, although the driver before
    // it replaced its own list.
    EXPECT_EQ(b.devices.size(), 3u);
}

TEST(MachineFile, ErrorsNameFileAndLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"desktop 1024 768\n", "t.machine:1: \"desktop\" takes 3 values"},
        {"\n\ndesktop 1024 768 12\n", "t.machine:3: desktop depth must be 8, 16, 24 or 32"},
        {"desktop 0 768 32\n", "t.machine:1: desktop width must be between 1 and 16384"},
        {"refresh fast\n", "t.machine:1: expected a number for refresh, found \"fast\""},
        {"refresh -1\n", "t.machine:1: expected a number for refresh, found \"-1\""},
        {"mode 640 480 16\n", "t.machine:1: \"mode\" outside a driver section"},
        {"driver \"a\" \"b\"\ndepthformat 16\n", "t.machine:2: \"depthformat\" outside a device section"},
        {"device \"x\" hal\n", "t.machine:1: \"device\" outside a driver section"},
        {"driver \"a\" \"b\"\ndevice \"x\" warp\n", "t.machine:2: unknown device kind \"warp\" (rgb, hal, tnl or ref)"},
        {"driver \"a\" \"b\"\ndevice \"x\" hal\ntextureformats 565 RGB9\n",
         "t.machine:3: unknown texture format \"RGB9\""},
        {"driver \"a\" \"b\"\ndevice \"x\" hal\ndepthformat 24 4\n",
         "t.machine:3: depth and stencil bits must add up to 16, 24 or 32"},
        {"driver \"a\" \"b\"\nvideomemory 8G\n", "t.machine:2: video memory is larger than 4 GB"},
        {"driver \"a\" \"b\" guid=1234\n", "t.machine:1: bad GUID \"1234\" (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)"},
        {"servicepack \"open\n", "t.machine:1: unterminated quoted text"},
        {"frobnicate 1\n", "t.machine:1: unknown key \"frobnicate\""},
        {"renderer fast\n", "t.machine:1: renderer: \"fast\" is neither software, opengl nor auto"},
        {"driver \"a\" \"b\"\nwindowed maybe\n", "t.machine:2: expected yes or no for windowed, found \"maybe\""},
    };
    for (const Case& c : cases) {
        // A new machine and message for each case, so that text left by the previous one cannot
        // satisfy the comparison.
        host::Machine m;
        std::string error;
        EXPECT_FALSE(host::ParseMachine(c.text, "t.machine", m, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(MachineFile, TheRendererLineNamesTheHardwareDevicesBackEnd) {
    for (const char* value : {"software", "opengl", "auto"}) {
        host::Machine m;
        std::string error;
        ASSERT_TRUE(host::ParseMachine(std::string("renderer ") + value + "\n", "t.machine", m, error)) << error;
        // The word is kept as written; choosing a back end from it happens elsewhere.
        EXPECT_EQ(m.renderer, value);
    }
    EXPECT_EQ(host::DefaultMachine().renderer, "");  // unset: TORLITH_RENDERER, else automatic
}

// Every number is held to the range its user is defined for, however it is written: past 32 bits, as a
// sum that would wrap, in hexadecimal; the bounds themselves are accepted.
TEST(MachineFile, NumbersOutsideTheirRangeAreRefusedAtTheirLine) {
    const std::string device = "driver \"a\" \"b\"\ndevice \"x\" hal\n";
    // Several values would look valid after wrapping to 32 bits. A desktop depth of 4294967328 is
    // 2^32 + 32 and would become 32; the depth format 4294967280 with 48 also adds up to 2^32 +
    // 32. They must be refused before such a wrap can hide them.
    struct Case {
        // Memory sizes are checked after applying the unit: 4194303K is 1 KB below 4 GB and fits,
        // 4194304K is exactly 2^32 bytes and does not. 17179869184G is 2^34 times 2^30, which
        // would wrap to 0 even in 64 bits.
        std::string text;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"refresh 1000000001\n", "t.machine:1: refresh must be between 0 and 1000"},
        {"refresh 1001\n", "t.machine:1: refresh must be between 0 and 1000"},
        {"refresh 99999999999999999999999999\n", "t.machine:1: refresh must be between 0 and 1000"},
        {"refresh 1000\n", nullptr},
        {"supersample 3\n", "t.machine:1: supersample must be 1, 2 or 4"},
        {"supersample 8\n", "t.machine:1: supersample must be between 1 and 4"},
        {"supersample 4\n", nullptr},
        {"refresh 0x3E8\n", nullptr},
        {"desktop 16385 768 32\n", "t.machine:1: desktop width must be between 1 and 16384"},
        {"desktop 1024 4294967296 32\n", "t.machine:1: desktop height must be between 1 and 16384"},
        {"desktop 16384 16384 32\n", nullptr},
        {"desktop 1024 768 4294967328\n", "t.machine:1: desktop depth must be 8, 16, 24 or 32"},
        {"windows 4 10 3\n", "t.machine:1: platform must be between 0 and 2"},
        {"windows 4294967295 4294967295 2 4294967295\n", nullptr},
        {"build 0x1FFFFFFFF\n", "t.machine:1: the build number must be between 0 and 4294967295"},
        {device + "depthformat 4294967280 48\n", "t.machine:3: depth bits must be between 1 and 32"},
        {device + "depthformat 16 4294967280\n", "t.machine:3: stencil bits must be between 0 and 31"},
        {device + "depthformat 24 8\n", nullptr},
        {device + "texturesize 1 4294967295\n", "t.machine:3: largest texture size must be between 1 and 16384"},
        {device + "texturesize 0 256\n", "t.machine:3: smallest texture size must be between 1 and 16384"},
        {device + "texturesize 16384 16384\n", nullptr},
        {"driver \"a\" \"b\"\nmode 65536 480 16\n", "t.machine:2: mode width must be between 1 and 16384"},
        {"driver \"a\" \"b\"\nmode 640 0 16\n", "t.machine:2: mode height must be between 1 and 16384"},
        {"driver \"a\" \"b\"\nvideomemory 4194303K\n", nullptr},
        {"driver \"a\" \"b\"\nvideomemory 4194304K\n", "t.machine:2: video memory is larger than 4 GB"},
        {"driver \"a\" \"b\"\nagpmemory 17179869184G\n", "t.machine:2: AGP memory is larger than 4 GB"},
        {"driver \"a\" \"b\"\ndepthmemory 0x\n", "t.machine:2: expected a number for depth memory, found \"0x\""},
    };
    // Bounds are tested on both sides where the table has a pair: refresh 1000 passes, also as
    // 0x3E8, and 1001 fails. A supersample of 3 lies within 1 to 4 and is refused by a second
    // rule, whereas 8 already fails the range.
    for (const Case& c : cases) {
        host::Machine m;
        std::string error;
        const bool parsed = host::ParseMachine(c.text, "t.machine", m, error);
        // Acceptance is compared with the table first. The message matters for refused cases
        // alone, so it is checked separately below.
        EXPECT_EQ(parsed, c.error == nullptr) << c.text << error;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
}

TEST(MachineFile, CommittedFilesParseAndTheDefaultOneMatchesTheBuiltIn) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TORLITH_MACHINES_DIR)) {
        // Other files in the folder are passed over, so they neither fail the test nor count
        // towards the minimum at its end.
        if (entry.path().extension() != ".machine") continue;
        ++files;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        host::Machine m;
        std::string error;
        // Not fatal, so one run reports all the files that fail to parse, each by its path in the
        // message.
        EXPECT_TRUE(host::ParseMachine(text.str(), entry.path().string(), m, error)) << error;
        // Keeps the committed default and the built-in machine from drifting apart: a change to
        // one of the compared values has to be made in both places.
        if (entry.path().filename() == "default.machine") {
            const host::Machine d = host::DefaultMachine();
            EXPECT_EQ(m.desktopWidth, d.desktopWidth);
            EXPECT_EQ(m.desktopBitsPerPixel, d.desktopBitsPerPixel);
            EXPECT_EQ(m.windowsBuild, d.windowsBuild);
            EXPECT_EQ(m.servicePackText, d.servicePackText);
            ASSERT_EQ(m.drivers.size(), 1u);
            const host::Driver& a = m.drivers[0];
            const host::Driver& b = d.drivers[0];
            EXPECT_EQ(a.description, b.description);
            EXPECT_EQ(a.videoMemory, b.videoMemory);
            EXPECT_EQ(a.agpMemory, b.agpMemory);
            // Comparing the whole record byte by byte covers fields that no check names, including
            // ones filled in later.
            EXPECT_EQ(std::memcmp(&a.caps, &b.caps, sizeof(DDCAPS)), 0);
            ASSERT_EQ(a.modes.size(), b.modes.size());
            ASSERT_EQ(a.devices.size(), b.devices.size());
            for (size_t i = 0; i < a.devices.size(); ++i) {
                EXPECT_EQ(a.devices[i].name, b.devices[i].name);
                EXPECT_EQ(a.devices[i].description, b.devices[i].description);
                EXPECT_EQ(std::memcmp(&a.devices[i].caps, &b.devices[i].caps, sizeof(D3DDEVICEDESC7)), 0);
                // For texture formats just the number is compared, so a swapped format with an
                // equal count would not show here.
                EXPECT_EQ(a.devices[i].textureFormats.size(), b.devices[i].textureFormats.size());
            }
        }
    }
    // Guards against a wrong or empty folder, where the loop would check nothing and the test
    // would still pass.
    EXPECT_GE(files, 9);
}

}  // namespace

namespace {

// The machine in force is read once per process; a fresh process shows how a bad file ends the program.
std::vector<std::string> ModeNames(const host::Machine& m) {
    std::vector<std::string> names;
    // Reads the first driver's modes, so the machine must have at least one driver. Names such as
    // 640x480x16 make failures easy to read.
    for (const host::DisplayMode& mode : m.drivers.front().modes)
        names.push_back(std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" +
                        std::to_string(mode.bitsPerPixel));
    return names;
}

TEST(RealDisplay, DesktopRefreshAndModesComeFromTheDisplay) {
    // Applies one display to a fresh default machine and checks the result. The expected depth and
    // refresh rate are separate arguments, because a display that reports a rate of 0 is expected
    // to end up with 60.
    const auto check = [](const host::DisplayFacts& display, DWORD desktopBits, DWORD refresh,
                          const std::vector<std::string>& firstModes, std::size_t modeCount) {
        host::Machine m = host::DefaultMachine();
        host::AdoptDisplay(m, display);
        EXPECT_EQ(m.desktopWidth, display.width);
        EXPECT_EQ(m.desktopHeight, display.height);
        EXPECT_EQ(m.desktopBitsPerPixel, desktopBits);
        EXPECT_EQ(m.refreshRate, refresh);
        const std::vector<std::string> names = ModeNames(m);
        EXPECT_EQ(names.size(), modeCount) << display.width;
        // Compares just the start of the list, and stops at the shorter of the two so that a short
        // mode list does not cause a read past its end.
        for (std::size_t i = 0; i < firstModes.size() && i < names.size(); ++i) EXPECT_EQ(names[i], firstModes[i]);
        // The display's own size is always offered, and nothing larger than it.
        const std::string own = std::to_string(display.width) + "x" + std::to_string(display.height) + "x32";
        // The display's own size must be there in 32 bits, even when its desktop runs in 16.
        EXPECT_NE(std::find(names.begin(), names.end(), own), names.end()) << own;
        for (const host::DisplayMode& mode : m.drivers.front().modes) {
            EXPECT_LE(mode.width, display.width);
            EXPECT_LE(mode.height, display.height);
        }
    };
    host::DisplayFacts display;
    // One mode (a virtual screen): the classic sizes that fit are added, to be shown scaled.
    display = host::DisplayFacts{1280, 1024, 32, 0, {{1280, 1024}}};
    // Thirteen modes are four sizes in three depths and 640 x 480 x 8. The display lists one size
    // itself, so three were added.
    check(display, 32, 60, {"640x480x8", "640x480x16", "640x480x24", "640x480x32", "800x600x16"}, 13);
    // A small 16-bit display: nothing larger than itself; its own refresh rate.
    display = host::DisplayFacts{800, 600, 16, 75, {{800, 600}, {640, 480}}};
    // Two sizes in three depths and the 8-bit mode make 7. The display lists the larger size
    // first, yet the modes begin with the smaller one.
    check(display, 16, 75, {"640x480x8", "640x480x16"}, 7);
    // Many sizes: at most 12 of them (3 depths each, plus 640x480x8, within the shell's 52).
    display = host::DisplayFacts{1920, 1080, 32, 60, {}};
    // Makes 17 sizes, more than are kept. Heights follow 16:9 but never drop below 480: width 640
    // would give 360 and becomes 480, while 1920 gives 1080, the display's own size.
    for (DWORD w = 640; w <= 1920; w += 80) display.sizes.emplace_back(w, std::max<DWORD>(480, w * 9 / 16));
    // Twelve sizes in three depths plus the 8-bit mode make 37. As the helper looks for the
    // display's own size, shortening the list must not drop it.
    check(display, 32, 60, {"640x480x8"}, 37);
}

TEST(RealDisplay, VideoMemoryHoldsTheLargestModeTripleBufferedWithDepth) {
    host::Machine m = host::DefaultMachine();
    host::AdoptDisplay(m, host::DisplayFacts{3840, 2160, 32, 60, {{3840, 2160}}});
    EXPECT_GE(m.drivers.front().videoMemory, 3840u * 2160u * 4u * 4u);
    host::Machine small = host::DefaultMachine();
    host::AdoptDisplay(small, host::DisplayFacts{1024, 768, 32, 60, {}});
    // 1024 x 768 needs 12582912 bytes by the same reckoning, far below the built-in amount, which
    // therefore stays: a small display does not shrink the memory.
    EXPECT_EQ(small.drivers.front().videoMemory, host::DefaultMachine().drivers.front().videoMemory);
    // A display that reports nothing usable leaves the machine as it was.
    host::Machine untouched = host::DefaultMachine();
    host::AdoptDisplay(untouched, host::DisplayFacts{});
    EXPECT_EQ(ModeNames(untouched), ModeNames(host::DefaultMachine()));
}

TEST(MachineFileDeathTest, MalformedFileStopsTheProgramNamingFileAndLine) {
    // In this style the child process starts the test program anew and runs this test up to the
    // death check, so it reads the machine afresh and does not inherit one already loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ::testing::TempDir() + "bad.machine";
    {
        // The stream lives in its own block so that it is closed, and the text written out, before
        // a child process opens the file.
        std::ofstream out(path);
        // The comment and the blank line push the faulty line to 3, the number expected in the
        // message.
        out << "# a machine\n\ndesktop 1024 768\n";
    }
    setenv("TORLITH_MACHINE", path.c_str(), 1);
    // CurrentMachine runs in the child, which must exit with code 2 and print the message on
    // stderr. The text is a pattern that may match any part of the output, so the folder before
    // the file name does not matter.
    EXPECT_EXIT(host::CurrentMachine(), ::testing::ExitedWithCode(2), "bad.machine:3: \"desktop\" takes 3 values");
    setenv("TORLITH_MACHINE", (path + ".missing").c_str(), 1);
    EXPECT_EXIT(host::CurrentMachine(), ::testing::ExitedWithCode(2),
                "bad.machine.missing: cannot read the machine file: No such file or directory");
    // A folder can exist and still not be readable as a file, so it has a message of its own,
    // different from the one for a missing file.
    setenv("TORLITH_MACHINE", ::testing::TempDir().c_str(), 1);
    EXPECT_EXIT(host::CurrentMachine(), ::testing::ExitedWithCode(2), ": cannot read the machine file: it is a folder");
    // The variable belongs to the whole process, so it is removed before later tests ask for the
    // machine.
    unsetenv("TORLITH_MACHINE");
    std::remove(path.c_str());
}

}  // namespace
