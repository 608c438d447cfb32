// Upload of a finished texture into the memory the device textures from.
#include <cstring>

#include "platform/api/interface_ptr.h"
#include "texture/texture_format.h"
#include "texture/texture_toolkit.h"
#include "texture/toolkit_log.h"

namespace {

constexpr DWORD kMegabyte = 0x100000;
constexpr DWORD kShownInMegabytes = 4 * kMegabyte;  // free memory above this is shown in megabytes

// Asks for the base class, which depends on the FourCC alone, so the pixel format's other flags do
// not change the answer.
bool IsYuv(const DDPIXELFORMAT& format) { return ClassifyPixelFormat(format).base == FormatClass::YUV; }

// DirectDraw rejects a description whose dwSize is not set, so both requests and queries start
// from this one.
DDSURFACEDESC2 EmptyDescription() {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    return desc;
}

// Returns a fresh value each time, so a caller can add its own bits, as CubeFaces does, without
// changing the next query.
DDSCAPS2 TextureCaps() {
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE;
    return caps;
}

// The free texture memory before the upload; a warning (only) when the texture looks too large for it.
DWORD FreeTextureMemory(IDirectDraw7* directDraw, DWORD size) {
    DDSCAPS2 caps = TextureCaps();
    DWORD free = 0;
    // The total is not wanted, hence the null. The amount starts at 0 for a query that fails, and
    // the result goes only into log lines.
    if (FAILED(directDraw->GetAvailableVidMem(&caps, nullptr, &free))) {
        ToolkitLog("D3DTTextureUpload : GetAvailableVidMem() failed\n");
    } else if (free < size) {
        // Only a warning: the creation and the copy decide.
        ToolkitLog("D3DTTextureUpload : Not enough memory to store texture.\nFree texture memory=%d  Texture=%d\n",
                   static_cast<int>(free), static_cast<int>(size));
    }
    return free;
}

// The cube faces the source has (its own face and every attached one).
DWORD CubeFaces(IDirectDrawSurface7* source, const DDSURFACEDESC2& sourceDesc) {
    // The source counts as the positive X face, which its own description shows.
    // GetAttachedSurface finds only surfaces attached to it, so the other five are asked for one
    // by one, and a face that is not found is simply left out.
    DWORD faces = sourceDesc.ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP_POSITIVEX;
    for (DWORD face : {DDSCAPS2_CUBEMAP_NEGATIVEX, DDSCAPS2_CUBEMAP_POSITIVEY, DDSCAPS2_CUBEMAP_NEGATIVEY,
                       DDSCAPS2_CUBEMAP_POSITIVEZ, DDSCAPS2_CUBEMAP_NEGATIVEZ}) {
        DDSCAPS2 faceCaps = TextureCaps();
        faceCaps.dwCaps2 = DDSCAPS2_CUBEMAP | face;
        InterfacePtr<IDirectDrawSurface7> attached;
        if (SUCCEEDED(source->GetAttachedSurface(&faceCaps, attached.Receive())) && attached) faces |= face;
    }
    return faces;
}

// Where the copy goes: managed, video (or AGP) memory on a hardware device; system memory otherwise.
void PlaceTarget(DDSURFACEDESC2& desc, DWORD options, bool hardware, bool yuv, const D3DDEVICEDESC7& caps) {
    if (!hardware) {
        desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
        return;
    }
    if (options & (D3DTTEXTURE_MANAGE | D3DTTEXTURE_D3DMANAGE)) {
        if (!yuv) {
            desc.ddsCaps.dwCaps2 |=
                (options & D3DTTEXTURE_D3DMANAGE) ? DDSCAPS2_D3DTEXTUREMANAGE : DDSCAPS2_TEXTUREMANAGE;
            return;
        }
        ToolkitLog("D3DTTextureUpload : Can't set automatic texture management for a YUV texture.\n");
    }
    desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
    if ((options & D3DTTEXTURE_FORCE_AGP) && (caps.dwDevCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM))
        desc.ddsCaps.dwCaps |= DDSCAPS_NONLOCALVIDMEM;
}

DDSURFACEDESC2 TargetDescription(const DDSURFACEDESC2& sourceDesc, DWORD faces) {
    DDSURFACEDESC2 desc = EmptyDescription();
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = sourceDesc.dwWidth;
    desc.dwHeight = sourceDesc.dwHeight;
    desc.ddpfPixelFormat = sourceDesc.ddpfPixelFormat;
    // With DDSCAPS_ALLOCONLOAD the memory is taken when the texture is loaded, so a successful
    // CreateSurface does not yet prove that it fits.
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD;
    if (sourceDesc.ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP) {
        desc.ddsCaps.dwCaps |= DDSCAPS_COMPLEX;
        desc.ddsCaps.dwCaps2 |= DDSCAPS2_CUBEMAP | faces;
    }
    return desc;
}

// Both surfaces share one palette object. SetPalette takes its own reference, so the local one can
// go at the end of this function.
bool CopyPalette(IDirectDrawSurface7* source, IDirectDrawSurface7* target) {
    InterfacePtr<IDirectDrawPalette> palette;
    if (FAILED(source->GetPalette(palette.Receive())) || !palette) {
        ToolkitLog("D3DTTextureUpload : GetPalette() failed\n");
        return false;
    }
    if (FAILED(target->SetPalette(palette.Get()))) {
        ToolkitLog("D3DTTextureUpload : SetPalette() failed\n");
        return false;
    }
    return true;
}

void LogPlacement(IDirectDraw7* directDraw, IDirectDrawSurface7* target, DWORD freeBefore) {
    // The placement is read back from the finished surface, since the request alone does not tell
    // local video memory from AGP.
    DDSURFACEDESC2 targetDesc = EmptyDescription();
    target->GetSurfaceDesc(&targetDesc);
    DDSCAPS2 caps = TextureCaps();
    DWORD freeAfter = 0;
    directDraw->GetAvailableVidMem(&caps, nullptr, &freeAfter);
    // Eviction or management can leave more free memory afterwards: that counts as nothing used.
    const DWORD used = freeBefore >= freeAfter ? freeBefore - freeAfter : 0;
    // Exactly 4 MB is still shown as 4096.0K, while 6 MB is shown as 6.0Megs.
    const bool megs = freeAfter > kShownInMegabytes;
    ToolkitLog("D3DTTextureUpload : Texture loaded in %s memory (%.1fK, %.1f%s remaining)\n",
               (targetDesc.ddsCaps.dwCaps & DDSCAPS_NONLOCALVIDMEM) ? "AGP" : "LOCAL VIDEO", used / 1024.0,
               megs ? freeAfter / static_cast<double>(kMegabyte) : freeAfter / 1024.0, megs ? "Megs" : "K");
}

// The device's description; false (logged) for a hardware device that cannot texture at all.
bool DeviceTextures(IDirect3DDevice7* device, D3DDEVICEDESC7& caps, bool& hardware) {
    // Cleared first, so that if the query fills nothing in, the device is taken as software and
    // the copy goes to system memory.
    std::memset(&caps, 0, sizeof caps);
    device->GetCaps(&caps);
    hardware = caps.deviceGUID == IID_IDirect3DTnLHalDevice || caps.deviceGUID == IID_IDirect3DHALDevice;
    if (hardware && (caps.dwDevCaps & (D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY)) == 0) {
        ToolkitLog("D3D device does not support texturing\n");
        return false;
    }
    return true;
}

}  // namespace

