// Measuring and laying out strings: widths, glyph placement, line feeds and clipping to a window.
#include <gtest/gtest.h>

#include "overlay/font_data.h"
#include "tests/overlay/overlay_fakes.h"

using fakes::OverlayFixture;

namespace {

float LargeWidth(unsigned char c) { return Print3DFontMetrics[kLargeWidth][c]; }
float SmallWidth(unsigned char c) { return Print3DFontMetrics[kSmallWidth][c]; }

TEST(TextWidth, SumsGlyphsSpacesAndDigits) {
    struct Case {
        float size;
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {1.0f, "A1", 255 * 0.0938f + 255 * 0.0664f},  // about 40.85: the 1 is measured as a 0
        {-1.0f, "a b", 255 * 0.0273f * 2 + 5},
        {0.5f, "A B", 0.5f * 255 * LargeWidth('A') + 5 + 0.5f * 255 * LargeWidth('B')},
        {2.0f, "  ", 40.0f},
        {-1.0f, "  ", 10.0f},
        {1.0f, "", 0.0f},
        {1.0f, "\n", 0.0f},                        // a line feed has no glyph
        {1.0f, "#<>", 0.0f},                       // neither have these
        {-3.0f, "07", 2 * 255 * SmallWidth('0')},  // every negative size is the small font's own size
    };
    for (const Case& c : cases) EXPECT_NEAR(D3DTPrint3DGetTextWidth(c.size, c.text), c.expected, 1e-3) << c.text;
    EXPECT_NEAR(D3DTPrint3DGetTextWidth(1.0f, "A1"), 40.85f, 0.01f);
    EXPECT_EQ(D3DTPrint3DGetTextWidth(1.0f, nullptr), 0.0f);
}

// The top-left corner of each glyph quad of the last draw.
std::vector<std::pair<float, float>> QuadCorners(const fakes::Draw& d) {
    std::vector<std::pair<float, float>> corners;
    for (std::size_t i = 0; i < d.vertices.size(); i += 4) corners.emplace_back(d.vertices[i].sx, d.vertices[i].sy);
    return corners;
}

TEST(DrawString, RedNoticeStartsAtItsPercentPosition) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(640, 480), 1);
    D3DTPrint3DScreenText(1.0f, 45.0f, 0.9f, 0xFFFF0000, "HARDWARE BUMPMAPPING NOT SUPPORTED");
    ASSERT_EQ(f.device.draws.size(), 1u);
    const fakes::Draw& d = f.device.draws[0];
    EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(d.fvf, 0x1C4u);
    EXPECT_EQ(d.vertices.size(), 31u * 4);  // 34 characters, 3 spaces
    EXPECT_EQ(d.indices.size(), 31u * 6);
    EXPECT_EQ(d.texture, print3d.textures[0]);
    const D3DTLVERTEX& first = d.vertices[0];
    EXPECT_FLOAT_EQ(first.sx, 6.4f);
    EXPECT_FLOAT_EQ(first.sy, 216.0f);
    EXPECT_NEAR(d.vertices[2].sy - first.sy, 24.3f, 1e-4);
    for (const D3DTLVERTEX& v : d.vertices) {
        EXPECT_EQ(v.color, 0xFFFF0000u);
        EXPECT_EQ(v.specular, 0u);
        EXPECT_EQ(v.sz, 0.0f);
        EXPECT_EQ(v.rhw, 1.0f);
    }
    // Glyph H: large-font u and v with the cell offset of 1/230 and 29/255 of height.
    EXPECT_FLOAT_EQ(first.tu, Print3DFontMetrics[kLargeLeft][unsigned('H')]);
    EXPECT_FLOAT_EQ(first.tv, Print3DFontMetrics[kLargeTop][unsigned('H')] - 0.004347826f);
    EXPECT_FLOAT_EQ(d.vertices[3].tu, Print3DFontMetrics[kLargeLeft][unsigned('H')] + LargeWidth('H'));
    EXPECT_FLOAT_EQ(d.vertices[3].tv, Print3DFontMetrics[kLargeTop][unsigned('H')] - 0.004347826f - 0.11372549f);
    // The shared index list: two triangles per quad.
    const WORD expected[12] = {0, 1, 3, 3, 2, 0, 4, 5, 7, 7, 6, 4};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(d.indices[i], expected[i]);
}

