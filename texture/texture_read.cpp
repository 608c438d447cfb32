// The read pipeline: picture (and translucency) in, texture surface with its palette and mipmaps out, by the
// build steps of texture_build.h. Every picture, palette and surface has one owner here, so each refusal is a
// plain return.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/api/interface_ptr.h"
#include "texture/bitmap_file.h"
#include "texture/surface_writers.h"
#include "texture/texture_build.h"
#include "texture/texture_format.h"
#include "texture/texture_levels.h"
#include "texture/texture_toolkit.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

namespace {

// Keeps the key to its three colour bytes. Pixel values are put together from three bytes as well,
// so a key with higher bits set could never match.
constexpr DWORD kRgbMask = 0xFFFFFF;

// The caps are cleared first, so a failed query leaves zeros and the device counts as software.
// FitDevice then sees a largest texture size of 0 and refuses the picture.
bool IsHardwareDevice(IDirect3DDevice7* device, D3DDEVICEDESC7* caps) {
    std::memset(caps, 0, sizeof *caps);
    if (FAILED(device->GetCaps(caps))) return false;
    return caps->deviceGUID == IID_IDirect3DTnLHalDevice || caps->deviceGUID == IID_IDirect3DHALDevice;
}

// Describes a 24-bit picture that has no bits and no stride yet; the reader or the caller fills
// these in. A width and height of 0 ask the reader for the picture's own size.
BITMAP EmptyImage(LONG width, LONG height) {
    BITMAP image{};
    image.bmWidth = width;
    image.bmHeight = height;
    image.bmPlanes = 1;
    image.bmBitsPixel = 24;
    return image;
}

// What the option word asks for, once the stronger bits have overridden the weaker.
struct ReadOptions {
    MipmapMethod method;
    int fourierOrder;
    bool dither, removeBleeding, computePalette, manage, d3dManage;
};

// The values are listed in the member order of ReadOptions, so the two must change together. The
// colour-bleeding and palette bits switch something off: an option word of 0 removes bleeding and
// computes a palette. After normalisation manage and d3dManage are not both true.
ReadOptions ReadOptionsOf(DWORD options) {
    options = NormaliseTextureOptions(options);
    return {MipmapMethodOf(options),
            FourierOrderOf(options),
            (options & D3DTTEXTURE_DITHER) != 0,
            (options & D3DTTEXTURE_KEEP_COLOUR_BLEEDING) == 0,
            (options & D3DTTEXTURE_FIXED_PALETTE) == 0,
            (options & D3DTTEXTURE_MANAGE) != 0,
            (options & D3DTTEXTURE_D3DMANAGE) != 0};
}

// Where the alpha channel comes from. The public argument carries a picture name or, with the key-colour
// option, a colour in the pointer's value; here the two never mix. The format checks test the argument
// itself, so a black key (a null argument) with an opaque format passes as a request without translucency.
struct Translucency {
    enum class Source { None, Picture, KeyColour };
    Source source = Source::None;
    const char* pictureName = nullptr;
    DWORD keyColour = 0;  // 0xRRGGBB
    bool argumentGiven = false;

    bool Present() const { return source != Source::None; }
};

// With a key colour the pointer is only a number and must not be followed: 0xFF00FF in the pointer
// becomes the key 0xFF00FF. A null argument still gives a key, black, which is why the source is
// recorded apart from argumentGiven.
Translucency TranslucencyOf(D3DTTranslucency argument, bool keyColour) {
    Translucency t;
    t.argumentGiven = argument != nullptr;
    if (keyColour) {
        t.source = Translucency::Source::KeyColour;
        t.keyColour = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(argument)) & kRgbMask;
    } else if (argument != nullptr) {
        t.source = Translucency::Source::Picture;
        t.pictureName = argument;
    }
    return t;
}

