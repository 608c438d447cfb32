// Fuzz target: a picture file through the converter's reading of it: the size its header gives, judged
// before anything is decoded as a conversion judges it, then the PNG (or BMP) decoded into the toolkit's
// images, and a small picture written back as PNG and read again unchanged. Chunk checksums are made right
// first, so that changed bytes reach libpng's and our handling of them rather than its checksum test.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/texture/picture.h"
#include "apps/texture/png_io.h"
#include "texture/bitmap_file.h"
#include "texture/surface_writers.h"

namespace {
void Require(bool condition) {
    if (!condition) std::abort();
}

std::uint32_t Big32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Every whole chunk after the signature gets the checksum of its type and data.
void RepairChecksums(std::vector<std::uint8_t>& bytes) {
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = Big32(&bytes[at]);
        if (length > bytes.size() - at - 12) break;
        const uLong crc = crc32(0, &bytes[at + 4], static_cast<uInt>(length + 4));
        for (int k = 0; k < 4; ++k) bytes[at + 8 + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
        at += 12 + length;
    }
}

// The picture back as RGBA rows top-down, as WritePng takes them.
std::vector<std::uint8_t> Rows(const tool::Picture& picture) {
    const int w = picture.Width(), h = picture.Height();
    std::vector<std::uint8_t> rgba(4 * static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE* p = ImagePixel(&picture.colour, x, h - 1 - y);
            std::uint8_t* q = &rgba[4 * (static_cast<std::size_t>(y) * w + x)];
            q[0] = p[2], q[1] = p[1], q[2] = p[0];
            q[3] = picture.HasAlpha() ? ImagePixel(&picture.alpha, x, h - 1 - y)[2] : 255;
        }
    return rgba;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (tool::IsPng(bytes.data(), bytes.size())) RepairChecksums(bytes);
    int width = 0, height = 0;
    const bool sized = tool::PictureSizeOf(bytes.data(), bytes.size(), width, height);
    // A conversion without --resize refuses a picture larger than a texture before decoding it.
    if (sized && (width > kMaxBitmapSide || height > kMaxBitmapSide)) return 0;

    tool::Picture picture;
    std::string error;
    if (!tool::DecodePicture(bytes, picture, error)) {
        Require(!error.empty());
        return 0;
    }
    // The header told the truth the decoder found.
    Require(sized && picture.Width() == width && picture.Height() == height);
    Require(picture.colour.bmBits != nullptr && picture.colour.bmBitsPixel == 24);
    Require(picture.paletteCount == 0 || picture.paletteCount == 16 || picture.paletteCount == 256);
    if (static_cast<std::size_t>(width) * height > 64 * 64) return 0;

    const std::vector<std::uint8_t> rows = Rows(picture);
    std::FILE* file = std::tmpfile();
    Require(file != nullptr);
    Require(tool::WritePng(file, width, height, rows.data(), true, error));
    std::vector<std::uint8_t> written(static_cast<std::size_t>(std::ftell(file)));
    std::rewind(file);
    Require(std::fread(written.data(), 1, written.size(), file) == written.size());
    std::fclose(file);
    tool::RgbaPicture back;
    Require(tool::ReadPng(written.data(), written.size(), back, error));
    Require(back.width == width && back.height == height && back.rgba == rows);
    return 0;
}
