// Mipmap levels filtered in floating point, for what the toolkit's 8-bit filters cannot do right: sRGB
// pictures filtered in linear light, and normal maps filtered as vectors and renormalised. The filters are the
// toolkit's own methods: the 2 x 2 box and the 1-2-2-1 box (colour weighted by alpha, as the toolkit weighs it),
// and the Fourier low-pass registered at block centres (square pictures).
#pragma once

#include <array>
#include <vector>

#include "platform/api/win32.h"

namespace tool {

// What the bytes of a picture stand for.
enum class Encoding {
    Stored,  // values filtered as they are stored (data, or colour taken as linear)
    Srgb,    // sRGB-encoded colour: filtered in linear light
    Normal,  // a normal map, (x, y, z) * 127.5 + 127.5 in red, green, blue: filtered as vectors, renormalised
};

// Channels red, green, blue and alpha, rows top-down, each a plane of width x height values.
struct FloatImage {
    int width = 0, height = 0;
    bool hasAlpha = false;
    std::array<std::vector<float>, 4> channel;

    float& At(int c, int x, int y) { return channel[c][static_cast<std::size_t>(y) * width + x]; }
    float At(int c, int x, int y) const { return channel[c][static_cast<std::size_t>(y) * width + x]; }
};

enum class FloatFilter { Box2, Box4, Fourier };

// The toolkit's images (24-bit, rows bottom-up; alpha in the translucency image's red byte) decoded.
FloatImage DecodeImages(const BITMAP& colour, const BITMAP* alpha, Encoding encoding);
// Back into images of the image's size, rounded to the nearest byte. False when the memory cannot be had.
bool EncodeImages(const FloatImage& image, Encoding encoding, BITMAP& colour, BITMAP* alpha);

// Levels 1 ... levels - 1 below `top` (each half the one above, at least 1 a side). Fourier needs a square
// picture whose side is a power of two, `order` as --fourier-order. False when the memory cannot be had.
bool MakeFloatLevels(const FloatImage& top, Encoding encoding, FloatFilter filter, int order, int levels,
                     std::vector<FloatImage>& out);

// The sRGB transfer functions, on values 0 ... 1.
float SrgbToLinear(float v);
float LinearToSrgb(float v);

}  // namespace tool
