// Finding the BMP files of the toolkit: the current folder, "D3DPATH", then the samples path of the registry.
#pragma once

#include "platform/api/ddraw.h"

constexpr int kMediaPathSize = 256;

// 0 when a readable file was found (`path` holds it), DDERR_NOTFOUND otherwise (`path` holds the last
// candidate tried). Candidates that do not fit the 256-byte buffer are skipped, never cut.
HRESULT FindMediaFile(const char* name, const char* subdirectory, char path[kMediaPathSize]);
bool FileExists(const char* path);
