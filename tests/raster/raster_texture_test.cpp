// Texture formats read back to their stored colours, filtering, addressing, mipmap selection and bump
// environment mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/raster/raster_test_util.h"

using namespace rtest;

namespace {

// Samples the texture at (u, v) with a point filter into an ARGB target and returns the pixel.
uint32_t SampleAt(const raster::TextureView& tex, float u, float v, bool linear = false,
                  DWORD address = D3DTADDRESS_WRAP, DWORD border = 0) {
    Canvas canvas(4, 4);
    raster::Rasterizer r;
    auto s = MakeState(4, 4);
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    s.stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    // Constant coordinates have no footprint to tell minification from magnification, so both
    // filters are set alike and the result does not depend on which one is picked.
    s.stageStates[0][D3DTSS_MAGFILTER] = linear ? D3DTFG_LINEAR : D3DTFG_POINT;
    s.stageStates[0][D3DTSS_MINFILTER] = linear ? D3DTFN_LINEAR : D3DTFN_POINT;
    s.stageStates[0][D3DTSS_ADDRESSU] = address;
    s.stageStates[0][D3DTSS_ADDRESSV] = address;
    s.stageStates[0][D3DTSS_BORDERCOLOR] = border;
    s.textures[0] = &tex;
    // All four corners carry the same (u, v), so every covered pixel samples the same point and
    // (1, 1) can stand for them all.
    DrawRect(r, s, canvas.target, 0, 0, 4, 4, 0xFFFFFFFF, u, v, u, v);
    return canvas.At(1, 1);
}

// One small texture and the colour expected at (u, 0.5). For the DXT formats `pitch` is the size
// of a row of blocks and `rows` counts block rows; memory beyond `bytes` stays zero.
struct FormatCase {
    const char* name;
    DDPIXELFORMAT format;
    int width, height, pitch, rows;
    std::vector<uint8_t> bytes;  // start of the first row(s)
    float u;
    uint32_t expected;
    // Allowed per 8-bit channel, for rounding. The YUV cases need 3: red comes to 124 + 1.402 ×
    // (184 − 128) ≈ 202.5 against the 200 (0xC8) expected.
    int tolerance;
};

}  // namespace

