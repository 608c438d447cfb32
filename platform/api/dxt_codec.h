// The block codec: compression of 32-bit pixels into the DXT1 to DXT5 layouts (4 × 4 blocks, 8 or 16 bytes each,
// as platform/api/texture_formats.h gives them) and their decoding, and the interpolated blocks of one channel.
// Implemented in platform/ddraw, where Blt compresses into DXT surfaces with it.
#pragma once

#include "platform/api/win32.h"

namespace ddraw {

// Careful: today's quality, the default everywhere. Fast: several times quicker on opaque colour, a little
// lower quality (see bench/dxt); blocks with transparent pixels and the alpha halves are the same in both.
enum class DXTMode { Careful, Fast };

// The mode Blt compresses with into DXT surfaces, for the whole process (a converter sets it once;
// the demo never does). Safe to read from any thread.
void SetDXTCompression(DXTMode mode);
DXTMode DXTCompression();

// `src`: rows of 32-bit pixels stored little-endian as bytes B, G, R, A, `srcPitch` bytes apart.
// `dst`: rows of blocks, `dstPitch` bytes apart (a block row covers four pixel rows).
// Any width and height: blocks at the right and bottom edges repeat the last column and row.
// DXT1 with `hasAlpha` gives pixels of alpha below 128 the transparent index; DXT2 and DXT4 store colour
// premultiplied by alpha; without `hasAlpha` every pixel counts as opaque.
void CompressDXT(DWORD fourCC, const BYTE* src, LONG srcPitch, DWORD width, DWORD height, bool hasAlpha, BYTE* dst,
                 LONG dstPitch, DXTMode mode = DXTMode::Careful);

// Decodes one block into 16 pixels (bytes B, G, R, A, row by row); DXT2 and DXT4 stay premultiplied.
// The interpolation is the one the encoder assumes: (2a + b) / 3 and (a + b) / 2 on 8-bit expanded
// endpoints, alpha steps (k a0 + j a1) / 7 or / 5, all truncated.
void DecompressDXTBlock(DWORD fourCC, const BYTE* block, BYTE* pixels);

// One channel of 16 values (row by row) as an interpolated block, the layout of DXT5's alpha half and of each
// channel of the one- and two-channel block formats (8 bytes). Fitted more closely than DXT5's alpha: both
// modes are tried with their endpoints searched around the extremes and refitted by least squares.
void CompressChannelBlock(const BYTE values[16], BYTE* block);
void DecompressChannelBlock(const BYTE* block, BYTE values[16]);

}  // namespace ddraw
