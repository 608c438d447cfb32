#include <gtest/gtest.h>

#include "test_support.h"
#include "texture/toolkit_algorithms.h"

namespace {

TEST(ColourBleeding, SingleVisibleCornerFillsEverything) {
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        const int width = 9, height = 7;
        Picture colour(width, height), alpha(width, height);
        colour.Fill(255, 0, 255);  // key-coloured background
        const int y = corner / 2 ? height - 1 : 0, x = corner % 2 ? width - 1 : 0;
        colour.Set(y, x, 10, 120, 230);
        alpha.Set(y, x, 0, 0, 255);
        const Picture alphaBefore(alpha);
        ComputeTransparentPixels(colour.get(), alpha.get());
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                ASSERT_EQ(colour.Pixel(r, c)[0], 10);
                ASSERT_EQ(colour.Pixel(r, c)[1], 120);
                ASSERT_EQ(colour.Pixel(r, c)[2], 230);
            }
        EXPECT_EQ(alpha.bytes, alphaBefore.bytes);
    }
}

TEST(ColourBleeding, MeanOfKnownNeighboursAtTheFirstPass) {
    // One transparent pixel between a visible red and a visible blue one.
    Picture colour(3, 1), alpha(3, 1);
    colour.Set(0, 0, 0, 0, 255);
    colour.Set(0, 1, 77, 77, 77);
    colour.Set(0, 2, 255, 0, 0);
    alpha.Set(0, 0, 0, 0, 255);
    alpha.Set(0, 2, 0, 0, 1);
    ComputeTransparentPixels(colour.get(), alpha.get());
    EXPECT_EQ(colour.Pixel(0, 1)[2], 127);
    EXPECT_EQ(colour.Pixel(0, 1)[0], 127);
    EXPECT_EQ(colour.Pixel(0, 1)[1], 0);
    EXPECT_EQ(colour.Pixel(0, 0)[2], 255);  // visible pixels are left alone
    EXPECT_EQ(colour.Pixel(0, 2)[0], 255);
}

TEST(ColourBleeding, PixelsFilledInAPassCountForLaterOnes) {
    // Visible pixel at the right end of a row: the pass runs right to left, so the whole row fills in
    // one pass with the same colour, and then the single row below (visited after) too.
    Picture colour(5, 2), alpha(5, 2);
    colour.Fill(0, 0, 0);
    colour.Set(1, 4, 50, 60, 70);
    alpha.Set(1, 4, 0, 0, 255);
    ComputeTransparentPixels(colour.get(), alpha.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(colour.Pixel(y, x)[1], 60) << y << "," << x;
}

TEST(ColourBleeding, RefusedCases) {
    Picture colour(4, 4), alpha(4, 4), other(4, 3);
    colour.Fill(1, 2, 3);
    const Picture before(colour);
    DebugCapture log;
    ComputeTransparentPixels(colour.get(), alpha.get());
    EXPECT_EQ(log.Text(), "ComputeTransparentPixels : Image is completely transparent! Aborting...\n");
    ComputeTransparentPixels(colour.get(), other.get());
    EXPECT_TRUE(log.Has("ComputeTransparentPixels : Bitmap do not share same dimensions\n"));
    EXPECT_EQ(colour.bytes, before.bytes);
}

}  // namespace
