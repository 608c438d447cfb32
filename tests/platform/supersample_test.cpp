// Supersampled render targets: a scene whose edge coverage is known resolves to the coverage of its samples;
// the program sees the sizes it asked for; Lock, Blt and Flip hand out the resolved picture and what a program
// writes through Lock reaches the samples.
#include <cmath>
#include <utility>
#include <vector>

#include "tests/platform/platform_fixture.h"

namespace {

class SupersampleTest : public PlatformTest {
protected:
    void Open(int samples) {
        UseMachine("supersample " + std::to_string(samples) + "\n");
        dd = CreateDirectDraw();
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);
    }
    void TearDown() override {
        if (d3d) d3d->Release();
        if (dd) dd->Release();
        PlatformTest::TearDown();
    }
    IDirectDrawSurface7* Target(DWORD width, DWORD height) {
        return Make(dd, width, height, Rgb(32, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    }
    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
};

struct Vertex {
    float x, y, z, rhw;
    DWORD colour;
};

// Where sample point (px, py) lies against the triangle, of either winding: 1 inside, -1 outside, 0 within
// `margin` pixels of an edge (set-up snaps vertices to 1/256 of a sample, which may move an edge that far).
int Side(const Vertex (&t)[3], double px, double py, double margin) {
    const double area = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
    int side = 1;
    for (int e = 0; e < 3; ++e) {
        const Vertex &a = t[e], &b = t[(e + 1) % 3];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const double distance = ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) / length * (area < 0 ? -1 : 1);
        if (distance < -margin) return -1;
        if (distance < margin) side = 0;
    }
    return side;
}

// The range of the blue channel a white triangle on black may resolve to at a pixel: its samples (n x n, evenly
// around the pixel's centre) inside, over n², rounded to nearest; samples on an edge may go either way.
std::pair<int, int> Expected(const Vertex (&t)[3], int x, int y, int n) {
    int inside = 0, edge = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int side = Side(t, x + (i + 0.5) / n - 0.5, y + (j + 0.5) / n - 0.5, 0.01);
            inside += side > 0;
            edge += side == 0;
        }
    const int whole = n * n;
    return {(inside * 255 + whole / 2) / whole, ((inside + edge) * 255 + whole / 2) / whole};
}

TEST_F(SupersampleTest, EdgesResolveToTheCoverageOfTheirSamples) {
    // A slanted edge, a thin sliver (a third of a pixel wide, missing most pixel centres) and a nearly flat one.
    const Vertex slanted[3] = {{2.3f, 1.2f, 0.5f, 1, ~0u}, {29.7f, 30.6f, 0.5f, 1, ~0u}, {29.7f, 1.2f, 0.5f, 1, ~0u}};
    const Vertex thin[3] = {{3.1f, 2.2f, 0.5f, 1, ~0u}, {3.43f, 29.7f, 0.5f, 1, ~0u}, {3.77f, 29.7f, 0.5f, 1, ~0u}};
    const Vertex flat[3] = {{1.2f, 10.1f, 0.5f, 1, ~0u}, {30.6f, 12.3f, 0.5f, 1, ~0u}, {30.6f, 10.1f, 0.5f, 1, ~0u}};
    for (int n : {1, 2, 4}) {
        Open(n);
        for (const auto* tri : {&slanted, &thin, &flat}) {
            SCOPED_TRACE(testing::Message() << n << " x " << n << " samples, triangle " << (*tri)[0].x);
            IDirectDrawSurface7* target = Target(32, 32);
            IDirect3DDevice7* device = nullptr;
            ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), DD_OK);
            device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
            ASSERT_EQ(device->BeginScene(), DD_OK);
            Vertex v[3] = {(*tri)[0], (*tri)[1], (*tri)[2]};
            ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, v, 3, 0), DD_OK);
            ASSERT_EQ(device->EndScene(), DD_OK);
            DDSURFACEDESC2 d{};
            d.dwSize = sizeof(d);
            ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
            EXPECT_EQ(d.dwWidth, 32u);  // the program's size, not the samples'
            int wrong = 0, partial = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const DWORD p =
                        *reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(d.lpSurface) + y * d.lPitch + x * 4);
                    const auto [low, high] = Expected(*tri, x, y, n);
                    const int got = static_cast<int>(p & 0xFF);
                    partial += got > 0 && got < 255;
                    if (got < low - 1 || got > high + 1) {
                        if (++wrong <= 3)
                            ADD_FAILURE()
                                << "pixel " << x << ", " << y << ": " << got << " for " << low << " ... " << high;
                    }
                }
            EXPECT_EQ(wrong, 0);
            if (n > 1) {
                EXPECT_GT(partial, 5) << "the edges take intermediate values";
            }
            target->Unlock(nullptr);
            device->Release();
            target->Release();
        }
        d3d->Release();
        dd->Release();
        d3d = nullptr;
        dd = nullptr;
    }
}

TEST_F(SupersampleTest, LockWritesReachTheSamplesAndCopiesResolve) {
    Open(4);
    IDirectDrawSurface7* target = Target(16, 8);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(target->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.dwWidth, 16u);
    EXPECT_EQ(desc.lPitch, 64);
    // A depth buffer attached takes the target's samples: the device draws with both.
    DDSURFACEDESC2 zd = ddtest::SurfaceDesc(16, 8, Rgb(0, 0, 0, 0), DDSCAPS_ZBUFFER);
    zd.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
    zd.ddpfPixelFormat.dwZBufferBitDepth = 16;
    zd.ddpfPixelFormat.dwZBitMask = 0xFFFF;
    IDirectDrawSurface7* z = nullptr;
    ASSERT_EQ(dd->CreateSurface(&zd, &z, nullptr), DD_OK);
    ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
    IDirect3DDevice7* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00204060, 1.0f, 0), DD_OK);

    // A pixel written through Lock is what every later read sees; pixels not written keep their samples.
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(*static_cast<DWORD*>(d.lpSurface) & 0xFFFFFF, 0x204060u);
    reinterpret_cast<DWORD*>(static_cast<BYTE*>(d.lpSurface) + 3 * d.lPitch)[5] = 0x00FF8000;
    target->Unlock(nullptr);
    EXPECT_EQ(Pixel32(target, 5, 3) & 0xFFFFFF, 0xFF8000u);
    EXPECT_EQ(Pixel32(target, 6, 3) & 0xFFFFFF, 0x204060u);
    // A colour fill covers every sample; a copy to a surface of pixels resolves.
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0x000000FF;
    RECT half{0, 0, 8, 8};
    ASSERT_EQ(target->Blt(&half, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    IDirectDrawSurface7* plain =
        Make(dd, 16, 8, Rgb(32, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(plain->Blt(nullptr, target, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Pixel32(plain, 7, 7) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Pixel32(plain, 8, 7) & 0xFFFFFF, 0x204060u);
    plain->Release();
    device->Release();
    z->Release();
    target->Release();
}

}  // namespace
