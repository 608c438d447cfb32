// The entry point's decisions: what the front door makes of arguments and environment, which log lines
// mean a capture was lost and why, what reaches a quiet terminal, and the exit code a run ends with.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "apps/d3dmarivo/capture_watch.h"
#include "apps/d3dmarivo/exit_status.h"
#include "apps/d3dmarivo/front_door.h"
#include "apps/d3dmarivo/terminal.h"

using namespace entry;

// What remains after the front door's options are removed is joined with single spaces and nothing
// else is altered: "b  c" followed by an empty argument gives "b  c ", with the inner spaces kept
// and a trailing one for the empty argument.
TEST(FrontDoor, ItsOwnOptionsAreTakenOutOfTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        Request request;
        bool quiet;
        std::string line;
    };
    // A request for help or the version still leaves the other arguments in the line, and help
    // wins in the row where it stands before --version.
    const Case cases[] = {
        {{"-FULLSCREEN", "-WIDTH=800"}, Request::Run, false, "-FULLSCREEN -WIDTH=800"},
        {{"--help"}, Request::Help, false, ""},
        {{"-AUTOKILL", "-h"}, Request::Help, false, "-AUTOKILL"},
        {{"-?", "--version"}, Request::Help, false, ""},
        {{"--version", "-FULLSCREEN"}, Request::Version, false, "-FULLSCREEN"},
        {{"b  c", ""}, Request::Run, false, "b  c "},
        // Without regard to case, and a long name with one dash or two, as the shell's options.
        {{"-HELP"}, Request::Help, false, ""},
        {{"--Help"}, Request::Help, false, ""},
        {{"-H"}, Request::Help, false, ""},
        {{"-V"}, Request::Version, false, ""},
        {{"-VERSION"}, Request::Version, false, ""},
        {{"-q", "-AUTOKILL_TIME=5"}, Request::Run, true, "-AUTOKILL_TIME=5"},
        {{"--QUIET", "-Q"}, Request::Run, true, ""},
        // Not an option without its dash, nor a longer word.
        {{"help", "-helpme", "---quiet"}, Request::Run, false, "help -helpme ---quiet"},
    };
    for (const Case& c : cases) {
        const Arguments a = ReadArguments(c.args);
        // The first argument labels a failure, so every row needs at least one.
        EXPECT_EQ(a.request, c.request) << c.args[0];
        EXPECT_EQ(a.quiet, c.quiet) << c.args[0];
        EXPECT_EQ(a.commandLine, c.line);
    }
}

// The folder is expected as the user typed it, in its own case and without quotes, because
// messages to the terminal show it that way. Either -AUTOKILL or -AUTOKILL_TIME=5 is enough to set
// the autoKill flag.
TEST(FrontDoor, RemembersWhatTheTerminalNeeds) {
    struct Case {
        std::vector<std::string> args;
        std::string folder;
        bool autoKill;
    };
    // The rows also fix how repeats and packed arguments are read: a later empty -CAPTURE_DIR=
    // leaves /proc in place, and "-FULLSCREEN -AUTOKILL" given as one argument still counts as two
    // options.
    const Case cases[] = {
        {{"-FULLSCREEN"}, "", false},
        {{"-capture_dir=newcaps", "-autokill"}, "newcaps", true},
        {{"-CAPTURE_DIR=/proc", "-CAPTURE_DIR=", "-AUTOKILL_TIME=5"}, "/proc", true},  // an empty folder is refused
        {{"-CAPTURE_DIR=\"shots\"", "-FULLSCREEN -AUTOKILL"}, "shots", true},
    };
    for (const Case& c : cases) {
        const Arguments a = ReadArguments(c.args);
        EXPECT_EQ(a.captureFolder, c.folder) << c.args[0];
        EXPECT_EQ(a.autoKill, c.autoKill) << c.args[0];
    }
}

