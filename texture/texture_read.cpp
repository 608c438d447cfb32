// The read pipeline: picture (and translucency) in, texture surface with its palette and mipmaps out.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "texture/bitmap_file.h"
#include "texture/surface_writers.h"
#include "texture/texture_format.h"
#include "texture/texture_toolkit.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

namespace {

bool IsHardwareDevice(IDirect3DDevice7* device, D3DDEVICEDESC7* caps) {
    std::memset(caps, 0, sizeof *caps);
    if (FAILED(device->GetCaps(caps))) return false;
    return caps->deviceGUID == IID_IDirect3DTnLHalDevice || caps->deviceGUID == IID_IDirect3DHALDevice;
}

BITMAP EmptyImage(LONG width, LONG height) {
    BITMAP image{};
    image.bmType = 0;
    image.bmWidth = width;
    image.bmHeight = height;
    image.bmPlanes = 1;
    image.bmBitsPixel = 24;
    return image;
}

// Everything a level's writer needs besides the surface.
struct WriteContext {
    FormatClass formatClass;
    IDirectDraw7* directDraw;
    const PALETTEENTRY* palette;
    int colourCount;
};

int WriteLevel(const WriteContext& c, IDirectDrawSurface7* surface, const BITMAP* colour, const BITMAP* alpha) {
    switch (c.formatClass) {
        case FormatClass::RGBA: return CopyBitmapToRGBASurface(surface, colour, alpha);
        case FormatClass::PAL4:
        case FormatClass::PAL8: return CopyBitmapToPALSurface(surface, colour, c.palette, c.colourCount);
        case FormatClass::Luminance: return CopyBitmapToLuminanceSurface(surface, colour, alpha);
        case FormatClass::BumpMap: return CopyBitmapToBumpMapSurface(surface, colour);
        case FormatClass::YUV: return CopyBitmapToYUVSurface(surface, colour);
        case FormatClass::DXT: return CopyBitmapToDXTSurface(c.directDraw, surface, colour, alpha);
    }
    return 0;
}

void ReleaseTexture(IDirectDrawSurface7** texture) {
    if (*texture != nullptr) (*texture)->Release();
    *texture = nullptr;
}

// Fills the mipmap levels below the top with the box filter. The images of at most two levels below
// the top exist at once.
int WriteBoxMipmaps(const WriteContext& c, MipmapMethod method, BITMAP* colour, BITMAP* alpha,
                    IDirectDrawSurface7** texture) {
    const LONG smaller = std::min(colour->bmWidth, colour->bmHeight);
    if (smaller == 1) {
        ToolkitLog("D3DTTextureReadBMP : No MIPMap level needed for a texture size of 1\n");
        return 1;
    }
    int levels = 0;
    while ((1L << (levels + 1)) <= smaller) ++levels;

    BITMAP current = *colour, currentAlpha = alpha != nullptr ? *alpha : BITMAP{};
    bool currentOwned = false;  // the top level's images belong to the caller
    IDirectDrawSurface7* currentSurface = *texture;
    auto freeCurrent = [&] {
        if (currentOwned) {
            FreeBitmapBits(&current);
            FreeBitmapBits(&currentAlpha);
        }
        if (currentSurface != *texture) currentSurface->Release();
    };

    for (int k = 1; k <= levels; ++k) {
        BITMAP next = EmptyImage(std::max<LONG>(1, current.bmWidth / 2), std::max<LONG>(1, current.bmHeight / 2));
        next.bmType = current.bmType;
        next.bmPlanes = current.bmPlanes;
        next.bmBitsPixel = current.bmBitsPixel;
        next.bmWidthBytes = AlignedStride(next.bmWidth);
        BITMAP nextAlpha = next;
        next.bmBits = AllocateBitmapBits(next.bmWidthBytes, next.bmHeight);
        nextAlpha.bmBits = alpha != nullptr ? AllocateBitmapBits(nextAlpha.bmWidthBytes, nextAlpha.bmHeight) : nullptr;
        if (next.bmBits == nullptr || (alpha != nullptr && nextAlpha.bmBits == nullptr)) {
            ToolkitLog("D3DTTextureReadBMP : Not enough memory to allocate bitmap\n");
            FreeBitmapBits(&next);
            FreeBitmapBits(&nextAlpha);
            freeCurrent();
            ReleaseTexture(texture);
            return 0;
        }
        const BITMAP* curA = alpha != nullptr ? &currentAlpha : nullptr;
        BITMAP* nextA = alpha != nullptr ? &nextAlpha : nullptr;
        const int filtered = method == MipmapMethod::Box4x4 ? CreateNextMipmapLevel4x4(&current, curA, &next, nextA)
                                                            : CreateNextMipmapLevel2x2(&current, curA, &next, nextA);
        if (!filtered) {
            ToolkitLog(method == MipmapMethod::Box4x4 ? "D3DTTextureReadBMP : CreateNextMipmapLevel4x4() failed.\n"
                                                      : "D3DTTextureReadBMP : CreateNextMipmapLevel2x2() failed.\n");
            FreeBitmapBits(&next);
            FreeBitmapBits(&nextAlpha);
            freeCurrent();
            ReleaseTexture(texture);
            return 0;
        }
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface7* nextSurface = nullptr;
        if (FAILED(currentSurface->GetAttachedSurface(&caps, &nextSurface)) || nextSurface == nullptr) {
            ToolkitLog("D3DTTextureReadBMP : Failed to get mipmap level %d.\n", k);
            FreeBitmapBits(&next);
            FreeBitmapBits(&nextAlpha);
            freeCurrent();
            ReleaseTexture(texture);
            return 0;
        }
        const int written = WriteLevel(c, nextSurface, &next, nextA);
        freeCurrent();
        current = next;
        currentAlpha = nextAlpha;
        currentOwned = true;
        currentSurface = nextSurface;
        if (!written) {
            ToolkitLog("D3DTTextureReadBMP : Failed to copy bitmap onto mipmap level %d\n", k);
            freeCurrent();
            ReleaseTexture(texture);
            return 0;
        }
    }
    freeCurrent();
    return 1;
}

}  // namespace

