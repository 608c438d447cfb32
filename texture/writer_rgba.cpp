#include <algorithm>
#include <cstring>

#include "texture/surface_writers.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

bool SurfaceMatchesBitmap(IDirectDrawSurface7* surface, const BITMAP* image, DDSURFACEDESC2* desc) {
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    if (surface == nullptr || image == nullptr || FAILED(surface->GetSurfaceDesc(desc))) return false;
    return static_cast<LONG>(desc->dwWidth) == image->bmWidth && static_cast<LONG>(desc->dwHeight) == image->bmHeight;
}

int CopyBitmapToRGBASurface(IDirectDrawSurface7* surface, const BITMAP* image, const BITMAP* translucency) {
    DDSURFACEDESC2 desc;
    if (!SurfaceMatchesBitmap(surface, image, &desc)) {
        ToolkitLog("CopyBitmapToRGBASurface : Bitmap and surface dimensions do not match. Aborting copy.\n");
        return 0;
    }
    BYTE bits[4] = {}, shift[4] = {}, loss[4] = {};  // zero masks leave their shift unwritten
    GetPixelFormatInfo(&desc.ddpfPixelFormat, &bits[0], &bits[1], &bits[2], &bits[3], &shift[0], &shift[1], &shift[2],
                       &shift[3], &loss[0], &loss[1], &loss[2], &loss[3]);
    const DWORD selector = desc.ddpfPixelFormat.dwRGBBitCount + (translucency != nullptr ? 1 : 0);

    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, 0, nullptr))) {
        ToolkitLog("CopyBitmapToRGBASurface : Failed to lock texture surface\n");
        return 0;
    }
    BYTE* base = static_cast<BYTE*>(desc.lpSurface);
    const LONG width = image->bmWidth, height = image->bmHeight;

    if ((desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) && desc.ddpfPixelFormat.dwFourCC == FOURCC_0888) {
        const std::size_t bytes = std::min<std::size_t>(3 * static_cast<std::size_t>(width),
                                                        static_cast<std::size_t>(std::max<LONG>(desc.lPitch, 0)));
        for (LONG k = 0; k < height; ++k)
            std::memcpy(base + static_cast<std::ptrdiff_t>(k) * desc.lPitch, ImagePixel(image, 0, k), bytes);
        surface->Unlock(nullptr);
        return 1;
    }
    if (selector != 8 && selector != 9 && selector != 16 && selector != 17 && selector != 32 && selector != 33) {
        surface->Unlock(nullptr);
        ToolkitLog("CopyBitmapToRGBASurface : Unknown pixel format\n");
        return 0;
    }
    // Alpha goes in only where the format has alpha bits: OR-ing it into a format without them would
    // spoil the colour channels.
    const bool withAlpha = translucency != nullptr && bits[3] > 0;
    for (LONG k = 0; k < height; ++k) {
        const LONG row = height - 1 - k;
        BYTE* out = base + static_cast<std::ptrdiff_t>(k) * desc.lPitch;
        for (LONG x = 0; x < width; ++x) {
            const BYTE* p = ImagePixel(image, x, row);
            DWORD value = (static_cast<DWORD>(p[2] >> loss[0]) << shift[0]) |
                          (static_cast<DWORD>(p[1] >> loss[1]) << shift[1]) |
                          (static_cast<DWORD>(p[0] >> loss[2]) << shift[2]);
            if (withAlpha) value |= static_cast<DWORD>(ImagePixel(translucency, x, row)[2] >> loss[3]) << shift[3];
            switch (selector) {
                case 8:
                case 9: out[x] = static_cast<BYTE>(value); break;
                case 16:
                case 17: {
                    const WORD w = static_cast<WORD>(value);
                    std::memcpy(out + 2 * x, &w, 2);
                    break;
                }
                default: std::memcpy(out + 4 * x, &value, 4); break;
            }
        }
    }
    if (FAILED(surface->Unlock(nullptr))) {
        ToolkitLog("CopyBitmapToRGBASurface : Unlock() failed\n");
        return 0;
    }
    return 1;
}
