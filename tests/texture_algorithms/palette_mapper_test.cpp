/*
 * Tests how MapBitmapToPalette picks palette entries and spreads the remaining error to
 * neighbouring pixels. The indices come back one per pixel, row by row in buffer order, and with a
 * ramp of reds an index reveals the exact value a pixel had after diffusion. Larger random
 * pictures are compared with MapByFullSearch, a plain reference that has to keep the same
 * clamping, rounding and tie rule as the mapper. The remaining tests cover exact matches, a very
 * wide picture and refused parameters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "test_support.h"
#include "texture/toolkit_algorithms.h"

namespace {

// Palette of reds first .. first + count - 1 (index i is red first + i), green and blue 0.
std::vector<PALETTEENTRY> RedRamp(int first, int count) {
    // first + count must not exceed 256, or the reds wrap around. The ramp from 20 with 236
    // entries ends exactly at 255.
    std::vector<PALETTEENTRY> palette(count);
    for (int i = 0; i < count; ++i) palette[i] = {static_cast<BYTE>(first + i), 0, 0, 0};
    return palette;
}

TEST(PaletteMapper, ErrorDiffusionShares) {
    // Buffer row 0 is the first pixel (red error e) then base reds 100; row 1 base reds 100. With a palette of
    // single red steps the indices show each neighbour's red value: 3/8 below, 1/4 below-right, the rest right.
    const struct {
        const char* name;
        // The ramp's end fixes the error: reds 0 to 230 map 250 to 230, leaving 20. Below gets 20
        // * 3 / 8 = 7, below-right 20 / 4 = 5, and right the remaining 8. An error of 100 is first
        // cut to 32 and splits into 12, 8 and 12.
        int paletteFirst, paletteCount, firstRed;
        int right, below, belowRight;
    } cases[] = {
        {"error 20", 0, 231, 250, 108, 107, 105},
        {"error -20", 20, 236, 0, 92, 93, 95},
        {"error 100 cut to 32", 0, 151, 250, 112, 112, 108},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture(3, 2);
        picture.Fill(0, 0, 100);
        picture.Set(0, 0, 0, 0, static_cast<BYTE>(c.firstRed));
        const std::vector<PALETTEENTRY> palette = RedRamp(c.paletteFirst, c.paletteCount);
        std::vector<BYTE> indices(6, 0xEE);
        ASSERT_EQ(MapBitmapToPalette(picture.get(), palette.data(), c.paletteCount, indices.data()), 1);
        // Turns an index back into a red value. In this 3 x 2 picture, index 1 is the right
        // neighbour, 3 the pixel below and 4 the one below-right.
        auto red = [&](int i) { return c.paletteFirst + indices[i]; };
        EXPECT_EQ(red(1), c.right);
        EXPECT_EQ(red(3), c.below);
        EXPECT_EQ(red(4), c.belowRight);
        EXPECT_EQ(red(2), 100) << "the right neighbour passed no error on";
        EXPECT_EQ(red(5), 100) << "the last pixel's shares are not used";
    }
}

TEST(PaletteMapper, ExactColoursMapExactlyToTheFirstEqualEntry) {
    std::vector<PALETTEENTRY> palette = {{0, 0, 0, 0}, {30, 60, 90, 0}, {200, 10, 10, 0}, {30, 60, 90, 0}};
    Picture picture(5, 3);
    picture.Fill(90, 60, 30);  // bytes blue, green, red
    // Pixel (1, 2) is index 1 * 5 + 2 = 7. Every colour is in the palette, so no error arises to
    // disturb its neighbours.
    picture.Set(1, 2, 10, 10, 200);
    std::vector<BYTE> indices(15);
    ASSERT_EQ(MapBitmapToPalette(picture.get(), palette.data(), 4, indices.data()), 1);
    // Entries 1 and 3 are equal, and the lower index must win.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(indices[i], i == 7 ? 2 : 1) << i;
}

// The same diffusion with a search of the whole palette for every pixel.
std::vector<BYTE> MapByFullSearch(const Picture& picture, const std::vector<PALETTEENTRY>& palette) {
    const int width = picture.bitmap.bmWidth, height = picture.bitmap.bmHeight;
    std::vector<BYTE> out(width * height);
    // The extra slot per row takes the below-right share of the last pixel, which would otherwise
    // be written past the end. It is never read.
    std::vector<int> current(3 * (width + 1), 0), next(3 * (width + 1), 0);
    for (int y = 0; y < height; ++y) {
        int left[3] = {0, 0, 0};
        // Only the first entry needs clearing: the others are overwritten by the below-right
        // assignment before anything is added to them.
        next[0] = next[1] = next[2] = 0;
        for (int x = 0; x < width; ++x) {
            int v[3];
            // Pixels are stored blue first, so 2 - c reads them in the palette's red, green, blue
            // order.
            for (int c = 0; c < 3; ++c)
                v[c] = std::clamp(picture.Pixel(y, x)[2 - c] + current[3 * x + c] + left[c], 0, 255);
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
                const int e[3] = {palette[i].peRed, palette[i].peGreen, palette[i].peBlue};
                const int d =
                    (v[0] - e[0]) * (v[0] - e[0]) + (v[1] - e[1]) * (v[1] - e[1]) + (v[2] - e[2]) * (v[2] - e[2]);
                // The strict comparison keeps the earliest of equally near entries.
                if (d < bestDistance) bestDistance = d, best = i;
            }
            out[y * width + x] = static_cast<BYTE>(best);
            const int e[3] = {palette[best].peRed, palette[best].peGreen, palette[best].peBlue};
            for (int c = 0; c < 3; ++c) {
                const int error = std::clamp(v[c] - e[c], -32, 32);
                next[3 * x + c] += error * 3 / 8;
                // Assigned, not added: this replaces what is left from an earlier row and starts
                // the entry to which the next pixel adds its own 3/8.
                next[3 * (x + 1) + c] = error / 4;
                // The right neighbour takes the remainder, so the three shares add up to the whole
                // error despite the truncating divisions.
                left[c] = error - error / 4 - error * 3 / 8;
            }
        }
        std::swap(current, next);
    }
    return out;
}

TEST(PaletteMapper, CellCandidatesAlwaysHoldTheNearestEntry) {
    // The fixed seed makes every run use the same palettes and pictures.
    std::mt19937 random(5);
    for (int count : {1, 2, 16, 256}) {
        SCOPED_TRACE(count);
        std::vector<PALETTEENTRY> palette(count);
        for (PALETTEENTRY& e : palette)
            e = {static_cast<BYTE>(random()), static_cast<BYTE>(random()), static_cast<BYTE>(random()), 0};
        Picture picture(61, 40);
        for (BYTE& b : picture.bytes) b = static_cast<BYTE>(random());
        std::vector<BYTE> indices(61 * 40);
        ASSERT_EQ(MapBitmapToPalette(picture.get(), palette.data(), count, indices.data()), 1);
        // A single different choice would pass another error on to later pixels, so the whole
        // index arrays have to agree.
        EXPECT_EQ(indices, MapByFullSearch(picture, palette));
    }
}

TEST(PaletteMapper, PicturesWiderThan2048) {
    // The error rows are sized to the picture, not to 2049 entries.
    const int width = 2100;
    Picture picture(width, 3);
    // Every red has its own palette entry, so no error spreads and each index equals x % 256, with
    // the last column at 2099 % 256 = 51.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) picture.Set(y, x, 0, 0, static_cast<BYTE>(x % 256));
    const std::vector<PALETTEENTRY> palette = RedRamp(0, 256);
    std::vector<BYTE> indices(width * 3);
    ASSERT_EQ(MapBitmapToPalette(picture.get(), palette.data(), 256, indices.data()), 1);
    for (int i = 0; i < width * 3; ++i) ASSERT_EQ(indices[i], (i % width) % 256) << i;
}

TEST(PaletteMapper, BadParameters) {
    Picture picture(2, 2);
    std::vector<PALETTEENTRY> palette = RedRamp(0, 4);
    std::vector<BYTE> indices(4, 0xEE);
    DebugCapture log;
    // An empty palette and a missing picture are each refused with a message, and the index buffer
    // keeps its preset bytes.
    EXPECT_EQ(MapBitmapToPalette(picture.get(), palette.data(), 0, indices.data()), 0);
    EXPECT_EQ(MapBitmapToPalette(nullptr, palette.data(), 4, indices.data()), 0);
    EXPECT_EQ(log.Text(), "MapBitmapToPalette : Bad parameters\nMapBitmapToPalette : Bad parameters\n");
    EXPECT_EQ(indices, std::vector<BYTE>(4, 0xEE));
}

}  // namespace
