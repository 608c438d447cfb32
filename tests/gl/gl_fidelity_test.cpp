// The fidelity table: small scenes of every part of the fixed-function pipeline drawn by the rasterizer (the
// reference) and by the OpenGL back end on this machine's OpenGL, compared pixel for pixel: the PSNR over the
// colour channels and the largest difference of one channel must be within what each case allows. A failing
// case writes `gl_fidelity_<case>.bmp`: the rasterizer's picture, OpenGL's, and their difference × 8.
//
// Where OpenGL cannot match Direct3D bit for bit, the case says why and allows more:
// - edges: OpenGL's rasterizers break ties on edges through pixel centres by their own rule (not Direct3D's
//   top-left rule), so pixels on such edges may be drawn by the other triangle or not at all;
// - lines and points: OpenGL's diamond-exit rule places line ends and single pixels differently;
// - filtering: texel weights and mipmap levels (the level of detail is the GPU's, from its derivatives) differ
//   in their last bits, so a filtered or mipmapped picture differs by a few levels of 255.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/gl_backend.h"
#include "platform/raster/raster.h"
#include "tests/common/pixel_formats.h"

namespace {

using ddtest::Bump;
using ddtest::FourCC;
using ddtest::Luminance;
using ddtest::Palettised;
using ddtest::Rgb;

// Side of the square target in pixels. The scenes spell out their coordinates for this size (the
// quad's corners reach 62.5 and 61.4, the full-target strips use 64), so another value needs those
// changed as well.
constexpr int kSize = 64;

// Float-valued render and stage states travel in DWORD slots as raw bits, not as converted
// integers: 1.0f becomes 0x3F800000, where a cast would give 1. The memcpy reads the bits without
// breaking the aliasing rules.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// ---------------------------------------------------------------------------------------------------------------
// Surfaces both back ends draw on and sample
// ---------------------------------------------------------------------------------------------------------------
struct Image {
    // `rows` counts rows of storage, which differs from the height for block-compressed formats: a
    // 32 × 32 DXT image has 8 rows of blocks. The caller works out both sizes; nothing here
    // derives them from the format.
    Image(int w, int h, const DDPIXELFORMAT& f, int rowBytes, int rows) : width(w), height(h), format(f) {
        // Rounds the row up to a multiple of 8 bytes, so 33 bytes become 40. Code that walks the
        // memory must step by `pitch`, not by the row's own size.
        pitch = (rowBytes + 7) & ~7;
        // The 16 bytes beyond the last row back the slack of 8 that Raster() declares; keep them
        // at least that large. Zeroing also makes both back ends start from the same contents
        // before the first clear.
        memory.assign(static_cast<size_t>(pitch) * rows + 16, 0);
    }
    ~Image() { gl::Forget(this); }  // the GPU copy of this memory goes with it
    // The address of an Image is its identity for the GPU side: Gpu() passes `this` as the id and
    // the destructor forgets that id. A copy or a move would break the pairing, so images are held
    // by unique_ptr or as direct members.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    int width, height, pitch;
    DDPIXELFORMAT format;
    std::vector<uint8_t> memory;
    // Borrowed, and null for formats without a palette. In a texture it points into the palette of
    // the owning Texture, which must therefore stay alive and keep its size.
    const PALETTEENTRY* palette = nullptr;

