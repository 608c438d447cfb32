// The texture toolkit's picture algorithms, shared by the read pipeline: pixel-format description,
// box and Fourier mipmaps, dithering, colour-bleeding removal and the colour quantizer.
#pragma once

#include "platform/api/d3d.h"

// Pixel-format description: per channel width, shift of the lowest set bit, and loss (8 − width).
void GetPixelFormatInfo(const DDPIXELFORMAT* format, BYTE* redBits = nullptr, BYTE* greenBits = nullptr,
                        BYTE* blueBits = nullptr, BYTE* alphaBits = nullptr, BYTE* redShift = nullptr,
                        BYTE* greenShift = nullptr, BYTE* blueShift = nullptr, BYTE* alphaShift = nullptr,
                        BYTE* redLoss = nullptr, BYTE* greenLoss = nullptr, BYTE* blueLoss = nullptr,
                        BYTE* alphaLoss = nullptr);
int CountBits(DWORD value);

// Box-filter mipmap levels (alpha images given both or neither); always 1.
int CreateNextMipmapLevel2x2(const BITMAP* source, const BITMAP* sourceAlpha, BITMAP* target, BITMAP* targetAlpha);
int CreateNextMipmapLevel4x4(const BITMAP* source, const BITMAP* sourceAlpha, BITMAP* target, BITMAP* targetAlpha);

// Fourier mipmap levels below the (already written) top level of `texture`; 1 on success, 0 on failure.
int CreateFourierMipmapLevels(IDirectDraw7* directDraw, IDirect3DDevice7* device, const BITMAP* picture,
                              const BITMAP* translucency, IDirectDrawSurface7* texture, int order);

// Dithering of a 24-bit picture (bytes B, G, R) towards a 16-bit format; the picture is a BITMAP so rows
// are walked by their stride. `alpha` (the translucency image) is read only, and may be null.
void DitherBitmap(int width, int height, const DDPIXELFORMAT* format, BITMAP* picture, const BITMAP* alpha);

// Gives fully transparent pixels the mean colour of their visible neighbours.
void ComputeTransparentPixels(BITMAP* colour, const BITMAP* translucency);

// Colour quantizer: palette of at most `colours` entries for the picture; the count made, 0 on failure.
int ColourQuantizer(const BITMAP* image, int colours, PALETTEENTRY* palette);
// One palette index per pixel (bmWidth bytes per row, rows bottom-up), with error diffusion.
// Returns 1, or 0 when its working memory cannot be had (then nothing is written).
int MapBitmapToPalette(const BITMAP* image, const PALETTEENTRY* palette, int count, BYTE* indices);
