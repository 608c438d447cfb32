// The embedded font and box pictures: telling metric rows, the glyph set, cells inside their bands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "overlay/font_data.h"

namespace {

struct MetricRow {
    int code;
    int table;  // first of three: kLargeLeft or kSmallLeft
    float left, top, width;
};

TEST(FontData, TellingRows) {
    const MetricRow rows[] = {
        {'A', kLargeLeft, 0.0039f, 0.5313f, 0.0938f},
        {'A', kSmallLeft, 0.0078f, 0.0469f, 0.0273f},
        {'0', kLargeLeft, 0.0039f, 0.8828f, 0.0664f},
        {'0', kSmallLeft, 0.5430f, 0.1641f, 0.0273f},
        {1, kLargeLeft, 0.5898f, 0.2969f, 0.0898f},
        {'a', kSmallLeft, Print3DFontMetrics[kSmallLeft][unsigned('a')], 0.1055f, 0.0273f},
        {'b', kSmallLeft, Print3DFontMetrics[kSmallLeft][unsigned('b')], 0.1055f, 0.0273f},
    };
    for (const MetricRow& r : rows) {
        EXPECT_EQ(Print3DFontMetrics[r.table][r.code], r.left) << r.code;
        EXPECT_EQ(Print3DFontMetrics[r.table + 1][r.code], r.top) << r.code;
        EXPECT_EQ(Print3DFontMetrics[r.table + 2][r.code], r.width) << r.code;
    }
}

TEST(FontData, BothFontsCarryExactlyTheirCharacterSet) {
    std::string defined = "\x01\x02\x03\x04!\"$%&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ\\_";
    defined += "abcdefghijklmnopqrstuvwxyz";
    for (int table : {kLargeWidth, kSmallWidth}) {
        for (int code = 0; code < 256; ++code) {
            const bool expected = std::memchr(defined.data(), code, defined.size()) != nullptr && code != 0;
            EXPECT_EQ(Print3DFontMetrics[table][code] > 0.0f, expected) << table << " " << code;
        }
    }
}

// Band tops (texel rows) and glyph rows of the two fonts: a glyph's rows lie `gap` rows below its top.
struct Font {
    int table;
    int bandTops[7];
    int bands;
    int cellRows;
    int gap;
};

TEST(FontData, GlyphCellsLieInsideTheirBandsAndCarryInk) {
    const Font fonts[] = {{kLargeLeft, {256, 226, 196, 166, 136, 106, 76}, 7, 29, 1},
                          {kSmallLeft, {42, 27, 12}, 3, 12, 0}};
    for (const Font& font : fonts) {
        for (int code = 1; code < 256; ++code) {
            const float width = Print3DFontMetrics[font.table + 2][code];
            if (width == 0.0f) continue;
            const int left = static_cast<int>(Print3DFontMetrics[font.table][code] * 256 + 0.5f);
            const int right = left + static_cast<int>(width * 256 + 0.5f);
            const int top = static_cast<int>(Print3DFontMetrics[font.table + 1][code] * 256 + 0.5f);
            ASSERT_LE(right, 256) << code;
            bool inBand = false;
            for (int b = 0; b < font.bands; ++b) inBand |= top == font.bandTops[b];
            EXPECT_TRUE(inBand) << code << " top " << top;
            // Surface row r holds stored row r + 1.
            int ink = 0;
            for (int r = top - font.gap - font.cellRows; r < top - font.gap; ++r)
                for (int c = left; c < right; ++c) ink += Print3DFontBitmap[(r + 1) * 256 + c];
            EXPECT_GT(ink, 0) << code;
        }
    }
    // The first stored row is never read.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(Print3DFontBitmap[c], 0);
}

// Alpha (restored from the inverted nibble) of box texture `box` at screen row y (0 = top), column x.
int Alpha(int box, int x, int y) {
    const unsigned char* p = Print3DBoxTextures[box - 1] + 16 + ((15 - y) * 16 + x) * 2;
    return 15 - (p[1] >> 4);
}
int Grey(int box, int x, int y) {
    const unsigned char* p = Print3DBoxTextures[box - 1] + 16 + ((15 - y) * 16 + x) * 2;
    return p[1] & 0x0F;
}

TEST(FontData, BoxTextures) {
    for (int box = 1; box <= 4; ++box) {
        const unsigned char* blob = Print3DBoxTextures[box - 1];
        EXPECT_EQ(blob[4] | blob[5] << 8 | blob[6] << 16 | blob[7] << 24, 520);
        EXPECT_EQ(blob[8] | blob[9] << 8 | blob[10] << 16 | blob[11] << 24, 0x902);
        EXPECT_EQ(blob[12] | blob[13] << 8, 16);
        EXPECT_EQ(blob[14] | blob[15] << 8, 16);
    }
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(Alpha(2, x, y), 13);
            EXPECT_EQ(Alpha(4, x, y), 15);
        }
    }
    // The stretched centre (texels 6 ... 9) is translucent in box 1 and opaque in box 3; the rings next to
    // it are a little less translucent.
    for (int y = 6; y < 10; ++y) {
        for (int x = 6; x < 10; ++x) {
            EXPECT_EQ(Alpha(1, x, y), 13);
            EXPECT_EQ(Alpha(3, x, y), 15);
        }
    }
    EXPECT_EQ(Alpha(1, 8, 4), 14);
    // Raised bevel: light at the top (end of the blob) and left, dark at the bottom (start) and right.
    EXPECT_GT(Grey(1, 8, 0), Grey(1, 8, 15));
    EXPECT_GT(Grey(1, 0, 8), Grey(1, 15, 8));
    EXPECT_EQ(Grey(1, 8, 0), Grey(3, 8, 0));
    // The stretched edges repeat along their length.
    for (int k = 6; k < 10; ++k) {
        for (int d = 0; d < 6; ++d) {
            EXPECT_EQ(Grey(1, k, d), Grey(1, 6, d));
            EXPECT_EQ(Grey(1, d, k), Grey(1, d, 6));
        }
    }
}

}  // namespace
