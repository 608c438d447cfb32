// Internal types shared by the rasterizer's stages: vertex processing, clipping and set-up, the per-draw
// compiled program and the span shaders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/raster/raster.h"

namespace raster::detail {

// Pixels shaded together; spans are cut at multiples of this in absolute x so results never depend on
// how rows are shared between threads.
constexpr int kBatch = 64;

// Attributes carried per vertex: diffuse rgba and specular rgb, then what the draw reads: the texture coordinates
// (two floats a block, three for a projected one), the specular alpha, the fog factor.
constexpr int kFixedAttributes = 7;
constexpr int kMaxAttributes = kFixedAttributes + 3 * D3DMAX_TEXTURE_STAGES + 1 + 1;

// ---------------------------------------------------------------------------------------------
// Texture formats
// ---------------------------------------------------------------------------------------------
enum class TexKind : uint8_t { Packed, Pal4, Pal8, Yuy2, Uyvy, Dxt1, Dxt3, Dxt5, Unknown };

// One channel of a packed texel: raw = (texel << left) >> right (arithmetic when signed), value = raw × scale.
// A missing channel reads `constant`.
struct ChannelDesc {
    bool present = false;
    bool isSigned = false;
    uint8_t left = 0;
    uint8_t right = 0;
    float scale = 0.0f;
    float constant = 0.0f;
};

struct TexFormat {
    TexKind kind = TexKind::Unknown;
    int bytesPerTexel = 0;  // packed formats: 1 … 4
    ChannelDesc ch[4];      // r, g, b, a (bump maps: du, dv, luminance, 1)
    bool bump = false;
    bool premultiplied = false;  // colour stored multiplied by alpha (DXT2, DXT4): sampled divided by it
};

// Describes a pixel format for sampling; 0 when the format cannot be sampled.
int DescribeFormat(const DDPIXELFORMAT& format, TexFormat& out);

struct Level {
    const uint8_t* bits = nullptr;
    long pitch = 0;
    int width = 0;
    int height = 0;
    size_t readable = 0;  // bytes that may be read from `bits`
    const PALETTEENTRY* palette = nullptr;
};

// Reads one texel (coordinates already inside the level) as normalised channels.
void FetchTexel(const TexFormat& format, const Level& level, int x, int y, float out[4]);

// ---------------------------------------------------------------------------------------------
// Per-draw program
// ---------------------------------------------------------------------------------------------
struct Sampler {
    bool bound = false;
    TexFormat format;
    Level levels[kMaxMipLevels];
    int levelCount = 0;
    DWORD addressU = D3DTADDRESS_WRAP;
    DWORD addressV = D3DTADDRESS_WRAP;
    float border[4] = {0, 0, 0, 0};
    bool magLinear = false;
    bool minLinear = false;
    DWORD mipFilter = D3DTFP_NONE;
    float lodBias = 0.0f;
    int firstLevel = 0;  // MAXMIPLEVEL
    bool needAlpha = true;
};

enum ArgSource : uint8_t { kArgDiffuse, kArgCurrent, kArgTexture, kArgFactor, kArgSpecular, kArgTemp };

struct StageArg {
    uint8_t source = kArgCurrent;
    bool complement = false;
    bool alphaReplicate = false;
};

struct StageProgram {
    DWORD colourOp = D3DTOP_DISABLE;
    DWORD alphaOp = D3DTOP_DISABLE;
    StageArg colourArg[2];
    StageArg alphaArg[2];
    int coordOffset = -1;    // attribute offset of the stage's coordinates, -1: (0, 0)
    bool projected = false;  // three coordinates (u, v, q) there: the texture is read at (u / q, v / q)
    bool samples = false;
    bool bumpedCoords = false;     // the previous stage is a bump stage: offset the coordinates
    bool luminanceScaled = false;  // the previous stage is BUMPENVMAPLUMINANCE: scale the result
    float bumpMatrix[4] = {0, 0, 0, 0};
    float lumScale = 0.0f;
    float lumOffset = 0.0f;
    Sampler sampler;
};

enum class DepthKind : uint8_t { None, Bits16, Bits24, Bits32 };

// How vertex processing fills one block of texture coordinate attributes: a vertex coordinate set as it is, or
// a camera-space vector, either of them through a stage's texture matrix.
struct CoordSource {
    int set = 0;                           // the vertex coordinate set read (when not generated)
    DWORD generate = D3DTSS_TCI_PASSTHRU;  // or D3DTSS_TCI_CAMERASPACE*: the vector made instead
    bool transform = false;                // through textureTransforms[stage]
    int count = 0;                         // components of the (transformed) vector kept, 0: (u, v)
    bool projected = false;                // the last component kept is written third, to divide by
    int stage = 0;
    int offset = 0;  // first attribute written
};

struct DrawProgram {
    // Target
    uint8_t* colourBits = nullptr;
    long colourPitch = 0;
    int colourBytes = 4;
    DWORD rMask = 0, gMask = 0, bMask = 0, aMask = 0;
    int rShift = 0, gShift = 0, bShift = 0, aShift = 0;
    int rBits = 8, gBits = 8, bBits = 8, aBits = 0;
    bool dither = false;
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // scissor, exclusive ends
    // Screen positions to samples: x' = x · sampleScale + sampleOffset (1 and 0 without supersampling).
    float sampleScale = 1.0f, sampleOffset = 0.0f;

