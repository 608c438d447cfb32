// What reaches the terminal besides the program's own log: which of the log's texts are progress (left out
// by -q, which keeps only warnings and errors), and the line a run without a display starts with.
#pragma once

#include <string>

namespace entry {

// Whether a debugger-output text reports progress (a start-up step, a texture loaded, a capture written, the
// end) rather than a warning, an error or an answer the user asked for (Tab). Decided by its first line.
bool IsProgress(const char* text);

// Whether the run will be headless because no display is named and TORLITH_PRESENTER does not choose.
// `get` reads a variable (std::getenv, or a test's table).
bool HeadlessForLackOfDisplay(const char* (*get)(const char* name));

// The line that says so, and how such a run ends.
std::string HeadlessLine(bool autoKill);

}  // namespace entry
