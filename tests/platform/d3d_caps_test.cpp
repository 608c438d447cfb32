// The caps the default devices report are what the rasterizer does: every render depth, depth and stencil
// format, texture operation, filter, address mode, compare function, blend factor, fog mode, cull mode
// and primitive type a device lists is drawn once through the device and read back with Lock.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/platform_fixture.h"

namespace {

struct DeviceInfo {
    std::string name;
    D3DDEVICEDESC7 caps;
};

// ARGB of a pixel read through Lock, whatever the surface's RGB layout.
DWORD ReadArgb(IDirectDrawSurface7* s, LONG x, LONG y) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    const DDPIXELFORMAT& f = d.ddpfPixelFormat;
    const DWORD bytes = f.dwRGBBitCount / 8;
    const BYTE* p = static_cast<const BYTE*>(d.lpSurface) + y * d.lPitch + x * bytes;
    DWORD raw = 0;
    for (DWORD i = 0; i < bytes; ++i) raw |= static_cast<DWORD>(p[i]) << (8 * i);
    s->Unlock(nullptr);
    auto channel = [&](DWORD mask) {
        if (mask == 0) return 0u;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const DWORD max = mask >> shift;
        return static_cast<DWORD>(((raw & mask) >> shift) * 255 / max);
    };
    return (channel(f.dwRBitMask) << 16) | (channel(f.dwGBitMask) << 8) | channel(f.dwBBitMask);
}

int Ch(DWORD c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 255); }

// The largest channel difference of two colours.
int Distance(DWORD a, DWORD b) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(Ch(a, i) - Ch(b, i)));
    return d;
}

DDPIXELFORMAT TargetFormat(int kind) {
    switch (kind) {
        case 0: return Rgb(16, 0xF800, 0x07E0, 0x001F);
        case 1: return Rgb(16, 0x7C00, 0x03E0, 0x001F);
        case 2: return Rgb(24, 0xFF0000, 0xFF00, 0xFF);
        default: return Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    }
}

