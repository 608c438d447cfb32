/*
 * Decodes a whole PNG file held in memory into a top-down RGB buffer. One pass over the chunks
 * gathers the header, the palette and the joined IDAT bytes, which then inflate in one go. Each
 * row is unfiltered against the previous one before its samples become pixels, so rows must be
 * handled from top to bottom. On failure the result is false with a reason in the error string,
 * and the image may already be partly filled.
 */
#include "tests/bmp/png_reader.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::uint32_t Be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Ties go to a, then b: a=10, b=20, c=15 gives p=15 and distances 5, 5 and 0, so c wins.
int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

}  // namespace

bool ReadPng(const std::string& path, PngImage& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The 8-byte signature plus a complete IHDR chunk: 13 bytes of body and 12 of length, type and
    // CRC.
    if (d.size() < 8 + 25) return error = "short file", false;
    std::size_t pos = 8;
    int depth = 0, colourType = 0;
    std::vector<std::uint8_t> palette, idat;
    while (pos + 12 <= d.size()) {
        const std::uint32_t len = Be32(&d[pos]);
        const std::string type(reinterpret_cast<const char*>(&d[pos + 4]), 4);
        if (pos + 12 + len > d.size()) return error = "chunk past end", false;
        const std::uint8_t* body = &d[pos + 8];
        if (type == "IHDR") {
            out.width = static_cast<int>(Be32(body));
            out.height = static_cast<int>(Be32(body + 4));
            depth = body[8];
            colourType = body[9];
            if (body[12] != 0) return error = "interlaced", false;
        } else if (type == "PLTE") {
            palette.assign(body, body + len);
        } else if (type == "IDAT") {
            // The compressed stream may be split over several IDAT chunks at any byte, so they are
            // joined before inflating.
            idat.insert(idat.end(), body, body + len);
        }
        pos += 12 + len;
    }
    const int channels = colourType == 2 ? 3 : 1;
    if (depth > 8 || (colourType != 0 && colourType != 2 && colourType != 3)) return error = "unsupported PNG", false;
    // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
    const std::size_t rowBytes = (static_cast<std::size_t>(out.width) * channels * depth + 7) / 8;
    std::vector<std::uint8_t> raw((rowBytes + 1) * out.height);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, idat.data(), idat.size()) != Z_OK || rawSize != raw.size())
        return error = "inflate failed", false;
    // Filters work on bytes, so samples narrower than a byte still look back one whole byte.
    const std::size_t bpp = std::max<std::size_t>(1, static_cast<std::size_t>(channels) * depth / 8);
    std::vector<std::uint8_t> prev(rowBytes, 0), cur(rowBytes);
    out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* line = &raw[y * (rowBytes + 1)];
        const int filter = line[0];
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
            int v = line[1 + i];
            switch (filter) {
                case 1: v += a; break;
                case 2: v += b; break;
                case 3: v += (a + b) / 2; break;
                case 4: v += Paeth(a, b, c); break;
                default: break;
            }
            // The sum wraps modulo 256, as the filters require: 200 + 100 is stored as 44.
            cur[i] = static_cast<std::uint8_t>(v);
        }
        for (int x = 0; x < out.width; ++x) {
            std::uint8_t* px = &out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3];
            if (colourType == 2) {
                px[0] = cur[3 * x];
                px[1] = cur[3 * x + 1];
                px[2] = cur[3 * x + 2];
                continue;
            }
            const std::size_t bit = static_cast<std::size_t>(x) * depth;
            // The leftmost pixel sits in the highest bits: at depth 2, x=5 starts at bit 10, so
            // byte 1 is shifted right by 4.
            const int v = (cur[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
            if (colourType == 0) {
                px[0] = px[1] = px[2] = static_cast<std::uint8_t>(v * 255 / ((1 << depth) - 1));
            } else {
                if (static_cast<std::size_t>(v) * 3 + 2 >= palette.size()) return error = "index past palette", false;
                px[0] = palette[3 * v];
                px[1] = palette[3 * v + 1];
                px[2] = palette[3 * v + 2];
            }
        }
        prev = cur;
    }
    return true;
}
