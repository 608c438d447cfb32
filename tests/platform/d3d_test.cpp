// The Direct3D stand-in: devices and formats, device creation, state, texture references, Load, and the
// whole set-up and release cycle without leaks.
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/platform_fixture.h"

namespace {

// These tests drive the Direct3D 7 interfaces the way a client would and judge them by return
// codes, pixels read back and reference counts. Open creates the DirectDraw object and queries the
// Direct3D interface from it. SetUp does this before each test, and TearDown releases the pair
// after the test has released its own surfaces and device. Target and Depth16 supply the render
// target and depth format that most devices here are built on. The toggle test is the exception:
// it drops the fixture's pair, calls Open itself in each round and leaves both pointers null.
class Direct3DTest : public PlatformTest {
protected:
    // Kept apart from SetUp so that the toggle test can rebuild the pair in each round. It
    // overwrites both pointers without releasing them, so the old objects must be released first.
    void Open() {
        dd = CreateDirectDraw();
        // The query hands out a reference of its own, which is why d3d and dd are released
        // separately. A failed ASSERT returns from Open only, not from its caller.
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);
    }
    void SetUp() override {
        PlatformTest::SetUp();
        Open();
    }
    // The null checks matter for the toggle test, which releases both objects itself and leaves
    // the pointers null. The base class comes last, the reverse of SetUp.
    void TearDown() override {
        if (d3d) d3d->Release();
        if (dd) dd->Release();
        PlatformTest::TearDown();
    }
    // The default caps include DDSCAPS_3DDEVICE, which CreateDevice demands of its target; a test
    // passes other caps to leave it out. The caller owns the returned surface and must release it.
    IDirectDrawSurface7* Target(DWORD width = 64, DWORD height = 64,
                                DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE) {
        return Make(dd, width, height, Rgb(32, 0xFF0000, 0xFF00, 0xFF), caps);
    }
    // A pure depth format: the mask 0xFFFF covers all 16 bits, and the zeroed structure leaves no
    // stencil bits.
    static DDPIXELFORMAT Depth16() {
        DDPIXELFORMAT z{};
        z.dwSize = sizeof(z);
        z.dwFlags = DDPF_ZBUFFER;
        z.dwZBufferBitDepth = 16;
        z.dwZBitMask = 0xFFFF;
        return z;
    }
    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
};

TEST_F(Direct3DTest, DevicesAndDepthFormatsAreEnumeratedAsDescribed) {
    // Holds copies of the values, so the checks made after the enumeration do not depend on
    // pointers that were handed to the callback.
    struct Seen {
        std::string name;
        GUID guid;
        DWORD devCaps;
    };
    std::vector<Seen> devices;
    // The lambda captures nothing, so it converts to the plain function pointer the API takes; the
    // vector therefore travels through the context argument. Returning DDENUMRET_OK asks for the
    // next device.
    auto collect = [](LPSTR, LPSTR name, D3DDEVICEDESC7* desc, LPVOID context) -> HRESULT {
        static_cast<std::vector<Seen>*>(context)->push_back({name, desc->deviceGUID, desc->dwDevCaps});
        return DDENUMRET_OK;
    };
    ASSERT_EQ(d3d->EnumDevices(collect, &devices), DD_OK);
    // This is an ASSERT because the lines below index up to devices[2], which would be out of
    // bounds in a shorter list.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "RGB Emulation");
    EXPECT_EQ(devices[1].guid, IID_IDirect3DHALDevice);
    EXPECT_EQ(devices[2].name, "Direct3D T&L HAL");
    EXPECT_TRUE(devices[2].devCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);

    std::vector<DDPIXELFORMAT> formats;
    auto depth = [](DDPIXELFORMAT* f, LPVOID context) -> HRESULT {
        static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*f);
        return DDENUMRET_OK;
    };
    ASSERT_EQ(d3d->EnumZBufferFormats(IID_IDirect3DHALDevice, depth, &formats), DD_OK);
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_EQ(formats[0].dwZBufferBitDepth, 16u);
    // The bit depth of a combined format counts the stencil bits as well: 32 in total less 8 for
    // stencil leaves 24 for depth.
    EXPECT_EQ(formats[3].dwFlags, DDPF_ZBUFFER | DDPF_STENCILBUFFER);
    EXPECT_EQ(formats[3].dwZBufferBitDepth, 32u);
    EXPECT_EQ(formats[3].dwStencilBitDepth, 8u);
    // The same GUID is refused by CreateDevice in the next test, so listing formats and creating a
    // device agree on which devices exist.
    EXPECT_EQ(d3d->EnumZBufferFormats(IID_IDirect3DRefDevice, depth, &formats), DDERR_INVALIDPARAMS);
}

