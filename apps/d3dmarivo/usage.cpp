/*
 * Prints the help by alternating three fixed texts with rows generated from tables: the shell's
 * options, the front door's options and the scene keys. A new table entry therefore shows up in
 * the help by itself, while anything said in the fixed texts has to be kept in step by hand. The
 * version line comes from a macro the build may define.
 */
#include "apps/d3dmarivo/usage.h"

#include <string>

#include "apps/d3dmarivo/front_door.h"
#include "scene/scene_keys.h"
#include "shell/option_table.h"

#ifndef TORLITH_VERSION
// Used only when the build defines no version. A definition has to be a string, since PrintVersion
// passes it to %s.
#define TORLITH_VERSION "unknown"
#endif

namespace entry {

namespace {
// Ends with the options heading and a single line feed, so the first row printed by PrintUsage
// sits directly below it.
constexpr const char* kIntroduction = R"(Usage: d3dmarivo [OPTION]...
A bump-mapped, environment-mapped wheel rolling over a textured ground. With a display it runs in a window;
without one it renders headless (frames, captures and the log on standard error) until an option, a signal
or the input script ends it (a line says so).

Options (case does not matter; they are split at every space and '-', so values can contain neither):
)";

// Its first sentence closes the option list and its last line is the heading for the key rows, so
// it only fits between those two loops.
constexpr const char* kCaptures =
    R"(An option the program does not know is ignored, with a line on standard error naming it.

Captures are uncompressed 24-bit BMP files named Screen00.bmp ... Screen98.bmp, the first free number, in
the -CAPTURE_DIR folder or the current folder; an existing file is never overwritten (except Screen00.bmp
once all 99 exist). Run the program inside a folder whose name has spaces or '-' to capture there.

Keys (in the window, or from an input script):
)";

// The accepted values repeat kVariables in front_door.cpp and the status list repeats the
// constants in exit_status.h; a change there needs one here as well.
constexpr const char* kEnvironmentAndStatus = R"(The window's title shows the frame rate.

Environment:
  TORLITH_PRESENTER    headless or window (unset: a window when a display is there)
  TORLITH_MACHINE      a machine file describing the machine to pretend to be (unset: the built-in one)
  TORLITH_INPUT        an input script: timed keys, menu commands and window events
  TORLITH_MESSAGEBOX   ok or cancel: how a question box is answered without a window (unset: ok)
  TORLITH_QUIET        1: print only warnings and errors, as -q does (unset or 0: everything)
  TORLITH_RENDERER     software, opengl or auto: what the HAL and T&L HAL devices draw with (unset: the
                       machine file's renderer line, else auto: OpenGL where its renderer is hardware)
  TORLITH_SUPERSAMPLE  1, 2 or 4: render targets drawn at 2 x 2 or 4 x 4 samples a pixel and filtered down to
                       the size asked for (unset: the machine file's supersample line, else 1)

Exit status:
  0  a clean end: Escape, the Exit command, AUTOKILL, the window closed, SIGINT or SIGTERM
  1  a failure: the program was refused at start-up (an 8-bit desktop, no usable driver or device, no
     secondary driver) or showed an error box (a failed set-up or frame, the desktop dropped to 8 bits)
  2  a bad value of TORLITH_PRESENTER, TORLITH_MESSAGEBOX, TORLITH_QUIET, TORLITH_RENDERER or
     TORLITH_SUPERSAMPLE, or an unreadable or malformed machine file or input script
  3  a screen capture, or an input script's screenshot, could not be written
)";

// One help row: the name in a column of 20, then what it does.
void Row(std::FILE* out, const std::string& name, const char* does) {
    // The width only pads: "-q, --quiet" has 11 characters and gets 9 spaces more, while a name
    // over 20 is printed whole and pushes its description to the right.
    std::fprintf(out, "  %-20s %s\n", name.c_str(), does);
}
}  // namespace

void PrintUsage(std::FILE* out) {
    std::fputs(kIntroduction, out);
    // Shell names are stored without a dash, so one is added here; the front door's names already
    // carry theirs.
    for (const ShellOption& option : D3DFEShellOptions())
        Row(out, std::string("-") + option.name + option.value, option.help);
    for (const DoorOption& option : DoorOptions()) Row(out, option.names, option.help);
    std::fputs(kCaptures, out);
    for (const SceneKey& key : kSceneKeys) Row(out, key.keys, key.does);
    std::fputs(kEnvironmentAndStatus, out);
}

void PrintVersion(std::FILE* out) { std::fprintf(out, "d3dmarivo (Torlith) %s\n", TORLITH_VERSION); }

}  // namespace entry
