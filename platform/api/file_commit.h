// Files written whole or not at all, without touching anything at their name on the way: the bytes go to a
// fresh temporary file beside the name (created exclusively, never an existing file and never through a
// link), are flushed to the disk and closed, and only then is the temporary file moved into the name. A
// failure at any step removes the temporary file and leaves whatever was at the name as it was. The programs'
// output files (script screenshots, converted textures and their previews) are written here, and the stand-in's
// MoveFileExA, which the screen capture uses, moves files into their names with the same rules. Implemented in
// platform/host.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace host {

// What a finished file may do to an entry already at its name.
enum class Existing {
    Keep,     // nothing is replaced: the name must be free when the file is moved into it
    Replace,  // a regular file or a link is replaced in one step (a link itself, never what it points to);
              // a folder, device, pipe or socket is refused
};

// Every failure leaves its reason in `error` (strerror's text, "already exists" or "not a regular file"), for
// the caller to put after the path.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();  // removes the temporary file unless it was committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file beside `path` (a hidden name that fits wherever `path`'s name fits).
    bool Begin(const std::string& path, std::string& error);
    // The temporary file, for writers that take a stream; it stays owned here.
    std::FILE* Stream() const { return file_; }
    bool Write(const void* bytes, std::size_t size, std::string& error);
    // Flushes the file to the disk, closes it and moves it into `path` (normally the one given to Begin).
    // With Existing::Keep, a taken name fails with NameTaken() true, and the file is kept so that the caller
    // may commit it under another name.
    bool Commit(const std::string& path, Existing existing, std::string& error);
    bool NameTaken() const { return nameTaken_; }
    // Removes the temporary file now.
    void Discard();
    const std::string& TemporaryPath() const { return temporary_; }

private:
    bool Finish(std::string& error);

    std::FILE* file_ = nullptr;
    std::string temporary_;
    int slot_ = -1;  // in the table the signal handler clears
    bool closed_ = false;
    bool nameTaken_ = false;
};

// The whole of `bytes` as the file `path`.
bool WriteWholeFile(const std::string& path, const void* bytes, std::size_t size, Existing existing,
                    std::string& error);

// Moves a finished file into its name by the rules above and makes the move durable; 0, or the errno value
// of the failure (EEXIST: the name is taken and Keep was asked, or it is not a file that may be replaced).
int MoveIntoName(const std::string& from, const std::string& to, Existing existing);

// From now on SIGINT, SIGTERM and SIGHUP remove the temporary files being written before the process ends
// as the signal would end it (for programs that do not turn these signals into a close of their own).
void RemoveTemporaryFilesOnSignals();

// A file-size limit (ulimit -f) makes a write fail with EFBIG instead of killing the process.
void IgnoreFileSizeSignal();

}  // namespace host
