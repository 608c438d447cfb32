// A texel of a YUY2 or UYVY surface as RGB, one definition for both back ends so they read the same colours.
#pragma once

#include <cstdint>

namespace pipeline {

// Texel x of a row of 4-byte pairs (Y0 U Y1 V for YUY2, U Y0 V Y1 for UYVY) as red, green and blue in 0 … 255.
void YuvTexelRgb(const uint8_t* row, int x, bool yuy2, float rgb[3]);

}  // namespace pipeline
