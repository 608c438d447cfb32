// Boxes, device states and whole windows as the device sees them.
#include <gtest/gtest.h>

#include "tests/overlay/overlay_fakes.h"

using fakes::OverlayFixture;

namespace {

// Calls the overlay's drawing functions against a fake device that records the vertices, indices,
// texture and blend state of a draw, then checks what was recorded. Tests build a fresh
// OverlayFixture, and drawing needs a successful f.Init first; the refusal tests draw before it.
// Window settings go in through the create, write and options calls, can be read back from the
// global print3dWindows, and come out as entries of f.device.draws, whose order is part of what is
// checked.
TEST(WindowBox, GridKeepsSixUnitCornersAtTextureScale) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(1280, 960), 1);
    ASSERT_EQ(D3DTPrint3DDrawWindowBox(0, 0xFF102030, 0.0f, 10.0f, 20.0f, 100.0f, 50.0f), 1);
    ASSERT_EQ(f.device.draws.size(), 1u);
    const fakes::Draw& d = f.device.draws[0];
    ASSERT_EQ(d.vertices.size(), 16u);
    ASSERT_EQ(d.indices.size(), 54u);
    // The box spans 10 to 110 by 20 to 70; the inner grid lines sit 6 units inside: 10 + 6, 110 -
    // 6, 20 + 6, 70 - 6. The device is 1280 by 960, so the recorded positions are twice these
    // values.
    const float xs[4] = {10, 16, 104, 110}, ys[4] = {20, 26, 64, 70};
    const float texels[4] = {0, 6, 10, 16};
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const D3DTLVERTEX& v = d.vertices[j * 4 + i];
            EXPECT_FLOAT_EQ(v.sx, xs[i] * 2) << i << "," << j;
            EXPECT_FLOAT_EQ(v.sy, ys[j] * 2) << i << "," << j;
            EXPECT_FLOAT_EQ(v.tu, texels[i] / 16);
            // Texture rows count against tv: the top grid row has tv 1 and the bottom one tv 0.
            EXPECT_FLOAT_EQ(v.tv, 1 - texels[j] / 16);
            EXPECT_EQ(v.color, 0xFF102030u);
        }
    }
    // Top-left corner: texels 0 ... 6 over 6 units; bottom corners: texel rows 10 ... 16.
    EXPECT_FLOAT_EQ((d.vertices[1].tu - d.vertices[0].tu) * 16, 6.0f);
    EXPECT_FLOAT_EQ((d.vertices[0].tv - d.vertices[4].tv) * 16, 6.0f);
    EXPECT_FLOAT_EQ(d.vertices[8].tv, 1 - 10.0f / 16);
    EXPECT_FLOAT_EQ(d.vertices[12].tv, 0.0f);
    // Nine cells of two triangles; every cell's corners are grid neighbours.
    for (int cell = 0; cell < 9; ++cell) {
        // The first vertex of the cell in rows of four: cell 4 gives 1 * 4 + 1 = 5, so its
        // triangles are 5, 6, 10 and 10, 9, 5.
        const int a = (cell / 3) * 4 + cell % 3;
        const WORD expected[6] = {WORD(a), WORD(a + 1), WORD(a + 5), WORD(a + 5), WORD(a + 4), WORD(a)};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(d.indices[cell * 6 + k], expected[k]) << cell;
    }
}

TEST(WindowBox, ChoosesTheTextureByFlagsAndDevice) {
    struct Case {
        unsigned options;
        DWORD zCaps;
        int texture;
        DWORD alphaBlend;
    };
    const Case cases[] = {
        {0, D3DPCMPCAPS_ALWAYS, 1, 1},
        {kPrint3DOpaqueBoxes, D3DPCMPCAPS_ALWAYS, 3, 0},
        {0, D3DPCMPCAPS_LESSEQUAL, 3, 0},
        {kPrint3DPlainBoxes, D3DPCMPCAPS_ALWAYS, 2, 1},
        {kPrint3DPlainBoxes | kPrint3DOpaqueBoxes, D3DPCMPCAPS_ALWAYS, 4, 0},
        {kPrint3DPlainBoxes, 0, 4, 0},
    };
    // The device's compare caps are set before Init, so a new fixture is needed for each case. A
    // blended box needs both a device that can always pass the depth test and no opaque flag;
    // otherwise the opaque texture, two places further on, is expected.
    for (const Case& c : cases) {
        OverlayFixture f;
        f.device.zCompareCaps = c.zCaps;
        ASSERT_EQ(f.Init(), 1);
        const unsigned w = D3DTPrint3DCreateWindow(10, 1);
        D3DTPrint3DWindowOptions(w, c.options);
        ASSERT_EQ(D3DTPrint3DDrawWindowBox(w, 0x80FFFFFF, 0.0f, 0, 0, 50, 50), 1);
        ASSERT_EQ(f.device.draws.size(), 1u);
        EXPECT_EQ(f.device.draws[0].texture, print3d.textures[c.texture]) << c.options << " " << c.zCaps;
        EXPECT_EQ(f.device.draws[0].alphaBlend, c.alphaBlend);
        EXPECT_EQ(f.device.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE], 1u);  // set back after the draw
    }
}

