// What the OpenGL back end's files share: the context's features, the program key and the generated GLSL, the
// texel conversions for uploads, and the GPU copies of surfaces.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/gl/gl_backend.h"

namespace gl::detail {

// Called once when the context is made (registers the residency hooks).
void ContextMade();

// Runs the job on the thread the context is current on and waits for it (at once when called there).
void RunOnGlThread(void (*job)(void*), void* argument);
template <class F>
void OnGlThread(F&& f) {
    RunOnGlThread([](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); }, &f);
}

// What the context can do beyond the least both APIs share.
struct Features {
    bool es = false;
    bool clipControl = false;     // depth from 0 to 1 in clip space (no precision lost to [-1, 1])
    bool clipDistance = false;    // gl_ClipDistance: the near and far planes of clip-space z, as Direct3D clips
    bool depthClamp = false;      // no clipping at the depth range (pretransformed vertices are not clipped)
    bool borderColour = false;    // CLAMP_TO_BORDER
    bool polygonMode = false;     // glPolygonMode
    bool provokingFirst = false;  // flat shading from a triangle's first vertex
    bool bgra = false;            // GL_BGRA uploads and read-backs
    static Features Of(const ContextInfo& c);
};

// What decides a generated program: the pipeline's key, the vertex format, and what the bound textures and
// the target add (bytes only, compared with memcmp).
struct ProgramKey {
    pipeline::Key key;
    uint32_t fvf = 0;
    uint8_t bound = 0;           // stages whose texture is there
    uint8_t premultiplied = 0;   // stages whose texture stores colour multiplied by alpha
    uint8_t mipmapped = 0;       // stages whose texture has more than one level
    uint8_t targetBits[3] = {};  // a 16-bit target's channel bits when the shader rounds (no blend), else 0
    uint8_t dither = 0;          // ... with the rasterizer's ordered dither
    uint8_t clipDistance = 0, clipControl = 0, es = 0;
};
static_assert(sizeof(ProgramKey) % 4 == 0);

struct ShaderSource {
    std::string vertex, fragment;
};
ShaderSource GenerateShaders(const ProgramKey& key);

// Uniform layout shared by the generator and the renderer: vec4 arrays V (vertex stage) and P (pixel stage).
namespace vu {
constexpr int kWvp = 0, kWorldView = 4, kNormal = 8, kViewport = 11, kDepthMap = 12, kMatDiffuse = 13, kMatAmbient = 14,
              kMatSpecular = 15, kMatEmissive = 16, kFogPower = 17, kAmbient = 18, kTexTransform = 19,
              kLights = 19 + 4 * D3DMAX_TEXTURE_STAGES, kLightVec4s = 7,
              kCount = kLights + kLightVec4s * pipeline::kMaxActiveLights;
}
namespace pu {
constexpr int kFactor = 0, kFogColour = 1, kFog = 2, kBump = 3, kStage = 3 + D3DMAX_TEXTURE_STAGES,
              kSize = 3 + 2 * D3DMAX_TEXTURE_STAGES, kCount = 3 + 3 * D3DMAX_TEXTURE_STAGES;
}

// ----------------------------------------------------------------------------------------------------------
// Texel conversion for uploads
// ----------------------------------------------------------------------------------------------------------
enum class TexelLayout : uint8_t { Rgb565, Rgba8, Rgba16F, Unknown };
struct Upload {
    TexelLayout layout = TexelLayout::Unknown;
    bool premultiplied = false;  // DXT2, DXT4
};
// How a texture format goes to the GPU.
Upload UploadOf(const DDPIXELFORMAT& format);
// Converts one level into `out` (tightly packed rows in the upload's layout); false when it cannot.
bool ConvertLevel(const ImageView& level, const Upload& upload, std::vector<uint8_t>& out);

// Render targets: how a colour format is stored on the GPU, and the conversions to and from memory.
struct TargetFormat {
    unsigned internal = 0;                  // GL internal format
    unsigned readFormat = 0, readType = 0;  // a direct transfer to and from memory, 0 when converted
    int bytes = 0;
    int bits[4] = {};  // r, g, b, a
    int shift[4] = {};
};
bool DescribeTarget(const DDPIXELFORMAT& format, bool bgra, TargetFormat& out);
// Packs RGBA8 rows into the target's memory layout and back.
void PackRgba8(const TargetFormat& f, const uint8_t* rgba, uint8_t* pixels, int width);
void UnpackRgba8(const TargetFormat& f, const uint8_t* pixels, uint8_t* rgba, int width);

}  // namespace gl::detail

namespace gl::detail {

// ----------------------------------------------------------------------------------------------------------
// GPU copies of surfaces (residency.cpp)
// ----------------------------------------------------------------------------------------------------------
struct BoundTarget {
    unsigned framebuffer = 0;
    const TargetFormat* format = nullptr;
    int width = 0, height = 0;
    bool depth = false;
    int stencilBits = 0;  // 0: no stencil
};
// Makes (or brings up to date from memory) the GPU copies of the target and its depth buffer and binds their
// framebuffer; false when the target cannot be drawn on the GPU.
bool BindTarget(const Target& target, BoundTarget& out);
// The GPU drew into the target's colour and/or depth: their memory is stale until read back.
void TargetDrawn(const Target& target, bool colour, bool depth);

// The GL texture of a stage's chain, made or uploaded again when its memory changed; 0 when nothing can be
// sampled. `premultiplied` tells the shader to divide colour by alpha.
unsigned TextureOf(const TextureChain& chain, int firstLevel, bool& premultiplied);

// GL objects made and deleted, for CountObjects.
struct Live {
    std::atomic<long long> programs{0}, textures{0}, framebuffers{0}, buffers{0}, samplers{0};
    std::atomic<long long> programsCompiled{0}, uploads{0}, readBacks{0};
};
Live& LiveObjects();

// Bumped whenever a texture binding changes behind the renderer's back (an upload binds on the active unit, a
// deleted texture is unbound everywhere): the renderer's cache of unit bindings is void then.
unsigned& TextureBindEpoch();

}  // namespace gl::detail

namespace gl::detail {

// A linked program of a key, with its uniforms' places (program_cache.cpp).
struct Program {
    unsigned id = 0;
    int vertexValues = -1, pixelValues = -1;
    uint64_t pixelVersion = 0;  // the pixel values uploaded last (FixedFunction::version)
};
// The program of a key, generated and linked at its first use and kept for the process's life; null when it
// does not link (the reason goes to stderr once).
Program* ProgramFor(const ProgramKey& key);

}  // namespace gl::detail