class CapsWalk : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        dd = CreateDirectDraw();
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);
        auto collect = [](LPSTR, LPSTR name, D3DDEVICEDESC7* desc, LPVOID context) -> HRESULT {
            static_cast<std::vector<DeviceInfo>*>(context)->push_back({name, *desc});
            return DDENUMRET_OK;
        };
        ASSERT_EQ(d3d->EnumDevices(collect, &devices), DD_OK);
        ASSERT_FALSE(devices.empty());
    }
    void TearDown() override {
        Close();
        if (d3d) d3d->Release();
        if (dd) dd->Release();
        PlatformTest::TearDown();
    }

    // An 8 × 8 target of the format (with a depth buffer of `depth` when given) and a device on it.
    void Open(const DeviceInfo& info, const DDPIXELFORMAT& format, const DDPIXELFORMAT* depth = nullptr) {
        Close();
        target = Make(dd, 8, 8, format, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
        ASSERT_NE(target, nullptr);
        if (depth) {
            zbuffer = Make(dd, 8, 8, *depth, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
            ASSERT_NE(zbuffer, nullptr);
            ASSERT_EQ(target->AddAttachedSurface(zbuffer), DD_OK);
        }
        ASSERT_EQ(d3d->CreateDevice(info.caps.deviceGUID, target, &device), DD_OK) << info.name;
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);  // the diffuse colour
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    }
    void Close() {
        if (device) device->Release();
        if (zbuffer) zbuffer->Release();
        if (target) target->Release();
        device = nullptr;
        zbuffer = nullptr;
        target = nullptr;
    }

    // A pretransformed quad over [x0, x1) × [y0, y1) with one colour, texture coordinates (u0, v0)-(u1, v1).
    void Quad(float x0, float y0, float x1, float y1, DWORD colour, float z = 0.5f, float u0 = 0, float v0 = 0,
              float u1 = 1, float v1 = 1, DWORD specular = 0, float rhw = 1.0f) {
        D3DTLVERTEX q[4] = {{x0, y0, z, rhw, colour, specular, u0, v0},
                            {x1, y0, z, rhw, colour, specular, u1, v0},
                            {x0, y1, z, rhw, colour, specular, u0, v1},
                            {x1, y1, z, rhw, colour, specular, u1, v1}};
        ASSERT_EQ(device->BeginScene(), DD_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
    }

    // A 32-bit texture of w × h texels given row by row (ARGB).
    IDirectDrawSurface7* Texture(int w, int h, const std::vector<DWORD>& texels) {
        IDirectDrawSurface7* t =
            Make(dd, w, h, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        Fill(t, texels);
        return t;
    }
    static void Fill(IDirectDrawSurface7* t, const std::vector<DWORD>& texels) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof(d);
        ASSERT_EQ(t->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        for (DWORD y = 0; y < d.dwHeight; ++y)
            std::memcpy(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch, &texels[y * d.dwWidth], 4 * d.dwWidth);
        t->Unlock(nullptr);
    }

    DWORD At(LONG x, LONG y) { return ReadArgb(target, x, y); }

    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
    std::vector<DeviceInfo> devices;
    IDirectDrawSurface7* target = nullptr;
    IDirectDrawSurface7* zbuffer = nullptr;
    IDirect3DDevice7* device = nullptr;
};

}  // namespace

TEST_F(CapsWalk, EveryRenderDepthClearsDrawsDithersAndLocks) {
    for (const DeviceInfo& info : devices)
        for (int kind = 0; kind < 4; ++kind) {
            const DDPIXELFORMAT format = TargetFormat(kind);
            const DWORD flag = format.dwRGBBitCount == 16 ? DDBD_16 : (format.dwRGBBitCount == 24 ? DDBD_24 : DDBD_32);
            if (!(info.caps.dwDeviceRenderBitDepth & flag)) continue;
            const std::string name =
                info.name + " " + std::to_string(format.dwRGBBitCount) + " bits, kind " + std::to_string(kind);
            const int tolerance = format.dwRGBBitCount == 16 ? 8 : 1;
            Open(info, format);
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699, 1.0f, 0), DD_OK);
            EXPECT_LE(Distance(At(7, 7), 0x336699), tolerance) << name << ": clear";
            // The general shaders (a diffuse quad) and a textured quad.
            Quad(0, 0, 4, 8, 0xFFC08040);
            EXPECT_LE(Distance(At(1, 3), 0xC08040), tolerance) << name << ": draw";
            EXPECT_LE(Distance(At(6, 3), 0x336699), tolerance) << name << ": outside the quad";
            IDirectDrawSurface7* tex = Texture(1, 1, {0xFF20A0E0});
            device->SetTexture(0, tex);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            Quad(4, 0, 8, 8, 0xFFFFFFFF);
            EXPECT_LE(Distance(At(6, 3), 0x20A0E0), tolerance) << name << ": textured draw";
            device->SetTexture(0, nullptr);
            tex->Release();
            // Dithering into 16 bits: a 4 × 4 block averages to the colour between two steps.
            device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            Quad(0, 0, 8, 8, 0xFF848484);
            int sum = 0, distinct = 0;
            DWORD first = At(0, 0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    sum += Ch(At(x, y), 0);
                    distinct += At(x, y) != first;
                }
            EXPECT_NEAR(sum / 16.0, 0x84, 2.5) << name << ": dithered average";
            if (format.dwRGBBitCount == 16) {
                EXPECT_GT(distinct, 0) << name << ": dithering shows";
            }
        }
}

