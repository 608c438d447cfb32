// Throughput of the rasterizer on the three kinds of work the demo gives it: (a) full-screen bump-mapped
// environment mapping, (b) thousands of small lit textured triangles, (c) text quads.
// Items are covered pixels. For a stable figure use the *_Fixed variants under callgrind (fixed
// iteration counts), and divide the difference in instructions by the difference in pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/raster/raster.h"
#include "tests/common/pixel_formats.h"

namespace {

using ddtest::Bump;
using ddtest::Depth;
using ddtest::Rgb;

// Times Rasterizer::Draw on three scenes and reports pixels as items. Each benchmark owns a Screen
// as target and OwnedTextures as sources, fills a PipelineState that points to them, then draws in
// a loop and adds up LastDrawPixels after each draw. SceneState holds what the two lit scenes have
// in common; the text scene builds its own state. The registrations at the end run each scene for
// timing and again with fixed iteration counts. The state and target hold pointers, so textures
// and screens must outlive the draws.
DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// view points into memory, so a copy of this struct would still refer to the original's texels;
// keep it where it was built.
struct OwnedTexture {
    std::vector<uint8_t> memory;
    raster::TextureView view;
    OwnedTexture(int w, int h, const DDPIXELFORMAT& f, int bytes) {
        memory.resize(static_cast<size_t>(w) * h * bytes);
        // A multiplicative hash gives texels that vary but are the same in every run: byte 0 is 0
        // and byte 1 is 2654435761 >> 13 = 324027, cut to 187.
        for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        raster::SurfaceView& l = view.levels[0];
        l.bits = memory.data();
        l.pitch = w * bytes;
        l.width = w;
        l.height = h;
        l.format = f;
        view.levelCount = 1;
    }
};

// target refers to this object's own depthView and the views to its vectors, so a Screen must not
// be copied and its vectors must keep their size.
struct Screen {
    int width, height;
    std::vector<uint32_t> colour;
    std::vector<uint16_t> depth;
    raster::SurfaceView colourView, depthView;
    raster::RenderTarget target;
    Screen(int w, int h) : width(w), height(h), colour(static_cast<size_t>(w) * h), depth(static_cast<size_t>(w) * h) {
        colourView.bits = reinterpret_cast<BYTE*>(colour.data());
        colourView.pitch = w * 4;
        colourView.width = w;
        colourView.height = h;
        colourView.format = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
        depthView.bits = reinterpret_cast<BYTE*>(depth.data());
        depthView.pitch = w * 2;
        depthView.width = w;
        depthView.height = h;
        depthView.format = Depth(16, 0xFFFF);
        target.colour = colourView;
        target.depth = &depthView;
    }
    void ClearAll(raster::Rasterizer& r) {
        const D3DVIEWPORT7 vp{0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 1};
        // A count of 0 with no rectangles clears the whole viewport; depth goes to 1.0, the far
        // end.
        r.Clear(target, vp, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
};

// Sets no transforms: the bump quad keeps those of SetDefaultStates, SmallTriangles replaces the
// projection.
raster::PipelineState SceneState(int w, int h) {
    raster::PipelineState s;
    raster::SetDefaultStates(s);
    s.viewport = {0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 1};
    s.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_LIGHTING] = TRUE;
    s.renderStates[D3DRENDERSTATE_AMBIENT] = 0x20202020;
    s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
    s.material.diffuse = {1, 1, 1, 1};
    s.material.ambient = {1, 1, 1, 1};
    s.lights[0].dltType = D3DLIGHT_DIRECTIONAL;
    s.lights[0].dcvDiffuse = {1, 1, 1, 0};
    // The light travels mostly along +z and the quad's normal is (0, 0, -1), so it faces the
    // light: 0.8 over the length 0.99 gives a diffuse factor of about 0.81.
    s.lights[0].dvDirection = {0.3f, -0.5f, 0.8f};
    s.lights[0].dvRange = D3DLIGHT_RANGE_MAX;
    s.lightCount = 1;
    for (int i = 0; i < 3; ++i) {
        s.stageStates[i][D3DTSS_MINFILTER] = D3DTFN_LINEAR;
        s.stageStates[i][D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
    }
    return s;
}

// The order has to match kSceneFvf: position, normal, then three coordinate pairs, 48 bytes in
// all.
struct SceneVertex {
    float x, y, z, nx, ny, nz, u0, v0, u1, v1, u2, v2;
};
constexpr DWORD kSceneFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX3;

// (a) Full-screen quad: base × diffuse, bump, environment × 2 with the bumped lookup. `demoTextures`:
// 565 base and environment as the demo loads them, else 32-bit ones.
void BumpQuadWith(benchmark::State& state, bool demoTextures) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Screen screen(w, h);
    raster::Rasterizer r;
    auto s = SceneState(w, h);
    const DDPIXELFORMAT colour = demoTextures ? Rgb(16, 0xF800, 0x07E0, 0x001F) : Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    // Has to agree with the pixel format chosen above, since OwnedTexture sizes its memory and
    // pitch by it.
    const int bytes = demoTextures ? 2 : 4;
    OwnedTexture base(256, 256, colour, bytes);
    OwnedTexture bump(256, 256, Bump(16, 0xFF, 0xFF00, 0), 2);
    OwnedTexture env(16, 16, colour, bytes);
    s.textures[0] = &base.view;
    s.textures[1] = &bump.view;
    s.textures[2] = &env.view;
    auto* ts = s.stageStates;
    ts[0][D3DTSS_TEXCOORDINDEX] = 0;
    ts[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    ts[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    ts[1][D3DTSS_TEXCOORDINDEX] = 1;
    ts[1][D3DTSS_COLOROP] = D3DTOP_BUMPENVMAP;
    ts[1][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[1][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[1][D3DTSS_BUMPENVMAT00] = Bits(0.5f);
    ts[1][D3DTSS_BUMPENVMAT01] = Bits(0.0f);
    ts[1][D3DTSS_BUMPENVMAT10] = Bits(0.0f);
    ts[1][D3DTSS_BUMPENVMAT11] = Bits(0.5f);
    ts[1][D3DTSS_BUMPENVLSCALE] = Bits(1.0f);
    ts[2][D3DTSS_TEXCOORDINDEX] = 2;
    ts[2][D3DTSS_COLOROP] = D3DTOP_MODULATE2X;
    ts[2][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[2][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[3][D3DTSS_COLOROP] = D3DTOP_DISABLE;
    const SceneVertex v[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0, 0, 0, 0.1f, 0.1f},
                              {1, 1, 0.5f, 0, 0, -1, 4, 0, 4, 0, 0.9f, 0.1f},
                              {-1, -1, 0.5f, 0, 0, -1, 0, 3, 0, 3, 0.1f, 0.9f},
                              {1, -1, 0.5f, 0, 0, -1, 4, 3, 4, 3, 0.9f, 0.9f}};
    // Both triangles run clockwise on the screen, the side that Direct3D's default culling keeps.
    const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    // Cleared once before the loop, so only draws are timed here, unlike in SmallTriangles.
    screen.ClearAll(r);
    long long pixels = 0;
    for (auto _ : state) {
        r.Draw(s, screen.target, D3DPT_TRIANGLELIST, kSceneFvf, v, 4, indices, 6);
        pixels += r.LastDrawPixels();
        benchmark::DoNotOptimize(screen.colour.data());
    }
    state.SetItemsProcessed(pixels);
    state.counters["pixels/draw"] = static_cast<double>(r.LastDrawPixels());
}

void BumpQuad(benchmark::State& state) { BumpQuadWith(state, false); }
void BumpQuad565(benchmark::State& state) { BumpQuadWith(state, true); }

// (b) About 3500 small lit textured triangles: a rippled grid in perspective.
void SmallTriangles(benchmark::State& state) {
    const int w = 640, h = 480;
    Screen screen(w, h);
    raster::Rasterizer r;
    auto s = SceneState(w, h);
    OwnedTexture base(128, 128, Rgb(16, 0xF800, 0x07E0, 0x001F), 2);
    s.textures[0] = &base.view;
    s.stageStates[1][D3DTSS_COLOROP] = D3DTOP_DISABLE;
    s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = FALSE;
    D3DMATRIX proj{};
    // 0.4363 is half the vertical angle's counterpart across the width, in radians: its tangent is
    // 0.466, so _11 is 2.14, and the 4:3 factor makes _22 2.86.
    proj._11 = 1.0f / std::tan(0.4363f);
    proj._22 = proj._11 * 640.0f / 480.0f;
    // Maps z = 1 to depth 0 and z = 25000 to depth 1, together with _43; _34 = 1 puts z into w for
    // the perspective division.
    proj._33 = 25000.0f / (25000.0f - 1.0f);
    proj._34 = 1.0f;
    proj._43 = -proj._33;
    s.projection = proj;
    constexpr int kGrid = 42;  // 42 × 42 quads = 3528 triangles
    std::vector<SceneVertex> verts;
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            // At z = 60 the screen ends near x = 28 and y = 21, while the grid reaches 42 and
            // 33.6, so it fills the screen and its rim lies outside. One cell covers about 23 × 18
            // pixels.
            const float x = (i - kGrid / 2) * 2.0f, y = (j - kGrid / 2) * 1.6f;
            const float z = 60.0f + 3.0f * std::sin(i * 0.7f) * std::cos(j * 0.5f);
            verts.push_back(
                {x, y, z, std::sin(i * 0.7f) * 0.3f, std::cos(j * 0.5f) * 0.3f, -1, i / 8.0f, j / 8.0f, 0, 0, 0, 0});
        }
    std::vector<WORD> indices;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            // A row holds kGrid + 1 = 43 vertices. For j = 1, i = 0 the cell has a = 43, b = 44, c
            // = 86, d = 87. All 1849 vertices fit a WORD index.
            const WORD a = static_cast<WORD>(j * (kGrid + 1) + i), b = static_cast<WORD>(a + 1),
                       c = static_cast<WORD>(a + kGrid + 1), d = static_cast<WORD>(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    long long pixels = 0;
    for (auto _ : state) {
        // Inside the loop, so each draw meets fresh depth values; the clear is timed but adds no
        // items.
        screen.ClearAll(r);
        r.Draw(s, screen.target, D3DPT_TRIANGLELIST, kSceneFvf, verts.data(), static_cast<DWORD>(verts.size()),
               indices.data(), static_cast<DWORD>(indices.size()));
        pixels += r.LastDrawPixels();
    }
    state.SetItemsProcessed(pixels);
    state.counters["pixels/draw"] = static_cast<double>(r.LastDrawPixels());
    state.counters["triangles"] = static_cast<double>(indices.size() / 3);
}

// (c) Overlay text: 500 glyph quads from a 4444 font texture, blended, depth test ALWAYS.
void TextQuads(benchmark::State& state) {
    const int w = 640, h = 480;
    Screen screen(w, h);
    raster::Rasterizer r;
    raster::PipelineState s;
    raster::SetDefaultStates(s);
    s.viewport = {0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 1};
    OwnedTexture font(256, 256, Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 2);
    s.textures[0] = &font.view;
    // The quads lie at depth 0 and nothing is cleared between passes; with ALWAYS the old depth
    // values cannot reject them.
    s.renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_ALWAYS;
    s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
    s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    s.stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
    s.stageStates[0][D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
    s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    s.stageStates[0][D3DTSS_MINFILTER] = D3DTFN_LINEAR;
    s.stageStates[0][D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
    std::vector<D3DTLVERTEX> v;
    std::vector<WORD> idx;
    for (int g = 0; g < 500; ++g) {
        // 60 glyphs a row, 10.3 apart and 9 wide, so they do not overlap, and the last in a row
        // ends at 624.7, inside the 640 pixels. The fractional step makes glyphs start at
        // different places within a pixel.
        const float x = 8.0f + (g % 60) * 10.3f, y = 10.0f + (g / 60) * 15.0f, gw = 9.0f, gh = 13.0f;
        // The font is a 16 × 16 grid of cells, 16 texels a side. Glyph 17 takes u = 1/16, t =
        // 1/16, and after 256 glyphs the cells repeat.
        const float u = (g % 16) / 16.0f, t = ((g / 16) % 16) / 16.0f;
        // Index of the quad's first vertex, taken before the four are added; 500 quads end at
        // index 1999.
        const WORD b = static_cast<WORD>(v.size());
        v.push_back({x, y, 0, 1, 0xFFFFFFFF, 0, u, t});
        v.push_back({x + gw, y, 0, 1, 0xFFFFFFFF, 0, u + 1 / 16.0f, t});
        v.push_back({x, y + gh, 0, 1, 0xFFFFFFFF, 0, u, t + 1 / 16.0f});
        v.push_back({x + gw, y + gh, 0, 1, 0xFFFFFFFF, 0, u + 1 / 16.0f, t + 1 / 16.0f});
        idx.insert(idx.end(), {b, static_cast<WORD>(b + 1), static_cast<WORD>(b + 2), static_cast<WORD>(b + 1),
                               static_cast<WORD>(b + 3), static_cast<WORD>(b + 2)});
    }
    long long pixels = 0;
    for (auto _ : state) {
        r.Draw(s, screen.target, D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v.data(), static_cast<DWORD>(v.size()),
               idx.data(), static_cast<DWORD>(idx.size()));
        pixels += r.LastDrawPixels();
    }
    state.SetItemsProcessed(pixels);
    state.counters["pixels/draw"] = static_cast<double>(r.LastDrawPixels());
}

}  // namespace

// UseRealTime bases the rates on elapsed time rather than on the CPU time of the benchmark's own
// thread.
BENCHMARK(BumpQuad)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BumpQuad565)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SmallTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TextQuads)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Fixed iteration counts for instruction counting under callgrind.
BENCHMARK(BumpQuad)->Name("BumpQuad_Fixed")->Args({640, 480})->Iterations(2);
// Set-up is the same in both runs and cancels in the difference, which leaves four draws.
BENCHMARK(BumpQuad)->Name("BumpQuad_Fixed")->Args({640, 480})->Iterations(6);
BENCHMARK(BumpQuad565)->Name("BumpQuad565_Fixed")->Args({640, 480})->Iterations(2);
BENCHMARK(BumpQuad565)->Name("BumpQuad565_Fixed")->Args({640, 480})->Iterations(6);
BENCHMARK(SmallTriangles)->Name("SmallTriangles_Fixed")->Iterations(2);
BENCHMARK(SmallTriangles)->Name("SmallTriangles_Fixed")->Iterations(6);
BENCHMARK(TextQuads)->Name("TextQuads_Fixed")->Iterations(4);
// Eight more passes than the run above, 4000 glyph quads.
BENCHMARK(TextQuads)->Name("TextQuads_Fixed")->Iterations(12);
