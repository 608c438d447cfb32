/*
 * Turns an option word and a pixel format into the plain facts the build steps branch on, without
 * touching a surface. The functions keep no state, so the order of calls lies with the caller.
 * Options are normalised before the Fourier order is taken from them, and a format is classified
 * before its bits are estimated, its name is printed or its fixed palette is filled, since these
 * work from the resolved class.
 */
#include "texture/texture_format.h"

#include <cstdio>

#include "platform/api/texture_formats.h"
#include "texture/texture_toolkit.h"

// The tests run from the strongest filter to the weakest and each clears what is weaker, so 0x000E
// (all three filters) becomes 0x0002. The order bits go with the Fourier bit because
// MipmapMethodOf takes an order bit alone as a request for Fourier.
DWORD NormaliseTextureOptions(DWORD options) {
    if (options & D3DTTEXTURE_MIPMAP_2X2)
        options &= ~(D3DTTEXTURE_MIPMAP_4X4 | D3DTTEXTURE_MIPMAP_FOURIER | D3DTTEXTURE_FOURIER_ORDER2 |
                     D3DTTEXTURE_FOURIER_ORDER4 | D3DTTEXTURE_FOURIER_ORDER8);
    if (options & D3DTTEXTURE_MIPMAP_4X4)
        options &= ~(D3DTTEXTURE_MIPMAP_FOURIER | D3DTTEXTURE_FOURIER_ORDER2 | D3DTTEXTURE_FOURIER_ORDER4 |
                     D3DTTEXTURE_FOURIER_ORDER8);
    if (options & D3DTTEXTURE_MANAGE) options &= ~D3DTTEXTURE_D3DMANAGE;
    return options;
}

MipmapMethod MipmapMethodOf(DWORD options) {
    if (options & D3DTTEXTURE_MIPMAP_2X2) return MipmapMethod::Box2x2;
    if (options & D3DTTEXTURE_MIPMAP_4X4) return MipmapMethod::Box4x4;
    if (options & (D3DTTEXTURE_MIPMAP_FOURIER | D3DTTEXTURE_FOURIER_ORDER2 | D3DTTEXTURE_FOURIER_ORDER4 |
                   D3DTTEXTURE_FOURIER_ORDER8))
        return MipmapMethod::Fourier;
    return MipmapMethod::None;
}

// Bits 4 to 6 are read as one number and doubled: 0x0040 gives 4, so order 8, and 0x0010 with
// 0x0040 gives 5, so order 10. Once a box filter has won, the normalised word gives 0.
int FourierOrderOf(DWORD options) { return 2 * static_cast<int>((options >> 4) & 7); }

FormatClassification ClassifyPixelFormat(const DDPIXELFORMAT& format) {
    FormatClassification c;
    c.known = true;
    c.translucent = (format.dwFlags & DDPF_ALPHAPIXELS) != 0;
    if (format.dwFlags & DDPF_FOURCC) {
        // The toolkit writes the FourCC formats of these families (the channel blocks it has no writer for).
        const TextureFormatRow* row = TextureFormatOfFourCC(format.dwFourCC);
        // A code without a row is put in a family that no branch below accepts, so it ends as
        // unknown and row is never read through a null pointer.
        const TexelFamily family = row != nullptr ? row->family : TexelFamily::ChannelBlocks;
        if (family == TexelFamily::ColourBlocks) {
            c.base = FormatClass::DXT;
            c.translucent = row->translucent;
        } else if (family == TexelFamily::Yuv) {
            c.base = FormatClass::YUV;
        } else if (family == TexelFamily::Rgb) {
            c.custom0888 = true;
            c.base = FormatClass::RGBA;
            // Here the alpha mask decides and replaces the answer taken from DDPF_ALPHAPIXELS
            // above.
            c.translucent = format.dwRGBAlphaBitMask != 0;
        } else {
            c.known = false;
        }
    }
    // Later tests win over earlier ones, and a format with none of these flags keeps the class
    // from its FourCC, or RGBA. The base class stays as it was because the YUV checks of the load
    // and the upload read it.
    c.resolved = c.base;
    if (format.dwFlags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE)) c.resolved = FormatClass::BumpMap;
    if (format.dwFlags & DDPF_LUMINANCE) c.resolved = FormatClass::Luminance;
    if (format.dwFlags & DDPF_PALETTEINDEXED4) c.resolved = FormatClass::PAL4;
    if (format.dwFlags & DDPF_PALETTEINDEXED8) c.resolved = FormatClass::PAL8;
    return c;
}

