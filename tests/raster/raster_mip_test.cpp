// Mipmap level selection per pixel: a texture whose every level is one flat colour, drawn on a tilted plane
// and on a thin strip, must show at each pixel the level computed from that pixel's own derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/raster/raster_test_util.h"

using namespace rtest;

namespace {

constexpr int kLevels = 9;  // 256 × 256 down to 1 × 1

uint32_t LevelColour(int level) {
    const uint32_t r = 20 + 28 * level, g = 255 - 28 * level, b = (level % 2) ? 200 : 30;
    return (r << 16) | (g << 8) | b;
}

struct MipChain {
    std::vector<std::vector<uint32_t>> memory;
    raster::TextureView view;
    MipChain() {
        const DDPIXELFORMAT f = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
        for (int i = 0; i < kLevels; ++i) {
            const int size = 256 >> i;
            memory.emplace_back(static_cast<size_t>(size) * size, LevelColour(i));
            raster::SurfaceView& l = view.levels[i];
            l.bits = reinterpret_cast<BYTE*>(memory.back().data());
            l.width = l.height = size;
            l.pitch = 4 * size;
            l.format = f;
        }
        view.levelCount = kLevels;
    }
};

// A plane on screen given by linear functions of the pixel position: 1/w, u/w and v/w.
struct Plane {
    double r0, rx, ry;  // 1/w = r0 + rx·x + ry·y
    double u0, ux, uy;  // u/w
    double v0, vx, vy;  // v/w
    double Rhw(double x, double y) const { return r0 + rx * x + ry * y; }
    double U(double x, double y) const { return (u0 + ux * x + uy * y) / Rhw(x, y); }
    double V(double x, double y) const { return (v0 + vx * x + vy * y) / Rhw(x, y); }
    // The level of detail at pixel (x, y) for a 256 × 256 top level.
    double Lod(double x, double y) const {
        const double rhw = Rhw(x, y), u = U(x, y), v = V(x, y);
        const double dudx = (ux - u * rx) / rhw * 256, dudy = (uy - u * ry) / rhw * 256;
        const double dvdx = (vx - v * rx) / rhw * 256, dvdy = (vy - v * ry) / rhw * 256;
        return 0.5 * std::log2(std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy));
    }
};

// Draws the rectangle [x0, x1] × [y0, y1] of the plane as a strip of two triangles: both lie in the plane,
// so the split must not show.
void DrawPlane(raster::Rasterizer& r, const raster::PipelineState& s, const raster::RenderTarget& t, const Plane& p,
               float x0, float y0, float x1, float y1) {
    auto vertex = [&](float x, float y) {
        const double rhw = p.Rhw(x, y);
        return TLVertex{x,
                        y,
                        0.5f,
                        static_cast<float>(rhw),
                        0xFFFFFFFF,
                        0,
                        static_cast<float>(p.U(x, y)),
                        static_cast<float>(p.V(x, y))};
    };
    const TLVertex v[4] = {vertex(x0, y0), vertex(x1, y0), vertex(x0, y1), vertex(x1, y1)};
    ASSERT_EQ(r.Draw(s, t, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, nullptr, 0), DD_OK);
}

// Expected colour of a pixel at level of detail `lod`, or false when the pixel lies too close to a level
// boundary for single-precision arithmetic to be held to one side.
bool Expected(double lod, DWORD mip, uint32_t& colour) {
    if (lod <= 0.0) {
        colour = LevelColour(0);
        return lod < -0.01;
    }
    if (mip == D3DTFP_POINT) {
        const double nearest = std::floor(lod + 0.5);
        if (std::fabs(lod + 0.5 - nearest) < 0.01) return false;
        colour = LevelColour(std::min<int>(static_cast<int>(nearest), kLevels - 1));
        return true;
    }
    const int l0 = std::min<int>(static_cast<int>(lod), kLevels - 1);
    const double f = l0 < kLevels - 1 ? lod - l0 : 0.0;
    const uint32_t a = LevelColour(l0), b = LevelColour(std::min(l0 + 1, kLevels - 1));
    colour = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double c = ((a >> shift) & 255) * (1 - f) + ((b >> shift) & 255) * f;
        colour |= static_cast<uint32_t>(std::lround(c)) << shift;
    }
    return true;
}

struct PlaneCase {
    const char* name;
    Plane plane;
    float x0, y0, x1, y1;
};

}  // namespace

TEST(RasterMip, EveryPixelTakesTheLevelOfItsOwnDerivatives) {
    const MipChain chain;
    const PlaneCase cases[] = {
        // Tilted away from the viewer downwards and to the right: level boundaries run diagonally.
        {"tilted plane", {1.0, -0.0015, -0.0065, 0.0, 0.002, 0.0, 0.0, 0.0, 0.002}, 0, 0, 96, 128},
        // Two rows whose footprint grows along x: a batch running from the end of one row into the next
        // would carry the far end's level to the near end.
        {"thin strip", {1.0, -0.0078, 0.0, 0.0, 0.004, 0.0, 0.0, 0.0, 0.004}, 0, 40, 120, 42},
        // One row on its own.
        {"single row", {0.05, 0.0079, 0.0, 0.0, 0.004, 0.0, 0.0, 0.0, 0.004}, 0, 90, 120, 91},
    };
    for (DWORD mip : {D3DTFP_POINT, D3DTFP_LINEAR}) {
        for (const PlaneCase& c : cases) {
            Canvas canvas(128, 128);
            canvas.Fill(0xFF000000);
            raster::Rasterizer r;
            auto s = MakeState(128, 128);
            s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
            s.stageStates[0][D3DTSS_MAGFILTER] = D3DTFG_POINT;
            s.stageStates[0][D3DTSS_MINFILTER] = D3DTFN_POINT;
            s.stageStates[0][D3DTSS_MIPFILTER] = mip;
            s.textures[0] = &chain.view;
            DrawPlane(r, s, canvas.target, c.plane, c.x0, c.y0, c.x1, c.y1);
            int checked = 0, wrong = 0, levelsSeen = 0;
            uint32_t lastColour = 0;
            for (int y = static_cast<int>(c.y0); y < static_cast<int>(c.y1); ++y)
                for (int x = static_cast<int>(c.x0); x < static_cast<int>(c.x1); ++x) {
                    uint32_t expected;
                    if (!Expected(c.plane.Lod(x, y), mip, expected)) continue;
                    ++checked;
                    const uint32_t got = canvas.At(x, y) & 0xFFFFFF;
                    const int tolerance = mip == D3DTFP_LINEAR ? 3 : 0;
                    if (std::abs(R(got) - R(expected)) > tolerance || std::abs(G(got) - G(expected)) > tolerance ||
                        std::abs(B(got) - B(expected)) > tolerance) {
                        if (++wrong <= 5)
                            ADD_FAILURE() << c.name << " mip " << mip << ": pixel (" << x << ", " << y << ") lod "
                                          << c.plane.Lod(x, y) << " shows " << std::hex << got << " instead of "
                                          << expected << std::dec;
                    }
                    if (mip == D3DTFP_POINT && got != lastColour) {
                        ++levelsSeen;
                        lastColour = got;
                    }
                }
            EXPECT_EQ(wrong, 0) << c.name << " mip " << mip << ": " << wrong << " of " << checked << " pixels";
            EXPECT_GT(checked, (c.x1 - c.x0) * (c.y1 - c.y0) * 0.8) << c.name;
            if (mip == D3DTFP_POINT) {
                EXPECT_GE(levelsSeen, 3) << c.name << ": the case must span several levels";
            }
        }
    }
}