// The checks of the request against the pixel format; they may drop the key colour or change the mipmap
// method. False when the request is refused (logged).
bool CheckFormat(const DDPIXELFORMAT& pixelFormat, DWORD optionWord, D3DTTranslucency argument, ReadOptions& options,
                 Translucency& translucency, TextureBuildFormat& out) {
    // This fills the caller's format before any refusal, and the tests below depend on it. The key
    // colour has to be settled before the argument is interpreted, and the argument before the
    // translucency checks.
    out = DescribeTextureFormat(pixelFormat);
    if (!out.format.known) {
        ToolkitLog("D3DTTextureReadBMP : Unknown FOURCC code\n");
        return false;
    }
    if (out.format.custom0888) ToolkitLog("\nD3DTTextureReadBMP : Using custom 888 FOURCC format\n");
    bool keyColour = (optionWord & D3DTTEXTURE_KEY_COLOUR) != 0;
    if (keyColour && !out.format.translucent) {
        ToolkitLog("D3DTTextureReadBMP : You must use a translucent format if a key color is specified\n");
        // A key other than black is a non-null argument, so the translucent-format check below
        // refuses the request before the value could be opened as a file name.
        keyColour = false;  // from here on the argument is a picture name
    }
    translucency = TranslucencyOf(argument, keyColour);
    // The resolved class counts here, so a luminance or bump format falls back to the box filter
    // too.
    if (options.method == MipmapMethod::Fourier && out.formatClass != FormatClass::RGBA) {
        ToolkitLog(
            "D3DTTextureReadBMP : Can't use Fourier MIPMapping with non-RGBA format.\n"
            "D3DTTextureReadBMP : Using 2 by 2 box filter instead\n");
        options.method = MipmapMethod::Box2x2;
    }
    if (translucency.argumentGiven && !out.format.translucent) {
        ToolkitLog("D3DTTextureReadBMP : Select a translucent format for a translucent texture!\n");
        return false;
    }
    if (out.palettised && translucency.argumentGiven) {
        ToolkitLog("D3DTTextureReadBMP : Can't use a translucent bitmap with a palettised format\n");
        return false;
    }
    return true;
}

