// The read pipeline's surface-free decisions: options, format classes and names, fixed palettes, estimates.
#include <gtest/gtest.h>

#include "tests/texture_pipeline/fakes.h"
#include "texture/texture_format.h"
#include "texture/texture_toolkit.h"

// Table-driven checks of the choices that need only option bits or a pixel format, with no surface
// or device. The results are chained as a caller would chain them: normalised options go on to the
// mipmap method and Fourier order, a classification goes on to the format name, and bits per pixel
// go on to the byte estimate. The tests share no state, so their order does not matter.
TEST(TextureOptions, NormalisationAndMipmapMethod) {
    struct Case {
        DWORD options;
        DWORD normalised;
        MipmapMethod method;
        // Compared only in the Fourier rows. The 0 of the 0x0008 row is a real expectation, while
        // the 0 of the other methods is just a filler.
        int order;
    };
    // Where mipmap bits compete, 0x0002 beats 0x0004, 0x0008 and 0x0040, and 0x0004 beats 0x0010.
    // The Fourier orders fit the bits under 0x0070 shifted right by 3: 0x30 gives 6 and 0x70 gives
    // 14. 0x0200 removes 0x0400, but 0x0400 and 0x0800 stay together.
    const Case cases[] = {
        {0x0000, 0x0000, MipmapMethod::None, 0},
        {0x0002 | 0x0040, 0x0002, MipmapMethod::Box2x2, 0},
        {0x0002 | 0x0004 | 0x0008, 0x0002, MipmapMethod::Box2x2, 0},
        {0x0004 | 0x0010, 0x0004, MipmapMethod::Box4x4, 0},
        {0x0008, 0x0008, MipmapMethod::Fourier, 0},
        {0x0030, 0x0030, MipmapMethod::Fourier, 6},
        {0x0070, 0x0070, MipmapMethod::Fourier, 14},
        {0x0200 | 0x0400, 0x0200, MipmapMethod::None, 0},
        {0x0400 | 0x0800, 0x0C00, MipmapMethod::None, 0},
        {0x1000 | 0x0080, 0x1080, MipmapMethod::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The method and order are read from the normalised value, since raw options may still
        // hold bits of a losing method.
        const DWORD n = NormaliseTextureOptions(c.options);
        EXPECT_EQ(n, c.normalised);
        EXPECT_EQ(MipmapMethodOf(n), c.method);
        if (c.method == MipmapMethod::Fourier) {
            EXPECT_EQ(FourierOrderOf(n), c.order);
        }
    }
}

TEST(TextureFormat, ClassesAndNames) {
    struct Case {
        const char* what;
        DDPIXELFORMAT format;
        FormatClass resolved;
        bool translucent;
        // Inputs to FormatName, not results of the classification. Luminance formats put their
        // width in r, and bump formats put du, dv and luminance in r, g and b, so L6V5U5 reads 5,
        // 5, 6.
        int r, g, b, a;  // the widths the pipeline would read
        const char* name;
    };
    // The palette flag changes the class to PAL8 but leaves the translucent mark that DXT1 earned,
    // as the last row expects.
    DDPIXELFORMAT palInFourCC = fake::FourCC(FOURCC_DXT1);
    palInFourCC.dwFlags |= DDPF_PALETTEINDEXED8;  // later lines win over the FourCC's class
    const Case cases[] = {
        {"565", fake::Rgb(16, 0xF800, 0x07E0, 0x001F), FormatClass::RGBA, false, 5, 6, 5, 0, "0565"},
        {"4444", fake::Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000), FormatClass::RGBA, true, 4, 4, 4, 4, "4444"},
        {"1555", fake::Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000), FormatClass::RGBA, true, 5, 5, 5, 1, "1555"},
        {"8888", fake::Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), FormatClass::RGBA, true, 8, 8, 8, 8, "8888"},
        {"PAL4", fake::Palettised(4), FormatClass::PAL4, false, 0, 0, 0, 0, "PAL4"},
        {"PAL8", fake::Palettised(8), FormatClass::PAL8, false, 0, 0, 0, 0, "PAL8"},
        {"L8", fake::Luminance(8, 0xFF, 0), FormatClass::Luminance, false, 8, 0, 0, 0, "LUMA 80"},
        {"A8L8", fake::Luminance(16, 0xFF, 0xFF00), FormatClass::Luminance, true, 8, 0, 0, 8, "LUMA 88"},
        {"DuDv 88", fake::Bump(16, 0xFF, 0xFF00, 0), FormatClass::BumpMap, false, 8, 8, 0, 0, "BUMP 880"},
        {"L6V5U5", fake::Bump(16, 0x1F, 0x3E0, 0xFC00), FormatClass::BumpMap, false, 5, 5, 6, 0, "BUMP 556"},
        {"YUY2", fake::FourCC(FOURCC_YUY2), FormatClass::YUV, false, 0, 0, 0, 0, "YUY2"},
        {"UYVY", fake::FourCC(FOURCC_UYVY), FormatClass::YUV, false, 0, 0, 0, 0, "UYVY"},
        {"DXT1 counts as translucent", fake::FourCC(FOURCC_DXT1), FormatClass::DXT, true, 0, 0, 0, 0, "DXT1"},
        {"DXT5", fake::FourCC(FOURCC_DXT5), FormatClass::DXT, true, 0, 0, 0, 0, "DXT5"},
        {"0888", fake::FourCC(FOURCC_0888), FormatClass::RGBA, false, 0, 0, 0, 0, "FOURCC 0888\n"},
        {"0888 with alpha mask", fake::FourCC(FOURCC_0888, 0xFF000000), FormatClass::RGBA, true, 0, 0, 0, 0,
         "FOURCC 0888\n"},
        {"PAL8 flag over DXT1", palInFourCC, FormatClass::PAL8, true, 0, 0, 0, 0, "PAL8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FormatClassification k = ClassifyPixelFormat(c.format);
        EXPECT_TRUE(k.known);
        EXPECT_EQ(k.resolved, c.resolved);
        EXPECT_EQ(k.translucent, c.translucent);
        EXPECT_EQ(FormatName(c.format, k.resolved, k.custom0888, c.r, c.g, c.b, c.a), c.name);
    }
    // An unlisted FourCC must be reported as unknown; the read pipeline turns the same code into a
    // failed load.
    EXPECT_FALSE(ClassifyPixelFormat(fake::FourCC(MakeFourCC('A', 'B', 'C', 'D'))).known);
}

