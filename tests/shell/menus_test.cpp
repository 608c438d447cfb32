// The shell's menu tree, its check marks and greyed items, and the accelerator merge.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/shell/shell_fixture.h"

namespace {
// One menu entry as the Win32 menu calls report it, copied out so that tests can index and compare
// it.
struct Item {
    std::string text;
    // Identifies a command, not a position: the tests subtract a base such as D3DFE_CMD_MODE from
    // it to get a table index.
    UINT id;
    UINT flags;
};

// Walks the menu by position, because separators and popups have no command identifier to be found
// by. Text is cut to 127 characters, and a count of zero or less gives an empty list.
std::vector<Item> Items(HMENU menu) {
    std::vector<Item> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        items.push_back({text, GetMenuItemID(menu, i), GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION)});
    }
    return items;
}

// Reduces a menu to its visible texts, with "-" for a separator, so that a whole level can be
// compared in one expectation.
std::vector<std::string> Texts(HMENU menu) {
    std::vector<std::string> texts;
    const std::vector<Item> items = Items(menu);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool popup = GetSubMenu(menu, static_cast<int>(i)) != nullptr;  // a popup's state holds its count
        // The popup test has to come first. A submenu's entry count sits in the high byte of its
        // state, so a submenu with 8 entries reads as 0x0800, which is the MF_SEPARATOR bit.
        texts.push_back(!popup && (items[i].flags & MF_SEPARATOR) ? "-" : items[i].text);
    }
    return texts;
}

// A search by command goes down into submenus, so tests pass the bar for an item at any depth.
// Win32 answers with all bits set for an unknown identifier, so an EXPECT_FALSE on a flag also
// fails if the item is absent.
UINT State(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND); }

// Tests start with the device tables filled and driver 0 selected. They change d3dfeRendering or
// d3dfeTables directly and then call Build, which works from that state.
class MenusTest : public ShellTest {
protected:
    void SetUp() override {
        // The base class installs the test machine, and Enumerate reads it, so this order matters.
        ShellTest::SetUp();
        Enumerate();
    }
    void Build(DWORD preferences) {
        // Replaces the whole word rather than adding to it, so a test that builds several times
        // carries no flag over from the previous build.
        d3dfeIdentity.preferences = preferences;
        // A failed assertion returns from Build only; the calling test carries on with its next
        // line.
        ASSERT_EQ(D3DFEBuildMenus(), 1);
        // Building creates the tree; check marks and greying follow from the current state in this
        // second step.
        D3DFEUpdateMenus();
    }
};

TEST_F(MenusTest, DefaultTree) {
    Build(0);
    EXPECT_EQ(Texts(d3dfeMenus.bar), (std::vector<std::string>{"&File", "&Devices", "&Buffering", "&Modes"}));
    EXPECT_EQ(Texts(d3dfeMenus.file), (std::vector<std::string>{"&Screen capture\tF12", "-", "&Exit\tAlt+F4"}));
    // The two middle names are read from the enumerated tables, so the expectation follows the
    // machine description; the other texts are the shell's own.
    EXPECT_EQ(Texts(d3dfeMenus.devices),
              (std::vector<std::string>{"Primary Display Driver", "-", d3dfeTables.devices[0][0].name,
                                        d3dfeTables.devices[0][1].name, "Direct3D TnL HAL"}));
    const std::vector<std::string> buffering = {"&VSync\tF4",
                                                "-",
                                                "&Z Buffer\tF5",
                                                "ZBuffer 16 bits",
                                                "ZBuffer 24 bits",
                                                "ZBuffer 32 bits",
                                                "-",
                                                "&Single Buffer",
                                                "&Double Buffer",
                                                "&Triple Buffer",
                                                "-",
                                                "&Clear\tF6"};
    EXPECT_EQ(Texts(d3dfeMenus.buffering), buffering) << "the stencil format has no item without D3DFE_STENCIL";
    const std::vector<Item> modes = Items(d3dfeMenus.modes);
    // Two entries stand before the modes, so mode 0 is at position 2 and carries D3DFE_CMD_MODE +
    // 0.
    ASSERT_EQ(modes.size(), 2u + d3dfeTables.drivers[0].modeCount);
    EXPECT_EQ(modes[0].text, "&Full Screen\tAlt+Enter");
    EXPECT_EQ(modes[2].text, "3840x2160x32");
    EXPECT_EQ(modes[2].id, D3DFE_CMD_MODE + 0u);
    EXPECT_EQ(Items(d3dfeMenus.file)[2].id, D3DFE_CMD_EXIT);
}

