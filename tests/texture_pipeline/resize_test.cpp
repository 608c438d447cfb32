// ResizeBitmap's arithmetic: block means on reduced axes, runs between source pixels on enlarged ones.
#include <gtest/gtest.h>

#include "tests/texture_pipeline/fakes.h"
#include "texture/bitmap_resize.h"

using fake::Image;
using fake::LogCapture;

namespace {

// Checks a bitmap resize that treats each axis by itself, averaging blocks where it shrinks and
// interpolating where it grows. The two helpers read and write pixels by memory row, without the
// bottom-up flip of Image::Set, so source and target rows compare directly. Each test fills a
// source, sizes the target in advance, since the two sizes decide the scale, and compares exact
// values.
BYTE Byte0(const BITMAP* image, int x, int row) {
    return static_cast<const BYTE*>(image->bmBits)[row * image->bmWidthBytes + 3 * x];
}
void SetByte0(BITMAP* image, int x, int row, BYTE v) {
    // Rows are stepped by bmWidthBytes and not by 3 × width, because a row may end in padding.
    BYTE* p = static_cast<BYTE*>(image->bmBits) + row * image->bmWidthBytes + 3 * x;
    // The three bytes differ, so mixed-up channels would show: 10 is stored as 10, 5, 245.
    p[0] = v, p[1] = static_cast<BYTE>(v / 2), p[2] = static_cast<BYTE>(255 - v);
}

}  // namespace

TEST(ResizeBitmap, HalvingAveragesTwoByTwoBlocksTruncated) {
    Image source(4, 4), target(2, 2);
    const BYTE block[4] = {10, 11, 12, 13};
    // The pattern repeats every two rows and columns, so each target pixel averages the same four
    // values.
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 4; ++x) SetByte0(source.get(), x, row, block[(row % 2) * 2 + x % 2]);
    ASSERT_EQ(ResizeBitmap(source.get(), target.get()), 1);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(Byte0(target.get(), x, row), 11);  // 46 / 4 = 11.5 → 11
            const BYTE* p = static_cast<const BYTE*>(target.bmp.bmBits) + row * target.bmp.bmWidthBytes + 3 * x;
            EXPECT_EQ(p[1], 5);    // (5 + 5 + 6 + 6) / 4 = 5.5 → 5
            EXPECT_EQ(p[2], 243);  // (245 + 244 + 243 + 242) / 4 = 243.5 → 243
        }
}

TEST(ResizeBitmap, DoublingJoinsNeighbourColumnsAcrossRuns) {
    // 128 × 1 → 256 × 1 would reduce rows (scale 1), so use 128 × 2 → 256 × 4: both axes enlarged.
    Image source(128, 2), target(256, 4);
    // Values rise by 2 per column up to 254 at column 127, so nothing wraps and each in-between
    // target column has an exact whole value.
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 128; ++x) SetByte0(source.get(), x, row, static_cast<BYTE>(2 * x));
    ASSERT_EQ(ResizeBitmap(source.get(), target.get()), 1);
    EXPECT_EQ(Byte0(target.get(), 0, 0), Byte0(source.get(), 0, 0));
    EXPECT_EQ(Byte0(target.get(), 255, 0), 254);  // the last run ends at column 255 on source column 127
    // Run k = 1 covers columns trunc(255/127) = 2 … (2 × 255) / 127 = 4: values 2, 3, 4.
    EXPECT_EQ(Byte0(target.get(), 2, 0), 2);
    EXPECT_EQ(Byte0(target.get(), 3, 0), 3);
    EXPECT_EQ(Byte0(target.get(), 4, 0), 4);
    // The last row must never step down, which would reveal a gap or a wrong join between runs.
    for (int x = 1; x < 256; ++x) EXPECT_GE(Byte0(target.get(), x, 3), Byte0(target.get(), x - 1, 3)) << x;
}

TEST(ResizeBitmap, MixedAxesAndSingleLines) {
    struct Case {
        const char* what;
        int sw, sh, dw, dh;
    };
    // Enlarging divides by the source size minus one, which is 0 for a single column or row, so
    // those cases need their own handling. 7 → 3 is no whole ratio, so the block edges fall
    // unevenly.
    const Case cases[] = {
        {"columns reduced, rows enlarged", 8, 2, 4, 8},
        {"columns enlarged, rows reduced", 2, 8, 8, 4},
        {"one source column enlarged", 1, 4, 8, 4},
        {"one source row enlarged", 4, 1, 4, 8},
        {"one pixel to many", 1, 1, 16, 16},
        {"odd reduction 7 → 3", 7, 7, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image source(c.sw, c.sh), target(c.dw, c.dh);
        for (int row = 0; row < c.sh; ++row)
            for (int x = 0; x < c.sw; ++x) SetByte0(source.get(), x, row, 90);
        ASSERT_EQ(ResizeBitmap(source.get(), target.get()), 1);
        // A flat picture stays flat whatever the path, and every target pixel is written.
        for (int row = 0; row < c.dh; ++row)
            for (int x = 0; x < c.dw; ++x) ASSERT_EQ(Byte0(target.get(), x, row), 90) << x << "," << row;
    }
}

TEST(ResizeBitmap, RefusesBadRecords) {
    Image good(4, 4), small(2, 2);
    // These records are copies that still point to the pixels of good and small; only the header
    // fields differ.
    BITMAP zero = good.bmp;
    zero.bmWidth = 0;
    BITMAP planes = small.bmp;
    planes.bmPlanes = 2;
    BITMAP deep = good.bmp, deepTarget = small.bmp;
    // Both sides get 32 bits so that they agree with each other and reach the depth check instead
    // of failing as different types.
    deep.bmBitsPixel = deepTarget.bmBitsPixel = 32;
    struct Case {
        const BITMAP* source;
        BITMAP* target;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, small.get(), "ResizeBitmap : NULL parameters\n"},
        {&zero, small.get(), "ResizeBitmap : Bad parameters\n"},
        {good.get(), &planes, "ResizeBitmap : Different types for Source and Destination Bitmap\n"},
        {&deep, &deepTarget, "ResizeBitmap : Bitmap color depth must be 24 bpp\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(ResizeBitmap(c.source, c.target), 0);
        // Compares the whole log, so a refusal must print exactly one message and stop there.
        EXPECT_EQ(log.text, c.message);
    }
}
