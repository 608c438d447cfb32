/*
 * Turns one stored mipmap level into R, G, B, A bytes. DecodeLevel first checks the level's size
 * and fills the output with 255, then sends block formats to DecodeBlocks and walks the other
 * formats pixel by pixel. Masked formats go through Channel: ChannelOf analyses each mask once per
 * level, and Scale or Signed then applies it to each pixel. Paths without alpha of their own rely
 * on the 255 fill for an opaque result.
 */
#include "apps/texture/texels.h"

#include <array>
#include <cmath>

#include "apps/texture/formats.h"
#include "platform/api/dxt_codec.h"

namespace tool {

namespace {

// A channel under a mask, read as one run of bits from its lowest set bit (the DDS reader refuses masks with
// gaps; a gap here only reads as bits of the value).
struct Channel {
    // Distance of the run's lowest bit from bit 0; mask 0x07E0 gives shift 5, bits 6 and top 63.
    int shift = 0;
    int bits = 0;           // the run's length: 0 for no channel, up to 32
    std::uint32_t top = 0;  // the largest value, 2^bits - 1
};

Channel ChannelOf(DWORD mask) {
    Channel c;
    // A zero mask must leave here, since the search below would never meet a set bit.
    if (mask == 0) return c;
    while (!((mask >> c.shift) & 1)) ++c.shift;
    while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1)) ++c.bits;
    // Computed in 64 bits because a run of 32 bits would need a shift by 32, which a 32-bit type
    // cannot do.
    c.top = static_cast<std::uint32_t>((std::uint64_t{1} << c.bits) - 1);
    return c;
}

std::uint32_t ValueOf(std::uint32_t pixel, const Channel& c) { return (pixel >> c.shift) & c.top; }

// Rounded scaling of a channel value to 0 ... 255, in 64 bits so channels of any width scale alike.
std::uint8_t Scale(std::uint32_t pixel, const Channel& c) {
    if (c.bits == 0) return 0;
    // Adding half of top before dividing rounds to nearest: 16 in five bits gives (16 * 255 + 15)
    // / 31 = 132, and top itself gives exactly 255.
    const std::uint64_t top = c.top;
    return static_cast<std::uint8_t>((ValueOf(pixel, c) * std::uint64_t{255} + top / 2) / top);
}

// A signed bump channel shown around 128: its two's-complement value times 128 / 2^(bits - 1), rounded down.
std::uint8_t Signed(std::uint32_t pixel, const Channel& c) {
    // A channel that is absent reads as zero displacement, hence the middle value and not 0.
    if (c.bits == 0) return 128;
    std::int64_t v = ValueOf(pixel, c);
    // Undoes two's complement: with five bits, 31 is at least 16, so it becomes -1 and is shown as
    // 128 - 8 = 120.
    if (v >= (std::int64_t{1} << (c.bits - 1))) v -= std::int64_t{1} << c.bits;
    // v * 2^(8 - bits): exact for 8 bits and fewer; wider channels keep their top eight bits.
    const std::int64_t scaled = 128 + (c.bits <= 8 ? v * (std::int64_t{1} << (8 - c.bits)) : v >> (c.bits - 8));
    return static_cast<std::uint8_t>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
}

// Assembles a pixel of up to four bytes, lowest byte first, whatever the alignment or the host's
// byte order: 34 12 in memory reads as 0x1234.
std::uint32_t ReadLittle(const std::uint8_t* p, unsigned bytes) {
    std::uint32_t v = 0;
    for (unsigned k = 0; k < bytes; ++k) v |= static_cast<std::uint32_t>(p[k]) << (8 * k);
    return v;
}

// The range is tested before the conversion, so the cast only sees values that fit a byte.
std::uint8_t Clamp(double v) { return static_cast<std::uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : std::lround(v)); }

// The inverse of the toolkit's YUV weights (Y = 0.294 R + 0.588 G + 0.118 B; U and V around 128).
using Matrix = std::array<std::array<double, 3>, 3>;
// Inverts the weights once, on the first call, and hands out the same matrix afterwards. The
// weights of Y add up to 1 and those of U and V to 0, so a neutral U and V of 128 give grey: Y =
// 100 comes back as 100, 100, 100.
const Matrix& YuvInverse() {
    static const Matrix inverse = [] {
        const Matrix m = {{{0.294, 0.588, 0.118}, {-0.171, -0.342, 0.513}, {0.513, -0.428, -0.085}}};
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        Matrix r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Cofactor of m[j][i] over the determinant.
                const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
                // Taking the other two rows and columns in cyclic order puts the cofactor's sign
                // in already, so no separate alternation of signs is needed.
                r[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
            }
        return r;
    }();
    return inverse;
}