TEST(WindowBox, ClearColourOrNoSetUpDrawsNothing) {
    OverlayFixture f;
    EXPECT_EQ(D3DTPrint3DDrawWindowBox(0, 0xFFFFFFFF, 0.0f, 0, 0, 50, 50), 0);  // not set up
    ASSERT_EQ(f.Init(), 1);
    // White with alpha 0: a blended box of this colour would show nothing, and the call reports 0
    // as it does before set-up.
    EXPECT_EQ(D3DTPrint3DDrawWindowBox(0, 0x00FFFFFF, 0.0f, 0, 0, 50, 50), 0);
    EXPECT_TRUE(f.device.draws.empty());
}

TEST(RenderStates, SetsTheOverlayStatesAndPutsBackTheOldOnes) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(), 1);
    fakes::FakeSurface* sceneTexture = f.directDraw.surfaces[0];
    const int refsBefore = sceneTexture->refs;
    // The scene's values differ from the ones the overlay sets, so that a state which was not
    // saved, or not put back, shows up in the checks below.
    f.device.stageTexture[0] = sceneTexture;
    f.device.renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    f.device.renderStates[D3DRENDERSTATE_FOGENABLE] = 1;
    f.device.stageStates[{1, D3DTSS_COLOROP}] = D3DTOP_MODULATE;
    f.device.stageStates[{0, D3DTSS_MINFILTER}] = D3DTFN_POINT;

    D3DTPrint3DRenderStates(0);
    EXPECT_EQ(sceneTexture->refs, refsBefore);  // the reference GetTexture added is dropped at once
    // The plain numbers are Direct3D enum values: compare function 8 is ALWAYS, blend factors 5
    // and 6 are SRCALPHA and INVSRCALPHA, shade mode 2 is Gouraud.
    const std::pair<D3DRENDERSTATETYPE, DWORD> render[] = {
        {D3DRENDERSTATE_ZENABLE, 1},          {D3DRENDERSTATE_ZFUNC, 8},
        {D3DRENDERSTATE_FOGENABLE, 0},        {D3DRENDERSTATE_SPECULARENABLE, 0},
        {D3DRENDERSTATE_ALPHABLENDENABLE, 1}, {D3DRENDERSTATE_SRCBLEND, 5},
        {D3DRENDERSTATE_DESTBLEND, 6},        {D3DRENDERSTATE_SHADEMODE, 2}};
    for (const auto& [state, value] : render) EXPECT_EQ(f.device.renderStates[state], value) << state;
    const std::tuple<DWORD, D3DTEXTURESTAGESTATETYPE, DWORD> stage[] = {
        {0, D3DTSS_TEXCOORDINDEX, 0}, {1, D3DTSS_COLOROP, 1},   {1, D3DTSS_ALPHAOP, 1},   {0, D3DTSS_COLOROP, 4},
        {0, D3DTSS_ALPHAOP, 4},       {0, D3DTSS_COLORARG1, 2}, {0, D3DTSS_ALPHAARG1, 2}, {0, D3DTSS_COLORARG2, 0},
        {0, D3DTSS_ALPHAARG2, 0},     {0, D3DTSS_MINFILTER, 2}, {0, D3DTSS_MAGFILTER, 2}};
    for (const auto& [s, state, value] : stage)
        EXPECT_EQ((f.device.stageStates[{s, state}]), value) << s << " " << state;

    // A string is drawn between saving and restoring, so a texture it binds to stage 0 has to be
    // undone as well.
    D3DTPrint3DDrawString(0, 0, 0, 0, 1.0f, 0xFFFFFFFF, "A");
    D3DTPrint3DRenderStates(1);
    EXPECT_EQ(f.device.renderStates[D3DRENDERSTATE_ZFUNC], static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(f.device.renderStates[D3DRENDERSTATE_FOGENABLE], 1u);
    EXPECT_EQ((f.device.stageStates[{1, D3DTSS_COLOROP}]), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ((f.device.stageStates[{0, D3DTSS_MINFILTER}]), static_cast<DWORD>(D3DTFN_POINT));
    EXPECT_EQ(f.device.stageTexture[0], sceneTexture);
}

TEST(DisplayWindow, DrawsTitleBarBodyAndRows) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(), 1);
    const int w = D3DTPrint3DCreateStandardWindow(10.0f, 10.0f, 20, "Title", "one\ntwo");
    ASSERT_GT(w, 0);
    const Print3DWindow& r = print3dWindows[w];
    D3DTPrint3DDisplayWindow(static_cast<unsigned>(w));
    // Title box, left title, right title (the key icons), body box, two rows.
    ASSERT_EQ(f.device.draws.size(), 6u);
    // 0.6 * 23.5 + 16 = 30.1 units; the body box starts exactly where the title box ends.
    const float titleHeight = 0.6f * 23.5f + 16.0f;
    EXPECT_EQ(f.device.draws[0].vertices.size(), 16u);
    // Vertex 15 is the bottom right corner of the 4 by 4 grid.
    EXPECT_FLOAT_EQ(f.device.draws[0].vertices[15].sy, r.y + titleHeight);
    EXPECT_EQ(f.device.draws[0].vertices[0].color, 0xE02020B0u);
    EXPECT_FLOAT_EQ(f.device.draws[1].vertices[0].sx, r.x + 6);
    EXPECT_FLOAT_EQ(f.device.draws[1].vertices[0].sy, r.y + 7);
    const float iconsWidth = D3DTPrint3DGetTextWidth(0.6f, "\x01\x02\x03\x04");
    // The right title is set 6 units in from the right edge, but is pushed right to titleWidth
    // when it would run into the left title.
    EXPECT_NEAR(f.device.draws[2].vertices[0].sx, r.x + std::max(r.width - iconsWidth - 6, r.titleWidth), 1e-3);
    EXPECT_EQ(f.device.draws[2].vertices.size(), 16u);
    EXPECT_EQ(f.device.draws[3].vertices[0].color, 0xE02030FFu);
    EXPECT_FLOAT_EQ(f.device.draws[3].vertices[0].sy, r.y + titleHeight);
    EXPECT_FLOAT_EQ(f.device.draws[4].vertices[0].sy, r.y + titleHeight + 6);
    // One row further down at text size 0.5: 0.5 * 29 = 14.5 units.
    EXPECT_FLOAT_EQ(f.device.draws[5].vertices[0].sy, r.y + titleHeight + 6 + 0.5f * 29);
    // Compare functions start at 1, so 0 can't be a value the overlay chose.
    EXPECT_EQ(f.device.renderStates[D3DRENDERSTATE_ZFUNC], 0u);  // states restored afterwards
}

