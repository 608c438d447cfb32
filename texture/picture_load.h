// A picture by name, the program's resource first and then a file: the one "resource, then the file" of the
// shell's loader and the toolkit's. Each caller names its file search and logs in its own words.
#pragma once

#include <string>

#include "platform/api/gdi_bitmap.h"

struct LoadedPicture {
    GdiBitmap bitmap;  // empty when neither was found or readable
    bool fromResource = false;
    std::string reason;  // why a picture that was found could not be read (the BMP reader's words), else empty
};

// `fileFor(name)` gives the file to read when no resource has the name (empty: no file).
LoadedPicture LoadPictureByName(const char* name, std::string (*fileFor)(const char* name));
