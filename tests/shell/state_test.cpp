// Shell state: defaults, named variables, declarations, the variable reader, the cursor and the version check.
#include <cstring>
#include <string>

#include "tests/shell/shell_fixture.h"

namespace {
class StateTest : public ShellTest {};

// ShowCursor returns the display count after its change, so hiding once and adding 1 gives the
// count as it was before. The second call raises the count again, so reading it leaves no trace.
int CursorCount() {
    int count = ShowCursor(FALSE) + 1;
    ShowCursor(TRUE);
    return count;
}

// Enumerate is not called here, so the driver index and the opaque texture format are expected at
// -1.
TEST_F(StateTest, DefaultsBeforeAnyDeclaration) {
    EXPECT_STREQ(d3dfeIdentity.caption, "Torlith");
    EXPECT_STREQ(d3dfeIdentity.pausedMessage, "Loading");
    EXPECT_EQ(d3dfeWindow.width, 640u);
    EXPECT_EQ(d3dfeWindow.height, 480u);
    EXPECT_EQ(d3dfeRendering.buffering, 2);
    EXPECT_EQ(d3dfePresentation.vSync, 1);
    EXPECT_EQ(d3dfeRendering.zBufferOn, 0);
    EXPECT_EQ(d3dfePresentation.clearEnabled, 0);
    EXPECT_EQ(d3dfePresentation.clearColour, 0x969696u);
    EXPECT_EQ(d3dfeRun.suspended, 1);
    EXPECT_EQ(d3dfeAutomation.captureFrame, -1);
    EXPECT_EQ(d3dfeAutomation.autoKillFrames, 20);
    EXPECT_EQ(d3dfeTextures.opaqueFormat, -1);
    EXPECT_EQ(d3dfeRendering.driver, -1);
}

// The expected sizes put the width between 128 and 1024 and the height between 128 and 768: 5000
// comes down to 1024, 50 goes up to 128, and 800 lies inside and is kept.
TEST_F(StateTest, NamedWindowSizesAreClampedToTheLimits) {
    struct Case {
        const char* name;
        DWORD value;
        DWORD width, height;
    } cases[] = {
        {"_DefaultWindowWidth", 5000, 1024, 480}, {"_DefaultWindowWidth", 50, 128, 480},
        {"_DefaultWindowWidth", 800, 800, 480},   {"_DefaultWindowHeight", 5000, 640, 768},
        {"_DefaultWindowHeight", 0, 640, 128},
    };
    for (const Case& c : cases) {
        // A fresh start for each case: the column that the case does not name expects its default,
        // 640 or 480, and a size left by the case before would spoil it.
        D3DFEInitialiseVariables();
        D3DFESetUserPreferences(c.name, nullptr, nullptr, nullptr, c.value);
        EXPECT_EQ(d3dfeWindow.width, c.width) << c.name << " " << c.value;
        EXPECT_EQ(d3dfeWindow.height, c.height) << c.name << " " << c.value;
        EXPECT_EQ(d3dfeWindow.geometrySet, 1);
        EXPECT_EQ(d3dfeIdentity.preferences, 0u) << "a named variable is not a declaration";
        EXPECT_STREQ(d3dfeIdentity.caption, "Torlith");
    }
}

TEST_F(StateTest, PausedMessageKeepsAtMostSixtyTwoCharacters) {
    const std::string longText(100, 'x');
    // The text travels as an address in the numeric value argument, so the string must be alive
    // during the call. Of the 100 characters, 62 are kept.
    D3DFESetUserPreferences("_DefaultPausedMessage", nullptr, nullptr, nullptr,
                            reinterpret_cast<std::uintptr_t>(longText.c_str()));
    EXPECT_EQ(std::string(d3dfeIdentity.pausedMessage), std::string(62, 'x'));
    // A shorter message after a full one shows that nothing of the old text remains behind the new
    // one.
    D3DFESetUserPreferences("_DefaultPausedMessage", nullptr, nullptr, nullptr,
                            reinterpret_cast<std::uintptr_t>("Wait"));
    EXPECT_STREQ(d3dfeIdentity.pausedMessage, "Wait");
}

// The three variables build up one request over several calls, so the order of the calls matters.
// Enumerate comes first because the modes are looked up in the tables it fills.
TEST_F(StateTest, ScreenVariablesSelectAnExistingModeOnly) {
    Enumerate();
    const int before = d3dfeRendering.mode;
    D3DFESetUserPreferences("_DefaultScreenWidth", nullptr, nullptr, nullptr, 800);
    EXPECT_EQ(d3dfeRendering.mode, before) << "height still unknown";
    D3DFESetUserPreferences("_DefaultScreenHeight", nullptr, nullptr, nullptr, 600);
    EXPECT_EQ(d3dfeRendering.mode, D3DFEFindDisplayMode(0, 800, 600, 16)) << "bits default to the desktop's";
    D3DFESetUserPreferences("_DefaultScreenBPP", nullptr, nullptr, nullptr, 32);
    EXPECT_EQ(d3dfeRendering.mode, D3DFEFindDisplayMode(0, 800, 600, 32));
    D3DFESetUserPreferences("_DefaultScreenBPP", nullptr, nullptr, nullptr, 8);
    EXPECT_EQ(d3dfeRequest.defaultScreenBpp, 32u) << "8 is ignored";
    // The request is now 777 x 600 x 32, which matches no mode, so the selection stays at 800 x
    // 600 x 32.
    D3DFESetUserPreferences("_DefaultScreenWidth", nullptr, nullptr, nullptr, 777);
    EXPECT_EQ(d3dfeRendering.mode, D3DFEFindDisplayMode(0, 800, 600, 32)) << "no such mode: unchanged";
}

// A name that is not a named variable becomes the caption, and its value is read as preference
// flags. The table pairs the flags passed in with the flags kept once conflicts are settled, and
// with the settings that follow from them. Asking for both the primary and the secondary driver
// only cancels both, full screen drops the small window, so the width stays 640 and not 320, and
// CLEAR_ALWAYS_OFF wins over CLEAR.
TEST_F(StateTest, DeclarationsDeriveTheirSettings) {
    struct Case {
        DWORD value;
        DWORD preferences;
        int fullScreen, zBuffer, clear;
        DWORD width;
    } cases[] = {
        {0x01000068, 0x01000068, 0, 1, 1, 640},
        {D3DFE_SECONDARY_DEVICE, D3DFE_SECONDARY_DEVICE | D3DFE_FULLSCREEN, 1, 0, 0, 640},
        {D3DFE_PRIMARY_DRIVER_ONLY | D3DFE_SECONDARY_DRIVER_ONLY, 0, 0, 0, 0, 640},
        {D3DFE_SECONDARY_DRIVER_ONLY, D3DFE_SECONDARY_DRIVER_ONLY | D3DFE_FULLSCREEN_ONLY, 1, 0, 0, 640},
        {D3DFE_SMALL_WINDOW | D3DFE_FULLSCREEN, D3DFE_FULLSCREEN, 1, 0, 0, 640},
        {D3DFE_SMALL_WINDOW, D3DFE_SMALL_WINDOW, 0, 0, 0, 320},
        {D3DFE_CLEAR | D3DFE_CLEAR_ALWAYS_OFF, D3DFE_CLEAR | D3DFE_CLEAR_ALWAYS_OFF, 0, 0, 0, 640},
        {D3DFE_CLEAR_ALWAYS_ON, D3DFE_CLEAR_ALWAYS_ON, 0, 0, 1, 640},
    };
    for (const Case& c : cases) {
        // Flags add up from one declaration to the next, so without this reset a case would also
        // see the flags of the cases before it.
        D3DFEInitialiseVariables();
        D3DFESetUserPreferences("App", nullptr, nullptr, nullptr, c.value);
        EXPECT_EQ(d3dfeIdentity.preferences, c.preferences) << std::hex << c.value;
        EXPECT_EQ(d3dfeRendering.fullScreen, c.fullScreen) << std::hex << c.value;
        EXPECT_EQ(d3dfeRendering.zBufferOn, c.zBuffer) << std::hex << c.value;
        EXPECT_EQ(d3dfePresentation.clearEnabled, c.clear) << std::hex << c.value;
        EXPECT_EQ(d3dfeWindow.width, c.width) << std::hex << c.value;
        EXPECT_STREQ(d3dfeIdentity.caption, "App");
    }
}

// Flags are merged and the caption is replaced: passing 0 the second time keeps D3DFE_ZBUFFER,
// while "First" gives way to "Second".
TEST_F(StateTest, ASecondDeclarationOnlyAddsAndRenames) {
    D3DFESetUserPreferences("First", nullptr, nullptr, nullptr, D3DFE_ZBUFFER);
    D3DFESetUserPreferences("Second", nullptr, nullptr, nullptr, 0);
    EXPECT_STREQ(d3dfeIdentity.caption, "Second");
    EXPECT_EQ(d3dfeIdentity.preferences, D3DFE_ZBUFFER);
    const std::string longName(300, 'n');
    // The caption has a limit of its own, 127 characters, so 173 of these 300 are dropped.
    D3DFESetUserPreferences(longName.c_str(), nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(std::string(d3dfeIdentity.caption), std::string(127, 'n'));
}

// The devices must be enumerated before the declaration, which acts on the table already filled:
// afterwards the HAL device is selected and a search for the TnL HAL device on driver 0 finds
// nothing.
TEST_F(StateTest, NoTnLDeclarationSelectsTheHalDevice) {
    Enumerate();
    D3DFESetUserPreferences("App", nullptr, nullptr, nullptr, D3DFE_NO_TNL_DEVICE);
    EXPECT_EQ(d3dfeRendering.device, D3DFEFindDevice(0, &IID_IDirect3DHALDevice));
    EXPECT_EQ(D3DFEFindDevice(0, &IID_IDirect3DTnLHalDevice), -1);
}

TEST_F(StateTest, GetVariableWritesKnownIdsOnly) {
    // A marker value: finding it unchanged after a call proves that the call wrote nothing.
    DWORD slot = 0xABCDEF01u;
    D3DFEGetVariable(12, &slot);
    EXPECT_EQ(slot, 0xABCDEF01u);
    EXPECT_TRUE(Logged("Torlith *WARNING* : Invalid variable name.\n"));
    // Emptied so that the check below covers just the ids 0 and -3, which are ignored without the
    // warning that id 12 gives.
    log.clear();
    D3DFEGetVariable(0, &slot);
    D3DFEGetVariable(-3, &slot);
    EXPECT_EQ(slot, 0xABCDEF01u);
    EXPECT_TRUE(log.empty());

    d3dfeFrames.perSecond = 60;
    D3DFEGetVariable(D3DFEVAR_FRAME_RATE, &slot);
    EXPECT_EQ(slot, 60u);
    D3DFEGetVariable(D3DFEVAR_BUFFERING, &slot);
    EXPECT_EQ(slot, 2u) << "window mode reads 2";
    d3dfeDesktop.depth = 24;
    D3DFEGetVariable(D3DFEVAR_COLOUR_DEPTH, &slot);
    EXPECT_EQ(slot, 24u);

    // The variable reader writes through an untyped address, so the caller's slot must fit the
    // variable: a DWORD for the numbers above, a whole pointer here. The handle value needs 48
    // bits, so a write of 32 bits would fail the comparison.
    void* pointer = reinterpret_cast<void*>(1);
    d3dfeWindow.handle = reinterpret_cast<HWND>(0x123456789ABCull);
    D3DFEGetVariable(D3DFEVAR_WINDOW, &pointer);
    EXPECT_EQ(pointer, reinterpret_cast<void*>(0x123456789ABCull)) << "handles keep their full width";
    // The made-up handle belongs to no window, so it is taken out again before the fixture tears
    // down.
    d3dfeWindow.handle = nullptr;
}

// ShowCursor keeps a count, and the cursor is visible while the count is 0 or more. Two hides in a
// row must lower it by one and two shows raise it by one, or a later single call could not bring
// the cursor back.
TEST_F(StateTest, CursorMovesAtMostOneStep) {
    const int start = CursorCount();
    D3DFEShowCursor(1);
    EXPECT_EQ(CursorCount(), start) << "already visible";
    D3DFEShowCursor(0);
    D3DFEShowCursor(0);
    EXPECT_EQ(CursorCount(), start - 1);
    D3DFEShowCursor(1);
    D3DFEShowCursor(1);
    EXPECT_EQ(CursorCount(), start);
}

// The service pack is compared on NT alone: the 9x machine passes 5.0 with pack 1 and no registry
// value, while NT without the value fails the same question. A CSDVersion of 0x0100 answers for
// pack 1 but not for 0x0101. The minor version counts too, so 4.10 fails when 4.90 is asked.
TEST_F(StateTest, WindowsVersionCheck) {
    struct Case {
        DWORD major, minor, platform;
        bool csdVersion;
        DWORD askMajor, askMinor, askPack;
        int expected;
    } cases[] = {
        {4, 0, VER_PLATFORM_WIN32_WINDOWS, false, 4, 0, 0, 1}, {4, 0, VER_PLATFORM_WIN32_NT, false, 4, 0, 0, 1},
        {3, 51, VER_PLATFORM_WIN32_NT, false, 4, 0, 0, 0},     {5, 0, VER_PLATFORM_WIN32_NT, true, 5, 0, 1, 1},
        {5, 0, VER_PLATFORM_WIN32_NT, false, 5, 0, 1, 0},      {5, 0, VER_PLATFORM_WIN32_NT, true, 5, 0, 0x0101, 0},
        {5, 0, VER_PLATFORM_WIN32_WINDOWS, false, 5, 0, 1, 1}, {4, 10, VER_PLATFORM_WIN32_WINDOWS, false, 4, 90, 0, 0},
    };
    for (const Case& c : cases) {
        host::Machine m = TestMachine();
        m.windowsMajor = c.major;
        m.windowsMinor = c.minor;
        m.windowsPlatform = c.platform;
        // Removes whatever the default machine has in its registry, so that CSDVersion exists just
        // in the cases that ask for it.
        m.registryDwords.clear();
        if (c.csdVersion) m.registryDwords["System\\CurrentControlSet\\Control\\Windows|CSDVersion"] = 0x0100;
        UseMachine(m);
        EXPECT_EQ(D3DFECheckWindowsVersion(c.askMajor, c.askMinor, c.askPack), c.expected)
            << c.major << "." << c.minor << " asked " << c.askMajor << "." << c.askMinor << " sp" << c.askPack;
    }
}

// The IEEE 754 single layout: 1.0 has the biased exponent 127, giving 0x3F800000, and -0.5 has the
// sign bit and the exponent 126, giving 0xBF000000.
TEST_F(StateTest, FloatBits) {
    EXPECT_EQ(D3DFEFloatBits(1.0f), 0x3F800000u);
    EXPECT_EQ(D3DFEFloatBits(-0.5f), 0xBF000000u);
}
}  // namespace
