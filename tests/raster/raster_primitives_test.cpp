// Points, lines, fill modes, fog and stencil on small scenes whose pixels can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "tests/raster/raster_test_util.h"

using namespace rtest;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels of the canvas that are not black.
Pixels Lit(const Canvas& c) {
    // The top byte is masked off, so alpha alone does not make a pixel lit. Comparing the set with
    // expected pixels relies on a canvas that starts black.
    Pixels lit;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.At(x, y) & 0xFFFFFF) lit.insert({x, y});
    return lit;
}

// Eye distance is 1 / rhw, so the default stands at 1 and the fog test passes 0.2 to stand at 5.
TLVertex At(float x, float y, DWORD colour = 0xFFFFFFFF, float rhw = 1.0f) {
    return TLVertex{x, y, 0.5f, rhw, colour, 0, 0, 0};
}

HRESULT DrawList(raster::Rasterizer& r, const raster::PipelineState& s, const raster::RenderTarget& t,
                 D3DPRIMITIVETYPE type, const std::vector<TLVertex>& v) {
    return r.Draw(s, t, type, D3DFVF_TLVERTEX, v.data(), static_cast<DWORD>(v.size()), nullptr, 0);
}

// Selecting argument 2 leaves the texture argument unused, so no texture has to be bound. The size
// given here must suit the canvas unless the test sets its own viewport.
raster::PipelineState Untextured(int w, int h) {
    auto s = MakeState(w, h);
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG2;  // the diffuse colour
    s.stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG2;
    return s;
}

}  // namespace

TEST(RasterPoints, EachPointLightsThePixelNearestToIt) {
    Canvas canvas(8, 8);
    raster::Rasterizer r;
    auto s = Untextured(8, 8);
    s.viewport = {0, 0, 7, 8, 0, 1};  // column 7 lies outside the viewport
    ASSERT_EQ(DrawList(r, s, canvas.target, D3DPT_POINTLIST,
                       {At(2.3f, 3.7f), At(5.5f, 1.5f), At(0.0f, 0.0f), At(7.2f, 2.0f), At(-0.6f, 4.0f)}),
              DD_OK);
    // Coordinates go to the nearest pixel, halves upwards: (2.3, 3.7) lights (2, 4) and (5.5, 1.5)
    // lights (6, 2). (7.2, 2) lands in the excluded column 7 and (-0.6, 4) in column -1, which
    // leaves three lit pixels.
    EXPECT_EQ(Lit(canvas), (Pixels{{2, 4}, {6, 2}, {0, 0}}));
    EXPECT_EQ(r.LastDrawPixels(), 3);
}

// The steep line follows x = 2 + y / 6, which reaches 2.5 at y = 3 and rounds up to column 3 from
// there on. In the strip drawn without last pixels, (3, 0) is still lit because the second segment
// starts there, while the strip's end (3, 2) stays dark.
TEST(RasterLines, PixelsAlongTheMajorAxisWithTheLastPixelRule) {
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        std::vector<TLVertex> vertices;
        bool lastPixel;
        Pixels expected;
    } cases[] = {
        {"horizontal", D3DPT_LINELIST, {At(1, 2), At(5, 2)}, true, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {"horizontal without its last pixel",
         D3DPT_LINELIST,
         {At(1, 2), At(5, 2)},
         false,
         {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"right to left", D3DPT_LINELIST, {At(5, 2), At(1, 2)}, false, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
        {"diagonal", D3DPT_LINELIST, {At(0, 0), At(3, 3)}, true, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"steep: one pixel a row",
         D3DPT_LINELIST,
         {At(2, 0), At(3, 6)},
         true,
         {{2, 0}, {2, 1}, {2, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}}},
        {"two lines of a list",
         D3DPT_LINELIST,
         {At(0, 0), At(2, 0), At(0, 5), At(0, 7)},
         true,
         {{0, 0}, {1, 0}, {2, 0}, {0, 5}, {0, 6}, {0, 7}}},
        {"strip", D3DPT_LINESTRIP, {At(0, 0), At(3, 0), At(3, 2)}, false, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}}},
        {"clipped by the target",
         D3DPT_LINELIST,
         {At(-20, 1), At(20, 1)},
         true,
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8);
        raster::Rasterizer r;
        auto s = Untextured(8, 8);
        s.renderStates[D3DRENDERSTATE_LASTPIXEL] = c.lastPixel ? TRUE : FALSE;
        ASSERT_EQ(DrawList(r, s, canvas.target, c.type, c.vertices), DD_OK) << c.name;
        EXPECT_EQ(Lit(canvas), c.expected) << c.name;
    }
}