TEST_F(Direct3DTest, DeviceCreationChecksGuidAndTarget) {
    IDirectDrawSurface7* plain = Target(64, 64, DDSCAPS_OFFSCREENPLAIN);
    IDirectDrawSurface7* target = Target();
    IDirect3DDevice7* device = nullptr;
    // Each of the two refusals has one cause only. Here the GUID is good and the surface lacks
    // DDSCAPS_3DDEVICE; in the next call the surface is good and the GUID is not.
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, plain, &device), DDERR_INVALIDCAPS);
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DRefDevice, target, &device), DDERR_INVALIDPARAMS);
    // Neither failed call may leave a pointer behind, or a caller that tests for null would use a
    // device that was never made.
    EXPECT_EQ(device, nullptr);
    IDirectDrawSurface7* z = Make(dd, 64, 64, Depth16(), DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY);
    // The depth buffer is attached before the device is created, because the starting value of
    // ZENABLE depends on whether the target has one at that moment.
    ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DTnLHalDevice, target, &device), DD_OK);
    DWORD value = 0;
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_ZENABLE, &value), DD_OK);
    EXPECT_EQ(value, static_cast<DWORD>(D3DZB_TRUE));
    D3DVIEWPORT7 vp{};
    ASSERT_EQ(device->GetViewport(&vp), DD_OK);
    // Nothing has set a viewport yet, so this is the default one, which spans the 64-pixel target.
    EXPECT_EQ(vp.dwWidth, 64u);
    D3DDEVICEDESC7 caps{};
    ASSERT_EQ(device->GetCaps(&caps), DD_OK);
    EXPECT_EQ(caps.deviceGUID, IID_IDirect3DTnLHalDevice);

    // Clear reaches the target and the attached depth buffer.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00336699, 1.0f, 0), DD_OK);
    // The mask drops the top byte, which the 32-bit format has no channel for. The two opposite
    // corners together show that a clear without rectangles covers the whole target.
    EXPECT_EQ(Pixel32(target, 0, 0) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(Pixel32(target, 63, 63) & 0xFFFFFF, 0x336699u);

    device->Release();
    // The attachment holds its own reference to the depth buffer, so it is undone before the test
    // gives up its own. The device goes first, since it still uses both surfaces.
    target->DeleteAttachedSurface(0, z);
    for (IDirectDrawSurface7* s : {plain, target, z}) s->Release();
}

