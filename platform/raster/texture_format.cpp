// Texel layouts the rasterizer samples straight from surface memory: packed RGB(A), luminance and bump
// formats described by masks, palettised, YUV pairs and 4 × 4 compressed blocks.
#include <bit>
#include <cstring>

#include "platform/pipeline/yuv_texel.h"
#include "platform/raster/raster_internal.h"

namespace raster::detail {
namespace {

// Turns a DirectDraw pixel format into a description of how texels are stored, then reads single
// texels through that description as four floats. DescribeFormat comes first: it picks the kind
// and, for packed layouts, derives a pair of shifts and a scale per channel from the masks.
// FetchTexel takes that description with a level's memory, pitch and palette, and decodes the
// texel straight from there. Nothing is kept between calls, and the coordinates are not checked
// against the level, so the caller must pass x and y inside it.
ChannelDesc FromMask(DWORD mask, bool isSigned) {
    ChannelDesc c;
    if (mask == 0) return c;
    const int shift = std::countr_zero(mask);
    int bits = std::countr_one(mask >> shift);
    c.present = true;
    c.isSigned = isSigned;
    // Shifting left by `left` drops the bits above the field, and shifting right by `right` brings
    // it down to bit 0. The green mask 0x07E0 has shift 5 and 6 bits, so left is 21, right is 26
    // and the scale is 1/63.
    c.left = static_cast<uint8_t>(32 - shift - bits);
    c.right = static_cast<uint8_t>(32 - bits);
    // A signed field of 8 bits is divided by 128, so -128 reads as -1.0 and 127 as about 0.992. An
    // unsigned one is divided by its largest value and reaches exactly 1.0.
    c.scale = isSigned ? 1.0f / static_cast<float>(1u << (bits - 1))
                       : 1.0f / static_cast<float>((bits >= 32) ? 4294967295.0 : ((1ull << bits) - 1));
    return c;
}

// `present` is not set here, which is how FetchTexel knows to hand out the constant instead of
// reading bits.
ChannelDesc Constant(float value) {
    ChannelDesc c;
    c.constant = value;
    return c;
}

// Zero marks a texel size that is not 1 to 4 whole bytes; DescribeFormat rejects the format on it.
int PackedBytes(DWORD bitCount) {
    if (bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32) return static_cast<int>(bitCount / 8);
    return 0;
}

// Reading byte by byte allows unaligned addresses and 3-byte texels, and touches no byte past the
// texel.
uint32_t LoadLE(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// The top bits are repeated in the low ones so that the full range is reached: 31 becomes 248 | 7
// = 255, and 0 stays 0.
void Rgb565(uint32_t c, int out[3]) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// Colour of texel (i, j) of a colour block; `threeColour` allows the DXT1 punch-through mode.
void DecodeColourBlock(const uint8_t* block, int i, int j, bool threeColour, float out[4]) {
    const uint32_t c0 = LoadLE(block, 2), c1 = LoadLE(block + 2, 2);
    const uint32_t indices = LoadLE(block + 4, 4);
    // Two bits per texel, row after row from the lowest bit: texel (1, 2) is number 9 and sits at
    // bit 18.
    const int index = (indices >> (2 * (4 * j + i))) & 3;
    int a[3], b[3], rgb[3];
    Rgb565(c0, a);
    Rgb565(c1, b);
    out[3] = 1.0f;
    // The order of the two packed end colours selects the mode, so they are compared before they
    // are expanded.
    const bool four = !threeColour || c0 > c1;
    for (int k = 0; k < 3; ++k) {
        switch (index) {
            case 0: rgb[k] = a[k]; break;
            case 1: rgb[k] = b[k]; break;
            // With ends 255 and 0, four-colour mode gives 170 for index 2 and 85 for index 3;
            // three-colour mode gives 127 and 0.
            case 2: rgb[k] = four ? (2 * a[k] + b[k]) / 3 : (a[k] + b[k]) / 2; break;
            default: rgb[k] = four ? (a[k] + 2 * b[k]) / 3 : 0; break;
        }
    }
    // Index 3 of three-colour mode is the transparent black texel; all others stay opaque.
    if (!four && index == 3) out[3] = 0.0f;
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(rgb[k]) * (1.0f / 255.0f);
}

float Dxt5Alpha(const uint8_t* block, int i, int j) {
    const int a0 = block[0], a1 = block[1];
    uint64_t bits = 0;
    // The six bytes after the two end values form one 48-bit number holding sixteen 3-bit indices.
    for (int k = 0; k < 6; ++k) bits |= static_cast<uint64_t>(block[2 + k]) << (8 * k);
    const int index = static_cast<int>((bits >> (3 * (4 * j + i))) & 7);
    int value;
    // The order of the ends picks seven or five steps between them. Ends 200 and 60 give index 2
    // the value (6 * 200 + 60) / 7 = 180; ends 60 and 200 give it (4 * 60 + 200) / 5 = 88, and
    // there indices 6 and 7 mean 0 and 255.
    if (index == 0)
        value = a0;
    else if (index == 1)
        value = a1;
    else if (a0 > a1)
        value = ((8 - index) * a0 + (index - 1) * a1) / 7;
    else if (index == 6)
        value = 0;
    else if (index == 7)
        value = 255;
    else
        value = ((6 - index) * a0 + (index - 1) * a1) / 5;
    return static_cast<float>(value) * (1.0f / 255.0f);
}

}  // namespace

// Returns 1 for a format FetchTexel can read and 0 otherwise. `out` is reset first and may be
// partly filled when 0 comes back, so it counts only after a 1.
int DescribeFormat(const DDPIXELFORMAT& pf, TexFormat& out) {
    out = TexFormat{};
    const DWORD flags = pf.dwFlags;
    if (flags & DDPF_FOURCC) {
        switch (pf.dwFourCC) {
            case FOURCC_DXT1: out.kind = TexKind::Dxt1; return 1;
            // DXT2 and DXT4 are laid out as DXT3 and DXT5, their colour multiplied by alpha.
            case FOURCC_DXT2:
            case FOURCC_DXT3:
                out.kind = TexKind::Dxt3;
                // This only records the fact; FetchTexel returns the colour as stored, still
                // multiplied by alpha.
                out.premultiplied = pf.dwFourCC == FOURCC_DXT2;
                return 1;
            case FOURCC_DXT4:
            case FOURCC_DXT5:
                out.kind = TexKind::Dxt5;
                out.premultiplied = pf.dwFourCC == FOURCC_DXT4;
                return 1;
            case FOURCC_YUY2: out.kind = TexKind::Yuy2; return 1;
            case FOURCC_UYVY: out.kind = TexKind::Uyvy; return 1;
            case FOURCC_0888:  // bytes blue, green, red
                out.kind = TexKind::Packed;
                out.bytesPerTexel = 3;
                out.ch[0] = FromMask(0xFF0000, false);
                out.ch[1] = FromMask(0x00FF00, false);
                out.ch[2] = FromMask(0x0000FF, false);
                out.ch[3] = Constant(1.0f);
                return 1;
            default: return 0;
        }
    }
    if (flags & DDPF_PALETTEINDEXED4) {
        out.kind = TexKind::Pal4;
        return 1;
    }
    if (flags & DDPF_PALETTEINDEXED8) {
        out.kind = TexKind::Pal8;
        return 1;
    }
    out.kind = TexKind::Packed;
    out.bytesPerTexel = PackedBytes(pf.dwRGBBitCount);
    if (out.bytesPerTexel == 0) return 0;
    if (flags & DDPF_BUMPDUDV) {
        out.bump = true;
        out.ch[0] = FromMask(pf.dwBumpDuBitMask, true);
        out.ch[1] = FromMask(pf.dwBumpDvBitMask, true);
        out.ch[2] = (flags & DDPF_BUMPLUMINANCE) ? FromMask(pf.dwBumpLuminanceBitMask, false) : Constant(1.0f);
        // A format that claims luminance but has an empty mask reads as full luminance, and a
        // missing du or dv below reads as no displacement.
        if (!out.ch[2].present && (flags & DDPF_BUMPLUMINANCE)) out.ch[2] = Constant(1.0f);
        out.ch[3] = Constant(1.0f);
        if (!out.ch[0].present) out.ch[0] = Constant(0.0f);
        if (!out.ch[1].present) out.ch[1] = Constant(0.0f);
        return 1;
    }
    // Both a flag and a mask are needed; otherwise the texel is opaque.
    const bool alpha = (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) && pf.dwRGBAlphaBitMask != 0;
    out.ch[3] = alpha ? FromMask(pf.dwRGBAlphaBitMask, false) : Constant(1.0f);
    if (flags & DDPF_LUMINANCE) {
        const ChannelDesc l = FromMask(pf.dwLuminanceBitMask, false);
        out.ch[0] = out.ch[1] = out.ch[2] = l.present ? l : Constant(0.0f);
        return 1;
    }
    if (flags & DDPF_RGB) {
        out.ch[0] = pf.dwRBitMask ? FromMask(pf.dwRBitMask, false) : Constant(0.0f);
        out.ch[1] = pf.dwGBitMask ? FromMask(pf.dwGBitMask, false) : Constant(0.0f);
        out.ch[2] = pf.dwBBitMask ? FromMask(pf.dwBBitMask, false) : Constant(0.0f);
        return 1;
    }
    if (flags & DDPF_ALPHA) {  // alpha-only texture: black with alpha
        out.ch[0] = out.ch[1] = out.ch[2] = Constant(0.0f);
        // Without a usable alpha mask nothing would be left to sample, so the format is refused.
        return alpha ? 1 : 0;
    }
    return 0;
}

void FetchTexel(const TexFormat& f, const Level& level, int x, int y, float out[4]) {
    const bool blocks = f.kind == TexKind::Dxt1 || f.kind == TexKind::Dxt3 || f.kind == TexKind::Dxt5;
    // Compressed kinds find their block from y >> 2 below, so the row address is not formed from y
    // for them.
    const uint8_t* row = blocks ? level.bits : level.bits + static_cast<long>(y) * level.pitch;
    switch (f.kind) {
        case TexKind::Packed: {
            const uint32_t t = LoadLE(row + x * f.bytesPerTexel, f.bytesPerTexel);
            for (int k = 0; k < 4; ++k) {
                const ChannelDesc& c = f.ch[k];
                if (!c.present) {
                    out[k] = c.constant;
                } else if (c.isSigned) {
                    // The field's top bit lands in bit 31 first, so the signed right shift extends
                    // the sign: an 8-bit 0xC0 becomes -64 and reads as -0.5.
                    out[k] = static_cast<float>(static_cast<int32_t>(t << c.left) >> c.right) * c.scale;
                } else {
                    out[k] = static_cast<float>((t << c.left) >> c.right) * c.scale;
                }
            }
            return;
        }
        case TexKind::Pal4:
        case TexKind::Pal8: {
            // With two texels to a byte, an even x takes the low four bits and an odd x the high
            // four.
            int index = f.kind == TexKind::Pal8 ? row[x] : ((row[x >> 1] >> ((x & 1) * 4)) & 15);
            // A level without a palette reads as opaque black.
            if (level.palette == nullptr) {
                out[0] = out[1] = out[2] = 0.0f;
            } else {
                const PALETTEENTRY& e = level.palette[index];
                out[0] = e.peRed * (1.0f / 255.0f);
                out[1] = e.peGreen * (1.0f / 255.0f);
                out[2] = e.peBlue * (1.0f / 255.0f);
            }
            out[3] = 1.0f;
            return;
        }
        case TexKind::Yuy2:
        case TexKind::Uyvy: {
            // The whole row and x are passed, not a texel address, because neighbouring texels
            // share their chroma.
            pipeline::YuvTexelRgb(row, x, f.kind == TexKind::Yuy2, out);
            for (int k = 0; k < 3; ++k) out[k] *= 1.0f / 255.0f;
            out[3] = 1.0f;
            return;
        }
        case TexKind::Dxt1: {
            // pitch is the byte length of one row of blocks
            const uint8_t* block = level.bits + static_cast<long>(y >> 2) * level.pitch + (x >> 2) * 8;
            DecodeColourBlock(block, x & 3, y & 3, true, out);
            return;
        }
        case TexKind::Dxt3: {
            const uint8_t* block = level.bits + static_cast<long>(y >> 2) * level.pitch + (x >> 2) * 16;
            // The colour half follows eight bytes of alpha. It is decoded first because
            // DecodeColourBlock sets out[3] to 1, which the real alpha then replaces.
            DecodeColourBlock(block + 8, x & 3, y & 3, false, out);
            const int k = 4 * (y & 3) + (x & 3);
            const int a = (block[k >> 1] >> ((k & 1) * 4)) & 15;
            // Multiplying by 17 spreads four bits over the full byte: 15 becomes 255.
            out[3] = static_cast<float>(a * 17) * (1.0f / 255.0f);
            return;
        }
        case TexKind::Dxt5: {
            const uint8_t* block = level.bits + static_cast<long>(y >> 2) * level.pitch + (x >> 2) * 16;
            DecodeColourBlock(block + 8, x & 3, y & 3, false, out);
            out[3] = Dxt5Alpha(block, x & 3, y & 3);
            return;
        }
        case TexKind::Unknown: break;
    }
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
}

}  // namespace raster::detail