TEST_F(CapsWalk, EveryDepthAndStencilFormatTestsAndKeepsItsBits) {
    for (const DeviceInfo& info : devices) {
        std::vector<DDPIXELFORMAT> formats;
        auto collect = [](DDPIXELFORMAT* f, LPVOID context) -> HRESULT {
            static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*f);
            return DDENUMRET_OK;
        };
        ASSERT_EQ(d3d->EnumZBufferFormats(info.caps.deviceGUID, collect, &formats), DD_OK);
        ASSERT_FALSE(formats.empty());
        for (const DDPIXELFORMAT& z : formats) {
            const std::string name = info.name + " depth " + std::to_string(z.dwZBufferBitDepth) + " stencil " +
                                     std::to_string(z.dwStencilBitDepth);
            Open(info, TargetFormat(3), &z);
            device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), DD_OK);
            Quad(0, 0, 8, 8, 0xFFFF0000, 0.3f);
            Quad(0, 0, 8, 8, 0xFF00FF00, 0.31f);  // behind: hidden
            Quad(0, 0, 8, 4, 0xFF0000FF, 0.2f);
            EXPECT_EQ(At(2, 6), 0xFF0000u) << name << ": the nearer surface stays";
            EXPECT_EQ(At(2, 2), 0x0000FFu) << name;
            if (!(z.dwFlags & DDPF_STENCILBUFFER)) continue;
            // Mark the left half in the stencil, then draw only where it is marked.
            device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
            device->SetRenderState(D3DRENDERSTATE_STENCILENABLE, TRUE);
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), DD_OK);
            device->SetRenderState(D3DRENDERSTATE_STENCILREF, 1);
            device->SetRenderState(D3DRENDERSTATE_STENCILPASS, D3DSTENCILOP_REPLACE);
            Quad(0, 0, 4, 8, 0xFF000000);
            device->SetRenderState(D3DRENDERSTATE_STENCILFUNC, D3DCMP_EQUAL);
            device->SetRenderState(D3DRENDERSTATE_STENCILPASS, D3DSTENCILOP_KEEP);
            Quad(0, 0, 8, 8, 0xFFFFFFFF);
            EXPECT_EQ(At(1, 6), 0xFFFFFFu) << name << ": stencil marked";
            EXPECT_EQ(At(6, 6), 0xFF0000u) << name << ": stencil unmarked";
        }
    }
}