TEST(RasterLines, ColourIsInterpolatedAlongTheLine) {
    Canvas canvas(16, 4);
    raster::Rasterizer r;
    auto s = Untextured(16, 4);
    ASSERT_EQ(DrawList(r, s, canvas.target, D3DPT_LINELIST, {At(0, 1, 0xFF000000), At(10, 1, 0xFFC80000)}), DD_OK);
    // Red rises from 0 to 0xC8, or 200, over ten pixels, which is 20 a pixel: 60 at x = 3.
    for (int x = 0; x <= 10; ++x) EXPECT_NEAR(R(canvas.At(x, 1)), 20 * x, 1) << "x " << x;
    // Flat shading keeps the first vertex's colour.
    s.renderStates[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_FLAT;
    ASSERT_EQ(DrawList(r, s, canvas.target, D3DPT_LINELIST, {At(0, 2, 0xFF400000), At(10, 2, 0xFFC80000)}), DD_OK);
    // Interpolation would give about 64 + 0.9 * 136 = 186 here, so 0x40 shows that the flat mode
    // was applied.
    EXPECT_EQ(R(canvas.At(9, 2)), 0x40);
}

TEST(RasterFillMode, PointAndWireframeDrawTheCornersAndEdgesOfFrontFacesOnly) {
    // Clockwise on screen: kept under the default culling of counter-clockwise faces.
    const std::vector<TLVertex> front = {At(1, 1), At(6, 1), At(1, 6)};
    // Exchanging the last two corners reverses the winding and turns the same triangle into a back
    // face.
    const std::vector<TLVertex> back = {At(1, 1), At(1, 6), At(6, 1)};
    Pixels edges;
    // Corners belong to two edges and are inserted twice; the set merges them, so 18 insertions
    // leave 15 pixels. For i = 2 the diagonal adds (5, 2).
    for (int i = 1; i <= 6; ++i) {
        edges.insert({i, 1});      // top
        edges.insert({1, i});      // left
        edges.insert({7 - i, i});  // the diagonal from (6, 1) to (1, 6)
    }
    struct Case {
        const char* name;
        DWORD fill;
        const std::vector<TLVertex>* vertices;
        Pixels expected;
    } cases[] = {
        {"points", D3DFILL_POINT, &front, {{1, 1}, {6, 1}, {1, 6}}},
        {"wireframe", D3DFILL_WIREFRAME, &front, edges},
        {"culled points", D3DFILL_POINT, &back, {}},
        {"culled wireframe", D3DFILL_WIREFRAME, &back, {}},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8);
        raster::Rasterizer r;
        auto s = Untextured(8, 8);
        s.renderStates[D3DRENDERSTATE_FILLMODE] = c.fill;
        ASSERT_EQ(DrawList(r, s, canvas.target, D3DPT_TRIANGLELIST, *c.vertices), DD_OK) << c.name;
        EXPECT_EQ(Lit(canvas), c.expected) << c.name;
    }
    // Solid fill covers the inside as well.
    Canvas canvas(8, 8);
    raster::Rasterizer r;
    auto s = Untextured(8, 8);
    ASSERT_EQ(DrawList(r, s, canvas.target, D3DPT_TRIANGLELIST, front), DD_OK);
    // The pixel lies on none of the edges, since 3 + 3 is less than the diagonal's 7, so it is lit
    // by the filled inside.
    EXPECT_TRUE(Lit(canvas).count({3, 3}));
}