void YuvToRgb(int y, int u, int v, std::uint8_t* rgb) {
    const Matrix& k = YuvInverse();
    const double yuv[3] = {static_cast<double>(y), u - 128.0, v - 128.0};
    for (int i = 0; i < 3; ++i) rgb[i] = Clamp(k[i][0] * yuv[0] + k[i][1] * yuv[1] + k[i][2] * yuv[2]);
}

// BC4 comes back grey; BC5 as red and green, blue 0.
void DecodeChannelBlocks(int channels, const Level& level, std::uint8_t* out) {
    // Rounded up, since a partial block is stored whole: a width of 5 takes two blocks.
    const std::size_t blocksWide = (static_cast<std::size_t>(level.width) + 3) / 4;
    for (int by = 0; by < (level.height + 3) / 4; ++by)
        for (std::size_t bx = 0; bx < blocksWide; ++bx) {
            BYTE values[2][16] = {};
            // Each channel has its own 8-byte block, so a BC5 block is 16 bytes, with red's half
            // first.
            const std::uint8_t* block = &level.bytes[(by * blocksWide + bx) * 8 * static_cast<std::size_t>(channels)];
            for (int c = 0; c < channels; ++c) ddraw::DecompressChannelBlock(block + 8 * c, values[c]);
            for (int i = 0; i < 16; ++i) {
                const std::size_t ix = bx * 4 + i % 4, iy = static_cast<std::size_t>(by) * 4 + i / 4;
                // Blocks on the right and bottom edges may reach past the level; those pixels have
                // no place in the output and are dropped.
                if (ix >= static_cast<std::size_t>(level.width) || iy >= static_cast<std::size_t>(level.height))
                    continue;
                std::uint8_t* q = out + 4 * (iy * level.width + ix);
                q[0] = values[0][i];
                q[1] = channels == 1 ? values[0][i] : values[1][i];
                // Alpha is not written here and keeps the 255 that DecodeLevel filled in.
                q[2] = channels == 1 ? values[0][i] : 0;
            }
        }
}

void DecodeBlocks(const DDPIXELFORMAT& f, const Level& level, std::uint8_t* out) {
    if (const int channels = ChannelBlockCount(f)) {
        DecodeChannelBlocks(channels, level, out);
        return;
    }
    const unsigned blockBytes = DxtBlockBytes(f);
    // The lookup must succeed: each DXT FourCC that IsBlockFormat accepts needs a row in the
    // format table.
    const bool premultiplied = TextureFormatOfFourCC(f.dwFourCC)->premultiplied;
    const std::size_t blocksWide = (static_cast<std::size_t>(level.width) + 3) / 4;
    for (int by = 0; by < (level.height + 3) / 4; ++by)
        for (std::size_t bx = 0; bx < blocksWide; ++bx) {
            BYTE px[64];  // B, G, R, A
            ddraw::DecompressDXTBlock(f.dwFourCC, &level.bytes[(by * blocksWide + bx) * blockBytes], px);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const std::size_t ix = bx * 4 + x, iy = static_cast<std::size_t>(by) * 4 + y;
                    if (ix >= static_cast<std::size_t>(level.width) || iy >= static_cast<std::size_t>(level.height))
                        continue;
                    const BYTE* p = &px[4 * (4 * y + x)];
                    std::uint8_t* q = out + 4 * (iy * level.width + ix);
                    const int a = p[3];
                    for (int c = 0; c < 3; ++c) {
                        const int v = p[2 - c];
                        // Division by alpha, rounded: v = 64 with a = 128 gives (16320 + 64) / 128
                        // = 128. Alpha 0 would divide by zero and gives black; a colour above its
                        // alpha is held at 255.
                        q[c] = premultiplied
                                   ? (a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (v * 255 + a / 2) / a)))
                                   : static_cast<std::uint8_t>(v);
                    }
                    q[3] = static_cast<std::uint8_t>(a);
                }
        }
}

}  // namespace

bool FormatHasAlpha(const DDPIXELFORMAT& f) {
    // Judged by the format and not by the pixels: a DXT level that is opaque throughout still
    // counts. Outside the block formats, both the flag and a mask are needed.
    return (IsBlockFormat(f) && ChannelBlockCount(f) == 0) ||
           ((f.dwFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) && f.dwRGBAlphaBitMask != 0);
}

