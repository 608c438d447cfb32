// Texture texels as the GPU takes them: 565 as it is; every other packed, luminance, alpha, palettised, YUV and
// DXT format decoded to 8-bit RGBA with the rasterizer's rules (so both back ends sample the same values); bump
// formats, signed, to 16-bit floats. A FourCC format is known by its row of the texture-format table (its family,
// block size and premultiplied colour); how its texels decode stays here.
#include <epoxy/gl.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/api/dxt_codec.h"
#include "platform/api/texture_formats.h"
#include "platform/gl/gl_internal.h"
#include "platform/pipeline/yuv_texel.h"

namespace gl::detail {
namespace {

// Converts between DirectDraw pixel memory and the layouts GL takes, keeping no state between
// calls and making no GL calls itself. UploadOf picks the layout for a texture's format;
// ConvertLevel then takes that result with a level of the same format and writes its texels. Both
// rest on DescribePacked, which turns a format into four channels that Read applies to a texel
// loaded by LoadLE. For render targets, DescribeTarget fills a TargetFormat, by which PackRgba8
// and UnpackRgba8 turn rows of RGBA bytes into target pixels and back.
struct Channel {
    bool present = false, isSigned = false;
    int shift = 0, bits = 0;
    float constant = 0.0f;
};

// The shift is the count of zeros below the mask and the width its lowest run of ones: 0x07E0
// gives shift 5, bits 6. A zero mask gives an absent channel that reads as 0, so callers wanting
// another default use Constant.
Channel FromMask(DWORD mask, bool isSigned) {
    Channel c;
    if (mask == 0) return c;
    c.present = true;
    c.isSigned = isSigned;
    c.shift = std::countr_zero(mask);
    c.bits = std::countr_one(mask >> c.shift);
    return c;
}

Channel Constant(float v) {
    Channel c;
    c.constant = v;
    return c;
}

float Read(const Channel& c, uint32_t texel) {
    if (!c.present) return c.constant;
    // A 32-bit channel takes its own path because shifting a 32-bit 1 by 32 is undefined.
    const uint32_t raw = c.bits >= 32 ? texel >> c.shift : (texel >> c.shift) & ((1u << c.bits) - 1u);
    if (c.isSigned) {
        // Moves the channel's top bit to bit 31 so that the arithmetic shift back extends the
        // sign. With 8 bits, 0x80 becomes -128 and reads as -1.0, while 0x7F reads as 127/128,
        // just short of 1.
        const int32_t v = static_cast<int32_t>(raw << (32 - c.bits)) >> (32 - c.bits);
        return static_cast<float>(v) / static_cast<float>(1u << (c.bits - 1));
    }
    // Unsigned channels divide by their largest value, so all ones is exactly 1.0: 31 of 31 in a
    // 5-bit channel.
    return static_cast<float>(raw) / static_cast<float>(c.bits >= 32 ? 4294967295.0 : ((1ull << c.bits) - 1));
}

// Goes byte by byte, so the texel needs no alignment and a 3-byte texel at the end of a row reads
// nothing past it. At most 4 bytes fit.
uint32_t LoadLE(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

uint8_t ToByte(float v) {
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// Rebuilds the float's bits as a half: the exponent bias goes from 127 to 15 and the mantissa from
// 23 bits to 10. 1.0 has a biased exponent of 127, which becomes 15, giving 0x3C00.
uint16_t ToHalf(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const int exponent = static_cast<int>((x >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = x & 0x7FFFFFu;
    if (exponent <= 0) {  // subnormal or zero
        if (exponent < -10) return static_cast<uint16_t>(sign);
        // Subnormal halves have no implied leading one, so it is made explicit before shifting.
        // For 2^-15 the exponent is 0 and the shift 14, giving 0x200, that is 512 steps of 2^-24.
        mantissa |= 0x800000u;
        const int shift = 14 - exponent;
        uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1u) ++half;
        return static_cast<uint16_t>(sign | half);
    }
    // Too large for a half: 65536 gets exponent 31 and becomes infinity. The mantissa is dropped,
    // so a NaN becomes infinity too.
    if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
    uint32_t half = sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
    // A carry out of the mantissa runs into the exponent, which is the right result: just below
    // 2.0, 0x3FFF steps up to 0x4000, which is 2.0.
    if (mantissa & 0x1000u) ++half;  // round to nearest
    return static_cast<uint16_t>(half);
}

// The packed (mask-described) formats: channels r, g, b, a, or du, dv, luminance, 1 for bump maps.
struct Packed {
    int bytes = 0;
    Channel ch[4];
};

// Returns false for formats whose texels no masks describe; out may then be partly filled and must
// not be used.
bool DescribePacked(const DDPIXELFORMAT& pf, Packed& out) {
    const DWORD flags = pf.dwFlags;
    if ((flags & DDPF_FOURCC) && pf.dwFourCC == FOURCC_0888) {
        out.bytes = 3;
        out.ch[0] = FromMask(0xFF0000, false);
        out.ch[1] = FromMask(0x00FF00, false);
        out.ch[2] = FromMask(0x0000FF, false);
        out.ch[3] = Constant(1.0f);
        return true;
    }
    if (flags & (DDPF_FOURCC | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) return false;
    // DirectDraw keeps the bit counts of RGB, luminance, alpha and bump formats in one union, so
    // this field serves them all.
    const DWORD bits = pf.dwRGBBitCount;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    out.bytes = static_cast<int>(bits / 8);
    if (flags & DDPF_BUMPDUDV) {
        out.ch[0] = pf.dwBumpDuBitMask ? FromMask(pf.dwBumpDuBitMask, true) : Constant(0.0f);
        out.ch[1] = pf.dwBumpDvBitMask ? FromMask(pf.dwBumpDvBitMask, true) : Constant(0.0f);
        out.ch[2] = (flags & DDPF_BUMPLUMINANCE) && pf.dwBumpLuminanceBitMask
                        ? FromMask(pf.dwBumpLuminanceBitMask, false)
                        : Constant(1.0f);
        out.ch[3] = Constant(1.0f);
        return true;
    }
    // Alpha needs both a flag and a mask; otherwise the texel is opaque. An alpha-only format
    // without a mask therefore falls through to the final false.
    const bool alpha = (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) && pf.dwRGBAlphaBitMask != 0;
    out.ch[3] = alpha ? FromMask(pf.dwRGBAlphaBitMask, false) : Constant(1.0f);
    if (flags & DDPF_LUMINANCE) {
        const Channel l = pf.dwLuminanceBitMask ? FromMask(pf.dwLuminanceBitMask, false) : Constant(0.0f);
        out.ch[0] = out.ch[1] = out.ch[2] = l;
        return true;
    }
    if (flags & DDPF_RGB) {
        out.ch[0] = pf.dwRBitMask ? FromMask(pf.dwRBitMask, false) : Constant(0.0f);
        out.ch[1] = pf.dwGBitMask ? FromMask(pf.dwGBitMask, false) : Constant(0.0f);
        out.ch[2] = pf.dwBBitMask ? FromMask(pf.dwBBitMask, false) : Constant(0.0f);
        return true;
    }
    if ((flags & DDPF_ALPHA) && alpha) {  // alpha only: black with alpha
        out.ch[0] = out.ch[1] = out.ch[2] = Constant(0.0f);
        return true;
    }
    return false;
}

// The masks must match exactly because ConvertLevel copies these texels unconverted. Other 16-bit
// orders, such as 565 with red lowest, are decoded to RGBA instead.
bool IsRgb565(const DDPIXELFORMAT& f) {
    return (f.dwFlags & DDPF_RGB) && !(f.dwFlags & (DDPF_ALPHAPIXELS | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) &&
           f.dwRGBBitCount == 16 && f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x07E0 && f.dwBBitMask == 0x001F;
}

}  // namespace

Upload UploadOf(const DDPIXELFORMAT& f) {
    Upload u;
    if (f.dwFlags & DDPF_FOURCC) {
        // The table's FourCC formats of the families ConvertLevel decodes; the channel blocks (BC4, BC5) are
        // in no device's list.
        const TextureFormatRow* row = TextureFormatOfFourCC(f.dwFourCC);
        if (row == nullptr) return u;
        switch (row->family) {
            case TexelFamily::ColourBlocks:
            case TexelFamily::Yuv:
            case TexelFamily::Rgb:
                u.layout = TexelLayout::Rgba8;
                u.premultiplied = row->premultiplied;
                return u;
            default: return u;
        }
    }
    if (f.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) {
        u.layout = TexelLayout::Rgba8;
        return u;
    }
    Packed p;
    // A format that cannot be described returns the Upload with its default values.
    if (!DescribePacked(f, p)) return u;
    if (f.dwFlags & DDPF_BUMPDUDV)
        u.layout = TexelLayout::Rgba16F;
    else
        u.layout = IsRgb565(f) ? TexelLayout::Rgb565 : TexelLayout::Rgba8;
    return u;
}

// The output rows are tightly packed whatever the source pitch: a 565 level 3 wide takes 6 bytes a
// row, so the GL unpack alignment must allow for that. On false, out may already have been resized
// and holds no usable picture.
bool ConvertLevel(const ImageView& level, const Upload& upload, std::vector<uint8_t>& out) {
    const DDPIXELFORMAT& f = level.format;
    const int w = static_cast<int>(level.width), h = static_cast<int>(level.height);
    if (!level.bits || w <= 0 || h <= 0) return false;
    const size_t texels = static_cast<size_t>(w) * h;
    if (upload.layout == TexelLayout::Rgb565) {
        out.resize(texels * 2);
        for (int y = 0; y < h; ++y)
            std::memcpy(&out[static_cast<size_t>(y) * w * 2], level.bits + y * level.pitch, w * 2);
        return true;
    }
    if (upload.layout == TexelLayout::Rgba16F) {
        Packed p;
        if (!DescribePacked(f, p)) return false;
        out.resize(texels * 8);
        uint16_t* o = reinterpret_cast<uint16_t*>(out.data());
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = level.bits + static_cast<long>(y) * level.pitch;
            for (int x = 0; x < w; ++x, o += 4) {
                const uint32_t t = LoadLE(row + x * p.bytes, p.bytes);
                for (int k = 0; k < 4; ++k) o[k] = ToHalf(Read(p.ch[k], t));
            }
        }
        return true;
    }
    if (upload.layout != TexelLayout::Rgba8) return false;
    out.resize(texels * 4);
    uint8_t* o = out.data();
    const TextureFormatRow* fourCC = (f.dwFlags & DDPF_FOURCC) ? TextureFormatOfFourCC(f.dwFourCC) : nullptr;
    if (fourCC != nullptr && fourCC->family == TexelFamily::Yuv) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = level.bits + static_cast<long>(y) * level.pitch;
            for (int x = 0; x < w; ++x, o += 4) {
                float rgb[3];
                // Takes the whole row and the column, since neighbouring texels share their
                // chroma. The result is on a 0 to 255 scale, hence the division before ToByte.
                pipeline::YuvTexelRgb(row, x, f.dwFourCC == FOURCC_YUY2, rgb);
                for (int k = 0; k < 3; ++k) o[k] = ToByte(rgb[k] * (1.0f / 255.0f));
                o[3] = 255;
            }
        }
        return true;
    }
    if (fourCC != nullptr && fourCC->family == TexelFamily::ColourBlocks) {  // DXT1 … DXT5, as DirectDraw decodes
        const int blockBytes = static_cast<int>(fourCC->blockBytes);
        BYTE texels[64];  // one block's 4 x 4 texels as B, G, R, A
        // Counts are rounded up to whole blocks, so a height of 5 reads two rows of them. The
        // pitch here steps one row of blocks, not one row of texels.
        for (int by = 0; by < (h + 3) / 4; ++by)
            for (int bx = 0; bx < (w + 3) / 4; ++bx) {
                ddraw::DecompressDXTBlock(f.dwFourCC,
                                          level.bits + static_cast<long>(by) * level.pitch + bx * blockBytes, texels);
                // Blocks at the right and bottom edges are cut to the level's size; without these
                // tests a 2 x 2 level would write past the end of out.
                for (int j = 0; j < 4 && by * 4 + j < h; ++j)
                    for (int i = 0; i < 4 && bx * 4 + i < w; ++i) {
                        const BYTE* t = &texels[4 * (4 * j + i)];
                        uint8_t* q = o + 4 * (static_cast<size_t>(by * 4 + j) * w + bx * 4 + i);
                        q[0] = t[2];
                        q[1] = t[1];
                        q[2] = t[0];
                        q[3] = t[3];
                    }
            }
        return true;
    }
    if (f.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) {
        const bool eight = (f.dwFlags & DDPF_PALETTEINDEXED8) != 0;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = level.bits + static_cast<long>(y) * level.pitch;
            for (int x = 0; x < w; ++x, o += 4) {
                // Two 4-bit indices share a byte, the left texel in the low half: 0xA3 gives 3,
                // then 10. The palette must hold every index the texels use.
                const int index = eight ? row[x] : ((row[x >> 1] >> ((x & 1) * 4)) & 15);
                if (level.palette) {
                    const PALETTEENTRY& e = level.palette[index];
                    o[0] = e.peRed;
                    o[1] = e.peGreen;
                    o[2] = e.peBlue;
                } else {
                    o[0] = o[1] = o[2] = 0;
                }
                o[3] = 255;
            }
        }
        return true;
    }
    Packed p;
    // FOURCC_0888 also arrives here, as the branches above take neither its family nor its flags.
    if (!DescribePacked(f, p)) return false;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = level.bits + static_cast<long>(y) * level.pitch;
        for (int x = 0; x < w; ++x, o += 4) {
            const uint32_t t = LoadLE(row + x * p.bytes, p.bytes);
            for (int k = 0; k < 4; ++k) o[k] = ToByte(Read(p.ch[k], t));
        }
    }
    return true;
}

// ----------------------------------------------------------------------------------------------------------
// Render targets
// ----------------------------------------------------------------------------------------------------------
bool DescribeTarget(const DDPIXELFORMAT& pf, bool bgra, TargetFormat& out) {
    out = TargetFormat{};
    const DWORD bits = pf.dwRGBBitCount;
    if (!(pf.dwFlags & DDPF_RGB) || (bits != 16 && bits != 24 && bits != 32)) return false;
    DWORD masks[4] = {pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask,
                      (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0};
    // Applies when all three colour masks are zero; an alpha mask already taken is kept.
    if (!masks[0] && !masks[1] && !masks[2]) {  // no masks: 565, or 8 bits a channel
        masks[0] = bits == 16 ? 0xF800 : 0xFF0000;
        masks[1] = bits == 16 ? 0x07E0 : 0x00FF00;
        masks[2] = bits == 16 ? 0x001F : 0x0000FF;
    }
    for (int c = 0; c < 4; ++c) {
        if (!masks[c]) continue;
        out.shift[c] = std::countr_zero(masks[c]);
        out.bits[c] = std::countr_one(masks[c] >> out.shift[c]);
    }
    out.bytes = static_cast<int>(bits / 8);
    auto is = [&](int r, int g, int b, int a) {
        return out.bits[0] == r && out.bits[1] == g && out.bits[2] == b && out.bits[3] == a;
    };
    // Red highest and blue at bit 0 is the order the GL read formats below describe. For other
    // orders, or without bgra, readFormat and readType keep their defaults.
    const bool argbOrder = out.shift[0] > out.shift[1] && out.shift[1] > out.shift[2] && out.shift[2] == 0;
    if (bits == 16 && is(5, 6, 5, 0)) {
        out.internal = GL_RGB565;
        if (argbOrder && bgra) out.readFormat = GL_RGB, out.readType = GL_UNSIGNED_SHORT_5_6_5;
    } else if (bits == 16 && (is(5, 5, 5, 0) || is(5, 5, 5, 1))) {
        // 555 without alpha shares this storage, but bits[3] stays 0, so packing leaves its spare
        // bit clear.
        out.internal = GL_RGB5_A1;
        if (argbOrder && bgra) out.readFormat = GL_BGRA, out.readType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
    } else if (bits == 16 && is(4, 4, 4, 4)) {
        out.internal = GL_RGBA4;
        if (argbOrder && bgra) out.readFormat = GL_BGRA, out.readType = GL_UNSIGNED_SHORT_4_4_4_4_REV;
    } else {
        for (int c = 0; c < 4; ++c)
            if (out.bits[c] > 8) return false;
        out.internal = GL_RGBA8;
        if (argbOrder && bgra && out.bits[0] == 8 && out.bits[1] == 8 && out.bits[2] == 8) {
            if (bits == 32) out.readFormat = GL_BGRA, out.readType = GL_UNSIGNED_BYTE;
            if (bits == 24) out.readFormat = GL_BGR, out.readType = GL_UNSIGNED_BYTE;
        }
    }
    return true;
}

void PackRgba8(const TargetFormat& f, const uint8_t* rgba, uint8_t* pixels, int width) {
    for (int x = 0; x < width; ++x, rgba += 4, pixels += f.bytes) {
        uint32_t v = 0;
        for (int c = 0; c < 4; ++c) {
            if (!f.bits[c]) continue;
            const uint32_t max = (1u << f.bits[c]) - 1u;
            // Scales to the channel's range, rounding to nearest: 128 in 5 bits is (128 * 31 +
            // 127) / 255 = 16. Bits outside the channels are written as 0.
            v |= ((rgba[c] * max + 127u) / 255u) << f.shift[c];
        }
        for (int b = 0; b < f.bytes; ++b) pixels[b] = static_cast<uint8_t>(v >> (8 * b));
    }
}

void UnpackRgba8(const TargetFormat& f, const uint8_t* pixels, uint8_t* rgba, int width) {
    for (int x = 0; x < width; ++x, rgba += 4, pixels += f.bytes) {
        const uint32_t v = LoadLE(pixels, f.bytes);
        for (int c = 0; c < 4; ++c) {
            if (!f.bits[c]) {
                rgba[c] = 0;  // a target without alpha keeps 0 there, as the rasterizer writes it
                continue;
            }
            const uint32_t max = (1u << f.bits[c]) - 1u;
            // The reverse scaling, also rounded: 16 in 5 bits is (16 * 255 + 15) / 31 = 132.
            // PackRgba8 turns 132 back into 16, so an untouched pixel keeps its channel values
            // through both.
            rgba[c] = static_cast<uint8_t>((((v >> f.shift[c]) & max) * 255u + max / 2) / max);
        }
    }
}

}  // namespace gl::detail
