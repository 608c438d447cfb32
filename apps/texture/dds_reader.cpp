// Reading DDS files: every field checked before it sizes anything.
#include <cstdio>

#include "apps/texture/dds.h"
#include "apps/texture/dds_dx10.h"
#include "apps/texture/formats.h"

namespace tool {

namespace {

// Largest width or height accepted. CheckHeader applies it before any level size is worked out,
// and it keeps a full mipmap chain to at most 15 levels (16384 down to 1).
constexpr std::uint32_t kMaxSide = 16384;

// Builds the value byte by byte, lowest first, so the host's byte order and the alignment of
// `bytes` do not matter: 44 44 53 20 gives 0x20534444. The cast comes before the shift because a
// byte of 0x80 or more moved up 24 places would not fit a signed int. No bounds are checked here;
// the caller must know that offset + 4 bytes exist.
std::uint32_t Get32(const std::uint8_t* bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(bytes[offset + k]) << (8 * k);
    return v;
}

// Takes the lowest byte first, the order the code has in the file: 0x31545844 reads "DXT1". The
// code may hold any bytes, so those outside printable ASCII become '?' and the error text stays
// printable.
std::string FourCCText(std::uint32_t code) {
    std::string text;
    for (int k = 0; k < 4; ++k) {
        const char c = static_cast<char>((code >> (8 * k)) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// Masks that fit the bit count and do not overlap.
bool SaneMasks(const DDPIXELFORMAT& f) {
    // The limit is 64 bits wide so that it can be compared with any mask: 16 bits give 0xFFFF, and
    // a mask of 0x10000 is refused.
    const std::uint64_t limit = f.dwRGBBitCount >= 32 ? 0xFFFFFFFFull : (1ull << f.dwRGBBitCount) - 1;
    const DWORD masks[4] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask, f.dwRGBAlphaBitMask};
    DWORD seen = 0;
    for (DWORD m : masks) {
        // `seen` gathers the bits already claimed, so a bit used by two channels is caught at the
        // second one. A zero mask, an absent channel, passes.
        if (m > limit || (m & seen)) return false;
        seen |= m;
    }
    // At least one channel must exist: four zero masks describe no texel.
    return seen != 0;
}

// A mask with a gap (0xFFFFFFFD) names no channel value; the first such mask, or 0.
std::uint32_t BrokenMask(const DDPIXELFORMAT& f) {
    for (std::uint32_t m : {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask, f.dwRGBAlphaBitMask}) {
        // Skipping zero is needed for more than the result: the shift loop below would never end
        // on it.
        if (m == 0) continue;
        std::uint32_t run = m;
        while (!(run & 1)) run >>= 1;
        // Once the low zeros are gone, a single run plus one shares no bit with itself: 0x07E0
        // shifts to 0x3F, and 0x3F & 0x40 is 0. For 0xFFFFFFFD the sum is 0xFFFFFFFE and bits
        // remain. A full 0xFFFFFFFF wraps to 0 and passes.
        if ((run & (run + 1)) != 0) return m;  // not of the form 2^k - 1
    }
    return 0;
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
    return text;
}

// Judges the format in the order FourCC, palette, masks, each branch returning before the next.
// The order matters: bit count and masks mean nothing for a FourCC format, and a palettised format
// may have all masks zero, which SaneMasks would refuse. It expects the names NameLayout has
// already put in place.
bool CheckPixelFormat(const DDPIXELFORMAT& f, std::string& error) {
    if (f.dwFlags & DDPF_FOURCC) {
        const TextureFormatRow* row = TextureFormatOfFourCC(f.dwFourCC);
        // Being in the table is not enough; the row must also be marked for the converter.
        const bool known = row != nullptr && (row->lists & kConverter);
        if (!known) error = "the FourCC format \"" + FourCCText(f.dwFourCC) + "\" is not one this converter reads";
        return known;
    }
    if (f.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) {
        // With both palette flags set the 4-bit one wins, the same choice ReadPalette makes, so
        // the bit count checked here and the number of entries read there agree.
        const DWORD bits = (f.dwFlags & DDPF_PALETTEINDEXED4) ? 4 : 8;
        if (f.dwRGBBitCount != bits) {
            error = "a palettised format of " + std::to_string(f.dwRGBBitCount) + " bits";
            return false;
        }
        return true;
    }
    if (!(f.dwFlags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA | DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE))) {
        error = "the pixel format names no layout this converter reads (flags " + Hex(f.dwFlags) + ")";
        return false;
    }
    const DWORD bits = f.dwRGBBitCount;
    // The bit count is tested first, so SaneMasks only ever shifts by 8, 16 or 24 here.
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || !SaneMasks(f)) {
        error = "a pixel format of " + std::to_string(bits) + " bits with masks that do not fit it";
        return false;
    }
    if (const std::uint32_t broken = BrokenMask(f)) {
        error = "the channel mask " + Hex(broken) + " is not one run of bits";
        return false;
    }
    return true;
}

// Where the fields stand in the file, counted from its first byte ("DDS " takes the first four).
constexpr std::size_t kDdsMagicSize = 4;
// Four bytes of magic and 72 of header come before the pixel-format block, whose first field is
// its own size.
constexpr std::size_t kPixelFormatOffset = 76;

// Copies the fields by a table of file offsets rather than over a struct, so padding and byte
// order play no part. The last one read ends at byte 124, so the caller must have checked that the
// whole 128-byte start is there. Reserved words are left out.
void ReadHeader(const std::uint8_t* bytes, DdsHeader& h) {
    DDPIXELFORMAT& f = h.pixelFormat;
    const struct {
        std::size_t offset;
        std::uint32_t* field;
    } fields[] = {{8, &h.flags},        {12, &h.height},
                  {16, &h.width},       {20, &h.pitchOrLinearSize},
                  {24, &h.depth},       {28, &h.mipmapCount},
                  {76, &f.dwSize},      {80, &f.dwFlags},
                  {84, &f.dwFourCC},    {88, &f.dwRGBBitCount},
                  {92, &f.dwRBitMask},  {96, &f.dwGBitMask},
                  {100, &f.dwBBitMask}, {104, &f.dwRGBAlphaBitMask},
                  {108, &h.caps},       {112, &h.caps2},
                  {116, &h.caps3},      {120, &h.caps4}};
    for (const auto& field : fields) *field.field = Get32(bytes, field.offset);
    // Kept now because ReadDx10Header and NameLayout may rewrite the pixel format afterwards.
    h.fileFlags = f.dwFlags;
    h.fileFourCC = f.dwFourCC;
}

// A 2-D texture of a sane size in a pixel format this converter reads.
bool CheckHeader(const DdsHeader& h, std::string& error) {
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide) {
        error = "a texture of " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels";
        return false;
    }
    // A depth counts only when its flag is set, and a depth of 1 is still a 2-D texture.
    if ((h.caps2 & (kDdsCaps2Cubemap | kDdsCaps2Volume)) || ((h.flags & kDdsdDepth) && h.depth > 1)) {
        error = "a cube map or volume texture (only 2-D textures are read)";
        return false;
    }
    return CheckPixelFormat(h.pixelFormat, error);
}

// The mipmap levels stored: one unless the header says there is a chain, and never more than the size allows.
bool CountLevels(const DdsHeader& h, std::uint32_t& levels, std::string& error) {
    // Halves the longer side until it reaches 1: for 256 x 64 that is eight halvings, so at most 9
    // levels. CheckHeader must have bounded both sides before this.
    std::uint32_t most = 1;
    for (std::uint32_t side = std::max(h.width, h.height); side > 1; side >>= 1) ++most;
    levels = h.mipmapCount == 0 ? 1 : h.mipmapCount;
    // Either the header flag or the mipmap cap is enough to trust the count; with neither,
    // whatever number stands there is ignored and only the top level is read.
    if (!(h.flags & kDdsdMipmapCount) && !(h.caps & kDdsCapsMipmap)) levels = 1;
    if (levels > most) {
        error = "it claims " + std::to_string(levels) + " mipmap levels; a " + std::to_string(h.width) + " x " +
                std::to_string(h.height) + " texture has at most " + std::to_string(most);
        return false;
    }
    return true;
}

// Moves `offset` past the palette, 64 bytes for 16 entries or 1024 for 256, so that it stands at
// the first level afterwards. For other formats it leaves both `offset` and `palette` alone and
// succeeds.
bool ReadPalette(const std::vector<std::uint8_t>& bytes, const DDPIXELFORMAT& f, std::size_t& offset,
                 std::vector<PALETTEENTRY>& palette, std::string& error) {
    if (!(f.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8))) return true;
    const std::size_t entries = (f.dwFlags & DDPF_PALETTEINDEXED4) ? 16 : 256;
    if (bytes.size() < offset + 4 * entries) {
        error = "the file ends inside the palette";
        return false;
    }
    for (std::size_t i = 0; i < entries; ++i, offset += 4)
        palette.push_back(PALETTEENTRY{bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]});
    return true;
}

