// The DX10 extension of DDS files: after the classic header, a 20-byte header naming the texels by a DXGI format
// number, which also carries the one- and two-channel block formats and whether colour is sRGB-encoded.
#pragma once

#include <cstdint>

#include "platform/api/ddraw.h"

namespace tool {

constexpr DWORD kFourCCDX10 = MakeFourCC('D', 'X', '1', '0');
constexpr std::uint32_t kDx10HeaderBytes = 20;
constexpr std::uint32_t kDx10Texture2D = 3;                                   // resource dimension
constexpr std::uint32_t kDx10CubeFlag = 0x4;                                  // misc flag
constexpr std::uint32_t kDx10AlphaStraight = 1, kDx10AlphaPremultiplied = 2;  // misc flags 2

// The DXGI number of a format the converter writes, with `srgb` its sRGB variant when there is one
// (`hasSrgb` says whether there is); 0 when the format has no DXGI equivalent (palettes, YUV, ...).
std::uint32_t DxgiFormatOf(const DDPIXELFORMAT& format, bool srgb, bool& hasSrgb);
// The pixel format a DXGI number stands for (our formats, and 8-bit RGBA in its byte order), with whether it
// is an sRGB variant; false for a number this converter does not read. `premultiplied`: alpha mode 2.
bool PixelFormatOfDxgi(std::uint32_t dxgi, bool premultiplied, DDPIXELFORMAT& format, bool& srgb);

}  // namespace tool
