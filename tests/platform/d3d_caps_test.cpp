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

// Draws small scenes through the devices that Direct3D 7 enumerates and compares the pixels read
// back with values worked out by hand. The fixture CapsWalk collects the devices with their caps
// in SetUp; a test then loops over them, calls Open for a fresh target and device, sets states,
// draws with Quad or Mesh and reads with At. A capability bit decides whether a check runs, or
// whether the device must accept or refuse a state. Open has to come before any drawing, and
// states left by one step stay in force for the next until they are set back or Open is called
// again.
struct DeviceInfo {
    std::string name;
    D3DDEVICEDESC7 caps;
};

// ARGB of a pixel read through Lock, whatever the surface's RGB layout.
DWORD ReadArgb(IDirectDrawSurface7* s, LONG x, LONG y) {
    // The structure must be zeroed and carry its own size, or DirectDraw rejects the call.
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // The layout comes from the locked surface itself, so the same reader serves 16, 24 and 32
    // bits.
    const DDPIXELFORMAT& f = d.ddpfPixelFormat;
    const DWORD bytes = f.dwRGBBitCount / 8;
    const BYTE* p = static_cast<const BYTE*>(d.lpSurface) + y * d.lPitch + x * bytes;
    DWORD raw = 0;
    // The pixel is put together byte by byte, lowest first. That handles 3-byte pixels, for which
    // there is no integer type, and doesn't read past the last pixel of a row.
    for (DWORD i = 0; i < bytes; ++i) raw |= static_cast<DWORD>(p[i]) << (8 * i);
    s->Unlock(nullptr);
    // Moves a channel down to bit 0 and stretches it to 0 ... 255. Five bits of red holding 6 give
    // 6 * 255 / 31 = 49. An absent channel reads as 0; without that early return the search for
    // the lowest mask bit would not end.
    auto channel = [&](DWORD mask) {
        if (mask == 0) return 0u;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const DWORD max = mask >> shift;
        return static_cast<DWORD>(((raw & mask) >> shift) * 255 / max);
    };
    // The top byte stays 0 whatever the surface holds, so expected values are written without
    // alpha, such as 0xFF0000u.
    return (channel(f.dwRBitMask) << 16) | (channel(f.dwGBitMask) << 8) | channel(f.dwBBitMask);
}

// Channel 0 is red, 1 green and 2 blue: the shift is 16, 8 or 0. Alpha can't be reached this way.
int Ch(DWORD c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 255); }

// The largest channel difference of two colours.
int Distance(DWORD a, DWORD b) {
    int d = 0;
    // Taking the worst channel and not a sum lets a tolerance be read as steps of one channel.
    // Alpha plays no part, so colours with and without it can be compared.
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(Ch(a, i) - Ch(b, i)));
    return d;
}

// Kinds 0 and 1 are the 16-bit layouts with six and five bits of green, 2 has 24 bits and anything
// else 32. None has an alpha mask. Tests that compare exact colours use kind 3, where a channel
// keeps its 8 bits.
DDPIXELFORMAT TargetFormat(int kind) {
    switch (kind) {
        case 0: return Rgb(16, 0xF800, 0x07E0, 0x001F);
        case 1: return Rgb(16, 0x7C00, 0x03E0, 0x001F);
        case 2: return Rgb(24, 0xFF0000, 0xFF00, 0xFF);
        default: return Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    }
}

// Owns the DirectDraw objects for one test and at most one open device with its surfaces. Subtests
// share it through Open, so the members always describe the device opened last.
class CapsWalk : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        dd = CreateDirectDraw();
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);
        // The lambda captures nothing, which lets it convert to the plain callback pointer the
        // enumeration wants; the vector travels through the context argument. Name and description
        // are copied out, so nothing depends on the enumeration's own memory afterwards.
        auto collect = [](LPSTR, LPSTR name, D3DDEVICEDESC7* desc, LPVOID context) -> HRESULT {
            static_cast<std::vector<DeviceInfo>*>(context)->push_back({name, *desc});
            return DDENUMRET_OK;
        };
        ASSERT_EQ(d3d->EnumDevices(collect, &devices), DD_OK);
        // The tests loop over this list, so an empty one would let them pass without a single
        // check.
        ASSERT_FALSE(devices.empty());
    }
    // The device and its surfaces go first, then the interfaces that made them. The null checks
    // matter when SetUp stopped halfway, as TearDown still runs then.
    void TearDown() override {
        Close();
        if (d3d) d3d->Release();
        if (dd) dd->Release();
        PlatformTest::TearDown();
    }

    // An 8 × 8 target of the format (with a depth buffer of `depth` when given) and a device on it.
    void Open(const DeviceInfo& info, const DDPIXELFORMAT& format, const DDPIXELFORMAT* depth = nullptr) {
        // Tests call Open again for the next device or format, so the previous set is released
        // first.
        Close();
        // DDSCAPS_3DDEVICE is what allows a surface to be a render target.
        target = Make(dd, 8, 8, format, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
        ASSERT_NE(target, nullptr);
        if (depth) {
            zbuffer = Make(dd, 8, 8, *depth, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
            ASSERT_NE(zbuffer, nullptr);
            // The depth buffer is attached before the device is created, because CreateDevice
            // takes the depth buffer from the target it is given.
            ASSERT_EQ(target->AddAttachedSurface(zbuffer), DD_OK);
        }
        ASSERT_EQ(d3d->CreateDevice(info.caps.deviceGUID, target, &device), DD_OK) << info.name;
        // The tests are about pixels and not about winding, so culling is off until a test turns
        // it on. Lighting would replace the colours of untransformed vertices, so it is off as
        // well.
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);  // the diffuse colour
        // The target starts black; several checks take a non-zero pixel as proof that something
        // was drawn.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    }
    // Releases in the reverse order of creation and clears the pointers, so a second call, as from
    // TearDown after a test's own Close, does nothing.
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
        // The corners go top left, top right, bottom left, bottom right, the order in which a
        // strip of four vertices covers the rectangle with two triangles. All four share z and
        // rhw, so depth and perspective are constant over the quad.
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
        // The caller owns the returned surface and releases it, after taking it off the device.
        IDirectDrawSurface7* t =
            Make(dd, w, h, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        Fill(t, texels);
        return t;
    }
    // Copies row by row, because the pitch of a surface can be larger than its width times 4. The
    // surface must have 32 bits a pixel, and the vector must hold width times height texels.
    static void Fill(IDirectDrawSurface7* t, const std::vector<DWORD>& texels) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof(d);
        ASSERT_EQ(t->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        for (DWORD y = 0; y < d.dwHeight; ++y)
            std::memcpy(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch, &texels[y * d.dwWidth], 4 * d.dwWidth);
        t->Unlock(nullptr);
    }

    DWORD At(LONG x, LONG y) { return ReadArgb(target, x, y); }

    // The coordinates a Mesh's vertices carry at clip-space (x, y): (0, 0) … (1, 1) from the top left, moved by
    // a sixteenth so that pixel centres (on whole pixel coordinates) fall inside texels of the 4 × 4 grid.
    static void Coordinates(float x, float y, float& u, float& v) {
        // From pixel to texel: pixel x lies at clip-space -1 + x / 4, which gives u = x / 8 + 1/16
        // and a position of x / 2 + 1/4 on the grid. Pixels 0 to 3 land at 0.25, 0.75, 1.25 and
        // 1.75, at least a quarter of a texel from an edge.
        u = (x + 1) / 2 + 1 / 16.0f;
        v = (1 - y) / 2 + 1 / 16.0f;
    }
    // A full-target quad of untransformed vertices (identity matrices: clip space), corners top-left, top-right,
    // bottom-left, bottom-right, each with its own normal and Coordinates.
    void Mesh(const D3DVECTOR normals[4], float z = 0.5f) {
        // The member order is fixed by the vertex format flags in the draw call: position, then
        // normal, then one pair of coordinates. Changing one without the other makes the device
        // read the wrong fields.
        struct Vertex {
            float x, y, z, nx, ny, nz, u, v;
        };
        // Clip-space y points up, so the two top corners have y = 1, while v grows downwards in
        // Coordinates.
        const float xs[4] = {-1, 1, -1, 1}, ys[4] = {1, 1, -1, -1};
        Vertex q[4];
        for (int i = 0; i < 4; ++i) {
            float u, v;
            Coordinates(xs[i], ys[i], u, v);
            q[i] = {xs[i], ys[i], z, normals[i].x, normals[i].y, normals[i].z, u, v};
        }
        ASSERT_EQ(device->BeginScene(), DD_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, q, 4, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
    }

    // The texel of a 4 × 4 texture whose texels each have their own colour.
    static DWORD Texel(int tx, int ty) {
        // Column and row are written into red and green as 32, 96, 160 or 224, so a wrong pixel in
        // a failure message tells which texel was sampled. Texel (1, 3) is 0x60E000.
        return 0xFF000000u | static_cast<DWORD>(tx * 64 + 32) << 16 | static_cast<DWORD>(ty * 64 + 32) << 8;
    }
    // Rows are the outer loop because Texture expects its texels row by row. The caller releases
    // the surface.
    IDirectDrawSurface7* TexelGrid() {
        std::vector<DWORD> texels;
        for (int ty = 0; ty < 4; ++ty)
            for (int tx = 0; tx < 4; ++tx) texels.push_back(Texel(tx, ty));
        return Texture(4, 4, texels);
    }
    // Every pixel of the 8 × 8 target shows the texel of the grid (point filter, wrapped) at the coordinates
    // `uv` gives for the pixel's centre (a whole pixel position) in clip space; pixels within a hair of a texel's
    // edge are skipped, except where `exactZero` says the draw makes a coordinate of exactly 0 (the first texel).
    void ExpectTexels(const std::string& name, const std::function<void(float x, float y, float& u, float& v)>& uv,
                      bool exactZero = false) {
        // Counts the pixels that were really compared, since the edge test below may skip some.
        int checked = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                float u, v;
                // With no half-pixel offset, pixel 0 lies at -1 and pixel 4 at 0; y runs the other
                // way.
                uv(-1.0f + x / 4.0f, 1.0f - y / 4.0f, u, v);
                // Keeps the fraction, as wrapping does, and scales it to four texels: u = -0.25
                // becomes 0.75, texel position 3.
                const float tu = 4 * (u - std::floor(u)), tv = 4 * (v - std::floor(v));
                auto edge = [&](float t) {
                    // Near a texel's edge, rounding in the rasterizer may fall on either side, so
                    // 0.02 is left out there. Positions above 3.98 are about to wrap to texel 0.
                    // With exactZero a position of exactly 0 is kept, because a coordinate that is
                    // 0 all over would otherwise skip the whole target.
                    return !(exactZero && t == 0.0f) && (std::fabs(t - std::round(t)) < 0.02f || t > 3.98f);
                };
                if (edge(tu) || edge(tv)) continue;
                const DWORD want = Texel(static_cast<int>(tu) & 3, static_cast<int>(tv) & 3) & 0xFFFFFF;
                EXPECT_EQ(At(x, y), want) << name << " at " << x << ", " << y << ": u " << u << ", v " << v;
                ++checked;
            }
        // At least a quarter of the 64 pixels must have been compared, so that a case can't pass
        // by skipping nearly all of them.
        EXPECT_GE(checked, 16) << name;
    }
    // ValidateDevice judges the stage states as they are at this moment, so a caller sets them
    // first.
    void Validates(const std::string& name, HRESULT expected) {
        DWORD passes = 0;
        EXPECT_EQ(device->ValidateDevice(&passes), expected) << name;
    }
    static D3DMATRIX Identity() {
        D3DMATRIX m{};
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        return m;
    }

    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
    // Filled once in SetUp and only read by the tests.
    std::vector<DeviceInfo> devices;
    // The target, depth buffer and device belong together: Open makes them and Close sets them
    // back to null. zbuffer stays null when no depth format was passed.
    IDirectDrawSurface7* target = nullptr;
    IDirectDrawSurface7* zbuffer = nullptr;
    IDirect3DDevice7* device = nullptr;
};

}  // namespace

