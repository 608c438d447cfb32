// DDS files: what the writer puts where, and the reader refusing every malformed file safely.
#include <gtest/gtest.h>

#include <cstring>

#include "apps/texture/dds.h"
#include "apps/texture/formats.h"

namespace {

using tool::Level;

// Writes DDS files in memory with DdsBytes, checks header fields at their byte offsets and reads
// the files back with ParseDds. Chain supplies mipmap levels with predictable bytes, and At reads
// a 32-bit field from the file. Malformed or foreign files are made by taking a good one and
// overwriting a field or cutting its end, then checking either the format that is recognised or a
// part of the error text. Fixed offsets follow the layout: 4 bytes of magic, 124 of header, then
// at byte 128 the DX10 header, the palette or the texels.
std::uint32_t At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    std::memcpy(&v, &bytes[offset], 4);
    return v;
}

// A chain of levels of the format with distinct bytes.
std::vector<Level> Chain(const tool::OutputFormat& format, int width, int height, int count) {
    std::vector<Level> levels;
    for (int k = 0; k < count; ++k) {
        Level level;
        // Halves each side and stops at 1, so 16 x 4 continues as 8 x 2 and 4 x 1.
        level.width = std::max(1, width >> k);
        level.height = std::max(1, height >> k);
        // Sizes come from the same packing functions that the tests check separately, since block
        // and YUV formats do not take a fixed number of bytes for each pixel.
        level.bytes.resize(tool::PackedRowBytes(format.pixelFormat, level.width) *
                           tool::PackedRows(format.pixelFormat, level.height));
        // Neighbouring bytes differ by 7 modulo 256, and the same position in two levels differs
        // by k. Shifted data or swapped levels would not compare equal.
        for (std::size_t i = 0; i < level.bytes.size(); ++i) level.bytes[i] = static_cast<std::uint8_t>(i * 7 + k);
        levels.push_back(level);
    }
    return levels;
}

TEST(DdsFile, EveryFormatRoundTripsWithItsHeader) {
    for (const tool::OutputFormat& format : tool::OutputFormats()) {
        SCOPED_TRACE(format.name);
        // Only P4 and P8 carry a palette. The writer gets 16 or 256 entries accordingly and the
        // reader must return the same number.
        const bool palettised = (format.pixelFormat.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
        std::vector<PALETTEENTRY> palette;
        if (palettised)
            for (int i = 0; i < ((format.pixelFormat.dwFlags & DDPF_PALETTEINDEXED4) ? 16 : 256); ++i)
                palette.push_back(PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7, 0});
        // Wide and low on purpose: swapped width and height would show, and the smaller levels are
        // lower than one 4 x 4 block.
        const std::vector<Level> levels = Chain(format, 16, 4, 3);  // 16 x 4, 8 x 2, 4 x 1
        const std::vector<std::uint8_t> bytes = tool::DdsBytes(format.pixelFormat, levels, palette);

        EXPECT_EQ(At(bytes, 0), tool::kDdsMagic);
        EXPECT_EQ(At(bytes, 4), 124u);
        EXPECT_EQ(At(bytes, 12), 4u);   // height
        EXPECT_EQ(At(bytes, 16), 16u);  // width
        EXPECT_EQ(At(bytes, 28), 3u);   // mipmap count
        EXPECT_EQ(At(bytes, 76), 32u);  // pixel-format block
        // Readers know the bump-luminance layouts by DDPF_BUMPLUMINANCE alone (surfaces carry DDPF_BUMPDUDV too),
        // and palettes without DDPF_RGB.
        const std::string name = format.name;
        // The flags in the file differ from those of the surface for four formats; the others are
        // written unchanged.
        const DWORD fileFlags = name == "L6V5U5" || name == "X8L8V8U8" ? DWORD{DDPF_BUMPLUMINANCE}
                                : name == "P4"                         ? DWORD{DDPF_PALETTEINDEXED4}
                                : name == "P8"                         ? DWORD{DDPF_PALETTEINDEXED8}
                                                                       : format.pixelFormat.dwFlags;
        EXPECT_EQ(At(bytes, 80), fileFlags);
        // Complex and mipmap belong here because the chain has three levels.
        EXPECT_EQ(At(bytes, 108), tool::kDdsCapsTexture | tool::kDdsCapsComplex | tool::kDdsCapsMipmap);
        // The field at byte 20 has two meanings: the size of the whole top level for block
        // formats, the bytes in one row for the others.
        if (format.blocks) {
            EXPECT_EQ(At(bytes, 84), format.pixelFormat.dwFourCC);
            EXPECT_EQ(At(bytes, 20), levels[0].bytes.size());  // linear size of the top level
        } else {
            EXPECT_EQ(At(bytes, 20), tool::PackedRowBytes(format.pixelFormat, 16));  // pitch
        }

        tool::DdsFile dds;
        std::string error;
        ASSERT_TRUE(tool::ParseDds(bytes, dds, error)) << error;
        // Compares addresses: the header must lead back to this very table entry, not just to one
        // that looks alike.
        EXPECT_EQ(tool::FormatOfPixelFormat(dds.header.pixelFormat), &format);
        ASSERT_EQ(dds.levels.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(dds.levels[k].width, levels[k].width);
            EXPECT_EQ(dds.levels[k].height, levels[k].height);
            EXPECT_EQ(dds.levels[k].bytes, levels[k].bytes);
        }
        ASSERT_EQ(dds.palette.size(), palette.size());
        for (std::size_t i = 0; i < palette.size(); ++i) {
            // Green is 255 - i and so differs in every entry, which is enough to catch a wrong
            // order or offset.
            EXPECT_EQ(dds.palette[i].peGreen, palette[i].peGreen);
            // The entries were passed with a fourth byte of 0, yet the file must hold 255, as
            // readers take that byte for alpha.
            EXPECT_EQ(bytes[128 + 4 * i + 3], 255) << "palette entries are opaque";
        }
    }
}

