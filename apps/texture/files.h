// Files in and out: inputs opened without ever blocking (a pipe or a device among them is refused, not waited
// on) and read whole with clear reasons, the identities that tell whether two names reach one file, folders
// made on demand, and outputs written whole or not at all through the platform's file commit
// (platform/api/file_commit.h): under a temporary name, renamed into place, so no partial file is ever left
// under the real name (nor, after a failure or an interrupt, under the temporary one).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/api/file_commit.h"

namespace tool {

// Files larger than this are refused (no texture source comes near it).
constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;

// Opens a regular file for reading: a folder, pipe, device or socket is refused at once ("is not a regular
// file") instead of being waited on, and so is one larger than kMaxInputBytes. The descriptor is the caller's
// to close; `size` is the file's. False with a reason.
bool OpenRegularFile(const std::string& path, int& fd, std::size_t& size, std::string& error);
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
// Up to `count` bytes from the start of a regular file (fewer when it is shorter).
bool ReadFileStart(const std::string& path, std::size_t count, std::vector<std::uint8_t>& bytes, std::string& error);

// A file as the system knows it, whatever name reaches it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The entry at `path` itself and, when it is a link, the file it leads to; none when nothing is there.
std::vector<FileIdentity> IdentitiesOf(const std::string& path);
// Whether anything (a dangling link too) is at `path`.
bool Exists(const std::string& path);

// Makes the folder and its parents as needed.
bool MakeFolders(const std::string& path, std::string& error);
// Calls `write` on a new temporary file beside `path`, then moves it to `path` by the rules of `existing`.
// False with `error` saying why on any failure, the temporary file removed. With Existing::Keep and the name
// taken, `kept` is set instead and nothing is left behind.
bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*, std::string&)>& write,
                         host::Existing existing, bool& kept, std::string& error);

// "folder/name.png" -> "name"
std::string BaseName(const std::string& path);

}  // namespace tool