TEST_F(Direct3DTest, StatesAreStoredAndRangeChecked) {
    IDirectDrawSurface7* target = Target();
    IDirect3DDevice7* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
    DWORD v = 0;
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_CULLMODE, &v), DD_OK);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_NONE));
    // What is refused here is the number of the state, not the value given to it.
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(D3DRENDERSTATE_COUNT), 1), DDERR_INVALIDPARAMS);
    // Stages run from 0 to 7, so 7 is the last one accepted and 8, tried below, is the first one
    // refused.
    ASSERT_EQ(device->SetTextureStageState(7, D3DTSS_COLOROP, D3DTOP_ADD), DD_OK);
    ASSERT_EQ(device->GetTextureStageState(7, D3DTSS_COLOROP, &v), DD_OK);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_ADD));
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), DDERR_INVALIDPARAMS);
    // ADDRESS is shorthand for both directions: setting it must write ADDRESSU and ADDRESSV, and
    // the V half is read back to show this.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP), DD_OK);
    ASSERT_EQ(device->GetTextureStageState(0, D3DTSS_ADDRESSV, &v), DD_OK);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_CLAMP));

    // Scales x by 2 and moves it by 5. Vectors are rows here, so the translation sits in the
    // fourth row.
    D3DMATRIX m{};
    m._11 = 2.0f;
    m._22 = m._33 = m._44 = 1.0f;
    m._41 = 5.0f;
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m), DD_OK);
    // Multiplying the stored matrix by itself gives _11 = 2 × 2 = 4 and _41 = 5 × 2 + 5 = 15. A
    // call that replaced the matrix instead would leave 2 and 5.
    ASSERT_EQ(device->MultiplyTransform(D3DTRANSFORMSTATE_WORLD, &m), DD_OK);
    D3DMATRIX got{};
    ASSERT_EQ(device->GetTransform(D3DTRANSFORMSTATE_WORLD, &got), DD_OK);
    EXPECT_FLOAT_EQ(got._11, 4.0f);
    EXPECT_FLOAT_EQ(got._41, 15.0f);  // (5, 0, 0, 1) × m
    EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(99), &m), DDERR_INVALIDPARAMS);

    // The viewport must lie within the 64 by 64 target. 8 + 56 = 64 just touches the edge and is
    // accepted; a width of 57 ends at 65 and is refused.
    D3DVIEWPORT7 vp{8, 8, 56, 56, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&vp), DD_OK);
    vp.dwWidth = 57;
    EXPECT_EQ(device->SetViewport(&vp), DDERR_INVALIDPARAMS);

    D3DLIGHT7 light{};
    // Light 0 has been neither set nor enabled, so there is nothing to return.
    EXPECT_EQ(device->GetLight(0, &light), DDERR_INVALIDPARAMS);
    // Enabling a light that was never set creates it with default values, which is why GetLight
    // succeeds for index 3 and reports a directional light.
    ASSERT_EQ(device->LightEnable(3, TRUE), DD_OK);
    ASSERT_EQ(device->GetLight(3, &light), DD_OK);
    EXPECT_EQ(light.dltType, D3DLIGHT_DIRECTIONAL);
    BOOL on = FALSE;
    ASSERT_EQ(device->GetLightEnable(3, &on), DD_OK);
    EXPECT_TRUE(on);
    // The other fields still hold the valid defaults just read, so the type alone causes the
    // refusal.
    light.dltType = static_cast<D3DLIGHTTYPE>(9);
    EXPECT_EQ(device->SetLight(0, &light), DDERR_INVALIDPARAMS);

    // Scenes must pair up and cannot nest. The refused second BeginScene leaves the first scene
    // open, so the EndScene after it still succeeds.
    EXPECT_EQ(device->EndScene(), DDERR_GENERIC);
    ASSERT_EQ(device->BeginScene(), DD_OK);
    EXPECT_EQ(device->BeginScene(), DDERR_GENERIC);
    ASSERT_EQ(device->EndScene(), DD_OK);

    device->Release();
    target->Release();
}

