// Coverage, transforms, lighting, perspective, depth, clipping and culling on scenes small enough to reason
// about pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/raster/raster_test_util.h"

using namespace rtest;

namespace {

// The vertex goes to Draw as raw memory, so the field order must match D3DFVF_XYZ | D3DFVF_NORMAL:
// position first, then normal, with no padding between the floats.
struct LitVertex {
    float x, y, z, nx, ny, nz;
};

// Laid out for D3DFVF_XYZ | D3DFVF_DIFFUSE; a field added or moved here would make Draw read the
// colour from the wrong bytes.
struct ColourVertex {
    float x, y, z;
    DWORD diffuse;
};

// The top byte is masked off on both sides, so pixels that differ only in alpha count as equal.
int CountColour(const Canvas& c, uint32_t value) {
    int n = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) n += (c.At(x, y) & 0xFFFFFF) == (value & 0xFFFFFF);
    return n;
}

// For row vectors: _34 = 1 copies view z into w, and z becomes q·(z − nearZ), so after the divide
// depth is 0 at nearZ and 1 at farZ. With 1 and 100, q is 100/99, and z = 100 gives 100/100 = 1.
// The two distances must differ, or q divides by zero.
D3DMATRIX Perspective(float nearZ, float farZ) {  // 90° both ways
    D3DMATRIX m{};
    const float q = farZ / (farZ - nearZ);
    m._11 = 1;
    m._22 = 1;
    m._33 = q;
    m._34 = 1;
    m._43 = -q * nearZ;
    return m;
}

}  // namespace

// Pixels are sampled at their integer coordinates, and a rectangle owns x when x0 <= x < x1. Thus
// 0.5 to 10.5 covers 1 to 10, 2.25 to 5 covers 3 and 4, and −5 to 3 is cut at the canvas edge to 0
// to 2.
TEST(RasterCoverage, PretransformedQuadsCoverExactlyTheirPixels) {
    struct Case {
        float x0, y0, x1, y1;
        int px0, py0, px1, py1;  // inclusive pixel range expected
    } cases[] = {
        {0, 0, 10, 10, 0, 0, 9, 9},
        {0.5f, 0.5f, 10.5f, 10.5f, 1, 1, 10, 10},
        {2.25f, 3.75f, 5.0f, 6.0f, 3, 4, 4, 5},
        {-5, -5, 3, 2, 0, 0, 2, 1},
    };
    for (const Case& c : cases) {
        Canvas canvas(16, 16);
        raster::Rasterizer r;
        auto s = MakeState(16, 16);
        s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
        ASSERT_EQ(DrawRect(r, s, canvas.target, c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF), DD_OK);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = x >= c.px0 && x <= c.px1 && y >= c.py0 && y <= c.py1;
                // Drawn means non-zero here, so the test relies on a new canvas holding zeros and
                // on a draw colour other than zero.
                EXPECT_EQ(canvas.At(x, y) != 0, inside) << "rect " << c.x0 << "," << c.y0 << " pixel " << x << "," << y;
            }
    }
}

// The top-left fill rule is checked by adding colours: a pixel drawn by two neighbours would hold
// 0x202020 and one missed by both would stay 0. The edge at 12.0 matters most, because it runs
// exactly through the sample points of pixel 12, which must go to one side only.
TEST(RasterCoverage, SharedEdgesAreDrawnOnce) {
    // A grid of quads with fractional edges, added together: every pixel gets exactly one contribution.
    Canvas canvas(32, 32);
    raster::Rasterizer r;
    auto s = MakeState(32, 32);
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
    s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ONE;
    const float edges[] = {0, 3.3f, 7.5f, 12.0f, 20.7f, 32};
    // Six edges bound five intervals each way, so 25 quads tile the canvas from 0 to 32 without
    // gaps.
    for (int j = 0; j + 1 < 6; ++j)
        for (int i = 0; i + 1 < 6; ++i)
            DrawRect(r, s, canvas.target, edges[i], edges[j], edges[i + 1], edges[j + 1], 0xFF101010);
    // Equality with the full pixel count catches gaps and overlaps alike, since either one removes
    // a pixel from the count.
    EXPECT_EQ(CountColour(canvas, 0x101010), 32 * 32);
}