TEST_F(CapsWalk, EveryRenderDepthClearsDrawsDithersAndLocks) {
    for (const DeviceInfo& info : devices)
        for (int kind = 0; kind < 4; ++kind) {
            const DDPIXELFORMAT format = TargetFormat(kind);
            // The two 16-bit layouts share one flag, so a device listing 16 bits has to pass with
            // both of them.
            const DWORD flag = format.dwRGBBitCount == 16 ? DDBD_16 : (format.dwRGBBitCount == 24 ? DDBD_24 : DDBD_32);
            if (!(info.caps.dwDeviceRenderBitDepth & flag)) continue;
            const std::string name =
                info.name + " " + std::to_string(format.dwRGBBitCount) + " bits, kind " + std::to_string(kind);
            // A step of a 5-bit channel is 255 / 31, a little over 8, so a 16-bit target may be
            // off by up to one step. The deeper formats hold 8 bits a channel, and 1 is left for
            // rounding.
            const int tolerance = format.dwRGBBitCount == 16 ? 8 : 1;
            Open(info, format);
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699, 1.0f, 0), DD_OK);
            // Read in the far corner before anything is drawn, so this sees the clear alone.
            EXPECT_LE(Distance(At(7, 7), 0x336699), tolerance) << name << ": clear";
            // The general shaders (a diffuse quad) and a textured quad.
            Quad(0, 0, 4, 8, 0xFFC08040);
            EXPECT_LE(Distance(At(1, 3), 0xC08040), tolerance) << name << ": draw";
            // The quad ends before x = 4, so pixel 6 must still have the clear colour.
            EXPECT_LE(Distance(At(6, 3), 0x336699), tolerance) << name << ": outside the quad";
            // One texel modulated by a white diffuse colour must come out as itself. Any loss is
            // then the target format's.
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
            // 0x84 is 132, which is 32.6 of 63 steps in six bits of green, so a 16-bit target
            // can't store it and has to mix neighbouring values.
            Quad(0, 0, 8, 8, 0xFF848484);
            int sum = 0, distinct = 0;
            DWORD first = At(0, 0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    sum += Ch(At(x, y), 0);
                    // Counts the pixels that differ from the first in any channel, while the sum
                    // above takes red alone.
                    distinct += At(x, y) != first;
                }
            EXPECT_NEAR(sum / 16.0, 0x84, 2.5) << name << ": dithered average";
            // With 8 bits a channel the colour is stored as it is, so no pattern is asked for at
            // the other depths.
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
        // Depth formats are listed per device, so the list is fetched anew for each one.
        ASSERT_EQ(d3d->EnumZBufferFormats(info.caps.deviceGUID, collect, &formats), DD_OK);
        ASSERT_FALSE(formats.empty());
        for (const DDPIXELFORMAT& z : formats) {
            const std::string name = info.name + " depth " + std::to_string(z.dwZBufferBitDepth) + " stencil " +
                                     std::to_string(z.dwStencilBitDepth);
            // The depth buffer is fixed when the device is created, so each format needs its own
            // Open.
            Open(info, TargetFormat(3), &z);
            device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), DD_OK);
            Quad(0, 0, 8, 8, 0xFFFF0000, 0.3f);
            // The difference of 0.01 is far above a single step of a 16-bit depth buffer, which is
            // about 0.000015.
            Quad(0, 0, 8, 8, 0xFF00FF00, 0.31f);  // behind: hidden
            // Covers the upper half only, so pixel (2, 2) shows that a nearer quad wins and pixel
            // (2, 6) that the red one survived the green one behind it.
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
            // The compare function is still the default ALWAYS, so the left half passes and the
            // reference 1 replaces the 0 from the clear. The quad also paints that half black,
            // which the white one then has to cover.
            Quad(0, 0, 4, 8, 0xFF000000);
            // From here on a pixel is drawn where the stencil equals 1, and KEEP leaves the marks
            // alone. On the right the stencil is 0, so pixel (6, 6) keeps the red of the depth
            // check above.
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
    // These read one channel of an input as 0 ... 1. In red the factor is 0.753 and the diffuse
    // colour 0.502, so MODULATE is expected at 0.378, or 96 of 255.
    auto f = [&](int c) { return Ch(factor, c) / 255.0; };
    auto d = [&](int c) { return Ch(diffuse, c) / 255.0; };
    // The alphas differ, 0.502 and 0.251, so an operation that blends by the wrong one of them
    // gives a different colour.
    const double fa = 0x80 / 255.0, da = 0x40 / 255.0;
    auto sat = [](double v) { return std::clamp(v, 0.0, 1.0); };
    // Indexed by operation minus 1, since D3DTOP_DISABLE is 1; the order must follow the enum. A
    // null entry means that the result is not taken from this table.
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
            // With these inputs red and green nearly cancel, and blue gives -0.374 * 0.5 = -0.187.
            // Four times the sum is below 0, so the clamp makes it 0 in all three channels.
            for (int c = 0; c < 3; ++c) s += (f(c) - 0.5) * (d(c) - 0.5);
            return sat(4 * s);
        },
    };
    for (const DeviceInfo& info : devices) {
        Open(info, TargetFormat(3));
        device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, factor);
        for (DWORD op = D3DTOP_DISABLE; op <= D3DTOP_DOTPRODUCT3; ++op) {
            // The cap bits follow the enum: operation n has bit n - 1. MODULATE is 4, so its bit
            // is 8.
            const bool listed = (info.caps.dwTextureOpCaps & (1u << (op - 1))) != 0;
            device->SetTextureStageState(0, D3DTSS_COLOROP, op);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            // The alpha operation stays the same and valid throughout, so the result of
            // ValidateDevice depends on the colour operation alone.
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
            DWORD passes = 0;
            const HRESULT valid = device->ValidateDevice(&passes);
            // Checked in both directions: a listed operation must be accepted, and one that isn't
            // listed must be refused.
            EXPECT_EQ(valid == DD_OK, listed) << info.name << " op " << op;
            // The two bump operations change the lookup of the next stage and compute no colour
            // from the arguments, so a constant quad can't show them.
            if (!listed || op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE) continue;
            Quad(0, 0, 8, 8, diffuse);
            const DWORD got = At(4, 4);
            for (int c = 0; c < 3; ++c) {
                // A disabled first stage hands the diffuse colour through unchanged.
                const double want = op == D3DTOP_DISABLE ? d(c) : expected[op - 1](c);
                EXPECT_NEAR(Ch(got, c), want * 255, 1.5) << info.name << " op " << op << " channel " << c;
            }
        }
        // The rest of the loop body is the bump check, so a device without that operation is
        // finished here.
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
        // Two texels are enough: the left half of the coordinates reads red, the right half green.
        IDirectDrawSurface7* env = Texture(2, 1, {0xFFFF0000, 0xFF00FF00});
        device->SetTexture(0, bump);
        device->SetTexture(1, env);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
        // Stage states are DWORDs, so a float goes in as its bit pattern. A cast would convert
        // 0.99 to the integer 0.
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, [] {
            DWORD b;
            const float half = 0.5f * 127.0f / 64.0f;  // scales du to 0.5
            std::memcpy(&b, &half, 4);
            return b;
        }());
        // A zero here keeps dv out of the lookup.
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, 0);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // The vertices carry a single set of coordinates, while stage 1 would by default ask for
        // set 1.
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        // Point filtering keeps red and green from mixing, so the expected colour is exact.
        device->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTFG_POINT);
        // The coordinates are the same at all four corners. The stored du of 64/127 times the
        // matrix entry is 0.5, so stage 1 reads at u = 0.7, in the green half.
        Quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, 0.2f, 0.5f, 0.2f, 0.5f);  // u 0.2: the red half without the offset
        EXPECT_EQ(At(4, 4), 0x00FF00u) << info.name << ": bump offset";
        // The textures are taken off the device before the last references held here are released.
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
        // The texture alone decides the colour; the white of the quads below is ignored.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // Magnification: two texels (black, white) over eight pixels.
        IDirectDrawSurface7* pair = Texture(2, 1, {0xFF000000, 0xFFFFFFFF});
        device->SetTexture(0, pair);
        if (filters & D3DPTFILTERCAPS_MAGFPOINT) {
            device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
            // Eight pixels cover u from 0 to 1, and pixel x samples at x / 8. Pixel 3 is at 0.375
            // in the first texel, pixel 4 at 0.5 where the second begins.
            Quad(0, 0, 8, 8, 0xFFFFFFFF);
            EXPECT_EQ(At(3, 0), 0x000000u) << info.name << ": point magnification";
            EXPECT_EQ(At(4, 0), 0xFFFFFFu) << info.name;
        }
        if (filters & D3DPTFILTERCAPS_MAGFLINEAR) {
            device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
            device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
            Quad(0, 0, 8, 8, 0xFFFFFFFF);
            // Texel centres are at u = 0.25 and 0.75. Pixel 4 samples at 0.5, halfway between
            // them, which gives 128.
            EXPECT_NEAR(Ch(At(4, 0), 0), 128, 2) << info.name << ": linear magnification";
            EXPECT_NEAR(Ch(At(3, 0), 0), 64, 2) << info.name;  // u 3/8: a quarter of the way
        }
        // Address modes: u from -1 to 2 across the target, a point filter on the two texels.
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        // The address quad maps eight texels to eight pixels, right between magnifying and
        // minifying, so both filters are set to point.
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
        // Blue occurs in neither texel, so it can only come from the border.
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
            // Pixel 1 has u = -0.5, which is texel -1 of two. Wrapping turns that into texel 1,
            // white; mirroring and clamping into texel 0, black; the border mode shows the border
            // colour. Pixel 2 has u = 0, where all modes agree on texel 0.
            EXPECT_EQ(At(1, 0), m.leftOfZero) << info.name << " address " << m.mode;
            EXPECT_EQ(At(2, 0), 0x000000u) << info.name << " address " << m.mode << " inside";
        }
        device->SetTexture(0, nullptr);
        pair->Release();

        // Minification and mipmaps: a 4 × 4 red level and a 2 × 2 blue level drawn over 2 × 2 pixels.
        DDSURFACEDESC2 desc =
            ddtest::SurfaceDesc(4, 4, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
                                DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY);
        // The mipmap count is taken into account only when its flag is set.
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = 2;
        IDirectDrawSurface7* mip = nullptr;
        ASSERT_EQ(dd->CreateSurface(&desc, &mip, nullptr), DD_OK);
        // The levels get different colours, so the pixel itself tells which level was read.
        Fill(mip, std::vector<DWORD>(16, 0xFFFF0000));
        DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
        IDirectDrawSurface7* level1 = nullptr;
        // GetAttachedSurface adds a reference to the level it returns, so level1 is released
        // separately from the chain below.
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
        // Four texels over two pixels is a factor of 2, which is level 1. Without a mip filter
        // level 0 is read all the same, so red is expected. Over 2.83 pixels the factor is 1.41,
        // level 0.5, and a linear mip filter mixes red and blue in equal parts.
        for (const MipCase& m : mips) {
            if (!(filters & m.cap)) continue;
            device->SetTextureStageState(0, D3DTSS_MINFILTER, m.minFilter);
            device->SetTextureStageState(0, D3DTSS_MIPFILTER, m.mipFilter);
            Quad(0, 0, m.size, m.size, 0xFFFFFFFF);
            // Only pixel (0, 0) is read, because it lies inside the drawn square for both sizes.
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
        // The alpha test looks at the result of the stage. Without a texture the first argument
        // would be 1, so the diffuse alpha is selected.
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
            // Compare functions start at D3DCMP_NEVER = 1 and their cap bits follow in the same
            // order.
            if (!(tri.dwAlphaCmpCaps & (1u << (func - 1)))) continue;
            // A pixel left white by the previous function would count as drawn.
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, func);
            Quad(0, 0, 8, 8, 0x80FFFFFF);
            EXPECT_EQ(At(4, 4) != 0, drawnAtEqual[func - 1]) << info.name << " alpha func " << func;
        }
        device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);

        // Blend factors: source 0x40 grey at alpha 0x80 over a destination of 0xC0 grey.
        const double s = 0x40 / 255.0, sa = 0x80 / 255.0, dv = 0xC0 / 255.0, da = 1.0;  // X888: alpha reads 1
        // Gives the factor as a number for one grey channel. The target has no alpha, so da is 1:
        // DESTALPHA gives 1, INVDESTALPHA 0, and SRCALPHASAT min(0.5, 0) = 0.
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
            // Four destination factors, a zero, a one, one from the source and one from the
            // destination, are combined with all listed source factors.
            for (DWORD dst : {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLEND_DESTCOLOR}) {
                if (!(tri.dwDestBlendCaps & (1u << (dst - 1)))) continue;
                // The destination grey is painted anew with blending off; otherwise the result of
                // the previous pair would serve as destination.
                device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
                Quad(0, 0, 8, 8, 0xFFC0C0C0);
                device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
                device->SetRenderState(D3DRENDERSTATE_SRCBLEND, src);
                device->SetRenderState(D3DRENDERSTATE_DESTBLEND, dst);
                Quad(0, 0, 8, 8, 0x80404040);
                double fs = factor(src), fd = factor(dst);
                // The BOTH factors set both sides at once and override the destination factor.
                // With BOTHSRCALPHA, 64 * 0.502 + 192 * 0.498 comes to about 128.
                if (src == D3DBLEND_BOTHSRCALPHA) fs = sa, fd = 1 - sa;
                if (src == D3DBLEND_BOTHINVSRCALPHA) fs = 1 - sa, fd = sa;
                // The device limits the sum as well: with ONE and ONE, 64 + 192 = 256 is over the
                // top and is stored as 255.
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
                // Fog distances are floats passed in DWORD states, so their bits are copied and
                // not converted.
                std::memcpy(&b, &start, 4);
                device->SetRenderState(D3DRENDERSTATE_FOGSTART, b);
                std::memcpy(&b, &end, 4);
                device->SetRenderState(D3DRENDERSTATE_FOGEND, b);
                // An rhw of 0.5 means w = 2, and (8 - 2) / 8 = 0.75. White keeps 0.75 of its red
                // and green, 0xBF, while blue is full in both white and the fog colour.
                Quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, 0, 0, 1, 1, 0, 0.5f);  // eye distance 2: factor 0.75
                EXPECT_LE(Distance(At(4, 4), 0xBFBFFF), 1) << info.name << ": table fog";
                // Table fog is switched off so that the factor in the vertices' specular alpha is
                // used next.
                device->SetRenderState(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
            }
            if (tri.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX) {
                // The top byte of the specular colour is the fog factor. 0x40 leaves a quarter of
                // the white, so red and green fall to 0x40.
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
            // The target is cleared for each mode, as a pixel from the previous quad would look
            // like a drawn one.
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            device->SetRenderState(D3DRENDERSTATE_CULLMODE, c.mode);
            Quad(0, 0, 8, 8, 0xFFFFFFFF);
            EXPECT_EQ(At(1, 1) != 0, c.drawn) << info.name << " cull " << c.mode;
        }
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);

        // Points and lines (the line caps), and the fill modes.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // The line runs from 0 to 7 in row 3, and the check below wants all eight pixels, both
        // ends included. The point lies in another row and has its own colour, so the two can't be
        // confused.
        D3DTLVERTEX line[2] = {{0, 3, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {7, 3, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
        D3DTLVERTEX point[1] = {{5, 6, 0.5f, 1, 0xFF00FF00, 0, 0, 0}};
        ASSERT_EQ(device->BeginScene(), DD_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, line, 2, 0), DD_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, point, 1, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, 3), 0xFFFFFFu) << info.name << ": line pixel " << x;
        EXPECT_EQ(At(5, 6), 0x00FF00u) << info.name << ": point";
        // A pixel on neither the line nor the point must still be black.
        EXPECT_EQ(At(4, 4), 0u) << info.name;
        device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // The strip's shared edge runs from (7, 1) to (1, 7) and crosses row 4 at x = 4. Pixel (1,
        // 4) lies on the left outline, and pixel (2, 4) is clear of both lines.
        Quad(1, 1, 7, 7, 0xFFFFFFFF);
        EXPECT_EQ(At(1, 4), 0xFFFFFFu) << info.name << ": wireframe edge";
        EXPECT_EQ(At(2, 4), 0u) << info.name << ": wireframe inside";
        // The fill mode is set back so that later quads on this device are solid again.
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
    // Remembers whether one particular large mode was in the list, since the loop would say
    // nothing about its absence.
    bool sawLarge = false;
    for (const DDSURFACEDESC2& mode : modes) {
        const DWORD bits = mode.ddpfPixelFormat.dwRGBBitCount;
        // TargetFormat has no 8-bit layout, so those modes are left out.
        if (bits == 8) continue;
        sawLarge = sawLarge || (mode.dwWidth == 1920 && mode.dwHeight == 1080);
        // Draws the scene on a surface of the mode's size and gives the surface to the caller, who
        // releases it; the device is released inside. It makes its own target and device because
        // the members are for 8 by 8 targets.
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
            // Corners are fractions of the size, so the picture has the same shape in all modes.
            // Red, green and blue corners make all three channels vary across it.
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
        // The comparison picture has the same size and differs only in depth, so edges fall on the
        // same pixels.
        IDirectDrawSurface7* reference = render(32);
        // A 5-bit step is about 8.2, and dithering may pick the step on either side, so 16 bits
        // get a tolerance of 10.
        const int tolerance = bits == 16 ? 10 : 1;
        int worst = 0;
        // Reading locks the surface for a single pixel, so only a sample is compared: at 1920 by
        // 1080 that is 30 rows of 47 pixels. The steps differ and are odd, so the samples don't
        // keep hitting the same place of a 4 by 4 dither block.
        for (DWORD y = 0; y < mode.dwHeight; y += 37)
            for (DWORD x = 0; x < mode.dwWidth; x += 41)
                worst = std::max(worst, Distance(ReadArgb(got, x, y), ReadArgb(reference, x, y)));
        EXPECT_LE(worst, tolerance) << mode.dwWidth << " x " << mode.dwHeight << " x " << bits;
        got->Release();
        reference->Release();
    }
    EXPECT_TRUE(sawLarge) << "the default driver lists 1920 x 1080";
}

