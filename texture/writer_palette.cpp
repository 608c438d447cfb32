#include <cstdlib>
#include <cstring>
#include <memory>

#include "texture/locked_surface_write.h"
#include "texture/surface_writers.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

namespace {

struct FreeDeleter {
    void operator()(BYTE* p) const { std::free(p); }
};

// Rows of one index a byte (`stride` apart, bottom-up) into the surface, upright; a 4-bit surface takes
// the left pixel in the low nibble, and an odd width leaves the last high nibble 0.
void WriteIndexRows(const DDSURFACEDESC2& locked, const BYTE* indices, LONG stride, LONG width, LONG height,
                    bool pal4) {
    ForEachUprightRow(locked, height, [&](BYTE* out, LONG row) {
        const BYTE* in = indices + static_cast<std::ptrdiff_t>(row) * stride;
        if (!pal4) {
            std::memcpy(out, in, static_cast<std::size_t>(width));
            return;
        }
        for (LONG j = 0; j < (width + 1) / 2; ++j) {
            const BYTE right = (2 * j + 1 < width) ? in[2 * j + 1] : 0;
            out[j] = static_cast<BYTE>((right << 4) | (in[2 * j] & 0x0F));
        }
    });
}

// A picture already of indices: its 4-bit rows store the left pixel in the high nibble, so the nibbles swap.
void WritePackedIndexRows(const DDSURFACEDESC2& locked, const BITMAP* image, bool pal4) {
    const LONG width = image->bmWidth, height = image->bmHeight;
    ForEachUprightRow(locked, height, [&](BYTE* out, LONG row) {
        const BYTE* in =
            static_cast<const BYTE*>(image->bmBits) + static_cast<std::ptrdiff_t>(row) * image->bmWidthBytes;
        if (pal4) {
            for (LONG j = 0; j < (width + 1) / 2; ++j) out[j] = static_cast<BYTE>((in[j] >> 4) | (in[j] << 4));
        } else {
            std::memcpy(out, in, static_cast<std::size_t>(width));
        }
    });
}

bool WritePalettised(const DDSURFACEDESC2& locked, const BITMAP* image, const PALETTEENTRY* palette, int colourCount) {
    const bool pal4 = (locked.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED4) != 0;
    const LONG width = image->bmWidth, height = image->bmHeight;
    if (image->bmBitsPixel == 24) {
        std::unique_ptr<BYTE, FreeDeleter> indices(
            static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))));
        if (indices == nullptr || !MapBitmapToPalette(image, palette, colourCount, indices.get())) {
            ToolkitLog("CopyBitmapToPALSurface : Not enough memory\n");
            return false;
        }
        WriteIndexRows(locked, indices.get(), width, width, height, pal4);
        return true;
    }
    if ((pal4 && image->bmBitsPixel == 4) || (!pal4 && image->bmBitsPixel == 8)) {
        WritePackedIndexRows(locked, image, pal4);
        return true;
    }
    // An index image of the other depth has no defined mapping onto this surface.
    ToolkitLog("CopyBitmapToPALSurface : Bitmap depth does not match the palettised format\n");
    return false;
}

}  // namespace

int CopyBitmapToPALSurface(IDirectDrawSurface7* surface, const BITMAP* image, const PALETTEENTRY* palette,
                           int colourCount) {
    DDSURFACEDESC2 desc;
    if (!SurfaceMatchesBitmap("CopyBitmapToPALSurface", surface, image, &desc)) return 0;
    if (image->bmBitsPixel == 24 && palette == nullptr) {
        ToolkitLog("CopyBitmapToPALSurface : A palette must be specified if the source bitmap is 24 bits\n");
        return 0;
    }
    constexpr SurfaceLockTexts texts{"CopyBitmapToPALSurface : Failed to lock texture surface\n",
                                     "CopyBitmapToPALSurface : Unlock() failed.\n"};
    return WriteLockedSurface(surface, 0, texts, [&](const DDSURFACEDESC2& locked) {
        return WritePalettised(locked, image, palette, colourCount);
    });
}
