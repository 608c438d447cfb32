// Writing DDS files.
#include <algorithm>

#include "apps/texture/dds.h"
#include "apps/texture/dds_dx10.h"
#include "apps/texture/formats.h"

namespace tool {

namespace {

// Lowest byte first whatever the host's order, the inverse of the reader's Get32: 124 becomes 7C
// 00 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

}  // namespace

// The plain variant is asked for because only its presence matters; the same lookup fills in
// `hasSrgb`.
bool HasDx10Form(const DDPIXELFORMAT& format, bool& hasSrgb) { return DxgiFormatOf(format, false, hasSrgb) != 0; }

// The order of the Put32 calls is the file layout, so none can be moved or dropped without
// shifting every field after it. `levels` must hold at least one level, as the first one gives the
// size in the header.
std::vector<std::uint8_t> DdsBytes(const DDPIXELFORMAT& format, const std::vector<Level>& levels,
                                   const std::vector<PALETTEENTRY>& palette, const DdsLayout& layout) {
    bool hasSrgb = false;
    // Stays 0 when the format has no DXGI number even if the DX10 header was asked for; later
    // choices therefore test `dxgi`, not `layout.dx10`.
    const std::uint32_t dxgi = layout.dx10 ? DxgiFormatOf(format, layout.srgb, hasSrgb) : 0;
    const Level& top = levels.front();
    const bool blocks = IsBlockFormat(format);
    const bool mipmapped = levels.size() > 1;
    std::vector<std::uint8_t> out;
    // Only for reserving: a P8 texture with one level of 65536 bytes comes to 4 + 124 + 1024 +
    // 65536 = 66688.
    std::size_t total = 4 + kDdsHeaderSize + (dxgi != 0 ? kDx10HeaderBytes : 0) + 4 * palette.size();
    for (const Level& level : levels) total += level.bytes.size();
    out.reserve(total);

    Put32(out, kDdsMagic);
    Put32(out, kDdsHeaderSize);
    // The linear-size or pitch flag must match what the fifth field holds below.
    Put32(out, kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPixelFormat | (blocks ? kDdsdLinearSize : kDdsdPitch) |
                   (mipmapped ? kDdsdMipmapCount : 0));
    Put32(out, static_cast<std::uint32_t>(top.height));
    Put32(out, static_cast<std::uint32_t>(top.width));
    // Compressed: the bytes of the top level; otherwise the bytes of one of its rows.
    Put32(out, static_cast<std::uint32_t>(blocks ? top.bytes.size() : PackedRowBytes(format, top.width)));
    Put32(out, 0);  // depth
    Put32(out, static_cast<std::uint32_t>(levels.size()));
    // Reserved words, bytes 32 to 75, which bring the pixel-format block to offset 76.
    for (int k = 0; k < 11; ++k) Put32(out, 0);
    // The pixel format block: FourCC formats carry no bit count or masks; a format of ours the flags its files
    // carry.
    const bool fourCC = dxgi != 0 || (format.dwFlags & DDPF_FOURCC) != 0;
    const OutputFormat* ours = FormatOfPixelFormat(format);
    const DWORD flags = dxgi != 0 ? DDPF_FOURCC : ours != nullptr ? ours->row->fileFlags : format.dwFlags;
    Put32(out, kDdsPixelFormatSize);
    Put32(out, flags);
    Put32(out, dxgi != 0 ? kFourCCDX10 : fourCC ? format.dwFourCC : 0);
    Put32(out, fourCC ? 0 : format.dwRGBBitCount);
    Put32(out, fourCC ? 0 : format.dwRBitMask);
    Put32(out, fourCC ? 0 : format.dwGBitMask);
    Put32(out, fourCC ? 0 : format.dwBBitMask);
    Put32(out, fourCC ? 0 : format.dwRGBAlphaBitMask);
    Put32(out, kDdsCapsTexture | (mipmapped ? kDdsCapsComplex | kDdsCapsMipmap : 0));
    for (int k = 0; k < 4; ++k) Put32(out, 0);  // caps2 ... caps4, reserved
    // Five words, the 20 bytes by which DdsDataOffset moves the data start.
    if (dxgi != 0) {
        Put32(out, dxgi);
        Put32(out, kDx10Texture2D);
        Put32(out, 0);  // no misc flag: not a cube
        Put32(out, 1);  // one texture, not an array
        const bool premultiplied = ours != nullptr && ours->row->premultiplied;
        Put32(out, premultiplied ? kDx10AlphaPremultiplied : 0);
    }

    for (const PALETTEENTRY& e : palette) {
        out.push_back(e.peRed);
        out.push_back(e.peGreen);
        out.push_back(e.peBlue);
        out.push_back(255);
    }
    // No offsets are written; a reader finds each level by adding up the sizes before it.
    for (const Level& level : levels) out.insert(out.end(), level.bytes.begin(), level.bytes.end());
    return out;
}

}  // namespace tool
