// PNG pictures in and out, through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tool {

// What a picture file says of its colour space: an sRGB chunk or a gAMA of 1 / 2.2 (sRGB), a gAMA of 1.0
// (linear), or nothing.
enum class ColourSpace { Unmarked, Srgb, Linear };

// A decoded picture as stored: rows top-down, four bytes R, G, B, A per pixel, 16-bit samples scaled to
// 8 bits (v * 255 / 65535, rounded) and never converted for a gamma. A paletted file also keeps its indices
// (one per pixel) and its colour table.
struct RgbaPicture {
    int width = 0, height = 0;
    int bitDepth = 8;  // of a sample in the file: 1, 2, 4, 8 or 16
    ColourSpace colourSpace = ColourSpace::Unmarked;
    bool hasAlpha = false;  // an alpha channel or transparent palette entries
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> palette;  // R, G, B per entry
};

// Pictures larger than this on a side, or of more pixels than kMaxPixels, are refused before any
// allocation (the toolkit works on textures of at most 2048 a side; --resize can bring large ones down).
constexpr int kMaxPictureSide = 16384;
constexpr std::size_t kMaxPixels = std::size_t{1} << 26;

bool IsPng(const std::uint8_t* data, std::size_t size);
// False with a one-line reason for a file libpng cannot read.
bool ReadPng(const std::uint8_t* data, std::size_t size, RgbaPicture& out, std::string& error);
// Writes rows top-down of R, G, B, A bytes; `withAlpha` false writes RGB. False with a reason.
bool WritePng(std::FILE* file, int width, int height, const std::uint8_t* rgba, bool withAlpha, std::string& error);

}  // namespace tool