TEST_F(MenusTest, StencilFormatsAndTheirIdentifiers) {
    Build(D3DFE_STENCIL);
    const std::vector<Item> items = Items(d3dfeMenus.buffering);
    // Positions 0 to 2 hold VSync, a separator and the Z Buffer switch, so position 6 is format 6
    // - 3 = 3, which matches the identifier offset.
    EXPECT_EQ(items[6].text, "ZBuffer Z:24 S:8  (ZS)");
    EXPECT_EQ(items[6].id, D3DFE_CMD_ZFORMAT + 3u);
}

TEST_F(MenusTest, PreferenceWordsShapeTheMenus) {
    // With the buffer count, depth buffer and clear all fixed, the whole popup goes, VSync
    // included, and its handle is null. The next build leaves out the always-on depth flag and
    // gets VSync and the formats back.
    Build(D3DFE_SINGLE_BUFFER_ONLY | D3DFE_ZBUFFER_ALWAYS_ON | D3DFE_CLEAR_ALWAYS_OFF);
    EXPECT_EQ(Texts(d3dfeMenus.bar), (std::vector<std::string>{"&File", "&Devices", "&Modes"}));
    EXPECT_EQ(d3dfeMenus.buffering, nullptr);

    Build(D3DFE_SINGLE_BUFFER_ONLY | D3DFE_CLEAR_ALWAYS_OFF | D3DFE_NO_TNL_DEVICE | D3DFE_FULLSCREEN_ONLY);
    EXPECT_EQ(Texts(d3dfeMenus.buffering),
              (std::vector<std::string>{"&VSync\tF4", "-", "&Z Buffer\tF5", "ZBuffer 16 bits", "ZBuffer 24 bits",
                                        "ZBuffer 32 bits"}));
    // The default tree has five entries here; the missing one is the T&L device.
    EXPECT_EQ(Texts(d3dfeMenus.devices).size(), 4u) << "no T&L HAL item";
    // Without the two leading entries the first mode moves up from position 2 to 0.
    EXPECT_EQ(Items(d3dfeMenus.modes)[0].text, "3840x2160x32") << "no Full Screen item";

    Build(D3DFE_NO_SINGLE_BUFFER | D3DFE_NO_TRIPLE_BUFFER | D3DFE_PRIMARY_DRIVER_ONLY);
    const std::vector<std::string> texts = Texts(d3dfeMenus.buffering);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "&Single Buffer"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "&Triple Buffer"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "&Double Buffer"), 1);
}

// A mode's identifier is its index in the table, not its place in the menu, so filtering leaves
// gaps in the numbering instead of renumbering.
TEST_F(MenusTest, ModesUpTo1024KeepTheirIdentifiers) {
    Build(D3DFE_MODES_UP_TO_1024);
    for (const Item& item : Items(d3dfeMenus.modes)) {
        // Skips the entries ahead of the modes, whose identifiers lie below the mode base and
        // would give a wrong index.
        if (item.id < D3DFE_CMD_MODE) continue;
        const D3DFEModeRecord& mode = d3dfeTables.modes[0][item.id - D3DFE_CMD_MODE];
        EXPECT_LE(mode.width, 1024u);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%ux%ux%u", mode.width, mode.height, mode.bitsPerPixel);
        EXPECT_EQ(item.text, expected);
    }
    EXPECT_EQ(Items(d3dfeMenus.modes).size(), 2u + d3dfeTables.drivers[0].modeCount - 15)
        << "the fifteen modes of 3840 x 2160, 2560 x 1440, 1920 x 1080, 1600 x 1200 and 1280 x 1024";
    // Position 2 holds offset 0 in the full tree. With 0 to 4 filtered out the same position holds
    // 5, and the command still indexes the table directly.
    EXPECT_EQ(Items(d3dfeMenus.modes)[2].id, D3DFE_CMD_MODE + 5u) << "the 32-bit modes wider than 1024 are 0 to 4";
}