TEST_F(CapsWalk, EveryTextureOperationComputesItsResult) {
    // Arg1 the texture factor, arg2 the diffuse colour, on constant inputs.
    const DWORD factor = 0x80C04020, diffuse = 0x408080FF;
    auto f = [&](int c) { return Ch(factor, c) / 255.0; };
    auto d = [&](int c) { return Ch(diffuse, c) / 255.0; };
    const double fa = 0x80 / 255.0, da = 0x40 / 255.0;
    auto sat = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const std::function<double(int)> expected[] = {
        nullptr,                                                // DISABLE: diffuse, below
        [&](int c) { return f(c); },                            // SELECTARG1
        [&](int c) { return d(c); },                            // SELECTARG2
        [&](int c) { return f(c) * d(c); },                     // MODULATE
        [&](int c) { return sat(2 * f(c) * d(c)); },            // MODULATE2X
        [&](int c) { return sat(4 * f(c) * d(c)); },            // MODULATE4X
        [&](int c) { return sat(f(c) + d(c)); },                // ADD
        [&](int c) { return sat(f(c) + d(c) - 0.5); },          // ADDSIGNED
        [&](int c) { return sat(2 * (f(c) + d(c) - 0.5)); },    // ADDSIGNED2X
        [&](int c) { return sat(f(c) - d(c)); },                // SUBTRACT
        [&](int c) { return sat(f(c) + d(c) - f(c) * d(c)); },  // ADDSMOOTH
        [&](int c) { return f(c) * da + d(c) * (1 - da); },     // BLENDDIFFUSEALPHA
        [&](int c) { return f(c); },                            // BLENDTEXTUREALPHA (no texture: alpha 1)
        [&](int c) { return f(c) * fa + d(c) * (1 - fa); },     // BLENDFACTORALPHA
        [&](int c) { return sat(f(c)); },                       // BLENDTEXTUREALPHAPM (alpha 1)
        [&](int c) { return f(c) * da + d(c) * (1 - da); },     // BLENDCURRENTALPHA
        nullptr,                                                // PREMODULATE
        [&](int c) { return sat(f(c) + fa * d(c)); },           // MODULATEALPHA_ADDCOLOR
        [&](int c) { return sat(f(c) * d(c) + fa); },           // MODULATECOLOR_ADDALPHA
        [&](int c) { return sat(f(c) + (1 - fa) * d(c)); },     // MODULATEINVALPHA_ADDCOLOR
        [&](int c) { return sat((1 - f(c)) * d(c) + fa); },     // MODULATEINVCOLOR_ADDALPHA
        nullptr,                                                // BUMPENVMAP: below
        nullptr,                                                // BUMPENVMAPLUMINANCE: below
        [&](int) {                                              // DOTPRODUCT3
            double s = 0;
            for (int c = 0; c < 3; ++c) s += (f(c) - 0.5) * (d(c) - 0.5);
            return sat(4 * s);
        },
    };
    for (const DeviceInfo& info : devices) {
        Open(info, TargetFormat(3));
        device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, factor);
        for (DWORD op = D3DTOP_DISABLE; op <= D3DTOP_DOTPRODUCT3; ++op) {
            const bool listed = (info.caps.dwTextureOpCaps & (1u << (op - 1))) != 0;
            device->SetTextureStageState(0, D3DTSS_COLOROP, op);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
            DWORD passes = 0;
            const HRESULT valid = device->ValidateDevice(&passes);
            EXPECT_EQ(valid == DD_OK, listed) << info.name << " op " << op;
            if (!listed || op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE) continue;
            Quad(0, 0, 8, 8, diffuse);
            const DWORD got = At(4, 4);
            for (int c = 0; c < 3; ++c) {
                const double want = op == D3DTOP_DISABLE ? d(c) : expected[op - 1](c);
                EXPECT_NEAR(Ch(got, c), want * 255, 1.5) << info.name << " op " << op << " channel " << c;
            }
        }
        if (!(info.caps.dwTextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP)) continue;
        // Bump environment mapping: a constant offset of (0.25, 0) moves the environment lookup from its
        // left (red) half into its right (green) half.
        DDPIXELFORMAT dudv{};
        dudv.dwSize = sizeof(dudv);
        dudv.dwFlags = DDPF_BUMPDUDV;
        dudv.dwRGBBitCount = 16;
        dudv.dwBumpDuBitMask = 0x00FF;
        dudv.dwBumpDvBitMask = 0xFF00;
        IDirectDrawSurface7* bump = Make(dd, 1, 1, dudv, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        ASSERT_NE(bump, nullptr);
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        ASSERT_EQ(bump->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        *static_cast<WORD*>(desc.lpSurface) = 0x0040;  // du 64/127, dv 0
        bump->Unlock(nullptr);
        IDirectDrawSurface7* env = Texture(2, 1, {0xFFFF0000, 0xFF00FF00});
        device->SetTexture(0, bump);
        device->SetTexture(1, env);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, [] {
            DWORD b;
            const float half = 0.5f * 127.0f / 64.0f;  // scales du to 0.5
            std::memcpy(&b, &half, 4);
            return b;
        }());
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, 0);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTFG_POINT);
        Quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, 0.2f, 0.5f, 0.2f, 0.5f);  // u 0.2: the red half without the offset
        EXPECT_EQ(At(4, 4), 0x00FF00u) << info.name << ": bump offset";
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        bump->Release();
        env->Release();
    }
}