// Texture coordinates generated from camera-space vectors: a device listing D3DVTXPCAPS_TEXGEN draws each mode
// as worked out here (identity matrices, so camera space is clip space); a device without it refuses them in
// ValidateDevice and reads the vertices' own coordinates.
TEST_F(CapsWalk, TextureCoordinateGenerationDrawsEachModeOrIsRefused) {
    const D3DVECTOR facing[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    // Vertices 0 and 2 are on the left and 1 and 3 on the right, so the normal's x varies across
    // the target while y stays at 0.6.
    const D3DVECTOR leftRight[4] = {{0.3f, 0.6f, -1}, {0.8f, 0.6f, -1}, {0.3f, 0.6f, -1}, {0.8f, 0.6f, -1}};
    const D3DVECTOR short3[4] = {{0.3f, 0.2f, 0}, {0.3f, 0.2f, 0}, {0.3f, 0.2f, 0}, {0.3f, 0.2f, 0}};
    const D3DVECTOR tilted[4] = {{0.6f, 0, -0.8f}, {0.6f, 0, -0.8f}, {0.6f, 0, -0.8f}, {0.6f, 0, -0.8f}};
    // A case pairs the states of one generation mode with a function giving the coordinates
    // expected at a clip-space point.
    struct Case {
        const char* name;
        DWORD tci;
        const D3DVECTOR* normals;
        bool normalize, localViewer;
        // The world is scaled and moved, the projection undoes it: normals grow by the inverse scale, camera
        // space is clip space moved by `shift`.
        float worldScale, shift;
        std::function<void(float, float, float&, float&)> uv;
        bool exactZero;  // a coordinate is 0 everywhere
    } cases[] = {
        // u, v = the normal's x, y: 0.3 … 0.8 from left to right, 0.6.
        {"camera-space normal", D3DTSS_TCI_CAMERASPACENORMAL, leftRight, false, false, 1, 0,
         [](float x, float, float& u, float& v) { u = 0.55f + 0.25f * x, v = 0.6f; }, false},
        // Normals twice as long under a world scaled by 1/2: (0.6, 0.4), unless normalised.
        {"normal, scaled", D3DTSS_TCI_CAMERASPACENORMAL, short3, false, false, 0.5f, 0,
         [](float, float, float& u, float& v) { u = 0.6f, v = 0.4f; }, false},
        {"normal, scaled and normalised", D3DTSS_TCI_CAMERASPACENORMAL, short3, true, false, 0.5f, 0,
         [](float, float, float& u, float& v) { u = 0.3f / std::sqrt(0.13f), v = 0.2f / std::sqrt(0.13f); }, false},
        // u, v = the position's x, y.
        {"camera-space position", D3DTSS_TCI_CAMERASPACEPOSITION, facing, false, false, 1, 0.125f,
         [](float x, float y, float& u, float& v) { u = x + 0.125f, v = y + 0.125f; }, false},
        // Viewer far along -z: R = 2 (E·N) N − E with E = (0, 0, -1), N = (0.6, 0, -0.8): (0.96, 0, -0.28).
        {"reflection, distant viewer", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, tilted, false, false, 1, 0,
         [](float, float, float& u, float& v) { u = 0.96f, v = 0; }, true},
        {"reflection, distant viewer, facing", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, facing, false, false, 1, 0,
         [](float, float, float& u, float& v) { u = 0, v = 0; }, true},
        // Local viewer: E = -P / |P| at each corner (±1, ±1, 0.5), so R = (x, y, -0.5) / 1.5 there, linear between.
        {"reflection, local viewer", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, facing, false, true, 1, 0,
         [](float x, float y, float& u, float& v) { u = x / 1.5f, v = y / 1.5f; }, false},
    };
    for (const DeviceInfo& info : devices) {
        // Decides between two complete expectations: generated coordinates, or refusal and the
        // vertices' own coordinates.
        const bool listed = (info.caps.dwVertexProcessingCaps & D3DVTXPCAPS_TEXGEN) != 0;
        Open(info, TargetFormat(3));
        IDirectDrawSurface7* grid = TexelGrid();
        device->SetTexture(0, grid);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        for (const Case& c : cases) {
            const std::string name = info.name + ", " + c.name;
            D3DMATRIX world = Identity(), projection = Identity();
            world._11 = world._22 = world._33 = c.worldScale;
            world._41 = world._42 = c.shift;
            // The projection is the inverse of the world: with scale s and shift t, x becomes (s x
            // + t) / s - t / s = x. The quad covers the same pixels in all cases and only the
            // generated coordinates change. With s = 0.5, normals are scaled by 2, from (0.3, 0.2)
            // to (0.6, 0.4).
            projection._11 = projection._22 = projection._33 = 1.0f / c.worldScale;
            projection._41 = projection._42 = -c.shift / c.worldScale;
            device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
            device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
            // Both states are written for each case, so none inherits them from the one before.
            device->SetRenderState(D3DRENDERSTATE_NORMALIZENORMALS, c.normalize);
            device->SetRenderState(D3DRENDERSTATE_LOCALVIEWER, c.localViewer);
            device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.tci);
            Validates(name, listed ? DD_OK : DDERR_UNSUPPORTED);
            // Drawn on a refusing device too, since a refusal by ValidateDevice doesn't stop the
            // draw.
            Mesh(c.normals);
            if (listed)
                ExpectTexels(name, c.uv, c.exactZero);
            else  // the vertices' own coordinates
                ExpectTexels(name, Coordinates);
        }
        // With a plain coordinate index both kinds of device must accept the stage again, which
        // shows that the refusal came from the mode and not from another state.
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        Validates(info.name + ", pass-through", DD_OK);
        device->SetTexture(0, nullptr);
        grid->Release();
    }
}