TEST_F(MenusTest, OneDepthFormatHasNoFormatItems) {
    host::Machine m = TestMachine();
    // Leaves one 16-bit format without stencil on each device of the first driver, so there is no
    // format to choose between.
    for (auto& device : m.drivers[0].devices) device.depthFormats = {{16, 0}};
    UseMachine(m);
    // SetUp enumerated the default machine and UseMachine has reset the shell since, so the tables
    // must be filled again before building.
    Enumerate();
    Build(0);
    const std::vector<std::string> texts = Texts(d3dfeMenus.buffering);
    EXPECT_EQ(texts[2], "&Z Buffer\tF5");
    // In the default tree this position holds "ZBuffer 16 bits"; here the separator follows the
    // switch at once.
    EXPECT_EQ(texts[3], "-");
}

TEST_F(MenusTest, CheckMarksInWindowAndFullScreen) {
    // Set before Build, because the update at its end turns this state into check marks.
    d3dfeRendering.zBufferOn = true;
    d3dfeRendering.zFormat = 1;
    Build(0);
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_DRIVER) & MF_CHECKED);
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_DEVICE + d3dfeRendering.device) & MF_CHECKED);
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_VSYNC) & MF_CHECKED);
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_ZBUFFER) & MF_CHECKED);
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_ZFORMAT + 1) & MF_CHECKED);
    // Offsets 0, 1 and 2 stand for single, double and triple buffering.
    for (UINT b = 0; b < 3; ++b)
        EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_BUFFERING + b) & MF_GRAYED) << "window mode";
    EXPECT_FALSE(State(d3dfeMenus.bar, D3DFE_CMD_FULLSCREEN) & MF_CHECKED);

    d3dfeRendering.fullScreen = true;
    // This field counts buffers from 1 and the menu offsets start at 0, so 3 puts the mark on
    // D3DFE_CMD_BUFFERING + 2.
    d3dfeRendering.buffering = 3;
    d3dfeRendering.zBufferOn = false;
    // The tree stays as built; refreshing the marks alone is enough after a state change.
    D3DFEUpdateMenus();
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_FULLSCREEN) & MF_CHECKED);
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_MODE + d3dfeRendering.mode) & MF_CHECKED);
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_BUFFERING + 2) & MF_CHECKED);
    EXPECT_FALSE(State(d3dfeMenus.bar, D3DFE_CMD_BUFFERING + 0) & MF_GRAYED);
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_ZFORMAT + 1) & MF_GRAYED) << "formats greyed with the depth buffer off";
}

TEST_F(MenusTest, MemoryGreysOnlyOnHardware) {
    D3DFEDriverRecord& d = d3dfeTables.drivers[0];
    // That is 614,400 + 100 = 614,500 bytes. The 16-bit window takes 614,400, and the 100 left
    // over cannot hold a depth buffer.
    d.freePrimaryMemory = 640 * 480 * 2 + 100;  // the window fits, a depth buffer besides it does not
    d.freeZBufferMemory = d.freePrimaryMemory;
    // 1,920,000 bytes, exactly two 16-bit buffers of 800 x 600. Two of 1024 x 768 need 3,145,728,
    // so that mode is greyed although a single one, at 1,572,864, would fit.
    d.totalVideoMemory = 800 * 600 * 2 * 2;
    Build(0);
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_ZBUFFER) & MF_GRAYED);
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_MODE + D3DFEFindDisplayMode(0, 1024, 768, 16)) & MF_GRAYED);
    EXPECT_FALSE(State(d3dfeMenus.bar, D3DFE_CMD_MODE + D3DFEFindDisplayMode(0, 800, 600, 16)) & MF_GRAYED);
    // The shell keeps the same verdict per mode index, beside the greyed menu item.
    EXPECT_FALSE(d3dfeMenus.modeOffered[D3DFEFindDisplayMode(0, 1024, 768, 16)]);

    // Same memory figures, other device: the limits no longer grey anything.
    d3dfeRendering.device = 0;  // software
    Build(0);
    EXPECT_FALSE(State(d3dfeMenus.bar, D3DFE_CMD_ZBUFFER) & MF_GRAYED);
    EXPECT_FALSE(State(d3dfeMenus.bar, D3DFE_CMD_MODE + D3DFEFindDisplayMode(0, 1024, 768, 16)) & MF_GRAYED);

    // Back on the hardware device with memory still short, so only the preference can account for
    // the item being enabled.
    d3dfeRendering.device = D3DFEDefaultDevice(0);
    Build(D3DFE_NO_MEMORY_CHECK);
    EXPECT_FALSE(State(d3dfeMenus.bar, D3DFE_CMD_ZBUFFER) & MF_GRAYED);
}