    // Describes this image without copying: the view points at `memory` and `palette`, so it is
    // valid only while the image lives. Drawing through it writes straight into the vector that
    // Painter::Picture() reads later.
    raster::SurfaceView Raster() {
        raster::SurfaceView v;
        v.bits = memory.data();
        v.pitch = pitch;
        v.width = static_cast<DWORD>(width);
        v.height = static_cast<DWORD>(height);
        v.format = format;
        v.palette = palette;
        v.slack = 8;
        return v;
    }
    // The same description for OpenGL, with an id in place of the slack. Drawing may stay on the
    // GPU, so `memory` is up to date only after gl::ReadBack().
    gl::ImageView Gpu() {
        gl::ImageView v;
        v.id = this;
        v.bits = memory.data();
        v.pitch = pitch;
        v.width = static_cast<DWORD>(width);
        v.height = static_cast<DWORD>(height);
        v.format = format;
        v.palette = palette;
        return v;
    }
};

// A texture: its levels, largest first.
struct Texture {
    // Held by pointer because an Image cannot be moved and its address serves as its GPU id; the
    // vector can grow without disturbing either.
    std::vector<std::unique_ptr<Image>> levels;
    // Filled to its full 256 entries before any level is made, because each level keeps the
    // pointer from data(). Resizing it afterwards would leave those pointers dangling. Empty for
    // formats without a palette.
    std::vector<PALETTEENTRY> palette;
    raster::TextureView Raster() {
        raster::TextureView v;
        for (auto& l : levels) v.levels[v.levelCount++] = l->Raster();
        return v;
    }
    gl::TextureChain Gpu() {
        gl::TextureChain c;
        for (auto& l : levels) c.levels[c.levelCount++] = l->Gpu();
        return c;
    }
};

// Mixes the bits of a number with shifts and wrapping unsigned multiplications. It has no seed and
// no state, so the two back ends, and repeated runs, get identical test data. Each step is
// reversible, so different inputs give different results; 0 stays 0.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// The test picture: smooth gradients with a coarse checker and an alpha ramp, tinted per mipmap level.
void Picture(int x, int y, int w, int h, int level, float rgba[4]) {
    const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
    // Divides the image into 8 × 8 cells: at 32 texels a cell is 4 wide, at 8 it is a single
    // texel. At 4 texels and below both terms are even, so `check` is false throughout and green
    // is uniform.
    const bool check = ((x * 8 / w) + (y * 8 / h)) & 1;
    rgba[0] = 0.15f + 0.8f * u;
    rgba[1] = check ? 0.85f : 0.25f;
    rgba[2] = 0.15f + 0.8f * v * (level % 2 ? 0.5f : 1.0f);
    rgba[3] = 0.5f + 0.5f * std::sin(6.0f * u + 3.0f * v);
    // Green fades by 12 % of its value per level. At level 5, the last of a 32-texel chain, the
    // factor is 0.4; it would turn negative from level 9 on, where Encode() would clamp the result
    // to 0.
    if (level > 0) rgba[1] *= 1.0f - 0.12f * level;
}

// Packs a colour by the format's own masks, so one function serves the plain RGB, alpha and
// luminance layouts. Example for 5-6-5 green, mask 0x07E0: the shift is 5 and the maximum 63, so
// 0.85 gives 53.55, rounds to 54 and is stored as 0x06C0.
uint32_t Encode(const DDPIXELFORMAT& f, const float rgba[4]) {
    auto put = [](DWORD mask, float value) -> uint32_t {
        // A channel the format lacks contributes nothing. The test must come before the count of
        // trailing zeros, which is undefined for 0.
        if (!mask) return 0;
        const int shift = __builtin_ctz(mask);
        const uint32_t max = mask >> shift;
        value = value < 0 ? 0 : (value > 1 ? 1 : value);
        return static_cast<uint32_t>(value * max + 0.5f) << shift;
    };
    // The weights add up to 1, so a colour within 0 to 1 gives a luminance in the same range. An
    // `l8` format has no alpha mask, and its alpha term is 0.
    if (f.dwFlags & DDPF_LUMINANCE)
        return put(f.dwLuminanceBitMask, 0.3f * rgba[0] + 0.59f * rgba[1] + 0.11f * rgba[2]) |
               put(f.dwRGBAlphaBitMask, rgba[3]);
    // Alpha is written only if the flags declare it. In formats such as x8r8g8b8 the unused bits
    // stay 0, so a back end that wrongly reads them as alpha sees a transparent texture.
    return put(f.dwRBitMask, rgba[0]) | put(f.dwGBitMask, rgba[1]) | put(f.dwBBitMask, rgba[2]) |
           put((f.dwFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? f.dwRGBAlphaBitMask : 0, rgba[3]);
}

// A texture of `format`, `levels` levels from `size` down.
std::unique_ptr<Texture> MakeTexture(const DDPIXELFORMAT& f, int size = 32, int levels = 1) {
    auto t = std::make_unique<Texture>();
    // FOURCC_0888 is a four-character code by its flags but is laid out here by bit count and
    // channel masks, like plain RGB, so it takes the Picture() path and not the noise path.
    const bool fourCC = (f.dwFlags & DDPF_FOURCC) && f.dwFourCC != FOURCC_0888;
    const bool pal = (f.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
    if (pal) {
        // 256 entries are made for the 4-bit format too, although its indices reach only the first
        // 16. Green rises and blue falls with the index, so an index off by one changes the colour
        // by a small step there and usually a large one in red.
        t->palette.resize(256);
        for (int i = 0; i < 256; ++i)
            t->palette[i] = {static_cast<BYTE>(Hash(i) & 255), static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 0};
    }
    // Stops at 1 × 1 even if more levels are asked for. A size of 32 with 6 levels gives 32, 16,
    // 8, 4, 2 and 1, the complete chain.
    for (int level = 0, s = size; level < levels && s >= 1; ++level, s /= 2) {
        const bool dxt = fourCC && f.dwFourCC != FOURCC_YUY2 && f.dwFourCC != FOURCC_UYVY;
        const int blockBytes = f.dwFourCC == FOURCC_DXT1 ? 8 : 16;
        // Sizes are rounded up to whole units, so small levels keep a complete block, pair or
        // byte. At 32 texels: DXT1 has 8 blocks of 8 bytes = 64, YUY2 has 16 pairs of 4 bytes =
        // 64, and a 4-bit palette takes 16. A 1 × 1 DXT level still stores one full 4 × 4 block.
        const int rowBytes = dxt      ? (s + 3) / 4 * blockBytes
                             : fourCC ? (s + 1) / 2 * 4
                             : pal    ? (f.dwFlags & DDPF_PALETTEINDEXED4 ? (s + 1) / 2 : s)
                                      : s * static_cast<int>(f.dwRGBBitCount / 8);
        const int rows = dxt ? (s + 3) / 4 : s;
        auto img = std::make_unique<Image>(s, s, f, rowBytes, rows);
        if (pal) img->palette = t->palette.data();
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = img->memory.data() + static_cast<size_t>(y) * img->pitch;
            if (fourCC || pal) {  // compressed blocks, YUV pairs and indices: deterministic noise with structure
                // The seed joins level, storage row and `i / 2`, so bytes come in equal pairs
                // while neighbouring pairs, rows and levels differ. The factor 4099 keeps the
                // seeds of one row from running into those of the next for the row sizes used
                // here.
                for (int i = 0; i < rowBytes; ++i)
                    row[i] = static_cast<uint8_t>(Hash(static_cast<uint32_t>((level * 977 + y) * 4099 + i / 2)) >> 3);
                continue;
            }
            const int bytes = static_cast<int>(f.dwRGBBitCount / 8);
            for (int x = 0; x < s; ++x) {
                uint32_t value;
                // Slopes are signed bytes in two's complement: du in bits 0 to 7, dv in bits 8 to
                // 15. The mask cuts off the sign extension, so -3 is stored as 253 and does not
                // spill into its neighbour. The byte positions are fixed here and must agree with
                // the masks given to Bump().
                if (f.dwFlags & DDPF_BUMPDUDV) {
                    const int du = static_cast<int>(40 * std::sin(0.4f * x) * std::cos(0.3f * y));
                    const int dv = static_cast<int>(40 * std::cos(0.35f * x + 0.2f * y));
                    value = (static_cast<uint32_t>(du) & 255) | ((static_cast<uint32_t>(dv) & 255) << 8);
                    // The sine keeps this between 8 and 248, so the conversion to unsigned never
                    // sees a negative value and the result fits the third byte.
                    if (f.dwBumpLuminanceBitMask) value |= static_cast<uint32_t>(128 + 120 * std::sin(0.2f * x)) << 16;
                } else {
                    float rgba[4];
                    Picture(x, y, s, s, level, rgba);
                    value = Encode(f, rgba);
                }
                // Stores the lowest byte first, as Direct3D lays out pixels, and handles 1 to 4
                // bytes per texel, including the 24-bit formats that no integer type matches.
                for (int b = 0; b < bytes; ++b) row[x * bytes + b] = static_cast<uint8_t>(value >> (8 * b));
            }
        }
        t->levels.push_back(std::move(img));
    }
    return t;
}

// ---------------------------------------------------------------------------------------------------------------
// One back end behind the calls a case makes
// ---------------------------------------------------------------------------------------------------------------
class Painter {
public:
    Painter(bool gpu, bool rgb565, int depthBits)
        : gpu_(gpu),
          colour_(kSize, kSize, rgb565 ? Rgb(16, 0xF800, 0x07E0, 0x001F) : Rgb(32, 0xFF0000, 0xFF00, 0xFF),
                  kSize * (rgb565 ? 2 : 4), kSize) {
        // The defaults must be set first, since the lines after them change single entries.
        // Lighting starts off; scenes that need it turn it on through Lit(), and cases overwrite
        // the rest as they wish.
        raster::SetDefaultStates(states);
        states.viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
        states.renderStates[D3DRENDERSTATE_LIGHTING] = FALSE;
        // 0 gives no depth buffer, 16 a plain 16-bit one, and 24 a 32-bit pixel with depth in the
        // low 24 bits and stencil in the top byte. The bit depth reported for the last is 32
        // because Direct3D counts the stencil bits in it.
        if (depthBits) {
            DDPIXELFORMAT z{};
            z.dwSize = sizeof z;
            z.dwFlags = DDPF_ZBUFFER;
            z.dwZBufferBitDepth = depthBits == 16 ? 16 : 32;
            z.dwZBitMask = depthBits == 16 ? 0xFFFF : 0x00FFFFFF;
            if (depthBits == 24) {
                z.dwFlags |= DDPF_STENCILBUFFER;
                z.dwStencilBitDepth = 8;
                z.dwStencilBitMask = 0xFF000000;
            }
            depth_ = std::make_unique<Image>(kSize, kSize, z, kSize * (depthBits == 16 ? 2 : 4), kSize);
            states.renderStates[D3DRENDERSTATE_ZENABLE] = D3DZB_TRUE;
        }
    }

    // Written directly by the cases. Draw() derives the pipeline from it anew each time, so a case
    // may change states between two draws, as the stencil cases do.
    pipeline::DeviceStates states;
    // One entry per stage, null for none. The pointers are borrowed: the texture must outlive the
    // drawing, and the same one may be bound to several stages.
    Texture* textures[D3DMAX_TEXTURE_STAGES] = {};

    // Passes no rectangles, so the clear covers the viewport, which is the whole target. Ask for
    // depth or stencil only in a case whose `depthBits` provides them. A failing call is recorded
    // as a test failure, and the scene carries on.
    void Clear(DWORD flags, D3DCOLOR colour, float z = 1.0f, DWORD stencil = 0) {
        if (gpu_) {
            gl::ImageView d;
            gl::Target t = GpuTarget(d);
            EXPECT_EQ(renderer_.Clear(t, states.viewport, 0, nullptr, flags, colour, z, stencil), DD_OK);
        } else {
            raster::SurfaceView d;
            raster::RenderTarget t = RasterTarget(d);
            EXPECT_EQ(rasterizer_.Clear(t, states.viewport, 0, nullptr, flags, colour, z, stencil), DD_OK);
        }
    }

    void Draw(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD count, const WORD* indices = nullptr,
              DWORD indexCount = 0) {
        // The views and chains are rebuilt on the stack for every draw, so they match the textures
        // bound at that moment and are gone when the call returns.
        raster::TextureView views[D3DMAX_TEXTURE_STAGES];
        const raster::TextureView* bound[D3DMAX_TEXTURE_STAGES] = {};
        for (DWORD s = 0; s < D3DMAX_TEXTURE_STAGES; ++s)
            if (textures[s]) {
                views[s] = textures[s]->Raster();
                bound[s] = &views[s];
            }
        pipeline::TextureClass classes[D3DMAX_TEXTURE_STAGES];
        // Classification and derivation run the same way for both back ends, from the rasterizer's
        // views even when the GPU draws. A difference between the pictures therefore comes from
        // the drawing, not from two readings of the states.
        raster::ClassifyTextures(bound, classes);
        pipeline::Derive(states, classes, derived_);
        if (gpu_) {
            gl::TextureChain chains[D3DMAX_TEXTURE_STAGES];
            const gl::TextureChain* stages[D3DMAX_TEXTURE_STAGES] = {};
            for (DWORD s = 0; s < D3DMAX_TEXTURE_STAGES; ++s)
                if (textures[s]) {
                    chains[s] = textures[s]->Gpu();
                    stages[s] = &chains[s];
                }
            gl::ImageView d;
            gl::Target t = GpuTarget(d);
            EXPECT_EQ(renderer_.Draw(derived_, stages, t, type, fvf, vertices, count, indices, indexCount), DD_OK);
        } else {
            raster::BoundTextures b;
            for (DWORD s = 0; s < D3DMAX_TEXTURE_STAGES; ++s) b.stages[s] = bound[s];
            // Takes a new version number for each draw, because the texture views in `b` are put
            // together afresh each time.
            b.version = raster::NewTexturesVersion();
            raster::SurfaceView d;
            raster::RenderTarget t = RasterTarget(d);
            EXPECT_EQ(rasterizer_.Draw(derived_, b, t, type, fvf, vertices, count, indices, indexCount), DD_OK);
        }
    }

    // The picture as 8-bit RGB, after the GPU's drawing is read back.
    std::vector<uint8_t> Picture() {
        // The GPU's drawing must be copied back and the rasterizer's work finished before the
        // colour memory is read below; otherwise the comparison would look at stale pixels. The
        // flush runs for both kinds of Painter.
        if (gpu_) gl::ReadBack();
        rasterizer_.Flush();
        std::vector<uint8_t> rgb(kSize * kSize * 3);
        const bool wide = colour_.format.dwRGBBitCount == 32;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint8_t* p = colour_.memory.data() + y * colour_.pitch + x * (wide ? 4 : 2);
                uint8_t* o = &rgb[(y * kSize + x) * 3];
                if (wide) {
                    // The 32-bit target is stored as blue, green, red, so the order is turned
                    // round to red first.
                    o[0] = p[2], o[1] = p[1], o[2] = p[0];
                } else {
                    const int v = p[0] | (p[1] << 8);
                    // Widens 5 and 6 bits to the range 0 to 255, rounding down: 31 gives 255 and
                    // 16 gives 131. One step of a 5-bit channel is thus 8 or 9 levels, which is
                    // how a rounding difference on this target shows up.
                    o[0] = static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31);
                    o[1] = static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63);
                    o[2] = static_cast<uint8_t>((v & 31) * 255 / 31);
                }
            }
        return rgb;
    }

