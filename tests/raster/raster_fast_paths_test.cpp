// The fused span shaders are admitted by an allow-list on the fixed-function key: a key changed in any byte a
// family does not name leaves the draw to the general shaders, whatever that byte means.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

#include "platform/raster/raster_internal.h"
#include "tests/raster/raster_test_util.h"

using namespace rtest;
using raster::detail::AdmitFused;
using raster::detail::FusedFamily;

namespace {

pipeline::Key KeyOf(const raster::PipelineState& s, const pipeline::TextureClass classes[]) {
    pipeline::FixedFunction ff;
    pipeline::Derive(s, classes, ff);
    return ff.key;
}

// The scene's states: stage 0 texture × diffuse, with `bumped` a bump map and an environment map (× 2) after it;
// with `blended` stage 0 alone, blended by the texture's alpha.
pipeline::Key SceneKey(bool bumped, bool blended) {
    auto s = MakeState(8, 8);
    s.renderStates[D3DRENDERSTATE_LIGHTING] = TRUE;
    s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
    auto* ts = s.stageStates;
    for (int i = 0; i < 3; ++i) {
        ts[i][D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
        ts[i][D3DTSS_MINFILTER] = D3DTFN_LINEAR;
    }
    ts[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    const pipeline::TextureClass packed = pipeline::TextureClass::Packed;
    pipeline::TextureClass classes[8] = {packed, pipeline::TextureClass::Bump, packed};
    if (bumped) {
        ts[1][D3DTSS_COLOROP] = D3DTOP_BUMPENVMAP;
        ts[2][D3DTSS_COLOROP] = D3DTOP_MODULATE2X;
        ts[2][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    }
    if (blended) {
        s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = FALSE;
        s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
        s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
        s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    }
    return KeyOf(s, classes);
}

// The bytes of a field of the key, of a field of stage `stage`'s key.
void Add(std::set<size_t>& bytes, size_t offset, size_t size) {
    for (size_t i = 0; i < size; ++i) bytes.insert(offset + i);
}
#define KEY_FIELD(set, field) Add(set, offsetof(pipeline::Key, field), sizeof(pipeline::Key::field))
#define STAGE_FIELD(set, stage, field)                                                                                \
    Add(set,                                                                                                          \
        offsetof(pipeline::Key, stages) + (stage) * sizeof(pipeline::StageKey) + offsetof(pipeline::StageKey, field), \
        sizeof(pipeline::StageKey::field))

// Fields every family takes whatever they hold: depth, how colours are made at the vertices and at set-up,
// specular and dithering; and where a sampling stage reads its texture (the program checks levels and address
// modes against the texture).
std::set<size_t> TakenByEveryFamily(int samplingStages) {
    std::set<size_t> b;
    KEY_FIELD(b, zEnable), KEY_FIELD(b, zFunc), KEY_FIELD(b, zWrite), KEY_FIELD(b, flat), KEY_FIELD(b, specular);
    KEY_FIELD(b, dither), KEY_FIELD(b, cullMode), KEY_FIELD(b, lastPixel), KEY_FIELD(b, lighting);
    KEY_FIELD(b, colourVertex), KEY_FIELD(b, normalize), KEY_FIELD(b, localViewer), KEY_FIELD(b, lightCount);
    KEY_FIELD(b, diffuseSource), KEY_FIELD(b, ambientSource), KEY_FIELD(b, specularSource);
    KEY_FIELD(b, emissiveSource), KEY_FIELD(b, texCoordProcessing);
    for (int s = 0; s < samplingStages; ++s) {
        STAGE_FIELD(b, s, mipFilter), STAGE_FIELD(b, s, addressU), STAGE_FIELD(b, s, addressV);
        STAGE_FIELD(b, s, coordSet);
    }
    return b;
}

}  // namespace

TEST(RasterFastPaths, OnlyTheFieldsAFamilyNamesMayChange) {
    struct Case {
        const char* name;
        pipeline::Key key;
        FusedFamily family;
        std::set<size_t> free;  // bytes the family takes whatever they hold
    } cases[] = {
        {"bump mapping", SceneKey(true, false), FusedFamily::Bumped, TakenByEveryFamily(3)},
        {"single texture", SceneKey(false, false), FusedFamily::SingleTexture, TakenByEveryFamily(1)},
        {"blended texture", SceneKey(false, true), FusedFamily::Blended, TakenByEveryFamily(1)},
    };
    // Alpha is not read where nothing blends or tests it; a bump stage reads no arguments.
    for (int s : {0, 1, 2}) {
        STAGE_FIELD(cases[0].free, s, alphaOp), STAGE_FIELD(cases[0].free, s, alphaArg);
    }
    STAGE_FIELD(cases[0].free, 1, colourArg);
    STAGE_FIELD(cases[1].free, 0, alphaOp), STAGE_FIELD(cases[1].free, 0, alphaArg);
    // The blended draw's alpha selects its first argument, so the second is not read.
    cases[2].free.insert(offsetof(pipeline::Key, stages) + offsetof(pipeline::StageKey, alphaArg) + 1);
    for (const Case& c : cases) {
        ASSERT_EQ(AdmitFused(c.key), c.family) << c.name;
        int refused = 0;
        for (size_t at = 0; at < sizeof(pipeline::Key); ++at) {
            pipeline::Key changed = c.key;
            reinterpret_cast<uint8_t*>(&changed)[at] += 1;
            const FusedFamily got = AdmitFused(changed);
            if (c.free.count(at)) {
                EXPECT_EQ(got, c.family) << c.name << ": byte " << at << " is one the family takes as it is";
            } else {
                EXPECT_EQ(got, FusedFamily::None) << c.name << ": byte " << at << " changed";
                ++refused;
            }
        }
        EXPECT_GT(refused, 100) << c.name;  // every stage slot it does not use, among others
    }
}

// A draw the allow-list refuses still draws, through the general shaders, as the fused ones would.
TEST(RasterFastPaths, ARefusedDrawTakesTheGeneralShaders) {
    Canvas canvas(8, 8);
    canvas.colourView.format = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    canvas.target.colour = canvas.colourView;
    Texture tex(2, 2, Rgb(32, 0xFF0000, 0xFF00, 0xFF), 8, 2);
    for (size_t i = 0; i < tex.memory.size(); ++i) tex.memory[i] = static_cast<uint8_t>(i * 29 + 3);
    raster::Rasterizer r;
    auto s = MakeState(8, 8);
    s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    s.stageStates[0][D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
    s.stageStates[0][D3DTSS_MINFILTER] = D3DTFN_LINEAR;
    s.textures[0] = &tex.view;
    ASSERT_EQ(DrawRect(r, s, canvas.target, 0, 0, 8, 8, 0xFFFFFFFF), DD_OK);
    if (r.LastSpanPath() == raster::SpanPath::General) GTEST_SKIP() << "no fused shaders on this processor";
    EXPECT_EQ(r.LastSpanPath(), raster::SpanPath::SingleTexture);
    const std::vector<uint32_t> fused = canvas.colour;
    // A stencil test with no stencil buffer changes nothing drawn, but the fused shaders do not know it.
    s.renderStates[D3DRENDERSTATE_STENCILENABLE] = TRUE;
    canvas.Fill(0);
    ASSERT_EQ(DrawRect(r, s, canvas.target, 0, 0, 8, 8, 0xFFFFFFFF), DD_OK);
    EXPECT_EQ(r.LastSpanPath(), raster::SpanPath::General);
    EXPECT_EQ(canvas.colour, fused);
}
