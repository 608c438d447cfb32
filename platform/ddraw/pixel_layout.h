// How a pixel format lays out in memory: bits per pixel, 4 × 4 blocks, pitch and rows, and conversions
// between RGB formats for Blt.
#pragma once

#include "platform/api/ddraw.h"

namespace ddraw {

// Bytes of one 4 × 4 block of a FourCC (8 for DXT1, 16 for DXT2 to DXT5, 0 for anything else).
DWORD DXTBlockBytes(DWORD fourCC);
bool IsBlockCompressed(const DDPIXELFORMAT& format);  // DXT1 ... DXT5
// Bits one pixel takes (4 for PAL4, 16 for YUY2/UYVY, 24 for "0888", 32 for 24-bit depth); 0 for a block
// format or an unknown format.
DWORD BitsPerPixel(const DDPIXELFORMAT& format);
// False when the stand-in cannot lay the format out.
bool KnownFormat(const DDPIXELFORMAT& format);
// Bytes of one row (pixel rows, or block rows for DXT), rounded up to a multiple of 8.
LONG RowPitch(const DDPIXELFORMAT& format, DWORD width);
// Rows of memory: the height, or the number of block rows.
DWORD MemoryRows(const DDPIXELFORMAT& format, DWORD height);
bool SameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b);
// A plain RGB format (with or without alpha) of 8, 16, 24 or 32 bits.
bool IsPlainRgb(const DDPIXELFORMAT& format);
// The RGB pixel format of a desktop depth (8: palettised).
DDPIXELFORMAT DesktopPixelFormat(DWORD bitsPerPixel);

// Reads one pixel of a plain RGB format as 8-bit A, R, G, B (alpha 255 without an alpha mask) and
// writes it back packed.
DWORD ReadArgb(const DDPIXELFORMAT& format, const BYTE* pixel);
void WriteArgb(const DDPIXELFORMAT& format, BYTE* pixel, DWORD argb);
// Writes a raw value of `bytes` bytes (little-endian).
void WriteRaw(BYTE* pixel, DWORD bytes, DWORD value);

}  // namespace ddraw