TEST(RasterFog, EachModeBlendsTowardsTheFogColour) {
    // White surfaces at eye distance 5 (rhw 0.2), fog colour blue: each channel shows f·255 for red and
    // green and 255 for blue, with f the fog factor of the mode.
    struct Case {
        const char* name;
        DWORD tableMode;
        DWORD specular;  // vertex fog: the factor in the specular alpha
        float start, end, density;
        // Linear fog is (end - 5) / (end - start) clamped to 0..1: (10 - 5) / 10 = 0.5, (10 - 5) /
        // 4 = 1.25 becomes 1, and (4 - 5) / 3 becomes 0. With density 0.1 the exponent is 0.1 * 5
        // = 0.5, negated for EXP and squared then negated for EXP2.
        double factor;
    } cases[] = {
        {"table linear", D3DFOG_LINEAR, 0, 0.0f, 10.0f, 0, 0.5},
        {"table linear before the start", D3DFOG_LINEAR, 0, 6.0f, 10.0f, 0, 1.0},
        {"table linear past the end", D3DFOG_LINEAR, 0, 1.0f, 4.0f, 0, 0.0},
        {"table EXP", D3DFOG_EXP, 0, 0, 0, 0.1f, std::exp(-0.5)},
        {"table EXP2", D3DFOG_EXP2, 0, 0, 0, 0.1f, std::exp(-0.25)},
        {"vertex factor", D3DFOG_NONE, 0x40000000, 0, 0, 0, 64.0 / 255},
    };
    for (const Case& c : cases) {
        Canvas canvas(4, 4);
        raster::Rasterizer r;
        auto s = Untextured(4, 4);
        s.renderStates[D3DRENDERSTATE_FOGENABLE] = TRUE;
        s.renderStates[D3DRENDERSTATE_FOGCOLOR] = 0x0000FF;
        s.renderStates[D3DRENDERSTATE_FOGTABLEMODE] = c.tableMode;
        // Render states are DWORDs, so float values are passed as their bit patterns.
        s.renderStates[D3DRENDERSTATE_FOGSTART] = FloatBits(c.start);
        s.renderStates[D3DRENDERSTATE_FOGEND] = FloatBits(c.end);
        s.renderStates[D3DRENDERSTATE_FOGDENSITY] = FloatBits(c.density);
        std::vector<TLVertex> quad = {At(0, 0, 0xFFFFFFFF, 0.2f), At(4, 0, 0xFFFFFFFF, 0.2f),
                                      At(0, 4, 0xFFFFFFFF, 0.2f), At(4, 4, 0xFFFFFFFF, 0.2f)};
        // Table cases carry a specular alpha of 0, which vertex fog would take as full fog.
        // Reading the factor from the wrong source would turn red and green to 0 where the table
        // expects more.
        for (TLVertex& v : quad) v.specular = c.specular;
        ASSERT_EQ(DrawList(r, s, canvas.target, D3DPT_TRIANGLESTRIP, quad), DD_OK) << c.name;
        const uint32_t p = canvas.At(1, 1);
        EXPECT_NEAR(R(p), 255 * c.factor, 1.0) << c.name;
        EXPECT_NEAR(G(p), 255 * c.factor, 1.0) << c.name;
        EXPECT_EQ(B(p), 255) << c.name;
    }
}

