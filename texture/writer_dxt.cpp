#include <cstring>

#include "texture/surface_writers.h"
#include "texture/toolkit_log.h"

int CopyBitmapToDXTSurface(IDirectDraw7* directDraw, IDirectDrawSurface7* surface, const BITMAP* image,
                           const BITMAP* translucency) {
    if (directDraw == nullptr || surface == nullptr || image == nullptr) {
        ToolkitLog("CopyBitmapToDXTSurface : Failed to create system memory surface\n");
        return 0;
    }
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(image->bmWidth);
    desc.dwHeight = static_cast<DWORD>(image->bmHeight);
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = translucency != nullptr ? DDPF_RGB | DDPF_ALPHAPIXELS : DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 32;
    desc.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
    desc.ddpfPixelFormat.dwBBitMask = 0x000000FF;
    desc.ddpfPixelFormat.dwRGBAlphaBitMask = translucency != nullptr ? 0xFF000000 : 0;

    IDirectDrawSurface7* temporary = nullptr;
    if (FAILED(directDraw->CreateSurface(&desc, &temporary, nullptr)) || temporary == nullptr) {
        ToolkitLog("CopyBitmapToDXTSurface : Failed to create system memory surface\n");
        return 0;
    }
    if (!CopyBitmapToRGBASurface(temporary, image, translucency)) {
        ToolkitLog("CopyBitmapToDXTSurface : Failed to copy bitmap to system memory surface\n");
        temporary->Release();
        return 0;
    }
    if (FAILED(surface->Blt(nullptr, temporary, nullptr, DDBLT_WAIT, nullptr))) {
        ToolkitLog("CopyBitmapToDXTSurface : Blt() failed\n");
        temporary->Release();
        return 0;
    }
    temporary->Release();
    return 1;
}
