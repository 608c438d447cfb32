// The software rasterizer behind the Direct3D stand-in: a fixed-function pipeline working on plain views
// of surface memory. The device (platform/d3d) keeps the states and surfaces, derives the fixed-function key
// and values (platform/pipeline) when they change and hands them over per draw.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/api/d3d.h"
#include "platform/pipeline/fixed_function.h"

namespace raster {

namespace detail {
struct ClearJob;
}

// One level of a surface: its memory as Lock would give it. For DXT formats `pitch` is the byte length of
// one row of 4 × 4 blocks. `palette` is set for palettised formats (256 entries, fewer used for 4 bits).
struct SurfaceView {
    BYTE* bits = nullptr;
    LONG pitch = 0;
    DWORD width = 0;
    DWORD height = 0;
    DDPIXELFORMAT format{};
    const PALETTEENTRY* palette = nullptr;
    size_t slack = 0;  // bytes after the end of the last row that may be read too (never written)
};

// A texture: its mipmap chain, largest level first.
constexpr int kMaxMipLevels = 16;
struct TextureView {
    SurfaceView levels[kMaxMipLevels];
    int levelCount = 0;  // 0: no texture bound
};

constexpr int kMaxActiveLights = pipeline::kMaxActiveLights;

// Everything a draw depends on, as states: the device's and the textures bound to each stage.
struct PipelineState : pipeline::DeviceStates {
    const TextureView* textures[D3DMAX_TEXTURE_STAGES] = {};  // null: no texture on that stage
};

// The textures bound to the stages, with a version that changes whenever any of them does (equal versions,
// equal views).
struct BoundTextures {
    const TextureView* stages[D3DMAX_TEXTURE_STAGES] = {};
    uint64_t version = 0;
};

// A version for a new set of texture views, unique in the process.
uint64_t NewTexturesVersion();

// The class of each stage's texture, for the key.
void ClassifyTextures(const TextureView* const textures[D3DMAX_TEXTURE_STAGES],
                      pipeline::TextureClass classes[D3DMAX_TEXTURE_STAGES]);

// The shaders a draw took, for tests: the general ones, or one of the fused span shaders.
enum class SpanPath : uint8_t { General, Bumped, SingleTexture, Blended };

// Fills `state` with Direct3D 7's default render and stage states (identity transforms, stage 0
// MODULATE texture × diffuse, other stages disabled, ...); a PipelineState keeps its textures.
void SetDefaultStates(pipeline::DeviceStates& state);

struct RenderTarget {
    SurfaceView colour;                  // 16-bit (565/555), 24-bit (888) or 32-bit (X888/8888) target
    const SurfaceView* depth = nullptr;  // 16-, 24- or 32-bit depth buffer, or none
    // Samples a pixel side: the views hold scale x scale samples for each pixel of the viewport, screen
    // positions and rectangles are scaled, and each pixel's samples sit evenly around its centre.
    int scale = 1;
};

class Rasterizer {
public:
    Rasterizer();
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    // Draws triangle lists, strips and fans of any flexible vertex format the pipeline knows.
    // `indices` may be null (non-indexed draw). Never allocates on the steady path.
    HRESULT Draw(const PipelineState& state, const RenderTarget& target, D3DPRIMITIVETYPE type, DWORD fvf,
                 const void* vertices, DWORD vertexCount, const WORD* indices, DWORD indexCount);
    // The same with states the caller derived: a draw with the versions, target and vertex format of the one
    // before reuses its span program (texture views, samplers and the shaders picked) without compiling it again.
    HRESULT Draw(const pipeline::FixedFunction& states, const BoundTextures& textures, const RenderTarget& target,
                 D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount, const WORD* indices,
                 DWORD indexCount);

    // Clears the viewport (or the given rectangles, clipped to it) of the target and/or depth buffer.
    HRESULT Clear(const RenderTarget& target, const D3DVIEWPORT7& viewport, DWORD rectCount, const D3DRECT* rects,
                  DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil);

    // With deferral, opaque draws that test depth with LESSEQUAL and write it are held back and shaded
    // together, each pixel about once, with the picture of drawing them in order. They are drawn by Flush,
    // by the next draw that cannot join them, by Clear, or when the rasterizer goes; a clear of the whole viewport
    // before them is held too and done band by band as they are drawn. Whoever enables it must
    // flush before anything else reads or writes their target, depth buffer, textures or palettes.
    void SetDeferral(bool enable);
    void Flush();
    // Flushes every rasterizer holding draws (surface memory is about to be read, written or freed).
    static void FlushAll();

    // Number of threads for large draws, taken from the process's pool (default: the cores the process may run on).
    void SetThreadCount(int threads);

    // Pixels covered by the last Draw (before the depth and alpha tests): the unit of throughput figures.
    // A draw held back by deferral counts none.
    long long LastDrawPixels() const;

    // Allows (default) or forbids the AVX2 span shaders; without them the SSE2 shaders run, as on a
    // processor that lacks AVX2.
    void UseWideVectors(bool enable);

    // For tests: span programs compiled so far, and the shaders of the last triangle draw.
    long long ProgramsCompiled() const;
    SpanPath LastSpanPath() const;

private:
    // Runs rows(context, first, end) over row ranges covering [y0, y1), shared between the threads when
    // there are `pixels` enough to be worth it.
    using RowsFn = void (*)(void* context, int first, int end);
    void RunRows(RowsFn rows, void* context, int y0, int y1, long long pixels);
    // With deferral, keeps a clear to be done band by band by the next flush; false when it must be done now.
    bool HoldClear(const detail::ClearJob& job);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace raster
