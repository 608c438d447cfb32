// Which fused span shaders a fixed-function key admits. Each family lists the fields it knows and the values it
// takes; those fields are set to the family's template, every other field must already hold its template value
// (the default of a fresh key), and the key must then equal the template byte for byte. A state added to the key
// later, or a value a family does not list, thus leaves the draw to the general shaders until the family learns
// it. What depends on the textures and the target (texel layouts, sizes, the target's format) the fused shaders
// check on the compiled program.
#include <cstring>

#include "platform/raster/raster_internal.h"

namespace raster::detail {
namespace {

using pipeline::Key;
using pipeline::StageKey;
using pipeline::TextureClass;

bool Plain(uint8_t arg, DWORD source) { return arg == source; }

// The vertex stage's fields: they decide how vertices are made, never how spans are shaded.
void ForgetVertexStage(Key& k) {
    k.lighting = k.colourVertex = k.normalize = k.localViewer = k.lightCount = 0;
    k.diffuseSource = k.ambientSource = k.specularSource = k.emissiveSource = 0;
    k.texCoordProcessing = 0;
    k.cullMode = k.lastPixel = 0;  // set-up
}

// Fields every fused family takes whatever their value: depth (the shaders handle each compare function),
// flat or smooth colours (made at set-up), specular (added when present), dithering (to 16-bit targets).
void ForgetCommonPixelFields(Key& k) {
    k.zEnable = k.zFunc = k.zWrite = 0;
    k.flat = k.specular = k.dither = 0;
}

// A stage reading its texture bilinearly at a vertex coordinate set as it is (no generation, no transform).
bool TakeSampling(StageKey& s, TextureClass texture) {
    if (s.samples != 1 || s.texture != static_cast<uint8_t>(texture)) return false;
    if (s.magFilter != D3DTFG_LINEAR || s.minFilter != D3DTFN_LINEAR) return false;
    if (s.coordGenerate != 0 || s.transformCount != 0 || s.projected != 0) return false;
    s.samples = s.texture = s.magFilter = s.minFilter = 0;
    s.mipFilter = s.addressU = s.addressV = s.coordSet = 0;  // the program checks levels and addressing
    return true;
}

// Stage 0 of the scene's draws: the texture, or the texture times the diffuse colour. Its alpha is not read.
bool TakeBaseStage(StageKey& s) {
    const bool select = (s.colourOp == D3DTOP_SELECTARG1 && Plain(s.colourArg[0], D3DTA_TEXTURE)) ||
                        (s.colourOp == D3DTOP_SELECTARG2 && Plain(s.colourArg[1], D3DTA_TEXTURE));
    const bool modulate = s.colourOp == D3DTOP_MODULATE &&
                          ((Plain(s.colourArg[0], D3DTA_TEXTURE) && Plain(s.colourArg[1], D3DTA_DIFFUSE)) ||
                           (Plain(s.colourArg[0], D3DTA_DIFFUSE) && Plain(s.colourArg[1], D3DTA_TEXTURE)));
    if (!(select || modulate) || !TakeSampling(s, TextureClass::Packed)) return false;
    s = StageKey{};
    return true;
}

// Whether a key without the fields a family took equals the template: a fresh key.
bool Remains(const Key& k) {
    static const Key fresh{};
    return std::memcmp(&k, &fresh, sizeof(Key)) == 0;
}

bool AdmitsBumped(Key k) {
    if (k.stageCount != 3 || k.stencil || k.fog || k.alphaTest || k.blend || k.fillMode != D3DFILL_SOLID) return false;
    StageKey& bump = k.stages[1];
    StageKey& env = k.stages[2];
    if (!TakeBaseStage(k.stages[0])) return false;
    if (bump.colourOp != D3DTOP_BUMPENVMAP || !TakeSampling(bump, TextureClass::Bump)) return false;
    bump = StageKey{};
    const bool modulate = env.colourOp == D3DTOP_MODULATE || env.colourOp == D3DTOP_MODULATE2X;
    if (!modulate || !((Plain(env.colourArg[0], D3DTA_TEXTURE) && Plain(env.colourArg[1], D3DTA_CURRENT)) ||
                       (Plain(env.colourArg[0], D3DTA_CURRENT) && Plain(env.colourArg[1], D3DTA_TEXTURE))))
        return false;
    if (!TakeSampling(env, TextureClass::Packed)) return false;
    env = StageKey{};
    k.stageCount = k.fillMode = 0;
    ForgetVertexStage(k);
    ForgetCommonPixelFields(k);
    return Remains(k);
}

bool AdmitsSingleTexture(Key k) {
    if (k.stageCount != 1 || k.stencil || k.fog || k.alphaTest || k.blend || k.fillMode != D3DFILL_SOLID) return false;
    if (!TakeBaseStage(k.stages[0])) return false;
    k.stageCount = k.fillMode = 0;
    ForgetVertexStage(k);
    ForgetCommonPixelFields(k);
    return Remains(k);
}

// Textured draws blended over the target by their alpha: colour the texture (× diffuse), alpha the texture, the
// diffuse alpha or their product.
bool AdmitsBlended(Key k) {
    if (k.stageCount != 1 || k.stencil || k.fog || k.alphaTest || k.fillMode != D3DFILL_SOLID) return false;
    if (k.blend != 1 || k.srcBlend != D3DBLEND_SRCALPHA || k.destBlend != D3DBLEND_INVSRCALPHA) return false;
    StageKey& s = k.stages[0];
    auto textureTimesDiffuse = [](uint8_t op, const uint8_t* args, bool diffuseToo) {
        if (op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2) {
            const uint8_t a = args[op == D3DTOP_SELECTARG1 ? 0 : 1];
            return Plain(a, D3DTA_TEXTURE) || (diffuseToo && Plain(a, D3DTA_DIFFUSE));
        }
        return op == D3DTOP_MODULATE && ((Plain(args[0], D3DTA_TEXTURE) && Plain(args[1], D3DTA_DIFFUSE)) ||
                                         (Plain(args[0], D3DTA_DIFFUSE) && Plain(args[1], D3DTA_TEXTURE)));
    };
    if (!textureTimesDiffuse(s.colourOp, s.colourArg, false) || !textureTimesDiffuse(s.alphaOp, s.alphaArg, true))
        return false;
    if (!TakeSampling(s, TextureClass::Packed)) return false;
    s = StageKey{};
    k.stageCount = k.fillMode = k.blend = k.srcBlend = k.destBlend = 0;
    ForgetVertexStage(k);
    ForgetCommonPixelFields(k);
    return Remains(k);
}

}  // namespace

FusedFamily AdmitFused(const pipeline::Key& key) {
    if (AdmitsBumped(key)) return FusedFamily::Bumped;
    if (AdmitsSingleTexture(key)) return FusedFamily::SingleTexture;
    if (AdmitsBlended(key)) return FusedFamily::Blended;
    return FusedFamily::None;
}

}  // namespace raster::detail
