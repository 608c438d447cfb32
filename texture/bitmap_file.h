// The toolkit's picture: a 24-bit BITMAP (rows bottom-up, bytes B, G, R) read from a program resource or a
// BMP file, with the colour table of 4- and 8-bit pictures.
#pragma once

#include <utility>

#include "platform/api/bmp_file.h"
#include "platform/api/win32.h"

constexpr int kMaxBitmapSide = 2048;

// Bytes per row of a 24-bit toolkit image: 3 × width rounded up to a multiple of 4.
inline LONG AlignedStride(LONG width) { return static_cast<LONG>(bmp::RowStride24(static_cast<std::size_t>(width))); }

// Pixel buffers come from the run-time heap (malloc/free); the record's owner frees them.
BYTE* AllocateBitmapBits(LONG stride, LONG height);  // nullptr on failure (or absurd sizes)
void FreeBitmapBits(BITMAP* image);                  // frees bmBits and sets it to none

// One owner for an image's pixel buffer: the buffer is freed when the holder goes, on every way out.
struct OwnedBitmap {
    BITMAP image{};

    OwnedBitmap() = default;
    explicit OwnedBitmap(const BITMAP& header) : image(header) {}
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
    OwnedBitmap(OwnedBitmap&& other) noexcept : image(other.image) { other.image.bmBits = nullptr; }
    OwnedBitmap& operator=(OwnedBitmap&& other) noexcept {
        std::swap(image, other.image);
        return *this;
    }
    ~OwnedBitmap() { FreeBitmapBits(&image); }

    // Gives the buffer (and the record) to the caller, who frees it.
    BITMAP Release() {
        const BITMAP given = image;
        image.bmBits = nullptr;
        return given;
    }
};

// On entry bmWidth/bmHeight hold the requested size (0 = stored size). 1 on success, 0 on failure.
int GetRGBBitmapFromBMP(const char* name, BITMAP* image, PALETTEENTRY* palette, int* paletteCount);
// Expands a 4- or 8-bit picture through its palette into a 24-bit image of the same size; always 1.
int CopyPALBitmapToRGBBitmap(const BITMAP* source, const PALETTEENTRY* palette, BITMAP* target);
// Reads a loaded picture's colour table into 256 entries. 1 on success, 0 on failure.
int PaletteFromBitmap(HBITMAP picture, PALETTEENTRY* palette);