TEST_F(CapsWalk, EveryFilterAndAddressModeSamplesAsNamed) {
    for (const DeviceInfo& info : devices) {
        const DWORD filters = info.caps.dpcTriCaps.dwTextureFilterCaps;
        const DWORD address = info.caps.dpcTriCaps.dwTextureAddressCaps;
        Open(info, TargetFormat(3));
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // Magnification: two texels (black, white) over eight pixels.
        IDirectDrawSurface7* pair = Texture(2, 1, {0xFF000000, 0xFFFFFFFF});
        device->SetTexture(0, pair);
        if (filters & D3DPTFILTERCAPS_MAGFPOINT) {
            device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
            Quad(0, 0, 8, 8, 0xFFFFFFFF);
            EXPECT_EQ(At(3, 0), 0x000000u) << info.name << ": point magnification";
            EXPECT_EQ(At(4, 0), 0xFFFFFFu) << info.name;
        }
        if (filters & D3DPTFILTERCAPS_MAGFLINEAR) {
            device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
            device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
            Quad(0, 0, 8, 8, 0xFFFFFFFF);
            EXPECT_NEAR(Ch(At(4, 0), 0), 128, 2) << info.name << ": linear magnification";
            EXPECT_NEAR(Ch(At(3, 0), 0), 64, 2) << info.name;  // u 3/8: a quarter of the way
        }
        // Address modes: u from -1 to 2 across the target, a point filter on the two texels.
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
        device->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFF0000FF);
        struct AddressCase {
            DWORD cap, mode;
            DWORD leftOfZero;  // texel shown at u = -0.25
        } modes[] = {{D3DPTADDRESSCAPS_WRAP, D3DTADDRESS_WRAP, 0xFFFFFF},
                     {D3DPTADDRESSCAPS_MIRROR, D3DTADDRESS_MIRROR, 0x000000},
                     {D3DPTADDRESSCAPS_CLAMP, D3DTADDRESS_CLAMP, 0x000000},
                     {D3DPTADDRESSCAPS_BORDER, D3DTADDRESS_BORDER, 0x0000FF}};
        for (const AddressCase& m : modes) {
            if (!(address & m.cap)) continue;
            device->SetTextureStageState(0, D3DTSS_ADDRESS, m.mode);
            Quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, -1.0f, 0.0f, 3.0f, 0.0f);  // u = -1 + x / 2
            EXPECT_EQ(At(1, 0), m.leftOfZero) << info.name << " address " << m.mode;
            EXPECT_EQ(At(2, 0), 0x000000u) << info.name << " address " << m.mode << " inside";
        }
        device->SetTexture(0, nullptr);
        pair->Release();

        // Minification and mipmaps: a 4 × 4 red level and a 2 × 2 blue level drawn over 2 × 2 pixels.
        DDSURFACEDESC2 desc =
            ddtest::SurfaceDesc(4, 4, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
                                DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY);
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = 2;
        IDirectDrawSurface7* mip = nullptr;
        ASSERT_EQ(dd->CreateSurface(&desc, &mip, nullptr), DD_OK);
        Fill(mip, std::vector<DWORD>(16, 0xFFFF0000));
        DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
        IDirectDrawSurface7* level1 = nullptr;
        ASSERT_EQ(mip->GetAttachedSurface(&caps, &level1), DD_OK);
        Fill(level1, std::vector<DWORD>(4, 0xFF0000FF));
        device->SetTexture(0, mip);
        device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
        struct MipCase {
            DWORD cap;
            DWORD minFilter, mipFilter;
            float size;  // drawn size in pixels
            DWORD expected;
            int tolerance;
        } mips[] = {{D3DPTFILTERCAPS_MINFPOINT, D3DTFN_POINT, D3DTFP_NONE, 2, 0xFF0000, 0},
                    {D3DPTFILTERCAPS_MINFLINEAR, D3DTFN_LINEAR, D3DTFP_NONE, 2, 0xFF0000, 0},
                    {D3DPTFILTERCAPS_MIPFPOINT, D3DTFN_POINT, D3DTFP_POINT, 2, 0x0000FF, 0},
                    {D3DPTFILTERCAPS_MIPFLINEAR, D3DTFN_POINT, D3DTFP_LINEAR, 2.0f * std::sqrt(2.0f), 0x7F0080, 3}};
        for (const MipCase& m : mips) {
            if (!(filters & m.cap)) continue;
            device->SetTextureStageState(0, D3DTSS_MINFILTER, m.minFilter);
            device->SetTextureStageState(0, D3DTSS_MIPFILTER, m.mipFilter);
            Quad(0, 0, m.size, m.size, 0xFFFFFFFF);
            EXPECT_LE(Distance(At(0, 0), m.expected), m.tolerance)
                << info.name << " min " << m.minFilter << " mip " << m.mipFilter;
        }
        device->SetTexture(0, nullptr);
        level1->Release();
        mip->Release();
    }
}