// Ambient adds 32/255 to each channel and the light adds half the material's diffuse, so about
// 159.5, 95.9 and 63.9 are expected for red, green and blue. The different diffuse values per
// channel would expose swapped channels.
TEST(RasterLighting, DirectionalLightColourAtTriangleCentre) {
    Canvas canvas(32, 32);
    raster::Rasterizer r;
    auto s = MakeState(32, 32);
    s.renderStates[D3DRENDERSTATE_LIGHTING] = TRUE;
    s.renderStates[D3DRENDERSTATE_AMBIENT] = 0x20202020;
    // Selecting the diffuse argument passes the lit vertex colour through the stage unchanged,
    // with no texture involved.
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG2;
    s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    s.material.diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    s.material.ambient = {1, 1, 1, 1};
    s.lights[0].dltType = D3DLIGHT_DIRECTIONAL;
    s.lights[0].dcvDiffuse = {1, 1, 1, 0};
    // Light arrives at 60° from the normal: N·L = 0.5.
    s.lights[0].dvDirection = {0.0f, -std::sqrt(3.0f) / 2.0f, 0.5f};
    s.lightCount = 1;
    // A triangle facing the viewer (normal −z) in front of the identity camera.
    const LitVertex v[3] = {
        {-0.5f, -0.5f, 0.5f, 0, 0, -1}, {0.0f, 0.5f, 0.5f, 0, 0, -1}, {0.5f, -0.5f, 0.5f, 0, 0, -1}};
    ASSERT_EQ(r.Draw(s, canvas.target, D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_NORMAL, v, 3, nullptr, 0), DD_OK);
    // All three vertices share one normal and the light is directional, so the colour is constant
    // over the triangle and any pixel well inside it will do.
    const uint32_t c = canvas.At(16, 18);
    const double ambient = 32.0 / 255.0;
    EXPECT_NEAR(R(c), 255 * std::min(1.0, ambient + 1.0 * 0.5), 1.0);
    EXPECT_NEAR(G(c), 255 * (ambient + 0.5 * 0.5), 1.0);
    EXPECT_NEAR(B(c), 255 * (ambient + 0.25 * 0.5), 1.0);
}

// The expected u interpolates u/w and 1/w separately and then divides. At x = 28, t is 0.4375 and
// u is 0.1094/0.6719 = 0.163, which is texel 41; plain linear interpolation would show texel 112.
TEST(RasterPerspective, TextureCoordinatesArePerspectiveCorrect) {
    // A 256-texel ramp across a span whose right end is four times as far away.
    Canvas canvas(64, 4);
    raster::Rasterizer r;
    auto s = MakeState(64, 4);
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    Texture tex(256, 1, Rgb(32, 0xFF0000, 0xFF00, 0xFF), 1024, 1);
    // Texel i holds i in its red channel, so the red value read back from a pixel is the index of
    // the texel that was sampled.
    for (int i = 0; i < 256; ++i) reinterpret_cast<uint32_t*>(tex.memory.data())[i] = static_cast<uint32_t>(i) << 16;
    s.textures[0] = &tex.view;
    const float rl = 1.0f, rr = 0.25f;
    const TLVertex v[4] = {{0, 0, 0.5f, rl, 0xFFFFFFFF, 0, 0, 0},
                           {64, 0, 0.5f, rr, 0xFFFFFFFF, 0, 1, 0},
                           {0, 4, 0.5f, rl, 0xFFFFFFFF, 0, 0, 0},
                           {64, 4, 0.5f, rr, 0xFFFFFFFF, 0, 1, 0}};
    ASSERT_EQ(r.Draw(s, canvas.target, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, nullptr, 0), DD_OK);
    for (int x = 0; x < 64; x += 7) {
        const double t = x / 64.0;
        const double u = (t * 1.0 * rr) / ((1 - t) * rl + t * rr);
        EXPECT_NEAR(R(canvas.At(x, 2)), std::floor(u * 256), 1.0) << "x " << x;
    }
}

