// What the texture stages read besides the diffuse colour and plain textures: the specular colour as an argument,
// premultiplied compressed textures; and that a draw reads nothing its own vertices and states did not give it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/raster/raster_test_util.h"

using namespace rtest;

namespace {

// A pretransformed quad over the 8 × 8 canvas with one diffuse and one specular colour.
void SpecularQuad(raster::Rasterizer& r, const raster::PipelineState& s, Canvas& canvas, DWORD diffuse,
                  DWORD specular) {
    const TLVertex v[4] = {{0, 0, 0.5f, 1, diffuse, specular, 0, 0},
                           {8, 0, 0.5f, 1, diffuse, specular, 1, 0},
                           {0, 8, 0.5f, 1, diffuse, specular, 0, 1},
                           {8, 8, 0.5f, 1, diffuse, specular, 1, 1}};
    ASSERT_EQ(r.Draw(s, canvas.target, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, nullptr, 0), DD_OK);
}

// A DXT3-layout block (DXT2 shares it): 4-bit alphas row by row, then a colour block of ends `c0` and `c1` with
// the same index byte for every row.
std::vector<uint8_t> ExplicitAlphaBlock(const uint8_t alphas[16], uint16_t c0, uint16_t c1 = 0, uint8_t row = 0) {
    std::vector<uint8_t> b(16, 0);
    for (int k = 0; k < 16; ++k) b[k / 2] |= static_cast<uint8_t>((alphas[k] & 15) << ((k & 1) * 4));
    b[8] = static_cast<uint8_t>(c0), b[9] = static_cast<uint8_t>(c0 >> 8);
    b[10] = static_cast<uint8_t>(c1), b[11] = static_cast<uint8_t>(c1 >> 8);
    for (int j = 0; j < 4; ++j) b[12 + j] = row;
    return b;
}

// The texture's colour (SELECTARG1) at the middle of a 4 × 4 canvas, sampled at (u, 0.5).
uint32_t Sampled(const raster::TextureView& tex, float u, bool linear) {
    Canvas canvas(4, 4);
    raster::Rasterizer r;
    auto s = MakeState(4, 4);
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    s.stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    s.stageStates[0][D3DTSS_MAGFILTER] = linear ? D3DTFG_LINEAR : D3DTFG_POINT;
    s.stageStates[0][D3DTSS_ADDRESSU] = D3DTADDRESS_CLAMP;
    s.textures[0] = &tex;
    DrawRect(r, s, canvas.target, 0, 0, 4, 4, 0xFFFFFFFF, u, 0.5f, u, 0.5f);
    return canvas.At(1, 1);
}

}  // namespace