TEST(RasterFog, VertexFogFollowsTheEyeDepthOfTransformedVertices) {
    // A square at eye depth 5 seen through a perspective projection, linear vertex fog from 0 to 10.
    struct Vertex {
        // Matches the layout of D3DFVF_XYZ | D3DFVF_DIFFUSE used in the draws: three floats, then
        // the colour.
        float x, y, z;
        DWORD diffuse;
    };
    const Vertex quad[4] = {
        {-1, 1, 5, 0xFFFFFFFF}, {1, 1, 5, 0xFFFFFFFF}, {-1, -1, 5, 0xFFFFFFFF}, {1, -1, 5, 0xFFFFFFFF}};
    Canvas canvas(8, 8);
    raster::Rasterizer r;
    auto s = Untextured(8, 8);
    s.world = s.view = D3DMATRIX{};
    s.world._11 = s.world._22 = s.world._33 = s.world._44 = 1;
    s.view = s.world;
    s.projection = D3DMATRIX{};
    // At z = 5 the corner x = 1 becomes 5 and w becomes 5, so it lands on the edge of the view at
    // 1. Depth is (5 - 1) / 5 = 0.8, inside the range, and _34 = 1 makes w equal to the eye depth
    // that table fog uses.
    s.projection._11 = s.projection._22 = 5;  // the square fills the view at depth 5
    s.projection._33 = 1.0f;
    s.projection._34 = 1.0f;
    s.projection._43 = -1.0f;
    s.renderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_NONE;
    s.renderStates[D3DRENDERSTATE_FOGENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_FOGCOLOR] = 0x0000FF;
    s.renderStates[D3DRENDERSTATE_FOGVERTEXMODE] = D3DFOG_LINEAR;
    s.renderStates[D3DRENDERSTATE_FOGSTART] = FloatBits(0.0f);
    s.renderStates[D3DRENDERSTATE_FOGEND] = FloatBits(10.0f);
    ASSERT_EQ(r.Draw(s, canvas.target, D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_DIFFUSE, quad, 4, nullptr, 0), DD_OK);
    const uint32_t p = canvas.At(4, 4);
    // The factor is (10 - 5) / 10 = 0.5, and half of 255 is 127.5.
    EXPECT_NEAR(R(p), 128, 1);
    EXPECT_EQ(B(p), 255);
    // Table fog on the same square: the eye distance is w.
    s.renderStates[D3DRENDERSTATE_FOGVERTEXMODE] = D3DFOG_NONE;
    s.renderStates[D3DRENDERSTATE_FOGTABLEMODE] = D3DFOG_LINEAR;
    // The new end gives (20 - 5) / 20 = 0.75, or 191 in red. A value unlike the first draw's 128
    // tells the two kinds of fog apart.
    s.renderStates[D3DRENDERSTATE_FOGEND] = FloatBits(20.0f);
    canvas.Fill(0);
    ASSERT_EQ(r.Draw(s, canvas.target, D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_DIFFUSE, quad, 4, nullptr, 0), DD_OK);
    EXPECT_NEAR(R(canvas.At(4, 4)), 191, 1);
}

namespace {

// A canvas whose 32-bit depth words hold 24 bits of depth over 8 bits of stencil.
struct StencilCanvas : Canvas {
    StencilCanvas(int w, int h) : Canvas(w, h, 32) {
        // The words allocated by the base stay as they are; the new format describes the upper 24
        // bits as depth and the low 8 as stencil, the split that Stencil and the depth checks
        // below rely on.
        depthView.format = Depth(32, 0xFFFFFF00);
        depthView.format.dwFlags |= DDPF_STENCILBUFFER;
        depthView.format.dwStencilBitDepth = 8;
        depthView.format.dwStencilBitMask = 0xFF;
        target.depth = &depthView;
    }
    // Clears through the rasterizer, so depth and stencil are packed by the code under test. A
    // rectangle count of zero means the whole viewport, and the colours are left as they were.
    void Clear(float z, DWORD stencil) {
        raster::Rasterizer r;
        D3DVIEWPORT7 vp{0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 1};
        r.Clear(target, vp, 0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, z, stencil);
    }
    uint32_t Stencil(int x, int y) const { return depth[static_cast<size_t>(y) * width + x] & 0xFF; }
};

// The viewport is that of a 4 by 4 canvas, so a test with a larger one must replace it. Read and
// write masks keep the values MakeState gives them.
raster::PipelineState StencilState(DWORD func, DWORD ref, DWORD fail, DWORD zfail, DWORD pass) {
    auto s = Untextured(4, 4);
    s.renderStates[D3DRENDERSTATE_STENCILENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_STENCILFUNC] = func;
    s.renderStates[D3DRENDERSTATE_STENCILREF] = ref;
    s.renderStates[D3DRENDERSTATE_STENCILFAIL] = fail;
    s.renderStates[D3DRENDERSTATE_STENCILZFAIL] = zfail;
    s.renderStates[D3DRENDERSTATE_STENCILPASS] = pass;
    return s;
}

}  // namespace