TEST(DrawString, PlacesGlyphsSpacesDigitsAndLineFeeds) {
    const float a = 255 * LargeWidth('A');
    const float zero = 255 * LargeWidth('0');
    const float line = 27.0f;
    struct Case {
        const char* text;
        std::vector<std::pair<float, float>> corners;  // size 1 at (100, 50) on a 640 x 480 target
    };
    const Case cases[] = {
        {"AB", {{100, 50}, {100 + a, 50}}},
        {"A B", {{100, 50}, {100 + a + 10, 50}}},
        {"11", {{100, 50}, {100 + zero, 50}}},
        {"1A", {{100, 50}, {100 + zero, 50}}},
        {"A\nB", {{100, 50}, {100, 50 + line}}},
        {"\nA", {{100, 50 + line}}},
        {" \nA", {{100, 50 + line}}},
        {"A#B", {{100, 50}, {100 + a, 50}}},  // a code without glyph draws nothing and does not advance
    };
    for (const Case& c : cases) {
        OverlayFixture f;
        ASSERT_EQ(f.Init(), 1);
        D3DTPrint3DDrawString(0, 0.0f, 100.0f, 50.0f, 1.0f, 0xFFFFFFFF, c.text);
        ASSERT_EQ(f.device.draws.size(), 1u) << c.text;
        const auto corners = QuadCorners(f.device.draws[0]);
        ASSERT_EQ(corners.size(), c.corners.size()) << c.text;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            EXPECT_NEAR(corners[i].first, c.corners[i].first, 1e-3) << c.text << " glyph " << i;
            EXPECT_NEAR(corners[i].second, c.corners[i].second, 1e-3) << c.text << " glyph " << i;
        }
    }
}

TEST(DrawString, SmallFontKeepsItsOwnSizeAndScalesWithTheTarget) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(1280, 960), 1);
    D3DTPrint3DDrawString(0, 0.25f, 10.0f, 20.0f, -1.0f, 0x80FFFFFF, "a b");
    ASSERT_EQ(f.device.draws.size(), 1u);
    const auto& v = f.device.draws[0].vertices;
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[0].sx, 20.0f);
    EXPECT_FLOAT_EQ(v[0].sy, 40.0f);
    EXPECT_NEAR(v[1].sx - v[0].sx, 2 * 255 * SmallWidth('a'), 1e-4);
    EXPECT_NEAR(v[2].sy - v[0].sy, 24.0f, 1e-4);  // 12 units
    EXPECT_NEAR(v[4].sx, 20.0f + 2 * (255 * SmallWidth('a') + 5), 1e-3);
    EXPECT_FLOAT_EQ(v[0].tv, Print3DFontMetrics[kSmallTop][unsigned('a')] - 0.0001f);
    EXPECT_FLOAT_EQ(v[0].tv - v[2].tv, 0.047058824f);
    EXPECT_FLOAT_EQ(v[0].rhw, 0.75f);
}

