#include <cstdlib>
#include <cstring>

#include "texture/surface_writers.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

int CopyBitmapToPALSurface(IDirectDrawSurface7* surface, const BITMAP* image, const PALETTEENTRY* palette,
                           int colourCount) {
    DDSURFACEDESC2 desc;
    if (!SurfaceMatchesBitmap(surface, image, &desc)) {
        ToolkitLog("CopyBitmapToPALSurface : Bitmap and surface dimensions do not match. Aborting copy.\n");
        return 0;
    }
    if (image->bmBitsPixel == 24 && palette == nullptr) {
        ToolkitLog("CopyBitmapToPALSurface : A palette must be specified if the source bitmap is 24 bits\n");
        return 0;
    }
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, 0, nullptr))) {
        ToolkitLog("CopyBitmapToPALSurface : Failed to lock texture surface\n");
        return 0;
    }
    const bool pal4 = (desc.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED4) != 0;
    const LONG width = image->bmWidth, height = image->bmHeight;
    const LONG pairs = (width + 1) / 2;
    BYTE* base = static_cast<BYTE*>(desc.lpSurface);

    if (image->bmBitsPixel == 24) {
        BYTE* indices =
            static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
        if (indices == nullptr || !MapBitmapToPalette(image, palette, colourCount, indices)) {
            std::free(indices);
            ToolkitLog("CopyBitmapToPALSurface : Not enough memory\n");
            surface->Unlock(nullptr);
            return 0;
        }
        for (LONG k = 0; k < height; ++k) {
            const BYTE* in = indices + static_cast<std::ptrdiff_t>(height - 1 - k) * width;
            BYTE* out = base + static_cast<std::ptrdiff_t>(k) * desc.lPitch;
            if (pal4) {
                // Left pixel in the low nibble; an odd width leaves the last high nibble 0.
                for (LONG j = 0; j < pairs; ++j) {
                    const BYTE right = (2 * j + 1 < width) ? in[2 * j + 1] : 0;
                    out[j] = static_cast<BYTE>((right << 4) | (in[2 * j] & 0x0F));
                }
            } else {
                std::memcpy(out, in, static_cast<std::size_t>(width));
            }
        }
        std::free(indices);
    } else if ((pal4 && image->bmBitsPixel == 4) || (!pal4 && image->bmBitsPixel == 8)) {
        for (LONG k = 0; k < height; ++k) {
            const BYTE* in = static_cast<const BYTE*>(image->bmBits) +
                             static_cast<std::ptrdiff_t>(height - 1 - k) * image->bmWidthBytes;
            BYTE* out = base + static_cast<std::ptrdiff_t>(k) * desc.lPitch;
            if (pal4) {
                for (LONG j = 0; j < pairs; ++j) out[j] = static_cast<BYTE>((in[j] >> 4) | (in[j] << 4));
            } else {
                std::memcpy(out, in, static_cast<std::size_t>(width));
            }
        }
    } else {
        // An index image of the other depth has no defined mapping onto this surface.
        surface->Unlock(nullptr);
        ToolkitLog("CopyBitmapToPALSurface : Bitmap depth does not match the palettised format\n");
        return 0;
    }
    if (FAILED(surface->Unlock(nullptr))) {
        ToolkitLog("CopyBitmapToPALSurface : Unlock() failed.\n");
        return 0;
    }
    return 1;
}
