// BMP decoding. Every size is worked out in 64 bits and checked against the bytes the file really holds
// before anything is allocated, so a hostile header can neither overflow nor make us allocate memory the
// file cannot fill.
#include "platform/win32/bmp_decoder.h"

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

}  // namespace

bool DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedBitmap& out, std::string& error) {
    out = DecodedBitmap{};
    if (data == nullptr || size < 14 + 12) return Fail(error, "file too short to be a BMP");
    if (data[0] != 'B' || data[1] != 'M') return Fail(error, "not a BMP file (no 'BM' signature)");
    const std::uint64_t offBits = Read32(data + 10);
    const std::uint32_t headerSize = Read32(data + 14);

    const bool core = headerSize == 12;
    const bool os2v2 = headerSize == 16 || headerSize == 64;
    const bool info =
        headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124;
    if (!core && !os2v2 && !info) return Fail(error, "unsupported header size " + std::to_string(headerSize));
    if (14 + static_cast<std::uint64_t>(headerSize) > size) return Fail(error, "file ends inside its header");
    const std::uint8_t* h = data + 14;

    std::int64_t width, height;
    unsigned planes, bits;
    DWORD compression = BI_RGB;
    DWORD clrUsed = 0;
    DWORD sizeImage = 0;
    if (core) {
        width = Read16(h + 4);
        height = Read16(h + 6);
        planes = Read16(h + 8);
        bits = Read16(h + 10);
    } else {
        width = static_cast<std::int32_t>(Read32(h + 4));
        height = static_cast<std::int32_t>(Read32(h + 8));
        planes = Read16(h + 12);
        bits = Read16(h + 14);
        if (headerSize >= 20) compression = Read32(h + 16);
        if (headerSize >= 24) sizeImage = Read32(h + 20);
        if (headerSize >= 36) clrUsed = Read32(h + 32);
    }
    if (planes != 1) return Fail(error, "bad plane count " + std::to_string(planes) + " (must be 1)");
    if (width <= 0) return Fail(error, "bad width " + std::to_string(width));
    if (height == 0) return Fail(error, "bad height 0");
    const bool topDown = height < 0;
    if (topDown) height = -height;  // int32 minimum is fine: held in 64 bits
    if (width > std::numeric_limits<std::int32_t>::max() || height > std::numeric_limits<std::int32_t>::max())
        return Fail(error, "dimensions out of range");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(error, "unsupported bit depth " + std::to_string(bits));

    // OS/2 2.x headers number their compressions differently beyond RLE; only plain and RLE are read.
    if (os2v2 && compression > BI_RLE4)
        return Fail(error, "unsupported OS/2 compression " + std::to_string(compression));
    const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
    if (compression == BI_RLE8 && bits != 8) return Fail(error, "RLE8 compression needs 8 bits per pixel");
    if (compression == BI_RLE4 && bits != 4) return Fail(error, "RLE4 compression needs 4 bits per pixel");
    if ((compression == BI_BITFIELDS || compression == kBiAlphaBitfields) && bits != 16 && bits != 32)
        return Fail(error, "bit-field compression needs 16 or 32 bits per pixel");
    if (compression != BI_RGB && !rle && compression != BI_BITFIELDS && compression != kBiAlphaBitfields)
        return Fail(error, "unsupported compression " + std::to_string(compression));
    if (rle && topDown) return Fail(error, "run-length data cannot be stored top-down");

    // Channel masks: in the header from 52 bytes on, else after a 40-byte header.
    std::uint64_t tableStart = 14 + static_cast<std::uint64_t>(headerSize);
    if (compression == BI_BITFIELDS || compression == kBiAlphaBitfields) {
        // Masks stand in the header from 52 bytes on (alpha from 56), the rest follow the header.
        const int maskCount = (compression == kBiAlphaBitfields || headerSize >= 56) ? 4 : 3;
        const int inHeader = headerSize >= 56 ? 4 : headerSize >= 52 ? 3 : 0;
        DWORD masks[4] = {0, 0, 0, 0};
        for (int k = 0; k < maskCount; ++k) {
            if (k < inHeader) {
                masks[k] = Read32(h + 40 + 4 * k);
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
        const DWORD limit = bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        const DWORD all[4] = {out.redMask, out.greenMask, out.blueMask, out.alphaMask};
        DWORD seen = 0;
        for (DWORD mask : all) {
            if ((mask & ~limit) != 0 || !IsContiguous(mask) || (mask & seen) != 0)
                return Fail(error, "bad channel masks");
            seen |= mask;
        }
        if (out.redMask == 0 && out.greenMask == 0 && out.blueMask == 0)
            return Fail(error, "bad channel masks (all zero)");
    } else if (bits == 16) {
        out.redMask = 0x7C00;
        out.greenMask = 0x03E0;
        out.blueMask = 0x001F;
    } else if (bits == 32) {
        out.redMask = 0x00FF0000;
        out.greenMask = 0x0000FF00;
        out.blueMask = 0x000000FF;
    }

    // Colour table for 1, 4 and 8 bits; deeper pictures may carry one too, which we skip.
    if (bits <= 8) {
        const std::uint64_t entrySize = core ? 3 : 4;
        const std::uint64_t maxEntries = 1ull << bits;
        std::uint64_t declared = (core || clrUsed == 0) ? maxEntries : clrUsed;
        if (!core && clrUsed > 65536) return Fail(error, "bad colour count " + std::to_string(clrUsed));
        std::uint64_t entries = std::min(declared, maxEntries);
        // Older files give fewer entries than the depth allows; the pixel offset tells how many there are.
        if (offBits > tableStart) entries = std::min(entries, (offBits - tableStart) / entrySize);
        if (tableStart + entries * entrySize > size) return Fail(error, "file ends inside its colour table");
        if (entries == 0) return Fail(error, "no colour table");
        out.colourTable.resize(static_cast<std::size_t>(entries));
        for (std::uint64_t e = 0; e < entries; ++e) {
            const std::uint8_t* p = data + tableStart + e * entrySize;
            out.colourTable[static_cast<std::size_t>(e)] = RGBQUAD{p[0], p[1], p[2], 0};
        }
    }
    if (offBits < 14 + static_cast<std::uint64_t>(headerSize) || offBits >= size)
        return Fail(error, "bad pixel data offset " + std::to_string(offBits));

    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    const std::uint64_t total = stride * static_cast<std::uint64_t>(height);  // < 2^31 * 2^31 * 4: no overflow
    if (stride > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return Fail(error, "row too long (" + std::to_string(width) + " pixels)");
    const std::uint64_t available = size - offBits;

    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bitsPerPixel = static_cast<int>(bits);
    out.stride = static_cast<int>(stride);

    if (rle) {
        std::uint64_t compressed = available;
        if (sizeImage != 0) compressed = std::min<std::uint64_t>(compressed, sizeImage);
        const std::uint64_t fillable = compressed * 128 * bits / 8;  // 255 pixels per two bytes at most
        if (total > fillable || total > kMaxDecodedBytes) {
            out = DecodedBitmap{};
            return Fail(error, "declared size " + std::to_string(width) + " x " + std::to_string(height) +
                                   " is more than the run-length data can fill");
        }
        out.rows.assign(static_cast<std::size_t>(total), 0);
        if (!DecodeRle(data + offBits, static_cast<std::size_t>(compressed), static_cast<int>(bits), out, error)) {
            out = DecodedBitmap{};
            return false;
        }
        return true;
    }

    if (total > available) {
        out = DecodedBitmap{};
        return Fail(error, "pixel data too short: " + std::to_string(width) + " x " + std::to_string(height) +
                               " needs " + std::to_string(total) + " bytes, the file holds " +
                               std::to_string(available));
    }
    out.rows.resize(static_cast<std::size_t>(total));
    const std::uint8_t* pixels = data + offBits;
    if (!topDown) {
        std::memcpy(out.rows.data(), pixels, static_cast<std::size_t>(total));
    } else {
        for (std::uint64_t r = 0; r < static_cast<std::uint64_t>(height); ++r)
            std::memcpy(out.rows.data() + (static_cast<std::uint64_t>(height) - 1 - r) * stride, pixels + r * stride,
                        static_cast<std::size_t>(stride));
    }
    return true;
}

}  // namespace win32host
