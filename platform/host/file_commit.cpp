#include "platform/api/file_commit.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace host {

namespace {

constexpr int kTemporaryNameTries = 100;  // fresh names tried before giving up
constexpr long kDefaultNameMax = 255;

// The temporary files being written, for the signal handler: a slot's path is complete before the slot is
// marked used, and the mark goes before the path is reused, so the handler never reads half a name.
constexpr int kSlots = 16;
struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};
Slot g_slots[kSlots];

int TakeSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (g_slots[i].used.load()) continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].used.store(true);
        return i;
    }
    return -1;  // more files at once than slots: written all the same, only not removed by a signal
}

void FreeSlot(int& slot) {
    if (slot >= 0) g_slots[slot].used.store(false);
    slot = -1;
}

void RemoveAndEnd(int signal) {
    for (Slot& s : g_slots)
        if (s.used.load()) ::unlink(s.path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "<folder>/.<name>.<process>-<n>.tmp", the name cut short where the whole would not fit in the folder.
std::string TemporaryName(const std::string& path, unsigned attempt) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string suffix =
        "." + std::to_string(static_cast<long>(::getpid())) + "-" + std::to_string(attempt) + ".tmp";
    long nameMax = ::pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = kDefaultNameMax;
    const std::size_t room = static_cast<std::size_t>(nameMax) - 1 - suffix.size();
    if (name.size() > room) name.resize(room);
    return folder + "." + name + suffix;
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

PendingFile::~PendingFile() { Discard(); }

bool PendingFile::Begin(const std::string& path, std::string& error) {
    Discard();
    static std::atomic<unsigned> attempts{0};
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        const std::string name = TemporaryName(path, attempts++);
        // Published to the signal handler before the file exists, so it is never missed.
        slot_ = TakeSlot(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int why = errno;
            FreeSlot(slot_);
            if (why == EEXIST) continue;
            error = Reason(why);
            return false;
        }
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            const int why = errno;
            ::close(fd);
            ::unlink(name.c_str());
            FreeSlot(slot_);
            error = Reason(why);
            return false;
        }
        temporary_ = name;
        closed_ = false;
        nameTaken_ = false;
        return true;
    }
    error = "no free temporary name beside it";
    return false;
}

bool PendingFile::Write(const void* bytes, std::size_t size, std::string& error) {
    if (!file_) {
        error = "no file is open";
        return false;
    }
    if (size == 0 || std::fwrite(bytes, 1, size, file_) == size) return true;
    error = Reason(errno);
    return false;
}

bool PendingFile::Finish(std::string& error) {
    if (closed_) return true;
    if (!file_) {
        error = "no file is open";
        return false;
    }
    int why = 0;
    // The bytes reach the disk before the file takes its name: a full disk shows here, not later.
    if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) why = errno;
    if (std::fclose(file_) != 0 && why == 0) why = errno;
    file_ = nullptr;
    closed_ = true;
    if (why == 0) return true;
    error = Reason(why);
    Discard();
    return false;
}

bool PendingFile::Commit(const std::string& path, Existing existing, std::string& error) {
    nameTaken_ = false;
    if (!Finish(error)) return false;
    const int why = MoveIntoName(temporary_, path, existing);
    if (why == 0) {
        temporary_.clear();
        FreeSlot(slot_);
        return true;
    }
    if (why == EEXIST && existing == Existing::Keep) {
        nameTaken_ = true;
        error = "already exists";
        return false;  // kept for another name
    }
    error = why == EEXIST ? "not a regular file" : Reason(why);
    Discard();
    return false;
}

void PendingFile::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    FreeSlot(slot_);
    closed_ = false;
}

bool WriteWholeFile(const std::string& path, const void* bytes, std::size_t size, Existing existing,
                    std::string& error) {
    PendingFile file;
    return file.Begin(path, error) && file.Write(bytes, size, error) && file.Commit(path, existing, error);
}

int MoveIntoName(const std::string& from, const std::string& to, Existing existing) {
    if (existing == Existing::Replace) {
        struct stat there {};
        if (::lstat(to.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode)) return EEXIST;
        // rename() swaps the entry itself: a link at the name is replaced, not followed.
        if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // A file system without the no-replace rename: a hard link is made only under a free name.
        if (::link(from.c_str(), to.c_str()) != 0) return errno;
        ::unlink(from.c_str());
    }
    return SyncFolder(FolderOf(to)) ? 0 : errno;
}

void RemoveTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        sigaction(s, nullptr, &before);
        if (before.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
    }
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace host
