// The hardware devices on the GPU: the back-end choice and caps, and the coherence of surface memory with the
// GPU's copies: what the GPU drew is what Lock, Blt and Load read; what the CPU wrote through Lock, Blt and Load
// is what the GPU draws on and samples; lost surfaces behave as on the software path; made and released again
// and again, nothing on the GPU is left behind.
#include <cstdlib>
#include <vector>

#include "platform/d3d/direct3d.h"
#include "platform/gl/gl_backend.h"
#include "tests/platform/platform_fixture.h"

namespace {

// Forced before any device is made: the renderer here is llvmpipe, which the automatic choice leaves alone.
const bool kForced = setenv("TORLITH_RENDERER", "opengl", 1) == 0;

class GpuDeviceTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_TRUE(kForced);
        if (!gl::Context().available) GTEST_SKIP() << "no OpenGL here: " << gl::Context().reason;
        dd = CreateDirectDraw();
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);
    }
    void TearDown() override {
        if (device) device->Release();
        for (IDirectDrawSurface7* s : surfaces) s->Release();
        if (d3d) d3d->Release();
        if (dd) dd->Release();
        PlatformTest::TearDown();
    }

    IDirectDrawSurface7* Keep(IDirectDrawSurface7* s) {
        EXPECT_NE(s, nullptr);
        surfaces.push_back(s);
        return s;
    }
    // A 32-bit video-memory target with a device of `guid` on it.
    IDirectDrawSurface7* Open(const GUID& guid = IID_IDirect3DHALDevice, DWORD size = 32) {
        IDirectDrawSurface7* target = Keep(Make(dd, size, size, Rgb(32, 0xFF0000, 0xFF00, 0xFF),
                                                DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY));
        EXPECT_EQ(d3d->CreateDevice(guid, target, &device), DD_OK);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        return target;
    }
    void Rect(float x0, float y0, float x1, float y1, DWORD colour) {
        D3DTLVERTEX v[4] = {{x0, y0, 0.5f, 1, colour, 0, 0, 0},
                            {x1, y0, 0.5f, 1, colour, 0, 1, 0},
                            {x0, y1, 0.5f, 1, colour, 0, 0, 1},
                            {x1, y1, 0.5f, 1, colour, 0, 1, 1}};
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
    }
    static void Poke(IDirectDrawSurface7* s, LONG x, LONG y, DWORD value) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof(d);
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        *reinterpret_cast<DWORD*>(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch + x * 4) = value;
        s->Unlock(nullptr);
    }

    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
    IDirect3DDevice7* device = nullptr;
    std::vector<IDirectDrawSurface7*> surfaces;
};

TEST_F(GpuDeviceTest, TheHardwareDevicesRunOnOpenGLAndTheOthersOnTheRasterizer) {
    struct Case {
        const GUID* guid;
        d3d::Backend backend;
    } cases[] = {{&IID_IDirect3DHALDevice, d3d::Backend::OpenGL},
                 {&IID_IDirect3DTnLHalDevice, d3d::Backend::OpenGL},
                 {&IID_IDirect3DRGBDevice, d3d::Backend::Software}};
    for (const Case& c : cases) {
        Open(*c.guid);
        EXPECT_EQ(dynamic_cast<d3d::Device*>(device)->BackendForTests(), c.backend);
        D3DDEVICEDESC7 caps{};
        ASSERT_EQ(device->GetCaps(&caps), DD_OK);
        // What the device says it does, its back end does: border addressing only where the GL has it.
        EXPECT_EQ((caps.dpcTriCaps.dwTextureAddressCaps & D3DPTADDRESSCAPS_BORDER) != 0,
                  c.backend == d3d::Backend::Software || gl::ContextAbilities().borderColour);
        device->Release();
        device = nullptr;
    }
}

