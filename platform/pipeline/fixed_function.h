// The fixed-function pipeline's state as every back end takes it: one key, the choices that decide a code path
// (which operations, which arguments, which kind of texture, which tests), and the values that only feed it
// (matrices, colours, references, the lights). A device derives both from its states once per change; a back end
// compiles what it runs from the key and reads the values as it runs.
#pragma once

#include <cstdint>

#include "platform/api/d3d.h"

namespace pipeline {

constexpr int kMaxActiveLights = 8;

// The device's states as the application set them.
struct DeviceStates {
    DWORD renderStates[D3DRENDERSTATE_COUNT] = {};
    DWORD stageStates[D3DMAX_TEXTURE_STAGES][D3DTSS_COUNT] = {};
    D3DMATRIX world{};
    D3DMATRIX view{};
    D3DMATRIX projection{};
    D3DVIEWPORT7 viewport{};
    D3DMATERIAL7 material{};
    D3DLIGHT7 lights[kMaxActiveLights]{};  // the enabled lights, packed
    int lightCount = 0;
    D3DMATRIX textureTransforms[D3DMAX_TEXTURE_STAGES]{};
    // Texture coordinates generated (D3DTSS_TCI_*) and transformed (D3DTSS_TEXTURETRANSFORMFLAGS) by the vertex
    // stage; a device without that vertex processing passes every stage its vertex coordinate set unchanged.
    bool texCoordProcessing = true;
};

// The kind of texture bound to a stage, as far as a code path cares.
enum class TextureClass : uint8_t { None, Packed, Bump, Palettised, Yuv, Compressed, Unknown };
TextureClass ClassOf(const DDPIXELFORMAT& format);

// D3DTA_* selector of an argument with its modifiers (an unknown selector reads CURRENT).
constexpr uint8_t kArgComplement = 0x10, kArgAlphaReplicate = 0x20;
constexpr uint8_t ArgSource(uint8_t arg) { return arg & 0x0F; }
// Whether a texture operation reads its argument `index` (0 or 1): SELECTARG1 ignores arg 2 and the other way
// round, the bump-mapping operations read neither.
bool UsesArg(DWORD op, int index);

// One stage of the key. A stage that reads no texture keeps its sampling fields 0; the stages after the first
// disabled one are all 0.
struct StageKey {
    uint8_t colourOp = 0, alphaOp = 0;  // D3DTOP_*; alpha DISABLE where it cannot apply
    uint8_t colourArg[2] = {}, alphaArg[2] = {};
    uint8_t samples = 0;  // the stage reads its texture
    uint8_t texture = 0;  // TextureClass
    uint8_t magFilter = 0, minFilter = 0, mipFilter = 0, addressU = 0, addressV = 0;
    uint8_t coordSet = 0;        // the vertex coordinate set (8: none)
    uint8_t coordGenerate = 0;   // D3DTSS_TCI_* >> 16, with texture coordinate processing
    uint8_t transformCount = 0;  // D3DTTFF_COUNTn with texture coordinate processing, else 0
    uint8_t projected = 0;       // D3DTTFF_PROJECTED (with a count of 2 or more)
};

// What decides the code path. Bytes only, so two keys compare with memcmp; every field holds a validated value
// (what the pipeline would do with an invalid one).
struct Key {
    StageKey stages[D3DMAX_TEXTURE_STAGES];
    uint8_t stageCount = 0;  // stages up to the first disabled one

    // Pixels
    uint8_t zEnable = 0, zFunc = 0, zWrite = 0;
    uint8_t stencil = 0, stencilFunc = 0, stencilFail = 0, stencilZFail = 0, stencilPass = 0;
    uint8_t fog = 0, fogTableMode = 0, fogVertexMode = 0, rangeFog = 0;
    uint8_t affineProjection = 0;                    // the projection keeps w constant (table fog then runs on depth)
    uint8_t alphaTest = 0, alphaFunc = 0;            // a test that passes everything is off
    uint8_t blend = 0, srcBlend = 0, destBlend = 0;  // a blend that changes nothing is off
    uint8_t flat = 0, specular = 0, dither = 0;
    uint8_t fillMode = 0, cullMode = 0, lastPixel = 0;

    // Vertices
    uint8_t lighting = 0, colourVertex = 0, normalize = 0, localViewer = 0, lightCount = 0;
    uint8_t diffuseSource = 0, ambientSource = 0, specularSource = 0, emissiveSource = 0;
    uint8_t texCoordProcessing = 0;
};

struct StageValues {
    float bumpMatrix[4] = {0, 0, 0, 0};  // absurd values read as 0
    float lumScale = 0.0f, lumOffset = 0.0f;
    DWORD borderColour = 0;
    float lodBias = 0.0f;
    DWORD maxMipLevel = 0;
};

// What only feeds the code path: the values a back end compiles in with the key (they change seldom) ...
struct PixelValues {
    D3DVIEWPORT7 viewport{};
    DWORD textureFactor = 0, fogColour = 0;
    float fogStart = 0.0f, fogEnd = 1.0f, fogDensity = 1.0f;
    DWORD alphaRef = 0, stencilRef = 0, stencilMask = 0, stencilWriteMask = 0;
    StageValues stages[D3DMAX_TEXTURE_STAGES];
};

// ... and those the vertex stage reads at every draw (the world matrix changes from one mesh to the next).
struct VertexValues {
    D3DMATRIX world{}, view{}, projection{};
    D3DMATRIX textureTransforms[D3DMAX_TEXTURE_STAGES]{};
    D3DMATERIAL7 material{};
    D3DLIGHT7 lights[kMaxActiveLights]{};
    DWORD ambient = 0;
};

struct FixedFunction {
    Key key;
    PixelValues pixel;
    VertexValues vertex;
    // Names the key and the pixel values: unique in the process, kept by a derivation that finds both as they
    // were, so a back end compiles again only when they differ.
    uint64_t version = 0;
};

// Derives the key and values from the device's states and the classes of the textures bound to each stage, over
// what `out` held (whose version it keeps when the key and the pixel values come out the same).
void Derive(const DeviceStates& states, const TextureClass textures[D3DMAX_TEXTURE_STAGES], FixedFunction& out);

// Derivations made in this process (for tests that show a state is derived once per change).
uint64_t DerivationCount();

}  // namespace pipeline
