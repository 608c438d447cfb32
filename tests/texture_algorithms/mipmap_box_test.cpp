/*
 * Checks the 2x2 and 4x4 mipmap filters on small pictures whose results can be worked out by hand.
 * Each test fills a colour picture and, where needed, an alpha picture, lets a filter write
 * targets of half the size, and reads the bytes back in blue, green, red order. Expectations
 * common to both filters loop over one table, while those that depend on the weights call a filter
 * directly. The expected values rely on two rules: alpha weighs the colours when it is given, and
 * divisions drop the fraction.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "texture/toolkit_algorithms.h"

namespace {

using Filter = int (*)(const BITMAP*, const BITMAP*, BITMAP*, BITMAP*);
struct NamedFilter {
    const char* name;
    Filter filter;
};
const NamedFilter kFilters[] = {{"2x2", CreateNextMipmapLevel2x2}, {"4x4", CreateNextMipmapLevel4x4}};

Picture Half(const Picture& source) {
    // The lower bound of 1 keeps a side from vanishing once it can no longer be halved: 16 x 4
    // goes to 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
    return Picture(std::max(1, source.bitmap.bmWidth / 2), std::max(1, source.bitmap.bmHeight / 2));
}

TEST(BoxMipmaps, UniformPictureStaysUniformThroughEveryLevel) {
    for (const NamedFilter& f : kFilters) {
        for (bool withAlpha : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (withAlpha ? " with alpha" : ""));
            Picture colour(16, 4);  // rectangular: reaches single-row levels while the width still halves
            colour.Fill(7, 128, 250);
            Picture alpha(16, 4);
            // Alpha differs from pixel to pixel and is 0 at the first one, so the colour has to
            // survive uneven weights.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 16; ++x) alpha.Set(y, x, 0, 0, static_cast<BYTE>((x * 37 + y * 11) % 256));
            while (colour.bitmap.bmWidth > 1 || colour.bitmap.bmHeight > 1) {
                Picture next = Half(colour), nextAlpha = Half(alpha);
                ASSERT_EQ(f.filter(colour.get(), withAlpha ? alpha.get() : nullptr, next.get(),
                                   withAlpha ? nextAlpha.get() : nullptr),
                          1);
                for (int y = 0; y < next.bitmap.bmHeight; ++y)
                    for (int x = 0; x < next.bitmap.bmWidth; ++x) {
                        const BYTE* p = next.Pixel(y, x);
                        // No tolerance is needed: a weighted mean of equal values is that value,
                        // whatever the weights.
                        ASSERT_EQ(p[0], 7);
                        ASSERT_EQ(p[1], 128);
                        ASSERT_EQ(p[2], 250);
                    }
                // The copied BITMAP still points into the bytes of `next`, which die with this
                // iteration. bmBits is therefore redirected last, after the byte copy has settled
                // where the storage lies.
                colour.bytes = next.bytes;
                colour.bitmap = next.bitmap;
                colour.bitmap.bmBits = colour.bytes.data();
                alpha.bytes = nextAlpha.bytes;
                alpha.bitmap = nextAlpha.bitmap;
                alpha.bitmap.bmBits = alpha.bytes.data();
            }
        }
    }
}

TEST(BoxMipmaps, TwoByTwoMeans) {
    Picture source(2, 2), target(1, 1);
    const BYTE values[4] = {10, 11, 12, 13};
    for (int i = 0; i < 4; ++i) source.Set(i / 2, i % 2, values[i], values[i], values[i]);
    CreateNextMipmapLevel2x2(source.get(), nullptr, target.get(), nullptr);
    EXPECT_EQ(target.Pixel(0, 0)[0], 11);  // 46 >> 2

    // Colour 200 at alpha 255 beside colour 0 at alpha 0: the transparent colour does not leak.
    Picture alpha(2, 2), targetAlpha(1, 1);
    for (int i = 0; i < 4; ++i) {
        const bool visible = i % 2 == 0;
        // The left column is visible and the right one transparent. Weighted by alpha the mean is
        // 200 * 510 / 510 = 200, where a plain mean would give 100.
        source.Set(i / 2, i % 2, visible ? 200 : 0, visible ? 200 : 0, visible ? 200 : 0);
        alpha.Set(i / 2, i % 2, 0, 0, visible ? 255 : 0);
    }
    // Marker values that show which bytes of the alpha target the filter writes.
    targetAlpha.Set(0, 0, 77, 88, 99);
    CreateNextMipmapLevel2x2(source.get(), alpha.get(), target.get(), targetAlpha.get());
    EXPECT_EQ(target.Pixel(0, 0)[0], 200);
    EXPECT_EQ(target.Pixel(0, 0)[2], 200);
    // (255 + 0 + 255 + 0) / 4 is 127.5, cut to 127.
    EXPECT_EQ(targetAlpha.Pixel(0, 0)[2], 127);
    EXPECT_EQ(targetAlpha.Pixel(0, 0)[0], 77);  // only the red byte of an alpha pixel is written
    EXPECT_EQ(targetAlpha.Pixel(0, 0)[1], 88);

    // All four transparent: the plain mean, alpha 0.
    for (int i = 0; i < 4; ++i) alpha.Set(i / 2, i % 2, 0, 0, 0);
    // The alpha weights now add up to 0 and cannot be divided by, hence the plain mean: (200 + 0 +
    // 200 + 0) / 4 = 100.
    CreateNextMipmapLevel2x2(source.get(), alpha.get(), target.get(), targetAlpha.get());
    EXPECT_EQ(target.Pixel(0, 0)[1], 100);
    EXPECT_EQ(targetAlpha.Pixel(0, 0)[2], 0);
}

TEST(BoxMipmaps, FourByFourWeights) {
    // Target (0, 0) of a 4 x 4 source: row 0 and column 0 weigh 3 (1 + 2), rows and columns 1 and 2 weigh 2
    // and 1; one bright pixel at a time shows its weight.
    const struct {
        // The weight is the row weight times the column weight, so (0, 1) gives 3 * 2 = 6. Row 3
        // and column 3 lie outside this target's reach and give 0.
        int row, column, weight;
    } cases[] = {{0, 0, 9}, {0, 1, 6}, {1, 1, 4}, {2, 2, 1}, {0, 2, 3}, {3, 3, 0}};
    for (const auto& c : cases) {
        Picture source(4, 4), target(2, 2);
        // 216 is 6 * 36, so every expected value is a whole number: weight 9 gives 54 and weight 1
        // gives 6.
        source.Set(c.row, c.column, 216, 216, 216);
        CreateNextMipmapLevel4x4(source.get(), nullptr, target.get(), nullptr);
        EXPECT_EQ(target.Pixel(0, 0)[0], 216 * c.weight / 36) << c.row << "," << c.column;
    }
    // A 1 x 1 target from 2 x 2: every pixel weighs 9, the 2 x 2 filter's mean.
    Picture source(2, 2), target(1, 1), other(1, 1);
    const BYTE values[4] = {10, 20, 30, 41};
    for (int i = 0; i < 4; ++i) source.Set(i / 2, i % 2, values[i], 0, 0);
    CreateNextMipmapLevel4x4(source.get(), nullptr, target.get(), nullptr);
    CreateNextMipmapLevel2x2(source.get(), nullptr, other.get(), nullptr);
    // The values add up to 101, and 101 * 9 / 36 is 25.25, cut to 25.
    EXPECT_EQ(target.Pixel(0, 0)[0], 25);
    EXPECT_EQ(other.Pixel(0, 0)[0], 25);
}

TEST(BoxMipmaps, FourByFourAlphaWeighted) {
    // Left half visible red 240, right half transparent blue: the colour stays red, alpha is the mean.
    Picture source(4, 4), alpha(4, 4), target(2, 2), targetAlpha(2, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            source.Set(y, x, x < 2 ? 0 : 255, 0, x < 2 ? 240 : 0);
            alpha.Set(y, x, 0, 0, x < 2 ? 255 : 0);
        }
    CreateNextMipmapLevel4x4(source.get(), alpha.get(), target.get(), targetAlpha.get());
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(target.Pixel(y, 0)[2], 240);
        EXPECT_EQ(target.Pixel(y, 0)[0], 0);
        EXPECT_EQ(target.Pixel(y, 1)[2], 240);  // weights 1 2 of the visible columns still carry only red
        // For the right target the column weights are mirrored: columns 1, 2 and 3 weigh 1, 2 and
        // 3, and only column 1 is visible. That makes 1 of 6 columnwise, or 6 of 36, so alpha is
        // 42 there against 212 on the left.
        EXPECT_EQ(targetAlpha.Pixel(y, 0)[2], 255 * 30 / 36);  // visible column weights 3 + 2 of 6, all rows
        EXPECT_EQ(targetAlpha.Pixel(y, 1)[2], 255 * 6 / 36);
    }
}

TEST(BoxMipmaps, SingleRowSourceRepeatsTheRow) {
    for (const NamedFilter& f : kFilters) {
        SCOPED_TRACE(f.name);
        Picture source(4, 1), target(2, 1);
        const BYTE values[4] = {0, 40, 80, 120};
        for (int x = 0; x < 4; ++x) source.Set(0, x, values[x], 0, 0);
        f.filter(source.get(), nullptr, target.get(), nullptr);
        // The same values stacked vertically must give the same results, which covers the
        // single-column case.
        Picture column(1, 4), columnTarget(1, 2);
        for (int y = 0; y < 4; ++y) column.Set(y, 0, values[y], 0, 0);
        f.filter(column.get(), nullptr, columnTarget.get(), nullptr);
        // Repeating the only row scales the sum and the weights alike, so one dimension decides.
        // The 2x2 filter gives 20 and 100, the 4x4 filter 160 / 6 = 26 and 560 / 6 = 93.
        const BYTE expected[2][2] = {{20, 100}, {(0 * 3 + 40 * 2 + 80 * 1) / 6, (40 * 1 + 80 * 2 + 120 * 3) / 6}};
        const int which = f.filter == CreateNextMipmapLevel2x2 ? 0 : 1;
        EXPECT_EQ(target.Pixel(0, 0)[0], expected[which][0]);
        EXPECT_EQ(target.Pixel(0, 1)[0], expected[which][1]);
        EXPECT_EQ(columnTarget.Pixel(0, 0)[0], expected[which][0]);
        EXPECT_EQ(columnTarget.Pixel(1, 0)[0], expected[which][1]);
    }
}

TEST(BoxMipmaps, MissingImagesAreRefused) {
    DebugCapture log;
    Picture target(1, 1);
    EXPECT_EQ(CreateNextMipmapLevel2x2(nullptr, nullptr, target.get(), nullptr), 0);
    EXPECT_EQ(CreateNextMipmapLevel4x4(nullptr, nullptr, target.get(), nullptr), 0);
    // Both calls write to the same log, so each message is looked for separately.
    EXPECT_TRUE(log.Has("CreateNextMipmapLevel2x2 : Bad parameters\n"));
    EXPECT_TRUE(log.Has("CreateNextMipmapLevel4x4 : Bad parameters\n"));
}

}  // namespace
