#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "fake_surface.h"
#include "test_support.h"
#include "texture/fft.h"
#include "texture/mipmap_fourier.h"
#include "texture/toolkit_algorithms.h"

namespace {

// Only checked for presence; never called.
IDirectDraw7* const kDirectDraw = reinterpret_cast<IDirectDraw7*>(alignof(std::max_align_t));
IDirect3DDevice7* const kDevice = reinterpret_cast<IDirect3DDevice7*>(alignof(std::max_align_t));

int Levels(int side) {
    int levels = 0;
    while ((2 << levels) <= side) ++levels;
    return levels;
}

struct FormatCase {
    const char* name;
    DDPIXELFORMAT format;
    bool translucent;
    DWORD expected;  // the packed texel of blue 40, green 130, red 220, alpha 200
};

const FormatCase kFormats[] = {
    {"565", Rgb(16, 0xF800, 0x07E0, 0x001F), false, (220u >> 3) << 11 | (130u >> 2) << 5 | (40u >> 3)},
    {"565 with translucency: no alpha bits, nothing packed over blue", Rgb(16, 0xF800, 0x07E0, 0x001F), true,
     (220u >> 3) << 11 | (130u >> 2) << 5 | (40u >> 3)},
    {"4444 with translucency", Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000), true,
     (200u >> 4) << 12 | (220u >> 4) << 8 | (130u >> 4) << 4 | (40u >> 4)},
    {"8888 without translucency: alpha bits 0", Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), false,
     220u << 16 | 130u << 8 | 40u},
    {"8888 with translucency", Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), true,
     200u << 24 | 220u << 16 | 130u << 8 | 40u},
    {"332", Rgb(8, 0xE0, 0x1C, 0x03), false, (220u >> 5) << 5 | (130u >> 5) << 2 | (40u >> 6)},
};

TEST(FourierMipmaps, UniformPictureStaysUniformAtEveryLevel) {
    for (const FormatCase& c : kFormats) {
        for (int order : {0, 2, 14}) {
            for (int side : {2, 16}) {
                SCOPED_TRACE(testing::Message() << c.name << ", order " << order << ", side " << side);
                Picture colour(side, side), alpha(side, side);
                colour.Fill(40, 130, 220);
                alpha.Fill(0, 0, 200);
                FakeSurface top(side, c.format, Levels(side) + 1);
                DebugCapture log;
                ASSERT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(),
                                                    c.translucent ? alpha.get() : nullptr, &top, order),
                          1)
                    << log.Text();
                int levels = 0;
                for (FakeSurface* level = top.Next(); level != nullptr; level = level->Next(), ++levels) {
                    EXPECT_EQ(level->References(), 1u) << "every level surface is released";
                    EXPECT_EQ(level->Locks(), 1);
                    EXPECT_EQ(level->Unlocks(), 1);
                    for (int y = 0; y < level->Side(); ++y)
                        for (int x = 0; x < level->Side(); ++x) ASSERT_EQ(level->Texel(y, x), c.expected);
                }
                EXPECT_EQ(levels, Levels(side));
                EXPECT_EQ(top.Locks(), 0) << "the top level is never touched";
            }
        }
    }
}

TEST(FourierMipmaps, DebugTextOf256) {
    Picture colour(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) colour.Set(y, x, x, y, (x * y) & 255);
    FakeSurface top(256, Rgb(16, 0xF800, 0x07E0, 0x001F), 9);
    DebugCapture log;
    ASSERT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), nullptr, &top, 4), 1);
    EXPECT_EQ(log.Text(), "Generating mipmap level : 0..1....2....3....4....5....6....7....8....\n");
}

TEST(FourierMipmaps, LevelsFollowThePictureOrientation) {
    // Left half dark, right half bright; bottom buffer rows blue. The level keeps both: surface row 0 is
    // the picture's top row (last buffer row) and columns keep their left-right order.
    const int side = 32;
    Picture colour(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) colour.Set(y, x, y < side / 2 ? 255 : 0, 0, x < side / 2 ? 0 : 255);
    FakeSurface top(side, Rgb(32, 0xFF0000, 0xFF00, 0xFF), Levels(side) + 1);
    ASSERT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), nullptr, &top, 0), 1);
    FakeSurface* level = top.Next();  // 16 x 16
    const DWORD topLeft = level->Texel(1, 1), bottomRight = level->Texel(14, 14);
    EXPECT_LT((topLeft >> 16) & 0xFF, 30u);       // dark red on the left
    EXPECT_GT((bottomRight >> 16) & 0xFF, 225u);  // bright red on the right
    EXPECT_LT(topLeft & 0xFF, 30u);               // no blue at the top
    EXPECT_GT(bottomRight & 0xFF, 225u);          // blue at the bottom
}

