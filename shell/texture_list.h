// The textures made by the shell's own loader: the device's plain RGB formats, the two chosen ones, and
// the list the frame restores after a loss and the release empties.
#pragma once

#include <cstdint>

#include "platform/api/d3d.h"

constexpr int D3DFE_MAX_TEXTURE_FORMATS = 30;
constexpr int D3DFE_MAX_TEXTURES = 256;

struct D3DFETextureFormat {
    DDPIXELFORMAT pixelFormat;
    std::int32_t redBits;
    std::int32_t greenBits;
    std::int32_t blueBits;
    std::int32_t alphaBits;
};

struct TextureList {
    D3DFETextureFormat formats[D3DFE_MAX_TEXTURE_FORMATS] = {};
    int formatCount = 0;
    int opaqueFormat = 0;       // -1 when none was found (chosen lazily by the first load)
    int translucentFormat = 0;  // -1 likewise
    IDirectDrawSurface7* surfaces[D3DFE_MAX_TEXTURES] = {};
    int count = 0;
};
extern TextureList d3dfeTextures;