// Walks the levels with a running offset, since the file stores no offsets of its own. Rows are
// taken as packed: each size comes from the format and the level's sides, and the header's pitch
// or linear size is not consulted.
bool ReadLevels(const std::vector<std::uint8_t>& bytes, const DdsHeader& h, std::uint32_t count, std::size_t offset,
                std::vector<Level>& levels, std::string& error) {
    const DDPIXELFORMAT& f = h.pixelFormat;
    for (std::uint32_t k = 0; k < count; ++k) {
        Level level;
        // Each side halves on its own and stops at 1: 8 x 2 goes 4 x 1, 2 x 1, 1 x 1.
        level.width = static_cast<int>(std::max<std::uint32_t>(1, h.width >> k));
        level.height = static_cast<int>(std::max<std::uint32_t>(1, h.height >> k));
        const std::size_t size = PackedRowBytes(f, level.width) * PackedRows(f, level.height);
        // The subtraction cannot wrap: the header and palette checks have shown that `offset` lies
        // within the file, and it grows only by sizes that passed this test.
        if (bytes.size() - offset < size) {
            error = "the file ends inside mipmap level " + std::to_string(k) + " (" + std::to_string(level.width) +
                    " x " + std::to_string(level.height) + ", " + std::to_string(size) + " bytes)";
            return false;
        }
        level.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                           bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
        offset += size;
        levels.push_back(std::move(level));
    }
    return true;
}