TEST(FourierMipmaps, LevelsAreRegisteredAtBlockCentres) {
    // A blob of known centre: at every level the centroid of the brightness above the background, each texel
    // standing at the centre of the block of base pixels it covers, is the blob's own. Each level pixel is the
    // low-passed picture at its block's centre; sampled at the block's first pixel instead, level k would sit
    // (2^k - 1) / 2 base pixels towards the top left (0.5, 1.5, 3.5 at levels 1 to 3). What is left is the
    // rounding of the texels to bytes, weighed by their distance from the centre: a few hundredths here.
    const int side = 128;
    const double cx = 50.3, cy = 71.6, sigma = 9.0, background = 40.0;  // x, y from the top-left pixel
    Picture colour(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            const auto v = static_cast<BYTE>(std::lround(background + 200.0 * std::exp(-r2 / (2 * sigma * sigma))));
            colour.Set(side - 1 - y, x, v, v, v);  // buffer rows go bottom-up
        }
    FakeSurface top(side, Rgb(32, 0xFF0000, 0xFF00, 0xFF), Levels(side) + 1);
    ASSERT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), nullptr, &top, 0), 1);
    FakeSurface* level = top.Next();
    for (int k = 1; k <= 3; ++k, level = level->Next()) {
        SCOPED_TRACE(k);
        const double block = 1 << k;
        double total = 0, sx = 0, sy = 0;
        for (int y = 0; y < level->Side(); ++y)
            for (int x = 0; x < level->Side(); ++x) {
                const double w = static_cast<double>(level->Texel(y, x) & 0xFF) - background;
                total += w;
                sx += w * ((x + 0.5) * block - 0.5);
                sy += w * ((y + 0.5) * block - 0.5);
            }
        EXPECT_NEAR(sx / total, cx, 0.1);
        EXPECT_NEAR(sy / total, cy, 0.1);
    }
}

TEST(FourierMipmaps, SymmetricPicturesKeepTheirSymmetry) {
    // A picture mirrored about its centre lines stays mirrored at every level, down to the 1 x 1 level (which
    // is then the picture's mean): the levels are sampled symmetrically about the picture's centre.
    const int side = 64;
    Picture colour(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int dx = std::min(x, side - 1 - x), dy = std::min(y, side - 1 - y);
            colour.Set(y, x, static_cast<BYTE>((dx * 37 + dy * 11) % 256), static_cast<BYTE>((dx * dy) % 256),
                       static_cast<BYTE>(dx < 10 || dy < 7 ? 250 : 20));
        }
    FakeSurface top(side, Rgb(32, 0xFF0000, 0xFF00, 0xFF), Levels(side) + 1);
    ASSERT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), nullptr, &top, 0), 1);
    for (FakeSurface* level = top.Next(); level != nullptr; level = level->Next()) {
        SCOPED_TRACE(level->Side());
        const int n = level->Side();
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                for (int shift : {0, 8, 16}) {
                    const int v = static_cast<int>((level->Texel(y, x) >> shift) & 0xFF);
                    ASSERT_NEAR(v, static_cast<int>((level->Texel(y, n - 1 - x) >> shift) & 0xFF), 1) << y << "," << x;
                    ASSERT_NEAR(v, static_cast<int>((level->Texel(n - 1 - y, x) >> shift) & 0xFF), 1) << y << "," << x;
                }
    }
}

TEST(FourierMipmaps, RingingIsClampedNotWrapped) {
    // A sharp vertical edge, cut to the frequencies of each level without a filter, overshoots on both
    // sides: the overshoot is clamped to 0 and 255, never wrapped into the other end.
    const int side = 64;
    Picture colour(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) colour.Set(y, x, x < side / 2 ? 0 : 255, 0, 0);
    FakeSurface top(side, Rgb(32, 0xFF0000, 0xFF00, 0xFF), Levels(side) + 1);
    ASSERT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), nullptr, &top, 0), 1);
    for (FakeSurface* level = top.Next(); level->Side() >= 4; level = level->Next()) {
        SCOPED_TRACE(level->Side());
        int clampedHigh = 0, clampedLow = 0;
        for (int y = 0; y < level->Side(); ++y)
            for (int x = 0; x < level->Side(); ++x) {
                const DWORD blue = level->Texel(y, x) & 0xFF;
                if (x < level->Side() / 2) {
                    EXPECT_LT(blue, 128u) << x;
                } else {
                    EXPECT_GE(blue, 128u) << x;
                }
                clampedHigh += blue == 255;
                clampedLow += blue == 0;
            }
        EXPECT_GT(clampedHigh, 0);
        EXPECT_GT(clampedLow, 0);
    }
}

