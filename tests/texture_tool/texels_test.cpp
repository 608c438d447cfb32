// Our decoding of the formats the converter writes, on texels whose values can be worked out by hand.
#include <gtest/gtest.h>

#include "apps/texture/formats.h"
#include "apps/texture/texels.h"

namespace {

std::vector<std::uint8_t> Decode(const char* format, int width, int height, std::vector<std::uint8_t> bytes,
                                 std::vector<PALETTEENTRY> palette = {}) {
    tool::Level level;
    level.width = width;
    level.height = height;
    level.bytes = std::move(bytes);
    std::vector<std::uint8_t> rgba;
    std::string error;
    EXPECT_TRUE(tool::DecodeLevel(tool::FindOutputFormat(format)->pixelFormat, level, palette, rgba, error))
        << format << ": " << error;
    return rgba;
}

using Pixels = std::vector<std::uint8_t>;

TEST(Texels, OneTexelOfEachFamily) {
    struct Case {
        const char* format;
        Pixels bytes;
        Pixels rgba;
    } cases[] = {
        {"565", {0x00, 0xFC}, {255, 130, 0, 255}},  // 31, 32 of 63, 0
        {"1555", {0x1F, 0x80}, {0, 0, 255, 255}},
        {"1555", {0x1F, 0x00}, {0, 0, 255, 0}},
        {"4444", {0x84, 0x2F}, {255, 136, 68, 34}},
        {"332", {0xE3}, {255, 0, 255, 255}},
        {"8888", {1, 2, 3, 4}, {3, 2, 1, 4}},
        {"X888", {1, 2, 3, 99}, {3, 2, 1, 255}},
        {"L8", {77}, {77, 77, 77, 255}},
        {"A8L8", {77, 200}, {77, 77, 77, 200}},
        {"A4L4", {0x3C}, {204, 204, 204, 51}},
        {"DUDV88", {0x9C, 0x00}, {28, 128, 255, 255}},   // du -100, dv 0
        {"L6V5U5", {0x1F, 0xFC}, {120, 128, 255, 255}},  // du -1 (x 8), dv 0, luminance 63
        {"X8L8V8U8", {0x10, 0xF0, 0x80, 0}, {144, 112, 128, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.format, 1, 1, c.bytes), c.rgba) << c.format;
}

TEST(Texels, PaletteIndicesAndPairs) {
    std::vector<PALETTEENTRY> palette(16);
    for (int i = 0; i < 16; ++i) palette[i] = PALETTEENTRY{static_cast<BYTE>(i * 10), 0, 0, 0};
    // P4: the left pixel in the low nibble.
    const Pixels p4 = Decode("P4", 3, 1, {0xA3, 0x05}, palette);
    EXPECT_EQ(p4[0], 30);
    EXPECT_EQ(p4[4], 100);
    EXPECT_EQ(p4[8], 50);
    // YUY2 and UYVY: two pixels share U and V; grey needs U = V = 128.
    const Pixels yuy2 = Decode("YUY2", 2, 1, {200, 128, 50, 128});
    const Pixels uyvy = Decode("UYVY", 2, 1, {128, 200, 128, 50});
    EXPECT_EQ(yuy2, uyvy);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(yuy2[c], 200, 1);
        EXPECT_NEAR(yuy2[4 + c], 50, 1);
    }
    // The toolkit's pure red (Y 75, U 84, V 255) comes back red.
    const Pixels red = Decode("YUY2", 1, 1, {75, 84, 75, 255});
    EXPECT_GT(red[0], 220);
    EXPECT_LT(red[1], 40);
    EXPECT_LT(red[2], 40);
}

TEST(Texels, PremultipliedBlocksAreDividedByAlpha) {
    // DXT4: alpha 0x80 everywhere (a0 = a1 = 128, indices 0), colour 565 (16, 0, 0) -> red 132, premultiplied.
    const Pixels dxt4 = Decode("DXT4", 4, 4, {128, 128, 0, 0, 0, 0, 0, 0, 0x00, 0x80, 0x00, 0x80, 0, 0, 0, 0});
    EXPECT_EQ(dxt4[3], 128);
    EXPECT_EQ(dxt4[0], (132 * 255 + 64) / 128 > 255 ? 255 : (132 * 255 + 64) / 128);
    EXPECT_EQ(dxt4[1], 0);
}

TEST(Texels, ChannelsOfAnyWidthScale) {
    // Other programs' layouts: a 32-bit luminance channel, 32-bit and 16-bit bump channels, a 24-bit red
    // channel. Scaled in 32 bits, v * 255 wraps for 25 bits and more (all ones came back as 0).
    struct Case {
        const char* what;
        DWORD flags, bits, r, g, b;
        Pixels bytes, rgba;
    } cases[] = {
        {"32-bit luminance, all ones",
         DDPF_LUMINANCE,
         32,
         0xFFFFFFFF,
         0,
         0,
         {255, 255, 255, 255},
         {255, 255, 255, 255}},
        {"32-bit luminance, half", DDPF_LUMINANCE, 32, 0xFFFFFFFF, 0, 0, {0, 0, 0, 128}, {128, 128, 128, 255}},
        {"24-bit red of 32", DDPF_RGB, 32, 0xFFFFFF00, 0xFF, 0, {7, 0xFF, 0xFF, 0xFF}, {255, 7, 0, 255}},
        {"32-bit du, most negative", DDPF_BUMPDUDV, 32, 0xFFFFFFFF, 0, 0, {0, 0, 0, 0x80}, {0, 128, 255, 255}},
        {"32-bit du, -1", DDPF_BUMPDUDV, 32, 0xFFFFFFFF, 0, 0, {255, 255, 255, 255}, {127, 128, 255, 255}},
        {"16-bit du and dv", DDPF_BUMPDUDV, 32, 0xFFFF, 0xFFFF0000, 0, {0xFF, 0x7F, 0x00, 0xC0}, {255, 64, 255, 255}},
    };
    for (const Case& c : cases) {
        DDPIXELFORMAT f{};
        f.dwSize = sizeof f;
        f.dwFlags = c.flags;
        f.dwRGBBitCount = c.bits;
        f.dwRBitMask = c.r;
        f.dwGBitMask = c.g;
        f.dwBBitMask = c.b;
        tool::Level level;
        level.width = level.height = 1;
        level.bytes = c.bytes;
        std::vector<std::uint8_t> rgba;
        std::string error;
        ASSERT_TRUE(tool::DecodeLevel(f, level, {}, rgba, error)) << c.what << ": " << error;
        EXPECT_EQ(rgba, c.rgba) << c.what;
    }
}

TEST(Texels, TooFewBytesAreRefused) {
    tool::Level level;
    level.width = level.height = 4;
    level.bytes.resize(15);
    std::vector<std::uint8_t> rgba;
    std::string error;
    EXPECT_FALSE(tool::DecodeLevel(tool::FindOutputFormat("565")->pixelFormat, level, {}, rgba, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
