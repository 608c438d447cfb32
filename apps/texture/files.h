// Files in and out: whole-file reads with clear reasons, folders made on demand, and outputs written whole or
// not at all through the platform's file commit (platform/host/file_commit.h): under a temporary name, renamed
// into place, so no partial file is ever left under the real name (nor, after a failure or an interrupt, under
// the temporary one).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tool {

// Files larger than this are refused (no texture source comes near it).
constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
// Makes the folder and its parents as needed.
bool MakeFolders(const std::string& path, std::string& error);
// Calls `write` on a new temporary file beside `path`, then renames it to `path` (replacing a file there).
// On any failure the temporary file is removed and `error` says why.
bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*, std::string&)>& write,
                         std::string& error);

// "folder/name.png" -> "name"
std::string BaseName(const std::string& path);

}  // namespace tool