TEST_F(MenusTest, FullScreenBuffersShareTheirMemoryWithTheDepthBuffer) {
    const int mode = D3DFEFindDisplayMode(0, 640, 480, 16);
    ASSERT_GE(mode, 0);
    D3DFEDriverRecord& d = d3dfeTables.drivers[0];
    d.sharedZBufferMemory = 1;
    const DWORD buffer = 640 * 480 * 2;
    // 614,400 + 1,228,800 + 100 = 1,843,300 bytes. Three frame buffers alone need 1,843,200 and
    // would fit, so a greyed triple item shows that the depth buffer was counted.
    d.totalVideoMemory = buffer /* 16-bit depth */ + 2 * buffer + 100;  // double buffering fits beside it
    d3dfeRendering.fullScreen = true;
    d3dfeRendering.mode = mode;
    d3dfeRendering.buffering = 2;
    d3dfeRendering.zBufferOn = true;
    d3dfeRendering.zFormat = D3DFEChooseZBufferFormat(0, d3dfeRendering.device, 0);
    // The sums above assume two bytes per depth sample, so the test stops here if another format
    // was chosen.
    ASSERT_EQ(d3dfeTables.DepthBits(0, d3dfeRendering.device, d3dfeRendering.zFormat), 16u);
    Build(0);
    EXPECT_FALSE(State(d3dfeMenus.bar, D3DFE_CMD_BUFFERING + 1) & MF_GRAYED);
    EXPECT_TRUE(State(d3dfeMenus.bar, D3DFE_CMD_BUFFERING + 2) & MF_GRAYED);

    d.sharedZBufferMemory = 0;  // the depth buffer in its own pool leaves the frame memory whole
    // 1,843,200 bytes is 100 less than before, yet triple buffering is now offered, since the
    // depth buffer is no longer charged to it.
    d.totalVideoMemory = 3 * buffer;
    Build(0);
    EXPECT_FALSE(State(d3dfeMenus.bar, D3DFE_CMD_BUFFERING + 2) & MF_GRAYED);
}