    // Depth
    DepthKind depth = DepthKind::None;
    uint8_t* depthBits = nullptr;
    long depthPitch = 0;
    int depthShift = 0;
    uint32_t depthMask = 0;
    DWORD zFunc = D3DCMP_LESSEQUAL;
    bool zWrite = true;

    // Stencil: bits of the depth buffer's words (16- or 32-bit words)
    bool stencil = false;
    uint8_t* stencilBits = nullptr;
    long stencilPitch = 0;
    int stencilBytes = 4;
    int stencilShift = 0;
    uint32_t stencilMax = 0;  // the stencil value mask, at bit 0
    DWORD stencilFunc = D3DCMP_ALWAYS;
    DWORD stencilFail = D3DSTENCILOP_KEEP, stencilZFail = D3DSTENCILOP_KEEP, stencilPass = D3DSTENCILOP_KEEP;
    uint32_t stencilRef = 0, stencilReadMask = 0, stencilWriteMask = 0;

    // Fog: the factor (1 = no fog) comes from the interpolated vertex factor or, table fog, from each
    // pixel's depth (eye distance w, or z when `fogFromZ`)
    enum class Fog : uint8_t { None, Vertex, Table };
    Fog fog = Fog::None;
    DWORD fogTableMode = D3DFOG_NONE;
    DWORD fogVertexMode = D3DFOG_NONE;  // transformed vertices: the per-vertex formula
    bool fogRange = false;              // vertex fog by distance to the eye rather than depth
    bool fogFromZ = false;
    float fogStart = 0.0f, fogEnd = 1.0f, fogDensity = 1.0f;
    float fogColour[3] = {0, 0, 0};
    int fogOffset = -1;  // attribute offset of the vertex fog factor

    // Attribute layout
    int attributeCount = kFixedAttributes;
    CoordSource coords[D3DMAX_TEXTURE_STAGES];  // the coordinate blocks the stages read
    int coordCount = 0;
    bool needSpecular = false;     // specular added after texturing
    bool readsSpecular = false;    // a stage argument reads the specular colour
    int specularAlphaOffset = -1;  // attribute offset of the specular alpha, when a stage reads it
    bool needDiffuse = true;
    bool flat = false;

    // Stages
    StageProgram stages[D3DMAX_TEXTURE_STAGES];
    int stageCount = 0;
    bool needAlpha = false;  // alpha channel of CURRENT is used
    float factor[4] = {0, 0, 0, 0};

    // Output
    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;
    int alphaRef = 0;
    bool blend = false;
    DWORD srcBlend = D3DBLEND_ONE;
    DWORD destBlend = D3DBLEND_ZERO;
    uint64_t serial = 0;  // distinguishes draws, for state prepared once per draw
};

// One clear of one box of the target and depth buffer: the colour, depth and stencil values prepared once,
// written row by row.
struct Box {
    long x0, y0, x1, y1;
};
struct ClearJob {
    Box box;
    DWORD flags;
    const SurfaceView* colour;  // null: the colour is not cleared
    int colourBytes;
    uint32_t packed;
    const SurfaceView* depth;  // null: no depth or stencil to clear
    uint16_t depth16;
    uint32_t zMask, zValue, stencilMask, stencilValue;

