#include "apps/d3dmarivo/capture_watch.h"

#include <cstring>

namespace entry {

namespace {
constexpr const char* kWarning = "Torlith *WARNING* : ";

struct CaptureFailure {
    const char* start;  // the warning's text after its prefix
    bool file;          // a file that could not be written: the line ends with its name and a full stop
};
// Every way the capture can fail to leave a complete file.
constexpr CaptureFailure kCaptureFailures[] = {
    {"Unable to write ", true},
    {"Error in writing ", true},
    {"Error in closing ", true},
    {"Don't support screen capture", false},
    {"GetSurfaceDesc() failed in D3DFEScreenCapture", false},
    {"Lock() failed in D3DFEScreenCapture", false},
    {"Unlock() failed in D3DFEScreenCapture", false},
};

// The file a warning names: its last word without the full stop, from its last backslash on (the shell
// writes the folder upper-cased, followed by a backslash).
std::string FileName(const std::string& what) {
    std::string name = what.substr(what.rfind(' ') + 1);
    if (!name.empty() && name.back() == '.') name.pop_back();
    const std::size_t slash = name.rfind('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}
}  // namespace

std::string CaptureWatch::Note(const char* text) {
    if (!text) return {};
    // Every text is one line or more; one without its line feed still counts as a line.
    const std::string all = text;
    std::string report;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const std::string line = NoteLine(all.substr(start, end - start));
        if (!line.empty()) report = line;
        start = end + 1;
    }
    return report;
}

std::string CaptureWatch::NoteLine(const std::string& line) {
    if (line == "Torlith : Screen capture successful") {
        ++written_;
        return {};
    }
    if (line.compare(0, std::strlen(kWarning), kWarning) != 0) return {};
    const std::string what = line.substr(std::strlen(kWarning));
    for (const CaptureFailure& failure : kCaptureFailures) {
        if (what.compare(0, std::strlen(failure.start), failure.start) != 0) continue;
        ++failed_;
        const int error = lastFileErrno_ ? lastFileErrno_() : 0;
        if (!failure.file || error == 0) return {};
        std::string path = folder_;
        if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
        return "d3dmarivo: cannot write " + path + FileName(what) + ": " + std::strerror(error);
    }
    return {};
}

}  // namespace entry