// Follows one texture through binding, reading back, unbinding and the device's release by the
// counts that AddRef and Release return, then checks that ValidateDevice judges the stage settings
// by what this kind of device can do.
TEST_F(Direct3DTest, TexturesAreHeldWhileSetAndValidationFollowsTheCaps) {
    IDirectDrawSurface7* target = Target();
    IDirect3DDevice7* device = nullptr;
    // The software device is chosen on purpose: the last validation below relies on its lack of
    // bump mapping.
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device), DD_OK);
    IDirectDrawSurface7* texture =
        Make(dd, 16, 16, Rgb(16, 0xF800, 0x07E0, 0x001F), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(device->SetTexture(0, texture), DD_OK);
    EXPECT_EQ(texture->AddRef(), 3u);  // ours, the device's, this one
    texture->Release();
    IDirectDrawSurface7* got = nullptr;
    ASSERT_EQ(device->GetTexture(0, &got), DD_OK);
    EXPECT_EQ(got, texture);
    // GetTexture adds a reference for the caller, making three; giving it back leaves the test's
    // own and the device's.
    EXPECT_EQ(got->Release(), 2u);
    EXPECT_EQ(device->SetTexture(0, target), DDERR_INVALIDPARAMS);  // not a texture
    ASSERT_EQ(device->SetTexture(0, nullptr), DD_OK);
    // Two means the test's own reference and this one, so unbinding has dropped the device's.
    EXPECT_EQ(texture->AddRef(), 2u);
    texture->Release();
    ASSERT_EQ(device->SetTexture(1, texture), DD_OK);  // released with the device

    // Starts at 7 so that the 1 expected below can only have been written by the call.
    DWORD passes = 7;
    ASSERT_EQ(device->ValidateDevice(&passes), DD_OK);
    EXPECT_EQ(passes, 1u);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    // The alpha operation is a plain one, so that the error can only come from the colour
    // operation of this stage.
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    EXPECT_EQ(device->ValidateDevice(&passes),
              D3DERR_UNSUPPORTEDCOLOROPERATION);  // software emulation has no bump mapping
    device->Release();
    // Zero shows that releasing the device also dropped the reference it held through stage 1,
    // where the texture was still bound.
    EXPECT_EQ(texture->Release(), 0u);
    target->Release();
}

