// The program's exit code. WinMain returns what the shell says (the quit message's code, or 0 after a
// failure); the entry point adds what a Linux user needs to tell a good run from a failed one.
#pragma once

namespace entry {

// Exit codes of the program, as --help and README.md list them.
constexpr int kExitClean = 0;          // Escape, the Exit command, AUTOKILL, the window closed, SIGINT, SIGTERM
constexpr int kExitFailure = 1;        // refused at start-up, or an error box was shown
constexpr int kExitUsage = 2;          // a bad environment value, machine file or input script
constexpr int kExitCaptureFailed = 3;  // a screen capture or a script screenshot could not be written

struct RunRecord {
    int winMainResult = 0;
    bool quitPosted = false;  // the loop was told to end: WinMain did not leave through a start-up failure
    int errorBoxes = 0;       // boxes shown with MB_ICONERROR
    int capturesFailed = 0;
};

int ExitCode(const RunRecord& run);

}  // namespace entry
