// Command-line options: the application's command line and the state the options set.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/shell/shell_fixture.h"

namespace {
// Drives both halves of option handling over one line: the text passed on to the application, and
// the shell state set from it. The tables are enumerated first because size options look up
// display modes.
class OptionsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Enumerate();
    }
    // Builds the application line and reads the options, as start-up does; returns the application line.
    std::string Run(const std::string& commandLine) {
        char out[D3DFE_COMMAND_LINE_SIZE];
        // Filled with non-zero bytes, so the length check depends on the terminator the builder
        // writes and not on a zero that happened to be there.
        std::memset(out, '#', sizeof out);
        D3DFEBuildApplicationCommandLine(commandLine.c_str(), out);
        EXPECT_LT(std::strlen(out), sizeof out);
        // The reader takes a writable buffer, so it gets a copy; the string's range leaves out the
        // terminator, which is added by hand.
        std::vector<char> work(commandLine.begin(), commandLine.end());
        work.push_back('\0');
        D3DFEReadCommandLine(work.data());
        return out;
    }
};

// Shell options vanish whatever their case, and what remains is upper-cased. A word without its
// dash stays, and so do BUFFER, DEPTH and STENCIL, although the shell reads those as well.
TEST_F(OptionsTest, ApplicationLineLosesTheShellOptions) {
    struct Case {
        const char* line;
        const char* application;
    } cases[] = {
        {"-fullscreen -width=800 -height=600", ""},
        {"-mine -FULLSCREEN -x", "-MINE -X"},
        {"FULLSCREEN", "FULLSCREEN"},
        {"-BUFFER=1 -DEPTH=24 -STENCIL=8", "-BUFFER=1 -DEPTH=24 -STENCIL=8"},
        {"-CAPTURE_DIR=C:\\shots -CAPTURE=100", ""},
        {"-AUTOKILL -AUTOKILL_TIME=50 -NOMEMORYCHECK -secondary", ""},
        {"-RGBDEVICE -REFDEVICE -bpp=32 -keep", "-KEEP"},
    };
    for (const Case& c : cases) {
        // Each line starts from fresh variables so that options do not pile up; driver 0 is then
        // selected again, as Enumerate does.
        D3DFEInitialiseVariables();
        d3dfeRendering.driver = 0;
        EXPECT_EQ(Run(c.line), c.application) << c.line;
    }
}

TEST_F(OptionsTest, OptionsSetTheState) {
    // With this preference the size options pick a display mode; without it they size the window.
    D3DFESetUserPreferences("App", nullptr, nullptr, nullptr, D3DFE_FULLSCREEN);
    Run("-fullscreen -width=800 -height=600");
    EXPECT_EQ(d3dfeRendering.mode, D3DFEFindDisplayMode(0, 800, 600, 16));

    Run("-FULLSCREEN -WIDTH=800 -HEIGHT=600 -BPP=32");
    EXPECT_EQ(d3dfeRendering.mode, D3DFEFindDisplayMode(0, 800, 600, 32));

    Run("-WIDTH=1024 -HEIGHT=768 -BPP=8");
    // 8 is not kept as a requested depth, and the lookup falls back to 16, not to the 32 of the
    // previous run.
    EXPECT_EQ(d3dfeRequest.optionBpp, 0u);
    EXPECT_EQ(d3dfeRendering.mode, D3DFEFindDisplayMode(0, 1024, 768, 16)) << "an unlisted depth looks up 16";
}

TEST_F(OptionsTest, WindowModeTakesTheSizeUnclamped) {
    // 2000 is wider than the 1024 desktop and is still stored as given; the height not mentioned
    // stays at 480.
    Run("-WIDTH=2000");
    EXPECT_EQ(d3dfeWindow.width, 2000u);
    EXPECT_EQ(d3dfeWindow.height, 480u);
    EXPECT_EQ(d3dfeWindow.geometrySet, 1);
}

TEST_F(OptionsTest, ValuesOutsideTheirSetsAreIgnored) {
    Run("-BUFFER=1 -DEPTH=24 -STENCIL=8 -AUTOKILL_TIME=50 -CAPTURE=100");
    EXPECT_EQ(d3dfeRendering.buffering, 1);
    EXPECT_EQ(d3dfeRequest.zDepth, 24);
    EXPECT_EQ(d3dfeRequest.stencilDepth, 8);
    EXPECT_EQ(d3dfeAutomation.autoKill, 1);
    EXPECT_EQ(d3dfeAutomation.autoKillFrames, 50);
    EXPECT_EQ(d3dfeAutomation.captureFrame, 100);
    // No reset comes before this run, so the values accepted above must survive the rejected ones,
    // including one that is not a number.
    Run("-BUFFER=4 -DEPTH=8 -STENCIL=3 -BUFFER=x");
    EXPECT_EQ(d3dfeRendering.buffering, 1);
    EXPECT_EQ(d3dfeRequest.zDepth, 24);
    EXPECT_EQ(d3dfeRequest.stencilDepth, 8);
}

