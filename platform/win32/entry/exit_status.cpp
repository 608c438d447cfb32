#include "platform/win32/entry/exit_status.h"

#include <cstring>

namespace entry {

namespace {
constexpr const char* kWarning = "Torlith *WARNING* : ";
// The capture's own warnings after its prefix: every way it can fail to leave a complete file.
constexpr const char* kCaptureFailures[] = {
    "Unable to write ",
    "Error in writing ",
    "Error in closing ",
    "Don't support screen capture",
    "GetSurfaceDesc() failed in D3DFEScreenCapture",
    "Lock() failed in D3DFEScreenCapture",
    "Unlock() failed in D3DFEScreenCapture",
};
}  // namespace

void CaptureWatch::Note(const char* text) {
    if (!text) return;
    // Every text is one line or more; one without its line feed still counts as a line.
    const std::string all = text;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        NoteLine(all.substr(start, end - start));
        start = end + 1;
    }
}

void CaptureWatch::NoteLine(const std::string& line) {
    if (line == "Torlith : Screen capture successful") {
        ++written_;
        return;
    }
    if (line.compare(0, std::strlen(kWarning), kWarning) != 0) return;
    const std::string what = line.substr(std::strlen(kWarning));
    for (const char* failure : kCaptureFailures) {
        if (what.compare(0, std::strlen(failure), failure) == 0) {
            ++failed_;
            return;
        }
    }
}

int ExitCode(const RunRecord& run) {
    if (!run.quitPosted || run.errorBoxes > 0) return kExitFailure;
    if (run.capturesFailed > 0) return kExitCaptureFailed;
    return run.winMainResult;
}

}  // namespace entry
