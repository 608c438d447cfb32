#include "apps/texture/dds_dx10.h"

#include "apps/texture/formats.h"

namespace tool {

namespace {

// Our formats by DXGI number: the plain variant, then the sRGB one (0: none).
struct DxgiPair {
    const char* format;
    std::uint32_t plain, srgb;
};
constexpr DxgiPair kPairs[] = {
    {"DXT1", 71, 72}, {"DXT2", 74, 75}, {"DXT3", 74, 75}, {"DXT4", 77, 78},  {"DXT5", 77, 78},
    {"BC4", 80, 0},   {"BC5", 83, 0},   {"8888", 87, 91}, {"X888", 88, 93},  {"565", 85, 0},
    {"1555", 86, 0},  {"4444", 115, 0}, {"L8", 61, 0},    {"DUDV88", 51, 0},
};
constexpr std::uint32_t kRgba8 = 28, kRgba8Srgb = 29;  // R8G8B8A8: red in the first byte

bool Premultiplied(const DDPIXELFORMAT& f) {
    return (f.dwFlags & DDPF_FOURCC) && (f.dwFourCC == FOURCC_DXT2 || f.dwFourCC == FOURCC_DXT4);
}

}  // namespace

std::uint32_t DxgiFormatOf(const DDPIXELFORMAT& format, bool srgb, bool& hasSrgb) {
    hasSrgb = false;
    const OutputFormat* ours = FormatOfPixelFormat(format);
    if (ours == nullptr) return 0;
    for (const DxgiPair& pair : kPairs)
        if (std::string(pair.format) == ours->name) {
            hasSrgb = pair.srgb != 0;
            return srgb && hasSrgb ? pair.srgb : pair.plain;
        }
    return 0;
}

bool PixelFormatOfDxgi(std::uint32_t dxgi, bool premultiplied, DDPIXELFORMAT& format, bool& srgb) {
    srgb = false;
    if (dxgi == kRgba8 || dxgi == kRgba8Srgb) {
        format = DDPIXELFORMAT{};
        format.dwSize = sizeof format;
        format.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
        format.dwRGBBitCount = 32;
        format.dwRBitMask = 0x000000FF;
        format.dwGBitMask = 0x0000FF00;
        format.dwBBitMask = 0x00FF0000;
        format.dwRGBAlphaBitMask = 0xFF000000;
        srgb = dxgi == kRgba8Srgb;
        return true;
    }
    for (const DxgiPair& pair : kPairs) {
        if (dxgi != pair.plain && dxgi != pair.srgb) continue;
        const OutputFormat* ours = FindOutputFormat(pair.format);
        // BC2 and BC3 stand for DXT3 and DXT5, or DXT2 and DXT4 when their alpha mode says premultiplied.
        if (Premultiplied(ours->pixelFormat) != premultiplied && (dxgi == 74 || dxgi == 75 || dxgi == 77 || dxgi == 78))
            continue;
        format = ours->pixelFormat;
        srgb = dxgi == pair.srgb;
        return true;
    }
    return false;
}

}  // namespace tool