// The DX10 header: the DXGI number of each format that has one (sRGB variants where there are), read back as
// the same format; the others are written without it.
TEST(DdsFile, Dx10HeadersNameTheFormatAndItsColourSpace) {
    const struct {
        const char* format;
        // DXT2 and DXT3 share the numbers 74 and 75, and DXT4 and DXT5 share 77 and 78. Alpha mode
        // 2, premultiplied, is what tells them apart when the file is read back.
        std::uint32_t plain, srgb, alphaMode;  // DXGI numbers; 0: no such variant
    } cases[] = {{"DXT1", 71, 72, 0}, {"DXT2", 74, 75, 2},  {"DXT3", 74, 75, 0}, {"DXT4", 77, 78, 2},
                 {"DXT5", 77, 78, 0}, {"BC4", 80, 0, 0},    {"BC5", 83, 0, 0},   {"8888", 87, 91, 0},
                 {"X888", 88, 93, 0}, {"565", 85, 0, 0},    {"1555", 86, 0, 0},  {"4444", 115, 0, 0},
                 {"L8", 61, 0, 0},    {"DUDV88", 51, 0, 0}, {"P8", 0, 0, 0},     {"YUY2", 0, 0, 0}};
    for (const auto& c : cases)
        for (bool srgb : {false, true}) {
            SCOPED_TRACE(std::string(c.format) + (srgb ? " sRGB" : ""));
            const tool::OutputFormat& format = *tool::FindOutputFormat(c.format);
            // P8 needs its 256 entries; all the others get an empty palette.
            const std::vector<PALETTEENTRY> palette(std::string(c.format) == "P8" ? 256 : 0);
            const std::vector<Level> levels = Chain(format, 8, 8, 2);
            const std::vector<std::uint8_t> bytes =
                tool::DdsBytes(format.pixelFormat, levels, palette, tool::DdsLayout{true, srgb});
            tool::DdsFile dds;
            std::string error;
            ASSERT_TRUE(tool::ParseDds(bytes, dds, error)) << error;
            EXPECT_EQ(tool::FormatOfPixelFormat(dds.header.pixelFormat), &format);
            ASSERT_EQ(dds.levels.size(), 2u);
            EXPECT_EQ(dds.levels[1].bytes, levels[1].bytes);
            // No DXGI number, so the request for a DX10 header is dropped and the old header is
            // written. The checks below must be skipped, because bytes 128 onwards then hold
            // palette or texel data.
            if (c.plain == 0) {
                EXPECT_FALSE(dds.header.dx10);
                continue;
            }
            // The old pixel-format block now says only that a DX10 header follows; the real format
            // is the number at byte 128.
            EXPECT_EQ(At(bytes, 80), DWORD{DDPF_FOURCC});
            EXPECT_EQ(At(bytes, 84), MakeFourCC('D', 'X', '1', '0'));
            // Asking for sRGB where there is no such variant is no failure: the plain number is
            // written. For 565 both passes expect 85.
            const std::uint32_t dxgi = srgb && c.srgb ? c.srgb : c.plain;
            EXPECT_EQ(At(bytes, 128), dxgi);
            EXPECT_EQ(At(bytes, 132), 3u);  // a 2-D texture
            EXPECT_EQ(At(bytes, 140), 1u);  // array size
            EXPECT_EQ(At(bytes, 144), c.alphaMode);
            // Follows what was written, not what was asked for: 565 with sRGB requested reads back
            // as not sRGB.
            EXPECT_EQ(dds.header.srgb, srgb && c.srgb != 0);
        }
}

