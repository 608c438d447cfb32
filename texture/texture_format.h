// The read pipeline's decisions that need no surface: option normalisation, mipmap method, format class,
// the format's name in the log, the fixed palettes and the memory estimate.
#pragma once

#include <string>

#include "platform/api/ddraw.h"

enum class MipmapMethod { None, Box2x2, Box4x4, Fourier };
enum class FormatClass { RGBA, PAL4, PAL8, Luminance, BumpMap, YUV, DXT };

// Clears the bits a stronger bit overrides (2 × 2 over 4 × 4 over Fourier, MANAGE over D3DMANAGE).
DWORD NormaliseTextureOptions(DWORD options);
MipmapMethod MipmapMethodOf(DWORD normalisedOptions);
int FourierOrderOf(DWORD normalisedOptions);  // 0, 2, 4 … 14

struct FormatClassification {
    bool known = false;                        // false: an unknown FourCC
    bool custom0888 = false;                   // the custom 24-bit "0888" FourCC
    bool translucent = false;                  // before the flag overrides
    FormatClass base = FormatClass::RGBA;      // from the FourCC alone
    FormatClass resolved = FormatClass::RGBA;  // after the flag overrides
};
FormatClassification ClassifyPixelFormat(const DDPIXELFORMAT& format);

// Bits per pixel of the memory estimate; `channelBits` = R + G + B + A widths (RGBA, luminance, bump).
DWORD EstimateBitsPerPixel(FormatClass formatClass, int channelBits);
DWORD EstimateTextureBytes(DWORD bitsPerPixel, DWORD width, DWORD height, bool mipmapped);

// The name shown in the loading line ("0565", "PAL8", "LUMA 80", "BUMP 880", "YUY2", "DXT1", ...).
std::string FormatName(const DDPIXELFORMAT& format, FormatClass formatClass, bool custom0888, int redBits,
                       int greenBits, int blueBits, int alphaBits);

// The fixed palettes of the palettised classes; returns the colour count (16 or 256).
int FillFixedPalette(FormatClass formatClass, PALETTEENTRY palette[256]);
