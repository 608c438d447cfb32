#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/host/desktop.h"
#include "platform/host/machine.h"

namespace {

TEST(Desktop, ModesSetSizePitchFormatAndGeneration) {
    host::Desktop& d = host::Desktop::Instance();
    struct Case {
        DWORD w, h, bpp;
        LONG pitch;
        DWORD rMask;
    };
    const Case cases[] = {
        {640, 480, 16, 1280, 0xF800},
        {801, 600, 24, 2404, 0xFF0000},  // rows padded to 4 bytes
        {1024, 768, 32, 4096, 0xFF0000},
        {33, 10, 8, 36, 0},
    };
    for (const Case& c : cases) {
        const auto generation = d.ModeGeneration();
        d.SetMode(c.w, c.h, c.bpp);
        EXPECT_EQ(d.ModeGeneration(), generation + 1);
        EXPECT_EQ(d.Width(), c.w);
        EXPECT_EQ(d.BitsPerPixel(), c.bpp);
        EXPECT_EQ(d.Pitch(), c.pitch);
        EXPECT_EQ(d.Format().dwRGBBitCount, c.bpp);
        EXPECT_EQ(d.Format().dwRBitMask, c.rMask);
        d.Bits()[c.pitch * static_cast<LONG>(c.h) - 1] = 1;  // the whole picture is there
    }
    d.Reset();
    EXPECT_EQ(d.Width(), host::CurrentMachine().desktopWidth);
    EXPECT_EQ(d.BitsPerPixel(), host::CurrentMachine().desktopBitsPerPixel);
}

TEST(Desktop, RowsReadAsRgbInEveryDepthAndBlackOffTheDesktop) {
    host::Desktop& d = host::Desktop::Instance();
    struct Case {
        DWORD bpp;
        std::vector<BYTE> pixel;  // the bytes of the last pixel of row 1
        std::uint32_t rgb;
    };
    const Case cases[] = {
        {16, {0x1F, 0xF8}, 0xFF00FF},  // 565: full red and blue
        {24, {0x30, 0x20, 0x10}, 0x102030},
        {32, {0x30, 0x20, 0x10, 0x99}, 0x102030},  // the fourth byte is not colour
        {8, {0x40}, 0x404040},
    };
    for (const Case& c : cases) {
        d.SetMode(8, 4, c.bpp);
        const std::size_t bytes = c.pixel.size();
        std::copy(c.pixel.begin(), c.pixel.end(), d.Bits() + d.Pitch() + 7 * static_cast<LONG>(bytes));
        // Three columns from x = 6 hang over the right edge; a row above the desktop is all black.
        std::uint32_t row[3] = {1, 1, 1};
        d.ReadRow(6, 1, 3, row);
        EXPECT_EQ(row[0], 0u) << c.bpp;
        EXPECT_EQ(row[1], c.rgb) << c.bpp;
        EXPECT_EQ(row[2], 0u) << c.bpp;
        std::uint32_t before[3] = {1, 1, 1};
        d.ReadRow(-2, 1, 3, before);  // two columns left of the desktop
        EXPECT_EQ(before[0] | before[1] | before[2], 0u) << c.bpp;
        std::uint32_t above[2] = {1, 1};
        d.ReadRow(0, -1, 2, above);
        EXPECT_EQ(above[0] | above[1], 0u) << c.bpp;
    }
    d.Reset();
}

}  // namespace
