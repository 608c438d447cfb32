/*
 * Writes a 24-bit picture into a luminance surface, with or without alpha. The entry function
 * checks the sizes, picks the channel weights, reads the bit widths from the surface format and
 * then packs the texels under a lock. The layout struct carries the weights and widths from the
 * first half to the second. Because the sizes were found equal beforehand, the texel loops run
 * over the picture's dimensions without clipping.
 */
#include <cstring>

#include "texture/locked_surface_write.h"
#include "texture/surface_writers.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

namespace {

struct LuminanceLayout {
    BYTE luminanceBits = 0;
    BYTE alphaBits = 0;
    float weights[3] = {0.114f, 0.587f, 0.299f};  // blue, green, red
};

// Stops at the first pixel whose three bytes differ, so only a wholly grey picture is scanned to
// its end.
bool IsGrey(const BITMAP* image) {
    for (LONG row = 0; row < image->bmHeight; ++row)
        for (LONG x = 0; x < image->bmWidth; ++x) {
            const BYTE* p = ImagePixel(image, x, row);
            if (p[0] != p[1] || p[1] != p[2]) return false;
        }
    return true;
}

// The translucency picture is read at the same coordinates as the image, so it must cover at least
// the image's width and height.
void WriteLuminanceTexels(const DDSURFACEDESC2& locked, const BITMAP* image, const BITMAP* translucency,
                          const LuminanceLayout& layout) {
    const LONG width = image->bmWidth, height = image->bmHeight;
    const BYTE lumBits = layout.luminanceBits, alphaBits = layout.alphaBits;
    ForEachUprightRow(locked, height, [&](BYTE* out, LONG row) {
        for (LONG x = 0; x < width; ++x) {
            const BYTE* p = ImagePixel(image, x, row);
            const BYTE l = static_cast<BYTE>(layout.weights[0] * p[0] + layout.weights[1] * p[1] +
                                             layout.weights[2] * p[2] + 0.5f);
            // Alpha comes from the third byte of the translucency pixel; without that picture each
            // texel is opaque.
            const BYTE a = translucency != nullptr ? ImagePixel(translucency, x, row)[2] : 255;
            if (lumBits == 4 && alphaBits == 0) {
                // Two pixels a byte, the first in the low nibble; each row starts a new byte so an odd
                // width keeps its last pixel (high nibble 0).
                if ((x & 1) == 0)
                    out[x / 2] = static_cast<BYTE>(l >> 4);
                else
                    out[x / 2] = static_cast<BYTE>(out[x / 2] | (l & 0xF0));
            } else if (lumBits == 4 && alphaBits == 4) {
                // Alpha takes the high nibble and luminance the low one: a = 0x80 and l = 0xC8
                // give 0x8C.
                out[x] = static_cast<BYTE>((a & 0xF0) | (l >> 4));
            } else if (lumBits == 8 && alphaBits == 0) {
                out[x] = l;
            } else if (lumBits == 8 && alphaBits == 8) {
                out[2 * x] = l;
                out[2 * x + 1] = a;
            }
        }
    });
}

}  // namespace

int CopyBitmapToLuminanceSurface(IDirectDrawSurface7* surface, const BITMAP* image, const BITMAP* translucency) {
    DDSURFACEDESC2 desc;
    if (!SurfaceMatchesBitmap("CopyBitmapToLuminanceSurface", surface, image, &desc)) return 0;
    LuminanceLayout layout;
    if (IsGrey(image)) {
        ToolkitLog("CopyBitmapToLuminanceSurface : black & white image used\n");
        // Equal weights still return a grey unchanged: the sum falls short by at most 0.255, which
        // the added 0.5 makes up. For 200 it is 199.8 + 0.5 = 200.3, cut to 200.
        layout.weights[0] = layout.weights[1] = layout.weights[2] = 0.333f;
    }
    // DirectDraw keeps the luminance mask in the same union member as the red mask, so the red
    // width returned here is the luminance width.
    GetPixelFormatInfo(&desc.ddpfPixelFormat, &layout.luminanceBits, nullptr, nullptr, &layout.alphaBits);
    const BYTE lumBits = layout.luminanceBits, alphaBits = layout.alphaBits;
    if (!(lumBits == 4 || lumBits == 8 || alphaBits == 0 || alphaBits == 4 || alphaBits == 8)) {
        ToolkitLog("CopyBitmapToLuminanceSurface : Invalid Luminance format\n");
        return 0;
    }
    constexpr SurfaceLockTexts texts{"CopyBitmapToLuminanceSurface : Failed to lock texture surface\n",
                                     "CopyBitmapToLuminanceSurface : Unlock() failed\n"};
    return WriteLockedSurface(surface, 0, texts, [&](const DDSURFACEDESC2& locked) {
        WriteLuminanceTexels(locked, image, translucency, layout);
        return true;
    });
}
