#include <algorithm>
#include <cstring>

#include "texture/surface_writers.h"
#include "texture/toolkit_log.h"

int CopyBitmapToBumpMapSurface(IDirectDrawSurface7* surface, const BITMAP* image) {
    if (surface == nullptr || image == nullptr) {
        ToolkitLog("CopyBitmapToBumpMapSurface : Failed to lock texture surface\n");
        return 0;
    }
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, 0, nullptr))) {
        ToolkitLog("CopyBitmapToBumpMapSurface : Failed to lock texture surface\n");
        return 0;
    }
    const DWORD selector =
        desc.ddpfPixelFormat.dwRGBBitCount + ((desc.ddpfPixelFormat.dwFlags & DDPF_BUMPLUMINANCE) ? 100 : 0);
    if (selector != 16 && selector != 116 && selector != 124) {
        surface->Unlock(nullptr);
        ToolkitLog("CopyBitmapToBumpMapSurface : Unknown bump map format\n");
        return 0;
    }
    // The loops cover the image, but never more than the surface holds.
    const LONG width = std::min<LONG>(image->bmWidth, static_cast<LONG>(desc.dwWidth));
    const LONG height = std::min<LONG>(image->bmHeight, static_cast<LONG>(desc.dwHeight));
    BYTE* base = static_cast<BYTE*>(desc.lpSurface);
    for (LONG y = 0; y < height; ++y) {  // picture row, 0 = top
        const LONG row = image->bmHeight - 1 - y;
        // The bottom row is its own row below (dv = 0); the last column its own right neighbour (du = 0).
        const LONG rowBelow = y + 1 < image->bmHeight ? row - 1 : row;
        BYTE* out = base + static_cast<std::ptrdiff_t>(y) * desc.lPitch;
        for (LONG x = 0; x < width; ++x) {
            const int h = ImagePixel(image, x, row)[0];
            const int hr = ImagePixel(image, std::min<LONG>(x + 1, image->bmWidth - 1), row)[0];
            const int hd = ImagePixel(image, x, rowBelow)[0];
            const int du = h - hr, dv = h - hd;
            const int luminance = h <= 120 ? 255 : 128;
            if (selector == 16) {
                out[2 * x] = static_cast<BYTE>(du);
                out[2 * x + 1] = static_cast<BYTE>(dv);
            } else if (selector == 116) {
                const WORD w =
                    static_cast<WORD>(((luminance & 0xFC) << 8) | (((dv >> 3) & 0x1F) << 5) | ((du >> 3) & 0x1F));
                std::memcpy(out + 2 * x, &w, 2);
            } else {
                out[3 * x] = static_cast<BYTE>(du);
                out[3 * x + 1] = static_cast<BYTE>(dv);
                out[3 * x + 2] = static_cast<BYTE>(luminance);
            }
        }
    }
    if (FAILED(surface->Unlock(nullptr))) {
        ToolkitLog("CopyBitmapToBumpMapSurface  : Unlock() failed\n");
        return 0;
    }
    return 1;
}
