/*
 * Decodes PNG data held in memory to RGBA rows through libpng's row interface, and writes RGBA
 * rows to an open stream through its simplified one. While reading, libpng fetches bytes through
 * ReadFromMemory and reports errors to OnError, which keeps the text and jumps back into ReadPng.
 * What has to outlive that jump sits in one Reading object. The libpng calls depend on their
 * order: header, conversions, updated row layout, then pixels.
 */
#include "apps/texture/png_io.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>

namespace tool {

// The length is tested first, so short or empty input is never compared.
bool IsPng(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

namespace {

// libpng reads from memory through this cursor.
struct Source {
    const std::uint8_t* data;
    std::size_t size, at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // The cursor never passes `size`, so this subtraction cannot wrap, while `at + length` could.
    // png_error does not return, so the copy is not reached.
    if (source->size - source->at < length) png_error(png, "the file ends inside the picture");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

// libpng's messages: an error ends the read through the jump buffer with its text kept; warnings are dropped.
void OnError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    // libpng requires that an error function not return; control resumes at the setjmp in ReadPng.
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// An sRGB chunk takes precedence over gAMA. A gamma of 0.45455 lies within 0.05 of 1 / 2.2 and
// counts as sRGB; 0.6 is near neither value and stays Unmarked.
ColourSpace ColourSpaceOf(png_structp png, png_infop info) {
    int intent = 0;
    if (png_get_sRGB(png, info, &intent)) return ColourSpace::Srgb;
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma) && gamma > 0) {
        if (std::fabs(gamma - 1.0) < 0.05) return ColourSpace::Linear;
        if (std::fabs(gamma - 1.0 / 2.2) < 0.05) return ColourSpace::Srgb;
    }
    return ColourSpace::Unmarked;
}

// Everything libpng touches lives here, made before the jump point, so a jump back skips no destructor.
struct Reading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Source source{};
    std::string message;
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> pixels;  // 4 bytes a pixel, or 1 (an index) for a kept palette
    // Runs on every return from ReadPng, including those where libpng's structures were only
    // partly created.
    ~Reading() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

}  // namespace

bool ReadPng(const std::uint8_t* data, std::size_t size, RgbaPicture& out, std::string& error) {
    Reading r;
    r.source = Source{data, size, 0};
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.message, OnError, OnWarning);
    if (r.png != nullptr) r.info = png_create_info_struct(r.png);
    if (r.png == nullptr || r.info == nullptr) {
        error = "not enough memory to read the PNG file";
        return false;
    }
    // Volatile because a local changed between setjmp and the jump back otherwise has an
    // indeterminate value.
    volatile bool started = false;  // the header was read: a later failure is damaged data
    // The first call returns 0 and reading goes on; a libpng error comes back here with a nonzero
    // value and its text in r.message.
    if (setjmp(png_jmpbuf(r.png))) {
        error = std::string(started ? "the PNG data is damaged (" : "not a readable PNG file (") + r.message + ")";
        return false;
    }
    png_set_read_fn(r.png, &r.source, ReadFromMemory);
    // A side over the limit makes png_read_info raise an error, so it is reported as an unreadable
    // file.
    png_set_user_limits(r.png, kMaxPictureSide, kMaxPictureSide);
    png_read_info(r.png, r.info);
    started = true;
    const png_uint_32 width = png_get_image_width(r.png, r.info), height = png_get_image_height(r.png, r.info);
    // The side limit alone is not enough: 16384 x 16384 passes it but has 2^28 pixels. 8192 x 8192
    // is exactly 2^26 and is accepted.
    if (static_cast<std::size_t>(width) * height > kMaxPixels) {
        error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                ", larger than this converter reads";
        return false;
    }
    const int colourType = png_get_color_type(r.png, r.info);
    const bool transparentEntries = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    // A paletted file keeps its own colour table, as a paletted BMP does; with transparent entries it is
    // read as colours and alpha instead.
    const bool keepIndices = colourType == PNG_COLOR_TYPE_PALETTE && !transparentEntries;
    out = RgbaPicture{};
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bitDepth = png_get_bit_depth(r.png, r.info);
    out.colourSpace = ColourSpaceOf(r.png, r.info);
    out.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparentEntries;
    if (keepIndices) {
        // Spreads indices of 1, 2 or 4 bits to one byte each, which the row check below expects.
        png_set_packing(r.png);
    } else {
        png_set_expand(r.png);  // palettes, small grey depths and tRNS become 8-bit channels and alpha
        png_set_scale_16(r.png);
        png_set_gray_to_rgb(r.png);
        // Gives pictures without alpha an opaque fourth byte, so every picture read this way has
        // four bytes a pixel.
        png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(r.png);
    // Recomputes the row layout with the conversions above; before this call the row size would
    // still be that of the file.
    png_read_update_info(r.png, r.info);
    const std::size_t rowBytes = png_get_rowbytes(r.png, r.info);
    const std::size_t pixelBytes = keepIndices ? 1 : 4;
    // The buffer is later indexed as tightly packed pixels, so any other row size ends the read
    // through the same jump.
    if (rowBytes != pixelBytes * width) png_error(r.png, "unexpected row layout");
    r.pixels.resize(rowBytes * height);
    r.rows.resize(height);
    // The row pointers point into `pixels`, which must not be resized until the image has been
    // read.
    for (png_uint_32 y = 0; y < height; ++y) r.rows[y] = r.pixels.data() + y * rowBytes;
    png_read_image(r.png, r.rows.data());
    // Reads on to the end of the file, so damage after the last row also counts as a failure.
    png_read_end(r.png, nullptr);
    if (!keepIndices) {
        out.rgba = std::move(r.pixels);
        return true;
    }
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(r.png, r.info, &entries, &count);
    for (int i = 0; i < count; ++i)
        out.palette.insert(out.palette.end(), {entries[i].red, entries[i].green, entries[i].blue});
    out.indices = std::move(r.pixels);
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    out.rgba.resize(4 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::size_t k = out.indices[i];
        // An index past the table becomes opaque black. With 2 entries (6 bytes), index 1 ends at
        // byte 5 and is inside; index 2 would need byte 8.
        const bool inside = 3 * k + 2 < out.palette.size();
        for (int c = 0; c < 3; ++c) out.rgba[4 * i + c] = inside ? out.palette[3 * k + c] : 0;
        out.rgba[4 * i + 3] = 255;
    }
    return true;
}

// `rgba` holds four bytes a pixel whatever `withAlpha` says. The stream stays open and remains the
// caller's.
bool WritePng(std::FILE* file, int width, int height, const std::uint8_t* rgba, bool withAlpha, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgb;
    const void* rows = rgba;
    if (!withAlpha) {
        image.format = PNG_FORMAT_RGB;
        const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        rgb.resize(3 * pixels);
        for (std::size_t i = 0; i < pixels; ++i) std::memcpy(&rgb[3 * i], &rgba[4 * i], 3);
        rows = rgb.data();
    }
    // The zeros keep 8-bit samples as they are and declare the rows tightly packed; no colour map
    // is passed.
    if (!png_image_write_to_stdio(&image, file, 0, rows, 0, nullptr)) {
        error = std::string("libpng could not write the picture (") + image.message + ")";
        return false;
    }
    return true;
}

}  // namespace tool
