/*
 * Reads regular files, whole or only their start, tells which file a path reaches, makes folders
 * and writes outputs through a pending file. Both readers take a descriptor and size from
 * OpenRegularFile, size their buffer by it, fill it with ReadUpTo and close the descriptor before
 * judging the result. Failures come back as false with a reason, often taken from errno, so that
 * text has to be built before another system call can change it.
 */
#include "apps/texture/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tool {

namespace {

// Describes errno as it stands at this moment, so call it straight after the failing call.
std::string Reason() { return std::strerror(errno); }

}  // namespace

bool OpenRegularFile(const std::string& path, int& fd, std::size_t& size, std::string& error) {
    // Opening a pipe for reading would wait for a writer, and a device may do anything on open: neither blocks
    // here, and neither is read.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open: " + Reason();
        return false;
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the answer holds for the very file that
    // will be read even if the name is changed meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file";
        close(fd);
        fd = -1;
        return false;
    }
    // Checked before a caller sizes a buffer by it. Exactly 1 << 30 bytes still passes; the
    // message shows that limit as 1024 MB.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxInputBytes) {
        error = "is larger than " + std::to_string(kMaxInputBytes >> 20) + " MB";
        close(fd);
        fd = -1;
        return false;
    }
    size = static_cast<std::size_t>(info.st_size);
    return true;
}

namespace {

// Reads until `bytes` is full or the file ends; the size actually read is left in `bytes`.
bool ReadUpTo(int fd, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        // A signal interrupted the call before it read anything, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read: " + Reason();
            return false;
        }
        // End of file before the buffer is full is no error here; the shorter size tells the
        // caller.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes.clear();
    int fd = -1;
    std::size_t size = 0;
    if (!OpenRegularFile(path, fd, size, error)) return false;
    bytes.resize(size);
    const bool read = ReadUpTo(fd, bytes, error);
    close(fd);
    // Only shrinking is noticed: a file that grew is read up to the size it had when opened.
    if (read && bytes.size() != size) {
        error = "the file shrank while it was read";
        return false;
    }
    return read;
}

bool ReadFileStart(const std::string& path, std::size_t count, std::vector<std::uint8_t>& bytes, std::string& error) {
    int fd = -1;
    std::size_t size = 0;
    if (!OpenRegularFile(path, fd, size, error)) return false;
    // A file shorter than `count` gives a shorter buffer, and one that shrinks meanwhile is
    // accepted too.
    bytes.assign(std::min(count, size), 0);
    const bool read = ReadUpTo(fd, bytes, error);
    close(fd);
    return read;
}

std::vector<FileIdentity> IdentitiesOf(const std::string& path) {
    std::vector<FileIdentity> identities;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return identities;
    identities.push_back(FileIdentity{info.st_dev, info.st_ino});
    // A dangling link fails this second lookup and is left with its own identity alone.
    if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) == 0)
        identities.push_back(FileIdentity{info.st_dev, info.st_ino});
    return identities;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

bool MakeFolders(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        // Stops at each slash and at the end: "a/b" makes "a", then "a/b". Starting at 1 keeps a
        // leading slash from giving an empty name.
        if (i != path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + part + ": " + Reason();
            return false;
        }
    }
    struct stat info {};
    // EEXIST above is also what a plain file of that name gives, so only this shows that a folder
    // is there. stat follows links, so a link to a folder will do.
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*, std::string&)>& write,
                         host::Existing existing, bool& kept, std::string& error) {
    kept = false;
    host::PendingFile file;
    std::string reason;
    if (file.Begin(path, reason)) {
        // Cleared so that a failure of `write` without a reason is not blamed on an older error.
        errno = 0;
        if (!write(file.Stream(), reason)) {
            if (reason.empty()) reason = errno ? Reason() : "write failed";
        } else if (file.Commit(path, existing, reason)) {
            return true;
        } else if (file.NameTaken()) {
            // Something took the name since the batch was planned: it stays, and so does nothing of ours.
            file.Discard();
            // The one false return that leaves `error` untouched; callers must look at `kept`
            // first.
            kept = true;
            return false;
        }
    }
    error = "cannot write " + path + ": " + reason;
    return false;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // Only the last suffix goes, "a.tar.gz" to "a.tar", and a leading dot is no suffix: ".png"
    // stays whole.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace tool
