// Upload of a finished texture into the memory the device textures from.
#include <cstring>

#include "texture/texture_format.h"
#include "texture/texture_toolkit.h"
#include "texture/toolkit_log.h"

namespace {

bool IsYuv(const DDPIXELFORMAT& format) {
    return (format.dwFlags & DDPF_FOURCC) && (format.dwFourCC == FOURCC_UYVY || format.dwFourCC == FOURCC_YUY2);
}

void Fail(IDirectDrawSurface7** texture, IDirectDrawSurface7* target = nullptr) {
    if (target != nullptr) target->Release();
    if (texture != nullptr) *texture = nullptr;
}

}  // namespace

int D3DTTextureUpload(IDirectDraw7* directDraw, IDirect3DDevice7* device, IDirectDrawSurface7* source, DWORD options,
                      IDirectDrawSurface7** texture) {
    if (directDraw == nullptr || device == nullptr || source == nullptr || texture == nullptr) {
        ToolkitLog("D3DTTextureUpload : Bad parameters\n");
        Fail(texture);
        return 0;
    }
    if (options & D3DTTEXTURE_MANAGE) options &= ~D3DTTEXTURE_D3DMANAGE;
    if ((options & (D3DTTEXTURE_MANAGE | D3DTTEXTURE_D3DMANAGE)) && (options & D3DTTEXTURE_FORCE_AGP)) {
        ToolkitLog("D3DTTextureUpload : Cannot force AGP texturing when texture management is used\n");
        options &= ~D3DTTEXTURE_FORCE_AGP;
    }

    D3DDEVICEDESC7 caps;
    std::memset(&caps, 0, sizeof caps);
    device->GetCaps(&caps);
    const bool hardware = caps.deviceGUID == IID_IDirect3DTnLHalDevice || caps.deviceGUID == IID_IDirect3DHALDevice;
    if (hardware && (caps.dwDevCaps & (D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY)) == 0) {
        ToolkitLog("D3D device does not support texturing\n");
        Fail(texture);
        return 0;
    }

    DDSURFACEDESC2 sourceDesc;
    std::memset(&sourceDesc, 0, sizeof sourceDesc);
    sourceDesc.dwSize = sizeof sourceDesc;
    if (FAILED(source->GetSurfaceDesc(&sourceDesc))) {
        ToolkitLog("D3DTTextureUpload : GetSurfaceDesc() failed\n");
        Fail(texture);
        return 0;
    }
    const bool mipmapped = (sourceDesc.ddsCaps.dwCaps & DDSCAPS_MIPMAP) != 0;
    const bool palettised = (sourceDesc.ddpfPixelFormat.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
    const bool yuv = IsYuv(sourceDesc.ddpfPixelFormat);

    const DWORD size = EstimateTextureBytes(sourceDesc.ddpfPixelFormat.dwRGBBitCount, sourceDesc.dwWidth,
                                            sourceDesc.dwHeight, mipmapped);
    DDSCAPS2 textureCaps{};
    textureCaps.dwCaps = DDSCAPS_TEXTURE;
    DWORD freeBefore = 0;
    if (FAILED(directDraw->GetAvailableVidMem(&textureCaps, nullptr, &freeBefore))) {
        ToolkitLog("D3DTTextureUpload : GetAvailableVidMem() failed\n");
    } else if (freeBefore < size) {
        // Only a warning: the creation and the copy decide.
        ToolkitLog("D3DTTextureUpload : Not enough memory to store texture.\nFree texture memory=%d  Texture=%d\n",
                   static_cast<int>(freeBefore), static_cast<int>(size));
    }

    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = sourceDesc.dwWidth;
    desc.dwHeight = sourceDesc.dwHeight;
    desc.ddpfPixelFormat = sourceDesc.ddpfPixelFormat;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD;

    DWORD faces = 0;
    if (sourceDesc.ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP) {
        faces = sourceDesc.ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP_POSITIVEX;
        for (DWORD face : {DDSCAPS2_CUBEMAP_NEGATIVEX, DDSCAPS2_CUBEMAP_POSITIVEY, DDSCAPS2_CUBEMAP_NEGATIVEY,
                           DDSCAPS2_CUBEMAP_POSITIVEZ, DDSCAPS2_CUBEMAP_NEGATIVEZ}) {
            DDSCAPS2 faceCaps{};
            faceCaps.dwCaps = DDSCAPS_TEXTURE;
            faceCaps.dwCaps2 = DDSCAPS2_CUBEMAP | face;
            IDirectDrawSurface7* attached = nullptr;
            if (SUCCEEDED(source->GetAttachedSurface(&faceCaps, &attached)) && attached != nullptr) {
                faces |= face;
                attached->Release();
            }
        }
        desc.ddsCaps.dwCaps |= DDSCAPS_COMPLEX;
        desc.ddsCaps.dwCaps2 |= DDSCAPS2_CUBEMAP | faces;
    }

    if (hardware) {
        bool managed = false;
        if (options & (D3DTTEXTURE_MANAGE | D3DTTEXTURE_D3DMANAGE)) {
            if (yuv) {
                ToolkitLog("D3DTTextureUpload : Can't set automatic texture management for a YUV texture.\n");
            } else {
                desc.ddsCaps.dwCaps2 |=
                    (options & D3DTTEXTURE_D3DMANAGE) ? DDSCAPS2_D3DTEXTUREMANAGE : DDSCAPS2_TEXTUREMANAGE;
                managed = true;
            }
        }
        if (!managed) {
            desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
            if ((options & D3DTTEXTURE_FORCE_AGP) && (caps.dwDevCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM))
                desc.ddsCaps.dwCaps |= DDSCAPS_NONLOCALVIDMEM;
        }
    } else {
        desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    }
    if (mipmapped) desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;

    IDirectDrawSurface7* target = nullptr;
    if (FAILED(directDraw->CreateSurface(&desc, &target, nullptr)) || target == nullptr) {
        ToolkitLog("D3DTTextureUpload : CreateSurface() failed\n");
        Fail(texture);
        return 0;
    }
    if (palettised) {
        IDirectDrawPalette* palette = nullptr;
        if (FAILED(source->GetPalette(&palette)) || palette == nullptr) {
            ToolkitLog("D3DTTextureUpload : GetPalette() failed\n");
            Fail(texture, target);
            return 0;
        }
        palette->Release();  // the source keeps its own reference
        if (FAILED(target->SetPalette(palette))) {
            ToolkitLog("D3DTTextureUpload : SetPalette() failed\n");
            Fail(texture, target);
            return 0;
        }
    }
    if (FAILED(device->Load(target, nullptr, source, nullptr, faces))) {
        ToolkitLog("D3DTTextureUpload : Load() failed\n");
        Fail(texture, target);
        return 0;
    }
    *texture = target;
    if (!hardware) return 1;

    DDSURFACEDESC2 targetDesc;
    std::memset(&targetDesc, 0, sizeof targetDesc);
    targetDesc.dwSize = sizeof targetDesc;
    target->GetSurfaceDesc(&targetDesc);
    DWORD freeAfter = 0;
    directDraw->GetAvailableVidMem(&textureCaps, nullptr, &freeAfter);
    // Eviction or management can leave more free memory afterwards: that counts as nothing used.
    const DWORD used = freeBefore >= freeAfter ? freeBefore - freeAfter : 0;
    const bool megs = freeAfter > 0x400000;
    ToolkitLog("D3DTTextureUpload : Texture loaded in %s memory (%.1fK, %.1f%s remaining)\n",
               (targetDesc.ddsCaps.dwCaps & DDSCAPS_NONLOCALVIDMEM) ? "AGP" : "LOCAL VIDEO", used / 1024.0,
               megs ? freeAfter / 1048576.0 : freeAfter / 1024.0, megs ? "Megs" : "K");
    return 1;
}