// Texture transforms and projected coordinates: a device listing D3DPTEXTURECAPS_PROJECTED (with the
// texture coordinate processing that brings it) transforms each stage's coordinates by its matrix, keeping
// D3DTTFF_COUNTn components, and divides by the last for each pixel with D3DTTFF_PROJECTED; a device without
// it refuses them and reads the coordinates untouched.
TEST_F(CapsWalk, TextureTransformsAndProjectionDrawOrAreRefused) {
    const D3DVECTOR facing[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    D3DMATRIX turn = Identity();  // a 2-D set enters as (u, v, 1, 0): u' = 2 − 2v (scaled, turned), v' = u
    // Vectors are rows multiplied from the left, so _21 = -2 and _31 = 2 form u' = 2 - 2v, and _12
    // = 1 makes v' = u. The entry _31 acts as the translation because the third component of a 2-D
    // set is 1.
    turn._11 = 0, turn._12 = 1, turn._21 = -2, turn._22 = 0, turn._31 = 2, turn._32 = 0;
    D3DMATRIX divide = Identity();  // q = 1 + u
    // The third output is u * _13 + 1 * _33 = u + 1, the divisor used by the projected case.
    divide._13 = 1;
    D3DMATRIX halve = Identity();  // a generated vector enters as (x, y, z, 1): u' = x / 2 + 9/16, v' = y + 1/16
    halve._11 = 0.5f, halve._41 = 0.5625f, halve._42 = 0.0625f;
    struct Case {
        const char* name;
        DWORD tci, flags;
        const D3DMATRIX* matrix;
        std::function<void(float, float, float&, float&)> uv;
        bool exactZero;
    } cases[] = {
        {"turned and scaled", 0, D3DTTFF_COUNT2, &turn,
         [](float x, float y, float& u, float& v) {
             float u0, v0;
             Coordinates(x, y, u0, v0);
             // At v0 = 0.25 this gives u = 1.5, which wraps to 0.5; ExpectTexels takes the
             // fraction itself.
             u = 2 - 2 * v0, v = u0;
         },
         false},
        {"one component", 0, D3DTTFF_COUNT1, &turn,
         [](float x, float y, float& u, float& v) {
             float u0, v0;
             Coordinates(x, y, u0, v0);
             // Just one component is kept, so v is 0 over the whole quad. That is why this case
             // needs exactZero.
             u = 2 - 2 * v0, v = 0;
         },
         true},
        // Divided per pixel: divided at the vertices and interpolated, u would be 0.26 where it is 0.33.
        {"projected", 0, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, &divide,
         [](float x, float y, float& u, float& v) {
             float u0, v0;
             Coordinates(x, y, u0, v0);
             // Both coordinates are divided by the third one: u0 = 0.5 gives 0.5 / 1.5 = 0.33.
             u = u0 / (1 + u0), v = v0 / (1 + u0);
         },
         false},
        {"generated position, halved", D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT2, &halve,
         [](float x, float y, float& u, float& v) { u = x / 2 + 0.5625f, v = y + 0.0625f; }, false},
    };
    for (const DeviceInfo& info : devices) {
        const bool listed = (info.caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_PROJECTED) != 0;
        // The two caps must come together, because the projection needs the coordinate processing
        // behind the generation modes.
        EXPECT_EQ(listed, (info.caps.dwVertexProcessingCaps & D3DVTXPCAPS_TEXGEN) != 0) << info.name;
        Open(info, TargetFormat(3));
        IDirectDrawSurface7* grid = TexelGrid();
        device->SetTexture(0, grid);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        for (const Case& c : cases) {
            const std::string name = info.name + ", " + c.name;
            device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.tci);
            device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
            // SetTransform takes a pointer to a matrix that isn't const, so it gets a copy and the
            // case's matrix stays untouched.
            D3DMATRIX m = *c.matrix;
            device->SetTransform(D3DTRANSFORMSTATE_TEXTURE0, &m);
            Validates(name, listed ? DD_OK : DDERR_UNSUPPORTED);
            Mesh(facing);
            if (listed)
                ExpectTexels(name, c.uv, c.exactZero);
            else
                ExpectTexels(name, Coordinates);
        }
        // Pretransformed vertices carry (u, v, q) themselves, q from 1 on the left to 2 on the right; only the
        // division applies.
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
        // The layout belongs to D3DFVF_XYZRHW with one set of three coordinates. There is no
        // colour in it; the stage reads the texture alone.
        struct Tl {
            float x, y, z, rhw, u, v, q;
        };
        Tl q[4];
        for (int i = 0; i < 4; ++i) {
            // Bit 0 of the index selects the right side and bit 1 the bottom, the same corner
            // order as in Quad and Mesh.
            const float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? -1.0f : 1.0f;
            // Maps clip space to the 8 by 8 target: x = -1 becomes 0 and x = 1 becomes 8. The same
            // x gives q = 1 and q = 2, and u and v are filled in afterwards.
            q[i] = {(x + 1) * 4, (1 - y) * 4, 0.5f, 1, 0, 0, 1 + (x + 1) / 2};
            Coordinates(x, y, q[i].u, q[i].v);
        }
        ASSERT_EQ(device->BeginScene(), DD_OK);
        EXPECT_EQ(
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), q, 4, 0),
            DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
        ExpectTexels(info.name + ", pretransformed, projected", [&](float x, float y, float& u, float& v) {
            // With rhw 1 everywhere, q runs linearly: in the middle it is 1.5, so u = 0.5625 is
            // read at 0.375. A device without the cap ignores q, hence the divisor 1.
            Coordinates(x, y, u, v);
            const float divisor = listed ? 1 + (x + 1) / 2 : 1.0f;
            u /= divisor, v /= divisor;
        });
        // The transform flags are switched off again so that the stage passes coordinates through.
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device->SetTexture(0, nullptr);
        grid->Release();
    }
}

