// Resampling of pictures to another size, with a proper filter (a Mitchell filter on the way down, Catmull-Rom on
// the way up, by Debian's stb_image_resize): sRGB colour in linear light, colour weighted by alpha.
#pragma once

#include <cstdint>

namespace tool {

// Rows top-down of `channels` bytes a pixel (1 to 4); with `alphaLast` the last channel is alpha, which weighs
// the others. False when the working memory cannot be had.
bool Resample(const std::uint8_t* from, int width, int height, int channels, bool alphaLast, bool srgb,
              std::uint8_t* to, int newWidth, int newHeight);

}  // namespace tool