// A note is advice for the user about an option the shell will drop or cut short. It changes
// nothing in what is passed on, which the last check of the loop confirms for every row.
TEST(FrontDoor, NamesWhatTheShellWillIgnore) {
    struct Case {
        std::string arg;
        std::string note;  // empty: no note
    };
    // A suggestion carries over the value that was typed, so -WIDHT=800 leads to -WIDTH=800. Where
    // no value was typed but the option takes one, the suggestion ends in "=...", as for -DEPHT.
    // With no option close enough, the note points to --help instead.
    const Case cases[] = {
        {"-WIDHT=800", "d3dmarivo: unknown option -WIDHT=800 ignored (did you mean -WIDTH=800?)"},
        {"-fulscreen", "d3dmarivo: unknown option -fulscreen ignored (did you mean -FULLSCREEN?)"},
        {"-AUTOKIL", "d3dmarivo: unknown option -AUTOKIL ignored (did you mean -AUTOKILL?)"},
        {"-DEPHT", "d3dmarivo: unknown option -DEPHT ignored (did you mean -DEPTH=...?)"},
        {"-BOGUS", "d3dmarivo: unknown option -BOGUS ignored (--help lists the options)"},
        // The shell's own reading: case, dashes and keys inside a token.
        {"fullscreen", ""},
        {"--width=800", ""},
        {"-AUTOKILL_TIME=5", ""},
        {"-WIDTH=800-HEIGHT=600", ""},
        {"-", ""},
        // Several options in one argument are named one by one.
        {"-FULLSCREEN -ZOOM", "d3dmarivo: unknown option ZOOM ignored (--help lists the options)"},
        // A folder the shell cuts short.
        {"-CAPTURE_DIR=shots", ""},
        {"-CAPTURE_DIR=my-shots",
         "d3dmarivo: -CAPTURE_DIR=my-shots is cut at the '-' (options are split at spaces and '-'), so captures go "
         "to \"MY\"; run the program inside the folder instead"},
        {"-capture_dir=\"my shots\"",
         "d3dmarivo: -capture_dir=\"my shots\" is cut at the space (options are split at spaces and '-'), so "
         "captures go to \"MY\"; run the program inside the folder instead"},
    };
    for (const Case& c : cases) {
        const Arguments a = ReadArguments({c.arg});
        if (c.note.empty()) {
            // The streamed text is evaluated only when the check fails, and then the list has at
            // least one note, so front() is valid.
            EXPECT_TRUE(a.notes.empty()) << c.arg << ": " << a.notes.front();
        } else {
            // ASSERT rather than EXPECT, because the next line indexes the first note. A wrong
            // count therefore ends the whole test and the remaining rows are not tried.
            ASSERT_EQ(a.notes.size(), 1u) << c.arg;
            EXPECT_EQ(a.notes[0], c.note);
        }
        EXPECT_EQ(a.commandLine, c.arg) << "the argument still reaches WinMain";
    }
}

TEST(FrontDoor, SuggestsOnlyCloseOptions) {
    // Names go in without their dash, and an option that takes a value comes back with its "=". An
    // empty result means nothing is close enough: BP is one letter short of BPP and is matched,
    // while X, ZOOM and the empty name are not.
    const std::map<std::string, std::string> cases = {
        {"WIDHT", "WIDTH="},
        {"HIGHT", "HEIGHT="},
        {"BP", "BPP="},
        {"CAPTUR", "CAPTURE="},
        {"CAPTURE_DR", "CAPTURE_DIR="},
        {"SECUNDARY", "SECONDARY"},
        {"REFDEV", ""},
        {"X", ""},
        {"ZOOM", ""},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(ClosestOption(name), expected) << name;
}

// An empty result means the environment is accepted; otherwise it is the full message for the
// user. A variable set to the empty string passes like an unset one. Case matters for the
// presenter, where Window is refused, but OK in capitals passes for the message box.
TEST(FrontDoor, RefusesEnvironmentValuesTheStandInDoesNotKnow) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string error;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"TORLITH_PRESENTER", "headless"}, {"TORLITH_MESSAGEBOX", "cancel"}}, ""},
        {{{"TORLITH_PRESENTER", "window"}, {"TORLITH_MESSAGEBOX", "OK"}}, ""},
        {{{"TORLITH_PRESENTER", ""}}, ""},
        {{{"TORLITH_PRESENTER", "bogus"}},
         "d3dmarivo: TORLITH_PRESENTER=bogus is not understood: use headless or window (or leave it unset)"},
        {{{"TORLITH_PRESENTER", "Window"}},
         "d3dmarivo: TORLITH_PRESENTER=Window is not understood: use headless or window (or leave it unset)"},
        {{{"TORLITH_MESSAGEBOX", "yes"}},
         "d3dmarivo: TORLITH_MESSAGEBOX=yes is not understood: use ok or cancel (or leave it unset)"},
        {{{"TORLITH_QUIET", "1"}}, ""},
        {{{"TORLITH_QUIET", "yes"}}, "d3dmarivo: TORLITH_QUIET=yes is not understood: use 1 or 0 (or leave it unset)"},
        {{{"TORLITH_RENDERER", "opengl"}}, ""},
        {{{"TORLITH_RENDERER", "gpu"}},
         "d3dmarivo: TORLITH_RENDERER=gpu is not understood: use software, opengl or auto (or leave it unset)"},
        {{{"TORLITH_SUPERSAMPLE", "4"}}, ""},
        {{{"TORLITH_SUPERSAMPLE", "3"}},
         "d3dmarivo: TORLITH_SUPERSAMPLE=3 is not understood: use 1, 2 or 4 (or leave it unset)"},
    };
    // The lookup lambda captures nothing, yet it can read this pointer because it is static. Each
    // pass must point it at its own row before the call.
    static const std::map<std::string, std::string>* current = nullptr;
    for (const Case& c : cases) {
        current = &c.environment;
        EXPECT_EQ(CheckEnvironment([](const char* name) -> const char* {
                      const auto it = current->find(name);
                      // Null stands for an unset variable, as with getenv, and stays distinct from
                      // one set to an empty string. The returned text belongs to the row's map,
                      // which outlives the call.
                      return it == current->end() ? nullptr : it->second.c_str();
                  }),
                  c.error);
    }
}

