// Windows-style paths on the host: backslashes, a drive prefix, and names matched without regard to case
// when the exact name does not exist.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/win32.h"

namespace {

// Turns a Windows path into a host path and opens or deletes the file it names. HostPath resolves
// one component at a time: Exists tests the exact spelling, and only when that fails does
// MatchCase search the directory resolved so far. OpenFile and DeleteFileA both go through
// HostPath and treat an empty result as failure.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` equal to `name` without regard to case (the first in sorted order), or "".
std::string MatchCase(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    std::vector<std::string> hits;
    while (dirent* e = ::readdir(d))
        if (::strcasecmp(e->d_name, name.c_str()) == 0) hits.emplace_back(e->d_name);
    ::closedir(d);
    if (hits.empty()) return "";
    // readdir promises no order, so sorting keeps the choice repeatable: with SAVE.DAT and
    // Save.dat both present, SAVE.DAT wins.
    std::sort(hits.begin(), hits.end());
    return hits.front();
}

}  // namespace

namespace win32host {

std::string HostPath(const char* windowsPath) {
    if (!windowsPath) return "";
    std::string p = windowsPath;
    std::replace(p.begin(), p.end(), '\\', '/');
    // `C:\Data\a.txt` becomes `/Data/a.txt`, while `C:a.txt` becomes the relative `a.txt`.
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) p.erase(0, 2);
    if (p.empty()) return p;

    std::string out = p[0] == '/' ? "/" : "";
    std::size_t at = p[0] == '/' ? 1 : 0;
    while (at <= p.size()) {
        std::size_t slash = p.find('/', at);
        if (slash == std::string::npos) slash = p.size();
        const std::string part = p.substr(at, slash - at);
        if (!part.empty()) {
            std::string candidate = out + part;
            if (part != "." && part != ".." && !Exists(candidate)) {
                const std::string match = MatchCase(out, part);
                // Without a match the name stays as written, so a file that does not exist yet can
                // still be created under it.
                if (!match.empty()) candidate = out + match;
            }
            out = candidate;
        }
        // Doubled separators collapse here, because a slash is added only when `out` does not end
        // in one.
        if (slash < p.size() && (out.empty() || out.back() != '/')) out += '/';
        at = slash + 1;
    }
    return out;
}

std::FILE* OpenFile(const char* windowsPath, const char* mode) {
    if (!windowsPath || !mode) return nullptr;
    const std::string path = HostPath(windowsPath);
    if (path.empty()) return nullptr;
    return std::fopen(path.c_str(), mode);
}

}  // namespace win32host

BOOL DeleteFileA(LPCSTR path) {
    if (!path) return FALSE;
    const std::string p = win32host::HostPath(path);
    return !p.empty() && ::unlink(p.c_str()) == 0 ? TRUE : FALSE;
}