// Covers three rules of Load: it copies a whole mip chain along with the palette, it refuses a
// source of another pixel format, and it keeps the faces of a cube map apart.
TEST_F(Direct3DTest, LoadCopiesEveryLevelAndFaceWithThePalette) {
    IDirectDrawSurface7* target = Target();
    IDirect3DDevice7* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
    DDPIXELFORMAT pal8{};
    pal8.dwSize = sizeof(pal8);
    pal8.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    pal8.dwRGBBitCount = 8;
    // No level count is given, so the chain's length follows from the size: 32x16, 16x8, 8x4, 4x2
    // and 2x1, stopping once the shorter side is 1.
    const DWORD mip = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    IDirectDrawSurface7* src = Make(dd, 32, 16, pal8, mip | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* dst = Make(dd, 32, 16, pal8, mip | DDSCAPS_ALLOCONLOAD | DDSCAPS_VIDEOMEMORY);
    ASSERT_TRUE(src && dst);
    // Every entry is the same, so whichever entry is read from the destination's palette later
    // must have a red of 9.
    std::vector<PALETTEENTRY> entries(256, PALETTEENTRY{9, 8, 7, 0});
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT, entries.data(), &palette, nullptr), DD_OK);
    src->SetPalette(palette);
    // The surface keeps its own reference to the palette, so the test can drop its own at once.
    palette->Release();

    // Level k is filled with the value k + 1.
    auto levels = [](IDirectDrawSurface7* top, auto visit) {
        IDirectDrawSurface7* level = top;
        // The extra reference lets the loop release every level in the same way, the top included,
        // without using up the caller's reference.
        level->AddRef();
        for (int k = 0; level; ++k) {
            visit(level, k);
            DDSCAPS2 next{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
            IDirectDrawSurface7* child = nullptr;
            // The child is fetched before its parent is released, and comes with a reference that
            // the next round gives back. At the last level the call finds nothing, child stays
            // null and the loop ends.
            level->GetAttachedSurface(&next, &child);
            level->Release();
            level = child;
        }
    };
    levels(src, [](IDirectDrawSurface7* s, int k) {
        DDBLTFX fx{};
        fx.dwSize = sizeof(fx);
        // On an 8-bit surface the fill colour is a palette index. Starting at 1 keeps level 0
        // distinct from zeroed memory, and different values expose levels that were mixed up.
        fx.dwFillColor = static_cast<DWORD>(k + 1);
        ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    });
    // Taken after both chains exist, so any drop in free memory comes from Load and not from
    // creating the surfaces.
    const DWORD before = FreeVideo(dd);
    ASSERT_EQ(device->Load(dst, nullptr, src, nullptr, 0), DD_OK);
    EXPECT_LT(FreeVideo(dd), before);  // the memory came with the load
    int count = 0;
    levels(dst, [&count](IDirectDrawSurface7* s, int k) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof(d);
        ASSERT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
        // Rows are lPitch bytes apart, which may be more than the width. At one byte per pixel,
        // the last pixel of the 32x16 level is at 15 × lPitch + 31.
        const BYTE* last = static_cast<const BYTE*>(d.lpSurface) + (d.dwHeight - 1) * d.lPitch + d.dwWidth - 1;
        EXPECT_EQ(*static_cast<const BYTE*>(d.lpSurface), k + 1);
        EXPECT_EQ(*last, k + 1);
        s->Unlock(nullptr);
        ++count;
    });
    EXPECT_EQ(count, 5);  // 32x16 down to 2x1
    IDirectDrawPalette* carried = nullptr;
    // The destination was never given a palette, so the one found here was attached by Load.
    ASSERT_EQ(dst->GetPalette(&carried), DD_OK);
    PALETTEENTRY e{};
    carried->GetEntries(0, 200, 1, &e);
    EXPECT_EQ(e.peRed, 9);
    carried->Release();

    IDirectDrawSurface7* other =
        Make(dd, 32, 16, Rgb(16, 0xF800, 0x07E0, 0x001F), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    // Load copies and does not convert: a 16-bit destination cannot take 8-bit palettised pixels.
    EXPECT_EQ(device->Load(other, nullptr, src, nullptr, 0), DDERR_INVALIDPIXELFORMAT);

    // Cube maps: every face of the source reaches the same face of the destination.
    const DDPIXELFORMAT x888 = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface7* cubeSrc = Make(dd, 8, 8, x888, DDSCAPS_TEXTURE | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY,
                                        nullptr, DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES);
    IDirectDrawSurface7* cubeDst = Make(dd, 8, 8, x888, DDSCAPS_TEXTURE | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY,
                                        nullptr, DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES);
    ASSERT_TRUE(cubeSrc && cubeDst);
    // The same caps pick out the negative z face in both cubes, so the pixel check compares like
    // with like.
    DDSCAPS2 negZ{DDSCAPS_TEXTURE, DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_NEGATIVEZ, 0, 0};
    IDirectDrawSurface7* face = nullptr;
    ASSERT_EQ(cubeSrc->GetAttachedSurface(&negZ, &face), DD_OK);
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0x00ABCDEF;
    // Only this face is filled, so its colour in the destination shows that the faces were not
    // swapped.
    face->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
    face->Release();
    // For cube maps the last argument names the faces to load.
    ASSERT_EQ(device->Load(cubeDst, nullptr, cubeSrc, nullptr, DDSCAPS2_CUBEMAP_ALLFACES), DD_OK);
    ASSERT_EQ(cubeDst->GetAttachedSurface(&negZ, &face), DD_OK);
    // Compared without a mask, so the unused top byte must arrive as 0 too.
    EXPECT_EQ(Pixel32(face, 7, 7), 0x00ABCDEFu);
    face->Release();

    for (IDirectDrawSurface7* s : {src, dst, other, cubeSrc, cubeDst}) s->Release();
    device->Release();
    target->Release();
}

