// What the careful and the fast block compressors share: 5:6:5 packing, the endpoint pairs for flat
// colours and the layout of a colour block.
#pragma once

#include <cstdint>

#include "platform/api/win32.h"

namespace ddraw::dxt {

inline int Expand5(int v) { return (v << 3) | (v >> 2); }
inline int Expand6(int v) { return (v << 2) | (v >> 4); }
inline int Pack565(int r, int g, int b) { return (r << 11) | (g << 5) | b; }

// Best endpoint pair (e0, e1) for a flat channel value v, where the block uses the colour at 1/3 of
// the way (four-colour mode, index 2) or halfway (three-colour mode, index 2).
struct FlatEntry {
    std::uint8_t e0, e1;
};
struct FlatTables {
    FlatEntry four5[256], four6[256], three5[256], three6[256];
};
const FlatTables& Flat();

// The eight alpha values of an interpolated-alpha block: eight steps when a0 > a1, else six steps
// plus 0 and 255.
void AlphaPalette(int a0, int a1, int pal[8]);

// Starts the power iteration for the principal axis from the channel of the largest spread, so that it does not
// begin orthogonal to the answer. `cov`: the covariance as rr, rg, rb, gg, gb, bb.
inline void StartAxis(const float cov[6], float axis[3]) {
    axis[0] = axis[1] = axis[2] = 1.0f;
    if (cov[0] >= cov[3] && cov[0] >= cov[5])
        axis[0] = 2.0f;
    else if (cov[3] >= cov[5])
        axis[1] = 2.0f;
    else
        axis[2] = 2.0f;
}

// Endpoints as given and 16 two-bit indices, the first pixel in the lowest bits.
void WriteColourBlock(int c0, int c1, const int idx[16], BYTE* out);

// The fast compressor's colour half of a block whose 16 pixels are all used (four-colour mode).
void EncodeColourFast(const int red[16], const int green[16], const int blue[16], BYTE* out);
// The interpolated-alpha half of a block, byte for byte as the careful compressor makes it, four pixels
// at a time.
void EncodeInterpolatedAlphaFast(const int alpha[16], BYTE* out);

}  // namespace ddraw::dxt
