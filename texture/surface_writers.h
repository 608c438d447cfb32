// Writers of a 24-bit toolkit image into a texture surface, one per family of formats. Surface row k
// receives image row bmHeight − 1 − k (the image is stored bottom-up), except the custom "0888" format.
// Each returns 1 on success, 0 on failure (logged) with the surface unlocked.
#pragma once

#include "platform/api/ddraw.h"

int CopyBitmapToRGBASurface(IDirectDrawSurface7* surface, const BITMAP* image, const BITMAP* translucency);
int CopyBitmapToPALSurface(IDirectDrawSurface7* surface, const BITMAP* image, const PALETTEENTRY* palette,
                           int colourCount);
int CopyBitmapToLuminanceSurface(IDirectDrawSurface7* surface, const BITMAP* image, const BITMAP* translucency);
int CopyBitmapToYUVSurface(IDirectDrawSurface7* surface, const BITMAP* image);
int CopyBitmapToDXTSurface(IDirectDraw7* directDraw, IDirectDrawSurface7* surface, const BITMAP* image,
                           const BITMAP* translucency);
int CopyBitmapToBumpMapSurface(IDirectDrawSurface7* surface, const BITMAP* image);

// Packs a 24-bit image (and, with a translucency image, its red byte as alpha) into locked memory of an
// 8-, 16- or 32-bit RGB format, upright: each channel is (value >> loss) << shift of the locked format.
// The memory must hold the image's size. False, with nothing written, for any other texel size.
bool PackBitmapToRGBA(const DDSURFACEDESC2& locked, const BITMAP* image, const BITMAP* translucency);

// The description of a texture surface of the image's size in `format`, with the given caps.
inline DDSURFACEDESC2 TextureSurfaceDesc(const BITMAP& image, const DDPIXELFORMAT& format, DWORD caps) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(image.bmWidth);
    desc.dwHeight = static_cast<DWORD>(image.bmHeight);
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = caps;
    return desc;
}

// The common prologue: true when the surface's size equals the image's (the description is filled); else
// "`writer` : Bitmap and surface dimensions do not match. Aborting copy." is logged.
bool SurfaceMatchesBitmap(const char* writer, IDirectDrawSurface7* surface, const BITMAP* image, DDSURFACEDESC2* desc);
// Pixel x of buffer row `row` of a 24-bit image.
inline const BYTE* ImagePixel(const BITMAP* image, LONG x, LONG row) {
    return static_cast<const BYTE*>(image->bmBits) + static_cast<std::ptrdiff_t>(row) * image->bmWidthBytes + 3 * x;
}