// D3DTA_SPECULAR reads the interpolated specular colour, alpha included, with SPECULARENABLE on or off; with it
// on the specular colour is also added after the stages.
TEST(RasterStageInputs, SpecularArgumentReadsTheVertexSpecularColourAndAlpha) {
    const DWORD specular = 0x604080C0;  // alpha 0x60
    struct Case {
        const char* name;
        DWORD colourOp, colourArg, alphaArg;
        BOOL specularEnable;
        bool blend;  // the alpha shown by blending over white
        uint32_t expected;
    } cases[] = {
        {"colour", D3DTOP_SELECTARG1, D3DTA_SPECULAR, D3DTA_DIFFUSE, FALSE, false, 0x4080C0},
        {"colour, specular enabled", D3DTOP_SELECTARG1, D3DTA_SPECULAR, D3DTA_DIFFUSE, TRUE, false, 0x80FFFF},
        {"alpha replicated", D3DTOP_SELECTARG1, D3DTA_SPECULAR | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, FALSE, false,
         0x606060},
        {"alpha complemented", D3DTOP_SELECTARG1, D3DTA_SPECULAR | D3DTA_ALPHAREPLICATE | D3DTA_COMPLEMENT,
         D3DTA_DIFFUSE, FALSE, false, 0x9F9F9F},
        // Black at alpha 0x60 over white: 1 − 0x60 / 255 of white stays.
        {"alpha argument", D3DTOP_SELECTARG2, D3DTA_SPECULAR, D3DTA_SPECULAR, FALSE, true, 0x9F9F9F},
        // Arg1 (specular) plus arg1's alpha (0x60) times arg2 (the same colour as diffuse).
        {"modulate alpha, add colour", D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_SPECULAR, D3DTA_DIFFUSE, FALSE, false,
         0x58B0FF},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8);
        canvas.colourView.format = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
        canvas.target.colour = canvas.colourView;
        canvas.Fill(0xFFFFFFFF);
        raster::Rasterizer r;
        auto s = MakeState(8, 8);
        DWORD* ts = s.stageStates[0];
        ts[D3DTSS_COLOROP] = c.colourOp;
        ts[D3DTSS_COLORARG1] = c.colourArg;
        ts[D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
        ts[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
        ts[D3DTSS_ALPHAARG1] = c.alphaArg;
        s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = c.specularEnable;
        if (c.blend) {
            s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
            s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
            s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
        }
        SpecularQuad(r, s, canvas, c.blend ? 0xFF000000 : 0xFF4080C0, specular);
        const uint32_t got = canvas.At(3, 5) & 0xFFFFFF;
        EXPECT_LE(std::abs(R(got) - R(c.expected)), 1) << c.name << std::hex << " got " << got;
        EXPECT_LE(std::abs(G(got) - G(c.expected)), 1) << c.name << std::hex << " got " << got;
        EXPECT_LE(std::abs(B(got) - B(c.expected)), 1) << c.name << std::hex << " got " << got;
    }
}

// A scene drawn by a rasterizer that has drawn other scenes before (its scratch memory full of their values)
// gives the pixels it gives on a fresh one, and so does drawing it twice.
TEST(RasterStageInputs, EachSceneDrawsTheSamePixelsWhateverWasDrawnBefore) {
    Texture tex(4, 4, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 16, 4);
    for (size_t i = 0; i < tex.memory.size(); ++i) tex.memory[i] = static_cast<uint8_t>(i * 41 + 17);
    // Each scene sets states over the defaults and draws one quad with a varying specular colour.
    const std::vector<std::pair<std::string, std::function<void(raster::PipelineState&)>>> scenes = {
        {"specular colour",
         [](raster::PipelineState& s) {
             s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
             s.stageStates[0][D3DTSS_COLORARG1] = D3DTA_SPECULAR;
         }},
        {"specular alpha",
         [](raster::PipelineState& s) {
             s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
             s.stageStates[0][D3DTSS_COLORARG1] = D3DTA_SPECULAR | D3DTA_ALPHAREPLICATE;
         }},
        {"specular added to a texture",
         [&](raster::PipelineState& s) {
             s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
             s.stageStates[0][D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
             s.textures[0] = &tex.view;
         }},
        {"projected texture, divided by v (0 on the top row)",
         [&](raster::PipelineState& s) {
             s.stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2 | D3DTTFF_PROJECTED;
             s.textures[0] = &tex.view;
         }},
        {"fogged texture, blended",
         [&](raster::PipelineState& s) {
             s.renderStates[D3DRENDERSTATE_FOGENABLE] = TRUE;
             s.renderStates[D3DRENDERSTATE_FOGCOLOR] = 0x00406080;
             s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
             s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
             s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
             s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_SPECULAR;
             s.textures[0] = &tex.view;
         }},
    };
    auto draw = [&](raster::Rasterizer& r, size_t scene, Canvas& canvas) {
        auto s = MakeState(8, 8);
        scenes[scene].second(s);
        const TLVertex v[4] = {{0, 0, 0.5f, 1, 0xFF8040C0, 0x10204080, 0, 0},
                               {8, 0, 0.5f, 1, 0x80C04020, 0xF0E0D0C0, 1, 0},
                               {0, 8, 0.5f, 1, 0x4020C080, 0x80808080, 0, 1},
                               {8, 8, 0.5f, 1, 0xC0804020, 0x30609030, 1, 1}};
        ASSERT_EQ(r.Draw(s, canvas.target, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, nullptr, 0), DD_OK);
    };
    for (size_t scene = 0; scene < scenes.size(); ++scene) {
        Canvas fresh(8, 8), again(8, 8);
        raster::Rasterizer first;
        draw(first, scene, fresh);
        raster::Rasterizer used;
        for (size_t other = 0; other < scenes.size(); ++other) {
            Canvas scrap(8, 8);
            if (other != scene) draw(used, other, scrap);
        }
        draw(used, scene, again);
        EXPECT_EQ(fresh.colour, again.colour) << scenes[scene].first << ", after the other scenes";
        again.Fill(0);
        draw(used, scene, again);
        EXPECT_EQ(fresh.colour, again.colour) << scenes[scene].first << ", drawn again";
    }
}

// DXT2 and DXT4 hold their colour multiplied by alpha: they are filtered as stored, then divided by alpha,
// so they show the colour they were made from where DXT3 and DXT5 show what is stored.
TEST(RasterStageInputs, PremultipliedCompressedTexturesAreReadDividedByAlpha) {
    // Alpha 8/15 (0x88) everywhere; stored red 16/31 (0x84): divided, 0x84 / (0x88 / 255) = 0xF8.
    const uint8_t half[16] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    // Columns 0 and 1 transparent black (colour index 1), 2 and 3 opaque red (index 0).
    const uint8_t edge[16] = {0, 0, 15, 15, 0, 0, 15, 15, 0, 0, 15, 15, 0, 0, 15, 15};
    const std::vector<uint8_t> edgeBlock = ExplicitAlphaBlock(edge, 0xF800, 0x0000, 0x05);
    std::vector<uint8_t> interpolated = {136, 136, 0, 0, 0, 0, 0, 0};  // DXT5 alpha: both ends 0x88
    const std::vector<uint8_t> red16 = ExplicitAlphaBlock(half, 0x8000);
    interpolated.insert(interpolated.end(), red16.begin() + 8, red16.end());
    struct Case {
        const char* name;
        DWORD fourCC;
        std::vector<uint8_t> block;
        float u;
        bool linear;
        uint32_t expected;
    } cases[] = {
        {"DXT2", FOURCC_DXT2, red16, 0.5f, false, 0x88F80000},
        {"DXT3 (stored as it is)", FOURCC_DXT3, red16, 0.5f, false, 0x88840000},
        {"DXT4", FOURCC_DXT4, interpolated, 0.5f, false, 0x88F80000},
        {"DXT5 (stored as it is)", FOURCC_DXT5, interpolated, 0.5f, false, 0x88840000},
        // Half way between a transparent and an opaque texel: half the alpha, the opaque texel's own colour.
        {"DXT2 filtered at an edge", FOURCC_DXT2, edgeBlock, 0.5f, true, 0x80FF0000},
        {"DXT3 filtered at an edge", FOURCC_DXT3, edgeBlock, 0.5f, true, 0x80800000},
        {"DXT2 transparent", FOURCC_DXT2, edgeBlock, 0.1f, false, 0x00000000},
    };
    for (const Case& c : cases) {
        Texture tex(4, 4, FourCC(c.fourCC), 16, 1);
        std::copy(c.block.begin(), c.block.end(), tex.memory.begin());
        const uint32_t got = Sampled(tex.view, c.u, c.linear);
        for (int shift : {0, 8, 16, 24}) {
            const int g = static_cast<int>((got >> shift) & 255), e = static_cast<int>((c.expected >> shift) & 255);
            EXPECT_LE(std::abs(g - e), 1) << c.name << std::hex << ": got " << got << ", expected " << c.expected;
        }
    }
}
