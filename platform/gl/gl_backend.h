// The OpenGL back end of the hardware devices: the fixed-function key and values (platform/pipeline) drawn by
// generated GLSL programs on the process's one OpenGL context (OpenGL 3.3 core, or OpenGL ES 3.0 where only that
// is there), made through EGL without a display. The device (platform/d3d) hands over surfaces as views of their
// memory with an identity; each identity gets GPU copies (textures, framebuffers) kept coherent with the memory:
// the CPU's writes mark a copy stale (uploaded again at its next use), and draws mark the memory stale until
// ReadBack brings the pictures back (DirectDraw calls both through its residency hook and the pending-work hook).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/api/d3d.h"
#include "platform/pipeline/fixed_function.h"

namespace gl {

// One level of a surface as Lock gives it; `id` names the surface for its GPU copies (the same id, the same
// surface). For DXT formats `pitch` is the byte length of one row of 4 × 4 blocks.
struct ImageView {
    const void* id = nullptr;
    BYTE* bits = nullptr;
    LONG pitch = 0;
    DWORD width = 0, height = 0;
    DDPIXELFORMAT format{};
    const PALETTEENTRY* palette = nullptr;  // palettised formats
};

constexpr int kMaxMipLevels = 16;
struct TextureChain {
    ImageView levels[kMaxMipLevels];  // largest first
    int levelCount = 0;               // 0: nothing bound
};

struct Target {
    ImageView colour;                  // 16-, 24- or 32-bit RGB
    const ImageView* depth = nullptr;  // 16-, 24- or 32-bit depth (with stencil), or none
};

// What the process's OpenGL is, made at the first call: whether there is one, whether it runs on a GPU (not
// llvmpipe, softpipe or another software renderer), and what it calls itself.
struct ContextInfo {
    bool available = false;
    bool hardware = false;
    bool es = false;  // OpenGL ES 3.0 rather than OpenGL 3.3 core
    std::string renderer, version;
    std::string reason;  // why there is none
};
const ContextInfo& Context();

// Limits of the context that change what a device may advertise.
struct Abilities {
    bool borderColour = false;   // D3DTADDRESS_BORDER
    bool polygonMode = false;    // D3DFILL_POINT and D3DFILL_WIREFRAME on triangles
    bool depthReadBack = false;  // a depth buffer's picture can be read back (Lock of a depth buffer)
};
Abilities ContextAbilities();

// GL objects alive in the process, for tests that show nothing leaks.
struct ObjectCounts {
    long long programs = 0, textures = 0, framebuffers = 0, buffers = 0, samplers = 0;
    long long programsCompiled = 0;  // in the process's life
    long long uploads = 0, readBacks = 0;
};
ObjectCounts CountObjects();

// The CPU wrote the memory of `id` (Lock, Blt, Load, Restore): its GPU copy is uploaded again before use.
void CpuWrote(const void* id);
// The memory of `id` goes away: its GPU copies are deleted, nothing is read back into it.
void Forget(const void* id);
// Every picture the GPU drew that its memory does not hold yet is read back into the memory.
void ReadBack();

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Point, line and triangle lists, strips and fans of any flexible vertex format the pipeline knows;
    // `indices` may be null. DDERR_GENERIC without a context.
    HRESULT Draw(const pipeline::FixedFunction& states, const TextureChain* const textures[D3DMAX_TEXTURE_STAGES],
                 const Target& target, D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount,
                 const WORD* indices, DWORD indexCount);
    // Clears the viewport (or the rectangles, clipped to it) of the target, depth and/or stencil.
    HRESULT Clear(const Target& target, const D3DVIEWPORT7& viewport, DWORD rectCount, const D3DRECT* rects,
                  DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gl
