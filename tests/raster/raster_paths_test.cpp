// The specialised shaders (AVX2 batches, the fused bump-mapping, single-texture and blended spans) must agree
// with the SSE2 shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/raster/raster_test_util.h"

using namespace rtest;

namespace {

// Members follow the order that the vertex format flags in Render ask for: position, normal, then
// three pairs of texture coordinates. The array is read through those flags as raw memory, so a
// member added or moved here needs the same change there.
struct BumpVertex {
    float x, y, z, nx, ny, nz, u0, v0, u1, v1, u2, v2;
};

// Declaration order matters: the test below fills some scenes by position and others with
// designated initialisers, so moving or inserting a member changes or breaks those lists. An empty
// list gives the defaults, a 32-bit wrapped scene drawn without deferral.
struct BumpScene {
    DWORD baseBits = 32;
    DWORD envAddress = D3DTADDRESS_WRAP;
    DWORD zFunc = D3DCMP_LESSEQUAL;
    DWORD stage0 = D3DTOP_MODULATE;
    DWORD stage2 = D3DTOP_MODULATE2X;
    bool target565 = false;     // dithered 16-bit target
    bool baseOnly = false;      // stage 0 alone: the single-texture span
    bool env16 = false;         // a 16-bit environment map
    bool pageEnd = false;       // 16-bit textures end exactly at a page boundary
    bool held = false;          // drawn with deferral: a depth pass, then the visible pixels packed into groups
    bool bumpLikeBase = false;  // a bump map of the base texture's size read at the base's coordinates
};

// Moves a texture's texels so they end at a page boundary, where a 32-bit read of the last texel would cross it.
void PlaceAtPageEnd(Texture& t, std::vector<uint8_t>& store) {
    store.assign(t.memory.size() + 8192, 0);
    // Rounding the store's end down to a multiple of 4096 gives up at most 4095 bytes, which the
    // 8192 extra bytes cover, so the texels still begin inside the store. A store ending at 0x5A10
    // gives an end of 0x5000.
    const uintptr_t end = (reinterpret_cast<uintptr_t>(store.data()) + store.size()) & ~uintptr_t{4095};
    uint8_t* bits = reinterpret_cast<uint8_t*>(end - t.memory.size());
    std::copy(t.memory.begin(), t.memory.end(), bits);
    // The view now points into the store while t.memory keeps the original copy, so the texture
    // must be filled before the move and the store must outlive the draws.
    t.view.levels[0].bits = bits;
}

// Draws the scene twice with one choice of shaders and returns width * height colours followed by
// the words of the depth buffer. Two runs of a scene differ in nothing but the wide flag, so their
// results can be compared entry by entry.
std::vector<uint32_t> Render(const BumpScene& scene, bool wide, int width, int height) {
    Canvas canvas(width, height, 16, scene.target565);
    canvas.ClearDepth(1.0f);
    if (!scene.target565) {
        canvas.colourView.format = Rgb(32, 0xFF0000, 0xFF00, 0xFF);  // no alpha: the scene's primary
        // The target keeps its own copy of the colour view, so the changed format has to be copied
        // over before drawing.
        canvas.target.colour = canvas.colourView;
    }
    raster::Rasterizer r;
    r.UseWideVectors(wide);
    r.SetDeferral(scene.held);
    auto s = MakeState(width, height);
    s.renderStates[D3DRENDERSTATE_LIGHTING] = TRUE;
    s.renderStates[D3DRENDERSTATE_AMBIENT] = 0x20202020;
    s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_ZFUNC] = scene.zFunc;
    s.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
    s.material.diffuse = {1, 1, 1, 1};
    s.material.ambient = {1, 1, 1, 1};
    s.material.specular = {0.5f, 0.5f, 0.5f, 1};
    s.material.power = 8;
    s.lights[0].dltType = D3DLIGHT_DIRECTIONAL;
    s.lights[0].dcvDiffuse = {1, 1, 1, 0};
    s.lights[0].dcvSpecular = {0.5f, 0.4f, 0.3f, 0};
    s.lights[0].dvDirection = {0.3f, -0.4f, 0.8f};
    s.lightCount = 1;
    const DDPIXELFORMAT base32 = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    const DDPIXELFORMAT base16 = Rgb(16, 0xF800, 0x07E0, 0x001F);
    const int bpp = scene.baseBits / 8;
    Texture base(32, 32, scene.baseBits == 32 ? base32 : base16, 32 * bpp, 32);
    DDPIXELFORMAT dudv{};
    dudv.dwFlags = DDPF_BUMPDUDV;
    dudv.dwBumpBitCount = 16;
    dudv.dwBumpDuBitMask = 0xFF;
    dudv.dwBumpDvBitMask = 0xFF00;
    const int bumpSize = scene.bumpLikeBase ? 32 : 16;
    Texture bump(bumpSize, bumpSize, dudv, bumpSize * 2, bumpSize);
    Texture env(16, 16, scene.env16 ? base16 : base32, scene.env16 ? 32 : 64, 16);
    // The sums wrap modulo 256, which makes neighbouring bytes differ and lets a wrong coordinate
    // or filter weight show. Byte 32 of the base is 32 * 37 + 11 = 1195, stored as 171.
    for (size_t i = 0; i < base.memory.size(); ++i) base.memory[i] = static_cast<uint8_t>(i * 37 + (i >> 5) * 11);
    for (size_t i = 0; i < bump.memory.size(); ++i) bump.memory[i] = static_cast<uint8_t>((i * 53) ^ (i >> 3));
    for (size_t i = 0; i < env.memory.size(); ++i) env.memory[i] = static_cast<uint8_t>(i * 29 + 7);
    // Declared at function level so that moved texels stay alive until after the Flush.
    std::vector<uint8_t> stores[3];
    if (scene.pageEnd) {
        if (scene.baseBits == 16) PlaceAtPageEnd(base, stores[0]);
        PlaceAtPageEnd(bump, stores[1]);
        if (scene.env16) PlaceAtPageEnd(env, stores[2]);
    }
    s.textures[0] = &base.view;
    s.textures[1] = &bump.view;
    s.textures[2] = &env.view;
    auto* ts = s.stageStates;
    for (int i = 0; i < 3; ++i) {
        ts[i][D3DTSS_MINFILTER] = D3DTFN_LINEAR;
        ts[i][D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
    }
    ts[0][D3DTSS_COLOROP] = scene.stage0;
    ts[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    ts[1][D3DTSS_COLOROP] = D3DTOP_BUMPENVMAP;
    ts[1][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[1][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    // The bump stage shifts the coordinates at which stage 2 reads the environment. With du = dv =
    // 0.5 the matrix gives 0.5 * 0.4 + 0.5 * 0.2 = 0.3 in u and 0.5 * -0.2 + 0.5 * 0.4 = 0.1 in v.
    ts[1][D3DTSS_BUMPENVMAT00] = FloatBits(0.4f);
    ts[1][D3DTSS_BUMPENVMAT01] = FloatBits(-0.2f);
    ts[1][D3DTSS_BUMPENVMAT10] = FloatBits(0.2f);
    ts[1][D3DTSS_BUMPENVMAT11] = FloatBits(0.4f);
    ts[2][D3DTSS_COLOROP] = scene.stage2;
    // A disabled stage ends the cascade, so stage 2 drops out too although its state and texture
    // stay set. The assignment must follow the one that selects the bump operation, which it
    // overwrites.
    if (scene.baseOnly) ts[1][D3DTSS_COLOROP] = D3DTOP_DISABLE;
    ts[2][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[2][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[2][D3DTSS_ADDRESSU] = scene.envAddress;
    ts[2][D3DTSS_ADDRESSV] = scene.envAddress;
    // A quad tilted in depth so every coordinate varies in perspective.
    const BumpVertex v[4] = {{-1.2f, 1.1f, 0.3f, 0.2f, 0.1f, -1, 0, 0, 0, 0, 0.1f, 0.1f},
                             {1.1f, 1.2f, 0.6f, -0.1f, 0.2f, -1, 3, 0, 2, 0, 0.9f, 0.2f},
                             {-1.1f, -1.2f, 0.4f, 0.1f, -0.2f, -1, 0, 2, 0, 3, 0.2f, 0.8f},
                             {1.2f, -1.1f, 0.9f, -0.2f, -0.1f, -1, 3, 2, 2, 3, 0.9f, 0.9f}};
    BumpVertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        vertices[i] = v[i];
        // With the same size and the same coordinates, the bump map and the base are sampled at
        // the same texel positions.
        if (scene.bumpLikeBase) {
            vertices[i].u1 = v[i].u0;
            vertices[i].v1 = v[i].v0;
        }
    }
    D3DMATRIX proj{};
    // A point leaves the projection with z unchanged and w = 0.5 * z + 0.7: z = 0.3 gives w = 0.85
    // and a depth of about 0.353, z = 0.9 gives w = 1.15 and about 0.783.
    proj._11 = proj._22 = 1;
    proj._33 = 1;
    proj._34 = 0.5f;
    proj._44 = 0.7f;
    s.projection = proj;
    // The second triangle takes the shared edge as 2, 1 so that both wind the same way and culling
    // treats them alike.
    const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX3;
    // EXPECT and not ASSERT: the fatal form returns without a value, which does not compile in a
    // function returning a vector.
    EXPECT_EQ(r.Draw(s, canvas.target, D3DPT_TRIANGLELIST, fvf, vertices, 4, indices, 6), DD_OK);
    if (!scene.held) {
        EXPECT_GT(r.LastDrawPixels(), width * height / 2);
    }
    // Draw again: the depth test must keep the first result (LESSEQUAL) or reject it (LESS).
    r.Draw(s, canvas.target, D3DPT_TRIANGLELIST, fvf, vertices, 4, indices, 6);
    // Must come before the canvas is read, since deferred pixels may still be waiting to be
    // shaded.
    r.Flush();
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = canvas.At(x, y);  // 565 pixels are spread to one byte per channel
            // White in 565, 0xFFFF, becomes 0x1F3F1F. The channels are moved apart but not scaled,
            // so a difference of 1 in the comparison is one step of that channel.
            out.push_back(scene.target565 ? ((c >> 11) << 16) | (((c >> 5) & 63) << 8) | (c & 31) : c);
        }
    for (uint32_t d : canvas.depth) out.push_back(d);
    return out;
}

}  // namespace

TEST(RasterPaths, FusedBumpSpanMatchesTheGeneralShaders) {
    const BumpScene scenes[] = {
        {},
        {16, D3DTADDRESS_WRAP, D3DCMP_LESSEQUAL, D3DTOP_MODULATE, D3DTOP_MODULATE2X},
        {32, D3DTADDRESS_CLAMP, D3DCMP_LESS, D3DTOP_SELECTARG1, D3DTOP_MODULATE},
        {32, D3DTADDRESS_WRAP, D3DCMP_LESSEQUAL, D3DTOP_MODULATE, D3DTOP_MODULATE2X, true},
        {16, D3DTADDRESS_WRAP, D3DCMP_LESSEQUAL, D3DTOP_MODULATE, D3DTOP_MODULATE2X, false, true},
        {32, D3DTADDRESS_WRAP, D3DCMP_LESS, D3DTOP_SELECTARG1, D3DTOP_MODULATE2X, true, true},
        {16, D3DTADDRESS_CLAMP, D3DCMP_LESSEQUAL, D3DTOP_MODULATE, D3DTOP_MODULATE2X, false, false, true},
        {16, D3DTADDRESS_WRAP, D3DCMP_LESSEQUAL, D3DTOP_MODULATE, D3DTOP_MODULATE2X, false, false, true, true},
        {16, D3DTADDRESS_CLAMP, D3DCMP_LESSEQUAL, D3DTOP_MODULATE, D3DTOP_MODULATE2X, false, false, true, true},
        {.baseBits = 16, .env16 = true, .held = true},
        {.baseBits = 16,
         .stage0 = D3DTOP_SELECTARG1,
         .target565 = true,
         .env16 = true,
         .held = true,
         .bumpLikeBase = true},
        {.baseBits = 16, .envAddress = D3DTADDRESS_CLAMP, .env16 = true, .held = true, .bumpLikeBase = true},
    };
    for (const BumpScene& scene : scenes) {
        const int width = 61, height = 37;  // rows that end inside a group of eight
        const std::vector<uint32_t> wide = Render(scene, true, width, height);
        const std::vector<uint32_t> narrow = Render(scene, false, width, height);
        // Fatal on a mismatch, because the loops below index both vectors by the same positions.
        ASSERT_EQ(wide.size(), narrow.size());
        int worst = 0;
        for (size_t i = 0; i < static_cast<size_t>(width * height); ++i)
            for (int shift = 0; shift < 24; shift += 8) {
                const int d =
                    std::abs(static_cast<int>((wide[i] >> shift) & 255) - static_cast<int>((narrow[i] >> shift) & 255));
                worst = std::max(worst, d);
            }
        EXPECT_LE(worst, 2) << "base " << scene.baseBits << " zfunc " << scene.zFunc << " held " << scene.held
                            << " bump like base " << scene.bumpLikeBase;
        // A word holds two 16-bit depths and their differences are added, so the limit of 1 lets
        // one of the pair be off by one step. For example, 0x10002000 against 0x0FFF2000 gives 0 +
        // 1 = 1.
        int depthDiff = 0;
        for (size_t i = static_cast<size_t>(width * height); i < wide.size(); ++i)
            depthDiff = std::max(depthDiff,
                                 std::abs(static_cast<int>(wide[i] & 0xFFFF) - static_cast<int>(narrow[i] & 0xFFFF)) +
                                     std::abs(static_cast<int>(wide[i] >> 16) - static_cast<int>(narrow[i] >> 16)));
        EXPECT_LE(depthDiff, 1);
    }
}

namespace {

struct BlendCase {
    bool target565 = false;
    DWORD address = D3DTADDRESS_WRAP;
    DWORD colourOp = D3DTOP_MODULATE;
    DWORD alphaOp = D3DTOP_MODULATE;
    DWORD alphaArg1 = D3DTA_TEXTURE;
    DWORD zFunc = 0;  // 0: no depth buffer
};

// A textured, translucent rectangle and triangle (the overlay's kind of draw) over a patterned target, as
// 8-bit channels, then the depth buffer.
std::vector<uint32_t> RenderBlend(const BlendCase& c, bool wide, int width, int height) {
    Canvas canvas(width, height, c.zFunc ? 16 : 0, c.target565);
    if (!c.target565) {
        canvas.colourView.format = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
        canvas.target.colour = canvas.colourView;
    }
    // The pattern must be in place before the draws, because blending mixes it into the result;
    // over a plain target, a pixel blended with its neighbour's background would go unnoticed.
    auto* pixels = reinterpret_cast<uint8_t*>(canvas.colour.data());
    for (size_t i = 0; i < canvas.colour.size() * 4; ++i) pixels[i] = static_cast<uint8_t>(i * 73 + (i >> 7) * 19);
    if (c.zFunc) {
        canvas.ClearDepth(0.7f);  // nearer than the draws in the top rows, farther below
        auto* depth = reinterpret_cast<uint16_t*>(canvas.depth.data());
        // 0x2000 is about 0.125 of the 16-bit range, nearer than the triangle's 0.4 to 0.6, while
        // the cleared 0.7 is farther. LESS and GREATEREQUAL therefore pass in opposite parts of
        // the target.
        for (int i = 0; i < width * height / 3; ++i) depth[i] = 0x2000;
    }
    Texture texture(16, 16, Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 32, 16);
    for (size_t i = 0; i < texture.memory.size(); ++i) texture.memory[i] = static_cast<uint8_t>(i * 37 + (i >> 4) * 11);
    raster::Rasterizer r;
    r.UseWideVectors(wide);
    auto s = MakeState(width, height);
    // Blending gives source * a + target * (1 - a), so an error in a pixel's alpha shows in the
    // colours, which are what the test compares.
    s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
    s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    s.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_ZENABLE] = c.zFunc ? D3DZB_TRUE : D3DZB_FALSE;
    if (c.zFunc) s.renderStates[D3DRENDERSTATE_ZFUNC] = c.zFunc;
    s.textures[0] = &texture.view;
    auto* ts = s.stageStates[0];
    ts[D3DTSS_COLOROP] = c.colourOp;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    ts[D3DTSS_ALPHAOP] = c.alphaOp;
    ts[D3DTSS_ALPHAARG1] = c.alphaArg1;
    ts[D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
    ts[D3DTSS_MINFILTER] = D3DTFN_LINEAR;
    ts[D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
    ts[D3DTSS_ADDRESSU] = c.address;
    ts[D3DTSS_ADDRESSV] = c.address;
    // Coordinates beyond the texture on both sides, edges that end inside groups of eight.
    EXPECT_EQ(DrawRect(r, s, canvas.target, 3.3f, 2.6f, 57.7f, 30.2f, 0xB0C08040, -0.7f, -0.4f, 1.9f, 1.3f), DD_OK);
    // Colour, alpha and coordinates varying in perspective.
    const TLVertex tri[3] = {{5, 20, 0.4f, 1.0f, 0xFF20E0A0, 0, 0.1f, 0.2f},
                             {58, 26, 0.5f, 0.4f, 0x4080FF10, 0, 2.3f, 0.4f},
                             {20, 36, 0.6f, 0.7f, 0xC0FF2060, 0, 0.5f, 1.7f}};
    EXPECT_EQ(r.Draw(s, canvas.target, D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, tri, 3, nullptr, 0), DD_OK);
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t v = canvas.At(x, y);
            out.push_back(c.target565 ? ((v >> 11) << 16) | (((v >> 5) & 63) << 8) | (v & 31) : v & 0xFFFFFF);
        }
    if (c.zFunc)
        for (uint32_t d : canvas.depth) out.push_back(d);
    return out;
}

}  // namespace

TEST(RasterPaths, FusedBlendSpanMatchesTheGeneralShaders) {
    const BlendCase cases[] = {
        {},
        {.target565 = true},
        {.address = D3DTADDRESS_CLAMP, .zFunc = D3DCMP_ALWAYS},
        {.target565 = true, .colourOp = D3DTOP_SELECTARG1, .alphaOp = D3DTOP_SELECTARG1, .zFunc = D3DCMP_LESS},
        {.alphaOp = D3DTOP_SELECTARG1, .alphaArg1 = D3DTA_DIFFUSE, .zFunc = D3DCMP_GREATEREQUAL},
    };
    for (const BlendCase& c : cases) {
        const int width = 61, height = 37;
        const std::vector<uint32_t> wide = RenderBlend(c, true, width, height);
        const std::vector<uint32_t> narrow = RenderBlend(c, false, width, height);
        ASSERT_EQ(wide.size(), narrow.size());
        int worst = 0;
        for (size_t i = 0; i < static_cast<size_t>(width * height); ++i)
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((wide[i] >> shift) & 255) -
                                                 static_cast<int>((narrow[i] >> shift) & 255)));
        EXPECT_LE(worst, 1) << "565 " << c.target565 << " address " << c.address << " ops " << c.colourOp << "/"
                            << c.alphaOp << " zfunc " << c.zFunc;
        // Depths must match exactly here, where the bump test allows one step. Cases without a
        // depth buffer compare two empty ranges, which count as equal.
        EXPECT_TRUE(std::equal(wide.begin() + width * height, wide.end(), narrow.begin() + width * height));
    }
}