DWORD EstimateBitsPerPixel(FormatClass formatClass, int channelBits) {
    switch (formatClass) {
        case FormatClass::PAL4:
        case FormatClass::DXT: return 4;
        case FormatClass::PAL8: return 8;
        case FormatClass::YUV: return 16;
        default: break;
    }
    // Channel widths round up to whole bytes: 0565 adds up to 16 and stays 16, while 17 would
    // count as 24.
    if (channelBits <= 8) return 8;
    if (channelBits <= 16) return 16;
    if (channelBits <= 24) return 24;
    return 32;
}

DWORD EstimateTextureBytes(DWORD bitsPerPixel, DWORD width, DWORD height, bool mipmapped) {
    if (!mipmapped) return (bitsPerPixel * height * width) >> 3;
    DWORD total = 0;
    // The chain ends when either side reaches 0. For 8 x 4 at 16 bits the levels take 64, 16 and 4
    // bytes, 84 in all; the next would be 1 x 0.
    while (width != 0 && height != 0) {
        total += (height * width * bitsPerPixel) >> 3;
        width /= 2;
        height /= 2;
    }
    return total;
}

std::string FormatName(const DDPIXELFORMAT& format, FormatClass formatClass, bool custom0888, int redBits,
                       int greenBits, int blueBits, int alphaBits) {
    char text[64];
    // This must come before the switch, since the custom format has class RGBA and would be named
    // by its channel widths.
    if (custom0888) return "FOURCC 0888\n";
    switch (formatClass) {
        case FormatClass::RGBA:
            std::snprintf(text, sizeof text, "%d%d%d%d", alphaBits, redBits, greenBits, blueBits);
            return text;
        case FormatClass::PAL4: return "PAL4";
        case FormatClass::PAL8: return "PAL8";
        case FormatClass::Luminance: std::snprintf(text, sizeof text, "LUMA %d%d", redBits, alphaBits); return text;
        case FormatClass::BumpMap:
            std::snprintf(text, sizeof text, "BUMP %d%d%d", redBits, greenBits, blueBits);
            return text;
        case FormatClass::YUV: return format.dwFourCC == FOURCC_UYVY ? "UYVY" : "YUY2";
        case FormatClass::DXT: {
            // A FourCC holds its first character in the lowest byte, so the bytes are taken from
            // the low end up.
            const char name[5] = {static_cast<char>(format.dwFourCC & 0xFF),
                                  static_cast<char>((format.dwFourCC >> 8) & 0xFF),
                                  static_cast<char>((format.dwFourCC >> 16) & 0xFF),
                                  static_cast<char>((format.dwFourCC >> 24) & 0xFF), '\0'};
            return name;
        }
    }
    return "";
}

// Each index is split into bit fields, one per channel. For PAL4, bit 0 is red, bits 1 and 2 are
// green and bit 3 is blue, so index 13 gives (255, 127, 255). Any other class gets three bits of
// red, three of green and two of blue, where index 255 gives (223, 223, 191). Entries past the
// returned count stay zero.
int FillFixedPalette(FormatClass formatClass, PALETTEENTRY palette[256]) {
    for (int i = 0; i < 256; ++i) palette[i] = PALETTEENTRY{0, 0, 0, 0};
    if (formatClass == FormatClass::PAL4) {
        for (int i = 0; i < 16; ++i)
            palette[i] = PALETTEENTRY{static_cast<BYTE>((i & 1) ? 255 : 0), static_cast<BYTE>(((i >> 1) & 3) * 255 / 4),
                                      static_cast<BYTE>((i & 8) ? 255 : 0), 0};
        return 16;
    }
    for (int i = 0; i < 256; ++i)
        palette[i] = PALETTEENTRY{static_cast<BYTE>((i & 7) * 255 / 8), static_cast<BYTE>(((i >> 3) & 7) * 255 / 8),
                                  static_cast<BYTE>(((i >> 6) & 3) * 255 / 4), 0};
    return 256;
}
