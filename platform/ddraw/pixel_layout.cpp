// Memory layout of pixel formats and RGB pixel conversion.
#include "platform/ddraw/pixel_layout.h"

#include <bit>

namespace ddraw {

DWORD DXTBlockBytes(DWORD fourCC) {
    if (fourCC == FOURCC_DXT1) return 8;
    if (fourCC == FOURCC_DXT2 || fourCC == FOURCC_DXT3 || fourCC == FOURCC_DXT4 || fourCC == FOURCC_DXT5) return 16;
    return 0;
}

bool IsBlockCompressed(const DDPIXELFORMAT& f) { return (f.dwFlags & DDPF_FOURCC) && DXTBlockBytes(f.dwFourCC) != 0; }

DWORD BitsPerPixel(const DDPIXELFORMAT& f) {
    // A FourCC format is decided by its code alone. Block formats fall to 0 here, so callers such
    // as RowPitch ask IsBlockCompressed first.
    if (f.dwFlags & DDPF_FOURCC) {
        if (f.dwFourCC == FOURCC_YUY2 || f.dwFourCC == FOURCC_UYVY) return 16;
        if (f.dwFourCC == FOURCC_0888) return 24;
        return 0;
    }
    // 24-bit depth lives in 32-bit words, as depth hardware keeps it.
    if (f.dwFlags & DDPF_ZBUFFER)
        return f.dwZBufferBitDepth == 24                                  ? 32
               : (f.dwZBufferBitDepth == 16 || f.dwZBufferBitDepth == 32) ? f.dwZBufferBitDepth
                                                                          : 0;
    if (f.dwFlags & DDPF_PALETTEINDEXED4) return 4;
    if (f.dwFlags & DDPF_PALETTEINDEXED8) return 8;
    const DWORD bits = f.dwRGBBitCount;  // same word for every other family
    if (bits == 8 || bits == 16 || bits == 24 || bits == 32) return bits;
    return 0;
}

bool KnownFormat(const DDPIXELFORMAT& f) { return IsBlockCompressed(f) || BitsPerPixel(f) != 0; }

// 5 pixels of 16 bits are 10 bytes, padded to 16; 3 pixels of 4 bits are 12 bits, so 2 bytes,
// padded to 8. DXT1 of width 5 needs 2 blocks, 16 bytes. An unknown format has 0 bits and so a
// pitch of 0.
LONG RowPitch(const DDPIXELFORMAT& f, DWORD width) {
    unsigned long long bytes;
    if (IsBlockCompressed(f))
        bytes = ((width + 3ull) / 4) * DXTBlockBytes(f.dwFourCC);
    else
        bytes = (static_cast<unsigned long long>(width) * BitsPerPixel(f) + 7) / 8;
    // Blocks are 8 or 16 bytes, so a block row is already a multiple of 8.
    if (IsBlockCompressed(f)) return static_cast<LONG>(bytes);  // pitch = bytes of one block row
    return static_cast<LONG>((bytes + 7) & ~7ull);
}

// A partial block at the bottom still takes a whole row of blocks: height 5 gives 2.
DWORD MemoryRows(const DDPIXELFORMAT& f, DWORD height) { return IsBlockCompressed(f) ? (height + 3) / 4 : height; }

bool SameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
    const DWORD families = DDPF_RGB | DDPF_FOURCC | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8 | DDPF_LUMINANCE |
                           DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE | DDPF_ZBUFFER | DDPF_STENCILBUFFER | DDPF_ALPHA |
                           DDPF_ALPHAPIXELS | DDPF_YUV;
    // Families must agree exactly before any field is compared, since the bit count and masks
    // share storage with other families' fields and mean different things in each.
    if ((a.dwFlags & families) != (b.dwFlags & families)) return false;
    if (a.dwFlags & DDPF_FOURCC) return a.dwFourCC == b.dwFourCC;
    if (a.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) return true;
    // The fourth mask counts only where a flag gives it meaning; otherwise a leftover value would
    // make two equal formats differ.
    const DWORD alphaA = (a.dwFlags & (DDPF_ALPHAPIXELS | DDPF_BUMPLUMINANCE | DDPF_ZBUFFER)) ? a.dwRGBAlphaBitMask : 0;
    const DWORD alphaB = (b.dwFlags & (DDPF_ALPHAPIXELS | DDPF_BUMPLUMINANCE | DDPF_ZBUFFER)) ? b.dwRGBAlphaBitMask : 0;
    return a.dwRGBBitCount == b.dwRGBBitCount && a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask &&
           a.dwBBitMask == b.dwBBitMask && alphaA == alphaB;
}