TEST_F(GpuDeviceTest, LockAndBltReadWhatTheGpuDrew) {
    IDirectDrawSurface7* target = Open();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), DD_OK);
    Rect(8, 8, 24, 24, 0xFFC08040);
    EXPECT_EQ(Pixel32(target, 2, 2) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(Pixel32(target, 16, 16) & 0xFFFFFF, 0xC08040u);

    // Drawn again after the read: a Blt out of the target reads the new picture.
    Rect(0, 0, 12, 12, 0xFF00FF00);
    IDirectDrawSurface7* copy = Keep(Make(dd, 32, 32, Rgb(32, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_SYSTEMMEMORY));
    ASSERT_EQ(copy->Blt(nullptr, target, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Pixel32(copy, 4, 4) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel32(copy, 20, 20) & 0xFFFFFF, 0xC08040u);
}

TEST_F(GpuDeviceTest, TheCpusWritesToTheTargetAreDrawnOver) {
    IDirectDrawSurface7* target = Open();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), DD_OK);
    Rect(0, 0, 8, 8, 0xFFFFFFFF);
    Poke(target, 30, 30, 0x00ABCDEF);  // after a draw: the GPU's picture comes back first, then this
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0x00336699;
    RECT strip{0, 16, 32, 20};
    ASSERT_EQ(target->Blt(&strip, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    Rect(24, 0, 32, 8, 0xFFFF0000);
    EXPECT_EQ(Pixel32(target, 4, 4) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Pixel32(target, 30, 30) & 0xFFFFFF, 0xABCDEFu);
    EXPECT_EQ(Pixel32(target, 10, 18) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(Pixel32(target, 28, 4) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(GpuDeviceTest, ATextureWrittenAgainIsSampledAgain) {
    IDirectDrawSurface7* target = Open();
    IDirectDrawSurface7* texture =
        Keep(Make(dd, 4, 4, Rgb(16, 0xF800, 0x07E0, 0x001F), DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY));
    IDirectDrawSurface7* source =
        Keep(Make(dd, 4, 4, Rgb(16, 0xF800, 0x07E0, 0x001F), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY));
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ASSERT_EQ(device->SetTexture(0, texture), DD_OK);
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    // Through Load, then through Blt, then through Lock: each change is what the next draw samples.
    fx.dwFillColor = 0xF800;
    ASSERT_EQ(source->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    ASSERT_EQ(device->Load(texture, nullptr, source, nullptr, 0), DD_OK);
    Rect(0, 0, 32, 32, 0xFFFFFFFF);
    EXPECT_EQ(Pixel32(target, 16, 16) & 0xFFFFFF, 0xFF0000u);
    fx.dwFillColor = 0x07E0;
    ASSERT_EQ(texture->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    Rect(0, 0, 32, 32, 0xFFFFFFFF);
    EXPECT_EQ(Pixel32(target, 16, 16) & 0xFFFFFF, 0x00FF00u);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    ASSERT_EQ(texture->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) reinterpret_cast<WORD*>(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch)[x] = 0x001F;
    texture->Unlock(nullptr);
    Rect(0, 0, 32, 32, 0xFFFFFFFF);
    EXPECT_EQ(Pixel32(target, 16, 16) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(GpuDeviceTest, LostSurfacesRefuseDrawsUntilRestored) {
    IDirectDrawSurface7* target = Open();
    Rect(0, 0, 32, 32, 0xFF405060);
    ddraw::LoseAllSurfaces();
    EXPECT_EQ(target->IsLost(), DDERR_SURFACELOST);
    ASSERT_EQ(device->BeginScene(), DD_OK);
    D3DTLVERTEX v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                        {32, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                        {0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), DDERR_SURFACELOST);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), DDERR_SURFACELOST);
    ASSERT_EQ(device->EndScene(), DD_OK);
    ASSERT_EQ(target->Restore(), DD_OK);
    // As on the software path, the memory keeps the last picture; drawing goes on over it.
    EXPECT_EQ(Pixel32(target, 16, 16) & 0xFFFFFF, 0x405060u);
    Rect(0, 0, 16, 32, 0xFF00FF00);
    EXPECT_EQ(Pixel32(target, 8, 8) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel32(target, 24, 8) & 0xFFFFFF, 0x405060u);
}

TEST_F(GpuDeviceTest, DevicesMadeAndReleasedAgainLeaveNoGpuObjects) {
    auto round = [&] {
        IDirectDrawSurface7* target = Make(dd, 64, 48, Rgb(32, 0xFF0000, 0xFF00, 0xFF),
                                           DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
        IDirectDrawSurface7* texture =
            Make(dd, 8, 8, Rgb(16, 0xF800, 0x07E0, 0x001F), DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY);
        DDBLTFX fx{};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = 0xFFFF;
        ASSERT_EQ(texture->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DTnLHalDevice, target, &device), DD_OK);
        device->SetTexture(0, texture);
        Rect(0, 0, 64, 48, 0xFFFFFFFF);
        EXPECT_NE(Pixel32(target, 5, 5), 0u);
        device->Release();
        device = nullptr;
        texture->Release();
        target->Release();
    };
    round();
    const gl::ObjectCounts before = gl::CountObjects();
    for (int i = 0; i < 20; ++i) round();
    const gl::ObjectCounts after = gl::CountObjects();
    EXPECT_EQ(after.textures, before.textures);
    EXPECT_EQ(after.framebuffers, before.framebuffers);
    EXPECT_EQ(after.buffers, before.buffers);
    EXPECT_EQ(after.samplers, before.samplers);
    EXPECT_EQ(after.programsCompiled, before.programsCompiled);  // the same states link nothing new
}

}  // namespace