TEST(RasterStencil, CompareFunctionsPutTheReferenceOnTheLeft) {
    // Stored value 3; the pixel is drawn when ref FUNC 3.
    struct Case {
        DWORD func;
        // The outcomes swap if the operands are exchanged: LESS draws for reference 2 because 2 <
        // 3, and not for 4, though the stored 3 is less than 4.
        bool drawnFor[3];  // ref 2, 3, 4
    } cases[] = {{D3DCMP_NEVER, {false, false, false}},      {D3DCMP_LESS, {true, false, false}},
                 {D3DCMP_EQUAL, {false, true, false}},       {D3DCMP_LESSEQUAL, {true, true, false}},
                 {D3DCMP_GREATER, {false, false, true}},     {D3DCMP_NOTEQUAL, {true, false, true}},
                 {D3DCMP_GREATEREQUAL, {false, true, true}}, {D3DCMP_ALWAYS, {true, true, true}}};
    for (const Case& c : cases)
        for (int k = 0; k < 3; ++k) {
            StencilCanvas canvas(4, 4);
            canvas.Clear(1.0f, 3);
            raster::Rasterizer r;
            auto s = StencilState(c.func, 2 + k, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
            ASSERT_EQ(DrawRect(r, s, canvas.target, 0, 0, 4, 4, 0xFFFFFFFF), DD_OK);
            EXPECT_EQ((canvas.At(1, 1) & 0xFFFFFF) != 0, c.drawnFor[k]) << "func " << c.func << " ref " << 2 + k;
        }
}

TEST(RasterStencil, OperationsOnFailDepthFailAndPass) {
    // The operation runs on the outcome that happened: the stencil test fails (func NEVER), the depth test
    // fails (drawn behind the stored depth), or both pass.
    struct Case {
        // REPLACE stores the reference 0x5A used below. At the ends of the range the saturating
        // forms stay put, 255 to 255 and 0 to 0, while INCR and DECR wrap, 255 to 0 and 0 to 255.
        DWORD op;
        uint32_t stored, expected;
    } cases[] = {{D3DSTENCILOP_KEEP, 7, 7},    {D3DSTENCILOP_ZERO, 7, 0},         {D3DSTENCILOP_REPLACE, 7, 0x5A},
                 {D3DSTENCILOP_INCRSAT, 7, 8}, {D3DSTENCILOP_INCRSAT, 255, 255},  {D3DSTENCILOP_DECRSAT, 7, 6},
                 {D3DSTENCILOP_DECRSAT, 0, 0}, {D3DSTENCILOP_INVERT, 0x0F, 0xF0}, {D3DSTENCILOP_INCR, 255, 0},
                 {D3DSTENCILOP_DECR, 0, 255},  {D3DSTENCILOP_DECR, 7, 6}};
    enum { kFail, kDepthFail, kPass };
    for (int outcome : {kFail, kDepthFail, kPass})
        for (const Case& c : cases) {
            StencilCanvas canvas(4, 4);
            // A stored depth of 0 is nearer than the rectangle, so its depth test fails; 1 lets it
            // pass.
            canvas.Clear(outcome == kDepthFail ? 0.0f : 1.0f, c.stored);
            raster::Rasterizer r;
            const DWORD keep = D3DSTENCILOP_KEEP;
            // The operation under test is put in the slot of the expected outcome and KEEP in the
            // other two. If another slot ran instead, the stencil would keep its stored value,
            // which differs from the expected one in the cases that change it.
            auto s = StencilState(outcome == kFail ? D3DCMP_NEVER : D3DCMP_ALWAYS, 0x5A, outcome == kFail ? c.op : keep,
                                  outcome == kDepthFail ? c.op : keep, outcome == kPass ? c.op : keep);
            ASSERT_EQ(DrawRect(r, s, canvas.target, 0, 0, 4, 4, 0xFFFFFFFF), DD_OK);
            EXPECT_EQ(canvas.Stencil(2, 2), c.expected) << "outcome " << outcome << " op " << c.op;
            EXPECT_EQ((canvas.At(2, 2) & 0xFFFFFF) != 0, outcome == kPass);
            // The depth bits beside the stencil are left alone by stencil updates.
            const uint32_t depth = canvas.depth[2 * 4 + 2] >> 8;
            // A cleared 0.0 reads back as 0 and 1.0 as 0xFFFFFF. The passing outcome is left out
            // because a drawn pixel may write its own depth.
            if (outcome != kPass) {
                EXPECT_EQ(depth, outcome == kDepthFail ? 0u : 0xFFFFFFu);
            }
        }
}

TEST(RasterStencil, MaskedTwoPassDrawingLimitsTheSecondPassToTheFirstShape) {
    // Pass 1 writes 5 into the low four bits where the left half is drawn, keeping the high bits of the
    // cleared value 0xA0; pass 2 draws a full-screen quad only where the low four bits read 5, and counts
    // its pixels in the stencil.
    StencilCanvas canvas(8, 4);
    canvas.Clear(1.0f, 0xA0);
    raster::Rasterizer r;
    // The reference has high bits set on purpose: with the write mask 0x0F the result is (0xA0 &
    // 0xF0) | (0xF5 & 0x0F) = 0xA5, so an ignored mask would show as 0xF5.
    auto s = StencilState(D3DCMP_ALWAYS, 0xF5, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_REPLACE);
    // StencilState sets up a 4 by 4 viewport, which would cut off the right half.
    s.viewport = {0, 0, 8, 4, 0, 1};
    s.renderStates[D3DRENDERSTATE_STENCILWRITEMASK] = 0x0F;
    // Without depth writes the first pass leaves the cleared 1.0 everywhere, so in the second pass
    // the two halves differ by their stencil alone.
    s.renderStates[D3DRENDERSTATE_ZWRITEENABLE] = FALSE;
    ASSERT_EQ(DrawRect(r, s, canvas.target, 0, 0, 4, 4, 0xFF0000FF), DD_OK);
    EXPECT_EQ(canvas.Stencil(1, 1), 0xA5u);
    EXPECT_EQ(canvas.Stencil(6, 1), 0xA0u);

    s.renderStates[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_EQUAL;
    s.renderStates[D3DRENDERSTATE_STENCILREF] = 0x35;  // the high bits differ: the read mask hides them
    s.renderStates[D3DRENDERSTATE_STENCILMASK] = 0x0F;
    // The test compares 0x35 & 0x0F = 5 with 0xA5 & 0x0F = 5 and passes on the left, where the
    // count gives 0xA6. Its low bits then read 6, so a pixel cannot pass a second time. On the
    // right 0 differs from 5, and the fail operation, still KEEP, leaves 0xA0.
    s.renderStates[D3DRENDERSTATE_STENCILPASS] = D3DSTENCILOP_INCR;
    s.renderStates[D3DRENDERSTATE_STENCILWRITEMASK] = 0xFF;
    ASSERT_EQ(DrawRect(r, s, canvas.target, 0, 0, 8, 4, 0xFFFF0000), DD_OK);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(canvas.At(x, 2) & 0xFFFFFF, x < 4 ? 0xFF0000u : 0u) << "x " << x;
        EXPECT_EQ(canvas.Stencil(x, 2), x < 4 ? 0xA6u : 0xA0u) << "x " << x;
    }
}

TEST(RasterStencil, AlphaTestedPixelsLeaveTheStencilAlone) {
    StencilCanvas canvas(4, 4);
    canvas.Clear(1.0f, 1);
    raster::Rasterizer r;
    auto s = StencilState(D3DCMP_ALWAYS, 9, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_REPLACE);
    // Both draws would pass the stencil test and store 9, so the alpha test alone decides: 0x40 is
    // not greater than 0x80 and the stored 1 remains, while 0xC0 is greater and the reference is
    // written.
    s.renderStates[D3DRENDERSTATE_ALPHATESTENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_GREATER;
    s.renderStates[D3DRENDERSTATE_ALPHAREF] = 0x80;
    ASSERT_EQ(DrawRect(r, s, canvas.target, 0, 0, 4, 4, 0x40FFFFFF), DD_OK);  // alpha 0x40: discarded
    EXPECT_EQ(canvas.Stencil(1, 1), 1u);
    ASSERT_EQ(DrawRect(r, s, canvas.target, 0, 0, 4, 4, 0xC0FFFFFF), DD_OK);
    EXPECT_EQ(canvas.Stencil(1, 1), 9u);
}