TEST_F(OptionsTest, BufferOptionClearsTheBufferOnlyBits) {
    D3DFESetUserPreferences("App", nullptr, nullptr, nullptr,
                            D3DFE_SINGLE_BUFFER_ONLY | D3DFE_NO_TRIPLE_BUFFER | D3DFE_ZBUFFER);
    // Asking for three buffers lifts both limits set above; the equality check shows that the
    // depth buffer preference is left alone.
    Run("-BUFFER=3");
    EXPECT_EQ(d3dfeIdentity.preferences, D3DFE_ZBUFFER);
    EXPECT_EQ(d3dfeRendering.buffering, 3);
}

TEST_F(OptionsTest, DeviceOptions) {
    // With both options given only the RGB bit is left, although -REFDEVICE comes first. The next
    // run names -REFDEVICE alone and ends with both bits set.
    Run("-REFDEVICE -RGBDEVICE");
    EXPECT_EQ(d3dfeIdentity.preferences & (D3DFE_RGB_DEVICE | D3DFE_REF_DEVICE), D3DFE_RGB_DEVICE);
    Run("-REFDEVICE");
    EXPECT_EQ(d3dfeIdentity.preferences & (D3DFE_RGB_DEVICE | D3DFE_REF_DEVICE), D3DFE_RGB_DEVICE | D3DFE_REF_DEVICE);
    // The reader accepts option words without a dash, while the application line keeps such words.
    Run("secondary nomemorycheck");
    EXPECT_TRUE(d3dfeIdentity.preferences & D3DFE_SECONDARY_DEVICE);
    EXPECT_TRUE(d3dfeIdentity.preferences & D3DFE_NO_MEMORY_CHECK);
    EXPECT_FALSE(d3dfeIdentity.preferences & D3DFE_FULLSCREEN) << "the option does not add full screen";
}

TEST_F(OptionsTest, CaptureDirectory) {
    struct Case {
        const char* line;
        const char* directory;
    } cases[] = {
        {"-CAPTURE_DIR=C:\\shots", "C:\\SHOTS\\"},
        {"-CAPTURE_DIR=\"C:\\my shots\"", "C:\\MY\\"},
        {"-CAPTURE_DIR=\"quoted\"", "QUOTED\\"},
        {"-CAPTURE_DIR=out-put", "OUT\\"},
        {"-CAPTURE_DIR=", ""},
    };
    for (const Case& c : cases) {
        // Cleared so that the empty case cannot pass or fail on the directory of the case before
        // it.
        d3dfeAutomation.captureDirectory[0] = '\0';
        Run(c.line);
        EXPECT_STREQ(d3dfeAutomation.captureDirectory, c.directory) << c.line;
    }
    Run("-CAPTURE_DIR=" + std::string(400, 'd'));
    // 254 letters, the backslash and the terminator make 256 bytes.
    EXPECT_EQ(std::string(d3dfeAutomation.captureDirectory), std::string(254, 'D') + "\\")
        << "cut to fit with its backslash";
}

// Removing -B also takes the space after it, which keeps single spacing. The last option has
// nothing after it, so the space before it stays and "-A " is left. An option that is absent
// changes nothing.
TEST_F(OptionsTest, RemoveOptionTakesTheFollowingCharacter) {
    char line[64] = "-A -B -C";
    D3DFERemoveOption(line, "-B");
    EXPECT_STREQ(line, "-A -C");
    D3DFERemoveOption(line, "-C");
    EXPECT_STREQ(line, "-A ");
    D3DFERemoveOption(line, "-Z");
    EXPECT_STREQ(line, "-A ");
    D3DFEBuildApplicationCommandLine("x", nullptr);  // no buffer: nothing happens
    D3DFEReadCommandLine(nullptr);
}

TEST_F(OptionsTest, HostileCommandLinesNeverOverflow) {
    // A fixed seed gives the same lines in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::string> lines = {
        std::string(100000, '-'),
        std::string(5000, 'x'),
        "-WIDTH=" + std::string(3000, '9') + " -HEIGHT=-99999999999999999999 -CAPTURE=" + std::string(600, '1'),
        "-CAPTURE_DIR=\"" + std::string(2000, 'a'),
        "-AUTOKILL_TIME=2147483648 -CAPTURE=-2147483649",
    };
    // Mixes pieces of real option names with separators, quotes, digits and bytes above 127, so
    // random lines come close to valid options.
    const char alphabet[] = "-= \"\\WIDTHCAPTURE_DIRBPP0123456789xyz\t\xff\x80";
    for (int i = 0; i < 50; ++i) {
        std::string line;
        const int length = static_cast<int>(random() % 2000);
        // The - 1 leaves out the literal's terminator, which would end the line early.
        for (int k = 0; k < length; ++k) line += alphabet[random() % (sizeof alphabet - 1)];
        lines.push_back(line);
    }
    for (const std::string& line : lines) {
        D3DFEInitialiseVariables();
        d3dfeRendering.driver = 0;
        const std::string application = Run(line);
        EXPECT_LT(application.size(), 512u);
        EXPECT_LT(std::strlen(d3dfeAutomation.captureDirectory), 256u);
    }
    D3DFEInitialiseVariables();
    Run("-AUTOKILL_TIME=99999999999999");
    EXPECT_EQ(d3dfeAutomation.autoKillFrames, 2147483647) << "saturates instead of wrapping";
}
}  // namespace