int D3DTTextureReadBMP(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name,
                       D3DTTranslucency translucency, int width, int height, DWORD options, DDPIXELFORMAT* pixelFormat,
                       IDirectDrawSurface7** texture) {
    if (directDraw == nullptr || device == nullptr || name == nullptr || pixelFormat == nullptr || texture == nullptr) {
        ToolkitLog("D3DTTextureReadBMP : Bad parameters\n");
        return 0;
    }
    options = NormaliseTextureOptions(options);
    MipmapMethod method = MipmapMethodOf(options);
    const int fourierOrder = FourierOrderOf(options);
    const bool dither = (options & D3DTTEXTURE_DITHER) != 0;
    const bool removeBleeding = (options & D3DTTEXTURE_KEEP_COLOUR_BLEEDING) == 0;
    const bool computePalette = (options & D3DTTEXTURE_FIXED_PALETTE) == 0;
    const bool manage = (options & D3DTTEXTURE_MANAGE) != 0;
    const bool d3dManage = (options & D3DTTEXTURE_D3DMANAGE) != 0;
    bool keyColour = (options & D3DTTEXTURE_KEY_COLOUR) != 0;

    const FormatClassification format = ClassifyPixelFormat(*pixelFormat);
    if (!format.known) {
        ToolkitLog("D3DTTextureReadBMP : Unknown FOURCC code\n");
        return 0;
    }
    if (format.custom0888) ToolkitLog("\nD3DTTextureReadBMP : Using custom 888 FOURCC format\n");
    if (keyColour && !format.translucent) {
        ToolkitLog("D3DTTextureReadBMP : You must use a translucent format if a key color is specified\n");
        keyColour = false;  // from here on the argument is a picture name
    }
    const FormatClass formatClass = format.resolved;
    if (method == MipmapMethod::Fourier && formatClass != FormatClass::RGBA) {
        ToolkitLog(
            "D3DTTextureReadBMP : Can't use Fourier MIPMapping with non-RGBA format.\n"
            "D3DTTextureReadBMP : Using 2 by 2 box filter instead\n");
        method = MipmapMethod::Box2x2;
    }
    if (translucency != nullptr && !format.translucent) {
        ToolkitLog("D3DTTextureReadBMP : Select a translucent format for a translucent texture!\n");
        return 0;
    }
    const bool palettised = formatClass == FormatClass::PAL4 || formatClass == FormatClass::PAL8;
    if (palettised && translucency != nullptr) {
        ToolkitLog("D3DTTextureReadBMP : Can't use a translucent bitmap with a palettised format\n");
        return 0;
    }
    BYTE redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    if (formatClass == FormatClass::RGBA || formatClass == FormatClass::Luminance ||
        formatClass == FormatClass::BumpMap)
        GetPixelFormatInfo(pixelFormat, &redBits, &greenBits, &blueBits, &alphaBits);

    BITMAP colour = EmptyImage(width, height);
    PALETTEENTRY palette[256] = {};
    int colourCount = 0;
    if (!GetRGBBitmapFromBMP(name, &colour, palette, &colourCount)) {
        ToolkitLog("D3DTTextureReadBMP : GetRGBBitmapFromBMP() failed\n");
        return 0;
    }
    if (colourCount == 256 && formatClass == FormatClass::PAL4) colourCount = 0;

    const bool hasTranslucency = keyColour || translucency != nullptr;
    BITMAP alpha = EmptyImage(colour.bmWidth, colour.bmHeight);
    if (keyColour) {
        const DWORD key = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(translucency)) & 0xFFFFFF;
        alpha.bmWidthBytes = colour.bmWidthBytes;
        alpha.bmBits =
            std::calloc(static_cast<std::size_t>(alpha.bmWidthBytes), static_cast<std::size_t>(alpha.bmHeight));
        if (alpha.bmBits == nullptr) {
            ToolkitLog("D3DTTextureReadBMP : Not enough memory\n");
            FreeBitmapBits(&colour);
            return 0;
        }
        for (LONG row = 0; row < colour.bmHeight; ++row)
            for (LONG x = 0; x < colour.bmWidth; ++x) {
                const BYTE* p = ImagePixel(&colour, x, row);
                const DWORD value = (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[0];
                if (value != key) const_cast<BYTE*>(ImagePixel(&alpha, x, row))[2] = 255;
            }
    } else if (translucency != nullptr) {
        if (!GetRGBBitmapFromBMP(translucency, &alpha, nullptr, nullptr)) {
            ToolkitLog("D3DTTextureReadBMP : GetRGBBitmapFromBMP() failed\n");
            FreeBitmapBits(&colour);
            return 0;
        }
    }
    BITMAP* alphaImage = hasTranslucency ? &alpha : nullptr;
    auto freePictures = [&] {
        FreeBitmapBits(&colour);
        FreeBitmapBits(&alpha);
    };

    const DWORD bitsPerPixel = EstimateBitsPerPixel(formatClass, redBits + greenBits + blueBits + alphaBits);
    const DWORD estimate = EstimateTextureBytes(bitsPerPixel, static_cast<DWORD>(colour.bmWidth),
                                                static_cast<DWORD>(colour.bmHeight), method != MipmapMethod::None);
    const std::string formatName =
        FormatName(*pixelFormat, formatClass, format.custom0888, redBits, greenBits, blueBits, alphaBits);
    ToolkitLog("\nD3DTTextureReadBMP : Loading %s%s(%u*%u%s %s %.1fK\n", name, format.translucent ? "(T) " : " ",
               static_cast<unsigned>(colour.bmWidth), static_cast<unsigned>(colour.bmHeight),
               method != MipmapMethod::None ? " M)" : ")", formatName.c_str(), estimate / 1024.0);

    if (palettised && colourCount == 0) {
        if (computePalette) {
            ToolkitLog("D3DTTextureReadBMP : Computing palette...\n");
            colourCount = ColourQuantizer(&colour, formatClass == FormatClass::PAL4 ? 16 : 256, palette);
        }
        // A quantizer that could not work leaves the fixed palette rather than an empty one.
        if (!computePalette || colourCount <= 0) colourCount = FillFixedPalette(formatClass, palette);
    }

    D3DDEVICEDESC7 caps;
    const bool hardware = IsHardwareDevice(device, &caps);
    if (method != MipmapMethod::None && (caps.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_MIPNEAREST) == 0) {
        ToolkitLog("D3DTTextureReadBMP : 3D Device does not support MIPMapping : MIPMapping turned OFF\n");
        method = MipmapMethod::None;
    }
    if (colour.bmWidth != colour.bmHeight) {
        if (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) {
            ToolkitLog("D3DTTextureReadBMP : Device does not support rectangular textures\n");
            freePictures();
            return 0;
        }
        if (method == MipmapMethod::Fourier) {
            ToolkitLog("D3DTTextureReadBMP : Fourier MIPMapping requires SQUARE textures.\n");
            ToolkitLog("D3DTTextureReadBMP : Using 2x2 MIPMapping instead.\n");
            method = MipmapMethod::Box2x2;
        }
    }
    const DWORD w = static_cast<DWORD>(colour.bmWidth), h = static_cast<DWORD>(colour.bmHeight);
    if (w < caps.dwMinTextureWidth || w > caps.dwMaxTextureWidth || h < caps.dwMinTextureHeight ||
        h > caps.dwMaxTextureHeight) {
        ToolkitLog("D3DTTextureReadBMP : This device does not support this texture size.\n");
        freePictures();
        return 0;
    }
    if (dither && formatClass == FormatClass::RGBA) {
        if (pixelFormat->dwRGBBitCount <= 16) {
            ToolkitLog("D3DTTextureReadBMP : Dithering texture\n");
            DitherBitmap(colour.bmWidth, colour.bmHeight, pixelFormat, &colour, alphaImage);
        } else {
            ToolkitLog("D3DTTextureReadBMP : No need to dither 24 or 32 bits textures\n");
        }
    }
    if (hasTranslucency && removeBleeding) {
        ToolkitLog("D3DTTextureReadBMP : Eliminating 'Color Bleeding'...\n");
        ComputeTransparentPixels(&colour, &alpha);
    }

    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = w;
    desc.dwHeight = h;
    desc.ddpfPixelFormat = *pixelFormat;
    desc.ddsCaps.dwCaps =
        format.custom0888 ? DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY : DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    if (hardware && formatClass != FormatClass::YUV) {
        if (d3dManage) {
            desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
            desc.ddsCaps.dwCaps2 = DDSCAPS2_D3DTEXTUREMANAGE;
        } else if (manage) {
            desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
            desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
        }
    }
    if (method != MipmapMethod::None) desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    *texture = nullptr;
    if (FAILED(directDraw->CreateSurface(&desc, texture, nullptr)) || *texture == nullptr) {
        ToolkitLog("D3DTTextureReadBMP : Failed to create system memory surface\n");
        *texture = nullptr;
        freePictures();
        return 0;
    }

    if (palettised) {
        IDirectDrawPalette* ddPalette = nullptr;
        const DWORD paletteCaps = formatClass == FormatClass::PAL4 ? DDPCAPS_4BIT : DDPCAPS_8BIT | DDPCAPS_ALLOW256;
        if (FAILED(directDraw->CreatePalette(paletteCaps, palette, &ddPalette, nullptr)) || ddPalette == nullptr) {
            ToolkitLog("D3DTTextureReadBMP : CreatePalette() failed\n");
            ReleaseTexture(texture);
            freePictures();
            return 0;
        }
        const HRESULT attached = (*texture)->SetPalette(ddPalette);
        ddPalette->Release();  // the surface holds its own reference
        if (FAILED(attached)) {
            ToolkitLog("D3DTTextureReadBMP : SetPalette() failed\n");
            ReleaseTexture(texture);
            freePictures();
            return 0;
        }
    }

    const WriteContext context{formatClass, directDraw, palette, colourCount};
    if (!WriteLevel(context, *texture, &colour, alphaImage)) {
        ToolkitLog("D3DTTextureReadBMP : Failed to convert bitmap to texture surface\n");
        ReleaseTexture(texture);
        freePictures();
        return 0;
    }
    if (method == MipmapMethod::Fourier) {
        if (!CreateFourierMipmapLevels(directDraw, device, &colour, alphaImage, *texture, fourierOrder)) {
            ToolkitLog("D3DTTextureReadBMP : CreateFourierMipmapLevels() failed.\n");
            ReleaseTexture(texture);
            freePictures();
            return 0;
        }
    } else if (method != MipmapMethod::None) {
        if (!WriteBoxMipmaps(context, method, &colour, alphaImage, texture)) {
            freePictures();
            return 0;
        }
    }
    freePictures();
    return 1;
}

