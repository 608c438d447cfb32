// Held-back draws (opaque, LESSEQUAL, depth written) are shaded after a depth pass over all of them; the
// picture and the depth buffer must be exactly those of drawing in order, whatever the thread count, with
// triangles that cut through each other, coplanar ones (the last drawn wins under LESSEQUAL) and draws that
// cannot be held in between.
#include <gtest/gtest.h>

#include <vector>

#include "tests/raster/raster_test_util.h"

using namespace rtest;

namespace {

constexpr int kWidth = 96, kHeight = 72;

bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

struct Scene {
    bool target565 = false;
    bool blendBetween = false;  // an alpha-blended draw (never held) in the middle of the run
    bool otherDepth = false;    // the last draw goes to a second depth buffer
};

struct Result {
    std::vector<uint32_t> colour, depth, otherDepth;
};

// A lit, textured triangle in screen space with depths given per corner.
void Triangle(raster::Rasterizer& r, const raster::PipelineState& s, const raster::RenderTarget& t, const float* xyz,
              DWORD diffuse) {
    TLVertex v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], 1.0f, diffuse, 0, xyz[3 * i] / 37, xyz[3 * i + 1] / 29};
    ASSERT_EQ(r.Draw(s, t, D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, nullptr, 0), DD_OK);
}

