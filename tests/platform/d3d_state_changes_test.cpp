// The device derives its fixed-function key and values, takes its texture views and has a span program compiled
// only when something they depend on changed; the pictures follow every change.
#include <functional>
#include <vector>

#include "platform/d3d/direct3d.h"
#include "tests/platform/platform_fixture.h"

namespace {

class StateChanges : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        dd = CreateDirectDraw();
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);
        target = Make(dd, 8, 8, Rgb(32, 0xFF0000, 0xFF00, 0xFF),
                      DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DTnLHalDevice, target, &device), DD_OK);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    }
    void TearDown() override {
        for (IDirectDrawSurface7* t : textures) t->Release();
        if (device) device->Release();
        if (target) target->Release();
        if (d3d) d3d->Release();
        if (dd) dd->Release();
        PlatformTest::TearDown();
    }

    d3d::Device::Counters Counters() const { return static_cast<d3d::Device*>(device)->CountersForTests(); }

    // A one-texel 32-bit texture of that colour, released with the fixture.
    IDirectDrawSurface7* Texture(DWORD colour, DWORD caps = DDSCAPS_SYSTEMMEMORY) {
        IDirectDrawSurface7* t = Make(dd, 1, 1, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), DDSCAPS_TEXTURE | caps);
        EXPECT_NE(t, nullptr);
        if (!(caps & DDSCAPS_ALLOCONLOAD)) Paint(t, colour);
        textures.push_back(t);
        return t;
    }
    static void Paint(IDirectDrawSurface7* t, DWORD colour) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof(d);
        ASSERT_EQ(t->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        *static_cast<DWORD*>(d.lpSurface) = colour;
        t->Unlock(nullptr);
    }

    // A pretransformed quad over the target, white, drawn as a strip.
    void Draw() {
        const D3DTLVERTEX q[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                  {8, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
                                  {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1},
                                  {8, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1, 1}};
        ASSERT_EQ(device->BeginScene(), DD_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, const_cast<D3DTLVERTEX*>(q), 4, 0),
                  DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
    }
    DWORD Shown() { return Pixel32(target, 3, 3) & 0xFFFFFF; }

    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = nullptr;
    std::vector<IDirectDrawSurface7*> textures;
};

// What a step is expected to redo: derive the states, take the texture views, compile a span program.
struct Redone {
    int derivations, textureViews, programs;
};

}  // namespace

TEST_F(StateChanges, EachChangeIsTakenOnceAndNothingElseIsRedone) {
    IDirectDrawSurface7* red = Texture(0xFFFF0000);
    IDirectDrawSurface7* green = Texture(0xFF00FF00);
    device->SetTexture(0, red);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFFFFFFFF);
    Draw();
    EXPECT_EQ(Shown(), 0xFF0000u);
    D3DMATRIX turned{};
    turned._12 = 1, turned._21 = -1, turned._33 = turned._44 = 1;
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dvDirection = {0, 0, 1};
    struct Step {
        const char* name;
        std::function<void()> change;
        Redone redone;
        DWORD shown;
    } steps[] = {
        {"nothing", [] {}, {0, 0, 0}, 0xFF0000},
        {"the texture factor",
         [&] { device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFF808080); },
         {1, 0, 1},
         0x800000},
        {"the texture factor, set to what it is",
         [&] { device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFF808080); },
         {1, 0, 0},
         0x800000},
        // Transforms, the material and the lights feed the vertex stage: derived again, no new span program,
        // except for the number of lights, which is part of the key.
        {"the world matrix", [&] { device->SetTransform(D3DTRANSFORMSTATE_WORLD, &turned); }, {1, 0, 0}, 0x800000},
        {"a light enabled", [&] { device->SetLight(0, &light), device->LightEnable(0, TRUE); }, {1, 0, 1}, 0x800000},
        {"the light turned",
         [&] {
             light.dvDirection = {0, 1, 0};
             device->SetLight(0, &light);
         },
         {1, 0, 0},
         0x800000},
        {"the material",
         [&] {
             D3DMATERIAL7 m{};
             device->SetMaterial(&m);
         },
         {1, 0, 0},
         0x800000},
        {"the texture", [&] { device->SetTexture(0, green); }, {0, 1, 1}, 0x008000},
        {"the texture, set again", [&] { device->SetTexture(0, green); }, {0, 0, 0}, 0x008000},
        // The views show the texture's memory: new texels need nothing redone.
        {"the texels", [&] { Paint(green, 0xFF0000FF); }, {0, 0, 0}, 0x000080},
        {"a stage operation",
         [&] { device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1); },
         {1, 0, 1},
         0x0000FF},
        {"no texture", [&] { device->SetTexture(0, nullptr); }, {1, 1, 1}, 0xFFFFFF},  // its class is in the key
    };
    for (const Step& step : steps) {
        const d3d::Device::Counters before = Counters();
        step.change();
        Draw();
        const d3d::Device::Counters after = Counters();
        EXPECT_EQ(after.derivations - before.derivations, step.redone.derivations) << step.name << ": derivations";
        EXPECT_EQ(after.textureViews - before.textureViews, step.redone.textureViews) << step.name << ": views";
        EXPECT_EQ(after.programs - before.programs, step.redone.programs) << step.name << ": span programs";
        EXPECT_EQ(Shown(), step.shown) << step.name;
    }
}

