// The one writer of uncompressed 24-bit BMP files' layout: the headers and the row stride, for the shell's
// screen captures, the stand-in's screenshots and the toolkit's 24-bit images (rows bottom-up, each padded
// to four bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bmp {

constexpr std::uint16_t kSignature = 0x4D42;  // the characters B, M
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kHeadersBytes = kFileHeaderBytes + kInfoHeaderBytes;  // where the pixels start
constexpr std::uint16_t kBitsPerPixel24 = 24;

// The bytes of one row of a 24-bit picture `width` pixels wide, padded to a multiple of four.
constexpr std::size_t RowStride24(std::size_t width) { return (width * 3 + 3) & ~std::size_t{3}; }

// The file header and the information header of an uncompressed 24-bit picture whose rows (RowStride24
// bytes each, bottom row first) follow them.
inline std::array<unsigned char, kHeadersBytes> Headers24(std::uint32_t width, std::uint32_t height) {
    std::array<unsigned char, kHeadersBytes> h{};
    const auto put16 = [&h](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 2; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    const auto put32 = [&h](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    const auto imageBytes = static_cast<std::uint32_t>(RowStride24(width) * height);
    put16(0, kSignature);
    put32(2, static_cast<std::uint32_t>(kHeadersBytes) + imageBytes);  // the file's size
    put32(10, static_cast<std::uint32_t>(kHeadersBytes));              // where the pixels start
    put32(kFileHeaderBytes + 0, static_cast<std::uint32_t>(kInfoHeaderBytes));
    put32(kFileHeaderBytes + 4, width);
    put32(kFileHeaderBytes + 8, height);
    put16(kFileHeaderBytes + 12, 1);  // planes
    put16(kFileHeaderBytes + 14, kBitsPerPixel24);
    put32(kFileHeaderBytes + 20, imageBytes);  // uncompressed (compression 0), no resolution, no colour table
    return h;
}

}  // namespace bmp