// Shading: flat takes a triangle's colour, specular and alpha from its first vertex, Gouraud blends the three
// vertices'; fog is blended in both. Seen near the second vertex, (6, 0), and near the third, (0, 6).
TEST_F(CapsWalk, EveryShadeCapColoursAsNamed) {
    // One kind of colour per case, with the caps for its flat and its blended form. The colours in
    // `shown` already include what fog and blending do to the vertex colour.
    struct Case {
        const char* name;
        DWORD flatCap, gouraudCap;
        DWORD diffuse[3], specular[3];
        DWORD shown[3];  // each vertex's colour as drawn
        bool fog, specularOn, blend;
    } cases[] = {
        {"colour",
         D3DPSHADECAPS_COLORFLATRGB,
         D3DPSHADECAPS_COLORGOURAUDRGB,
         {0xFF4080C0, 0xFFFF0000, 0xFF00FF00},
         {0, 0, 0},
         {0x4080C0, 0xFF0000, 0x00FF00},
         false,
         false,
         false},
        {"specular",
         D3DPSHADECAPS_SPECULARFLATRGB,
         D3DPSHADECAPS_SPECULARGOURAUDRGB,
         {0xFF000000, 0xFF000000, 0xFF000000},
         {0x00204060, 0x00FF0000, 0x0000FF00},
         {0x204060, 0xFF0000, 0x00FF00},
         false,
         true,
         false},
        // Black at alpha 0x80, 0 and 0xFF over white.
        {"alpha",
         D3DPSHADECAPS_ALPHAFLATBLEND,
         D3DPSHADECAPS_ALPHAGOURAUDBLEND,
         {0x80000000, 0x00000000, 0xFF000000},
         {0, 0, 0},
         {0x7F7F7F, 0xFFFFFF, 0x000000},
         false,
         false,
         true},
        // Vertex fog factors 1, 0 and 0.5 (specular alpha) towards blue, blended in either mode.
        {"fog",
         D3DPSHADECAPS_FOGFLAT,
         D3DPSHADECAPS_FOGGOURAUD,
         {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
         {0xFF000000, 0x00000000, 0x80000000},
         {0xFFFFFF, 0x0000FF, 0x7F7FFF},
         true,
         false,
         false},
    };
    for (const DeviceInfo& info : devices) {
        const DWORD caps = info.caps.dpcTriCaps.dwShadeCaps;
        Open(info, TargetFormat(3));
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);  // the diffuse alpha
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x0000FF);
        for (const Case& c : cases)
            for (DWORD mode : {D3DSHADE_FLAT, D3DSHADE_GOURAUD}) {
                // Selects the cap for this mode, so a device that lists just one of the two is
                // checked for that one.
                const bool flat = mode == D3DSHADE_FLAT;
                if (!(caps & (flat ? c.flatCap : c.gouraudCap))) continue;
                const std::string name = info.name + ", " + c.name + (flat ? ", flat" : ", Gouraud");
                // White is the background that the alpha case blends over; the opaque cases cover
                // it.
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0);
                device->SetRenderState(D3DRENDERSTATE_SHADEMODE, mode);
                // The three switches are written for each case, which keeps fog from the last case
                // of one round out of the next.
                device->SetRenderState(D3DRENDERSTATE_FOGENABLE, c.fog);
                device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, c.specularOn);
                device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, c.blend);
                // A right triangle with vertex 0 at the origin, where pixel (0, 0) samples its
                // colour exactly. For the alpha case that is black at 0x80 over white: 255 - 128 =
                // 127, or 0x7F.
                D3DTLVERTEX t[3] = {{0, 0, 0.5f, 1, c.diffuse[0], c.specular[0], 0, 0},
                                    {8, 0, 0.5f, 1, c.diffuse[1], c.specular[1], 0, 0},
                                    {0, 8, 0.5f, 1, c.diffuse[2], c.specular[2], 0, 0}};
                ASSERT_EQ(device->BeginScene(), DD_OK);
                EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, t, 3, 0), DD_OK);
                ASSERT_EQ(device->EndScene(), DD_OK);
                EXPECT_LE(Distance(At(0, 0), c.shown[0]), 1) << name << ": the first vertex";
                // At (6, 0) the second vertex weighs 0.75 and the first 0.25, and likewise at (0,
                // 6) for the third. A blended colour must therefore be closer to that vertex than
                // to the first.
                const LONG near[2][2] = {{6, 0}, {0, 6}};
                for (int v = 1; v <= 2; ++v) {
                    const DWORD got = At(near[v - 1][0], near[v - 1][1]);
                    // Flat colours are the first vertex's; blended ones lean to the nearest vertex.
                    if (flat && !c.fog)
                        EXPECT_LE(Distance(got, c.shown[0]), 1) << name << " near vertex " << v;
                    else
                        EXPECT_LT(Distance(got, c.shown[v]), Distance(got, c.shown[0])) << name << " near vertex " << v;
                }
            }
        // Flat is the last mode only if a device lists no blended one, but Gouraud is set in any
        // case as the state to leave behind.
        device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    }
}