class Drawing {
public:
    explicit Drawing(const Scene& scene)
        : scene_(scene), canvas_(kWidth, kHeight, 16, scene.target565), other_(kWidth, kHeight, 16, scene.target565) {
        canvas_.ClearDepth(1.0f);
        other_.ClearDepth(1.0f);
        if (!scene.target565) {
            canvas_.colourView.format = Rgb(32, 0xFF0000, 0xFF00, 0xFF);  // no alpha, as the screen
            canvas_.target.colour = canvas_.colourView;
        }
        canvas_.Fill(0x00102030);
        otherTarget_ = canvas_.target;  // the same colour, another depth buffer
        otherTarget_.depth = &other_.depthView;
        for (size_t i = 0; i < texture_.memory.size(); ++i)
            texture_.memory[i] = static_cast<uint8_t>(i * 41 + (i >> 6) * 13);
        state_ = MakeState(kWidth, kHeight);
        state_.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
        state_.renderStates[D3DRENDERSTATE_ZENABLE] = D3DZB_TRUE;
        state_.textures[0] = &texture_.view;
        state_.stageStates[0][D3DTSS_MINFILTER] = D3DTFN_LINEAR;
        state_.stageStates[0][D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
        state_.stageStates[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;  // the scene's form, which the fused shader takes
    }

    // Draws the scene; `flushEarly`: flush between draws as a surface access would.
    Result Draw(raster::Rasterizer& r, bool flushEarly) {
        // Two slanted triangles cutting through each other, a coplanar pair (the second must win), a far
        // triangle drawn last (mostly hidden) and one in front of everything.
        const float cut1[9] = {4, 4, 0.2f, 90, 10, 0.8f, 10, 68, 0.5f};
        const float cut2[9] = {88, 6, 0.3f, 30, 66, 0.7f, 6, 30, 0.25f};
        const float flat[9] = {20, 20, 0.4f, 80, 30, 0.4f, 40, 70, 0.4f};
        const float far[9] = {0, 0, 0.9f, 96, 0, 0.9f, 0, 72, 0.9f};
        const float near[9] = {50, 40, 0.1f, 70, 45, 0.15f, 55, 60, 0.12f};
        Triangle(r, state_, canvas_.target, cut1, 0xFFFF8040);
        Triangle(r, state_, canvas_.target, cut2, 0xFF40FF80);
        if (flushEarly) r.Flush();
        Triangle(r, state_, canvas_.target, flat, 0xFF8080FF);
        Triangle(r, state_, canvas_.target, flat, 0xFFFFFF00);
        if (scene_.blendBetween) {
            raster::PipelineState blend = state_;
            blend.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
            blend.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
            blend.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
            const float glass[9] = {10, 50, 0.35f, 70, 20, 0.35f, 90, 70, 0.35f};
            Triangle(r, blend, canvas_.target, glass, 0x80FFFFFF);
        }
        Triangle(r, state_, canvas_.target, far, 0xFF20A0A0);
        Triangle(r, state_, scene_.otherDepth ? otherTarget_ : canvas_.target, near, 0xFFA02020);
        r.Flush();
        return {canvas_.colour, canvas_.depth, other_.depth};
    }

    const Canvas& Target() const { return canvas_; }

private:
    Scene scene_;
    Canvas canvas_, other_;
    raster::RenderTarget otherTarget_;
    Texture texture_{32, 32, Rgb(16, 0xF800, 0x07E0, 0x001F), 64, 32};
    raster::PipelineState state_;
};

Result Render(const Scene& scene, bool deferral, int threads, bool flushEarly = false) {
    raster::Rasterizer r;
    r.SetThreadCount(threads);
    r.SetDeferral(deferral);
    Drawing d(scene);
    return d.Draw(r, flushEarly);
}

}  // namespace

TEST(RasterDeferral, HeldDrawsGiveThePictureOfDrawingInOrder) {
    const Scene scenes[] = {{}, {true}, {false, true}, {false, false, true}, {true, true, true}};
    for (const Scene& scene : scenes) {
        const Result expected = Render(scene, false, 1);
        for (int threads : {1, 2, 3})
            for (bool flushEarly : {false, true}) {
                const Result got = Render(scene, true, threads, flushEarly);
                SCOPED_TRACE(testing::Message()
                             << "565 " << scene.target565 << ", blend " << scene.blendBetween << ", other depth "
                             << scene.otherDepth << ", threads " << threads << ", early flush " << flushEarly);
                EXPECT_TRUE(got.colour == expected.colour);
                EXPECT_TRUE(got.depth == expected.depth);
                EXPECT_TRUE(got.otherDepth == expected.otherDepth);
            }
    }
}

TEST(RasterDeferral, DrawsWaitForTheFlushAndAClearComesAfterThem) {
    if (!HasAvx2()) GTEST_SKIP() << "draws are held only where the fused shaders run";
    raster::Rasterizer r;
    r.SetDeferral(true);
    Canvas canvas(16, 16, 16);
    canvas.colourView.format = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    canvas.target.colour = canvas.colourView;
    canvas.ClearDepth(1.0f);
    canvas.Fill(0);
    Texture white(8, 8, Rgb(16, 0xF800, 0x07E0, 0x001F), 16, 8);
    white.memory.assign(white.memory.size(), 0xFF);
    raster::PipelineState s = MakeState(16, 16);
    s.renderStates[D3DRENDERSTATE_ZENABLE] = D3DZB_TRUE;
    s.textures[0] = &white.view;
    s.stageStates[0][D3DTSS_MINFILTER] = D3DTFN_LINEAR;
    s.stageStates[0][D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
    s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    ASSERT_EQ(DrawRect(r, s, canvas.target, 0, 0, 16, 16, 0xFF00FF00), DD_OK);
    EXPECT_EQ(canvas.At(8, 8) & 0xFFFFFF, 0u) << "the draw was not held";
    // A clear of the colour alone: the held draw is shaded first, so its depth stays and the colour goes.
    D3DVIEWPORT7 all{0, 0, 16, 16, 0.0f, 1.0f};
    ASSERT_EQ(r.Clear(canvas.target, all, 0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), DD_OK);
    // A clear of the whole viewport is held in turn, until the next flush (done band by band with the draws).
    EXPECT_EQ(canvas.At(8, 8) & 0xFFFFFF, 0x00FF00u) << "the held draw was not shaded before the clear";
    raster::Rasterizer::FlushAll();
    EXPECT_EQ(canvas.At(8, 8) & 0xFFFFFF, 0x0000FFu);
    EXPECT_LT(reinterpret_cast<const uint16_t*>(canvas.depth.data())[8 * 16 + 8], 0xFFFFu)
        << "the held draw never wrote its depth";
    ASSERT_EQ(DrawRect(r, s, canvas.target, 0, 0, 16, 16, 0xFFFF0000, 0, 0, 1, 1, 0.25f), DD_OK);
    raster::Rasterizer::FlushAll();
    EXPECT_EQ(canvas.At(8, 8) & 0xFFFFFF, 0xFF0000u);
}

// A clear of the whole viewport is held with the draws after it and done by their bands: the rows no band covers
// (the draws' viewport is smaller), a draw in order after the held ones, and a second target whose draws cannot
// take the clear in give the picture of clearing first, whatever the number of threads.
TEST(RasterDeferral, AHeldClearGivesThePictureOfClearingFirst) {
    if (!HasAvx2()) GTEST_SKIP() << "draws are held only where the fused shaders run";
    struct Result {
        std::vector<uint32_t> colour, depth, other;
    };
    auto run = [](bool deferral, int threads) {
        raster::Rasterizer r;
        r.SetThreadCount(threads);
        r.SetDeferral(deferral);
        Canvas canvas(40, 70, 16), other(40, 70, 16);
        canvas.colourView.format = other.colourView.format = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
        canvas.target.colour = canvas.colourView;
        other.target.colour = other.colourView;
        canvas.Fill(0x123456);
        canvas.ClearDepth(0.0f);
        other.Fill(0x654321);
        other.ClearDepth(0.0f);
        Texture white(8, 8, Rgb(16, 0xF800, 0x07E0, 0x001F), 16, 8);
        white.memory.assign(white.memory.size(), 0xFF);
        raster::PipelineState s = MakeState(40, 70);
        s.renderStates[D3DRENDERSTATE_ZENABLE] = D3DZB_TRUE;
        s.textures[0] = &white.view;
        s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
        const D3DVIEWPORT7 all{0, 0, 40, 70, 0.0f, 1.0f};
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(r.Clear(canvas.target, all, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00102030, 1.0f, 0),
                      DD_OK);
            s.viewport = D3DVIEWPORT7{0, 20, 40, 30, 0.0f, 1.0f};
            EXPECT_EQ(DrawRect(r, s, canvas.target, 3, 18, 30, 45, 0xFF00FF00, 0, 0, 1, 1, 0.5f), DD_OK);
            EXPECT_EQ(DrawRect(r, s, canvas.target, 10, 25, 38, 52, 0xFFFF0000, 0, 0, 1, 1, 0.25f), DD_OK);
            s.renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_ALWAYS;  // drawn in order
            EXPECT_EQ(DrawRect(r, s, canvas.target, 0, 30, 12, 40, 0xFF0000FF, 0, 0, 1, 1, 0.75f), DD_OK);
            s.renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
            EXPECT_EQ(r.Clear(other.target, all, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00405060, 1.0f, 0),
                      DD_OK);
            s.viewport = all;
            EXPECT_EQ(DrawRect(r, s, canvas.target, 20, 0, 25, 70, 0xFFFFFF00, 0, 0, 1, 1, 0.5f), DD_OK);
            EXPECT_EQ(DrawRect(r, s, other.target, 5, 5, 15, 15, 0xFF00FFFF, 0, 0, 1, 1, 0.5f), DD_OK);
        }
        raster::Rasterizer::FlushAll();
        return Result{canvas.colour, canvas.depth, other.colour};
    };
    const Result expected = run(false, 1);
    for (int threads : {1, 2, 3}) {
        const Result got = run(true, threads);
        EXPECT_TRUE(got.colour == expected.colour) << threads << " threads";
        EXPECT_TRUE(got.depth == expected.depth) << threads << " threads";
        EXPECT_TRUE(got.other == expected.other) << threads << " threads";
    }
}
