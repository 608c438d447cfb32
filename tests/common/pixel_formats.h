// Pixel formats as the tests and benchmarks describe their surfaces and textures.
#pragma once

#include "platform/api/ddraw.h"

namespace ddtest {

// RGB with the given channel masks; an alpha mask makes it carry alpha.
inline DDPIXELFORMAT Rgb(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a = 0) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_RGB | (a != 0 ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}

// A FourCC format; the custom "0888" one also states its 24 bits, as a device lists it.
inline DDPIXELFORMAT FourCC(DWORD code, DWORD alphaMask = 0) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_FOURCC;
    f.dwFourCC = code;
    f.dwRGBAlphaBitMask = alphaMask;
    if (code == FOURCC_0888) f.dwRGBBitCount = 24;
    return f;
}

inline DDPIXELFORMAT Luminance(DWORD bits, DWORD lumMask, DWORD alphaMask) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_LUMINANCE | (alphaMask != 0 ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = lumMask;
    f.dwRGBAlphaBitMask = alphaMask;
    return f;
}

// Bump offsets du and dv; a luminance mask adds the luminance channel.
inline DDPIXELFORMAT Bump(DWORD bits, DWORD du, DWORD dv, DWORD lum) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_BUMPDUDV | (lum != 0 ? DDPF_BUMPLUMINANCE : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = du;
    f.dwGBitMask = dv;
    f.dwBBitMask = lum;
    return f;
}

// Palette indices of 4 or 8 bits.
inline DDPIXELFORMAT Palettised(int bits) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_RGB | (bits == 4 ? DDPF_PALETTEINDEXED4 : DDPF_PALETTEINDEXED8);
    f.dwRGBBitCount = static_cast<DWORD>(bits);
    return f;
}

inline DDPIXELFORMAT Depth(DWORD bits, DWORD mask) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_ZBUFFER;
    f.dwZBufferBitDepth = bits;
    f.dwZBitMask = mask;
    return f;
}

}  // namespace ddtest