    void ColourRows(long y0, long y1) const;
    void DepthRows(long y0, long y1) const;
    // The rows of [first, end) inside the box.
    static void Rows(void* context, int first, int end);
};

// 0 when the state cannot be drawn at all (for example an unknown target format).
int CompileDraw(const pipeline::FixedFunction& states, const TextureView* const textures[], const RenderTarget& target,
                DWORD fvf, DrawProgram& program);

// Which fused span shaders the key admits. An allow-list: the fields a family knows are checked and set to the
// values of a template key, and the key must then equal the template byte for byte, so any state a family does
// not know (a field it does not list, or a value it does not take) leaves the draw to the general shaders.
enum class FusedFamily : uint8_t { None, Bumped, SingleTexture, Blended };
FusedFamily AdmitFused(const pipeline::Key& key);

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------
// A vertex in homogeneous screen space: (hx, hy, hz, w) project to (hx/w, hy/w, hz/w); `zc` is the clip-space
// z used for the near and far planes of transformed vertices.
struct ClipVertex {
    float hx, hy, hz, w, zc;
    float attr[kMaxAttributes];
};

// Vertex layout of a flexible vertex format; 0 from ParseFvf when the format is not drawable.
struct FvfLayout {
    int stride = 0;
    bool pretransformed = false;
    int normal = -1, diffuse = -1, specular = -1;
    int texCount = 0;
    int tex[8] = {};
    int texFloats[8] = {};  // floats of each coordinate set, 1 … 4
};
int ParseFvf(DWORD fvf, FvfLayout& layout);

// The fog factor (1 = no fog, 0 = fog colour) of a distance for D3DFOG_LINEAR, EXP or EXP2.
float FogFactor(DWORD mode, float distance, float start, float end, float density);

// Transforms, lights and maps every vertex to homogeneous screen space. Returns 1 when any vertex has a
// non-zero specular colour.
int ProcessVertices(const pipeline::FixedFunction& states, const DrawProgram& program, const FvfLayout& layout,
                    const uint8_t* vertices, DWORD count, ClipVertex* out);

struct Edge {
    int64_t a, b, c;  // inside when a·x + b·y + c ≥ 0 at pixel (x, y)
};

struct Triangle {
    Edge edges[3];
    int minX, minY, maxX, maxY;  // inclusive, inside the scissor
    float originX, originY;
    int planeOffset;  // into the plane buffer: (z, rhw, attributes × rhw) × (value, d/dx, d/dy)
};

// Homogeneous clipping of one triangle and set-up of the resulting polygon's triangles.
struct SetupContext {
    const DrawProgram* program = nullptr;
    bool transformed = true;  // clip-space z planes apply
    DWORD cull = D3DCULL_CCW;
    float guardX0 = 0, guardY0 = 0, guardX1 = 0, guardY1 = 0;
};

class TriangleSink {
public:
    virtual ~TriangleSink() = default;
    virtual float* AddTriangle(Triangle& tri, int planeFloats) = 0;
};

void SetupTriangle(const SetupContext& context, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                   TriangleSink& sink);

// Whether the triangle survives culling (its winding on screen after clipping at the eye plane).
bool TriangleFacesViewer(const SetupContext& context, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c);

// Points and lines: each becomes a list of pixels sharing one set of attribute planes (a line's planes
// vary along its major axis only), shaded like the pixels of a triangle.
class PixelSink {
public:
    virtual ~PixelSink() = default;
    virtual float* AddPrimitive(Triangle& prim, int planeFloats) = 0;  // the planes of the pixels that follow
    virtual void AddPixel(int x, int y) = 0;
};
void SetupPoint(const SetupContext& context, const ClipVertex& v, PixelSink& sink);
// `lastPixel`: the pixel of the end point is drawn too.
void SetupLine(const SetupContext& context, const ClipVertex& a, const ClipVertex& b, bool lastPixel, PixelSink& sink);

// ---------------------------------------------------------------------------------------------
// Shading
// ---------------------------------------------------------------------------------------------
struct alignas(64) ShadeScratch {
    float rhw[kBatch], w[kBatch], z[kBatch];
    uint32_t mask[kBatch];
    float attr[kMaxAttributes][kBatch];
    float cur[4][kBatch];
    float tex[4][kBatch];
    float temp[2][4][kBatch];
    float bump[3][kBatch];  // du offset, dv offset, luminance factor
    float factor[4][kBatch];
    float texel[4][4][kBatch];  // bilinear corners
    float u[kBatch], v[kBatch], fx[kBatch], fy[kBatch];
    int32_t px[kBatch], py[kBatch];  // the batch's pixels
    uint32_t zi[kBatch];
    uint32_t stencil[kBatch];  // the stored stencil values of the batch
    int count = 0;             // pixels in the batch
    // Per-draw state a specialised shader prepares on its first row (valid while `preparedSerial` matches).
    alignas(64) unsigned char prepared[3072];
    uint64_t preparedSerial = 0;
};

// Pixels x0 … x1 of row y of a triangle.
struct Span {
    int y, x0, x1;
};
// Shades the spans of a triangle, in order (S.factor holds the texture factor, filled once per draw).
using ShadeSpansFn = void (*)(const DrawProgram& program, const Triangle& tri, const float* planes, const Span* spans,
                              int count, ShadeScratch& scratch);
// Shades the `count` pixels listed in scratch.px / scratch.py, gathered from any rows of one triangle.
using ShadeBatchFn = void (*)(const DrawProgram& program, const Triangle& tri, const float* planes, int count,
                              ShadeScratch& scratch);

ShadeBatchFn ShadeBatchSse2();
ShadeBatchFn ShadeBatchAvx2();  // null when not built for it
// How a fused span shader tests depth: in draw order with the draw's own compare function (and writes it),
// or against depth already resolved to the nearest of a run of draws (shades where equal, writes no depth).
enum class SpanDepth : uint8_t { InOrder, Resolved };
// The fused shader for the bump-mapped scene draws, or for single-texture draws, when `program` fits one,
// else null (AVX2 machines only).
ShadeSpansFn BumpRowAvx2(const DrawProgram& program, SpanDepth depth);
// The fused shader for textured draws blended over the target by their alpha (an overlay's windows and text),
// when `program` fits it, else null (AVX2 machines only).
ShadeSpansFn BlendRowAvx2(const DrawProgram& program);
// The depth-only pass of resolved draws: keeps the nearer of each pixel's stored depth and the depth the
// fused shader computes for it (16-bit depth). Null where the fused shaders do not apply.
ShadeSpansFn NearestDepthAvx2(const DrawProgram& program);

}  // namespace raster::detail