// What other programs write: bump luminance with and without DDPF_BUMPDUDV, the other FourCCs of BC4 and BC5,
// and DX10 files of 8-bit RGBA; and DX10 headers that describe what is not a single 2-D texture.
TEST(DdsFile, OtherHeadersForTheSameTexels) {
    const tool::OutputFormat& l6v5u5 = *tool::FindOutputFormat("L6V5U5");
    // Both flag combinations must find the same entry. The writer produces the first, and the
    // second also names DDPF_BUMPDUDV.
    for (DWORD flags : {DWORD{DDPF_BUMPLUMINANCE}, DWORD{DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV}}) {
        std::vector<std::uint8_t> bytes = tool::DdsBytes(l6v5u5.pixelFormat, Chain(l6v5u5, 4, 4, 1), {});
        std::memcpy(&bytes[80], &flags, 4);
        tool::DdsFile dds;
        std::string error;
        ASSERT_TRUE(tool::ParseDds(bytes, dds, error)) << error;
        EXPECT_EQ(tool::FormatOfPixelFormat(dds.header.pixelFormat), &l6v5u5) << flags;
    }
    for (const char* code : {"BC4U", "BC5U"}) {
        const tool::OutputFormat& format = *tool::FindOutputFormat(code[2] == '4' ? "BC4" : "BC5");
        std::vector<std::uint8_t> bytes = tool::DdsBytes(format.pixelFormat, Chain(format, 4, 4, 1), {});
        // Copies the four letters without the terminating zero.
        std::memcpy(&bytes[84], code, 4);
        tool::DdsFile dds;
        std::string error;
        ASSERT_TRUE(tool::ParseDds(bytes, dds, error)) << error;
        EXPECT_EQ(tool::FormatOfPixelFormat(dds.header.pixelFormat), &format) << code;
    }
    const tool::OutputFormat& rgba = *tool::FindOutputFormat("8888");
    const std::vector<std::uint8_t> good =
        tool::DdsBytes(rgba.pixelFormat, Chain(rgba, 4, 4, 1), {}, tool::DdsLayout{true, false});
    // Returns a changed copy, so that good stays intact for the next row.
    auto with = [&](std::size_t offset, std::uint32_t value) {
        std::vector<std::uint8_t> b = good;
        std::memcpy(&b[offset], &value, 4);
        return b;
    };
    {
        tool::DdsFile dds;
        std::string error;
        // This layout has no name in the table of outputs used here, so the check goes by its
        // masks: red in the lowest byte, where 8888 has blue.
        ASSERT_TRUE(tool::ParseDds(with(128, 29), dds, error)) << error;  // R8G8B8A8, sRGB: red first
        EXPECT_TRUE(dds.header.srgb);
        EXPECT_EQ(tool::DescribePixelFormat(dds.header.pixelFormat),
                  "32-bit RGB R 000000FF G 0000FF00 B 00FF0000 A FF000000");
    }
    // The first row has an unknown format; the next three change the dimension, the cube flag and
    // the array size in turn. The last is cut at byte 140, 8 bytes before the DX10 header ends at
    // 128 + 20 = 148.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } refused[] = {
        {"an unknown DXGI format", with(128, 98), "DXGI format 98"},
        {"a volume", with(132, 4), "single 2-D texture"},
        {"a cube", with(136, 4), "single 2-D texture"},
        {"an array", with(140, 6), "single 2-D texture"},
        {"a cut DX10 header", std::vector<std::uint8_t>(good.begin(), good.begin() + 140), "inside the DX10 header"},
    };
    for (const auto& c : refused) {
        tool::DdsFile dds;
        std::string error;
        EXPECT_FALSE(tool::ParseDds(c.bytes, dds, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(DdsFile, PackedSizesOfTheOddLayouts) {
    struct Case {
        const char* format;
        int width;
        std::size_t rowBytes;
    } cases[] = {
        {"P4", 5, 3}, {"YUY2", 1, 4}, {"UYVY", 3, 8}, {"DXT1", 2, 8}, {"DXT5", 6, 32}, {"332", 3, 3}, {"X888", 3, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tool::PackedRowBytes(tool::FindOutputFormat(c.format)->pixelFormat, c.width), c.rowBytes) << c.format;
}

TEST(DdsFile, MalformedFilesAreRefusedWithAReason) {
    const tool::OutputFormat& dxt1 = *tool::FindOutputFormat("DXT1");
    // Four levels, 8, 4, 2 and 1, are the full chain for this size, so a count of 5 is one too
    // many.
    const std::vector<std::uint8_t> good = tool::DdsBytes(dxt1.pixelFormat, Chain(dxt1, 8, 8, 4), {});
    auto with = [&](std::size_t offset, std::uint32_t value) {
        std::vector<std::uint8_t> b = good;
        std::memcpy(&b[offset], &value, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // Partial texts, chosen so that a file refused for some other reason fails the row.
        const char* reason;  // part of the message
    } cases[] = {
        {"empty", {}, "not a DDS file"},
        {"other magic", with(0, 0x20534443), "not a DDS file"},
        {"header cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 60), "ends inside the DDS header"},
        {"header size", with(4, 128), "wrong size"},
        {"pixel-format size", with(76, 0), "wrong size"},
        {"zero width", with(16, 0), "texture of 0 x 8"},
        {"huge height", with(12, 0x40000000), "texture of 8 x 1073741824"},
        {"mipmap count", with(28, 5), "at most 4"},
        {"unknown FourCC", with(84, 0x31545844 + 0x100), "FourCC format"},
        {"cube map", with(112, tool::kDdsCaps2Cubemap), "cube map"},
        {"data cut", std::vector<std::uint8_t>(good.begin(), good.end() - 3), "ends inside mipmap level 3"},
        {"masks beyond the bits",
         [&] {
             std::vector<std::uint8_t> b = tool::DdsBytes(tool::FindOutputFormat("565")->pixelFormat,
                                                          Chain(*tool::FindOutputFormat("565"), 4, 4, 1), {});
             // Bits 16 to 20, outside a 16-bit pixel. Byte 92 is the red mask.
             const std::uint32_t mask = 0x1F0000;
             std::memcpy(&b[92], &mask, 4);
             return b;
         }(),
         "masks that do not fit"},
        {"a bump mask with a gap",
         [&] {
             const tool::OutputFormat& dudv = *tool::FindOutputFormat("X8L8V8U8");
             std::vector<std::uint8_t> b = tool::DdsBytes(dudv.pixelFormat, Chain(dudv, 4, 4, 1), {});
             // Bit 1 is clear, which splits the mask into two runs. The other two masks are 0, so
             // the complaint can only be about the first.
             const std::uint32_t masks[3] = {0xFFFFFFFD, 0, 0};
             std::memcpy(&b[92], masks, sizeof masks);
             return b;
         }(),
         "the channel mask 0xFFFFFFFD is not one run of bits"},
    };
    for (const Case& c : cases) {
        tool::DdsFile dds;
        std::string error;
        // The parser must return false instead of reading past the end; several rows are shorter
        // than what their header promises.
        EXPECT_FALSE(tool::ParseDds(c.bytes, dds, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    const tool::OutputFormat& p8 = *tool::FindOutputFormat("P8");
    std::vector<std::uint8_t> paletted =
        tool::DdsBytes(p8.pixelFormat, Chain(p8, 4, 4, 1), std::vector<PALETTEENTRY>(256, PALETTEENTRY{1, 2, 3, 0}));
    // A P8 palette takes 256 * 4 = 1024 bytes, so 1000 bytes after the header end 24 short, before
    // any texel.
    paletted.resize(4 + 124 + 1000);
    tool::DdsFile dds;
    std::string error;
    EXPECT_FALSE(tool::ParseDds(paletted, dds, error));
    EXPECT_NE(error.find("inside the palette"), std::string::npos) << error;
}

TEST(DdsFile, OtherProgramsLayoutsAreRead) {
    // A 24-bit BGR file without mipmap flags, as simple writers make them; its mipmap count is ignored.
    const tool::OutputFormat& x888 = *tool::FindOutputFormat("X888");
    // The masks of X888 fit in the low 24 bits, so lowering the bit count is enough to describe
    // three-byte pixels.
    DDPIXELFORMAT rgb24 = x888.pixelFormat;
    rgb24.dwRGBBitCount = 24;
    Level level;
    level.width = 2;
    level.height = 1;
    // Two pixels of three bytes with no padding at the end of the row.
    level.bytes = {10, 20, 30, 40, 50, 60};
    std::vector<std::uint8_t> bytes = tool::DdsBytes(rgb24, {level}, {});
    // Far more than a 2 x 1 texture could have. With the mipmap flags set this would be refused,
    // as in the test above; without them the reader takes one level and ignores the field.
    const std::uint32_t count = 9;
    std::memcpy(&bytes[28], &count, 4);
    tool::DdsFile dds;
    std::string error;
    ASSERT_TRUE(tool::ParseDds(bytes, dds, error)) << error;
    EXPECT_EQ(dds.levels.size(), 1u);
    EXPECT_EQ(tool::DescribePixelFormat(dds.header.pixelFormat),
              "24-bit RGB R 00FF0000 G 0000FF00 B 000000FF A 00000000");
}

}  // namespace
