#include <gtest/gtest.h>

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

}  // namespace