// Green at 0.3 must cover red at 0.7 for each depth format. Drawing green first proves that the
// farther surface is rejected; drawing it second proves that the nearer one replaces what is
// there.
TEST(RasterDepth, NearerSurfaceWinsInEitherOrder) {
    for (int bits : {16, 24, 32}) {
        for (int order = 0; order < 2; ++order) {
            Canvas canvas(16, 16, bits);
            canvas.ClearDepth(1.0f);
            raster::Rasterizer r;
            auto s = MakeState(16, 16);
            s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
            const float zs[2] = {0.3f, 0.7f};
            const DWORD colours[2] = {0xFF00FF00, 0xFFFF0000};
            for (int k = 0; k < 2; ++k) {
                const int i = order ? 1 - k : k;
                DrawRect(r, s, canvas.target, 2, 2, 14, 14, colours[i], 0, 0, 1, 1, zs[i]);
            }
            EXPECT_EQ(canvas.At(8, 8) & 0xFFFFFF, 0x00FF00u) << bits << " bits, order " << order;
        }
    }
}

// Each function is tried with an incoming depth equal to, nearer than and farther than the stored
// 0.5. The incoming depth is the left operand, so LESS draws 0.25 and rejects 0.75.
TEST(RasterDepth, CompareFunctionsAndWriteEnable) {
    struct Case {
        DWORD func;
        bool drawnAtEqual, drawnNearer, drawnFarther;
    } cases[] = {
        {D3DCMP_NEVER, false, false, false},      {D3DCMP_LESS, false, true, false},
        {D3DCMP_EQUAL, true, false, false},       {D3DCMP_LESSEQUAL, true, true, false},
        {D3DCMP_GREATER, false, false, true},     {D3DCMP_NOTEQUAL, false, true, true},
        {D3DCMP_GREATEREQUAL, true, false, true}, {D3DCMP_ALWAYS, true, true, true},
    };
    for (const Case& c : cases) {
        const float zs[3] = {0.5f, 0.25f, 0.75f};
        // The order must follow that of zs: equal, nearer, farther.
        const bool expected[3] = {c.drawnAtEqual, c.drawnNearer, c.drawnFarther};
        for (int k = 0; k < 3; ++k) {
            // A new canvas for each depth keeps a pixel drawn in one round from passing as drawn
            // in the next.
            Canvas canvas(8, 8, 16);
            canvas.ClearDepth(0.5f);
            raster::Rasterizer r;
            auto s = MakeState(8, 8);
            s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
            s.renderStates[D3DRENDERSTATE_ZFUNC] = c.func;
            s.renderStates[D3DRENDERSTATE_ZWRITEENABLE] = FALSE;
            DrawRect(r, s, canvas.target, 0, 0, 8, 8, 0xFFFFFFFF, 0, 0, 1, 1, zs[k]);
            EXPECT_EQ(canvas.At(4, 4) != 0, expected[k]) << "func " << c.func << " z " << zs[k];
            // Two 16-bit depths share one element of depth, so a row of 8 pixels takes 4 elements;
            // index 18 holds pixels 4 and 5 of row 4, and the mask keeps pixel 4. The cleared 0.5
            // is 32767.5 of 65535, stored as 32768, and must remain even where the colour was
            // drawn.
            EXPECT_EQ(canvas.depth[4 * 8 / 2 + 2] & 0xFFFF, 32768u) << "write disabled";
        }
    }
}

