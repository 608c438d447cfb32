// Our BMP decoder: turns the bytes of a BMP file into a device-independent bitmap in memory. It must survive
// any malformed input: sizes are checked for overflow and nothing larger than the file can fill is allocated.
// Implemented in platform/win32, where LoadImageA reads pictures with it; the texture converter reads BMP files
// with it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/api/win32.h"

namespace win32host {

struct DecodedBitmap {
    int width = 0;
    int height = 0;                    // rows, positive; `rows` is always bottom-up whatever the file's order
    int bitsPerPixel = 0;              // 1, 4, 8, 16, 24 or 32 (RLE files decode to 4 or 8)
    int stride = 0;                    // bytes per row, a multiple of 4
    std::vector<std::uint8_t> rows;    // height × stride bytes, bottom row first
    std::vector<RGBQUAD> colourTable;  // for 1, 4 and 8 bits: the entries the file holds (at most 2^bits)
    DWORD redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;  // for 16 and 32 bits
};

// Returns false with a one-line reason in `error` for anything it cannot read safely.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedBitmap& out, std::string& error);

}  // namespace win32host