// Alpha 0 where the picture has the key colour, 255 elsewhere (in the red byte).
bool MakeKeyColourImage(const BITMAP& colour, DWORD key, OwnedBitmap& alpha) {
    alpha = OwnedBitmap(EmptyImage(colour.bmWidth, colour.bmHeight));
    // Sharing the colour picture's stride and size gives both images the same layout, so one (x,
    // row) addresses the same pixel in each.
    alpha.image.bmWidthBytes = colour.bmWidthBytes;
    alpha.image.bmBits =
        std::calloc(static_cast<std::size_t>(colour.bmWidthBytes), static_cast<std::size_t>(colour.bmHeight));
    if (alpha.image.bmBits == nullptr) {
        ToolkitLog("D3DTTextureReadBMP : Not enough memory\n");
        return false;
    }
    for (LONG row = 0; row < colour.bmHeight; ++row)
        for (LONG x = 0; x < colour.bmWidth; ++x) {
            const BYTE* p = ImagePixel(&colour, x, row);
            // Pixels are stored blue, green, red, so the bytes are turned round to match 0xRRGGBB.
            // The match is exact: with key 0xFF0000 a pixel of red 254 stays opaque.
            const DWORD value = (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[0];
            if (value != key) const_cast<BYTE*>(ImagePixel(&alpha.image, x, row))[2] = 255;
        }
    return true;
}

// The colour picture is read first because its final size sets the size of the translucency image.
// This matters when width and height are 0 and only the file knows the size.
bool ReadPictures(const char* name, const Translucency& translucency, int width, int height, TexturePictures& out) {
    out.colour = OwnedBitmap(EmptyImage(width, height));
    if (!GetRGBBitmapFromBMP(name, &out.colour.image, out.palette, &out.colourCount)) {
        ToolkitLog("D3DTTextureReadBMP : GetRGBBitmapFromBMP() failed\n");
        return false;
    }
    out.hasAlpha = translucency.Present();
    const BITMAP& colour = out.colour.image;
    if (translucency.source == Translucency::Source::KeyColour)
        return MakeKeyColourImage(colour, translucency.keyColour, out.alpha);
    // Without translucency this leaves a header that has no bits; hasAlpha is false then, so
    // Alpha() gives null and later steps do not look at it.
    out.alpha = OwnedBitmap(EmptyImage(colour.bmWidth, colour.bmHeight));
    if (translucency.source == Translucency::Source::Picture &&
        !GetRGBBitmapFromBMP(translucency.pictureName, &out.alpha.image, nullptr, nullptr)) {
        ToolkitLog("D3DTTextureReadBMP : GetRGBBitmapFromBMP() failed\n");
        return false;
    }
    return true;
}

// Runs before FitDevice, so the line shows the method asked for, which the device may still
// reduce. A mipmapped 256 x 256 picture in 0565 adds up to 174762 bytes and is logged as "(256*256
// M) 0565 170.7K".
void LogLoading(const char* name, const DDPIXELFORMAT& pixelFormat, const TextureBuildFormat& f, const BITMAP& colour,
                MipmapMethod method) {
    const DWORD bitsPerPixel = EstimateBitsPerPixel(f.formatClass, f.redBits + f.greenBits + f.blueBits + f.alphaBits);
    const DWORD estimate = EstimateTextureBytes(bitsPerPixel, static_cast<DWORD>(colour.bmWidth),
                                                static_cast<DWORD>(colour.bmHeight), method != MipmapMethod::None);
    const std::string formatName =
        FormatName(pixelFormat, f.formatClass, f.format.custom0888, f.redBits, f.greenBits, f.blueBits, f.alphaBits);
    ToolkitLog("\nD3DTTextureReadBMP : Loading %s%s(%u*%u%s %s %.1fK\n", name, f.format.translucent ? "(T) " : " ",
               static_cast<unsigned>(colour.bmWidth), static_cast<unsigned>(colour.bmHeight),
               method != MipmapMethod::None ? " M)" : ")", formatName.c_str(), estimate / 1024.0);
}

// The device's limits: mipmapping, square-only textures, sizes. False when the picture cannot be a
// texture of the device (logged); the method may be reduced.
bool FitDevice(const D3DDEVICEDESC7& caps, const BITMAP& colour, ReadOptions& options) {
    // This test comes before the Fourier fallback below. Once mipmapping is off, that fallback no
    // longer applies and cannot turn it on again.
    if (options.method != MipmapMethod::None &&
        (caps.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_MIPNEAREST) == 0) {
        ToolkitLog("D3DTTextureReadBMP : 3D Device does not support MIPMapping : MIPMapping turned OFF\n");
        options.method = MipmapMethod::None;
    }
    if (colour.bmWidth != colour.bmHeight) {
        if (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) {
            ToolkitLog("D3DTTextureReadBMP : Device does not support rectangular textures\n");
            return false;
        }
        if (options.method == MipmapMethod::Fourier) {
            ToolkitLog("D3DTTextureReadBMP : Fourier MIPMapping requires SQUARE textures.\n");
            ToolkitLog("D3DTTextureReadBMP : Using 2x2 MIPMapping instead.\n");
            options.method = MipmapMethod::Box2x2;
        }
    }
    // Both limits are inclusive, and the sizes are made unsigned to compare with the device's
    // fields.
    const DWORD w = static_cast<DWORD>(colour.bmWidth), h = static_cast<DWORD>(colour.bmHeight);
    if (w < caps.dwMinTextureWidth || w > caps.dwMaxTextureWidth || h < caps.dwMinTextureHeight ||
        h > caps.dwMaxTextureHeight) {
        ToolkitLog("D3DTTextureReadBMP : This device does not support this texture size.\n");
        return false;
    }
    return true;
}

DDSURFACEDESC2 TextureDescription(const DDPIXELFORMAT& pixelFormat, const TextureBuildFormat& f, const BITMAP& colour,
                                  const ReadOptions& options, bool hardware) {
    DDSURFACEDESC2 desc = TextureSurfaceDesc(
        colour, pixelFormat,
        f.format.custom0888 ? DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY : DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    if (hardware && f.formatClass != FormatClass::YUV && (options.d3dManage || options.manage)) {
        // Assigned rather than added, because DirectDraw does not accept a managed texture that
        // also names system or video memory.
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.ddsCaps.dwCaps2 = options.d3dManage ? DDSCAPS2_D3DTEXTUREMANAGE : DDSCAPS2_TEXTUREMANAGE;
    }
    // Added after the management branch, which would otherwise overwrite these flags.
    if (options.method != MipmapMethod::None) desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    return desc;
}

}  // namespace

int D3DTTextureReadBMP(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name,
                       D3DTTranslucency translucencyArgument, int width, int height, DWORD optionWord,
                       DDPIXELFORMAT* pixelFormat, IDirectDrawSurface7** texture) {
    if (directDraw == nullptr || device == nullptr || name == nullptr || pixelFormat == nullptr || texture == nullptr) {
        ToolkitLog("D3DTTextureReadBMP : Bad parameters\n");
        return 0;
    }
    // The request is checked before any file is opened. The option word is passed on as well
    // because ReadOptions does not carry the key-colour bit.
    ReadOptions options = ReadOptionsOf(optionWord);
    Translucency translucency;
    TextureBuildFormat format;
    if (!CheckFormat(*pixelFormat, optionWord, translucencyArgument, options, translucency, format)) return 0;

    TexturePictures pictures;
    if (!ReadPictures(name, translucency, width, height, pictures)) return 0;
    LogLoading(name, *pixelFormat, format, pictures.colour.image, options.method);
    ChooseTexturePalette(format, options.computePalette, pictures);

    D3DDEVICEDESC7 caps;
    const bool hardware = IsHardwareDevice(device, &caps);
    // Must come before the surface is described and its levels are written, as it may change the
    // mipmap method that both depend on.
    if (!FitDevice(caps, pictures.colour.image, options)) return 0;
    PrepareTexturePictures(*pixelFormat, format, options.dither, options.removeBleeding, pictures);

    DDSURFACEDESC2 desc = TextureDescription(*pixelFormat, format, pictures.colour.image, options, hardware);
    *texture = nullptr;
    // Holds the surface until every level is written; only a finished texture is detached and
    // handed to the caller, and a failure on the way releases it.
    InterfacePtr<IDirectDrawSurface7> created;
    if (!CreateTextureSurface(directDraw, desc, format, pictures, created)) return 0;
    if (!WriteTextureLevels(directDraw, device, format, options.method, options.fourierOrder, pictures, created.Get()))
        return 0;
    *texture = created.Detach();
    return 1;
}

int D3DTTextureLoadBMP(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name,
                       D3DTTranslucency translucency, int width, int height, DWORD options, DDPIXELFORMAT* pixelFormat,
                       IDirectDrawSurface7** texture) {
    // The surface that was read is kept here, so it is released on return when the upload has made
    // a copy and handed over when no copy is needed.
    InterfacePtr<IDirectDrawSurface7> local;
    // A null texture is passed on as null, so the read refuses it as a bad parameter and the code
    // below can write through the pointer.
    if (!D3DTTextureReadBMP(directDraw, device, name, translucency, width, height, options, pixelFormat,
                            texture != nullptr ? local.Receive() : nullptr)) {
        ToolkitLog("D3DTTextureLoadBMP : Failed in D3DTTextureReadBMP()\n");
        return 0;
    }
    D3DDEVICEDESC7 caps;
    const bool hardware = IsHardwareDevice(device, &caps);
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    local->GetSurfaceDesc(&desc);
    const bool yuv = ClassifyPixelFormat(desc.ddpfPixelFormat).base == FormatClass::YUV;
    if ((options & (D3DTTEXTURE_MANAGE | D3DTTEXTURE_D3DMANAGE)) && yuv) {
        ToolkitLog("D3DTTextureUpload :  Cannot use automatic texture management for a YUV texture.\n");
        // With these bits gone, a YUV texture on a hardware device takes the upload path below
        // instead of being returned as managed.
        options &= ~(D3DTTEXTURE_MANAGE | D3DTTEXTURE_D3DMANAGE);
    }
    // A software device uses the surface where it was created, and a managed one is moved by its
    // manager, so neither needs a copy.
    if (!hardware || (options & (D3DTTEXTURE_MANAGE | D3DTTEXTURE_D3DMANAGE))) {
        *texture = local.Detach();
        return 1;
    }
    if (!D3DTTextureUpload(directDraw, device, local.Get(), options, texture)) {
        ToolkitLog("D3DTTextureLoadBMP : Failed in D3DTTextureUpload()\n");
        return 0;
    }
    return 1;
}
