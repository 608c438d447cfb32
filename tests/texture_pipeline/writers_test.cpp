// The surface writers' exact bytes, their orientation, their refusals and their locking.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/texture_pipeline/fakes.h"
#include "texture/surface_writers.h"

using fake::Image;
using fake::LogCapture;
using fake::MakeSurface;

namespace {

// Feeds small pictures to the surface writers and compares the bytes left in a fake surface with
// values worked out by hand. A test builds an Image, addressed from the top left although its
// buffer runs bottom up, makes a surface of the wanted pixel format, calls one writer and reads
// the rows back; this helper joins two of those bytes, low byte first. The fake counts locks and
// unlocks and can fail a lock, which shows that the writers clean up. Refusals return 0 with one
// log line.
WORD Word(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

}  // namespace

// The tests of this writer rest on one rule: a channel keeps its top bits, as many as its mask
// has, and is moved to the mask's place.
TEST(RgbaWriter, PacksEachChannelByItsMask) {
    struct Case {
        const char* what;
        DDPIXELFORMAT format;
        BYTE r, g, b;
        bool keyTranslucency;  // alpha image: 255 everywhere
        DWORD expected;
    };
    // Worked for 1555: 8, 16, 24 become 1, 2, 3 after dropping three bits, so 0x0400 | 0x0040 |
    // 0x0003, and alpha 255 sets 0x8000. For 332: 255 gives 0xE0, 128 >> 5 = 4 gives 0x10 and 64
    // >> 6 = 1, together 0xF1. A mask wider than eight bits does not scale the value up: 255 stays
    // 255 in a 10-bit channel.
    const Case cases[] = {
        {"565", fake::Rgb(16, 0xF800, 0x07E0, 0x001F), 255, 128, 7, false, 0xFC00},
        {"555", fake::Rgb(16, 0x7C00, 0x03E0, 0x001F), 255, 128, 7, false, 0x7E00},
        {"4444 without alpha image: alpha 0", fake::Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 255, 128, 7, false,
         0x0F80},
        {"4444 with alpha 255", fake::Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 255, 128, 7, true, 0xFF80},
        {"1555 with alpha 255", fake::Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 8, 16, 24, true, 0x8443},
        {"8888", fake::Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 1, 2, 3, true, 0xFF010203},
        {"332", fake::Rgb(8, 0xE0, 0x1C, 0x03), 255, 128, 64, false, 0xF1},
        {"565 ignores an alpha image", fake::Rgb(16, 0xF800, 0x07E0, 0x001F), 255, 128, 7, true, 0xFC00},
        {"10-bit channels keep the whole byte", fake::Rgb(32, 0x3FF00000, 0x000FFC00, 0x000003FF), 255, 128, 7, false,
         0x0FF20007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image(2, 1), alpha(2, 1);
        image.Set(0, 0, c.r, c.g, c.b);
        image.Set(1, 0, c.r, c.g, c.b);
        // The writer reads alpha from red. Green and blue are 0, so taking either of them would
        // give alpha 0 and fail the rows that expect it set.
        alpha.Set(0, 0, 255, 0, 0);
        alpha.Set(1, 0, 255, 0, 0);
        auto surface = MakeSurface(2, 1, c.format);
        // With an alpha mask but no alpha image the writer stores 0, fully transparent. The
        // luminance writer does the opposite and stores 255.
        ASSERT_EQ(CopyBitmapToRGBASurface(surface.get(), image.get(), c.keyTranslucency ? alpha.get() : nullptr), 1);
        // Cleared first, since only the pixel's own one, two or four bytes are copied in; the
        // upper bytes must stay 0 for the comparison.
        DWORD value = 0;
        std::memcpy(&value, surface->Row(0), c.format.dwRGBBitCount / 8);
        EXPECT_EQ(value, c.expected);
        // One lock for the whole copy, not one for each row or pixel.
        EXPECT_EQ(surface->locks, 1);
        EXPECT_EQ(surface->unlocks, 1);
    }
}

TEST(RgbaWriter, TopRowOfThePictureGoesFirst) {
    Image image(1, 2);
    image.Set(0, 0, 255, 0, 0);  // top: red
    image.Set(0, 1, 0, 0, 255);  // bottom: blue
    auto surface = MakeSurface(1, 2, fake::Rgb(16, 0xF800, 0x07E0, 0x001F));
    ASSERT_EQ(CopyBitmapToRGBASurface(surface.get(), image.get(), nullptr), 1);
    EXPECT_EQ(Word(surface->Row(0)), 0xF800);
    EXPECT_EQ(Word(surface->Row(1)), 0x001F);
}

// The one format here that is not turned upright: surface row 0 is the bottom row of the picture.
// Pixels take three bytes in the order blue, green, red.
TEST(RgbaWriter, Custom0888CopiesBufferRowsUnflipped) {
    Image image(2, 2);
    image.Set(0, 0, 1, 2, 3);  // top row = buffer row 1
    image.Set(1, 1, 4, 5, 6);  // bottom row = buffer row 0
    auto surface = MakeSurface(2, 2, fake::FourCC(FOURCC_0888));
    ASSERT_EQ(CopyBitmapToRGBASurface(surface.get(), image.get(), nullptr), 1);
    // Surface row 0 holds the black left pixel and then 4, 5, 6 reversed; row 1 holds 1, 2, 3
    // reversed and then black. Pixels that were not set are 0.
    const BYTE row0[6] = {0, 0, 0, 6, 5, 4}, row1[6] = {3, 2, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(surface->Row(0), row0, 6), 0);
    EXPECT_EQ(std::memcmp(surface->Row(1), row1, 6), 0);
}

TEST(Writers, RefusalsAreLoggedAndLeaveTheSurfaceUnlocked) {
    Image image(4, 4);
    struct Case {
        const char* what;
        // Gives the writers, whose parameters differ, one common shape. The lambdas fill in null
        // for the alpha image or palette and 0 for the palette size.
        int (*write)(IDirectDrawSurface7*, const BITMAP*);
        DDPIXELFORMAT format;
        // The picture is 4 wide, so 8 is a mismatch and 4 lets the row reach a later check. The
        // height always matches.
        DWORD width;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"24-bit RGB", [](IDirectDrawSurface7* s, const BITMAP* b) { return CopyBitmapToRGBASurface(s, b, nullptr); },
         fake::Rgb(24, 0xFF0000, 0xFF00, 0xFF), 4, "CopyBitmapToRGBASurface : Unknown pixel format\n"},
        {"RGBA size", [](IDirectDrawSurface7* s, const BITMAP* b) { return CopyBitmapToRGBASurface(s, b, nullptr); },
         fake::Rgb(16, 0xF800, 0x07E0, 0x001F), 8,
         "CopyBitmapToRGBASurface : Bitmap and surface dimensions do not match. Aborting copy.\n"},
        {"PAL size", [](IDirectDrawSurface7* s, const BITMAP* b) { return CopyBitmapToPALSurface(s, b, nullptr, 0); },
         fake::Palettised(8), 8, "CopyBitmapToPALSurface : Bitmap and surface dimensions do not match. Aborting copy.\n"},
        {"PAL without palette", [](IDirectDrawSurface7* s, const BITMAP* b) { return CopyBitmapToPALSurface(s, b, nullptr, 0); },
         fake::Palettised(8), 4, "CopyBitmapToPALSurface : A palette must be specified if the source bitmap is 24 bits\n"},
        {"luminance size", [](IDirectDrawSurface7* s, const BITMAP* b) { return CopyBitmapToLuminanceSurface(s, b, nullptr); },
         fake::Luminance(8, 0xFF, 0), 8,
         "CopyBitmapToLuminanceSurface : Bitmap and surface dimensions do not match. Aborting copy.\n"},
        {"YUV size", [](IDirectDrawSurface7* s, const BITMAP* b) { return CopyBitmapToYUVSurface(s, b); },
         fake::FourCC(FOURCC_YUY2), 8, "CopyBitmapToYUVSurface : Bitmap and surface dimensions do not match. Aborting copy.\n"},
        {"bump 32", [](IDirectDrawSurface7* s, const BITMAP* b) { return CopyBitmapToBumpMapSurface(s, b); },
         fake::Bump(32, 0xFF, 0xFF00, 0), 4, "CopyBitmapToBumpMapSurface : Unknown bump map format\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        auto surface = MakeSurface(c.width, 4, c.format);
        EXPECT_EQ(c.write(surface.get(), image.get()), 0);
        // The whole log is compared, so a refusal must give its one reason and stop there.
        EXPECT_EQ(log.text, c.message);
        // Compares the two counts and not a fixed number, so a writer may refuse before locking or
        // after it, as long as it unlocks what it locked.
        EXPECT_EQ(surface->locks, surface->unlocks);
    }
}

// Sizes match and the writers accept these formats, so the refused lock is the sole reason for the
// 0.
TEST(Writers, LockFailuresAreReported) {
    Image image(2, 2);
    struct Case {
        DDPIXELFORMAT format;
        int (*write)(IDirectDrawSurface7*, const BITMAP*);
        const char* message;
    };
    const Case cases[] = {
        {fake::Rgb(16, 0xF800, 0x07E0, 0x001F),
         [](IDirectDrawSurface7* s, const BITMAP* b) { return CopyBitmapToRGBASurface(s, b, nullptr); },
         "CopyBitmapToRGBASurface : Failed to lock texture surface\n"},
        {fake::FourCC(FOURCC_YUY2),
         [](IDirectDrawSurface7* s, const BITMAP* b) { return CopyBitmapToYUVSurface(s, b); },
         "CopyBitmapToYUVSurface : Failed to lock texture surface\n"},
        {fake::Bump(16, 0xFF, 0xFF00, 0),
         [](IDirectDrawSurface7* s, const BITMAP* b) { return CopyBitmapToBumpMapSurface(s, b); },
         "CopyBitmapToBumpMapSurface : Failed to lock texture surface\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        auto surface = MakeSurface(2, 2, c.format);
        // Must be set after the surface is made and before the writer runs.
        surface->failLock = true;
        EXPECT_EQ(c.write(surface.get(), image.get()), 0);
        EXPECT_EQ(log.text, c.message);
    }
}

TEST(PaletteWriter, Pal4PutsTheLeftPixelInTheLowNibble) {
    PALETTEENTRY palette[256] = {};
    // Sixteen clearly different colours, so that a pixel can match just one index. Entry 3 is 48,
    // 207, 24 and entry 10 is 160, 95, 80.
    for (int i = 0; i < 16; ++i)
        palette[i] =
            PALETTEENTRY{static_cast<BYTE>(i * 16), static_cast<BYTE>(255 - i * 16), static_cast<BYTE>(i * 8), 0};
    Image image(2, 1);
    image.Set(0, 0, palette[3].peRed, palette[3].peGreen, palette[3].peBlue);
    image.Set(1, 0, palette[10].peRed, palette[10].peGreen, palette[10].peBlue);
    auto pal4 = MakeSurface(2, 1, fake::Palettised(4));
    ASSERT_EQ(CopyBitmapToPALSurface(pal4.get(), image.get(), palette, 16), 1);
    // Index 3 from the left pixel sits in the low nibble and index 10 (0xA) from the right one in
    // the high nibble.
    EXPECT_EQ(pal4->Row(0)[0], 0xA3);
    auto pal8 = MakeSurface(2, 1, fake::Palettised(8));
    // Same picture and palette with one byte for each pixel. The palette size stays 16: it tells
    // how many entries may be searched, not how many the format could address.
    ASSERT_EQ(CopyBitmapToPALSurface(pal8.get(), image.get(), palette, 16), 1);
    EXPECT_EQ(pal8->Row(0)[0], 3);
    EXPECT_EQ(pal8->Row(0)[1], 10);
}

TEST(PaletteWriter, OddWidthLeavesTheMissingNibbleZero) {
    PALETTEENTRY palette[256] = {};
    // Steps of 17 spread sixteen reds over the full range, 15 * 17 being 255.
    for (int i = 0; i < 16; ++i) palette[i] = PALETTEENTRY{static_cast<BYTE>(i * 17), 0, 0, 0};
    Image image(3, 1);
    // Pixels match entries 5, 6 and 7. The first two share a byte, 0x65; the third has a byte to
    // itself, 0x07, whose high nibble must not keep stray bits.
    for (int x = 0; x < 3; ++x) image.Set(x, 0, static_cast<BYTE>((x + 5) * 17), 0, 0);
    auto surface = MakeSurface(3, 1, fake::Palettised(4));
    ASSERT_EQ(CopyBitmapToPALSurface(surface.get(), image.get(), palette, 16), 1);
    EXPECT_EQ(surface->Row(0)[0], 0x65);
    EXPECT_EQ(surface->Row(0)[1], 0x07);
}

TEST(LuminanceWriter, WeightsAndAlphaByFormat) {
    struct Case {
        const char* what;
        DDPIXELFORMAT format;
        bool coloured;  // one coloured pixel switches the weights for the whole image
        bool alphaImage;
        std::vector<BYTE> expected;  // the first row's bytes
        bool bwLine;
    };
    // Row: two pixels, grey 200 and grey 100 (or a pure red second pixel when coloured).
    const Case cases[] = {
        {"L8 grey", fake::Luminance(8, 0xFF, 0), false, false, {200, 100}, true},     // trunc(0.999 v + 0.5)
        {"L8 coloured", fake::Luminance(8, 0xFF, 0), true, false, {200, 76}, false},  // 0.299 × 255 + 0.5
        {"A8L8 without alpha", fake::Luminance(16, 0xFF, 0xFF00), false, false, {200, 255, 100, 255}, true},
        {"A8L8 with alpha", fake::Luminance(16, 0xFF, 0xFF00), false, true, {200, 77, 100, 77}, true},
        {"A4L4 without alpha", fake::Luminance(8, 0x0F, 0xF0), false, false, {0xFC, 0xF6}, true},
        {"L4", fake::Luminance(4, 0x0F, 0), false, false, {0x6C}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image(2, 1), alpha(2, 1);
        image.Set(0, 0, 200, 200, 200);
        // The grey first pixel stays in the coloured rows as well, which shows that it still comes
        // out as 200 with the other weights.
        if (c.coloured)
            image.Set(1, 0, 255, 0, 0);
        else
            image.Set(1, 0, 100, 100, 100);
        alpha.Set(0, 0, 77, 0, 0);
        alpha.Set(1, 0, 77, 0, 0);
        auto surface = MakeSurface(2, 1, c.format);
        LogCapture log;
        ASSERT_EQ(CopyBitmapToLuminanceSurface(surface.get(), image.get(), c.alphaImage ? alpha.get() : nullptr), 1);
        // Reads just as many bytes as the row expects, so any padding after the pixels is ignored.
        EXPECT_EQ(std::vector<BYTE>(surface->Row(0), surface->Row(0) + c.expected.size()), c.expected);
        // The line is the outward sign of which weights were used, so it must be absent as soon as
        // one pixel has colour.
        EXPECT_EQ(log.Has("CopyBitmapToLuminanceSurface : black & white image used\n"), c.bwLine);
    }
}

TEST(YuvWriter, RedRowAndPixelOrder) {
    Image red(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) red.Set(x, y, 255, 0, 0);
    auto yuy2 = MakeSurface(4, 2, fake::FourCC(FOURCC_YUY2));
    ASSERT_EQ(CopyBitmapToYUVSurface(yuy2.get(), red.get()), 1);
    // The lock may wait for a busy surface, and no other flag is passed.
    EXPECT_EQ(yuy2->lastLockFlags, DDLOCK_WAIT);
    // Two pixels share four bytes, in the order Y, U, Y, V. A row of four pixels is therefore two
    // equal groups.
    const std::vector<BYTE> group = {75, 84, 75, 255};
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(std::vector<BYTE>(yuy2->Row(y), yuy2->Row(y) + 4), group);
        EXPECT_EQ(std::vector<BYTE>(yuy2->Row(y) + 4, yuy2->Row(y) + 8), group);
    }
    auto uyvy = MakeSurface(4, 2, fake::FourCC(FOURCC_UYVY));
    ASSERT_EQ(CopyBitmapToYUVSurface(uyvy.get(), red.get()), 1);
    // Same values with the other order, U, Y, V, Y: the two formats differ in byte order alone.
    EXPECT_EQ(std::vector<BYTE>(uyvy->Row(0), uyvy->Row(0) + 4), (std::vector<BYTE>{84, 75, 255, 75}));
}

TEST(YuvWriter, SinglePixelAndOddWidthRepeatThePixel) {
    Image one(1, 1);
    one.Set(0, 0, 0, 0, 255);  // blue: Y = 30, U = 128 + 130.8 → 255, V = 128 − 21.7 → 106
    // A surface one pixel wide still has a full group of four bytes, so the single pixel fills
    // both brightness places.
    auto surface = MakeSurface(1, 1, fake::FourCC(FOURCC_YUY2));
    ASSERT_EQ(CopyBitmapToYUVSurface(surface.get(), one.get()), 1);
    EXPECT_EQ(std::vector<BYTE>(surface->Row(0), surface->Row(0) + 4), (std::vector<BYTE>{30, 255, 30, 106}));
    // Three rows check that the repeated pixel does not upset the step from row to row; the last
    // row would show an error that had built up.
    Image column(1, 3);
    for (int y = 0; y < 3; ++y) column.Set(0, y, 0, 0, 255);
    auto tall = MakeSurface(1, 3, fake::FourCC(FOURCC_YUY2));
    ASSERT_EQ(CopyBitmapToYUVSurface(tall.get(), column.get()), 1);
    EXPECT_EQ(std::vector<BYTE>(tall->Row(2), tall->Row(2) + 4), (std::vector<BYTE>{30, 255, 30, 106}));
}

TEST(BumpWriter, DifferencesToTheRightAndBelow) {
    // 4 × 3 height map: columns 0-1 at 100, columns 2-3 at 200; the bottom row is all 50.
    Image heights(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // A step between columns 1 and 2 gives a sideways difference in the upper rows, and
            // the flat bottom row a downward one from row 1.
            const BYTE h = y == 2 ? 50 : (x < 2 ? 100 : 200);
            heights.Set(x, y, h, h, h);
        }
    // Two bytes for each pixel, first the difference to the right neighbour, then the one to the
    // row below; both are this height minus the neighbour's.
    auto dudv = MakeSurface(4, 3, fake::Bump(16, 0xFF, 0xFF00, 0));
    ASSERT_EQ(CopyBitmapToBumpMapSurface(dudv.get(), heights.get()), 1);
    const BYTE* top = dudv->Row(0);
    // -100 is stored as a signed byte, 256 - 100 = 156 = 0x9C.
    EXPECT_EQ(top[2 * 1], 0x9C);   // du = 100 − 200 left of the step
    EXPECT_EQ(top[2 * 1 + 1], 0);  // dv = 0: same height below
    EXPECT_EQ(top[2 * 3], 0);      // last column: its own right neighbour
    const BYTE* middle = dudv->Row(1);
    EXPECT_EQ(middle[1], 50);  // 100 − 50
    // 200 - 50 = 150 lies outside the signed byte range and is stored modulo 256, not clamped to
    // 127.
    EXPECT_EQ(middle[2 * 2 + 1], 150);
    const BYTE* bottom = dudv->Row(2);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(bottom[2 * x], 0);  // flat, and the bottom row is its own row below
        EXPECT_EQ(bottom[2 * x + 1], 0);
    }

    // Luminance takes the top six bits here, and the two differences five bits each below it.
    auto l6v5u5 = MakeSurface(4, 3, fake::Bump(16, 0x1F, 0x3E0, 0xFC00));
    ASSERT_EQ(CopyBitmapToBumpMapSurface(l6v5u5.get(), heights.get()), 1);
    // Top-left: du = 0, dv = 0, height 100 ≤ 120 → luminance 255 (63 in the top six bits).
    EXPECT_EQ(Word(l6v5u5->Row(0)), 0xFC00);
    // Column 1: du = −100 → (−100 >> 3) & 31 = 19; height 100 → 63.
    EXPECT_EQ(Word(l6v5u5->Row(0) + 2), 0xFC00 | 19);
    // Column 2: height 200 > 120 → luminance 128 (32), dv = 0, du = 0.
    EXPECT_EQ(Word(l6v5u5->Row(0) + 4), 0x8000);

    // Three bytes for each pixel, so bytes 3 to 5 of row 1 are column 1: du -100, dv 50, and
    // luminance 255 because height 100 is not above 120.
    auto l8 = MakeSurface(4, 3, fake::Bump(24, 0xFF, 0xFF00, 0xFF0000));
    ASSERT_EQ(CopyBitmapToBumpMapSurface(l8.get(), heights.get()), 1);
    EXPECT_EQ(std::vector<BYTE>(l8->Row(1) + 3, l8->Row(1) + 6), (std::vector<BYTE>{0x9C, 50, 255}));
}

// The bump writer accepts a surface smaller than the picture and returns 1, where its siblings
// refuse a mismatch. It therefore has to bound its loops by the surface and not by the 8 x 8
// picture.
TEST(BumpWriter, NeverWritesPastASmallerSurface) {
    Image heights(8, 8);
    auto surface = MakeSurface(4, 4, fake::Bump(16, 0xFF, 0xFF00, 0));
    const std::size_t size = surface->pixels.size();
    ASSERT_EQ(CopyBitmapToBumpMapSurface(surface.get(), heights.get()), 1);
    EXPECT_EQ(surface->pixels.size(), size);  // under ASan an overrun would be caught here
}