// The DX10 header after the classic one, when the FourCC says there is one: a single 2-D texture of a DXGI
// format this converter reads, which then names the texels.
bool ReadDx10Header(const std::uint8_t* data, std::size_t size, DdsHeader& h, std::string& error) {
    // A classic file passes through unchanged, with `dx10` left false, which is what DdsDataOffset
    // goes by.
    if (!(h.pixelFormat.dwFlags & DDPF_FOURCC) || h.pixelFormat.dwFourCC != kFourCCDX10) return true;
    if (size < kDdsMagicSize + kDdsHeaderSize + kDx10HeaderBytes) {
        error = "the file ends inside the DX10 header";
        return false;
    }
    const std::size_t at = kDdsMagicSize + kDdsHeaderSize;
    h.dx10 = true;
    h.dxgiFormat = Get32(data, at);
    h.resourceDimension = Get32(data, at + 4);
    h.miscFlag = Get32(data, at + 8);
    h.arraySize = Get32(data, at + 12);
    h.miscFlags2 = Get32(data, at + 16);
    // An array size of 0 is accepted like 1; only a larger one is refused.
    if (h.resourceDimension != kDx10Texture2D || (h.miscFlag & kDx10CubeFlag) || h.arraySize > 1) {
        error = "a DX10 texture that is not a single 2-D texture (only 2-D textures are read)";
        return false;
    }
    // The low three bits of the last word are the alpha mode, which decides between formats that
    // share a number, such as DXT2 and DXT3. This call replaces the "DX10" FourCC with the real
    // layout.
    if (!PixelFormatOfDxgi(h.dxgiFormat, (h.miscFlags2 & 7) == kDx10AlphaPremultiplied, h.pixelFormat, h.srgb)) {
        error = "the DXGI format " + std::to_string(h.dxgiFormat) + " is not one this converter reads";
        return false;
    }
    return true;
}