// Anisotropic filtering is not listed: ValidateDevice refuses it, and it draws as linear filtering. Every
// other filter the caps do not list is refused too.
TEST_F(CapsWalk, UnlistedFiltersAreRefusedAndDrawLinear) {
    // `linear` is the value of the same state that the refused one must look like. A cap of 0
    // means that the caps word is not consulted for this filter.
    struct Case {
        D3DTEXTURESTAGESTATETYPE which;
        DWORD value, cap, linear;
    } cases[] = {{D3DTSS_MINFILTER, D3DTFN_ANISOTROPIC, D3DPTFILTERCAPS_MINFANISOTROPIC, D3DTFN_LINEAR},
                 {D3DTSS_MAGFILTER, D3DTFG_ANISOTROPIC, D3DPTFILTERCAPS_MAGFANISOTROPIC, D3DTFG_LINEAR},
                 {D3DTSS_MAGFILTER, D3DTFG_FLATCUBIC, 0, D3DTFG_LINEAR},
                 {D3DTSS_MAGFILTER, D3DTFG_GAUSSIANCUBIC, 0, D3DTFG_LINEAR}};
    for (const DeviceInfo& info : devices) {
        const DWORD filters = info.caps.dpcTriCaps.dwTextureFilterCaps;
        Open(info, TargetFormat(3));
        IDirectDrawSurface7* grid = TexelGrid();
        device->SetTexture(0, grid);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        for (const Case& c : cases) {
            const std::string name =
                info.name + " filter state " + std::to_string(c.which) + " = " + std::to_string(c.value);
            // If a device starts to list one of these filters, this stops the test, because being
            // refused is then no longer the right expectation.
            ASSERT_FALSE(c.cap != 0 && (filters & c.cap)) << name << " is listed, but this walk has no check for it";
            EXPECT_EQ(info.caps.dwMaxAnisotropy, 1u) << name;
            // Minified (a 4 × 4 texture over 3 × 3 pixels) and magnified (over 8 × 8).
            for (float size : {3.0f, 8.0f}) {
                // The picture with the linear filter is taken first and must be valid on its own,
                // so the refusal below can only come from the tested value.
                device->SetTextureStageState(0, c.which, c.linear);
                Validates(name, DD_OK);
                Quad(0, 0, size, size, 0xFFFFFFFF);
                // The top left 3 by 3 pixels are covered at both sizes, so one array serves the
                // minified and the magnified quad.
                DWORD linear[9];
                for (int i = 0; i < 9; ++i) linear[i] = At(i % 3, i / 3);
                device->SetTextureStageState(0, c.which, c.value);
                // The refusal has its own error code, different from the DDERR_UNSUPPORTED of the
                // coordinate modes.
                Validates(name, D3DERR_UNSUPPORTEDTEXTUREFILTER);
                DWORD value = 0;
                device->GetTextureStageState(0, c.which, &value);
                EXPECT_EQ(value, c.value) << name << ": the state keeps what was set";
                Quad(0, 0, size, size, 0xFFFFFFFF);
                for (int i = 0; i < 9; ++i) EXPECT_EQ(At(i % 3, i / 3), linear[i]) << name << " size " << size;
            }
            // Goes back to linear before the next case, which may test the other filter and
            // expects its baseline to validate.
            device->SetTextureStageState(0, c.which, c.linear);
        }
        device->SetTexture(0, nullptr);
        grid->Release();
    }
}

// Every compressed texture format a device lists shows the picture it was made from: DXT2 and DXT4 keep their
// colour multiplied by alpha and are read divided by it.
TEST_F(CapsWalk, EveryCompressedTextureFormatShowsItsPicture) {
    for (const DeviceInfo& info : devices) {
        std::vector<DDPIXELFORMAT> formats;
        auto collect = [](DDPIXELFORMAT* f, LPVOID context) -> HRESULT {
            static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*f);
            return DDENUMRET_OK;
        };
        Open(info, TargetFormat(3));
        // Texture formats are listed by the device itself, so it has to be open before they can be
        // collected.
        ASSERT_EQ(device->EnumTextureFormats(collect, &formats), DD_OK);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        int compressed = 0;
        for (const DDPIXELFORMAT& f : formats) {
            const DWORD dxt[] = {FOURCC_DXT1, FOURCC_DXT2, FOURCC_DXT3, FOURCC_DXT4, FOURCC_DXT5};
            // Formats with plain channel masks, and codes other than the five DXT ones, are passed
            // over.
            if (!(f.dwFlags & DDPF_FOURCC) || std::find(std::begin(dxt), std::end(dxt), f.dwFourCC) == std::end(dxt))
                continue;
            ++compressed;
            // The four bytes of the code spell its name in memory. The length is given because no
            // zero follows them.
            const std::string name = info.name + " " + std::string(reinterpret_cast<const char*>(&f.dwFourCC), 4);
            // An alpha of 0x88 is 8 of 15 steps, exact in the formats with 4-bit alpha, so the
            // alpha itself brings no rounding into the division.
            const DWORD picture = f.dwFourCC == FOURCC_DXT1 ? 0xFFF04080 : 0x88F04080;  // DXT1: opaque
            IDirectDrawSurface7* source = Texture(4, 4, std::vector<DWORD>(16, picture));
            IDirectDrawSurface7* tex = Make(dd, 4, 4, f, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
            ASSERT_NE(tex, nullptr) << name;
            // The blit does the compression: a 32-bit source goes into a surface of the compressed
            // format. Four by four texels are exactly one DXT block.
            ASSERT_EQ(tex->Blt(nullptr, source, nullptr, DDBLT_WAIT, nullptr), DD_OK) << name;
            device->SetTexture(0, tex);
            Quad(0, 0, 8, 8, 0xFFFFFFFF);
            EXPECT_LE(Distance(At(3, 3), picture & 0xFFFFFF), 10) << name;  // 565 colour, 4-bit alpha
            device->SetTexture(0, nullptr);
            tex->Release();
            source->Release();
        }
        // All five must have been seen, so a device that drops one from its list fails here even
        // though the loop had nothing to check.
        EXPECT_EQ(compressed, 5) << info.name;
    }
}

