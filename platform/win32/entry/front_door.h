// The program's front door on Linux: what the entry point makes of the arguments and the environment before
// the command line reaches WinMain. Help and version requests, a note for each argument the shell will
// ignore (with the option it was probably meant to be), and the stand-in's environment variables checked.
#pragma once

#include <string>
#include <vector>

namespace entry {

enum class Request { Run, Help, Version };

struct Arguments {
    Request request = Request::Run;
    std::string commandLine;         // the arguments for WinMain, joined by single spaces
    std::vector<std::string> notes;  // one line each for standard error
};

// Reads the arguments after the program's name. --help, -h and -? ask for the usage, --version for the
// version; either is taken out of the command line. Every other argument goes to WinMain as it is.
Arguments ReadArguments(const std::vector<std::string>& args);

// The shell's option nearest to a misspelt one ("WIDHT" -> "WIDTH="), or empty when none is close.
// `name` is upper case, without dashes and without the value after '='.
std::string ClosestOption(const std::string& name);

// The message for the first environment variable of the stand-in with a value it does not understand, or
// empty when all are fine. `get` reads a variable (std::getenv, or a test's table).
std::string CheckEnvironment(const char* (*get)(const char* name));

}  // namespace entry