private:
    // The target keeps a pointer to `depth`, which is the caller's variable, so that variable must
    // live until the drawing call returns. Without a depth image neither is touched and the target
    // keeps its default. RasterTarget() works the same way.
    gl::Target GpuTarget(gl::ImageView& depth) {
        gl::Target t;
        t.colour = colour_.Gpu();
        if (depth_) {
            depth = depth_->Gpu();
            t.depth = &depth;
        }
        return t;
    }
    raster::RenderTarget RasterTarget(raster::SurfaceView& depth) {
        raster::RenderTarget t;
        t.colour = colour_.Raster();
        if (depth_) {
            depth = depth_->Raster();
            t.depth = &depth;
        }
        return t;
    }

    bool gpu_;
    Image colour_;
    std::unique_ptr<Image> depth_;
    pipeline::FixedFunction derived_;
    // Both renderers are declared after the images, so they are destroyed before the memory they
    // drew on. Keep that order.
    raster::Rasterizer rasterizer_;
    gl::Renderer renderer_;
};

// ---------------------------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------------------------
struct TLVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u0, v0, u1, v1;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

// A quad over most of the target, in perspective (the lower edge nearer), with colours and specular varying.
void Quad(Painter& p, float uvScale = 2.0f, DWORD alpha = 0xFF, float z0 = 0.2f, float z1 = 0.8f) {
    // The corners run top left, top right, bottom left, bottom right, as a strip needs. The upper
    // pair has rhw 1 and the lower pair 0.4, that is w = 1 and w = 2.5, so texture coordinates
    // must be interpolated with perspective correction to match.
    const DWORD a = alpha << 24;
    const TLVertex v[4] = {
        {3.3f, 2.6f, z0, 1.0f, a | 0xF02010, 0x80302010, 0, 0, 0.1f, 0.1f},
        {60.7f, 4.1f, z0, 1.0f, a | 0x20E040, 0x40103020, uvScale, 0, 0.9f, 0.1f},
        {1.2f, 61.4f, z1, 0.4f, a | 0x3040F0, 0xC0201030, 0, uvScale, 0.1f, 0.9f},
        {62.5f, 60.2f, z1, 0.4f, ((a >> 1) & 0xFF000000) | 0xE0E0E0, 0x00404040, uvScale, uvScale, 0.9f, 0.9f},
    };
    p.Draw(D3DPT_TRIANGLESTRIP, kTLFvf, v, 4);
}

// A lit, transformed grid in perspective (a bent sheet seen from above at an angle), with normals.
struct LitVertex {
    float x, y, z, nx, ny, nz;
    DWORD diffuse;
    float u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Matrices are for row vectors, with the translation in the last row: the view tilts the scene
// about the x axis and moves its origin to depth 3. The projection maps depth 1 to 0 and depth 8
// to 1 with q = 8/7. The sheet lies between about 2.0 and 4.0, clear of both planes.
void Camera(Painter& p) {
    D3DMATRIX& view = p.states.view;
    view = D3DMATRIX{1, 0, 0, 0, 0, 0.8f, -0.6f, 0, 0, 0.6f, 0.8f, 0, 0, 0.2f, 3.0f, 1};
    const float zn = 1.0f, zf = 8.0f, q = zf / (zf - zn);
    p.states.projection = D3DMATRIX{1.6f, 0, 0, 0, 0, 1.6f, 0, 0, 0, 0, q, 1, 0, 0, -q * zn, 0};
}

// Builds (n + 1)² shared vertices and two triangles per cell; n = 10 gives 121 vertices and 600
// indices. Indices are 16 bits wide, which limits n to 255, but the vertex colours below set a
// much lower limit.
void Sheet(Painter& p, int n = 10) {
    std::vector<LitVertex> v;
    std::vector<WORD> idx;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = -1.2f + 2.4f * i / n, y = -1.2f + 2.4f * j / n;
            const float z = 0.3f * std::sin(2.0f * x) * std::cos(1.5f * y);
            const float dzdx = 0.6f * std::cos(2.0f * x) * std::cos(1.5f * y);
            const float dzdy = -0.45f * std::sin(2.0f * x) * std::sin(1.5f * y);
            const float len = std::sqrt(dzdx * dzdx + dzdy * dzdy + 1.0f);
            // Red and green climb with the grid position and reach 250 at i = j = 10. A larger n
            // would pass 255 and carry into the neighbouring channel, so n = 10 is the most this
            // formula holds.
            const DWORD c =
                0xFF000000u | (static_cast<DWORD>(80 + 17 * i) << 16) | (static_cast<DWORD>(60 + 19 * j) << 8) | 0x90;
            v.push_back({x, y, z, -dzdx / len, -dzdy / len, -1.0f / len, c, 2.0f * i / n, 2.0f * j / n});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const WORD a = static_cast<WORD>(j * (n + 1) + i), b = static_cast<WORD>(a + 1),
                       c = static_cast<WORD>(a + n + 1), d = static_cast<WORD>(c + 1);
            // The two triangles of a cell, a-c-b and b-c-d, wind the same way: clockwise with x to
            // the right and y up. The culling cases depend on this, since mixed winding would
            // remove half of each cell.
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    p.Draw(D3DPT_TRIANGLELIST, kLitFvf, v.data(), static_cast<DWORD>(v.size()), idx.data(),
           static_cast<DWORD>(idx.size()));
}

// One set of colours and parameters for the three light types; each type uses the fields that
// apply to it. Range and attenuation matter for point and spot lights: at distance 2 the factor is
// 1 / (0.5 + 0.2 × 2), about 1.11. Theta, phi and falloff shape the spot's cone, and theta must
// not exceed phi.
D3DLIGHT7 Light(D3DLIGHTTYPE type, D3DVECTOR position, D3DVECTOR direction) {
    D3DLIGHT7 l{};
    l.dltType = type;
    l.dcvDiffuse = {0.9f, 0.8f, 0.7f, 1.0f};
    l.dcvSpecular = {1.0f, 1.0f, 1.0f, 1.0f};
    l.dcvAmbient = {0.1f, 0.1f, 0.15f, 1.0f};
    l.dvPosition = position;
    l.dvDirection = direction;
    l.dvRange = 20.0f;
    l.dvAttenuation0 = 0.5f;
    l.dvAttenuation1 = 0.2f;
    l.dvTheta = 0.5f;
    l.dvPhi = 1.2f;
    l.dvFalloff = 1.5f;
    return l;
}

// Sets up camera, material and one light of each type, and turns on lighting and specular. Cases
// call it first and then change single states; a state it sets itself would be overwritten if
// changed before the call. `lightCount` must match the lights filled in from index 0 without gaps.
void Lit(Painter& p) {
    Camera(p);
    DWORD* rs = p.states.renderStates;
    rs[D3DRENDERSTATE_LIGHTING] = TRUE;
    rs[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
    rs[D3DRENDERSTATE_AMBIENT] = 0xFF202830;
    p.states.material.diffuse = {0.8f, 0.7f, 0.6f, 1.0f};
    p.states.material.ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    p.states.material.specular = {0.6f, 0.6f, 0.6f, 1.0f};
    p.states.material.emissive = {0.05f, 0.0f, 0.05f, 0.0f};
    p.states.material.power = 12.0f;
    p.states.lights[0] = Light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0.3f, -0.5f, 1.0f});
    p.states.lights[1] = Light(D3DLIGHT_POINT, {0.5f, 0.4f, -1.0f}, {0, 0, 1});
    p.states.lights[2] = Light(D3DLIGHT_SPOT, {-0.5f, -0.3f, -1.5f}, {0.3f, 0.2f, 1.0f});
    p.states.lightCount = 3;
}

