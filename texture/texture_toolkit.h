// The texture toolkit's front door: bitmaps (program resources or BMP files) into texture surfaces of any
// format the device offers, with mipmaps, and the upload into the memory the device textures from.
#pragma once

#include <cstdint>

#include "platform/api/d3d.h"

// Option word.
constexpr DWORD D3DTTEXTURE_DITHER = 0x0001;
constexpr DWORD D3DTTEXTURE_MIPMAP_2X2 = 0x0002;
constexpr DWORD D3DTTEXTURE_MIPMAP_4X4 = 0x0004;
constexpr DWORD D3DTTEXTURE_MIPMAP_FOURIER = 0x0008;
constexpr DWORD D3DTTEXTURE_FOURIER_ORDER2 = 0x0010;
constexpr DWORD D3DTTEXTURE_FOURIER_ORDER4 = 0x0020;
constexpr DWORD D3DTTEXTURE_FOURIER_ORDER8 = 0x0040;
constexpr DWORD D3DTTEXTURE_KEEP_COLOUR_BLEEDING = 0x0080;
constexpr DWORD D3DTTEXTURE_FIXED_PALETTE = 0x0100;
constexpr DWORD D3DTTEXTURE_MANAGE = 0x0200;
constexpr DWORD D3DTTEXTURE_D3DMANAGE = 0x0400;
constexpr DWORD D3DTTEXTURE_FORCE_AGP = 0x0800;
constexpr DWORD D3DTTEXTURE_KEY_COLOUR = 0x1000;

// The translucency argument: the name of a translucency picture, none, or (with D3DTTEXTURE_KEY_COLOUR)
// a key colour 0xRRGGBB carried in the pointer's value.
using D3DTTranslucency = const char*;
inline D3DTTranslucency D3DTTextureKeyColour(DWORD rgb) {
    return reinterpret_cast<D3DTTranslucency>(static_cast<std::uintptr_t>(rgb & 0xFFFFFF));
}

// Reads a bitmap into a new texture surface (system memory, or managed on a hardware device when asked);
// `width`/`height` 0 keep the picture's size, otherwise powers of two. 1 on success, 0 on failure.
int D3DTTextureReadBMP(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name,
                       D3DTTranslucency translucency, int width, int height, DWORD options, DDPIXELFORMAT* pixelFormat,
                       IDirectDrawSurface7** texture);

// D3DTTextureReadBMP, then on a hardware device without management the upload to video memory.
int D3DTTextureLoadBMP(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name,
                       D3DTTranslucency translucency, int width, int height, DWORD options, DDPIXELFORMAT* pixelFormat,
                       IDirectDrawSurface7** texture);

// Copies a finished texture (mipmaps and cube faces included) into a new surface where the device
// textures from. 1 on success; on failure 0 and `*texture` none.
int D3DTTextureUpload(IDirectDraw7* directDraw, IDirect3DDevice7* device, IDirectDrawSurface7* source, DWORD options,
                      IDirectDrawSurface7** texture);
