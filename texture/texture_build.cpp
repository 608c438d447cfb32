// The build steps of a texture, shared by the read pipeline and the converter; their log lines are the read
// pipeline's.
#include "texture/texture_build.h"

#include "texture/texture_levels.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

// Classifies the format once so that the later steps can branch on the result. Channel widths are
// read just for the RGBA, luminance and bump map classes; for the others they keep the struct's
// initial values.
TextureBuildFormat DescribeTextureFormat(const DDPIXELFORMAT& pixelFormat) {
    TextureBuildFormat f;
    f.format = ClassifyPixelFormat(pixelFormat);
    f.formatClass = f.format.resolved;
    f.palettised = f.formatClass == FormatClass::PAL4 || f.formatClass == FormatClass::PAL8;
    if (f.formatClass == FormatClass::RGBA || f.formatClass == FormatClass::Luminance ||
        f.formatClass == FormatClass::BumpMap)
        GetPixelFormatInfo(&pixelFormat, &f.redBits, &f.greenBits, &f.blueBits, &f.alphaBits);
    return f;
}

void ChooseTexturePalette(const TextureBuildFormat& f, bool computePalette, TexturePictures& pictures) {
    // A 4-bit surface can index 16 entries, so a 256-colour palette is dropped here. The count of
    // 0 then marks the palette as still to be made, and the code below fills it.
    if (pictures.colourCount == 256 && f.formatClass == FormatClass::PAL4) pictures.colourCount = 0;
    if (!f.palettised || pictures.colourCount != 0) return;
    if (computePalette) {
        ToolkitLog("D3DTTextureReadBMP : Computing palette...\n");
        // The quantizer may return fewer colours than asked for, since it stops once no box has
        // any error left: a picture of two colours yields 2. It returns 0 when it fails.
        pictures.colourCount =
            ColourQuantizer(&pictures.colour.image, f.formatClass == FormatClass::PAL4 ? 16 : 256, pictures.palette);
    }
    // A quantizer that could not work leaves the fixed palette rather than an empty one.
    if (!computePalette || pictures.colourCount <= 0)
        pictures.colourCount = FillFixedPalette(f.formatClass, pictures.palette);
}

// Works on the colour picture in place. WriteTextureLevels reads that same picture for the top
// level and the mipmaps, so this has to run before it.
void PrepareTexturePictures(const DDPIXELFORMAT& pixelFormat, const TextureBuildFormat& f, bool dither,
                            bool removeBleeding, TexturePictures& pictures) {
    BITMAP& colour = pictures.colour.image;
    if (dither && f.formatClass == FormatClass::RGBA) {
        // Dithering is applied only to RGB formats of 16 bits or fewer, where channels lose low
        // bits: 5-6-5 drops 3, 2 and 3 of them.
        if (pixelFormat.dwRGBBitCount <= 16) {
            ToolkitLog("D3DTTextureReadBMP : Dithering texture\n");
            DitherBitmap(colour.bmWidth, colour.bmHeight, &pixelFormat, &colour, pictures.Alpha());
        } else {
            ToolkitLog("D3DTTextureReadBMP : No need to dither 24 or 32 bits textures\n");
        }
    }
    if (pictures.hasAlpha && removeBleeding) {
        ToolkitLog("D3DTTextureReadBMP : Eliminating 'Color Bleeding'...\n");
        ComputeTransparentPixels(&colour, &pictures.alpha.image);
    }
}

namespace {

// CreatePalette reads a full table of 16 or 256 entries, whatever the colour count is, so the
// array must be that long.
bool AttachPalette(IDirectDraw7* directDraw, IDirectDrawSurface7* texture, FormatClass formatClass,
                   PALETTEENTRY* palette) {
    InterfacePtr<IDirectDrawPalette> created;
    // DDPCAPS_ALLOW256 lets all 256 entries be defined by the caller.
    const DWORD caps = formatClass == FormatClass::PAL4 ? DDPCAPS_4BIT : DDPCAPS_8BIT | DDPCAPS_ALLOW256;
    if (FAILED(directDraw->CreatePalette(caps, palette, created.Receive(), nullptr)) || !created) {
        ToolkitLog("D3DTTextureReadBMP : CreatePalette() failed\n");
        return false;
    }
    // The surface holds its own reference.
    if (FAILED(texture->SetPalette(created.Get()))) {
        ToolkitLog("D3DTTextureReadBMP : SetPalette() failed\n");
        return false;
    }
    return true;
}

}  // namespace

// Success needs both the surface and, for palettised formats, its palette. If just the palette
// step fails, the result is false while texture still holds the new surface, so callers must go by
// the return value.
bool CreateTextureSurface(IDirectDraw7* directDraw, DDSURFACEDESC2& desc, const TextureBuildFormat& f,
                          TexturePictures& pictures, InterfacePtr<IDirectDrawSurface7>& texture) {
    // Lets go of any earlier surface before the pointer is received anew.
    texture.Reset();
    if (FAILED(directDraw->CreateSurface(&desc, texture.Receive(), nullptr)) || !texture) {
        ToolkitLog("D3DTTextureReadBMP : Failed to create system memory surface\n");
        return false;
    }
    return !f.palettised || AttachPalette(directDraw, texture.Get(), f.formatClass, pictures.palette);
}

// Writes the full-size picture first, then the smaller levels by the chosen method. fourierOrder
// matters only to the Fourier method and boxLevels only to the box methods.
bool WriteTextureLevels(IDirectDraw7* directDraw, IDirect3DDevice7* device, const TextureBuildFormat& f,
                        MipmapMethod method, int fourierOrder, TexturePictures& pictures, IDirectDrawSurface7* texture,
                        int boxLevels) {
    const LevelWriter writer{f.formatClass, directDraw, pictures.palette, pictures.colourCount};
    const BITMAP* colour = &pictures.colour.image;
    if (!writer.Write(texture, colour, pictures.Alpha())) {
        ToolkitLog("D3DTTextureReadBMP : Failed to convert bitmap to texture surface\n");
        return false;
    }
    if (method == MipmapMethod::Fourier) {
        if (!CreateFourierMipmapLevels(directDraw, device, colour, pictures.Alpha(), texture, fourierOrder)) {
            ToolkitLog("D3DTTextureReadBMP : CreateFourierMipmapLevels() failed.\n");
            return false;
        }
        return true;
    }
    // With no mipmaps wanted, the top level written above is the whole job.
    if (method == MipmapMethod::None) return true;
    // The box path reuses the same writer, so its levels share the top level's format class and
    // palette; a result of 0 counts as failure.
    return WriteBoxMipmaps(writer, method, colour, pictures.Alpha(), texture, boxLevels) != 0;
}