int D3DTTextureLoadBMP(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name,
                       D3DTTranslucency translucency, int width, int height, DWORD options, DDPIXELFORMAT* pixelFormat,
                       IDirectDrawSurface7** texture) {
    IDirectDrawSurface7* local = nullptr;
    if (!D3DTTextureReadBMP(directDraw, device, name, translucency, width, height, options, pixelFormat,
                            texture != nullptr ? &local : nullptr)) {
        ToolkitLog("D3DTTextureLoadBMP : Failed in D3DTTextureReadBMP()\n");
        if (local != nullptr) local->Release();
        return 0;
    }
    D3DDEVICEDESC7 caps;
    const bool hardware = IsHardwareDevice(device, &caps);
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    local->GetSurfaceDesc(&desc);
    const DWORD fourCC = (desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) ? desc.ddpfPixelFormat.dwFourCC : 0;
    if ((options & (D3DTTEXTURE_MANAGE | D3DTTEXTURE_D3DMANAGE)) && (fourCC == FOURCC_UYVY || fourCC == FOURCC_YUY2)) {
        ToolkitLog("D3DTTextureUpload :  Cannot use automatic texture management for a YUV texture.\n");
        options &= ~(D3DTTEXTURE_MANAGE | D3DTTEXTURE_D3DMANAGE);
    }
    if (!hardware || (options & (D3DTTEXTURE_MANAGE | D3DTTEXTURE_D3DMANAGE))) {
        *texture = local;
        return 1;
    }
    if (!D3DTTextureUpload(directDraw, device, local, options, texture)) {
        ToolkitLog("D3DTTextureLoadBMP : Failed in D3DTTextureUpload()\n");
        local->Release();
        return 0;
    }
    local->Release();
    return 1;
}