// The third vertex has w = −80, and dividing by it would mirror the floor above the horizon.
// Clipping at the near plane therefore has to happen even with D3DRENDERSTATE_CLIPPING off.
TEST(RasterClipping, VerticesBehindTheEyeAreClippedWhateverTheClippingState) {
    for (DWORD clipping : {TRUE, FALSE}) {
        Canvas canvas(32, 32, 16);
        canvas.ClearDepth(1.0f);
        raster::Rasterizer r;
        auto s = MakeState(32, 32);
        s.renderStates[D3DRENDERSTATE_CLIPPING] = clipping;
        s.renderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_NONE;
        s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
        s.projection = Perspective(1.0f, 100.0f);
        // A floor at y = −1 reaching from far in front of the eye to far behind it.
        const ColourVertex v[3] = {{-50, -1, 60, 0xFFFFFFFF}, {50, -1, 60, 0xFFFFFFFF}, {0, -1, -80, 0xFFFFFFFF}};
        ASSERT_EQ(r.Draw(s, canvas.target, D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_DIFFUSE, v, 3, nullptr, 0), DD_OK);
        // On the floor, screen height is −1/z, so the horizon lies at row 16. Row 30 is height
        // −0.875, where the floor is about 1.14 in front of the eye, just past the near plane.
        EXPECT_NE(canvas.At(16, 30), 0u) << "floor below the horizon";
        EXPECT_EQ(canvas.At(16, 2), 0u) << "nothing above the horizon";
        // The floor at the near plane fills the bottom row; its depth stays in range.
        EXPECT_NE(canvas.At(16, 31), 0u);
    }
}

// The first triangle has coordinates far beyond integer range; the second mixes a NaN position
// with a zero and a negative rhw. Only the return codes are checked, not what gets drawn.
TEST(RasterClipping, HugeAndInvalidCoordinatesDoNotCrash) {
    Canvas canvas(16, 16);
    raster::Rasterizer r;
    auto s = MakeState(16, 16);
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
    const float nan = std::nanf("");
    const TLVertex v[6] = {{-1e30f, -1e30f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {1e30f, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                           {0, 1e30f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},       {nan, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                           {5, 5, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},           {9, 9, 0.5f, -1, 0xFFFFFFFF, 0, 0, 0}};
    EXPECT_EQ(r.Draw(s, canvas.target, D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 6, nullptr, 0), DD_OK);
    // Index 200 lies past the six vertices supplied; Draw must still return DD_OK.
    const WORD bad[3] = {0, 1, 200};
    EXPECT_EQ(r.Draw(s, canvas.target, D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 6, bad, 3), DD_OK);
}

TEST(RasterCulling, WindingAgainstCullMode) {
    struct Case {
        DWORD mode;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    // Clockwise on screen: top-left, top-right, bottom-left.
    const TLVertex cw[3] = {{1, 1, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                            {15, 1, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                            {1, 15, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    // Swapping the last two vertices reverses the winding while covering the same area, so one
    // sample pixel serves both.
    const TLVertex ccw[3] = {cw[0], cw[2], cw[1]};
    for (const Case& c : cases) {
        for (int k = 0; k < 2; ++k) {
            Canvas canvas(16, 16);
            raster::Rasterizer r;
            auto s = MakeState(16, 16);
            s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
            s.renderStates[D3DRENDERSTATE_CULLMODE] = c.mode;
            r.Draw(s, canvas.target, D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, k ? ccw : cw, 3, nullptr, 0);
            EXPECT_EQ(canvas.At(4, 4) != 0, k ? c.counterDrawn : c.clockwiseDrawn) << "mode " << c.mode << " ccw " << k;
        }
    }
}

// Translucent overlapping layers make the result depend on draw order, so work divided among
// threads must still blend each pixel in submission order. The depth falls by 0.02 per rectangle,
// which puts each one in front of those before it.
TEST(RasterThreads, ResultsDoNotDependOnTheThreadCount) {
    std::vector<uint32_t> images[2];
    for (int threads = 1; threads <= 2; ++threads) {
        Canvas canvas(300, 200, 16);
        canvas.ClearDepth(1.0f);
        raster::Rasterizer r;
        r.SetThreadCount(threads);
        auto s = MakeState(300, 200);
        s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
        s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
        s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
        s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
        // At i = 19 the largest channel is 13·19 = 247, so no channel carries into its neighbour
        // and alpha stays 0x80.
        for (int i = 0; i < 20; ++i)
            DrawRect(r, s, canvas.target, 3.3f * i, 2.1f * i, 300 - 4.7f * i, 200 - 1.9f * i,
                     0x80000000u | (0x0D0B07u * static_cast<DWORD>(i)), 0, 0, 1, 1, 0.9f - 0.02f * i);
        images[threads - 1] = canvas.colour;
    }
    // The comparison is exact, so even a rounding difference between the two runs fails.
    EXPECT_EQ(images[0], images[1]);
}