// A texture whose memory comes only with its first load: the views follow it without another SetTexture.
TEST_F(StateChanges, TextureMemoryThatMovesIsTakenAgain) {
    IDirectDrawSurface7* later = Texture(0, DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD);
    IDirectDrawSurface7* source = Texture(0xFF0000FF);
    device->SetTexture(0, later);
    Draw();
    EXPECT_EQ(Shown(), 0xFFFFFFu) << "no memory yet: no texture";
    const d3d::Device::Counters before = Counters();
    ASSERT_EQ(device->Load(later, nullptr, source, nullptr, 0), DD_OK);
    Draw();
    EXPECT_EQ(Shown(), 0x0000FFu);
    EXPECT_EQ(Counters().textureViews - before.textureViews, 1);
}

// The fused span shaders take only the states their allow-list names; anything else draws through the general
// shaders, with the same picture.
TEST_F(StateChanges, AStateTheFusedShadersDoNotKnowTakesTheGeneralPath) {
    IDirectDrawSurface7* texture = Texture(0xFF4080C0);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    auto path = [&] { return static_cast<d3d::Device*>(device)->LastSpanPathForTests(); };
    Draw();
    const raster::SpanPath fused = path();
    const DWORD picture = Shown();
    if (fused == raster::SpanPath::General) GTEST_SKIP() << "no fused shaders on this processor";
    EXPECT_EQ(fused, raster::SpanPath::SingleTexture);
    struct Case {
        const char* name;
        D3DRENDERSTATETYPE state;
        DWORD value, restore;
    } cases[] = {
        {"fog", D3DRENDERSTATE_FOGENABLE, TRUE, FALSE},
        {"stencil", D3DRENDERSTATE_STENCILENABLE, TRUE, FALSE},  // no stencil buffer: no effect
        {"alpha test passing all", D3DRENDERSTATE_ALPHAFUNC, D3DCMP_ALWAYS, D3DCMP_ALWAYS},
    };
    for (const Case& c : cases) {
        device->SetRenderState(c.state, c.value);
        Draw();
        if (c.state == D3DRENDERSTATE_ALPHAFUNC)
            EXPECT_EQ(path(), fused) << c.name << ": a test that passes all is no test";
        else
            EXPECT_EQ(path(), raster::SpanPath::General) << c.name;
        device->SetRenderState(c.state, c.restore);
    }
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);  // pretransformed: unused
    Draw();
    EXPECT_EQ(path(), raster::SpanPath::General) << "texture coordinate generation";
    EXPECT_EQ(Shown(), picture) << "the general shaders draw the same";
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    Draw();
    EXPECT_EQ(path(), fused);
}
