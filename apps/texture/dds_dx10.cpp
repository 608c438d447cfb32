#include "apps/texture/dds_dx10.h"

#include "apps/texture/formats.h"

namespace tool {

namespace {

constexpr std::uint32_t kRgba8 = 28, kRgba8Srgb = 29;  // R8G8B8A8: red in the first byte

}  // namespace

std::uint32_t DxgiFormatOf(const DDPIXELFORMAT& format, bool srgb, bool& hasSrgb) {
    hasSrgb = false;
    const OutputFormat* ours = FormatOfPixelFormat(format);
    if (ours == nullptr || ours->row->dxgi == 0) return 0;
    hasSrgb = ours->row->dxgiSrgb != 0;
    return srgb && hasSrgb ? ours->row->dxgiSrgb : ours->row->dxgi;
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
    // Two formats share a number where one stores colour premultiplied (DXT2 and DXT3 are BC2): the alpha mode
    // tells them apart.
    const OutputFormat* found = nullptr;
    for (const OutputFormat& f : OutputFormats()) {
        if (dxgi == 0 || (dxgi != f.row->dxgi && dxgi != f.row->dxgiSrgb)) continue;
        if (found == nullptr || f.row->premultiplied == premultiplied) found = &f;
    }
    if (found == nullptr) return false;
    format = found->pixelFormat;
    srgb = dxgi == found->row->dxgiSrgb;
    return true;
}

}  // namespace tool
