// Texture-stage operations on constant inputs, specular, alpha test, blending, dithering and clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/raster/raster_test_util.h"

using namespace rtest;

namespace {

constexpr DWORD kFactor = 0x80C04020;   // a 0.50, r 0.75, g 0.25, b 0.13
constexpr DWORD kDiffuse = 0x408080FF;  // a 0.25, r 0.50, g 0.50, b 1.00

// Channels 0, 1 and 2 are red, green and blue at shifts 16, 8 and 0, and 3 is alpha at shift 24.
// Channel 1 of kFactor is 0x40, giving 64/255 = 0.251.
double Ch(DWORD c, int i) { return ((c >> (i == 3 ? 24 : 16 - 8 * i)) & 255) / 255.0; }
double Sat(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

// One stage combines the texture factor as first argument with the vertex diffuse as second, and
// the pixel is compared with the same formula worked out in floating point. In the first stage the
// current colour is the diffuse one, which is why BLENDCURRENTALPHA expects the diffuse alpha.
TEST(RasterStages, EveryOperationOnConstantInputs) {
    using Fn = std::function<double(double f, double d, double fa, double da)>;
    struct Case {
        const char* name;
        DWORD op;
        DWORD arg1;
        // Takes one channel of the factor and of the diffuse colour, then their alphas. It is null
        // for DOTPRODUCT3, whose result needs all three channels at once and is computed
        // separately below.
        Fn expected;
    } cases[] = {
        {"SELECTARG1", D3DTOP_SELECTARG1, D3DTA_TFACTOR, [](double f, double, double, double) { return f; }},
        {"SELECTARG2", D3DTOP_SELECTARG2, D3DTA_TFACTOR, [](double, double d, double, double) { return d; }},
        {"MODULATE", D3DTOP_MODULATE, D3DTA_TFACTOR, [](double f, double d, double, double) { return f * d; }},
        {"MODULATE2X", D3DTOP_MODULATE2X, D3DTA_TFACTOR,
         [](double f, double d, double, double) { return Sat(2 * f * d); }},
        {"MODULATE4X", D3DTOP_MODULATE4X, D3DTA_TFACTOR,
         [](double f, double d, double, double) { return Sat(4 * f * d); }},
        {"ADD", D3DTOP_ADD, D3DTA_TFACTOR, [](double f, double d, double, double) { return Sat(f + d); }},
        {"ADDSIGNED", D3DTOP_ADDSIGNED, D3DTA_TFACTOR,
         [](double f, double d, double, double) { return Sat(f + d - 0.5); }},
        {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X, D3DTA_TFACTOR,
         [](double f, double d, double, double) { return Sat(2 * (f + d - 0.5)); }},
        {"SUBTRACT", D3DTOP_SUBTRACT, D3DTA_TFACTOR, [](double f, double d, double, double) { return Sat(f - d); }},
        {"ADDSMOOTH", D3DTOP_ADDSMOOTH, D3DTA_TFACTOR,
         [](double f, double d, double, double) { return Sat(f + d - f * d); }},
        {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TFACTOR,
         [](double f, double d, double, double da) { return f * da + d * (1 - da); }},
        {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA, D3DTA_TFACTOR,
         [](double f, double d, double fa, double) { return f * fa + d * (1 - fa); }},
        {"BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA, D3DTA_TFACTOR,
         [](double f, double d, double, double da) { return f * da + d * (1 - da); }},
        {"MODULATEALPHA_ADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_TFACTOR,
         [](double f, double d, double fa, double) { return Sat(f + fa * d); }},
        {"DOTPRODUCT3", D3DTOP_DOTPRODUCT3, D3DTA_TFACTOR, nullptr},
        {"COMPLEMENT", D3DTOP_SELECTARG1, D3DTA_TFACTOR | D3DTA_COMPLEMENT,
         [](double f, double, double, double) { return 1 - f; }},
        {"ALPHAREPLICATE", D3DTOP_SELECTARG1, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE,
         [](double, double, double fa, double) { return fa; }},
        {"DISABLE", D3DTOP_DISABLE, D3DTA_TFACTOR, [](double, double d, double, double) { return d; }},
    };
    const double fa = Ch(kFactor, 3), da = Ch(kDiffuse, 3);
    // Each channel is re-centred from 0..1 to −0.5..0.5 before multiplying, and the factor 4
    // restores the signed scale. Red and green nearly cancel here and blue gives −0.375 × 0.5, so
    // the sum times 4 is about −0.75, which saturates to 0.
    double dot = 0;
    for (int c = 0; c < 3; ++c) dot += (Ch(kFactor, c) - 0.5) * (Ch(kDiffuse, c) - 0.5);
    dot = Sat(4 * dot);
    for (const Case& c : cases) {
        Canvas canvas(4, 4);
        raster::Rasterizer r;
        auto s = MakeState(4, 4);
        s.renderStates[D3DRENDERSTATE_TEXTUREFACTOR] = kFactor;
        s.stageStates[0][D3DTSS_COLOROP] = c.op;
        s.stageStates[0][D3DTSS_COLORARG1] = c.arg1;
        s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
        // Alpha has its own operation, the same in each case, so a colour operation that leaks
        // into alpha shows up against the fixed product of about 0.126.
        s.stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
        s.stageStates[0][D3DTSS_ALPHAARG1] = D3DTA_TFACTOR;
        s.stageStates[0][D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
        DrawRect(r, s, canvas.target, 0, 0, 4, 4, kDiffuse);
        const uint32_t got = canvas.At(2, 2);
        for (int ch = 0; ch < 3; ++ch) {
            const double e = c.expected ? c.expected(Ch(kFactor, ch), Ch(kDiffuse, ch), fa, da) : dot;
            EXPECT_NEAR(static_cast<double>((got >> (16 - 8 * ch)) & 255), e * 255, 1.0) << c.name << " channel " << ch;
        }
        // Two operations override the alpha setting: a disabled stage passes the diffuse alpha on
        // untouched, and DOTPRODUCT3 writes its scalar to alpha as well as to the colour.
        const double alpha = c.op == D3DTOP_DISABLE ? da : (c.op == D3DTOP_DOTPRODUCT3 ? dot : fa * da);
        EXPECT_NEAR(A(got), alpha * 255, 1.0) << c.name << " alpha";
    }
}

// The order shows in red: modulating first gives 64·128/255 + 32, about 64, while adding the
// specular 32 before modulating would give about 40. Green has no specular and stays near 32, as
// the control.
TEST(RasterStages, SpecularIsAddedAfterTexturing) {
    Canvas canvas(4, 4);
    raster::Rasterizer r;
    auto s = MakeState(4, 4);
    s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFF404040;
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    s.stageStates[0][D3DTSS_COLORARG1] = D3DTA_TFACTOR;
    s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    const TLVertex v[4] = {{0, 0, 0.5f, 1, 0xFF808080, 0x00200000, 0, 0},
                           {4, 0, 0.5f, 1, 0xFF808080, 0x00200000, 0, 0},
                           {0, 4, 0.5f, 1, 0xFF808080, 0x00200000, 0, 0},
                           {4, 4, 0.5f, 1, 0xFF808080, 0x00200000, 0, 0}};
    r.Draw(s, canvas.target, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, nullptr, 0);
    const uint32_t c = canvas.At(1, 1);
    EXPECT_NEAR(R(c), 64.0 * 128 / 255 + 32, 1.0);
    EXPECT_NEAR(G(c), 64.0 * 128 / 255, 1.0);
}

// In the first row the source alpha is 128/255, so red is 255·0.502 + 32·0.498 = 144, or 0x90.
// With ONE and ONE, red would reach 287 and saturates at 255. BOTHSRCALPHA sets both factors by
// itself, so its ZERO destination is ignored and the result equals the first row's.
TEST(RasterOutput, AlphaBlendingFactors) {
    struct Case {
        DWORD src, dest;
        uint32_t expected;  // source 0x80FF4000 over destination 0xFF2040C0
    } cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFF904060},
        {D3DBLEND_ONE, D3DBLEND_ONE, 0xFFFF80C0},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0xFF201000},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0xFF201000},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, 0xFFDF3000},
        {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, 0xFF904060},
        {D3DBLEND_ONE, D3DBLEND_ZERO, 0x80FF4000},
    };
    for (const Case& c : cases) {
        Canvas canvas(4, 4);
        canvas.Fill(0xFF2040C0);
        raster::Rasterizer r;
        auto s = MakeState(4, 4);
        s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
        s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
        s.renderStates[D3DRENDERSTATE_SRCBLEND] = c.src;
        s.renderStates[D3DRENDERSTATE_DESTBLEND] = c.dest;
        DrawRect(r, s, canvas.target, 0, 0, 4, 4, 0x80FF4000);
        const uint32_t got = canvas.At(1, 1);
        // Only blue, green and red are compared; the alpha byte of the expected values is not
        // checked.
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR((got >> (8 * ch)) & 255, (c.expected >> (8 * ch)) & 255, 1) << c.src << "/" << c.dest;
    }
}