// The layout by the names the converter's formats use: the other FourCCs of the one- and two-channel blocks, and
// a format of ours with the flags its surfaces carry (a file's bump luminance has DDPF_BUMPLUMINANCE alone).
void NameLayout(DdsHeader& h) {
    DDPIXELFORMAT& f = h.pixelFormat;
    if (f.dwFlags & DDPF_FOURCC) {
        if (f.dwFourCC == MakeFourCC('B', 'C', '4', 'U')) f.dwFourCC = kFourCCBC4;
        if (f.dwFourCC == MakeFourCC('B', 'C', '5', 'U')) f.dwFourCC = kFourCCBC5;
    }
    // Swaps the flags a file carries for those the converter's surfaces carry and leaves other
    // flag bits as they were. FourCC formats are left out, as their code alone names them.
    if (const OutputFormat* ours = FormatOfPixelFormat(f); ours != nullptr && !(f.dwFlags & DDPF_FOURCC))
        f.dwFlags = (f.dwFlags & ~ours->row->fileFlags) | ours->row->flags;
}

}  // namespace

std::size_t DdsDataOffset(const DdsHeader& header) {
    return kDdsMagicSize + kDdsHeaderSize + (header.dx10 ? kDx10HeaderBytes : 0);
}

bool IsDds(const std::uint8_t* data, std::size_t size) {
    return size >= 4 && data[0] == 'D' && data[1] == 'D' && data[2] == 'S' && data[3] == ' ';
}

// The steps depend on their order: magic and length before any field is read, the DX10 header
// before the layout is named, the naming before the format is checked, and the checked sides
// before the levels are counted. `size` may be just the start of the file, since nothing here asks
// whether the levels are present.
bool ParseDdsHeader(const std::uint8_t* data, std::size_t size, DdsHeader& h, std::uint32_t& levels,
                    std::string& error) {
    h = DdsHeader{};
    if (!IsDds(data, size)) {
        error = "not a DDS file";
        return false;
    }
    if (size < kDdsMagicSize + kDdsHeaderSize) {
        error = "the file ends inside the DDS header";
        return false;
    }
    if (Get32(data, kDdsMagicSize) != kDdsHeaderSize || Get32(data, kPixelFormatOffset) != kDdsPixelFormatSize) {
        error = "the DDS header or its pixel-format block has the wrong size";
        return false;
    }
    ReadHeader(data, h);
    if (!ReadDx10Header(data, size, h, error)) return false;
    NameLayout(h);
    if (!CheckHeader(h, error)) return false;
    DDPIXELFORMAT& f = h.pixelFormat;
    if (f.dwFlags & DDPF_FOURCC) f.dwRGBBitCount = BitsPerPixel(f);  // 16 for YUY2 and UYVY, 0 for DXT
    return CountLevels(h, levels, error);
}

// The && runs left to right, and ReadLevels needs the offset as ReadPalette left it. After a
// failure `out` may be partly filled. Bytes after the last level are ignored, though `fileBytes`
// counts them.
bool ParseDds(const std::vector<std::uint8_t>& bytes, DdsFile& out, std::string& error) {
    out = DdsFile{};
    out.fileBytes = bytes.size();
    std::uint32_t levels = 0;
    if (!ParseDdsHeader(bytes.data(), bytes.size(), out.header, levels, error)) return false;
    std::size_t offset = DdsDataOffset(out.header);
    return ReadPalette(bytes, out.header.pixelFormat, offset, out.palette, error) &&
           ReadLevels(bytes, out.header, levels, offset, out.levels, error);
}

// A format the table lacks is spelled out by bit count, kind and masks, the first matching flag
// naming the kind.
std::string DescribePixelFormat(const DDPIXELFORMAT& f) {
    if (const OutputFormat* known = FormatOfPixelFormat(f)) return known->name;
    char text[128];
    std::snprintf(text, sizeof text, "%u-bit %s R %08X G %08X B %08X A %08X", static_cast<unsigned>(f.dwRGBBitCount),
                  (f.dwFlags & DDPF_LUMINANCE)  ? "luminance"
                  : (f.dwFlags & DDPF_BUMPDUDV) ? "bump"
                  : (f.dwFlags & DDPF_RGB)      ? "RGB"
                                                : "alpha",
                  static_cast<unsigned>(f.dwRBitMask), static_cast<unsigned>(f.dwGBitMask),
                  static_cast<unsigned>(f.dwBBitMask), static_cast<unsigned>(f.dwRGBAlphaBitMask));
    return text;
}

}  // namespace tool
