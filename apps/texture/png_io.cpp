#include "apps/texture/png_io.h"

#include <png.h>

#include <cstring>

namespace tool {

bool IsPng(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

bool ReadPng(const std::uint8_t* data, std::size_t size, RgbaPicture& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = std::string("not a readable PNG file (") + image.message + ")";
        return false;
    }
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    if (image.width > static_cast<png_uint_32>(kMaxPictureSide) ||
        image.height > static_cast<png_uint_32>(kMaxPictureSide) ||
        static_cast<std::size_t>(image.width) * image.height > kMaxPixels) {
        png_image_free(&image);
        error = "the picture is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                ", larger than this converter reads";
        return false;
    }
    out = RgbaPicture{};
    out.width = width;
    out.height = height;
    out.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool paletted = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 && !out.hasAlpha;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (paletted) {
        // Keep the file's own colour table, as a paletted BMP keeps its own.
        image.format = PNG_FORMAT_RGB_COLORMAP;
        out.indices.resize(pixels);
        out.palette.resize(3 * 256);
        if (!png_image_finish_read(&image, nullptr, out.indices.data(), width, out.palette.data())) {
            error = std::string("the PNG data is damaged (") + image.message + ")";
            png_image_free(&image);
            return false;
        }
        out.palette.resize(3 * static_cast<std::size_t>(image.colormap_entries));
        out.rgba.resize(4 * pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::size_t k = out.indices[i];
            const bool inside = 3 * k + 2 < out.palette.size();
            for (int c = 0; c < 3; ++c) out.rgba[4 * i + c] = inside ? out.palette[3 * k + c] : 0;
            out.rgba[4 * i + 3] = 255;
        }
        return true;
    }
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(4 * pixels);
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        error = std::string("the PNG data is damaged (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    return true;
}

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
    if (!png_image_write_to_stdio(&image, file, 0, rows, 0, nullptr)) {
        error = std::string("libpng could not write the picture (") + image.message + ")";
        return false;
    }
    return true;
}

}  // namespace tool
