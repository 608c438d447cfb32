/*
 * Looks for a media file by building candidate paths and opening each for reading; the first that
 * opens ends the search. The name as given comes first, then the folder in D3DPATH, then two
 * places under the samples folder read from the registry. Candidates pass through one helper that
 * copies them into the caller's buffer before testing them, so on success the buffer already holds
 * the answer.
 */
#include "texture/media_search.h"

#include <cstdio>
#include <cstring>

namespace {

// Writes a candidate into `path` when it fits; a longer one is skipped so that a cut path can never
// name some other file.
bool TryCandidate(char* path, const char* text) {
    // The `>=` keeps room for the terminator: 255 characters fit the 256-byte buffer, 256 do not.
    if (std::strlen(text) >= static_cast<std::size_t>(kMediaPathSize)) return false;
    std::memcpy(path, text, std::strlen(text) + 1);
    return FileExists(path);
}

}  // namespace

bool FileExists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    std::FILE* file = win32host::OpenFile(path, "rb");
    if (file == nullptr) return false;
    return std::fclose(file) == 0;
}

HRESULT FindMediaFile(const char* name, const char* subdirectory, char path[kMediaPathSize]) {
    if (path == nullptr) return DDERR_NOTFOUND;
    path[0] = '\0';
    if (name == nullptr) return DDERR_NOTFOUND;
    if (subdirectory == nullptr) subdirectory = "";
    char candidate[2048];

    if (TryCandidate(path, name)) return 0;

    char variable[512];
    const DWORD length = GetEnvironmentVariableA("D3DPATH", variable, sizeof variable);
    // A zero length means nothing usable was read; a length of 512 or more is the size the value
    // would need, and the array then holds no usable text.
    if (length > 0 && length < sizeof variable) {
        // snprintf returns the uncut length, so a candidate cut at 2048 bytes is dropped before it
        // is tried.
        if (std::snprintf(candidate, sizeof candidate, "%s\\%s", variable, name) < static_cast<int>(sizeof candidate) &&
            TryCandidate(path, candidate))
            return 0;
    }

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return DDERR_NOTFOUND;
    char samples[512] = {};
    DWORD type = 0;
    DWORD size = sizeof samples;
    const LONG read =
        RegQueryValueExA(key, "DXSDK Samples Path", nullptr, &type, reinterpret_cast<BYTE*>(samples), &size);
    // Closed before the result is tested, so both outcomes release the key.
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return DDERR_NOTFOUND;
    // Registry text may be stored without a terminator; a value filling all 512 bytes gives up its
    // last one here.
    samples[sizeof samples - 1] = '\0';

    if (std::snprintf(candidate, sizeof candidate, "%s\\D3DIM\\Media\\%s", samples, name) <
            static_cast<int>(sizeof candidate) &&
        TryCandidate(path, candidate))
        return 0;
    // No separator goes between the last two parts, so `subdirectory` must bring its own: "Media\"
    // with "a.bmp" ends in "\Media\a.bmp".
    if (std::snprintf(candidate, sizeof candidate, "%s\\%s%s", samples, subdirectory, name) <
            static_cast<int>(sizeof candidate) &&
        TryCandidate(path, candidate))
        return 0;
    return DDERR_NOTFOUND;
}