TEST_F(MenusTest, ApplicationMenusAreMergedAndGivenBack) {
    HMENU app = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU recent = CreatePopupMenu();
    AppendMenuA(recent, MF_STRING, 700, "One");
    AppendMenuA(file, MF_STRING, 501, "&Open");
    AppendMenuA(file, MF_STRING | MF_GRAYED, 502, "&Save");
    AppendMenuA(file, MF_POPUP, reinterpret_cast<std::uintptr_t>(recent), "&Recent");
    // Written in lower case on purpose: it must still join the shell's "&File" and not become a
    // second entry on the bar.
    AppendMenuA(app, MF_POPUP, reinterpret_cast<std::uintptr_t>(file), "&file");
    HMENU help = CreatePopupMenu();
    AppendMenuA(help, MF_STRING, 600, "&About");
    AppendMenuA(app, MF_POPUP, reinterpret_cast<std::uintptr_t>(help), "&Help");
    d3dfeMenus.application = app;

    Build(0);
    EXPECT_EQ(Texts(d3dfeMenus.bar), (std::vector<std::string>{"&File", "&Devices", "&Buffering", "&Modes", "&Help"}));
    const std::vector<Item> items = Items(d3dfeMenus.file);
    // The application's three entries come first, then a separator, then the shell's three: 3 + 1
    // + 3 = 7.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].text, "&Open");
    EXPECT_EQ(items[1].id, 502u);
    EXPECT_TRUE(items[1].flags & MF_GRAYED);
    // The nested popup is attached by its own handle and not copied, so the shell's menu and the
    // application's share it.
    EXPECT_EQ(GetSubMenu(d3dfeMenus.file, 2), recent);
    EXPECT_TRUE(items[3].flags & MF_SEPARATOR);
    EXPECT_EQ(items[4].text, "&Screen capture\tF12");

    // DestroyMenu also destroys attached submenus, so the release has to detach the application's
    // popups before it destroys the bar.
    D3DFEReleaseAll();
    EXPECT_EQ(d3dfeMenus.bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(help), 1) << "the application's popups survive the release";
    EXPECT_EQ(GetMenuItemCount(recent), 1);
    Build(0);  // and can be merged again
    EXPECT_EQ(Texts(d3dfeMenus.bar).back(), "&Help");
    // The shell's menus must let go of the shared popups before the application's menu is
    // destroyed, which takes them with it.
    D3DFEReleaseAll();
    DestroyMenu(app);
}

// The shell adds 7 entries and the total may reach 50. With 43 from the application 43 + 7 = 50
// fits; with 44 the total would be 51, so the application's entries are dropped with a warning and
// 7 remain.
TEST_F(MenusTest, AcceleratorMerge) {
    struct Case {
        int applicationEntries;
        int expectedCount;
        bool warned;
    } cases[] = {{0, 7, false}, {43, 50, false}, {44, 7, true}};
    for (const Case& c : cases) {
        log.clear();
        D3DFEInitialiseVariables();
        std::vector<ACCEL> entries;
        // Keys repeat after 26 entries, but the commands run on from 1000, so an entry can be
        // recognised by its command.
        for (int i = 0; i < c.applicationEntries; ++i)
            entries.push_back({FVIRTKEY, static_cast<WORD>('A' + i % 26), static_cast<WORD>(1000 + i)});
        HACCEL application =
            c.applicationEntries ? CreateAcceleratorTableA(entries.data(), c.applicationEntries) : nullptr;
        // The field works both ways: it hands in the application's table, or null for none, and
        // holds the merged table afterwards.
        d3dfeMenus.accelerators = application;
        D3DFEBuildAccelerators();
        ASSERT_NE(d3dfeMenus.accelerators, nullptr);
        ACCEL merged[64];
        EXPECT_EQ(CopyAcceleratorTableA(d3dfeMenus.accelerators, merged, 64), c.expectedCount) << c.applicationEntries;
        EXPECT_EQ(Logged("Torlith *WARNING* : Number of accelerators is too high : disabling user accelerators\n"),
                  c.warned);
        // The shell's entries come last, so they start at 50 - 7 = 43 in the full case and at 0 in
        // the other two.
        const ACCEL& first = merged[c.expectedCount - 7];
        EXPECT_EQ(first.key, VK_RETURN);
        EXPECT_EQ(first.fVirt, FALT | FVIRTKEY);
        EXPECT_EQ(first.cmd, D3DFE_CMD_FULLSCREEN);
        EXPECT_EQ(merged[c.expectedCount - 1].cmd, D3DFE_CMD_SCREEN_CAPTURE);
        if (c.expectedCount == 50) {
            // The last of the 43 application entries, 1000 + 42, in its original place.
            EXPECT_EQ(merged[42].cmd, 1042);
        }
        // The merged table is separate from the application's, so each is destroyed on its own.
        DestroyAcceleratorTable(d3dfeMenus.accelerators);
        if (application) DestroyAcceleratorTable(application);
    }
}
}  // namespace
