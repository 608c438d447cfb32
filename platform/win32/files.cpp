// File handles: creating, writing, flushing and closing files, and moving them into their names, with the
// results and error codes a Windows program expects.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/file_commit.h"
#include "platform/api/win32.h"

namespace {

struct FileObject {
    int fd = -1;
};

std::vector<std::unique_ptr<FileObject>>& Files() {
    static std::vector<std::unique_ptr<FileObject>> files;
    return files;
}

FileObject* Live(HANDLE handle) {
    for (const auto& f : Files())
        if (f.get() == handle) return f.get();
    return nullptr;
}

DWORD ErrorOf(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
        case ENOTEMPTY: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EFBIG:
        case EDQUOT: return ERROR_DISK_FULL;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        default: return ERROR_GEN_FAILURE;
    }
}

// The host's reason for the last failed file call, kept beside the Windows code it is turned into.
thread_local int lastFileErrno = 0;

BOOL Failed(int error) {
    lastFileErrno = error;
    SetLastError(ErrorOf(error));
    return FALSE;
}

// The folder holding a host path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
    if (!path || security || templateFile || !(access & (GENERIC_READ | GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string host = win32host::HostPath(path);
    if (host.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        flags |= O_RDWR;
    else
        flags |= (access & GENERIC_WRITE) ? O_WRONLY : O_RDONLY;
    switch (disposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;  // O_EXCL also refuses a link at the name
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
    int fd;
    do {
        fd = ::open(host.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // As on Windows, a missing folder is told from a missing file.
        struct stat folder {};
        if (errno == ENOENT && ::stat(FolderOf(host).c_str(), &folder) != 0) {
            lastFileErrno = ENOENT;
            SetLastError(ERROR_PATH_NOT_FOUND);
        } else {
            Failed(errno);
        }
        return INVALID_HANDLE_VALUE;
    }
    // A folder is not a file: Windows refuses to open one this way.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        lastFileErrno = EISDIR;
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_unique<FileObject>();
    file->fd = fd;
    Files().push_back(std::move(file));
    SetLastError(0);
    return Files().back().get();
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD bytes, DWORD* written, LPOVERLAPPED overlapped) {
    if (written) *written = 0;
    FileObject* file = Live(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped || (!buffer && bytes)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const char* at = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(file->fd, at + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(errno);
        if (n == 0) return Failed(ENOSPC);
        done += static_cast<DWORD>(n);
        if (written) *written = done;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
    FileObject* file = Live(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return ::fsync(file->fd) == 0 ? TRUE : Failed(errno);
}

BOOL CloseHandle(HANDLE handle) {
    auto& files = Files();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->get() != handle) continue;
        const int fd = (*it)->fd;
        files.erase(it);
        // The descriptor is gone whatever close says; an error still tells that data may be lost.
        return ::close(fd) == 0 || errno == EINTR ? TRUE : Failed(errno);
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags) {
    if (!existingPath || !newPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string from = win32host::HostPath(existingPath), to = win32host::HostPath(newPath);
    if (from.empty() || to.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // The move the programs' own output files make (platform/api/file_commit.h): a link at the name is
    // replaced, never followed, and only a file or a link is ever replaced.
    const int error = host::MoveIntoName(
        from, to, (flags & MOVEFILE_REPLACE_EXISTING) ? host::Existing::Replace : host::Existing::Keep);
    if (error == EEXIST) {
        lastFileErrno = EEXIST;
        SetLastError((flags & MOVEFILE_REPLACE_EXISTING) ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (error != 0) return Failed(error);
    return TRUE;
}

namespace win32host {
int LastFileErrno() { return lastFileErrno; }
}  // namespace win32host
