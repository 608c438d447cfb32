// BMP decoding. Every size is worked out in 64 bits and checked against the bytes the file really holds
// before anything is allocated, so a hostile header can neither overflow nor make us allocate memory the
// file cannot fill.
#include "platform/api/bmp_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace win32host {
namespace {

constexpr DWORD kBiAlphaBitfields = 6;  // four masks after a 40-byte header
// A run-length file may expand; the expansion we accept is bounded by what its bytes could encode
// (at most 255 pixels per two bytes) and by this absolute cap on the decoded picture.
constexpr std::uint64_t kMaxDecodedBytes = 256ull << 20;

std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool Fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

bool IsContiguous(DWORD mask) {
    if (mask == 0) return true;
    while ((mask & 1) == 0) mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

// Expands RLE8 or RLE4 data into bottom-up rows of 8 or 4 bits. Pixels the stream skips stay index 0.
// Runs that would cross the end of a row are cut at the row's end; writing past the last row ends decoding.
bool DecodeRle(const std::uint8_t* src, std::size_t size, int bits, DecodedBitmap& out, std::string& error) {
    const int width = out.width;
    const int height = out.height;
    int x = 0;
    int y = 0;  // buffer row, 0 = bottom
    std::size_t i = 0;
    auto put = [&](int index) {
        if (x >= width || y >= height) return;
        std::uint8_t* row = out.rows.data() + static_cast<std::size_t>(y) * out.stride;
        if (bits == 8) {
            row[x] = static_cast<std::uint8_t>(index);
        } else {
            std::uint8_t& b = row[x >> 1];
            if (x & 1)
                b = static_cast<std::uint8_t>((b & 0xF0) | (index & 0x0F));
            else
                b = static_cast<std::uint8_t>((b & 0x0F) | ((index & 0x0F) << 4));
        }
        ++x;
    };
    while (y < height) {
        if (i + 2 > size) return true;  // data ends without an end marker: keep what was decoded
        const int count = src[i];
        const int value = src[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count && x < width; ++k) put(bits == 8 ? value : ((k & 1) ? value & 0x0F : value >> 4));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta
            if (i + 2 > size) return Fail(error, "RLE delta escape cut short by the end of the data");
            x += src[i];
            y += src[i + 1];
            i += 2;
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            const std::size_t bytes =
                bits == 8 ? static_cast<std::size_t>(value) : (static_cast<std::size_t>(value) + 1) / 2;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (i + bytes > size) return Fail(error, "RLE absolute run goes past the end of the data");
            for (int k = 0; k < value && x < width; ++k) {
                const std::uint8_t b = src[i + (bits == 8 ? k : k / 2)];
                put(bits == 8 ? b : ((k & 1) ? b & 0x0F : b >> 4));
            }
            i += std::min(padded, size - i);
        }
    }
    return true;
}

// What the file header and the bitmap header say, as read: nothing here is checked yet but the header size.
struct BmpHeader {
    std::uint64_t offBits = 0;
    std::uint32_t headerSize = 0;
    bool core = false, os2v2 = false;
    std::int64_t width = 0, height = 0;
    unsigned planes = 0, bits = 0;
    DWORD compression = BI_RGB, clrUsed = 0, sizeImage = 0;
    bool topDown = false, rle = false;
    const std::uint8_t* fields = nullptr;  // the bitmap header, after the 14-byte file header
};

constexpr std::uint64_t kFileHeaderSize = 14;

bool ReadHeader(const std::uint8_t* data, std::size_t size, BmpHeader& b, std::string& error) {
    if (data == nullptr || size < kFileHeaderSize + 12) return Fail(error, "file too short to be a BMP");
    if (data[0] != 'B' || data[1] != 'M') return Fail(error, "not a BMP file (no 'BM' signature)");
    b.offBits = Read32(data + 10);
    b.headerSize = Read32(data + kFileHeaderSize);
    const std::uint32_t headerSize = b.headerSize;
    b.core = headerSize == 12;
    b.os2v2 = headerSize == 16 || headerSize == 64;
    const bool info =
        headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124;
    if (!b.core && !b.os2v2 && !info) return Fail(error, "unsupported header size " + std::to_string(headerSize));
    if (kFileHeaderSize + headerSize > size) return Fail(error, "file ends inside its header");
    const std::uint8_t* h = data + kFileHeaderSize;
    b.fields = h;
    if (b.core) {
        b.width = Read16(h + 4);
        b.height = Read16(h + 6);
        b.planes = Read16(h + 8);
        b.bits = Read16(h + 10);
    } else {
        b.width = static_cast<std::int32_t>(Read32(h + 4));
        b.height = static_cast<std::int32_t>(Read32(h + 8));
        b.planes = Read16(h + 12);
        b.bits = Read16(h + 14);
        if (headerSize >= 20) b.compression = Read32(h + 16);
        if (headerSize >= 24) b.sizeImage = Read32(h + 20);
        if (headerSize >= 36) b.clrUsed = Read32(h + 32);
    }
    return true;
}

// Sizes, depth and compression this decoder reads; a bottom-up height is made positive.
bool CheckFormat(BmpHeader& b, std::string& error) {
    if (b.planes != 1) return Fail(error, "bad plane count " + std::to_string(b.planes) + " (must be 1)");
    if (b.width <= 0) return Fail(error, "bad width " + std::to_string(b.width));
    if (b.height == 0) return Fail(error, "bad height 0");
    b.topDown = b.height < 0;
    if (b.topDown) b.height = -b.height;  // int32 minimum is fine: held in 64 bits
    if (b.width > std::numeric_limits<std::int32_t>::max() || b.height > std::numeric_limits<std::int32_t>::max())
        return Fail(error, "dimensions out of range");
    const unsigned bits = b.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(error, "unsupported bit depth " + std::to_string(bits));

    // OS/2 2.x headers number their compressions differently beyond RLE; only plain and RLE are read.
    const DWORD compression = b.compression;
    if (b.os2v2 && compression > BI_RLE4)
        return Fail(error, "unsupported OS/2 compression " + std::to_string(compression));
    b.rle = compression == BI_RLE8 || compression == BI_RLE4;
    if (compression == BI_RLE8 && bits != 8) return Fail(error, "RLE8 compression needs 8 bits per pixel");
    if (compression == BI_RLE4 && bits != 4) return Fail(error, "RLE4 compression needs 4 bits per pixel");
    if ((compression == BI_BITFIELDS || compression == kBiAlphaBitfields) && bits != 16 && bits != 32)
        return Fail(error, "bit-field compression needs 16 or 32 bits per pixel");
    if (compression != BI_RGB && !b.rle && compression != BI_BITFIELDS && compression != kBiAlphaBitfields)
        return Fail(error, "unsupported compression " + std::to_string(compression));
    if (b.rle && b.topDown) return Fail(error, "run-length data cannot be stored top-down");
    return true;
}

// Channel masks: given with bit-field compression, else the defaults of 16 and 32 bits. `tableStart` moves
// past masks stored after the header.
bool ReadMasks(const std::uint8_t* data, std::size_t size, const BmpHeader& b, std::uint64_t& tableStart,
               DecodedBitmap& out, std::string& error) {
    if (b.compression == BI_BITFIELDS || b.compression == kBiAlphaBitfields) {
        // Masks stand in the header from 52 bytes on (alpha from 56), the rest follow the header.
        const int maskCount = (b.compression == kBiAlphaBitfields || b.headerSize >= 56) ? 4 : 3;
        const int inHeader = b.headerSize >= 56 ? 4 : b.headerSize >= 52 ? 3 : 0;
        DWORD masks[4] = {0, 0, 0, 0};
        for (int k = 0; k < maskCount; ++k) {
            if (k < inHeader) {
                masks[k] = Read32(b.fields + 40 + 4 * k);
            } else {
                if (tableStart + 4 > size) return Fail(error, "file ends inside its channel masks");
                masks[k] = Read32(data + tableStart);
                tableStart += 4;
            }
        }
        out.redMask = masks[0];
        out.greenMask = masks[1];
        out.blueMask = masks[2];
        out.alphaMask = masks[3];
        const DWORD limit = b.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        DWORD seen = 0;
        for (DWORD mask : masks) {
            if ((mask & ~limit) != 0 || !IsContiguous(mask) || (mask & seen) != 0)
                return Fail(error, "bad channel masks");
            seen |= mask;
        }
        if (out.redMask == 0 && out.greenMask == 0 && out.blueMask == 0)
            return Fail(error, "bad channel masks (all zero)");
    } else if (b.bits == 16) {
        out.redMask = 0x7C00;
        out.greenMask = 0x03E0;
        out.blueMask = 0x001F;
    } else if (b.bits == 32) {
        out.redMask = 0x00FF0000;
        out.greenMask = 0x0000FF00;
        out.blueMask = 0x000000FF;
    }
    return true;
}

// Colour table for 1, 4 and 8 bits; deeper pictures may carry one too, which we skip.
bool ReadColourTable(const std::uint8_t* data, std::size_t size, const BmpHeader& b, std::uint64_t tableStart,
                     DecodedBitmap& out, std::string& error) {
    if (b.bits > 8) return true;
    const std::uint64_t entrySize = b.core ? 3 : 4;
    const std::uint64_t maxEntries = 1ull << b.bits;
    std::uint64_t declared = (b.core || b.clrUsed == 0) ? maxEntries : b.clrUsed;
    if (!b.core && b.clrUsed > 65536) return Fail(error, "bad colour count " + std::to_string(b.clrUsed));
    std::uint64_t entries = std::min(declared, maxEntries);
    // Older files give fewer entries than the depth allows; the pixel offset tells how many there are.
    if (b.offBits > tableStart) entries = std::min(entries, (b.offBits - tableStart) / entrySize);
    if (tableStart + entries * entrySize > size) return Fail(error, "file ends inside its colour table");
    if (entries == 0) return Fail(error, "no colour table");
    out.colourTable.resize(static_cast<std::size_t>(entries));
    for (std::uint64_t e = 0; e < entries; ++e) {
        const std::uint8_t* p = data + tableStart + e * entrySize;
        out.colourTable[static_cast<std::size_t>(e)] = RGBQUAD{p[0], p[1], p[2], 0};
    }
    return true;
}

// The rows, bottom row first, from run-length data or as stored (a top-down picture turned over).
bool ReadRows(const std::uint8_t* data, std::size_t size, const BmpHeader& b, DecodedBitmap& out, std::string& error) {
    const std::uint64_t stride = static_cast<std::uint64_t>(out.stride);
    const std::uint64_t height = static_cast<std::uint64_t>(b.height);
    const std::uint64_t total = stride * height;  // < 2^31 * 2^31 * 4: no overflow
    const std::uint64_t available = size - b.offBits;
    const std::string dimensions = std::to_string(b.width) + " x " + std::to_string(b.height);
    if (b.rle) {
        std::uint64_t compressed = available;
        if (b.sizeImage != 0) compressed = std::min<std::uint64_t>(compressed, b.sizeImage);
        const std::uint64_t fillable = compressed * 128 * b.bits / 8;  // 255 pixels per two bytes at most
        if (total > fillable || total > kMaxDecodedBytes)
            return Fail(error, "declared size " + dimensions + " is more than the run-length data can fill");
        out.rows.assign(static_cast<std::size_t>(total), 0);
        return DecodeRle(data + b.offBits, static_cast<std::size_t>(compressed), static_cast<int>(b.bits), out, error);
    }
    if (total > available)
        return Fail(error, "pixel data too short: " + dimensions + " needs " + std::to_string(total) +
                               " bytes, the file holds " + std::to_string(available));
    out.rows.resize(static_cast<std::size_t>(total));
    const std::uint8_t* pixels = data + b.offBits;
    if (!b.topDown) {
        std::memcpy(out.rows.data(), pixels, static_cast<std::size_t>(total));
    } else {
        for (std::uint64_t r = 0; r < height; ++r)
            std::memcpy(out.rows.data() + (height - 1 - r) * stride, pixels + r * stride,
                        static_cast<std::size_t>(stride));
    }
    return true;
}

}  // namespace

bool DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedBitmap& out, std::string& error) {
    out = DecodedBitmap{};
    BmpHeader b;
    if (!ReadHeader(data, size, b, error) || !CheckFormat(b, error)) return false;
    std::uint64_t tableStart = kFileHeaderSize + b.headerSize;
    if (!ReadMasks(data, size, b, tableStart, out, error) || !ReadColourTable(data, size, b, tableStart, out, error))
        return false;
    if (b.offBits < kFileHeaderSize + b.headerSize || b.offBits >= size)
        return Fail(error, "bad pixel data offset " + std::to_string(b.offBits));

    const std::uint64_t stride = ((static_cast<std::uint64_t>(b.width) * b.bits + 31) / 32) * 4;
    if (stride > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return Fail(error, "row too long (" + std::to_string(b.width) + " pixels)");
    out.width = static_cast<int>(b.width);
    out.height = static_cast<int>(b.height);
    out.bitsPerPixel = static_cast<int>(b.bits);
    out.stride = static_cast<int>(stride);
    if (!ReadRows(data, size, b, out, error)) {
        out = DecodedBitmap{};
        return false;
    }
    return true;
}

}  // namespace win32host
