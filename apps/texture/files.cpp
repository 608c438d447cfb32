#include "apps/texture/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace tool {

namespace {

// The temporary file being written, for the signal handler (one at a time per process).
char g_temporary[4096];

void RemoveTemporaryAndDie(int signal) {
    if (g_temporary[0] != '\0') unlink(g_temporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string Reason() { return std::strerror(errno); }

mode_t FileMode() {
    static const mode_t mode = [] {
        const mode_t mask = umask(022);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open: " + Reason();
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file";
        close(fd);
        return false;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxInputBytes) {
        error = "is larger than " + std::to_string(kMaxInputBytes >> 20) + " MB";
        close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? "cannot read: " + Reason() : "the file shrank while it was read";
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return true;
}

bool MakeFolders(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + part + ": " + Reason();
            return false;
        }
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*, std::string&)>& write,
                         std::string& error) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "." + name + ".XXXXXX";
    if (temporary.size() >= sizeof g_temporary) {
        error = "cannot write " + path + ": the path is too long";
        return false;
    }
    // The name is published to the signal handler before the file exists, so it is never missed.
    std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
    const int fd = mkstemp(g_temporary);
    if (fd < 0) {
        g_temporary[0] = '\0';
        error = "cannot write " + path + ": " + Reason();
        return false;
    }
    temporary = g_temporary;
    fchmod(fd, FileMode());
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(temporary.c_str());
        g_temporary[0] = '\0';
        error = "cannot write " + path + ": " + Reason();
        return false;
    }
    std::string reason;
    bool ok = write(file, reason);
    if (ok && std::fflush(file) != 0) ok = false, reason = Reason();
    if (std::fclose(file) != 0 && ok) ok = false, reason = Reason();
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false, reason = Reason();
    if (!ok) {
        unlink(temporary.c_str());
        error = "cannot write " + path + ": " + (reason.empty() ? "write failed" : reason);
    }
    g_temporary[0] = '\0';
    return ok;
}

void RemoveTemporaryFilesOnSignals() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, &RemoveTemporaryAndDie);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace tool
