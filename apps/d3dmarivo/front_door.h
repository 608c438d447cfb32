// The program's front door on Linux: what the entry point makes of the arguments and the environment before
// the command line reaches WinMain. Its own options (help, version, quiet), a note for each argument the
// shell will ignore (with the option it was probably meant to be), and the stand-in's environment checked.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace entry {

enum class Request { Run, Help, Version };

// The options the front door takes itself, out of the line WinMain gets. Like the shell's, they are read
// without regard to case, and a long name may be written with one dash or two.
enum class DoorAction { Help, Version, Quiet };
struct DoorOption {
    const char* names;  // as the help writes them, ", " between them: "-h, -?, --help"
    DoorAction action;
    const char* help;
};
std::span<const DoorOption> DoorOptions();

struct Arguments {
    Request request = Request::Run;
    bool quiet = false;              // only warnings and errors reach the terminal
    std::string commandLine;         // the arguments for WinMain, joined by single spaces
    std::vector<std::string> notes;  // one line each for standard error
    std::string captureFolder;       // the last -CAPTURE_DIR= folder as the user wrote it; empty: none
    bool autoKill = false;           // -AUTOKILL or -AUTOKILL_TIME= was given
};

// Reads the arguments after the program's name. The front door's own options are taken out of the command
// line (the first of help and version wins); every other argument goes to WinMain as it is.
Arguments ReadArguments(const std::vector<std::string>& args);

// The shell's option nearest to a misspelt one ("WIDHT" -> "WIDTH="), or empty when none is close.
// `name` is upper case, without dashes and without the value after '='.
std::string ClosestOption(const std::string& name);

// The message for the first environment variable of the stand-in with a value it does not understand, or
// empty when all are fine. `get` reads a variable (std::getenv, or a test's table).
std::string CheckEnvironment(const char* (*get)(const char* name));

// Whether TORLITH_QUIET asks for a quiet terminal (a value CheckEnvironment accepted).
bool QuietFromEnvironment(const char* (*get)(const char* name));

}  // namespace entry