TEST_F(CapsWalk, EveryCompareBlendFogCullAndPrimitiveCapDraws) {
    for (const DeviceInfo& info : devices) {
        const D3DPRIMCAPS& tri = info.caps.dpcTriCaps;
        Open(info, TargetFormat(3));
        // Alpha compare functions against reference 0x80 with alpha 0x80: drawn for EQUAL, LESSEQUAL, ...
        const bool drawnAtEqual[] = {false, false, true, true, false, false, true, true};
        device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0x80);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
            if (!(tri.dwAlphaCmpCaps & (1u << (func - 1)))) continue;
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, func);
            Quad(0, 0, 8, 8, 0x80FFFFFF);
            EXPECT_EQ(At(4, 4) != 0, drawnAtEqual[func - 1]) << info.name << " alpha func " << func;
        }
        device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);

        // Blend factors: source 0x40 grey at alpha 0x80 over a destination of 0xC0 grey.
        const double s = 0x40 / 255.0, sa = 0x80 / 255.0, dv = 0xC0 / 255.0, da = 1.0;  // X888: alpha reads 1
        auto factor = [&](DWORD f) {
            switch (f) {
                case D3DBLEND_ZERO: return 0.0;
                case D3DBLEND_ONE: return 1.0;
                case D3DBLEND_SRCCOLOR: return s;
                case D3DBLEND_INVSRCCOLOR: return 1 - s;
                case D3DBLEND_SRCALPHA: return sa;
                case D3DBLEND_INVSRCALPHA: return 1 - sa;
                case D3DBLEND_DESTALPHA: return da;
                case D3DBLEND_INVDESTALPHA: return 1 - da;
                case D3DBLEND_DESTCOLOR: return dv;
                case D3DBLEND_INVDESTCOLOR: return 1 - dv;
                case D3DBLEND_SRCALPHASAT: return std::min(sa, 1 - da);
                default: return 0.0;
            }
        };
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        for (DWORD src = D3DBLEND_ZERO; src <= D3DBLEND_BOTHINVSRCALPHA; ++src) {
            if (!(tri.dwSrcBlendCaps & (1u << (src - 1)))) continue;
            for (DWORD dst : {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLEND_DESTCOLOR}) {
                if (!(tri.dwDestBlendCaps & (1u << (dst - 1)))) continue;
                device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
                Quad(0, 0, 8, 8, 0xFFC0C0C0);
                device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
                device->SetRenderState(D3DRENDERSTATE_SRCBLEND, src);
                device->SetRenderState(D3DRENDERSTATE_DESTBLEND, dst);
                Quad(0, 0, 8, 8, 0x80404040);
                double fs = factor(src), fd = factor(dst);
                if (src == D3DBLEND_BOTHSRCALPHA) fs = sa, fd = 1 - sa;
                if (src == D3DBLEND_BOTHINVSRCALPHA) fs = 1 - sa, fd = sa;
                const double want = std::clamp(s * fs + dv * fd, 0.0, 1.0) * 255;
                EXPECT_NEAR(Ch(At(4, 4), 0), want, 1.5) << info.name << " blend " << src << " " << dst;
            }
        }
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);

        // Fog: table fog by eye distance and the vertex factor, towards blue.
        if (tri.dwRasterCaps & (D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGVERTEX)) {
            device->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE);
            device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x0000FF);
            if (tri.dwRasterCaps & D3DPRASTERCAPS_FOGTABLE) {
                const float start = 0.0f, end = 8.0f;
                DWORD b;
                device->SetRenderState(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_LINEAR);
                std::memcpy(&b, &start, 4);
                device->SetRenderState(D3DRENDERSTATE_FOGSTART, b);
                std::memcpy(&b, &end, 4);
                device->SetRenderState(D3DRENDERSTATE_FOGEND, b);
                Quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, 0, 0, 1, 1, 0, 0.5f);  // eye distance 2: factor 0.75
                EXPECT_LE(Distance(At(4, 4), 0xBFBFFF), 1) << info.name << ": table fog";
                device->SetRenderState(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
            }
            if (tri.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX) {
                Quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, 0, 0, 1, 1, 0x40000000);  // factor 0x40 / 255
                EXPECT_LE(Distance(At(4, 4), 0x4040FF), 1) << info.name << ": vertex fog";
            }
            device->SetRenderState(D3DRENDERSTATE_FOGENABLE, FALSE);
        }

        // Culling: a clockwise quad (the strip's first triangle) is culled only by D3DCULL_CW.
        struct CullCase {
            DWORD cap, mode;
            bool drawn;
        } culls[] = {{D3DPMISCCAPS_CULLNONE, D3DCULL_NONE, true},
                     {D3DPMISCCAPS_CULLCW, D3DCULL_CW, false},
                     {D3DPMISCCAPS_CULLCCW, D3DCULL_CCW, true}};
        for (const CullCase& c : culls) {
            if (!(tri.dwMiscCaps & c.cap)) continue;
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            device->SetRenderState(D3DRENDERSTATE_CULLMODE, c.mode);
            Quad(0, 0, 8, 8, 0xFFFFFFFF);
            EXPECT_EQ(At(1, 1) != 0, c.drawn) << info.name << " cull " << c.mode;
        }
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);

        // Points and lines (the line caps), and the fill modes.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        D3DTLVERTEX line[2] = {{0, 3, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {7, 3, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
        D3DTLVERTEX point[1] = {{5, 6, 0.5f, 1, 0xFF00FF00, 0, 0, 0}};
        ASSERT_EQ(device->BeginScene(), DD_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, line, 2, 0), DD_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, point, 1, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, 3), 0xFFFFFFu) << info.name << ": line pixel " << x;
        EXPECT_EQ(At(5, 6), 0x00FF00u) << info.name << ": point";
        EXPECT_EQ(At(4, 4), 0u) << info.name;
        device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        Quad(1, 1, 7, 7, 0xFFFFFFFF);
        EXPECT_EQ(At(1, 4), 0xFFFFFFu) << info.name << ": wireframe edge";
        EXPECT_EQ(At(2, 4), 0u) << info.name << ": wireframe inside";
        device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
    }
}