// The three alphas sit just below, at and just above the reference, so an off-by-one or a strict
// comparison would fail at 0x80.
TEST(RasterOutput, AlphaTestAgainstReference) {
    for (DWORD alpha : {0x7Fu, 0x80u, 0x81u}) {
        Canvas canvas(4, 4, 16);
        canvas.ClearDepth(1.0f);
        raster::Rasterizer r;
        auto s = MakeState(4, 4);
        s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
        s.renderStates[D3DRENDERSTATE_ALPHATESTENABLE] = TRUE;
        s.renderStates[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_GREATEREQUAL;
        s.renderStates[D3DRENDERSTATE_ALPHAREF] = 0x80;
        DrawRect(r, s, canvas.target, 0, 0, 4, 4, (alpha << 24) | 0xFFFFFF);
        EXPECT_EQ(canvas.At(1, 1) != 0, alpha >= 0x80) << alpha;
        // The first element packs the depths of pixels 0 and 1, both cleared to all ones. A
        // rejected pixel must leave it so, which means depth may be written only after the alpha
        // test has passed.
        EXPECT_EQ(canvas.depth[0] != 0xFFFFFFFFu, alpha >= 0x80) << "failed pixels keep their depth";
    }
}

// Without dithering, 10.2 steps becomes 10 everywhere. With it, the fraction 0.21 of the 16 pixels
// is about 3.4, so 3 of them are raised to 11 and the rest stay at 10.
TEST(RasterOutput, OrderedDitherInto565) {
    for (DWORD dither : {FALSE, TRUE}) {
        Canvas canvas(4, 4, 0, true);
        raster::Rasterizer r;
        auto s = MakeState(4, 4);
        s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
        s.renderStates[D3DRENDERSTATE_DITHERENABLE] = dither;
        DrawRect(r, s, canvas.target, 0, 0, 4, 4, 0xFF540000);  // red 84: 10.2 steps of 31
        int high = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Red occupies the top five bits of a 565 pixel, so the shift leaves the bare step
                // number from 0 to 31.
                const int red = canvas.At(x, y) >> 11;
                EXPECT_TRUE(red == 10 || red == 11) << red;
                high += red == 11;
            }
        EXPECT_EQ(high, dither ? 3 : 0);
    }
}

