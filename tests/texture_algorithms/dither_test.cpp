#include <gtest/gtest.h>

#include "fake_surface.h"
#include "test_support.h"
#include "texture/toolkit_algorithms.h"

namespace {

const DDPIXELFORMAT k565 = Rgb(16, 0xF800, 0x07E0, 0x001F);
const DDPIXELFORMAT k555 = Rgb(16, 0x7C00, 0x03E0, 0x001F);
const DDPIXELFORMAT k4444 = Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000);

// A 2 x 2 picture of a value without error in its channel's step (100 for a 5-bit step, 102 for a 6-bit
// one) but for its first pixel: what that pixel's error gives to the right, below and below-right
// shows in the three other pixels.
struct SplitCase {
    const char* name;
    DDPIXELFORMAT format;
    int channel;
    BYTE base, first;
    BYTE right, below, belowRight;
};

const SplitCase kSplits[] = {
    {"565 blue 100: no error", k565, 0, 100, 100, 100, 100, 100},
    {"565 blue 103: e 3, s 1: 1 right, 1 below, 1 below-right", k565, 0, 100, 103, 101, 101, 101},
    {"565 blue 98: e -2, s -1, nothing pending", k565, 0, 100, 98, 99, 99, 100},
    {"565 green 103: 6-bit step, e 1, s 0", k565, 1, 102, 103, 102, 102, 103},
    {"555 green 103: 5-bit step, e 3", k555, 1, 100, 103, 101, 101, 101},
    {"4444 blue 103: the 6-bit step, e 1 (the 4-bit step would give -1)", k4444, 0, 102, 103, 102, 102, 103},
    {"4444 red 105: e -1", k4444, 2, 102, 105, 102, 102, 101},
};

TEST(Dither, ErrorSplit) {
    for (const SplitCase& c : kSplits) {
        SCOPED_TRACE(c.name);
        Picture picture(2, 2);
        picture.Fill(c.base, c.base, c.base);
        picture.Pixel(0, 0)[c.channel] = c.first;
        DitherBitmap(2, 2, &c.format, picture.get(), nullptr);
        EXPECT_EQ(picture.Pixel(0, 0)[c.channel], c.first);
        EXPECT_EQ(picture.Pixel(0, 1)[c.channel], c.right);
        EXPECT_EQ(picture.Pixel(1, 0)[c.channel], c.below);
        EXPECT_EQ(picture.Pixel(1, 1)[c.channel], c.belowRight);
    }
}

TEST(Dither, WideAndPaddedPictures) {
    // 2048 wide (beyond the old 1024-entry error row) with rows padded past their pixels: the padding
    // is never touched and every row is dithered where its pixels are.
    const int width = 2048, stride = 3 * width + 12;
    Picture picture(width, 3, stride);
    picture.Fill(103, 103, 103);
    for (int y = 0; y < 3; ++y)
        for (int b = 3 * width; b < stride; ++b) picture.bytes[y * stride + b] = 0xAB;
    DitherBitmap(width, 3, &k565, picture.get(), nullptr);
    for (int y = 0; y < 3; ++y) {
        for (int b = 3 * width; b < stride; ++b) ASSERT_EQ(picture.bytes[y * stride + b], 0xAB);
        EXPECT_NEAR(picture.Pixel(y, width - 1)[0], 103, 3);
    }
}

TEST(Dither, UnchangedCases) {
    Picture original(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) original.Set(y, x, 17 * x + 3, 29 * y + 5, 101);
    const struct {
        const char* name;
        int width, height;
        DDPIXELFORMAT format;
        const char* message;
    } cases[] = {
        {"one wide", 1, 4, k565, ""},
        {"one high", 4, 1, k565, ""},
        {"32-bit", 4, 4, Rgb(32, 0xFF0000, 0xFF00, 0xFF), "DitherBitmap : Texture format not supported\n"},
        {"332", 4, 4, Rgb(8, 0xE0, 0x1C, 0x03), "DitherBitmap : Texture format not supported\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture(original);
        DebugCapture log;
        DitherBitmap(c.width, c.height, &c.format, picture.get(), nullptr);
        EXPECT_EQ(picture.bytes, original.bytes);
        EXPECT_EQ(log.Text(), c.message);
    }
}

TEST(Dither, AlphaIsLeftAsLoaded) {
    Picture picture(4, 4), alpha(4, 4);
    picture.Fill(103, 99, 250);
    alpha.Fill(1, 2, 131);
    const Picture alphaBefore(alpha);
    DitherBitmap(4, 4, &k4444, picture.get(), alpha.get());
    EXPECT_EQ(alpha.bytes, alphaBefore.bytes);
}

}  // namespace
