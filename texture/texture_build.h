// The steps a texture is built by from its pictures, in their order: the format classified, the pictures, the
// palette, the pictures prepared (dithering, then colour-bleeding removal), the surface with its palette, and the
// levels. D3DTTextureReadBMP takes its pictures from bitmaps and the device's limits; torlith-texture takes them
// from its own decoders and makes the levels the toolkit does not (linear light, normals, chains to 1 x 1 of the
// longer side). Each step logs its failures as the read pipeline does.
#pragma once

#include "platform/api/d3d.h"
#include "platform/api/interface_ptr.h"
#include "texture/bitmap_file.h"
#include "texture/texture_format.h"

// The pixel format as a build sees it.
struct TextureBuildFormat {
    FormatClassification format;
    FormatClass formatClass = FormatClass::RGBA;
    bool palettised = false;
    BYTE redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;  // RGBA, luminance and bump classes
};
TextureBuildFormat DescribeTextureFormat(const DDPIXELFORMAT& pixelFormat);

// The pictures of one build: colour, translucency (when present) and the palette, the picture's own colour
// table (16 or 256 entries) until ChooseTexturePalette settles it.
struct TexturePictures {
    OwnedBitmap colour, alpha;
    bool hasAlpha = false;
    PALETTEENTRY palette[256] = {};
    int colourCount = 0;

    BITMAP* Alpha() { return hasAlpha ? &alpha.image : nullptr; }
};

// A palettised format's palette: the picture's own table where the format holds it (256 entries do not fit
// PAL4), else one the quantizer computes (`computePalette`), else the fixed palette.
void ChooseTexturePalette(const TextureBuildFormat& format, bool computePalette, TexturePictures& pictures);

// Dithering into RGB formats of 16 bits or fewer, then colour-bleeding removal where there is alpha, as asked;
// what they report does not stop the build.
void PrepareTexturePictures(const DDPIXELFORMAT& pixelFormat, const TextureBuildFormat& format, bool dither,
                            bool removeBleeding, TexturePictures& pictures);

// The texture surface of `desc`, with the palette attached when the format is palettised. False (logged) on
// failure.
bool CreateTextureSurface(IDirectDraw7* directDraw, DDSURFACEDESC2& desc, const TextureBuildFormat& format,
                          TexturePictures& pictures, InterfacePtr<IDirectDrawSurface7>& texture);

// The top level written with the class's writer, then the levels below it by `method` (Fourier on RGBA classes):
// `boxLevels` levels below the top for the box filters, 0 for as many as the shorter side allows. False (logged)
// on failure.
bool WriteTextureLevels(IDirectDraw7* directDraw, IDirect3DDevice7* device, const TextureBuildFormat& format,
                        MipmapMethod method, int fourierOrder, TexturePictures& pictures, IDirectDrawSurface7* texture,
                        int boxLevels = 0);