// The depth and texture caps not walked above: depth compare functions, MASKZ, range fog, independent address
// modes, perspective-correct and alpha textures.
TEST_F(CapsWalk, EveryRemainingDepthFogAndTextureCapDraws) {
    for (const DeviceInfo& info : devices) {
        const D3DPRIMCAPS& tri = info.caps.dpcTriCaps;
        std::vector<DDPIXELFORMAT> depths;
        auto collect = [](DDPIXELFORMAT* f, LPVOID context) -> HRESULT {
            static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*f);
            return DDENUMRET_OK;
        };
        ASSERT_EQ(d3d->EnumZBufferFormats(info.caps.deviceGUID, collect, &depths), DD_OK);
        ASSERT_FALSE(depths.empty());
        // The first depth format listed is enough, as the test above goes through all of them.
        Open(info, TargetFormat(3), &depths[0]);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
        // Depth compare functions: a quad at the stored depth, and one nearer.
        const bool passEqual[] = {false, false, true, true, false, false, true, true};
        // In enum order: NEVER, LESS, EQUAL, LESSEQUAL, GREATER, NOTEQUAL, GREATEREQUAL, ALWAYS. A
        // nearer quad has the smaller z, so LESS passes and GREATER doesn't.
        const bool passNearer[] = {false, true, false, true, false, true, false, true};
        for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
            if (!(tri.dwZCmpCaps & (1u << (func - 1)))) continue;
            for (float z : {0.5f, 0.25f}) {
                device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
                // The stored depth must not depend on the function under test, so the black quad
                // is drawn with ALWAYS. Being black, it also leaves the pixel at 0 for the check.
                device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
                Quad(0, 0, 8, 8, 0xFF000000, 0.5f);  // stores 0.5
                device->SetRenderState(D3DRENDERSTATE_ZFUNC, func);
                Quad(0, 0, 8, 8, 0xFFFFFFFF, z);
                // Comparing floats directly works here, since z takes exactly the two values
                // listed in the loop and both are exact in binary.
                const bool want = z == 0.5f ? passEqual[func - 1] : passNearer[func - 1];
                EXPECT_EQ(At(4, 4) != 0, want) << info.name << " depth func " << func << " at " << z;
            }
        }
        device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
        if (tri.dwMiscCaps & D3DPMISCCAPS_MASKZ) {  // a near quad that writes no depth hides nothing behind it
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
            Quad(0, 0, 8, 8, 0xFFFF0000, 0.3f);
            device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
            // The depth buffer still holds the 1.0 of the clear, so 0.6 passes. Had the red quad
            // stored its 0.3, the green one would be hidden.
            Quad(0, 0, 8, 8, 0xFF00FF00, 0.6f);
            EXPECT_EQ(At(4, 4), 0x00FF00u) << info.name << ": MASKZ";
        }
        // The blocks that follow draw at 0.5 over depths stored above, so depth testing is turned
        // off for them.
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        if ((tri.dwRasterCaps & D3DPRASTERCAPS_FOGRANGE) && (tri.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX)) {
            // Linear vertex fog from 0 to 2 towards black; the corners (±1, ±1, 0.5) are 0.5 deep and 1.5 away.
            const float start = 0.0f, end = 2.0f;
            DWORD b;
            device->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE);
            device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0);
            device->SetRenderState(D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_LINEAR);
            std::memcpy(&b, &start, 4);
            device->SetRenderState(D3DRENDERSTATE_FOGSTART, b);
            std::memcpy(&b, &end, 4);
            device->SetRenderState(D3DRENDERSTATE_FOGEND, b);
            const D3DVECTOR facing[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
            for (BOOL range : {FALSE, TRUE}) {
                device->SetRenderState(D3DRENDERSTATE_RANGEFOGENABLE, range);
                Mesh(facing);
                // Mesh vertices have no colour and count as white. By depth the factor is (2 -
                // 0.5) / 2 = 0.75, or 0xBF; by distance it is (2 - 1.5) / 2 = 0.25, or 0x40. The
                // fog is worked out at the corners, so the middle shows the corners' value
                // although it is nearer itself.
                EXPECT_LE(Distance(At(4, 4), range ? 0x404040 : 0xBFBFBF), 1) << info.name << " range fog " << range;
            }
            device->SetRenderState(D3DRENDERSTATE_RANGEFOGENABLE, FALSE);
            device->SetRenderState(D3DRENDERSTATE_FOGENABLE, FALSE);
        }
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        if (tri.dwTextureAddressCaps & D3DPTADDRESSCAPS_INDEPENDENTUV) {  // (1.375, 1.375): wrapped one way, clamped
            IDirectDrawSurface7* grid = TexelGrid();
            device->SetTexture(0, grid);
            for (int wrapU : {1, 0}) {
                device->SetTextureStageState(0, D3DTSS_ADDRESSU, wrapU ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
                device->SetTextureStageState(0, D3DTSS_ADDRESSV, wrapU ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
                Quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, 1.375f, 1.375f, 1.375f, 1.375f);
                // 1.375 wrapped is 0.375, position 1.5, so texel 1; clamped it is the last texel,
                // 3. Swapping the two modes swaps the column and the row.
                EXPECT_EQ(At(4, 4), (wrapU ? Texel(1, 3) : Texel(3, 1)) & 0xFFFFFF) << info.name << ": INDEPENDENTUV";
            }
            // D3DTSS_ADDRESS sets both directions at once and so ends the independent modes.
            device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
            device->SetTexture(0, nullptr);
            grid->Release();
        }
        if (tri.dwTextureCaps & D3DPTEXTURECAPS_PERSPECTIVE) {
            // w 1 on the left, 4 on the right: at x = 5, u is 0.29 (the black texel), not 0.625.
            IDirectDrawSurface7* pair = Texture(2, 1, {0xFF000000, 0xFFFFFFFF});
            device->SetTexture(0, pair);
            // The z values are equal and only rhw differs: 1 on the left, 0.25 on the right, which
            // bends u and leaves the outline as it is.
            D3DTLVERTEX q[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                {8, 0, 0.5f, 0.25f, 0xFFFFFFFF, 0, 1, 0},
                                {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1},
                                {8, 8, 0.5f, 0.25f, 0xFFFFFFFF, 0, 1, 1}};
            ASSERT_EQ(device->BeginScene(), DD_OK);
            EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0), DD_OK);
            ASSERT_EQ(device->EndScene(), DD_OK);
            // At x = 5, u is 0.625 * 0.25 / (0.375 + 0.625 * 0.25) = 0.29. At x = 7 the same
            // formula gives 0.64, which is in the white texel.
            EXPECT_EQ(At(5, 4), 0x000000u) << info.name << ": PERSPECTIVE";
            EXPECT_EQ(At(7, 4), 0xFFFFFFu) << info.name;
            device->SetTexture(0, nullptr);
            pair->Release();
        }
        if (tri.dwTextureCaps & D3DPTEXTURECAPS_ALPHA) {  // black at texture alpha 0x80 over white
            IDirectDrawSurface7* half = Texture(1, 1, {0x80000000});
            device->SetTexture(0, half);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0);
            // The white quad's own alpha is 1; taking alpha from the texture is what makes the
            // result half transparent: 255 - 128 = 127.
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
            Quad(0, 0, 8, 8, 0xFFFFFFFF);
            EXPECT_LE(Distance(At(4, 4), 0x7F7F7F), 1) << info.name << ": texture ALPHA";
            // Blending is turned off again before the texture goes away.
            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
            device->SetTexture(0, nullptr);
            half->Release();
        }
    }
}

