/*
 * Builds the converter's list of formats from the shared table and answers questions about a pixel
 * format: which entry it matches and how many bytes its packed levels take. FourCC formats are
 * looked up in the table by their code, and the others are judged by flags, bit count and masks.
 * The size functions rest on one another, with the block size tested first and plain bits per
 * pixel last.
 */
#include "apps/texture/formats.h"

namespace tool {

namespace {

// The row of a FourCC pixel format, or null.
const TextureFormatRow* FourCCRow(const DDPIXELFORMAT& f) {
    return (f.dwFlags & DDPF_FOURCC) ? TextureFormatOfFourCC(f.dwFourCC) : nullptr;
}

}  // namespace

const std::vector<OutputFormat>& OutputFormats() {
    // Built on the first call and not changed afterwards, so pointers to its entries stay valid
    // and may be kept.
    static const std::vector<OutputFormat> formats = [] {
        std::vector<OutputFormat> v;
        for (const TextureFormatRow& row : kTextureFormats)
            if (row.lists & kConverter)
                v.push_back({row.name, PixelFormatOf(row), row.translucent, row.blockBytes != 0, &row});
        return v;
    }();
    return formats;
}

const OutputFormat* FindOutputFormat(const std::string& name) {
    const TextureFormatRow* row = TextureFormatNamed(name);
    // Comparing rows rather than names lets an alias reach its entry. An unknown name gives a null
    // row, which equals no entry's, and a row not listed for the converter finds nothing either.
    for (const OutputFormat& f : OutputFormats())
        if (f.row == row) return &f;
    return nullptr;
}

const OutputFormat* FormatOfPixelFormat(const DDPIXELFORMAT& p) {
    // Flags outside these are masked off below, so that an extra one does not prevent a match.
    constexpr DWORD kFamilies = DDPF_ALPHAPIXELS | DDPF_FOURCC | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8 |
                                DDPF_RGB | DDPF_YUV | DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV;
    for (const OutputFormat& f : OutputFormats()) {
        const TextureFormatRow& row = *f.row;
        if (row.flags & DDPF_FOURCC) {
            if ((p.dwFlags & DDPF_FOURCC) && p.dwFourCC == row.fourCC) return &f;
            // A FourCC row is decided by its code alone; bit counts and masks are not compared.
            continue;
        }
        const DWORD flags = p.dwFlags & kFamilies;
        if ((flags != row.flags && flags != row.fileFlags) || p.dwRGBBitCount != row.bits) continue;
        // Palette formats are settled by flags and bit count, as their pixels are indices without
        // colour masks.
        if (row.family == TexelFamily::Palette4 || row.family == TexelFamily::Palette8) return &f;
        // An alpha mask counts only when its flag is set, so a leftover value without the flag is
        // taken as 0.
        const DWORD alpha = (p.dwFlags & DDPF_ALPHAPIXELS) ? p.dwRGBAlphaBitMask : 0;
        if (p.dwRBitMask == row.red && p.dwGBitMask == row.green && p.dwBBitMask == row.blue && alpha == row.alpha)
            return &f;
    }
    return nullptr;
}

std::string OutputFormatNames() {
    std::string names;
    for (const OutputFormat& f : OutputFormats()) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

int ChannelBlockCount(const DDPIXELFORMAT& f) {
    const TextureFormatRow* row = FourCCRow(f);
    // Each channel takes an 8-byte block, so 8 bytes give 1 channel and 16 give 2.
    return row != nullptr && row->family == TexelFamily::ChannelBlocks ? static_cast<int>(row->blockBytes / 8) : 0;
}

bool IsDataFormat(const DDPIXELFORMAT& f) {
    return ChannelBlockCount(f) != 0 || (f.dwFlags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE)) != 0;
}

bool IsBlockFormat(const DDPIXELFORMAT& f) { return DxtBlockBytes(f) != 0; }

unsigned DxtBlockBytes(const DDPIXELFORMAT& f) {
    const TextureFormatRow* row = FourCCRow(f);
    return row != nullptr ? row->blockBytes : 0;
}

unsigned BitsPerPixel(const DDPIXELFORMAT& f) {
    if (const TextureFormatRow* row = FourCCRow(f)) return row->family == TexelFamily::Yuv ? row->bits : 0;
    // A FourCC not in the table gives 0, whatever its bit count field holds.
    if (f.dwFlags & DDPF_FOURCC) return 0;
    if (f.dwFlags & DDPF_PALETTEINDEXED4) return 4;
    if (f.dwFlags & DDPF_PALETTEINDEXED8) return 8;
    return f.dwRGBBitCount;
}

std::size_t PackedRowBytes(const DDPIXELFORMAT& f, std::size_t width) {
    // A partly filled block is stored whole: 5 pixels take 2 blocks, 16 bytes at 8 bytes a block.
    if (const unsigned block = DxtBlockBytes(f)) return (width + 3) / 4 * block;
    if (const TextureFormatRow* row = FourCCRow(f); row != nullptr && row->family == TexelFamily::Yuv)
        return (width + 1) / 2 * 4;  // pixel pairs; a last odd pixel still takes a pair
    // Rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, stored in 3 bytes.
    return (width * BitsPerPixel(f) + 7) / 8;
}

std::size_t PackedRows(const DDPIXELFORMAT& f, std::size_t height) {
    // A height of 1 or 2 still takes one row of blocks.
    return IsBlockFormat(f) ? (height + 3) / 4 : height;
}

}  // namespace tool