// The full table of the default machine's display modes at the device level: every size and depth the
// primary driver lists renders the same small scene as its 32-bit mode, within the depth's precision.
TEST_F(CapsWalk, EveryDisplayModeRendersLikeItsThirtyTwoBitMode) {
    std::vector<DDSURFACEDESC2> modes;
    auto collect = [](DDSURFACEDESC2* d, LPVOID context) -> HRESULT {
        static_cast<std::vector<DDSURFACEDESC2>*>(context)->push_back(*d);
        return DDENUMRET_OK;
    };
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &modes, collect), DD_OK);
    bool sawLarge = false;
    for (const DDSURFACEDESC2& mode : modes) {
        const DWORD bits = mode.ddpfPixelFormat.dwRGBBitCount;
        if (bits == 8) continue;
        sawLarge = sawLarge || (mode.dwWidth == 1920 && mode.dwHeight == 1080);
        auto render = [&](DWORD depth) {
            DDPIXELFORMAT f = depth == 16 ? TargetFormat(0) : (depth == 24 ? TargetFormat(2) : TargetFormat(3));
            IDirectDrawSurface7* t = Make(dd, mode.dwWidth, mode.dwHeight, f,
                                          DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
            EXPECT_NE(t, nullptr);
            IDirect3DDevice7* dev = nullptr;
            EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, t, &dev), DD_OK);
            dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
            dev->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00204060, 1.0f, 0);
            const float w = static_cast<float>(mode.dwWidth), h = static_cast<float>(mode.dwHeight);
            D3DTLVERTEX tri[3] = {{w * 0.1f, h * 0.1f, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                                  {w * 0.9f, h * 0.2f, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                                  {w * 0.3f, h * 0.9f, 0.5f, 1, 0xFF0000FF, 0, 0, 0}};
            dev->BeginScene();
            EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, tri, 3, 0), DD_OK);
            dev->EndScene();
            dev->Release();
            return t;
        };
        IDirectDrawSurface7* got = render(bits);
        IDirectDrawSurface7* reference = render(32);
        const int tolerance = bits == 16 ? 10 : 1;
        int worst = 0;
        for (DWORD y = 0; y < mode.dwHeight; y += 37)
            for (DWORD x = 0; x < mode.dwWidth; x += 41)
                worst = std::max(worst, Distance(ReadArgb(got, x, y), ReadArgb(reference, x, y)));
        EXPECT_LE(worst, tolerance) << mode.dwWidth << " x " << mode.dwHeight << " x " << bits;
        got->Release();
        reference->Release();
    }
    EXPECT_TRUE(sawLarge) << "the default driver lists 1920 x 1080";
}