// Every stencil operation a device lists, from a middle value and from the end it saturates or wraps at.
TEST_F(CapsWalk, EveryStencilOperationStoresItsValue) {
    // `from` is the value cleared into the buffer and `to` the one expected after a single draw.
    // INVERT turns 5 into 255 - 5 = 250; at 255, INCRSAT stays while INCR goes round to 0.
    struct Case {
        DWORD op, from, to;  // reference 9
    } cases[] = {{D3DSTENCILOP_KEEP, 5, 5},    {D3DSTENCILOP_ZERO, 5, 0},        {D3DSTENCILOP_REPLACE, 5, 9},
                 {D3DSTENCILOP_INCRSAT, 5, 6}, {D3DSTENCILOP_INCRSAT, 255, 255}, {D3DSTENCILOP_DECRSAT, 5, 4},
                 {D3DSTENCILOP_DECRSAT, 0, 0}, {D3DSTENCILOP_INVERT, 5, 250},    {D3DSTENCILOP_INCR, 5, 6},
                 {D3DSTENCILOP_INCR, 255, 0},  {D3DSTENCILOP_DECR, 5, 4},        {D3DSTENCILOP_DECR, 0, 255}};
    for (const DeviceInfo& info : devices) {
        std::vector<DDPIXELFORMAT> depths;
        auto collect = [](DDPIXELFORMAT* f, LPVOID context) -> HRESULT {
            // The expected values assume 8 bits, for instance 255 as the upper end, so other
            // stencil sizes are left out.
            if (f->dwStencilBitDepth == 8) static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*f);
            return DDENUMRET_OK;
        };
        ASSERT_EQ(d3d->EnumZBufferFormats(info.caps.deviceGUID, collect, &depths), DD_OK);
        // A device without such a format has nothing to check here.
        if (depths.empty()) continue;
        Open(info, TargetFormat(3), &depths[0]);
        // The pass operation runs when both tests pass, so the depth test is switched off; the
        // stencil function keeps its default ALWAYS.
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRENDERSTATE_STENCILENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_STENCILREF, 9);
        for (const Case& c : cases) {
            // KEEP is 1 and has bit 0; the other operations follow in the enum's order.
            if (!(info.caps.dwStencilCaps & (1u << (c.op - 1)))) continue;
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, c.from), DD_OK);
            device->SetRenderState(D3DRENDERSTATE_STENCILPASS, c.op);
            Quad(0, 0, 8, 8, 0xFFFFFFFF);
            // Reads the depth buffer itself, as the stored value doesn't show in the picture. The
            // masked value is compared without a shift, so the stencil is expected in the lowest
            // byte.
            EXPECT_EQ(Pixel32(zbuffer, 4, 4) & depths[0].dwStencilBitMask, c.to)
                << info.name << " stencil op " << c.op << " from " << c.from;
        }
    }
}

// The vertex processing a device lists: directional and positional lights, material sources and the local
// viewer, on a quad facing the eye (identity matrices; corners at (±1, ±1, 0.5)).
TEST_F(CapsWalk, EveryVertexProcessingCapLightsAsNamed) {
    // Follows the flags of the draw call below: position, normal, diffuse colour. The normals (0,
    // 0, -1) point at the viewer.
    struct Vertex {
        float x, y, z, nx, ny, nz;
        DWORD diffuse;
    };
    auto draw = [&](DWORD colour) {
        Vertex q[4] = {{-1, 1, 0.5f, 0, 0, -1, colour},
                       {1, 1, 0.5f, 0, 0, -1, colour},
                       {-1, -1, 0.5f, 0, 0, -1, colour},
                       {1, -1, 0.5f, 0, 0, -1, colour}};
        ASSERT_EQ(device->BeginScene(), DD_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, q, 4, 0),
                  DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
    };
    for (const DeviceInfo& info : devices) {
        const DWORD caps = info.caps.dwVertexProcessingCaps;
        Open(info, TargetFormat(3));
        // Open turns lighting off, so it has to be switched on for each device.
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
        D3DMATERIAL7 material{};
        material.diffuse = {1, 1, 1, 1};
        device->SetMaterial(&material);
        // By default the diffuse material is taken from the vertex colour. With the material as
        // source, the red passed to draw must not show.
        device->SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
        D3DLIGHT7 light{};
        light.dltType = D3DLIGHT_DIRECTIONAL;
        light.dcvDiffuse = {0.5f, 0.5f, 0.5f, 0};
        // The light shines along +z, straight against the normals, so the cosine is 1 and the
        // result is the light's own 0.5, or 0x80.
        light.dvDirection = {0, 0, 1};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        if (caps & D3DVTXPCAPS_DIRECTIONALLIGHTS) {  // half white, head on
            draw(0xFFFF0000);
            EXPECT_LE(Distance(At(4, 4), 0x808080), 1) << info.name << ": directional light";
        }
        if (caps & D3DVTXPCAPS_MATERIALSOURCE7) {  // the diffuse material taken from the vertices' red
            device->SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
            draw(0xFFFF0000);
            // Red material times a light of 0.5 leaves 0x80 in red and nothing in the other
            // channels.
            EXPECT_LE(Distance(At(4, 4), 0x800000), 1) << info.name << ": material source";
            device->SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
        }
        if (caps & D3DVTXPCAPS_POSITIONALLIGHTS) {  // at (0, 0, -0.5): every corner is lit at 1 / √3
            // The light replaces the directional one in slot 0, which is already enabled. Its
            // distance from a corner is √(1 + 1 + 1) and the part along the normal is 1, so 0.577
            // * 255 = 147, or 0x93. A constant attenuation of 1 keeps distance out of it.
            D3DLIGHT7 point{};
            point.dltType = D3DLIGHT_POINT;
            point.dcvDiffuse = {1, 1, 1, 0};
            point.dvPosition = {0, 0, -0.5f};
            point.dvRange = 10;
            point.dvAttenuation0 = 1;
            device->SetLight(0, &point);
            draw(0xFFFFFFFF);
            EXPECT_LE(Distance(At(4, 4), 0x939393), 1) << info.name << ": positional light";
            // Puts the directional light back, as the local viewer check goes on with it.
            device->SetLight(0, &light);
        }
        if (caps & D3DVTXPCAPS_LOCALVIEWER) {
            // Specular alone, power 8: a distant viewer sees the light head on (1); from the origin each corner's
            // half vector leans 35° off the normal (cos 0.816, to the 8th: 0.196).
            D3DMATERIAL7 shiny{};
            shiny.specular = {1, 1, 1, 1};
            shiny.power = 8;
            device->SetMaterial(&shiny);
            // Without diffuse light, and with a material that has none, what reaches the target is
            // the specular term.
            light.dcvDiffuse = {0, 0, 0, 0};
            light.dcvSpecular = {1, 1, 1, 0};
            device->SetLight(0, &light);
            device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
            for (BOOL local : {FALSE, TRUE}) {
                device->SetRenderState(D3DRENDERSTATE_LOCALVIEWER, local);
                draw(0xFFFFFFFF);
                // 0.816 to the 8th power is about 0.1975, times 255 is 50, or 0x32. The corners
                // agree, so the middle has the same value.
                EXPECT_LE(Distance(At(4, 4), local ? 0x323232 : 0xFFFFFF), 1) << info.name << " local viewer " << local;
            }
        }
    }
}

// Every capability bit a device reports is one of those this file walks.
TEST_F(CapsWalk, EveryReportedCapHasItsWalk) {
    // Each check masks out the bits that have a walk and expects nothing to remain. A newly
    // reported capability fails here until a walk for it is written and its bit added to the mask.
    for (const DeviceInfo& info : devices) {
        const D3DDEVICEDESC7& c = info.caps;
        const D3DPRIMCAPS& t = c.dpcTriCaps;
        // The walks draw triangles; lines share their pixel stages, so they must report the same.
        EXPECT_EQ(std::memcmp(&c.dpcLineCaps, &t, sizeof t), 0) << info.name;
        EXPECT_EQ(
            t.dwMiscCaps & ~(D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW),
            0u)
            << info.name;
        // WFOG: the table fog of EveryCompareBlendFogCullAndPrimitiveCapDraws runs on the eye distance w.
        EXPECT_EQ(t.dwRasterCaps & ~(D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                                     D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_WFOG),
                  0u)
            << info.name;
        // These are the flat and Gouraud pairs of the four cases in EveryShadeCapColoursAsNamed.
        EXPECT_EQ(t.dwShadeCaps &
                      ~(D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARFLATRGB |
                        D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAFLATBLEND |
                        D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGFLAT | D3DPSHADECAPS_FOGGOURAUD),
                  0u)
            << info.name;
        EXPECT_EQ(t.dwTextureCaps & ~(D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED),
                  0u)
            << info.name;
        // The first six are the older names of the minification and mipmap filters walked by their new ones.
        EXPECT_EQ(t.dwTextureFilterCaps &
                      ~(D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPNEAREST |
                        D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_LINEARMIPNEAREST | D3DPTFILTERCAPS_LINEARMIPLINEAR |
                        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                        D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR),
                  0u)
            << info.name;
        // The four modes are drawn in EveryFilterAndAddressModeSamplesAsNamed, and INDEPENDENTUV
        // in EveryRemainingDepthFogAndTextureCapDraws.
        EXPECT_EQ(t.dwTextureAddressCaps & ~(D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                                             D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV),
                  0u)
            << info.name;
        // Eight operations, eight bits: a bit above the lowest byte would have no row in the
        // stencil table.
        EXPECT_EQ(c.dwStencilCaps & ~0xFFu, 0u) << info.name;  // KEEP … DECR
        // TEXGEN is covered by the two coordinate tests, the other four by the lighting test.
        EXPECT_EQ(c.dwVertexProcessingCaps &
                      ~(D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                        D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER),
                  0u)
            << info.name;
        // Compare functions, blend factors and texture operations are walked value by value over their whole
        // ranges; the texture formats by EveryCompressedTextureFormatShowsItsPicture and the format tests.
        EXPECT_EQ(c.dwMaxAnisotropy, 1u) << info.name;
    }
}