// A rectangle count of zero clears the whole viewport; otherwise each rectangle is cut to the
// viewport before filling.
TEST(RasterOutput, ClearFillsViewportAndRectangles) {
    Canvas canvas(8, 8, 24);
    raster::Rasterizer r;
    // Position 2, 2 and size 4 × 4 cover pixels 2 to 5 each way, so (1, 1) and (6, 6) lie just
    // outside opposite corners.
    const D3DVIEWPORT7 vp{2, 2, 4, 4, 0, 1};
    r.Clear(canvas.target, vp, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
    EXPECT_EQ(canvas.At(2, 2), 0xFF102030u);
    EXPECT_EQ(canvas.At(1, 1), 0u);
    EXPECT_EQ(canvas.At(6, 6), 0u);
    // The 24-bit depth sits in the upper bits of the element, so a depth of 1.0 sets those and
    // leaves the low byte, cleared here to 0.
    EXPECT_EQ(canvas.depth[2 * 8 + 2], 0xFFFFFF00u);
    // The right and bottom edges are exclusive, so the rectangle spans 0 to 2 and meets the
    // viewport only at pixel (2, 2). Pixel (3, 3) keeps the first clear's colour, and (0, 0) stays
    // untouched although the rectangle contains it.
    const D3DRECT rect{0, 0, 3, 3};
    r.Clear(canvas.target, vp, 1, &rect, D3DCLEAR_TARGET, 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(canvas.At(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(3, 3), 0xFF102030u);
    EXPECT_EQ(canvas.At(0, 0), 0u);
}
