/*
 * Checks ColourQuantizer, which divides the pixels of a picture into boxes, writes the mean colour
 * of each to the palette and returns the number of entries made. The tests draw a Picture,
 * quantize it and compare the result. Where several entries are expected they are compared as
 * sets, so the order of the palette is left open.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "test_support.h"
#include "texture/quantizer.h"
#include "texture/toolkit_algorithms.h"

namespace {

// Red, green, blue as a tuple, which a std::set can order; peFlags takes no part.
std::tuple<int, int, int> Rgb(const PALETTEENTRY& e) { return {e.peRed, e.peGreen, e.peBlue}; }

TEST(ColourQuantizer, OneColourAskedGivesTheRoundedMean) {
    Picture picture(2, 1);
    // Set takes blue first, so the two pixels are (10, 0, 7) and (11, 1, 8) in the order that Rgb
    // returns.
    picture.Set(0, 0, 7, 0, 10);
    picture.Set(0, 1, 8, 1, 11);
    PALETTEENTRY palette[4];
    // A marker that shows the quantizer leaves peFlags alone.
    for (PALETTEENTRY& e : palette) e.peFlags = 0x5A;
    ASSERT_EQ(ColourQuantizer(picture.get(), 1, palette), 1);
    EXPECT_EQ(Rgb(palette[0]), std::make_tuple(11, 1, 8));  // 10.5, 0.5 and 7.5 rounded half up
    EXPECT_EQ(palette[0].peFlags, 0x5A);
}

TEST(ColourQuantizer, DivisionStopsWhenEveryBoxIsOneColour) {
    const struct {
        const char* name;
        int width, height, colours, distinct, expected;
    } cases[] = {
        {"one colour: split once, both halves equal", 8, 8, 256, 1, 2},
        {"two colours asked sixteen", 8, 8, 16, 2, 2},
        {"a single pixel has no split point", 1, 1, 16, 1, 1},
        {"five colours, all found", 5, 4, 16, 5, 5},
    };
    const BYTE colours[5][3] = {{10, 20, 30}, {200, 30, 90}, {0, 255, 0}, {90, 90, 250}, {255, 255, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture(c.width, c.height);
        std::set<std::tuple<int, int, int>> wanted;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Cycles through the first `distinct` colours. In the 5 by 4 case each column gets
                // one colour, so each colour has four pixels.
                const BYTE* rgb = colours[(x + y * c.width) % c.distinct];
                picture.Set(y, x, rgb[2], rgb[1], rgb[0]);
                wanted.insert({rgb[0], rgb[1], rgb[2]});
            }
        PALETTEENTRY palette[256] = {};
        ASSERT_EQ(ColourQuantizer(picture.get(), c.colours, palette), c.expected);
        std::set<std::tuple<int, int, int>> made;
        for (int i = 0; i < c.expected; ++i) made.insert(Rgb(palette[i]));
        // A set merges equal entries, so the one-colour case matches although its palette holds
        // the colour twice.
        EXPECT_EQ(made, wanted);
    }
}

TEST(ColourQuantizer, PaletteFollowsTheColoursOfAGradient) {
    // A grey ramp into 4 colours: each entry is the mean of a run of the ramp; together they span it.
    Picture picture(256, 2);
    // Two equal rows double the weight of each grey without moving a mean.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; ++x) picture.Set(y, x, x, x, x);
    PALETTEENTRY palette[4];
    ASSERT_EQ(ColourQuantizer(picture.get(), 4, palette), 4);
    std::set<int> greys;
    for (const PALETTEENTRY& e : palette) {
        EXPECT_EQ(e.peRed, e.peGreen);
        EXPECT_EQ(e.peRed, e.peBlue);
        greys.insert(e.peRed);
    }
    const std::set<int> expected = {32, 96, 160, 224};  // equal runs of 64: means 31.5, 95.5 ... rounded up
    EXPECT_EQ(greys, expected);
}

TEST(ColourQuantizer, BadParameters) {
    Picture picture(4, 4);
    PALETTEENTRY palette[16];
    // Not null, so it passes the pointer checks and is refused for its contents with the other
    // message.
    BITMAP empty{};
    DebugCapture log;
    EXPECT_EQ(ColourQuantizer(nullptr, 16, palette), 0);
    EXPECT_EQ(ColourQuantizer(picture.get(), 0, palette), 0);
    EXPECT_EQ(ColourQuantizer(picture.get(), 16, nullptr), 0);
    EXPECT_EQ(ColourQuantizer(&empty, 16, palette), 0);
    EXPECT_EQ(log.Text(),
              "ColourQuantizer : Bad parameters\nColourQuantizer : Bad parameters\nColourQuantizer : Bad parameters\n"
              "ColourQuantizer : Source Bitmap not set up correctly\n");
}

TEST(ColourQuantizer, CompareProjections) {
    QuantizerPixel a{}, b{};
    a.projection = 2.5f;
    b.projection = -1.0f;
    // The results are exactly 1, -1 and 0, not the difference of 3.5 cut to an integer.
    EXPECT_EQ(CompareProjections(a, b), 1);
    EXPECT_EQ(CompareProjections(b, a), -1);
    EXPECT_EQ(CompareProjections(a, a), 0);
}

}  // namespace