// Draws one quad over the whole target and reads the middle pixel, which ties together the scene
// rule, the stage settings, the palette lookup and the index check.
TEST_F(Direct3DTest, DrawsReachTheTargetWithTheBoundTexture) {
    IDirectDrawSurface7* target = Target(32, 32);
    IDirect3DDevice7* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
    // The vertices are already in screen coordinates, so no transform is needed. As a strip, the
    // four corners form two triangles that cover the 32 by 32 target.
    const D3DTLVERTEX quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                 {32, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
                                 {0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1},
                                 {32, 32, 0.5f, 1, 0xFFFFFFFF, 0, 1, 1}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, const_cast<D3DTLVERTEX*>(quad), 4, 0),
              DDERR_GENERIC);  // outside a scene
    // Without culling, the winding of the triangles does not matter.
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // Selecting the texture argument alone ignores the vertex colour, so the pixel read back is
    // exactly the texel.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);

    // A palettised texture: its colour comes through the palette attached to it.
    DDPIXELFORMAT pal8{};
    pal8.dwSize = sizeof(pal8);
    pal8.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    pal8.dwRGBBitCount = 8;
    IDirectDrawSurface7* texture = Make(dd, 4, 4, pal8, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    std::vector<PALETTEENTRY> entries(256, PALETTEENTRY{0, 0, 0, 0});
    // Every other entry is black, so 0x20C040 on the target can only come from index 5, the value
    // the texture is filled with.
    entries[5] = PALETTEENTRY{0x20, 0xC0, 0x40, 0};
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT, entries.data(), &palette, nullptr), DD_OK);
    texture->SetPalette(palette);
    palette->Release();
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 5;
    ASSERT_EQ(texture->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    ASSERT_EQ(device->SetTexture(0, texture), DD_OK);

    ASSERT_EQ(device->BeginScene(), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, const_cast<D3DTLVERTEX*>(quad), 4, 0), DD_OK);
    // Four vertices allow indices 0 to 3, so 7 would read past the array. The refused draw leaves
    // the scene open and usable.
    WORD indices[3] = {0, 1, 7};
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, const_cast<D3DTLVERTEX*>(quad), 4,
                                           indices, 3, 0),
              DDERR_INVALIDPARAMS);  // an index past the vertices
    ASSERT_EQ(device->EndScene(), DD_OK);
    EXPECT_EQ(Pixel32(target, 16, 16) & 0xFFFFFF, 0x20C040u);

    device->Release();
    texture->Release();
    target->Release();
}

