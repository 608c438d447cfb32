// Input pictures (BMP through our decoder, PNG through libpng) as the toolkit's images: 24-bit BITMAP
// records, rows bottom-up, bytes B, G, R, with the colour table of a paletted picture and, for a picture
// with an alpha channel, a translucency image (alpha in its red byte).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/texture/png_io.h"
#include "platform/api/ddraw.h"

namespace tool {

// Owns the pixel buffers of its images (freed with the toolkit's FreeBitmapBits).
struct Picture {
    std::string kind;    // "BMP" or "PNG"
    int storedBits = 0;  // bits per pixel of the file (BMP), or 32 / 24 / 8 (PNG RGBA, RGB, paletted)
    int sampleBits = 8;  // bits of one sample in the file (16 for a 16-bit PNG)
    ColourSpace marked = ColourSpace::Unmarked;  // what the file says (a PNG's sRGB or gAMA chunk)
    BITMAP colour{};
    BITMAP alpha{};  // bmBits null: the picture carries no alpha
    PALETTEENTRY palette[256] = {};
    int paletteCount = 0;  // 16 or 256 for a paletted picture, else 0

    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    ~Picture();

    int Width() const { return colour.bmWidth; }
    int Height() const { return colour.bmHeight; }
    bool HasAlpha() const { return alpha.bmBits != nullptr; }
    void DropAlpha();
};

// An empty toolkit image of that size with a zeroed buffer; false when the memory cannot be had.
bool MakeImage(int width, int height, BITMAP& image);

// The size a BMP or PNG file's header gives, from its first kPictureHeaderBytes bytes, so that a picture can be
// judged before it is decoded. False when the bytes start no picture this converter reads.
constexpr std::size_t kPictureHeaderBytes = 32;
bool PictureSizeOf(const std::uint8_t* data, std::size_t size, int& width, int& height);
// Decodes a BMP or PNG file's bytes. False with a one-line reason.
bool DecodePicture(const std::vector<std::uint8_t>& bytes, Picture& out, std::string& error);
// Resamples the colour and alpha images (resample.h; in linear light when `srgb`); a resized picture keeps no
// colour table. False with a reason.
bool ResizePicture(Picture& picture, int width, int height, bool srgb, std::string& error);
// The translucency image for `picture` made from another picture: its alpha channel if it has one,
// else its red channel (the toolkit's convention), resampled to the picture's size with a note when it is
// of another size.
bool TranslucencyFrom(const Picture& mask, int width, int height, BITMAP& out, std::string& error,
                      std::vector<std::string>& notes);
// The toolkit's key-colour translucency: alpha 0 where the pixel is 0xRRGGBB `key`, 255 elsewhere.
bool TranslucencyFromKey(const BITMAP& colour, std::uint32_t key, BITMAP& out);

}  // namespace tool