TEST(DisplayWindow, NoBoxFlagDropsBoxesAndUnusedIndexDrawsNothing) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(), 1);
    const unsigned w = D3DTPrint3DCreateWindow(10, 1);
    D3DTPrint3DWindowWrite(w, "hi");
    D3DTPrint3DWindowOptions(w, kPrint3DNoBoxes | kPrint3DHideTitle | kPrint3DAutoSize);
    D3DTPrint3DDisplayWindow(w);
    ASSERT_EQ(f.device.draws.size(), 1u);
    // Two characters of four vertices each; a box would have recorded 16.
    EXPECT_EQ(f.device.draws[0].vertices.size(), 8u);
    // An index that was not handed out, index 0 and one far beyond the table are all ignored
    // without a log line.
    D3DTPrint3DDisplayWindow(w + 1);
    D3DTPrint3DDisplayWindow(0);
    D3DTPrint3DDisplayWindow(12345);
    EXPECT_EQ(f.device.draws.size(), 1u);
    EXPECT_EQ(fakes::Log(), "");
}

TEST(DisplayWindow, WithoutSetUpLogsAndDrawsNothing) {
    OverlayFixture f;
    // Window 1 was not created either, yet the set-up message is the one that appears.
    D3DTPrint3DDisplayWindow(1);
    EXPECT_EQ(fakes::Log(),
              "D3DTPrint3DDisplayWindow : You must call D3DTPrint3DSetTextures() at least ONCE\n"
              "before using this function!!!\n");
    EXPECT_TRUE(f.device.draws.empty());
}

}  // namespace
