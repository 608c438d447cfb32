/*
 * Fills a compressed texture surface without encoding any blocks here. The picture and its
 * optional translucency are packed into a temporary 32-bit system-memory surface by the RGBA
 * writer, and a blit from there onto the target does the format conversion. The steps depend on
 * each other in that order, so the first failure is logged and ends the copy with 0.
 */
#include <cstring>

#include "platform/api/interface_ptr.h"
#include "texture/surface_writers.h"
#include "texture/toolkit_log.h"

namespace {

// A 32-bit system-memory surface of the image's size: the compressor reads it when blitted onto the target.
DDSURFACEDESC2 StagingDescription(const BITMAP* image, bool withAlpha) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(image->bmWidth);
    desc.dwHeight = static_cast<DWORD>(image->bmHeight);
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    DDPIXELFORMAT& format = desc.ddpfPixelFormat;
    format.dwSize = sizeof(DDPIXELFORMAT);
    format.dwFlags = withAlpha ? DDPF_RGB | DDPF_ALPHAPIXELS : DDPF_RGB;
    format.dwRGBBitCount = 32;
    format.dwRBitMask = 0x00FF0000;
    format.dwGBitMask = 0x0000FF00;
    format.dwBBitMask = 0x000000FF;
    // The alpha mask has to agree with DDPF_ALPHAPIXELS above. With a translucency picture a texel
    // is laid out as 0xAARRGGBB; without one the top byte belongs to no channel.
    format.dwRGBAlphaBitMask = withAlpha ? 0xFF000000 : 0;
    return desc;
}

}  // namespace

int CopyBitmapToDXTSurface(IDirectDraw7* directDraw, IDirectDrawSurface7* surface, const BITMAP* image,
                           const BITMAP* translucency) {
    if (directDraw == nullptr || surface == nullptr || image == nullptr) {
        ToolkitLog("CopyBitmapToDXTSurface : Failed to create system memory surface\n");
        return 0;
    }
    DDSURFACEDESC2 desc = StagingDescription(image, translucency != nullptr);
    InterfacePtr<IDirectDrawSurface7> staging;
    if (FAILED(directDraw->CreateSurface(&desc, staging.Receive(), nullptr)) || !staging) {
        ToolkitLog("CopyBitmapToDXTSurface : Failed to create system memory surface\n");
        return 0;
    }
    if (!CopyBitmapToRGBASurface(staging.Get(), image, translucency)) {
        ToolkitLog("CopyBitmapToDXTSurface : Failed to copy bitmap to system memory surface\n");
        return 0;
    }
    // Null rectangles stand for the whole of both surfaces, and DDBLT_WAIT keeps trying while the
    // blitter is busy instead of failing at once.
    if (FAILED(surface->Blt(nullptr, staging.Get(), nullptr, DDBLT_WAIT, nullptr))) {
        ToolkitLog("CopyBitmapToDXTSurface : Blt() failed\n");
        return 0;
    }
    return 1;
}