TEST(FourierMipmaps, MirrorFill) {
    // Every array cell (u, v) of the 2N x 2N arrays holds buffer row y(u), pixel x(v) of the picture, the
    // picture in the centre block with its pixels reversed and mirrored outward on every side.
    for (int n : {2, 4, 8}) {
        SCOPED_TRACE(n);
        Picture colour(n, n), alpha(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                colour.Set(y, x, static_cast<BYTE>(y * 16 + x), static_cast<BYTE>(100 + y * 16 + x),
                           static_cast<BYTE>(200 + x));
                alpha.Set(y, x, 0, 0, static_cast<BYTE>(50 + y * 16 + x));
            }
        const int side = 2 * n;
        float** channels[4];
        for (float**& c : channels) c = AllocFloatMatrix(side);
        FillFourierArrays(channels[0], channels[1], channels[2], channels[3], colour.get(), alpha.get());
        for (int u = 1; u <= side; ++u) {
            const int y = u <= n / 2 ? n / 2 - u : u <= 3 * n / 2 ? u - n / 2 - 1 : 5 * n / 2 - u;
            for (int v = 1; v <= side; ++v) {
                const int x = v <= n / 2 ? n / 2 + v - 1 : v <= 3 * n / 2 ? 3 * n / 2 - v : v - 3 * n / 2 - 1;
                ASSERT_EQ(channels[0][u][v], colour.Pixel(y, x)[2]) << u << "," << v;
                ASSERT_EQ(channels[1][u][v], colour.Pixel(y, x)[1]) << u << "," << v;
                ASSERT_EQ(channels[2][u][v], colour.Pixel(y, x)[0]) << u << "," << v;
                ASSERT_EQ(channels[3][u][v], alpha.Pixel(y, x)[2]) << u << "," << v;
            }
        }
        for (float** c : channels) FreeFloatMatrix(c);
    }
}

TEST(FourierMipmaps, LowPassGain) {
    const int size = 16;
    float** data = AllocFloatMatrix(size);
    float* nyquist = AllocFloatVector(2 * size);
    for (int r = 1; r <= size; ++r) {
        for (int c = 1; c <= size; ++c) data[r][c] = 1.0f;
        nyquist[2 * r - 1] = nyquist[2 * r] = 1.0f;
    }
    ApplyLowPassFilter(data, nyquist, size, 0.5f, 2);
    // Row frequency 0.25 (row 5 of 16, and its negative mirror row 13), column frequency 0: 1 - 4 x 0.25^2.
    EXPECT_FLOAT_EQ(data[5][1], 0.75f);
    EXPECT_FLOAT_EQ(data[5][2], 0.75f);
    EXPECT_FLOAT_EQ(data[13][1], 0.75f);
    EXPECT_FLOAT_EQ(data[1][1], 1.0f);                          // DC
    EXPECT_FLOAT_EQ(data[8][1], 1.0f - 4.0f * 49.0f / 256.0f);  // row frequency 7/16
    EXPECT_FLOAT_EQ(data[9][15], 0.0f);                         // frequencies 1/2 and 7/16: below zero, so 0
    // The Nyquist entries take the gain of the row's last column (frequency 7/16).
    const float last = 1.0f - 4.0f * ((7.0f / 16) * (7.0f / 16));
    EXPECT_FLOAT_EQ(nyquist[1], last);
    EXPECT_FLOAT_EQ(data[1][15], last);

    // Order below 2: unchanged; a cutoff of 0: refused.
    ApplyLowPassFilter(data, nyquist, size, 0.5f, 1);
    EXPECT_FLOAT_EQ(data[5][1], 0.75f);
    DebugCapture log;
    ApplyLowPassFilter(data, nyquist, size, 0.0f, 2);
    EXPECT_EQ(log.Text(), "ApplyLowPassFilter : Wrong parameters\n");
    EXPECT_FLOAT_EQ(data[5][1], 0.75f);
    FreeFloatMatrix(data);
    FreeFloatVector(nyquist);
}