// True marks a line that quiet mode may drop. Failures must come out false even without the
// starred *WARNING* or *ERROR* tag, as "has failed!" and "Not enough memory" show, and so must the
// statistics line that the user asked for with a key.
TEST(Terminal, QuietKeepsWarningsErrorsAndAnswers) {
    const struct {
        const char* text;
        bool progress;
    } cases[] = {
        {"*******************************\n", true},
        {"Torlith : Loading texture from resource : BMP_TIRE (128*128) 5650  -> 32768 Bytes\n", true},
        {"\nD3DTTextureReadBMP : Loading BMP_LOGO (256*256) BUMP 880 128.0K\n", true},
        {"Torlith AUTOKILL : 6 frames elapsed, quitting application\n", true},
        {"Torlith : End of program\n", true},
        {"\n", true},
        {"Torlith *WARNING* : Unable to write NEWCAPS\\Screen00.bmp.\n", false},
        {"Torlith *ERROR* : Blt() failed in D3DFERender()\n", false},
        {"Torlith : D3DFERender() has failed! Aborting program\n", false},
        {"\nD3DTPrint3DCreateWindow WARNING: MAX_WINDOWS overflow.\n", false},
        {"DitherBitmap : Not enough memory\n", false},
        {"800x600x32  Z  DB   60 fps\n", false},  // Tab: asked for
        {"Direct3D T&L HAL draws with OpenGL: llvmpipe (4.5 (Core Profile) Mesa 22.3.6)\n", true},
        {"My Card draws with the software rasterizer\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsProgress(c.text), c.progress) << c.text;
}

TEST(Terminal, SaysWhenTheRunIsHeadlessForLackOfADisplay) {
    struct Case {
        std::map<std::string, std::string> environment;
        bool headless;
    };
    // Empty display variables count as missing, and either of the two being set is enough to rule
    // out the message. A headless presenter chosen by the user gives false even with no display,
    // since the run is then headless by choice and not for lack of one.
    const Case cases[] = {
        {{}, true},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, true},
        {{{"DISPLAY", ":0"}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{{"TORLITH_PRESENTER", "headless"}}, false},  // chosen: nothing to say
    };
    static const std::map<std::string, std::string>* current = nullptr;
    for (const Case& c : cases) {
        current = &c.environment;
        EXPECT_EQ(HeadlessForLackOfDisplay([](const char* name) -> const char* {
                      const auto it = current->find(name);
                      return it == current->end() ? nullptr : it->second.c_str();
                  }),
                  c.headless);
    }
    // Only key words are looked for, so the wording may change freely as long as the line still
    // tells how such a run ends.
    EXPECT_NE(HeadlessLine(false).find("Ctrl-C"), std::string::npos);
    EXPECT_NE(HeadlessLine(false).find("-AUTOKILL_TIME"), std::string::npos);
    EXPECT_NE(HeadlessLine(true).find("AUTOKILL"), std::string::npos);
}

// The shell reports paths with the folder in upper case. The expected line puts back the folder as
// the user wrote it, with a single separator before the file name: "/proc/" and
// "/PROC/\Screen07.bmp" give /proc/Screen07.bmp, while a folder written with backslashes keeps
// them.
TEST(CaptureWatch, NamesTheReasonAndThePathAsWritten) {
    struct Case {
        std::string folder;
        const char* text;
        std::string line;
    };
    // Static so that the lambdas handed to each watch can read it without a capture; it plays the
    // part of errno.
    static int error = 0;
    const Case cases[] = {
        {"newcaps", "Torlith *WARNING* : Unable to write NEWCAPS\\Screen00.bmp.\n",
         "d3dmarivo: cannot write newcaps/Screen00.bmp: No such file or directory"},
        {"/proc/", "Torlith *WARNING* : Unable to write /PROC/\\Screen07.bmp.\n",
         "d3dmarivo: cannot write /proc/Screen07.bmp: No such file or directory"},
        {"", "Torlith *WARNING* : Error in writing BITMAPINFOHEADER in Screen00.bmp.\n",
         "d3dmarivo: cannot write Screen00.bmp: No such file or directory"},
        {"C:\\shots\\", "Torlith *WARNING* : Error in closing C:\\SHOTS\\\\Screen01.bmp.\n",
         "d3dmarivo: cannot write C:\\shots\\Screen01.bmp: No such file or directory"},
        // Not a file that could not be written: the shell's line says it all.
        {"x", "Torlith *WARNING* : Lock() failed in D3DFEScreenCapture().\n", ""},
        {"x", "Torlith : Screen capture successful\n", ""},
    };
    // Must be set before the loop, since the expected lines end with the system's text for this
    // error number.
    error = ENOENT;
    for (const Case& c : cases) {
        CaptureWatch watch(c.folder, [] { return error; });
        EXPECT_EQ(watch.Note(c.text), c.line) << c.text;
    }
    error = 0;  // no reason known: no line of ours
    CaptureWatch watch("x", [] { return error; });
    EXPECT_EQ(watch.Note("Torlith *WARNING* : Unable to write X\\Screen00.bmp.\n"), "");
    // The loss is still counted when no line is produced, so the count does not depend on knowing
    // the reason.
    EXPECT_EQ(watch.failed(), 1);
}

// The two counts are independent. A "Saving" line changes neither, a success line adds to the
// written ones and a capture warning to the lost ones, so a failed close followed by the success
// line gives one of each.
TEST(CaptureWatch, CountsWrittenAndLostCaptures) {
    struct Case {
        std::vector<const char*> texts;
        int written, failed;
    };
    // Text is judged line by line: a "Saving" line and a write error in the same string still give
    // one loss, and a last line without its line feed counts too. Other warnings, such as the one
    // about overwriting, leave both counts alone.
    const Case cases[] = {
        {{"Torlith : Saving Screen00.bmp\n", "Torlith : Screen capture successful\n"}, 1, 0},
        {{"Torlith : Saving MISSING\\Screen00.bmp\n", "Torlith *WARNING* : Unable to write MISSING\\Screen00.bmp.\n"},
         0,
         1},
        {{"Torlith *WARNING* : Error in writing Screen00.bmp.\n"}, 0, 1},
        {{"Torlith *WARNING* : Error in writing BITMAPINFOHEADER in Screen00.bmp.\n"}, 0, 1},
        {{"Torlith *WARNING* : Error in closing Screen00.bmp.\n", "Torlith : Screen capture successful\n"}, 1, 1},
        {{"Torlith *WARNING* : Don't support screen capture for 8-bit surfaces.\n"}, 0, 1},
        {{"Torlith *WARNING* : Lock() failed in D3DFEScreenCapture().\n"}, 0, 1},
        // Other warnings; several lines in one text, one line without its line feed.
        {{"Torlith *WARNING* : Overwriting Screen00.bmp\n", "Torlith : Screen capture successful"}, 1, 0},
        {{"Torlith *WARNING* : Reference driver not available.\nUse the registry file\n"}, 0, 0},
        {{"Torlith : Saving Screen00.bmp\nTorlith *WARNING* : Error in writing Screen00.bmp.\n"}, 0, 1},
        {{"GetRGBBitmapFromBMP : Unable to write x\n"}, 0, 0},
    };
    for (const Case& c : cases) {
        // A new watch for each row, because the counts add up over all the texts a watch is given.
        CaptureWatch watch;
        for (const char* text : c.texts) watch.Note(text);
        EXPECT_EQ(watch.written(), c.written) << c.texts[0];
        EXPECT_EQ(watch.failed(), c.failed) << c.texts[0];
    }
}

TEST(ExitStatus, FailuresOutweighTheQuitCode) {
    struct Case {
        RunRecord run;
        int code;
    };
    // Each record holds the quit code, whether the message loop was reached, the error boxes shown
    // and the captures lost, in that order. A refused start or an error box outranks a lost
    // capture, so {0, false, 1, 1} ends as kExitFailure. The program's own code, such as 5, comes
    // through when nothing failed.
    const Case cases[] = {
        {{0, true, 0, 0}, kExitClean},         {{5, true, 0, 0}, 5},  // the quit message's own code
        {{0, false, 0, 0}, kExitFailure},                             // left before the loop: start-up refused
        {{0, true, 1, 0}, kExitFailure},                              // an error box, then the normal way out
        {{0, true, 0, 2}, kExitCaptureFailed},                        //
        {{0, false, 1, 1}, kExitFailure},                             //
    };
    for (const Case& c : cases) EXPECT_EQ(ExitCode(c.run), c.code);
}
