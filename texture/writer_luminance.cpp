#include <cstring>

#include "texture/surface_writers.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

int CopyBitmapToLuminanceSurface(IDirectDrawSurface7* surface, const BITMAP* image, const BITMAP* translucency) {
    DDSURFACEDESC2 desc;
    if (!SurfaceMatchesBitmap(surface, image, &desc)) {
        ToolkitLog("CopyBitmapToLuminanceSurface : Bitmap and surface dimensions do not match. Aborting copy.\n");
        return 0;
    }
    const LONG width = image->bmWidth, height = image->bmHeight;
    bool grey = true;
    for (LONG row = 0; row < height && grey; ++row)
        for (LONG x = 0; x < width; ++x) {
            const BYTE* p = ImagePixel(image, x, row);
            if (p[0] != p[1] || p[1] != p[2]) {
                grey = false;
                break;
            }
        }
    float wr = 0.299f, wg = 0.587f, wb = 0.114f;
    if (grey) {
        ToolkitLog("CopyBitmapToLuminanceSurface : black & white image used\n");
        wr = wg = wb = 0.333f;
    }
    BYTE lumBits = 0, alphaBits = 0;
    GetPixelFormatInfo(&desc.ddpfPixelFormat, &lumBits, nullptr, nullptr, &alphaBits);
    if (!(lumBits == 4 || lumBits == 8 || alphaBits == 0 || alphaBits == 4 || alphaBits == 8)) {
        ToolkitLog("CopyBitmapToLuminanceSurface : Invalid Luminance format\n");
        return 0;
    }
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, 0, nullptr))) {
        ToolkitLog("CopyBitmapToLuminanceSurface : Failed to lock texture surface\n");
        return 0;
    }
    BYTE* base = static_cast<BYTE*>(desc.lpSurface);
    for (LONG k = 0; k < height; ++k) {
        const LONG row = height - 1 - k;
        BYTE* out = base + static_cast<std::ptrdiff_t>(k) * desc.lPitch;
        for (LONG x = 0; x < width; ++x) {
            const BYTE* p = ImagePixel(image, x, row);
            const BYTE l = static_cast<BYTE>(wb * p[0] + wg * p[1] + wr * p[2] + 0.5f);
            const BYTE a = translucency != nullptr ? ImagePixel(translucency, x, row)[2] : 255;
            if (lumBits == 4 && alphaBits == 0) {
                // Two pixels a byte, the first in the low nibble; each row starts a new byte so an odd
                // width keeps its last pixel (high nibble 0).
                if ((x & 1) == 0)
                    out[x / 2] = static_cast<BYTE>(l >> 4);
                else
                    out[x / 2] = static_cast<BYTE>(out[x / 2] | (l & 0xF0));
            } else if (lumBits == 4 && alphaBits == 4) {
                out[x] = static_cast<BYTE>((a & 0xF0) | (l >> 4));
            } else if (lumBits == 8 && alphaBits == 0) {
                out[x] = l;
            } else if (lumBits == 8 && alphaBits == 8) {
                out[2 * x] = l;
                out[2 * x + 1] = a;
            }
        }
    }
    if (FAILED(surface->Unlock(nullptr))) {
        ToolkitLog("CopyBitmapToLuminanceSurface : Unlock() failed\n");
        return 0;
    }
    return 1;
}