TEST(FourierMipmaps, RefusedRequests) {
    const DDPIXELFORMAT rgb565 = Rgb(16, 0xF800, 0x07E0, 0x001F);
    struct Case {
        const char* name;
        int side;
        void (*prepare)(FakeSurface&);
        const char* message;
    };
    const Case cases[] = {
        {"desc fails", 8, [](FakeSurface& s) { s.failDesc = true; },
         "CreateFourierMipmapLevels : GetSurfaceDesc() failed.\n"},
        {"no size", 8, [](FakeSurface& s) { s.omitSize = true; },
         "CreateFourierMipmapLevels : Texture size must be specified.\n"},
        {"not square", 8, [](FakeSurface& s) { s.height = 4; },
         "CreateFourierMipmapLevels : Mipmapping require SQUARE textures.\n"},
        {"too large", 4096, nullptr, "CreateFourierMipmapLevels : Texture size too large.\n"},
        {"size 1", 1, nullptr, "CreateFourierMipmapLevels : No mipmap level needed for a texture size of 1\n"},
        {"not a power of 2", 48, nullptr, "CreateFourierMipmapLevels : Texture size is not a power of 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSurface top(c.side, rgb565, 1);
        if (c.prepare) c.prepare(top);
        Picture colour(8, 8);  // the texture's description is checked first
        DebugCapture log;
        EXPECT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), nullptr, &top, 0), 0);
        EXPECT_EQ(log.Text(), c.message);
    }
    FakeSurface top(8, rgb565, 4);
    Picture colour(8, 8);
    DebugCapture log;
    EXPECT_EQ(CreateFourierMipmapLevels(nullptr, kDevice, colour.get(), nullptr, &top, 0), 0);
    EXPECT_EQ(CreateFourierMipmapLevels(kDirectDraw, nullptr, colour.get(), nullptr, &top, 0), 0);
    EXPECT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, nullptr, nullptr, &top, 0), 0);
    EXPECT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), nullptr, nullptr, 0), 0);
    Picture small(4, 4);  // smaller than the texture: refused rather than read past its end
    EXPECT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, small.get(), nullptr, &top, 0), 0);
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += "CreateFourierMipmapLevels : Invalid parameters.\n";
    EXPECT_EQ(log.Text(), expected);
}

TEST(FourierMipmaps, FailuresOnTheWayDown) {
    Picture colour(8, 8);
    colour.Fill(1, 2, 3);
    {
        SCOPED_TRACE("24-bit format: refused when the first texel is written, unlocked first");
        FakeSurface top(8, Rgb(24, 0xFF0000, 0xFF00, 0xFF), 4);
        DebugCapture log;
        EXPECT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), nullptr, &top, 0), 0);
        EXPECT_EQ(log.Text(), "Generating mipmap level : 0..1...CreateFourierMipmapLevels : Unknown pixel format\n");
        EXPECT_EQ(top.Next()->Locks(), 1);
        EXPECT_EQ(top.Next()->Unlocks(), 1);
        EXPECT_EQ(top.Next()->References(), 1u);
    }
    {
        SCOPED_TRACE("missing level");
        FakeSurface top(8, Rgb(16, 0xF800, 0x07E0, 0x001F), 2);  // only level 1 attached
        DebugCapture log;
        EXPECT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), nullptr, &top, 0), 0);
        EXPECT_EQ(log.Text(),
                  "Generating mipmap level : 0..1....2CreateFourierMipmapLevels : Failed to get mipmap level 2.\n");
        EXPECT_EQ(top.Next()->References(), 1u);
    }
    {
        SCOPED_TRACE("lock fails");
        FakeSurface top(8, Rgb(16, 0xF800, 0x07E0, 0x001F), 4);
        top.Next()->failLock = true;
        DebugCapture log;
        EXPECT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), nullptr, &top, 0), 0);
        EXPECT_TRUE(log.Has("CreateFourierMipmapLevels : Failed to lock texture surface\n"));
        EXPECT_EQ(top.Next()->References(), 1u);
    }
}

TEST(FourierMipmaps, LargestTextureCompletes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "too slow under the sanitizers; measured by the benchmarks";
#else
    const int side = 2048;
    Picture colour(side, side), alpha(side, side);
    colour.Fill(40, 130, 220);
    alpha.Fill(0, 0, 200);
    FakeSurface top(side, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 12);
    DebugCapture log;
    ASSERT_EQ(CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), alpha.get(), &top, 8), 1) << log.Text();
    int levels = 0;
    for (FakeSurface* level = top.Next(); level != nullptr; level = level->Next(), ++levels) {
        EXPECT_EQ(level->Texel(0, 0), 200u << 24 | 220u << 16 | 130u << 8 | 40u);
        EXPECT_EQ(level->Texel(level->Side() - 1, level->Side() - 1), 200u << 24 | 220u << 16 | 130u << 8 | 40u);
    }
    EXPECT_EQ(levels, 11);
#endif
}

}  // namespace
