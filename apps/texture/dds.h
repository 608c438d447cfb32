// DDS files: the 4-byte magic "DDS ", the 124-byte header with its 32-byte pixel-format block, the
// palette of a palettised texture, then every mipmap level, largest first, rows packed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/texture/texels.h"
#include "platform/api/ddraw.h"

namespace tool {

// Header flags (DDSD_*) and caps (DDSCAPS_*) as the file format uses them.
constexpr std::uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr std::uint32_t kDdsHeaderSize = 124, kDdsPixelFormatSize = 32;
constexpr std::uint32_t kDdsdCaps = 0x1, kDdsdHeight = 0x2, kDdsdWidth = 0x4, kDdsdPitch = 0x8,
                        kDdsdPixelFormat = 0x1000, kDdsdMipmapCount = 0x20000, kDdsdLinearSize = 0x80000,
                        kDdsdDepth = 0x800000;
constexpr std::uint32_t kDdsCapsComplex = 0x8, kDdsCapsTexture = 0x1000, kDdsCapsMipmap = 0x400000;
constexpr std::uint32_t kDdsCaps2Cubemap = 0x200, kDdsCaps2Volume = 0x200000;

struct DdsHeader {
    std::uint32_t flags = 0, height = 0, width = 0, pitchOrLinearSize = 0, depth = 0, mipmapCount = 0;
    // dwSize, dwFlags, dwFourCC, bit count and the four masks, as the converter's formats name them: a
    // bump-luminance layout with DDPF_BUMPDUDV beside DDPF_BUMPLUMINANCE, a DX10 file's texels by their
    // layout, BC4 and BC5 by one FourCC each.
    DDPIXELFORMAT pixelFormat{};
    std::uint32_t fileFlags = 0, fileFourCC = 0;  // the pixel format's flags and FourCC as the file has them
    std::uint32_t caps = 0, caps2 = 0, caps3 = 0, caps4 = 0;
    // The DX10 header, when the FourCC is "DX10".
    bool dx10 = false;
    std::uint32_t dxgiFormat = 0, resourceDimension = 0, miscFlag = 0, arraySize = 0, miscFlags2 = 0;
    bool srgb = false;  // the DXGI format is an sRGB variant
};

// How a file's header is written: the DX10 header or not, and with it the sRGB variant of the format.
struct DdsLayout {
    bool dx10 = false;
    bool srgb = false;
};

struct DdsFile {
    DdsHeader header;
    std::vector<PALETTEENTRY> palette;  // 16 (P4) or 256 (P8) entries, else empty
    std::vector<Level> levels;
    std::size_t fileBytes = 0;
};

// The whole file for a texture (levels as given, the palette when the format is palettised). A palette's
// entries are written opaque (the fourth byte 255): the formats carry no alpha in their palette. With
// `layout.dx10`, formats that have a DXGI number get the DX10 header (the others are written without).
std::vector<std::uint8_t> DdsBytes(const DDPIXELFORMAT& format, const std::vector<Level>& levels,
                                   const std::vector<PALETTEENTRY>& palette, const DdsLayout& layout = {});
// Whether DdsBytes writes the DX10 header for the format when asked to, and whether it has an sRGB variant.
bool HasDx10Form(const DDPIXELFORMAT& format, bool& hasSrgb);

// Parses a file made by DdsBytes or by another program, for the 2-D textures of the formats this
// converter knows and of other uncompressed RGB, luminance and alpha layouts. False with a reason
// for anything it cannot read safely (cube maps and volumes included).
bool ParseDds(const std::vector<std::uint8_t>& bytes, DdsFile& out, std::string& error);
// The header alone (the first 128 bytes are enough) and the number of levels it says the file holds, with
// the checks ParseDds makes of it.
bool ParseDdsHeader(const std::uint8_t* data, std::size_t size, DdsHeader& header, std::uint32_t& levels,
                    std::string& error);
// Bytes of a file that ParseDdsHeader reads (a DX10 header included).
constexpr std::size_t kDdsHeaderBytes = 4 + kDdsHeaderSize + 20;
// Where the palette or the first level starts.
std::size_t DdsDataOffset(const DdsHeader& header);

bool IsDds(const std::uint8_t* data, std::size_t size);

// A readable name for the pixel format: the converter's name ("DXT1", "565", "P8") or a description of
// the masks.
std::string DescribePixelFormat(const DDPIXELFORMAT& format);

}  // namespace tool