bool DecodeLevel(const DDPIXELFORMAT& f, const Level& level, const std::vector<PALETTEENTRY>& palette,
                 std::vector<std::uint8_t>& rgba, std::string& error) {
    const std::size_t w = static_cast<std::size_t>(level.width), h = static_cast<std::size_t>(level.height);
    const std::size_t rowBytes = PackedRowBytes(f, w);
    // Every read below relies on this check, as none of the loops tests the buffer's end again.
    if (level.bytes.size() < rowBytes * PackedRows(f, h)) {
        error = "the level holds fewer bytes than its size needs";
        return false;
    }
    rgba.assign(4 * w * h, 255);
    if (IsBlockFormat(f)) {
        DecodeBlocks(f, level, rgba.data());
        return true;
    }
    const TextureFormatRow* row = (f.dwFlags & DDPF_FOURCC) ? TextureFormatOfFourCC(f.dwFourCC) : nullptr;
    const bool pairs = row != nullptr && row->family == TexelFamily::Yuv;
    const bool yuy2 = pairs && f.dwFourCC == FOURCC_YUY2;  // Y0 U Y1 V; UYVY: U Y0 V Y1
    const bool uyvy = pairs && !yuy2;
    if ((f.dwFlags & DDPF_FOURCC) && !pairs) {
        error = "unknown FourCC format";
        return false;
    }
    const unsigned bits = BitsPerPixel(f);
    const bool palettised = (f.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
    // Pixels under masks are read as whole bytes, one to four of them; only palette indices may
    // take half a byte.
    if (!yuy2 && !uyvy && !palettised && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        error = "unsupported bit count " + std::to_string(bits);
        return false;
    }
    const bool bump = (f.dwFlags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE)) != 0;
    const bool luminance = (f.dwFlags & DDPF_LUMINANCE) != 0;
    const Channel r = ChannelOf(f.dwRBitMask), g = ChannelOf(f.dwGBitMask), b = ChannelOf(f.dwBBitMask);
    // Without an alpha flag the mask is ignored; the channel then has no bits and the output stays
    // opaque.
    const Channel a = ChannelOf((f.dwFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? f.dwRGBAlphaBitMask : 0);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = level.bytes.data() + y * rowBytes;
        std::uint8_t* out = rgba.data() + 4 * y * w;
        for (std::size_t x = 0; x < w; ++x, out += 4) {
            if (yuy2 || uyvy) {
                // Two neighbouring pixels share four bytes and one U and V: x = 5 reads bytes 8 to
                // 11 and takes the second Y.
                const std::uint8_t* pair = row + (x / 2) * 4;
                const int y0 = yuy2 ? pair[0] : pair[1], y1 = yuy2 ? pair[2] : pair[3];
                const int u = yuy2 ? pair[1] : pair[0], v = yuy2 ? pair[3] : pair[2];
                YuvToRgb(x % 2 == 0 ? y0 : y1, u, v, out);
                continue;
            }
            if (palettised) {
                // With four bits the left pixel is in the low half: byte 0x21 gives index 1, then
                // index 2.
                const unsigned index = bits == 4 ? (row[x / 2] >> (x % 2 == 0 ? 0 : 4)) & 0x0F : row[x];
                // An index beyond the palette shows as black instead of reading past its end. The
                // entry's flags are not taken as alpha.
                const PALETTEENTRY e = index < palette.size() ? palette[index] : PALETTEENTRY{};
                out[0] = e.peRed, out[1] = e.peGreen, out[2] = e.peBlue;
                continue;
            }
            const std::uint32_t p = ReadLittle(row + x * (bits / 8), bits / 8);
            if (bump) {
                out[0] = Signed(p, r);
                out[1] = Signed(p, g);
                // Bump formats with luminance keep it under the blue mask.
                out[2] = (f.dwFlags & DDPF_BUMPLUMINANCE) ? Scale(p, b) : 255;
            } else if (luminance) {
                // The red mask holds the luminance, which is spread over all three colours.
                out[0] = out[1] = out[2] = Scale(p, r);
                if (a.bits) out[3] = Scale(p, a);
            } else {
                out[0] = Scale(p, r);
                out[1] = Scale(p, g);
                out[2] = Scale(p, b);
                if (a.bits) out[3] = Scale(p, a);
            }
        }
    }
    return true;
}

}  // namespace tool