bool IsPlainRgb(const DDPIXELFORMAT& f) {
    if (!(f.dwFlags & DDPF_RGB)) return false;
    if (f.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8 | DDPF_FOURCC)) return false;
    const DWORD b = f.dwRGBBitCount;
    // All three masks must be set: Expand and Pack give 0 for an empty mask, which would silently
    // drop that channel.
    return (b == 8 || b == 16 || b == 24 || b == 32) && f.dwRBitMask && f.dwGBitMask && f.dwBBitMask;
}

DDPIXELFORMAT DesktopPixelFormat(DWORD bits) {
    DDPIXELFORMAT p{};
    p.dwSize = sizeof(DDPIXELFORMAT);
    p.dwFlags = DDPF_RGB;
    p.dwRGBBitCount = bits;
    switch (bits) {
        // The masks stay zero, so IsPlainRgb refuses this format.
        case 8: p.dwFlags |= DDPF_PALETTEINDEXED8; break;
        case 16:
            p.dwRBitMask = 0xF800;
            p.dwGBitMask = 0x07E0;
            p.dwBBitMask = 0x001F;
            break;
        default:
            p.dwRBitMask = 0x00FF0000;
            p.dwGBitMask = 0x0000FF00;
            p.dwBBitMask = 0x000000FF;
            break;
    }
    return p;
}

namespace {

DWORD ReadRaw(const BYTE* p, DWORD bytes) {
    DWORD v = 0;
    for (DWORD i = 0; i < bytes; ++i) v |= static_cast<DWORD>(p[i]) << (8 * i);
    return v;
}

// Channel value (mask-relative) widened to 8 bits.
DWORD Expand(DWORD value, DWORD mask) {
    // countr_zero of 0 is 32, and shifting a 32-bit value that far is undefined.
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    DWORD v = (value & mask) >> shift;
    if (width >= 8) return v >> (width - 8);
    DWORD out = 0;
    // Repeats the channel's bits until at least 8 are filled, then keeps the top 8, so that full
    // scale becomes 255 and zero stays 0. A 5-bit 16 (10000) becomes 1000010000, and dropping
    // total - 8 = 2 bits leaves 10000100, which is 132.
    for (int filled = 0; filled < 8; filled += width) out = (out << width) | v;
    const int total = ((8 + width - 1) / width) * width;
    return out >> (total - 8);
}

DWORD Pack(DWORD value8, DWORD mask) {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    // Narrow channels keep the top bits without rounding, which undoes Expand: 132 >> 3 is 16
    // again for 5 bits.
    const DWORD v = width >= 8 ? (value8 << (width - 8)) : (value8 >> (8 - width));
    return (v << shift) & mask;
}

}  // namespace

void WriteRaw(BYTE* p, DWORD bytes, DWORD value) {
    for (DWORD i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD ReadArgb(const DDPIXELFORMAT& f, const BYTE* pixel) {
    // The bit count must be a whole number of bytes up to 32 bits, as IsPlainRgb ensures.
    const DWORD raw = ReadRaw(pixel, f.dwRGBBitCount / 8);
    const DWORD a = (f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask ? Expand(raw, f.dwRGBAlphaBitMask) : 255;
    return (a << 24) | (Expand(raw, f.dwRBitMask) << 16) | (Expand(raw, f.dwGBitMask) << 8) | Expand(raw, f.dwBBitMask);
}

void WriteArgb(const DDPIXELFORMAT& f, BYTE* pixel, DWORD argb) {
    // Bits outside the masks, such as the X of X888, are written as 0.
    DWORD raw = Pack((argb >> 16) & 0xFF, f.dwRBitMask) | Pack((argb >> 8) & 0xFF, f.dwGBitMask) |
                Pack(argb & 0xFF, f.dwBBitMask);
    if ((f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask) raw |= Pack(argb >> 24, f.dwRGBAlphaBitMask);
    WriteRaw(pixel, f.dwRGBBitCount / 8, raw);
}

}  // namespace ddraw
