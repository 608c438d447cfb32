/*
 * Writes the help text and the version line to a stream the caller picks. Both functions only
 * print: ending the process and choosing its exit status is left to the caller. The help is one
 * fixed string, so a change to an option, key or exit status elsewhere has to be made here by
 * hand.
 */
#include "platform/win32/entry/usage.h"

#ifndef TORLITH_VERSION
// Used only when neither the build nor the header above has defined the macro. A definition must
// expand to a string, since PrintVersion passes it to %s.
#define TORLITH_VERSION "unknown"
#endif

namespace entry {

namespace {
// The options listed here are the same fifteen that kExact and kKeyed hold in front_door.cpp; one
// missing there would be reported as unknown although the help offers it. The text starts right
// after the opening parenthesis so that no blank line comes first, and line breaks and quotes
// print as they stand. For the exit statuses, ExitCode tests for a failure before a failed
// capture, so a run with both reports the failure.
constexpr const char* kUsage = R"(Usage: d3dmarivo [OPTION]...
A bump-mapped, environment-mapped wheel rolling over a textured ground. With a display it runs in a window;
without one it renders headless (frames, captures and the log on standard error) until an option, a signal
or the input script ends it.

Options (case does not matter; they are split at every space and '-', so values can contain neither):
  -FULLSCREEN          start in full screen
  -WIDTH=<pixels>      the window's client width; with -FULLSCREEN the display mode's width
  -HEIGHT=<pixels>     the window's client height; with -FULLSCREEN the display mode's height
  -BPP=16|24|32        the full-screen mode's colour depth (any other value: 16)
  -BUFFER=1|2|3        single, double or triple buffering in full screen
  -DEPTH=16|24|32      the depth buffer's bits
  -STENCIL=1|2|4|8     the stencil bits (with -DEPTH)
  -RGBDEVICE           the software device "RGB Emulation"
  -REFDEVICE           the reference device (the RGB one when there is none)
  -SECONDARY           the second display driver (the program ends when there is none)
  -NOMEMORYCHECK       offer every mode and buffer, whatever the video memory
  -AUTOKILL            end after frame 20
  -AUTOKILL_TIME=<n>   end after frame n (0 or more)
  -CAPTURE=<n>         write a screen capture of frame n
  -CAPTURE_DIR=<dir>   the folder for captures (default: the current folder)
  -h, -?, --help       print this help and exit
  --version            print the version and exit
An option the program does not know is ignored, with a line on standard error naming it.

Captures are uncompressed 24-bit BMP files named Screen00.bmp ... Screen98.bmp, the first free number, in
the -CAPTURE_DIR folder or the current folder; an existing file is never overwritten (except Screen00.bmp
once all 99 exist). Run the program inside a folder whose name has spaces or '-' to capture there.

Keys (in the window, or from an input script):
  Escape, Alt+F4       quit
  Alt+Enter            full screen or window
  Alt, F10             the menu bar (File, Devices, Buffering, Modes); Alt and a letter opens a menu
  H                    show or hide the controls window (the keys and the frame rate)
  Space                manual or automatic rolling
  Up, Down             roll the wheel forward or back (manual rolling)
  Left, Right          steer the wheel
  A + Left, Right      turn the light (seen after the next set-up: a resize or a mode change)
  Return               put the wheel and the light back
  F1, F2               previous or next information page
  F3                   show or hide the information window
  Tab                  write the mode and the frame rate to standard error
  F4, F5, F6           vertical sync, depth buffer, clearing on or off
  F12                  write a screen capture
The window's title shows the frame rate.

Environment:
  TORLITH_PRESENTER    headless or window (unset: a window when a display is there)
  TORLITH_MACHINE      a machine file describing the machine to pretend to be (unset: the built-in one)
  TORLITH_INPUT        an input script: timed keys, menu commands and window events
  TORLITH_MESSAGEBOX   ok or cancel: how a question box is answered without a window (unset: ok)

Exit status:
  0  a clean end: Escape, the Exit command, AUTOKILL, the window closed, SIGINT or SIGTERM
  1  a failure: the program was refused at start-up (an 8-bit desktop, no usable driver or device, no
     secondary driver) or showed an error box (a failed set-up or frame, the desktop dropped to 8 bits)
  2  a bad value of TORLITH_PRESENTER or TORLITH_MESSAGEBOX, or an unreadable or malformed machine file or
     input script
  3  a screen capture, or an input script's screenshot, could not be written
)";
}  // namespace

// fputs prints the text as it is, so a percent sign added to the help needs no doubling. It adds
// no line feed; the string ends with its own.
void PrintUsage(std::FILE* out) { std::fputs(kUsage, out); }

// Without a defined version the line reads "d3dmarivo (Torlith) unknown".
void PrintVersion(std::FILE* out) { std::fprintf(out, "d3dmarivo (Torlith) %s\n", TORLITH_VERSION); }

}  // namespace entry
