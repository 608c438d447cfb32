// Watches the debugger output for the shell's capture lines. A capture that could not be written is
// reported by one of the shell's warnings and never by "Torlith : Screen capture successful"; the shell's
// lines are fixed texts, so the reason and the path as the user wrote it come in a line of our own.
#pragma once

#include <string>

namespace entry {

class CaptureWatch {
public:
    // `folder`: the -CAPTURE_DIR= folder as the user wrote it (empty: the current folder); `lastFileErrno`:
    // the stand-in's reason for its last failed file call (none: no reason line).
    explicit CaptureWatch(std::string folder = {}, int (*lastFileErrno)() = nullptr)
        : folder_(std::move(folder)), lastFileErrno_(lastFileErrno) {}

    // One OutputDebugStringA text (possibly several lines). Returns our own line for it, or empty: for a
    // file that could not be written, "d3dmarivo: cannot write <path>: <reason>".
    std::string Note(const char* text);
    int written() const { return written_; }
    int failed() const { return failed_; }

private:
    std::string NoteLine(const std::string& line);
    std::string folder_;
    int (*lastFileErrno_)() = nullptr;
    int written_ = 0;
    int failed_ = 0;
};

}  // namespace entry