// Texels are little-endian and narrow channels widen to 8 bits: the 565 bytes {0x00, 0xFC} make
// 0xFC00, red 31 and green 32, giving 255 and 32 × 255 / 63 ≈ 130 (0x82). Formats without alpha
// bits read as opaque. DXT1 has a transparent index 3 only when its first end is not above its
// second, as with 0x001F and 0xF800. The DXT5 index bytes 0x92, 0x24, 0x49 spell index 2 for every
// texel: (6 × 200 + 100) / 7 ≈ 185.7, within 1 of 0xB9.
TEST(RasterTextureFormats, EachFormatSamplesBackToItsStoredColour) {
    const DDPIXELFORMAT pal8 = Palettised(8), pal4 = Palettised(4);
    const DDPIXELFORMAT l8 = Luminance(8, 0xFF, 0);
    const DDPIXELFORMAT a8l8 = Luminance(16, 0xFF, 0xFF00);
    // The byte 0x8C splits into luminance 12 and alpha 8; a 4-bit value widens by × 17, giving
    // 0xCC and 0x88.
    const DDPIXELFORMAT a4l4 = Luminance(8, 0x0F, 0xF0);
    // clang-format off
    const FormatCase cases[] = {
        {"565", Rgb(16, 0xF800, 0x07E0, 0x001F), 1, 1, 2, 1, {0x00, 0xFC}, 0.5f, 0xFFFF8200, 1},
        {"555", Rgb(16, 0x7C00, 0x03E0, 0x001F), 1, 1, 2, 1, {0x08, 0x7E}, 0.5f, 0xFFFF8442, 1},
        {"1555", Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 1, 1, 2, 1, {0x08, 0xFE}, 0.5f, 0xFFFF8442, 1},
        {"1555 clear", Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 1, 1, 2, 1, {0x08, 0x7E}, 0.5f, 0x00FF8442, 1},
        {"4444", Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 1, 1, 2, 1, {0x48, 0x8F}, 0.5f, 0x88FF4488, 0},
        {"332", Rgb(8, 0xE0, 0x1C, 0x03), 1, 1, 1, 1, {0xE9}, 0.5f, 0xFFFF4955, 1},
        {"8888", Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 1, 1, 4, 1, {0x33, 0x22, 0x11, 0x80}, 0.5f, 0x80112233, 0},
        {"X888", Rgb(32, 0xFF0000, 0xFF00, 0xFF), 1, 1, 4, 1, {0x33, 0x22, 0x11, 0x00}, 0.5f, 0xFF112233, 0},
        {"PAL8", pal8, 1, 1, 1, 1, {5}, 0.5f, 0xFF0A141E, 0},
        {"PAL4 left", pal4, 2, 1, 1, 1, {0xA3}, 0.25f, 0xFF030303, 0},
        {"PAL4 right", pal4, 2, 1, 1, 1, {0xA3}, 0.75f, 0xFF0A0A0A, 0},
        {"L8", l8, 1, 1, 1, 1, {0x40}, 0.5f, 0xFF404040, 0},
        {"A8L8", a8l8, 1, 1, 2, 1, {0x40, 0x80}, 0.5f, 0x80404040, 0},
        {"A4L4", a4l4, 1, 1, 1, 1, {0x8C}, 0.5f, 0x88CCCCCC, 0},
        {"YUY2", FourCC(FOURCC_YUY2), 2, 1, 4, 1, {124, 85, 124, 184}, 0.25f, 0xFFC86432, 3},
        {"UYVY", FourCC(FOURCC_UYVY), 2, 1, 4, 1, {85, 124, 184, 124}, 0.75f, 0xFFC86432, 3},
        {"DXT1", FourCC(FOURCC_DXT1), 4, 4, 8, 1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0.5f, 0xFFFF0000, 0},
        {"DXT1 third", FourCC(FOURCC_DXT1), 4, 4, 8, 1, {0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA, 0xAA, 0xAA}, 0.5f, 0xFFAA0055, 1},
        {"DXT1 punch-through", FourCC(FOURCC_DXT1), 4, 4, 8, 1, {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF}, 0.5f, 0x00000000, 0},
        {"DXT3", FourCC(FOURCC_DXT3), 4, 4, 16, 1, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0.5f, 0x88FF0000, 0},
        {"DXT5", FourCC(FOURCC_DXT5), 4, 4, 16, 1, {200, 100, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0.5f, 0xC8FF0000, 0},
        {"DXT5 interpolated", FourCC(FOURCC_DXT5), 4, 4, 16, 1, {200, 100, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0.5f, 0xB9FF0000, 1},
    };
    // clang-format on
    for (const FormatCase& c : cases) {
        Texture tex(c.width, c.height, c.format, c.pitch, c.rows);
        std::copy(c.bytes.begin(), c.bytes.end(), tex.memory.begin());
        // The view already points at this palette, so entries can be set after construction. The
        // PAL4 byte 0xA3 holds the left texel in its low nibble (3) and the right one in its high
        // nibble (10). The zero flags byte is not taken as alpha: the expected colours are opaque.
        tex.palette[3] = {3, 3, 3, 0};
        tex.palette[5] = {10, 20, 30, 0};
        tex.palette[10] = {10, 10, 10, 0};
        const uint32_t got = SampleAt(tex.view, c.u, 0.5f);
        // Channels are compared one by one, so a rounding difference in one cannot carry into the
        // next as it could between whole 32-bit values.
        for (int shift = 0; shift < 32; shift += 8) {
            const int g = (got >> shift) & 255, e = (c.expected >> shift) & 255;
            EXPECT_NEAR(g, e, c.tolerance) << c.name << " channel at bit " << shift << " got " << std::hex << got;
        }
    }
}

TEST(RasterTextureFilter, BilinearWeightsAndAddressModes) {
    const DDPIXELFORMAT formats[] = {Rgb(32, 0xFF0000, 0xFF00, 0xFF), Rgb(16, 0xF800, 0x07E0, 0x001F)};
    for (const DDPIXELFORMAT& f : formats) {
        const bool wide = f.dwRGBBitCount == 32;
        // Goes through the level's pitch and writes only red, so every other channel stays zero.
        // In 32 bits the step is scaled to 8 bits first, for example 16 × 255 / 31 = 131 after
        // integer division.
        auto put = [&](Texture& t, int x, int y, int red5) {  // red in 5-bit steps so both formats hold it
            const int pitch = t.view.levels[0].pitch;
            if (wide) {
                reinterpret_cast<uint32_t*>(t.memory.data() + y * pitch)[x] = static_cast<uint32_t>(red5 * 255 / 31)
                                                                              << 16;
            } else {
                reinterpret_cast<uint16_t*>(t.memory.data() + y * pitch)[x] = static_cast<uint16_t>(red5 << 11);
            }
        };
        const int bpp = wide ? 4 : 2;
        {
            Texture t(2, 2, f, 2 * bpp, 2);
            put(t, 0, 0, 0);
            put(t, 1, 0, 31);
            put(t, 0, 1, 16);
            put(t, 1, 1, 4);
            // fx = 0.25, fy = 0.75: top 0.25 × 255, bottom 16 + 0.25 × (4 − 16) (in 5-bit steps)
            const double top = 0.25 * 255, bottom = (16 + 0.25 * (4 - 16)) * 255.0 / 31;
            // Texel centres lie at half steps: 0.375 × 2 − 0.5 = 0.25 and 0.625 × 2 − 0.5 = 0.75.
            // The rows give 63.75 and about 106.9, which blend to about 96.1.
            EXPECT_NEAR(R(SampleAt(t.view, 0.375f, 0.625f, true)), top + 0.75 * (bottom - top), 1.0) << bpp;
        }
        {
            // Only the last texel is red, so red at the left edge shows that the address mode
            // reached round to it.
            Texture t(4, 1, f, 4 * bpp, 1);
            put(t, 3, 0, 31);
            // At u = 0 the filter straddles the left edge: texels −1 and 0 with equal weights.
            EXPECT_NEAR(R(SampleAt(t.view, 0.0f, 0.5f, true, D3DTADDRESS_WRAP)), 128, 1) << "wrap " << bpp;
            // Clamp and mirror both take texel −1 to texel 0, which is black, so no red appears.
            EXPECT_NEAR(R(SampleAt(t.view, 0.0f, 0.5f, true, D3DTADDRESS_CLAMP)), 0, 1) << "clamp " << bpp;
            EXPECT_NEAR(R(SampleAt(t.view, 0.0f, 0.5f, true, D3DTADDRESS_MIRROR)), 0, 1) << "mirror " << bpp;
            // Here texel −1 is the red border colour rather than texel 3, and it makes up half of
            // the result.
            EXPECT_NEAR(R(SampleAt(t.view, 0.0f, 0.5f, true, D3DTADDRESS_BORDER, 0xFFFF0000)), 128, 1)
                << "border " << bpp;
            // u × 4 = 7.5 falls in texel 7, which wraps to texel 3, the red one.
            EXPECT_NEAR(R(SampleAt(t.view, 1.0f + 3.5f / 4, 0.5f, false, D3DTADDRESS_WRAP)), 255, 0) << "wrap point";
            EXPECT_NEAR(R(SampleAt(t.view, -0.6f / 4, 0.5f, false, D3DTADDRESS_MIRROR)), 0, 0) << "mirror point";
            // Mirroring takes texel −1 − n to n: −1.4 lies in texel −2 and reads texel 1, while
            // −3.5 below lies in texel −4 and reads the red texel 3.
            EXPECT_NEAR(R(SampleAt(t.view, -1.4f / 4, 0.5f, false, D3DTADDRESS_MIRROR)), 0, 0) << "mirror point";
            EXPECT_NEAR(R(SampleAt(t.view, -3.5f / 4, 0.5f, false, D3DTADDRESS_MIRROR)), 255, 0) << "mirror point";
        }
    }
}

// Each level has a colour of its own, so the pixel names the level used. The rectangle spans the
// whole 8-texel texture: 8 pixels step one texel each (level 0), 4 pixels step two (level 1) and 2
// pixels step four (level 2).
TEST(RasterTextureFilter, MipmapLevelFollowsTheFootprint) {
    DDPIXELFORMAT f = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    std::vector<uint32_t> level0(64, 0x00FF0000), level1(16, 0x0000FF00), level2(4, 0x000000FF);
    raster::TextureView view;
    // The view only points at these vectors, so they must outlive every draw that uses it.
    uint32_t* data[3] = {level0.data(), level1.data(), level2.data()};
    for (int i = 0; i < 3; ++i) {
        raster::SurfaceView& l = view.levels[i];
        l.bits = reinterpret_cast<BYTE*>(data[i]);
        l.width = l.height = 8 >> i;
        l.pitch = static_cast<LONG>(4 * l.width);
        l.format = f;
    }
    view.levelCount = 3;
    struct Case {
        int size;
        DWORD mip;
        uint32_t expected;
    } cases[] = {{8, D3DTFP_POINT, 0xFF0000},
                 {4, D3DTFP_POINT, 0x00FF00},
                 {2, D3DTFP_POINT, 0x0000FF},
                 {4, D3DTFP_NONE, 0xFF0000},
                 {4, D3DTFP_LINEAR, 0x00FF00}};
    for (const Case& c : cases) {
        Canvas canvas(8, 8);
        raster::Rasterizer r;
        auto s = MakeState(8, 8);
        s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
        // D3DTFP_NONE stays on level 0 even when minified. The linear case steps exactly two
        // texels a pixel, so it sits on level 1 and no red or blue is blended in.
        s.stageStates[0][D3DTSS_MIPFILTER] = c.mip;
        s.textures[0] = &view;
        DrawRect(r, s, canvas.target, 0, 0, static_cast<float>(c.size), static_cast<float>(c.size), 0xFFFFFFFF);
        // Pixel (0, 0) is inside even the 2 × 2 rectangle; the mask drops alpha, which these cases
        // do not check.
        EXPECT_EQ(canvas.At(0, 0) & 0xFFFFFF, c.expected) << "size " << c.size << " mip " << c.mip;
    }
}

// Stage 0 reads a signed (du, dv) texel and shifts the coordinates with which stage 1 reads a
// 16-texel strip. A du of 0x40 is about 0.5, or 8 texels: 2.5 + 8 lands in texel 10, red 160. A du
// of 0xE0 is −32, about −0.25: 2.5 − 4 = −1.5 lies in texel −2, which wraps to 14, red 224. In
// L6V5U5, 0xFC08 has du = 8 of 16, again 0.5.
TEST(RasterBump, EnvironmentLookupMovesByTheRotatedOffset) {
    const DDPIXELFORMAT dudv = Bump(16, 0xFF, 0xFF00, 0);
    const DDPIXELFORMAT l6v5u5 = Bump(16, 0x1F, 0x3E0, 0xFC00);
    const DDPIXELFORMAT x8l8v8u8 = Bump(24, 0xFF, 0xFF00, 0xFF0000);
    const DDPIXELFORMAT x8l8v8u8w = Bump(32, 0xFF, 0xFF00, 0xFF0000);
    struct Case {
        const char* name;
        DDPIXELFORMAT format;
        std::vector<uint8_t> texel;
        // In the order 00, 01, 10, 11: u moves by du × m00 + dv × m10, and v by du × m01 + dv ×
        // m11. A shift in v changes nothing here, as the strip is one texel high.
        float m[4];
        DWORD op;
        int expectedRed;
    } cases[] = {
        {"du +0.5", dudv, {0x40, 0x00}, {1, 0, 0, 1}, D3DTOP_BUMPENVMAP, 160},
        {"du -0.25 wraps", dudv, {0xE0, 0x00}, {1, 0, 0, 1}, D3DTOP_BUMPENVMAP, 224},
        {"dv through m10", dudv, {0x00, 0x40}, {0, 0, 1, 0}, D3DTOP_BUMPENVMAP, 160},
        {"du scaled by m00", dudv, {0x40, 0x00}, {0.5f, 0, 0, 1}, D3DTOP_BUMPENVMAP, 96},
        {"du into v only", dudv, {0x40, 0x00}, {0, 1, 0, 0}, D3DTOP_BUMPENVMAP, 32},
        {"L6V5U5", l6v5u5, {0x08, 0xFC}, {1, 0, 0, 1}, D3DTOP_BUMPENVMAP, 160},
        {"X8L8V8U8", x8l8v8u8, {0x40, 0x00, 0xFF}, {1, 0, 0, 1}, D3DTOP_BUMPENVMAP, 160},
        {"X8L8V8U8 in 32 bits", x8l8v8u8w, {0x40, 0x00, 0xFF, 0x00}, {1, 0, 0, 1}, D3DTOP_BUMPENVMAP, 160},
        {"luminance scales", x8l8v8u8, {0x40, 0x00, 0x80}, {1, 0, 0, 1}, D3DTOP_BUMPENVMAPLUMINANCE, 80},
    };
    for (const Case& c : cases) {
        // A pitch of 4 holds one texel of any of these formats, from 16 to 32 bits.
        Texture bump(1, 1, c.format, 4, 1);
        std::copy(c.texel.begin(), c.texel.end(), bump.memory.begin());
        Texture env(16, 1, Rgb(32, 0xFF0000, 0xFF00, 0xFF), 64, 1);
        // Red is 16 times the texel's index, so the result divided by 16 tells which texel was
        // read, and a miss by one texel is far outside the tolerance of 1.
        for (int i = 0; i < 16; ++i)
            reinterpret_cast<uint32_t*>(env.memory.data())[i] = static_cast<uint32_t>(16 * i) << 16;
        Canvas canvas(4, 4);
        raster::Rasterizer r;
        auto s = MakeState(4, 4);
        s.stageStates[0][D3DTSS_COLOROP] = c.op;
        // Stage states are DWORDs, so the matrix goes in as the bit patterns of the floats; a
        // plain conversion would turn 0.5 into 0.
        s.stageStates[0][D3DTSS_BUMPENVMAT00] = FloatBits(c.m[0]);
        s.stageStates[0][D3DTSS_BUMPENVMAT01] = FloatBits(c.m[1]);
        s.stageStates[0][D3DTSS_BUMPENVMAT10] = FloatBits(c.m[2]);
        s.stageStates[0][D3DTSS_BUMPENVMAT11] = FloatBits(c.m[3]);
        // With scale 1 and offset 0 the luminance alone sets the factor: 0x80 takes 160 × 128 /
        // 255 to about 80. The plain BUMPENVMAP cases ignore it.
        s.stageStates[0][D3DTSS_BUMPENVLSCALE] = FloatBits(1.0f);
        s.stageStates[0][D3DTSS_BUMPENVLOFFSET] = FloatBits(0.0f);
        s.stageStates[1][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
        // Stage 1 would by default read coordinate set 1, but TLVertex carries only set 0.
        s.stageStates[1][D3DTSS_TEXCOORDINDEX] = 0;
        s.textures[0] = &bump.view;
        s.textures[1] = &env.view;
        // Without the offset the lookup lands on texel 2 (red 32).
        DrawRect(r, s, canvas.target, 0, 0, 4, 4, 0xFFFFFFFF, 2.5f / 16, 0.5f, 2.5f / 16, 0.5f);
        EXPECT_NEAR(R(canvas.At(1, 1)), c.expectedRed, 1) << c.name;
    }
}