int D3DTTextureUpload(IDirectDraw7* directDraw, IDirect3DDevice7* device, IDirectDrawSurface7* source, DWORD options,
                      IDirectDrawSurface7** texture) {
    if (texture != nullptr) *texture = nullptr;  // on every failure
    if (directDraw == nullptr || device == nullptr || source == nullptr || texture == nullptr) {
        ToolkitLog("D3DTTextureUpload : Bad parameters\n");
        return 0;
    }
    // The option word may come straight from the caller, so the precedence of the two management
    // bits is applied here as well.
    if (options & D3DTTEXTURE_MANAGE) options &= ~D3DTTEXTURE_D3DMANAGE;
    if ((options & (D3DTTEXTURE_MANAGE | D3DTTEXTURE_D3DMANAGE)) && (options & D3DTTEXTURE_FORCE_AGP)) {
        ToolkitLog("D3DTTextureUpload : Cannot force AGP texturing when texture management is used\n");
        // Cleared before the format is known, so a YUV texture asked for with both management and
        // AGP goes to video memory without the AGP flag.
        options &= ~D3DTTEXTURE_FORCE_AGP;
    }
    D3DDEVICEDESC7 caps;
    bool hardware = false;
    if (!DeviceTextures(device, caps, hardware)) return 0;
    DDSURFACEDESC2 sourceDesc = EmptyDescription();
    if (FAILED(source->GetSurfaceDesc(&sourceDesc))) {
        ToolkitLog("D3DTTextureUpload : GetSurfaceDesc() failed\n");
        return 0;
    }
    // A reference into sourceDesc, which therefore has to stay unchanged until the load is done.
    const DDPIXELFORMAT& format = sourceDesc.ddpfPixelFormat;
    const bool mipmapped = (sourceDesc.ddsCaps.dwCaps & DDSCAPS_MIPMAP) != 0;
    const DWORD freeBefore = FreeTextureMemory(
        directDraw, EstimateTextureBytes(format.dwRGBBitCount, sourceDesc.dwWidth, sourceDesc.dwHeight, mipmapped));

    // Serves twice: it tells CreateSurface which faces to make and Load which faces to copy. It is
    // 0 for a texture that is not a cube map.
    const DWORD faces = (sourceDesc.ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP) ? CubeFaces(source, sourceDesc) : 0;
    DDSURFACEDESC2 desc = TargetDescription(sourceDesc, faces);
    PlaceTarget(desc, options, hardware, IsYuv(format), caps);
    if (mipmapped) desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    InterfacePtr<IDirectDrawSurface7> target;
    if (FAILED(directDraw->CreateSurface(&desc, target.Receive(), nullptr)) || !target) {
        ToolkitLog("D3DTTextureUpload : CreateSurface() failed\n");
        return 0;
    }
    // Indexed texels mean nothing without their colours, and Load is not relied on to bring the
    // palette along, so it is attached first.
    if ((format.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) && !CopyPalette(source, target.Get()))
        return 0;
    // The null point and rectangle ask for the whole texture.
    if (FAILED(device->Load(target.Get(), nullptr, source, nullptr, faces))) {
        ToolkitLog("D3DTTextureUpload : Load() failed\n");
        return 0;
    }
    // Only for hardware, because the log line knows just two places, AGP and local video memory,
    // and a software target lies in system memory.
    if (hardware) LogPlacement(directDraw, target.Get(), freeBefore);
    *texture = target.Detach();
    return 1;
}