// By default the stage passes on the texture's alpha. It leaves filters, addressing and transform
// flags alone, so those may be set before or after the call.
void Stage(Painter& p, int s, DWORD op, DWORD a1, DWORD a2, DWORD aop = D3DTOP_SELECTARG1, DWORD aa1 = D3DTA_TEXTURE,
           DWORD aa2 = D3DTA_DIFFUSE) {
    DWORD* t = p.states.stageStates[s];
    t[D3DTSS_COLOROP] = op;
    t[D3DTSS_COLORARG1] = a1;
    t[D3DTSS_COLORARG2] = a2;
    t[D3DTSS_ALPHAOP] = aop;
    t[D3DTSS_ALPHAARG1] = aa1;
    t[D3DTSS_ALPHAARG2] = aa2;
    // Resets every stage to the first coordinate set. A case that wants the second set or
    // generated coordinates must write this state after calling Stage(), or its choice is lost.
    t[D3DTSS_TEXCOORDINDEX] = 0;
}

// Covers magnification and minification only; the mipmap filter is a separate state, set by the
// cases that need it.
void Linear(Painter& p, int s) {
    p.states.stageStates[s][D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
    p.states.stageStates[s][D3DTSS_MINFILTER] = D3DTFN_LINEAR;
}

// ---------------------------------------------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------------------------------------------
struct Case {
    // Serves as the test's name and as part of the picture's file name, so it must be unique and
    // consist of letters, digits and underscores.
    std::string name;
    // The second argument owns the textures that the scene creates, since the Painter only borrows
    // them. It starts empty on each run.
    std::function<void(Painter&, std::vector<std::unique_ptr<Texture>>&)> paint;
    // 40 dB is a mean squared error of 6.5, a typical error of about 2.5 levels. Over the 12288
    // channel values of a picture, that is room for one value wrong by the full 255, or for 34
    // values wrong by 48.
    double minPsnr = 40.0;
    // A value of 255 switches this check off, leaving the PSNR to decide; it suits point sampling,
    // where a single pixel may take a quite different texel.
    int maxDifference = 48;  // of one channel, in levels of 255
    bool rgb565 = false;
    int depthBits = 0;
    const char* why = "";  // why a case allows more than 40 dB
};

constexpr const char* kMinifiedTexels =
    "minified point sampling: many pixels fall on texels' edges, which take either texel";
constexpr const char* kLines = "line ends and points: OpenGL's diamond-exit rule";
constexpr const char* kTexelEdges = "point sampling: a coordinate on a texel's edge takes either texel";

std::vector<Case> Cases() {
    std::vector<Case> cases;
    using Textures = std::vector<std::unique_ptr<Texture>>;
    // Makes the paint function shared by the texture format cases. It captures by value because it
    // runs long after Cases() has returned and its locals are gone. The pointer from `keep` stays
    // valid while the vector grows, since the vector holds owning pointers.
    auto textured = [](const DDPIXELFORMAT& f, DWORD op = D3DTOP_MODULATE, int levels = 1) {
        return [f, op, levels](Painter& p, Textures& keep) {
            keep.push_back(MakeTexture(f, 32, levels));
            p.textures[0] = keep.back().get();
            Stage(p, 0, op, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE);
            p.Clear(D3DCLEAR_TARGET, 0xFF204060);
            Quad(p);
        };
    };
    const DDPIXELFORMAT argb = Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);

    cases.push_back({"gouraud", [](Painter& p, Textures&) {
                         p.Clear(D3DCLEAR_TARGET, 0xFF102030);
                         Quad(p);
                     }});
    cases.push_back({"flat",
                     [](Painter& p, Textures&) {
                         // Direct3D takes the flat colour from a triangle's first vertex, while
                         // OpenGL by default takes it from the last, so this case fails if the
                         // convention is not converted.
                         p.states.renderStates[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_FLAT;
                         p.Clear(D3DCLEAR_TARGET, 0xFF102030);
                         Quad(p);
                     },
                     40.0, 48, false, 0});
    cases.push_back({"specular", [](Painter& p, Textures&) {
                         p.states.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
                         p.Clear(D3DCLEAR_TARGET, 0xFF102030);
                         Quad(p);
                     }});
    cases.push_back({"lighting",
                     [](Painter& p, Textures&) {
                         Lit(p);
                         p.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000);
                         Sheet(p);
                     },
                     40.0, 48, false, 16});
    cases.push_back({"lighting_local_viewer_normalised_colour_sources",
                     [](Painter& p, Textures&) {
                         Lit(p);
                         DWORD* rs = p.states.renderStates;
                         rs[D3DRENDERSTATE_LOCALVIEWER] = TRUE;
                         rs[D3DRENDERSTATE_NORMALIZENORMALS] = TRUE;
                         // Diffuse and ambient now come from the sheet's vertex colours in place
                         // of the material that Lit() has set.
                         rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
                         rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] = D3DMCS_COLOR1;
                         p.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000);
                         Sheet(p);
                     },
                     40.0, 48, false, 16});
    cases.push_back({"lit_textured_mipmapped",
                     [](Painter& p, Textures& keep) {
                         Lit(p);
                         // Six levels take 32 down to 1, the complete chain. With linear filtering
                         // inside and between the levels, the level of detail itself becomes part
                         // of what is compared.
                         keep.push_back(MakeTexture(Rgb(16, 0xF800, 0x07E0, 0x001F), 32, 6));
                         p.textures[0] = keep.back().get();
                         Linear(p, 0);
                         p.states.stageStates[0][D3DTSS_MIPFILTER] = D3DTFP_LINEAR;
                         p.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000);
                         Sheet(p);
                     },
                     40.0, 48, false, 16});

    // Every colour operation, texture against diffuse.
    const std::pair<const char*, DWORD> ops[] = {{"selectarg1", D3DTOP_SELECTARG1},
                                                 {"selectarg2", D3DTOP_SELECTARG2},
                                                 {"modulate", D3DTOP_MODULATE},
                                                 {"modulate2x", D3DTOP_MODULATE2X},
                                                 {"modulate4x", D3DTOP_MODULATE4X},
                                                 {"add", D3DTOP_ADD},
                                                 {"addsigned", D3DTOP_ADDSIGNED},
                                                 {"addsigned2x", D3DTOP_ADDSIGNED2X},
                                                 {"subtract", D3DTOP_SUBTRACT},
                                                 {"addsmooth", D3DTOP_ADDSMOOTH},
                                                 {"blenddiffusealpha", D3DTOP_BLENDDIFFUSEALPHA},
                                                 {"blendtexturealpha", D3DTOP_BLENDTEXTUREALPHA},
                                                 {"blendfactoralpha", D3DTOP_BLENDFACTORALPHA},
                                                 {"blendtexturealphapm", D3DTOP_BLENDTEXTUREALPHAPM},
                                                 {"blendcurrentalpha", D3DTOP_BLENDCURRENTALPHA},
                                                 {"premodulate", D3DTOP_PREMODULATE},
                                                 {"modulatealpha_addcolor", D3DTOP_MODULATEALPHA_ADDCOLOR},
                                                 {"modulatecolor_addalpha", D3DTOP_MODULATECOLOR_ADDALPHA},
                                                 {"modulateinvalpha_addcolor", D3DTOP_MODULATEINVALPHA_ADDCOLOR},
                                                 {"modulateinvcolor_addalpha", D3DTOP_MODULATEINVCOLOR_ADDALPHA},
                                                 {"dotproduct3", D3DTOP_DOTPRODUCT3}};
    // The init-capture `op = op` is needed because C++17 does not let a lambda capture a
    // structured binding directly; the loops below use the same form. The texture factor's alpha
    // of 0x80 gives `blendfactoralpha` a weight of about one half.
    for (const auto& [name, op] : ops)
        cases.push_back({std::string("colour_op_") + name,
                         [op = op, argb](Painter& p, Textures& keep) {
                             keep.push_back(MakeTexture(argb));
                             p.textures[0] = keep.back().get();
                             p.states.renderStates[D3DRENDERSTATE_TEXTUREFACTOR] = 0x80C06020;
                             Stage(p, 0, op, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE);
                             p.Clear(D3DCLEAR_TARGET, 0xFF204060);
                             Quad(p);
                         },
                         40.0, 255, false, 0, kTexelEdges});
    // Every alpha operation, seen through a blend by source alpha.
    for (const auto& [name, op] : ops) {
        // These two operations are left out as alpha operations, which leaves 19 of the 21.
        if (op == D3DTOP_DOTPRODUCT3 || op == D3DTOP_PREMODULATE) continue;
        cases.push_back({std::string("alpha_op_") + name,
                         [op = op, argb](Painter& p, Textures& keep) {
                             keep.push_back(MakeTexture(argb));
                             p.textures[0] = keep.back().get();
                             p.states.renderStates[D3DRENDERSTATE_TEXTUREFACTOR] = 0x80C06020;
                             // The comparison sees red, green and blue only, so an alpha result
                             // must be turned into colour. Blending over white does that: with
                             // alpha 0 the pixel stays white, with alpha 1 it is the texture's
                             // colour.
                             p.states.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
                             p.states.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
                             p.states.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
                             Stage(p, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, op, D3DTA_TEXTURE,
                                   D3DTA_DIFFUSE);
                             p.Clear(D3DCLEAR_TARGET, 0xFFFFFFFF);
                             Quad(p, 2.0f, 0xA0);
                         },
                         40.0, 255, false, 0, kTexelEdges});
    }
    cases.push_back({"argument_modifiers_and_sources",
                     [argb](Painter& p, Textures& keep) {
                         keep.push_back(MakeTexture(argb));
                         p.textures[0] = keep.back().get();
                         p.textures[1] = keep.back().get();
                         p.states.renderStates[D3DRENDERSTATE_TEXTUREFACTOR] = 0x60A0C040;
                         // Mixes the modifiers with the less common sources: the complement reads
                         // 1 - x, and alpha replication spreads alpha over the three colours.
                         // Stage 1 works on stage 0's result, so an error in either stage reaches
                         // the picture.
                         Stage(p, 0, D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT,
                               D3DTA_SPECULAR | D3DTA_ALPHAREPLICATE, D3DTOP_ADD, D3DTA_TFACTOR,
                               D3DTA_DIFFUSE | D3DTA_COMPLEMENT);
                         Stage(p, 1, D3DTOP_ADDSIGNED, D3DTA_CURRENT, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE,
                               D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
                         p.Clear(D3DCLEAR_TARGET, 0xFF204060);
                         Quad(p);
                     },
                     40.0, 255, false, 0, kTexelEdges});
    cases.push_back({"two_stages_filtered",
                     [argb](Painter& p, Textures& keep) {
                         keep.push_back(MakeTexture(argb));
                         keep.push_back(MakeTexture(Rgb(16, 0xF800, 0x07E0, 0x001F)));
                         p.textures[0] = keep[0].get();
                         p.textures[1] = keep[1].get();
                         Linear(p, 0);
                         Linear(p, 1);
                         Stage(p, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                         Stage(p, 1, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT);
                         // Must follow Stage(), which has just set it to 0. The second set spans
                         // 0.1 to 0.9, so the two textures are sampled at different scales.
                         p.states.stageStates[1][D3DTSS_TEXCOORDINDEX] = 1;
                         p.Clear(D3DCLEAR_TARGET, 0xFF204060);
                         Quad(p);
                     },
                     40.0, 48, false, 0});

    // Bump-environment mapping, and its luminance variant, as the demo uses it.
    for (const bool luminance : {false, true})
        cases.push_back(
            {luminance ? "bump_env_map_luminance" : "bump_env_map",
             [luminance](Painter& p, Textures& keep) {
                 keep.push_back(MakeTexture(Rgb(16, 0xF800, 0x07E0, 0x001F)));
                 keep.push_back(MakeTexture(luminance ? Bump(24, 0xFF, 0xFF00, 0xFF0000) : Bump(16, 0xFF, 0xFF00, 0)));
                 keep.push_back(MakeTexture(Rgb(32, 0xFF0000, 0xFF00, 0xFF)));
                 for (int s = 0; s < 3; ++s) p.textures[s] = keep[s].get();
                 // Stage 0 gives the base colour, stage 1 reads the slopes and shifts the
                 // coordinates of stage 2, and stage 2 adds the shifted texture. The order of the
                 // stages is therefore fixed: the bump stage must come directly before the one it
                 // disturbs.
                 Stage(p, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                 Stage(p, 1, luminance ? D3DTOP_BUMPENVMAPLUMINANCE : D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, D3DTA_CURRENT);
                 Stage(p, 2, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT);
                 DWORD* t = p.states.stageStates[1];
                 // The matrix scales the slopes, passed as float bits. The largest slope of 40 is
                 // about 0.31 of full scale; times 0.6 it moves u by about 0.19, or 6 texels of a
                 // 32-texel texture.
                 t[D3DTSS_BUMPENVMAT00] = FloatBits(0.6f);
                 t[D3DTSS_BUMPENVMAT01] = FloatBits(0.1f);
                 t[D3DTSS_BUMPENVMAT10] = FloatBits(-0.1f);
                 t[D3DTSS_BUMPENVMAT11] = FloatBits(0.5f);
                 t[D3DTSS_BUMPENVLSCALE] = FloatBits(0.8f);
                 t[D3DTSS_BUMPENVLOFFSET] = FloatBits(0.1f);
                 p.states.stageStates[2][D3DTSS_TEXCOORDINDEX] = 1;
                 p.Clear(D3DCLEAR_TARGET, 0xFF204060);
                 Quad(p);
             },
             40.0, 255, false, 0, kTexelEdges});

    // Fog: vertex formulas on transformed vertices (depth and range), table formulas, and the vertices' own
    // specular alpha.
    const std::pair<const char*, DWORD> fogModes[] = {
        {"linear", D3DFOG_LINEAR}, {"exp", D3DFOG_EXP}, {"exp2", D3DFOG_EXP2}};
    for (const auto& [name, mode] : fogModes) {
        for (const bool table : {false, true})
            for (const bool range : {false, true}) {
                // Range fog measures the distance to the eye per vertex and applies to vertex fog
                // only, so the table formulas are drawn without it. That gives nine cases.
                if (table && range) continue;
                cases.push_back({std::string("fog_") + (table ? "table_" : "vertex_") + name + (range ? "_range" : ""),
                                 [mode = mode, table, range](Painter& p, Textures&) {
                                     Lit(p);
                                     DWORD* rs = p.states.renderStates;
                                     rs[D3DRENDERSTATE_FOGENABLE] = TRUE;
                                     rs[D3DRENDERSTATE_FOGCOLOR] = 0xFF6080A0;
                                     rs[table ? D3DRENDERSTATE_FOGTABLEMODE : D3DRENDERSTATE_FOGVERTEXMODE] = mode;
                                     rs[D3DRENDERSTATE_RANGEFOGENABLE] = range;
                                     // The sheet's depths, about 2 to 4, fall inside this ramp. At
                                     // depth 3 the linear factor is (5 - 3) / 3 = 0.67, exp gives
                                     // e^-0.9 = 0.41, and exp2 gives e^-0.81 = 0.44, so mixing up
                                     // the modes is clearly visible.
                                     rs[D3DRENDERSTATE_FOGSTART] = FloatBits(2.0f);
                                     rs[D3DRENDERSTATE_FOGEND] = FloatBits(5.0f);
                                     rs[D3DRENDERSTATE_FOGDENSITY] = FloatBits(0.3f);
                                     p.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000);
                                     Sheet(p);
                                 },
                                 40.0, 48, false, 16});
            }
    }
    cases.push_back({"fog_pretransformed_specular_alpha", [](Painter& p, Textures&) {
                         // Sets no fog formula, so the factor is the specular alpha of the quad's
                         // corners: 0x80, 0x40, 0xC0 and 0. A factor of 0 is full fog, hence the
                         // lower right corner takes the fog colour.
                         p.states.renderStates[D3DRENDERSTATE_FOGENABLE] = TRUE;
                         p.states.renderStates[D3DRENDERSTATE_FOGCOLOR] = 0xFFC08040;
                         p.Clear(D3DCLEAR_TARGET, 0xFF000000);
                         Quad(p);
                     }});

    // Depth, stencil, alpha test, blending.
    const std::pair<const char*, DWORD> compares[] = {{"never", D3DCMP_NEVER},
                                                      {"less", D3DCMP_LESS},
                                                      {"equal", D3DCMP_EQUAL},
                                                      {"lessequal", D3DCMP_LESSEQUAL},
                                                      {"greater", D3DCMP_GREATER},
                                                      {"notequal", D3DCMP_NOTEQUAL},
                                                      {"greaterequal", D3DCMP_GREATEREQUAL},
                                                      {"always", D3DCMP_ALWAYS}};
    // Each comparison is used three times: against the alpha reference, the depth buffer and the
    // stencil buffer.
    for (const auto& [name, func] : compares) {
        cases.push_back({std::string("alpha_test_") + name,
                         [func = func, argb](Painter& p, Textures& keep) {
                             keep.push_back(MakeTexture(argb));
                             p.textures[0] = keep.back().get();
                             p.states.renderStates[D3DRENDERSTATE_ALPHATESTENABLE] = TRUE;
                             p.states.renderStates[D3DRENDERSTATE_ALPHAFUNC] = func;
                             // The test picture's alpha swings between 0 and 1, so a reference of
                             // 0x80 cuts through it, and most comparisons keep one part of the
                             // quad and drop another.
                             p.states.renderStates[D3DRENDERSTATE_ALPHAREF] = 0x80;
                             Stage(p, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                             p.Clear(D3DCLEAR_TARGET, 0xFF204060);
                             Quad(p);
                         },
                         40.0, 255, false, 0, kTexelEdges});
        cases.push_back({std::string("depth_") + name,
                         [func = func](Painter& p, Textures&) {
                             p.states.renderStates[D3DRENDERSTATE_ZFUNC] = func;
                             // Depth is cleared to 0.5 and the quad runs from 0.1 at the top to
                             // 0.9 at the bottom, so it crosses the stored value about halfway
                             // down. `less` keeps the upper part, `greater` the lower.
                             p.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 0.5f);
                             Quad(p, 2.0f, 0xFF, 0.1f, 0.9f);
                         },
                         40.0, 48, false, 16});
        cases.push_back({std::string("stencil_") + name,
                         [func = func](Painter& p, Textures&) {
                             DWORD* rs = p.states.renderStates;
                             rs[D3DRENDERSTATE_STENCILENABLE] = TRUE;
                             rs[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_ALWAYS;
                             rs[D3DRENDERSTATE_STENCILPASS] = D3DSTENCILOP_INCRSAT;
                             rs[D3DRENDERSTATE_STENCILZFAIL] = D3DSTENCILOP_INVERT;
                             // Stencil starts at 2. The quad raises it to 3 where the depth test
                             // passes and inverts it to 253 where it fails; outside the quad it
                             // stays 2. The steps below need these three distinct regions.
                             p.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF204060, 0.5f, 2);
                             Quad(p, 2.0f, 0xFF, 0.1f, 0.9f);
                             // With depth testing off, the two full-target strips below depend on
                             // the stencil alone, and a passing stencil test leads straight to the
                             // pass operation.
                             rs[D3DRENDERSTATE_ZENABLE] = FALSE;
                             rs[D3DRENDERSTATE_STENCILFUNC] = func;
                             rs[D3DRENDERSTATE_STENCILREF] = 3;
                             // The yellow strip compares 3 with the stored value, lowers it where
                             // the test passes and writes 3 where it fails. For `greater`, 3 > 2
                             // passes outside the quad and leaves 1, while 3 > 3 and 3 > 253 fail
                             // and leave 3.
                             rs[D3DRENDERSTATE_STENCILPASS] = D3DSTENCILOP_DECR;
                             rs[D3DRENDERSTATE_STENCILFAIL] = D3DSTENCILOP_REPLACE;
                             rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_FLAT;
                             const TLVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFF00, 0, 0, 0, 0, 0},
                                                    {64, 0, 0.5f, 1, 0xFFFFFF00, 0, 0, 0, 0, 0},
                                                    {0, 64, 0.5f, 1, 0xFFFFFF00, 0, 0, 0, 0, 0},
                                                    {64, 64, 0.5f, 1, 0xFFFFFF00, 0, 0, 0, 0, 0}};
                             p.Draw(D3DPT_TRIANGLESTRIP, kTLFvf, v, 4);
                             // Cyan marks the pixels whose stencil is now 1, which makes the
                             // otherwise invisible stencil contents part of the picture. Only the
                             // outer 2 can have become 1, so cyan appears there for the
                             // comparisons that hold for 3 against 2, and nowhere for `never`.
                             rs[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_EQUAL;
                             rs[D3DRENDERSTATE_STENCILREF] = 1;
                             const TLVertex w[4] = {{0, 0, 0.5f, 1, 0xFF00FFFF, 0, 0, 0, 0, 0},
                                                    {64, 0, 0.5f, 1, 0xFF00FFFF, 0, 0, 0, 0, 0},
                                                    {0, 64, 0.5f, 1, 0xFF00FFFF, 0, 0, 0, 0, 0},
                                                    {64, 64, 0.5f, 1, 0xFF00FFFF, 0, 0, 0, 0, 0}};
                             p.Draw(D3DPT_TRIANGLESTRIP, kTLFvf, w, 4);
                         },
                         40.0, 48, false, 24});
    }
    const std::pair<const char*, DWORD> factors[] = {{"zero", D3DBLEND_ZERO},
                                                     {"one", D3DBLEND_ONE},
                                                     {"srccolor", D3DBLEND_SRCCOLOR},
                                                     {"invsrccolor", D3DBLEND_INVSRCCOLOR},
                                                     {"srcalpha", D3DBLEND_SRCALPHA},
                                                     {"invsrcalpha", D3DBLEND_INVSRCALPHA},
                                                     {"destalpha", D3DBLEND_DESTALPHA},
                                                     {"invdestalpha", D3DBLEND_INVDESTALPHA},
                                                     {"destcolor", D3DBLEND_DESTCOLOR},
                                                     {"invdestcolor", D3DBLEND_INVDESTCOLOR},
                                                     {"srcalphasat", D3DBLEND_SRCALPHASAT},
                                                     {"bothsrcalpha", D3DBLEND_BOTHSRCALPHA},
                                                     {"bothinvsrcalpha", D3DBLEND_BOTHINVSRCALPHA}};
    for (const auto& [name, factor] : factors)
        for (const bool source : {true, false}) {
            // The two BOTH factors are valid as source factors only, where they set the
            // destination factor too, so they have no destination case.
            if (!source && (factor == D3DBLEND_BOTHSRCALPHA || factor == D3DBLEND_BOTHINVSRCALPHA)) continue;
            cases.push_back({std::string("blend_") + (source ? "src_" : "dest_") + name,
                             [factor = factor, source](Painter& p, Textures&) {
                                 DWORD* rs = p.states.renderStates;
                                 rs[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
                                 // One factor varies while the other keeps its place in the usual
                                 // alpha blend, so a failure points to a single factor and side.
                                 rs[D3DRENDERSTATE_SRCBLEND] = source ? factor : D3DBLEND_SRCALPHA;
                                 rs[D3DRENDERSTATE_DESTBLEND] = source ? D3DBLEND_INVSRCALPHA : factor;
                                 p.Clear(D3DCLEAR_TARGET, 0xFF80A0C0);
                                 Quad(p, 2.0f, 0x90);
                             }});
        }

    // Addressing, filtering, mipmaps.
    const std::pair<const char*, DWORD> addresses[] = {{"wrap", D3DTADDRESS_WRAP},
                                                       {"mirror", D3DTADDRESS_MIRROR},
                                                       {"clamp", D3DTADDRESS_CLAMP},
                                                       {"border", D3DTADDRESS_BORDER}};
    for (const auto& [name, address] : addresses)
        cases.push_back({std::string("address_") + name,
                         [address = address, argb](Painter& p, Textures& keep) {
                             keep.push_back(MakeTexture(argb));
                             p.textures[0] = keep.back().get();
                             DWORD* t = p.states.stageStates[0];
                             t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = address;
                             t[D3DTSS_BORDERCOLOR] = 0xFF30C050;
                             Stage(p, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                             p.Clear(D3DCLEAR_TARGET, 0xFF204060);
                             // The coordinates leave 0 to 1 on all four sides, so each addressing
                             // mode shows. At u = -0.7, wrap samples 0.3, mirror 0.7, clamp the
                             // edge at 0, and border the colour set above.
                             TLVertex v[4] = {{2, 2, 0.5f, 1, 0xFFFFFFFF, 0, -0.7f, -0.4f, 0, 0},
                                              {62, 2, 0.5f, 1, 0xFFFFFFFF, 0, 1.8f, -0.4f, 0, 0},
                                              {2, 62, 0.5f, 1, 0xFFFFFFFF, 0, -0.7f, 2.1f, 0, 0},
                                              {62, 62, 0.5f, 1, 0xFFFFFFFF, 0, 1.8f, 2.1f, 0, 0}};
                             p.Draw(D3DPT_TRIANGLESTRIP, kTLFvf, v, 4);
                         },
                         40.0, 255, false, 0, kTexelEdges});
    const std::pair<const char*, DWORD> mips[] = {
        {"none", D3DTFP_NONE}, {"point", D3DTFP_POINT}, {"linear", D3DTFP_LINEAR}};
    for (const auto& [name, mip] : mips)
        for (const bool linear : {false, true})
            cases.push_back({std::string("mip_") + name + (linear ? "_linear" : "_point"),
                             [mip = mip, linear](Painter& p, Textures& keep) {
                                 keep.push_back(MakeTexture(Rgb(16, 0xF800, 0x07E0, 0x001F), 32, 6));
                                 p.textures[0] = keep.back().get();
                                 if (linear) Linear(p, 0);
                                 p.states.stageStates[0][D3DTSS_MIPFILTER] = mip;
                                 Stage(p, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                                 p.Clear(D3DCLEAR_TARGET, 0xFF204060);
                                 // Six repeats of 32 texels over the top edge's 57 pixels are
                                 // about 3.3 texels per pixel, between levels 1 and 2. Point and
                                 // linear mipmapping therefore give different pictures, and `none`
                                 // stays on the largest level.
                                 Quad(p, 6.0f);
                             },
                             30.0, 255, false, 0, kMinifiedTexels});

    // Texture formats.
    const std::pair<const char*, DDPIXELFORMAT> formats[] = {
        {"r5g6b5", Rgb(16, 0xF800, 0x07E0, 0x001F)},
        {"x1r5g5b5", Rgb(16, 0x7C00, 0x03E0, 0x001F)},
        {"a1r5g5b5", Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000)},
        {"a4r4g4b4", Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000)},
        {"r3g3b2", Rgb(8, 0xE0, 0x1C, 0x03)},
        {"a8r8g8b8", Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
        {"x8r8g8b8", Rgb(32, 0xFF0000, 0xFF00, 0xFF)},
        {"r8g8b8", Rgb(24, 0xFF0000, 0xFF00, 0xFF)},
        {"l8", Luminance(8, 0xFF, 0)},
        {"a8l8", Luminance(16, 0xFF, 0xFF00)},
        {"a4l4", Luminance(8, 0x0F, 0xF0)},
        {"p8", Palettised(8)},
        {"p4", Palettised(4)},
        {"yuy2", FourCC(FOURCC_YUY2)},
        {"uyvy", FourCC(FOURCC_UYVY)},
        {"dxt1", FourCC(FOURCC_DXT1)},
        {"dxt2", FourCC(FOURCC_DXT2)},
        {"dxt3", FourCC(FOURCC_DXT3)},
        {"dxt4", FourCC(FOURCC_DXT4)},
        {"dxt5", FourCC(FOURCC_DXT5)},
        {"0888", FourCC(FOURCC_0888)},
    };
    // Modulates one 32-texel level with the diffuse colour. The shared function turns on neither
    // blending nor the alpha test, so these cases check the decoded colour and not the alpha.
    for (const auto& [name, format] : formats)
        cases.push_back({std::string("format_") + name, textured(format), 40.0, 255, false, 0, kTexelEdges});

    // Texture coordinates generated and transformed, projected.
    const std::pair<const char*, DWORD> generated[] = {
        {"cameraspacenormal", D3DTSS_TCI_CAMERASPACENORMAL},
        {"cameraspaceposition", D3DTSS_TCI_CAMERASPACEPOSITION},
        {"cameraspacereflectionvector", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR}};
    for (const auto& [name, generate] : generated)
        cases.push_back({std::string("texgen_") + name,
                         [generate = generate, argb](Painter& p, Textures& keep) {
                             Lit(p);
                             keep.push_back(MakeTexture(argb));
                             p.textures[0] = keep.back().get();
                             Stage(p, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                             DWORD* t = p.states.stageStates[0];
                             // Follows Stage(), which would reset it. The generation mode sits in
                             // the high bits, while the low bits stay 0.
                             t[D3DTSS_TEXCOORDINDEX] = generate;
                             t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2;
                             // Maps generated vectors, which are partly negative, towards the
                             // texture's middle. A normal of (0, 0, -1) gives u = 0.5 - 0.2 = 0.3
                             // and v = 0.5 - 0.1 = 0.4.
                             p.states.textureTransforms[0] =
                                 D3DMATRIX{0.5f, 0.1f, 0, 0, -0.1f, 0.5f, 0, 0, 0.2f, 0.1f, 1, 0, 0.5f, 0.5f, 0, 1};
                             p.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000);
                             Sheet(p);
                         },
                         40.0, 64, false, 16});
    cases.push_back({"texture_transform_projected",
                     [argb](Painter& p, Textures& keep) {
                         Lit(p);
                         keep.push_back(MakeTexture(argb));
                         p.textures[0] = keep.back().get();
                         Stage(p, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                         DWORD* t = p.states.stageStates[0];
                         // Three results are computed, and the first two are divided by the third
                         // for each pixel. The entries of the third column are positive and the
                         // sheet's coordinates run from 0 to 2, so the divisor stays above 0.
                         t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT3 | D3DTTFF_PROJECTED;
                         p.states.textureTransforms[0] =
                             D3DMATRIX{1.0f, 0.2f, 0.1f, 0, 0.1f, 1.0f, 0.2f, 0, 0.3f, 0.1f, 1, 0, 0.1f, 0.2f, 0.5f, 1};
                         p.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000);
                         Sheet(p);
                     },
                     40.0, 64, false, 16});

    // Culling, fill modes, points and lines.
    for (const DWORD cull : {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW})
        cases.push_back({std::string("cull_") + (cull == D3DCULL_NONE ? "none"
                                                 : cull == D3DCULL_CW ? "cw"
                                                                      : "ccw"),
                         [cull](Painter& p, Textures&) {
                             // May precede Lit(), which does not touch the cull mode. The sheet's
                             // triangles are clockwise in the grid, the side Direct3D treats as
                             // the front, so D3DCULL_CW is the mode that removes front faces.
                             p.states.renderStates[D3DRENDERSTATE_CULLMODE] = cull;
                             Lit(p);
                             p.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000);
                             Sheet(p);
                         },
                         40.0, 48, false, 16});
    // A thin line moved by one pixel is wrong by the full colour, so the limit drops to 30 dB:
    // room for about 12 channel values wrong by 255.
    cases.push_back({"fill_wireframe",
                     [](Painter& p, Textures&) {
                         p.states.renderStates[D3DRENDERSTATE_FILLMODE] = D3DFILL_WIREFRAME;
                         p.Clear(D3DCLEAR_TARGET, 0xFF000000);
                         Quad(p);
                     },
                     30.0, 255, false, 0, kLines});
    cases.push_back({"fill_point",
                     [](Painter& p, Textures&) {
                         p.states.renderStates[D3DRENDERSTATE_FILLMODE] = D3DFILL_POINT;
                         p.Clear(D3DCLEAR_TARGET, 0xFF000000);
                         Quad(p);
                     },
                     30.0, 255, false, 0, kLines});
    cases.push_back(
        {"points_and_lines",
         [](Painter& p, Textures&) {
             p.Clear(D3DCLEAR_TARGET, 0xFF000000);
             std::vector<TLVertex> v;
             for (int i = 0; i < 16; ++i)
                 v.push_back({4.0f + 3.7f * i, 6.0f + 2.9f * i, 0.5f, 1, 0xFF000000u | Hash(i), 0, 0, 0, 0, 0});
             p.Draw(D3DPT_POINTLIST, kTLFvf, v.data(), 16);
             // Takes vertices 2 to 11, nine joined segments; the list below takes vertices 4 to 11
             // as four separate lines over parts of the strip. The counts are vertices, and both
             // stay within the 16 made above.
             p.Draw(D3DPT_LINESTRIP, kTLFvf, v.data() + 2, 10);
             p.Draw(D3DPT_LINELIST, kTLFvf, v.data() + 4, 8);
         },
         30.0, 255, false, 0, kLines});

    // A 16-bit target, dithered and not.
    for (const bool dither : {false, true})
        cases.push_back({dither ? "target565_dithered" : "target565",
                         [dither](Painter& p, Textures& keep) {
                             keep.push_back(MakeTexture(Rgb(16, 0xF800, 0x07E0, 0x001F)));
                             p.textures[0] = keep.back().get();
                             p.states.renderStates[D3DRENDERSTATE_DITHERENABLE] = dither;
                             Stage(p, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                             p.Clear(D3DCLEAR_TARGET, 0xFF204060);
                             Quad(p);
                         },
                         40.0, 48, true});
    return cases;
}

// Writes an uncompressed 24-bit BMP, with rows padded to 4 bytes as the format demands: a width of
// 5 takes 16 bytes, not 15. `rgb` itself is tightly packed, red first.
void WriteBmp(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t size = 54 + rowBytes * height;
    uint8_t header[54] = {'B', 'M'};
    // Copies the number in the machine's byte order, which must be little-endian to suit the
    // format. The memcpy is needed because the header's fields lie at offsets that are not
    // multiples of 4.
    auto put = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
    put(2, size);
    put(10, 54);
    put(14, 40);
    put(18, static_cast<uint32_t>(width));
    put(22, static_cast<uint32_t>(height));
    header[26] = 1;
    header[28] = 24;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(header, 1, 54, f);
    std::vector<uint8_t> row(rowBytes, 0);
    // A positive height means the bottom row comes first, so the rows are written in reverse, and
    // each pixel as blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(y * width + x) * 3];
            row[x * 3] = p[2], row[x * 3 + 1] = p[1], row[x * 3 + 2] = p[0];
        }
        std::fwrite(row.data(), 1, rowBytes, f);
    }
    std::fclose(f);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it, messages would show the object's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Fidelity : public ::testing::TestWithParam<Case> {};

TEST_P(Fidelity, BothBackEndsDrawTheSamePicture) {
    // Without a usable OpenGL context there is nothing to compare, so the case is skipped with the
    // reason, not failed.
    const gl::ContextInfo& context = gl::Context();
    if (!context.available) GTEST_SKIP() << "no OpenGL here: " << context.reason;
    const Case& c = GetParam();
    std::vector<uint8_t> pictures[2];
    for (int gpu = 0; gpu < 2; ++gpu) {
        // Declared before the Painter and therefore destroyed after it, so the borrowed textures
        // outlive whatever draws with them. Each back end gets its own set, built from the same
        // deterministic data.
        std::vector<std::unique_ptr<Texture>> keep;
        Painter p(gpu == 1, c.rgb565, c.depthBits);
        c.paint(p, keep);
        pictures[gpu] = p.Picture();
    }
    const std::vector<uint8_t>& a = pictures[0];
    const std::vector<uint8_t>& b = pictures[1];
    double squares = 0;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        squares += static_cast<double>(d) * d;
        worst = std::max(worst, d);
    }
    const double mse = squares / static_cast<double>(a.size());
    // Equal pictures have no error and would divide by zero, so they count as 99 dB, above every
    // limit in the table. Otherwise, an error of 6.5 gives 10 × log10(65025 / 6.5) = 40 dB.
    const double psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    // Printed for passing cases too, so a run shows how close each one is to its limits.
    std::printf("%-52s %6.2f dB  largest difference %3d  (allowed %.0f dB, %d%s%s)\n", c.name.c_str(), psnr, worst,
                c.minPsnr, c.maxDifference, *c.why ? ": " : "", c.why);
    if (psnr >= c.minPsnr && worst <= c.maxDifference) return;
    // Three pictures of 64 × 64 side by side, 192 pixels wide: each row holds the rasterizer's 64
    // pixels, then OpenGL's, then the difference.
    std::vector<uint8_t> strip(static_cast<size_t>(kSize) * 3 * kSize * 3);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int k = 0; k < 3; ++k) {
                const size_t i = (y * kSize + x) * 3 + k;
                uint8_t* row = &strip[static_cast<size_t>(y) * kSize * 3 * 3];
                row[x * 3 + k] = a[i];
                row[(kSize + x) * 3 + k] = b[i];
                // The factor of 8 makes small errors visible: a difference of 5 shows as 40, and
                // from 32 on the result is held at 255 so that it does not wrap around to dark.
                row[(2 * kSize + x) * 3 + k] =
                    static_cast<uint8_t>(std::min(255, 8 * std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]))));
            }
    const std::string path = "gl_fidelity_" + c.name + ".bmp";
    WriteBmp(path, strip, kSize * 3, kSize);
    ADD_FAILURE() << c.name << ": " << psnr << " dB, largest difference " << worst << " (allowed " << c.minPsnr
                  << " dB, " << c.maxDifference << "); the pictures are in " << path;
}

// Cases() runs while the tests are being registered and only builds descriptions; textures and
// renderers are made when a case is painted. The lambda names each test after its case, where
// GoogleTest would otherwise use plain numbers.
INSTANTIATE_TEST_SUITE_P(Table, Fidelity, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
