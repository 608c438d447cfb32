/*
 * Converts a 24-bit picture to the packed 4:2:2 formats YUY2 and UYVY. After the size check the
 * surface is locked, and each row is walked in pairs of pixels that keep their own luma but share
 * one U and one V. The two formats hold the same four bytes and differ only in their order.
 */
#include <algorithm>
#include <cstring>

#include "texture/locked_surface_write.h"
#include "texture/surface_writers.h"
#include "texture/toolkit_log.h"

namespace {

// The cast cuts off the fraction, so the callers add 0.5 to round. Clamping is needed because pure
// blue gives a U of about 259.
BYTE Clamp(float value) { return static_cast<BYTE>(std::clamp(value, 0.0f, 255.0f)); }
// The luma weights add up to 1, so white stays 255. In U and V the weights cancel out, which
// leaves any grey at 128.
BYTE LumaOf(const BYTE* p) { return Clamp(0.294f * p[2] + 0.588f * p[1] + 0.118f * p[0] + 0.5f); }
BYTE UOf(const BYTE* p) { return Clamp(128.0f - 0.171f * p[2] - 0.342f * p[1] + 0.513f * p[0] + 0.5f); }
BYTE VOf(const BYTE* p) { return Clamp(128.0f + 0.513f * p[2] - 0.428f * p[1] - 0.085f * p[0] + 0.5f); }

// Two pixels a 4-byte group; any other FourCC leaves the surface as it is.
void WritePairs(const DDSURFACEDESC2& locked, const BITMAP* image) {
    const DWORD fourCC = locked.ddpfPixelFormat.dwFourCC;
    const bool yuy2 = fourCC == FOURCC_YUY2, uyvy = fourCC == FOURCC_UYVY;
    if (!yuy2 && !uyvy) return;
    const LONG width = image->bmWidth, height = image->bmHeight;
    ForEachUprightRow(locked, height, [&](BYTE* out, LONG row) {
        for (LONG g = 0; g < (width + 1) / 2; ++g) {
            // A pixel without a right neighbour (odd width, 1 × 1 level) pairs with itself.
            const BYTE* p0 = ImagePixel(image, 2 * g, row);
            const BYTE* p1 = 2 * g + 1 < width ? ImagePixel(image, 2 * g + 1, row) : p0;
            // The pair's chroma is not averaged: U comes from the left pixel and V from the right
            // one.
            const BYTE y0 = LumaOf(p0), u = UOf(p0), y1 = LumaOf(p1), v = VOf(p1);
            BYTE* q = out + 4 * g;
            if (yuy2) {
                q[0] = y0, q[1] = u, q[2] = y1, q[3] = v;
            } else {
                q[0] = u, q[1] = y0, q[2] = v, q[3] = y1;
            }
        }
    });
}

}  // namespace

int CopyBitmapToYUVSurface(IDirectDrawSurface7* surface, const BITMAP* image) {
    DDSURFACEDESC2 desc;
    if (!SurfaceMatchesBitmap("CopyBitmapToYUVSurface", surface, image, &desc)) return 0;
    constexpr SurfaceLockTexts texts{"CopyBitmapToYUVSurface : Failed to lock texture surface\n",
                                     "CopyBitmapToYUVSurface  : Unlock() failed\n"};
    return WriteLockedSurface(surface, DDLOCK_WAIT, texts, [image](const DDSURFACEDESC2& locked) {
        WritePairs(locked, image);
        return true;
    });
}
