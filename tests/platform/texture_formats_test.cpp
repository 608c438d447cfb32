// The one table of texture formats: what its readers rely on. A new row is checked here for the facts the readers
// take from it; its writing and decoding are checked by their owners' tests.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/api/texture_formats.h"
#include "platform/host/machine_formats.h"

namespace {

TEST(TextureFormats, RowsAreConsistent) {
    std::set<std::string> names;
    std::set<DWORD> fourCCs;
    for (const TextureFormatRow& row : kTextureFormats) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second) << "a name used twice";
        if (*row.alias) {
            EXPECT_TRUE(names.insert(row.alias).second) << "an alias used twice";
        }
        EXPECT_EQ(TextureFormatNamed(row.name), &row);
        const bool fourCC = (row.flags & DDPF_FOURCC) != 0;
        if (fourCC) {
            EXPECT_TRUE(fourCCs.insert(row.fourCC).second) << "a FourCC used twice";
            EXPECT_EQ(TextureFormatOfFourCC(row.fourCC), &row);
        }
        const bool blocks = row.family == TexelFamily::ColourBlocks || row.family == TexelFamily::ChannelBlocks;
        EXPECT_EQ(row.blockBytes != 0, blocks);
        if (blocks) {
            EXPECT_TRUE(fourCC);
            EXPECT_EQ(row.bits, 0u);
            EXPECT_TRUE(row.blockBytes == 8 || row.blockBytes == 16);
        } else {
            EXPECT_NE(row.bits, 0u);
        }
        // The masks fit the texel and do not overlap; alpha is where the flags say.
        const DWORD masks[4] = {row.red, row.green, row.blue, row.alpha};
        DWORD seen = 0;
        for (DWORD m : masks) {
            EXPECT_EQ(m & seen, 0u);
            if (row.bits < 32) {
                EXPECT_EQ(m >> row.bits, 0u);
            }
            seen |= m;
        }
        EXPECT_EQ(row.alpha != 0, (row.flags & DDPF_ALPHAPIXELS) != 0);
        // Files carry the surface's flags but for the bump-luminance and palette flags readers expect.
        EXPECT_EQ(row.fileFlags & ~(DDPF_BUMPDUDV | DDPF_RGB), row.flags & ~(DDPF_BUMPDUDV | DDPF_RGB));
        EXPECT_TRUE(row.dxgiSrgb == 0 || row.dxgi != 0);
    }
}

// The default machine offers the table's rows marked for it, in its order, with their masks.
TEST(TextureFormats, TheMachinesDefaultListIsTheTables) {
    const char* const expected[] = {"565",  "555",  "1555", "4444", "332",    "8888",   "X888",     "P4",
                                    "P8",   "L8",   "A8L8", "A4L4", "DUDV88", "L6V5U5", "X8L8V8U8", "YUY2",
                                    "UYVY", "DXT1", "DXT2", "DXT3", "DXT4",   "DXT5"};
    ASSERT_EQ(host::TextureFormatNames().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(host::TextureFormatNames()[i], expected[i]);
        DDPIXELFORMAT byName{}, byAlias{};
        ASSERT_TRUE(host::TextureFormatByName(expected[i], byName));
        const TextureFormatRow& row = *TextureFormatNamed(expected[i]);
        EXPECT_EQ(byName.dwFlags, row.flags);
        EXPECT_EQ(byName.dwRBitMask, row.red);
        EXPECT_EQ(byName.dwRGBAlphaBitMask, row.alpha);
        if (*row.alias) {
            ASSERT_TRUE(host::TextureFormatByName(row.alias, byAlias)) << row.alias;
            EXPECT_EQ(byAlias.dwFlags, byName.dwFlags);
        }
    }
    DDPIXELFORMAT none{};
    EXPECT_FALSE(host::TextureFormatByName("BC4", none)) << "the machine's devices offer no BC4";
}

}  // namespace