TEST(DrawString, ClipsAtTheWindowsRightAndBottomEdges) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(), 1);
    const unsigned w = D3DTPrint3DCreateWindow(10, 2);
    D3DTPrint3DWindowOptions(w, kPrint3DHideTitle);
    print3dWindows[w].x = 0.0f;
    print3dWindows[w].y = 0.0f;
    print3dWindows[w].width = 100.0f;
    print3dWindows[w].height = 20.0f;  // bottom edge 20 + 9

    // "A" starts at 90 and is cut at 94; the "B" after it starts beyond 94 and is skipped.
    D3DTPrint3DDrawString(w, 0.0f, 90.0f, 0.0f, 1.0f, 0xFFFFFFFF, "AB");
    ASSERT_EQ(f.device.draws.size(), 1u);
    const auto& v = f.device.draws[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    const float fullW = 255 * LargeWidth('A');
    EXPECT_FLOAT_EQ(v[1].sx, 94.0f);
    EXPECT_NEAR(v[1].tu - v[0].tu, LargeWidth('A') * 4.0f / fullW, 1e-6);

    // A glyph reaching below the bottom edge (29) is cut there, with the cut v height.
    D3DTPrint3DDrawString(w, 0.0f, 0.0f, 19.0f, 1.0f, 0xFFFFFFFF, "A\nA");
    const auto& cut = f.device.draws[1].vertices;
    ASSERT_EQ(cut.size(), 4u);  // the second line starts at 46, below the edge
    EXPECT_FLOAT_EQ(cut[2].sy, 29.0f);
    EXPECT_NEAR(cut[0].tv - cut[2].tv, 0.10980392f * (10.0f / 27.0f), 1e-6);

    // Size 0 is the large font scaled by 0: nothing to see, so nothing is drawn.
    D3DTPrint3DDrawString(0, 0.0f, 0.0f, 0.0f, 0.0f, 0xFFFFFFFF, "AB");
    EXPECT_EQ(f.device.draws.size(), 2u);
    EXPECT_EQ(D3DTPrint3DGetTextWidth(0.0f, "A 1"), 0.0f);

    // Index 0 draws without clipping; an index not in use or past the table draws nothing.
    D3DTPrint3DDrawString(0, 0.0f, 90.0f, 0.0f, 1.0f, 0xFFFFFFFF, "AB");
    EXPECT_EQ(f.device.draws.back().vertices.size(), 8u);
    const std::size_t drawsBefore = f.device.draws.size();
    D3DTPrint3DDrawString(w + 1, 0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFF, "AB");
    D3DTPrint3DDrawString(500, 0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFF, "AB");
    EXPECT_EQ(f.device.draws.size(), drawsBefore);
}

TEST(DrawString, TitleAddsToTheBottomEdge) {
    struct Case {
        unsigned options;
        float titleSize;
        float bottom;  // window at y 0, height 20
    };
    for (const Case c :
         {Case{kPrint3DHideTitle, 1.0f, 29.0f}, Case{0, 1.0f, 54.0f}, Case{0, 0.5f, 41.5f}, Case{0, -1.0f, 37.0f}}) {
        OverlayFixture f;
        ASSERT_EQ(f.Init(), 1);
        const unsigned w = D3DTPrint3DCreateWindow(10, 2);
        D3DTPrint3DWindowOptions(w, c.options);
        print3dWindows[w].titleSize = c.titleSize;
        print3dWindows[w].width = 600.0f;
        D3DTPrint3DDrawString(w, 0.0f, 0.0f, c.bottom - 1.0f, 1.0f, 0xFFFFFFFF, "A");
        ASSERT_EQ(f.device.draws.size(), 1u);
        EXPECT_FLOAT_EQ(f.device.draws[0].vertices[2].sy, c.bottom);
    }
}

TEST(DrawString, ReadsNoMoreThan5000Characters) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(), 1);
    std::string text(7000, 'A');
    D3DTPrint3DDrawString(0, 0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFF, text.c_str());
    ASSERT_EQ(f.device.draws.size(), 1u);
    EXPECT_EQ(f.device.draws[0].vertices.size(), 20000u);
}

TEST(ScreenText, FormatsIntoItsBufferAndCutsLongText) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(), 1);
    D3DTPrint3DScreenText(0.0f, 0.0f, 1.0f, 0xFFFFFFFF, "%d%s", 42, "A");
    ASSERT_EQ(f.device.draws.size(), 1u);
    EXPECT_EQ(f.device.draws[0].vertices.size(), 12u);
    const std::string longText(9000, 'B');
    D3DTPrint3DScreenText(0.0f, 0.0f, 1.0f, 0xFFFFFFFF, "%s", longText.c_str());
    EXPECT_EQ(f.device.draws.back().vertices.size(), 4999u * 4);
}

}  // namespace