// Opaque depth-tested draws may be held back until the end of the scene; anything that touches surface memory
// in between (a Lock of the target, a fill of a texture they sample) sees, or comes after, every draw made so far.
TEST_F(Direct3DTest, SurfaceAccessInsideASceneComesAfterTheDrawsMadeBeforeIt) {
    IDirectDrawSurface7* target = Target(32, 32);
    IDirectDrawSurface7* z = Make(dd, 32, 32, Depth16(), DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
    // Attached before the device is created, so that depth testing is on from the start.
    ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
    IDirect3DDevice7* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
    IDirectDrawSurface7* texture =
        Make(dd, 8, 8, Rgb(16, 0xF800, 0x07E0, 0x001F), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    // The value is written as a raw 5-6-5 pixel, so 0xFFFF sets every bit of all three channels.
    auto fill = [&](DWORD colour) {
        DDBLTFX fx{};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = colour;
        ASSERT_EQ(texture->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    };
    fill(0xFFFF);  // white
    device->SetTexture(0, texture);
    // The scene's form of a lit, textured draw: texture × diffuse, bilinear.
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // Draws a full-target quad of one depth and one opaque colour. Since the texture starts white,
    // texture × diffuse gives the vertex colour unchanged.
    auto quad = [&](float depth, DWORD colour) {
        D3DTLVERTEX v[4] = {{0, 0, depth, 1, colour, 0, 0, 0},
                            {32, 0, depth, 1, colour, 0, 1, 0},
                            {0, 32, depth, 1, colour, 0, 0, 1},
                            {32, 32, depth, 1, colour, 0, 1, 1}};
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, 0), DD_OK);
    };
    // With depth cleared to 1.0, the quads at 0.5 and 0.25 each pass in front of what is stored,
    // while the one at 0.75 fails against 0.25.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), DD_OK);
    ASSERT_EQ(device->BeginScene(), DD_OK);
    quad(0.5f, 0xFF00FF00);
    // Read while the scene is still open: a draw that is held back must be finished before the
    // pixel is returned.
    EXPECT_EQ(Pixel32(target, 16, 16) & 0xFFFFFF, 0x00FF00u);
    quad(0.25f, 0xFFFF0000);
    fill(0);                  // the red quad was drawn with the white texture
    quad(0.75f, 0xFF0000FF);  // behind: hidden
    ASSERT_EQ(device->EndScene(), DD_OK);
    // Black here would mean that the red quad sampled the texture after it was filled with 0, or
    // that the last quad was drawn in spite of its depth.
    EXPECT_EQ(Pixel32(target, 16, 16) & 0xFFFFFF, 0xFF0000u);

    device->Release();
    texture->Release();
    z->Release();
    target->Release();
}

// Switching between full screen and window a thousand times, the way the shell sets up and releases,
// leaves no object and no video memory behind.
TEST_F(Direct3DTest, ThousandFullScreenTogglesLeakNothing) {
    // The leak checks below expect no live object at all, so the fixture's pair has to go first.
    d3d->Release();
    d3d = nullptr;
    dd->Release();
    dd = nullptr;
    HWND window = reinterpret_cast<HWND>(0x1000);
    for (int i = 0; i < 1000; ++i) {
        // Even rounds are full screen and odd ones windowed, so each mode is always set up after
        // the other one was torn down.
        const bool fullScreen = i % 2 == 0;
        Open();
        IDirectDrawSurface7* primary = nullptr;
        IDirectDrawSurface7* back = nullptr;
        IDirectDrawClipper* clipper = nullptr;
        if (fullScreen) {
            // The exclusive level comes first, because neither SetDisplayMode nor a flipping
            // primary is allowed without it.
            ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
            ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
            DDSURFACEDESC2 d = Desc(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                    DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE);
            d.dwBackBufferCount = 1;
            ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
            DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
            // The back buffer was created together with the primary. This call adds a reference to
            // it, so both branches end with a back surface that must be released.
            ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
        } else {
            ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
            DDSURFACEDESC2 d = Desc(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
            ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
            // In a window the back buffer is a separate surface with a size of its own, and a
            // clipper joins the primary.
            DDSURFACEDESC2 b =
                Desc(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 320, 240);
            ASSERT_EQ(dd->CreateSurface(&b, &back, nullptr), DD_OK);
            ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
            primary->SetClipper(clipper);
        }
        DDSURFACEDESC2 bd{};
        bd.dwSize = sizeof(bd);
        // The depth buffer takes its size from the back buffer, 640x480 or 320x240, so that the
        // two match in both modes.
        back->GetSurfaceDesc(&bd);
        IDirectDrawSurface7* z = Make(dd, bd.dwWidth, bd.dwHeight, Depth16(), DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY);
        ASSERT_NE(z, nullptr);
        ASSERT_EQ(back->AddAttachedSurface(z), DD_OK);
        IDirect3DDevice7* device = nullptr;
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, back, &device), DD_OK);
        IDirectDrawSurface7* texture = Make(dd, 64, 64, Rgb(16, 0xF800, 0x07E0, 0x001F),
                                            DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD, nullptr, DDSCAPS2_TEXTUREMANAGE);
        device->SetTexture(0, texture);

        // Release in the shell's order.
        device->SetTexture(0, nullptr);
        texture->Release();
        device->Release();
        back->DeleteAttachedSurface(0, z);
        z->Release();
        if (clipper) {
            // Detaching drops the primary's reference, so the release that follows is the
            // clipper's last.
            primary->SetClipper(nullptr);
            clipper->Release();
        }
        back->Release();
        primary->Release();
        // After a full-screen round this also gives the desktop its own mode back.
        dd->SetCooperativeLevel(window, DDSCL_NORMAL);
        d3d->Release();
        d3d = nullptr;
        dd->Release();
        dd = nullptr;
        // Checked in every round, and as an ASSERT, so a leak stops the test at the first round
        // that causes it and names it.
        ASSERT_EQ(ddraw::LiveObjectCount(), 0) << "toggle " << i;
        ASSERT_EQ(ddraw::VideoMemoryInUse(), 0u) << "toggle " << i;
    }
    // The width shows that the 640x480 mode of the full-screen rounds has not stayed behind.
    EXPECT_EQ(host::Desktop::Instance().Width(), 1024u);
}

}  // namespace