TEST(TextureFormat, MemoryEstimate) {
    struct Case {
        FormatClass formatClass;
        int channelBits;
        DWORD width, height;
        bool mipmapped;
        DWORD bytes;
    };
    // Widths round up to whole pixel sizes: 25 bits count as 32 and 6 bits as 8. A chain adds a
    // quarter per level, so 131072 + 32768 + … + 8 + 2 = 174762. DXT1-sized levels are not rounded
    // up to whole blocks: 4 × 2 counts 4 bytes and 2 × 1 counts 1.
    const Case cases[] = {
        {FormatClass::RGBA, 16, 256, 256, false, 131072},
        {FormatClass::RGBA, 16, 256, 256, true, 174762},
        {FormatClass::BumpMap, 16, 256, 256, false, 131072},
        {FormatClass::RGBA, 24, 4, 4, false, 48},
        {FormatClass::RGBA, 25, 4, 4, false, 64},
        {FormatClass::RGBA, 6, 4, 4, false, 16},
        {FormatClass::DXT, 0, 256, 128, true, 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1},
        {FormatClass::PAL4, 0, 1, 256, true, 128},  // stops as soon as a side reaches 0
        {FormatClass::YUV, 0, 2, 2, false, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            EstimateTextureBytes(EstimateBitsPerPixel(c.formatClass, c.channelBits), c.width, c.height, c.mipmapped),
            c.bytes);
}

TEST(TextureFormat, FixedPalettes) {
    PALETTEENTRY p[256];
    ASSERT_EQ(FillFixedPalette(FormatClass::PAL4, p), 16);
    const PALETTEENTRY pal4[] = {{0, 0, 0, 0},     {255, 0, 0, 0}, {0, 63, 0, 0},
                                 {255, 191, 0, 0}, {0, 0, 255, 0}, {255, 191, 255, 0}};
    // The PAL4 index holds red in bit 0, green in bits 1 and 2, and blue in bit 3. Index 7 has
    // green 3, and 3 × 255 / 4 = 191.
    const int pal4Index[] = {0, 1, 2, 7, 8, 15};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(p[pal4Index[k]].peRed, pal4[k].peRed) << pal4Index[k];
        EXPECT_EQ(p[pal4Index[k]].peGreen, pal4[k].peGreen) << pal4Index[k];
        EXPECT_EQ(p[pal4Index[k]].peBlue, pal4[k].peBlue) << pal4Index[k];
    }
    // The array starts uninitialised, so the call must also clear the entry after the 16 it
    // counts.
    EXPECT_EQ(p[16].peRed + p[16].peGreen + p[16].peBlue, 0);
    ASSERT_EQ(FillFixedPalette(FormatClass::PAL8, p), 256);
    // PAL8 splits the index into 3 bits red, 3 bits green and 2 bits blue, from the low end. The
    // top red step is 7 × 255 / 8 = 223, and the top blue step is 3 × 255 / 4 = 191.
    EXPECT_EQ(p[7].peRed, 223);
    EXPECT_EQ(p[7 << 3].peGreen, 223);
    EXPECT_EQ(p[3 << 6].peBlue, 191);
    EXPECT_EQ(p[255].peRed, 223);
    EXPECT_EQ(p[255].peFlags, 0);
}
