#include <algorithm>
#include <cstring>

#include "texture/locked_surface_write.h"
#include "texture/surface_writers.h"
#include "texture/toolkit_log.h"

namespace {

// The three bump layouts, told apart by the texel size and the luminance flag.
constexpr DWORD kWithLuminance = 100;  // added to the texel size of a layout with luminance
enum BumpLayout : DWORD {
    kDuDv88 = 16,                       // du, dv
    kDuDvLum556 = 16 + kWithLuminance,  // 5-bit du, 5-bit dv, 6-bit luminance in one word
    kDuDvLum888 = 24 + kWithLuminance,  // du, dv, luminance
};

// Low heights (the grooves) reflect fully; the rest at half strength.
constexpr int kDarkHeight = 120;
constexpr int kDarkLuminance = 255, kLightLuminance = 128;

DWORD LayoutOf(const DDPIXELFORMAT& format) {
    return format.dwRGBBitCount + ((format.dwFlags & DDPF_BUMPLUMINANCE) ? kWithLuminance : 0);
}

void WriteBumpTexels(const DDSURFACEDESC2& locked, const BITMAP* image, DWORD layout) {
    // The loops cover the image, but never more than the surface holds.
    const LONG width = std::min<LONG>(image->bmWidth, static_cast<LONG>(locked.dwWidth));
    const LONG height = std::min<LONG>(image->bmHeight, static_cast<LONG>(locked.dwHeight));
    BYTE* base = static_cast<BYTE*>(locked.lpSurface);
    for (LONG y = 0; y < height; ++y) {  // picture row, 0 = top
        const LONG row = image->bmHeight - 1 - y;
        // The bottom row is its own row below (dv = 0); the last column its own right neighbour (du = 0).
        const LONG rowBelow = y + 1 < image->bmHeight ? row - 1 : row;
        BYTE* out = base + static_cast<std::ptrdiff_t>(y) * locked.lPitch;
        for (LONG x = 0; x < width; ++x) {
            const int h = ImagePixel(image, x, row)[0];
            const int hr = ImagePixel(image, std::min<LONG>(x + 1, image->bmWidth - 1), row)[0];
            const int hd = ImagePixel(image, x, rowBelow)[0];
            const int du = h - hr, dv = h - hd;
            const int luminance = h <= kDarkHeight ? kDarkLuminance : kLightLuminance;
            if (layout == kDuDv88) {
                out[2 * x] = static_cast<BYTE>(du);
                out[2 * x + 1] = static_cast<BYTE>(dv);
            } else if (layout == kDuDvLum556) {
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
}

}  // namespace

int CopyBitmapToBumpMapSurface(IDirectDrawSurface7* surface, const BITMAP* image) {
    constexpr SurfaceLockTexts texts{"CopyBitmapToBumpMapSurface : Failed to lock texture surface\n",
                                     "CopyBitmapToBumpMapSurface  : Unlock() failed\n"};
    if (image == nullptr) {
        ToolkitLog("%s", texts.lockFailure);
        return 0;
    }
    return WriteLockedSurface(surface, 0, texts, [image](const DDSURFACEDESC2& locked) {
        const DWORD layout = LayoutOf(locked.ddpfPixelFormat);
        if (layout != kDuDv88 && layout != kDuDvLum556 && layout != kDuDvLum888) {
            ToolkitLog("CopyBitmapToBumpMapSurface : Unknown bump map format\n");
            return false;
        }
        WriteBumpTexels(locked, image, layout);
        return true;
    });
}
