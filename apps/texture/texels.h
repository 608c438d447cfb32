// Our own decoding of every format the converter writes back into 8-bit R, G, B, A: for DDS to PNG,
// the previews, PSNR figures and the round-trip tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/api/ddraw.h"

namespace tool {

// One mipmap level: packed rows (no padding; rows of 4 x 4 blocks for DXT), top row first.
struct Level {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
};

// Decodes a level into rows top-down of R, G, B, A. RGB, luminance and alpha channels of any mask width
// are scaled to 0 ... 255; palette indices go through `palette`; YUY2 and UYVY are turned back into
// RGB; DXT2 and DXT4 come back with their colour divided by alpha; BC4 grey, BC5 as red and green. Bump maps show du
// and dv around 128 in red and green and the luminance (255 without one) in blue. False for a format it does not know.
bool DecodeLevel(const DDPIXELFORMAT& format, const Level& level, const std::vector<PALETTEENTRY>& palette,
                 std::vector<std::uint8_t>& rgba, std::string& error);

// Whether the decoded alpha carries anything (formats with an alpha mask, DXT).
bool FormatHasAlpha(const DDPIXELFORMAT& format);

}  // namespace tool
