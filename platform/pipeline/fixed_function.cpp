// The key and values of the fixed-function state: every choice validated once here, as the pipeline would
// take it, so the back ends compile from a key that holds only meaningful values.
#include "platform/pipeline/fixed_function.h"

#include <atomic>
#include <cstring>
#include <type_traits>

namespace pipeline {
namespace {

// Derive compares keys with memcmp, so a padding byte of indeterminate value could make equal keys
// differ; a new field that brings padding fails to compile here.
static_assert(std::has_unique_object_representations_v<Key>, "keys compare as bytes");

// Shared by all devices and atomic, so two threads deriving at once still draw different version
// numbers. Versions start at 1, which leaves 0 to mean a FixedFunction that was never derived.
std::atomic<uint64_t> derivations{0}, versions{0};

// Float states are stored as raw bits in a DWORD: 0x3F800000 comes back as 1.0. Copying the bytes
// avoids the undefined behaviour of a pointer cast.
float BitsToFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A value within [lowest, highest], else `fallback`.
uint8_t Within(DWORD value, DWORD lowest, DWORD highest, DWORD fallback) {
    // The result is cut to a byte, so ranges and fallbacks must stay below 256. A ZFUNC of 9 lies
    // outside 1 to 8 and becomes LESSEQUAL (4).
    return static_cast<uint8_t>(value >= lowest && value <= highest ? value : fallback);
}

// Folds every nonzero value to 1, so TRUE and 2 give the same key bytes and no needless new
// version.
uint8_t Flag(DWORD value) { return value != FALSE ? 1 : 0; }

// Alpha arguments pass `replicate` as false, which drops the alpha-replicate bit from the key. For
// a colour argument 0x27, selector 7 is unknown and becomes CURRENT (1), the replicate bit stays,
// and the result is 0x21.
uint8_t Arg(DWORD value, bool replicate) {
    const DWORD source = value & D3DTA_SELECTMASK;
    uint8_t arg = static_cast<uint8_t>(source <= D3DTA_SPECULAR ? source : D3DTA_CURRENT);
    if (value & D3DTA_COMPLEMENT) arg |= kArgComplement;
    if (replicate && (value & D3DTA_ALPHAREPLICATE)) arg |= kArgAlphaReplicate;
    return arg;
}

// Whether the stage reads a texture: its operation samples, or an argument it uses is the texture.
bool Samples(const StageKey& st) {
    const DWORD op = st.colourOp;
    // These operations read the texture without naming it as an argument, so the argument checks
    // below would miss them; UsesArg even returns false for the two bump operations.
    bool samples = op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE || op == D3DTOP_BLENDTEXTUREALPHA ||
                   op == D3DTOP_BLENDTEXTUREALPHAPM;
    for (int k = 0; k < 2; ++k) {
        if (UsesArg(op, k) && ArgSource(st.colourArg[k]) == D3DTA_TEXTURE) samples = true;
        // The alpha operation must be tested for DISABLE first, because UsesArg returns true for
        // it and a leftover texture argument would then count as a read.
        if (st.alphaOp != D3DTOP_DISABLE && UsesArg(st.alphaOp, k) && ArgSource(st.alphaArg[k]) == D3DTA_TEXTURE)
            samples = true;
    }
    return samples;
}

float Finite(DWORD bits, float fallback) {
    const float f = BitsToFloat(bits);
    // NaN fails both comparisons and infinities fail one, so neither gets through to the back
    // ends.
    return (f > -1e30f && f < 1e30f) ? f : fallback;
}

float Moderate(DWORD bits) {
    const float f = BitsToFloat(bits);
    return (f > -1e6f && f < 1e6f) ? f : 0.0f;
}

// Expects a fresh key and fresh values: whatever a stage does not use is left unwritten and must
// already hold its default.
void DeriveStages(const DeviceStates& states, const TextureClass textures[], Key& key, PixelValues& values) {
    for (DWORD s = 0; s < D3DMAX_TEXTURE_STAGES; ++s) {
        const DWORD* ts = states.stageStates[s];
        const DWORD op = ts[D3DTSS_COLOROP];
        // Zero and out-of-range operations end the chain just as DISABLE does, so later stages
        // never reach the key, even if they are set up.
        if (op <= D3DTOP_DISABLE || op > D3DTOP_DOTPRODUCT3) break;
        // The loop stops at the first disabled stage, so stageCount equals s here and
        // key.stages[s] always pairs with values.stages[s].
        StageKey& st = key.stages[key.stageCount++];
        st.colourOp = static_cast<uint8_t>(op);
        DWORD alphaOp = ts[D3DTSS_ALPHAOP];
        // An alpha operation that is invalid or one of the bump operations, which only act on
        // colour, is stored as DISABLE.
        if (alphaOp < D3DTOP_DISABLE || alphaOp > D3DTOP_DOTPRODUCT3 || alphaOp == D3DTOP_BUMPENVMAP ||
            alphaOp == D3DTOP_BUMPENVMAPLUMINANCE)
            alphaOp = D3DTOP_DISABLE;
        st.alphaOp = static_cast<uint8_t>(alphaOp);
        st.colourArg[0] = Arg(ts[D3DTSS_COLORARG1], true);
        st.colourArg[1] = Arg(ts[D3DTSS_COLORARG2], true);
        st.alphaArg[0] = Arg(ts[D3DTSS_ALPHAARG1], false);
        st.alphaArg[1] = Arg(ts[D3DTSS_ALPHAARG2], false);
        StageValues& sv = values.stages[s];
        if (op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE) {
            // Relies on the four matrix states having consecutive numbers, in the order 00, 01,
            // 10, 11.
            for (int i = 0; i < 4; ++i) sv.bumpMatrix[i] = Moderate(ts[D3DTSS_BUMPENVMAT00 + i]);
            sv.lumScale = Moderate(ts[D3DTSS_BUMPENVLSCALE]);
            sv.lumOffset = Moderate(ts[D3DTSS_BUMPENVLOFFSET]);
        }
        // Leaves the sampling fields at 0, so changing a filter or address mode on a stage that
        // reads no texture does not alter the version.
        if (!Samples(st)) continue;
        st.samples = 1;
        st.texture = static_cast<uint8_t>(textures[s]);
        // Magnification and minification know two cases only: anything other than POINT,
        // anisotropic included, is taken as LINEAR.
        st.magFilter = static_cast<uint8_t>(ts[D3DTSS_MAGFILTER] == D3DTFG_POINT ? D3DTFG_POINT : D3DTFG_LINEAR);
        st.minFilter = static_cast<uint8_t>(ts[D3DTSS_MINFILTER] == D3DTFN_POINT ? D3DTFN_POINT : D3DTFN_LINEAR);
        st.mipFilter = Within(ts[D3DTSS_MIPFILTER], D3DTFP_POINT, D3DTFP_LINEAR, D3DTFP_NONE);
        st.addressU = Within(ts[D3DTSS_ADDRESSU], D3DTADDRESS_WRAP, D3DTADDRESS_BORDER, D3DTADDRESS_WRAP);
        st.addressV = Within(ts[D3DTSS_ADDRESSV], D3DTADDRESS_WRAP, D3DTADDRESS_BORDER, D3DTADDRESS_WRAP);
        // The low half of the state is the vertex coordinate set, the high half the generation
        // mode: 0x00020001 means set 1 with mode 2. Sets from 8 up are stored as 8, meaning none.
        const DWORD set = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        st.coordSet = static_cast<uint8_t>(set < 8 ? set : 8);
        if (states.texCoordProcessing) {
            const DWORD generate = ts[D3DTSS_TEXCOORDINDEX] >> 16;
            st.coordGenerate = static_cast<uint8_t>(generate <= 3 ? generate : 0);
            // The low byte is the coordinate count and PROJECTED is a separate bit: 0x103 gives a
            // count of 3, projected. A count of 1 never projects, as no coordinate would remain
            // beside the divisor.
            const DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS], count = flags & 0xFF;
            if (count >= D3DTTFF_COUNT1 && count <= D3DTTFF_COUNT4) {
                st.transformCount = static_cast<uint8_t>(count);
                st.projected = (flags & D3DTTFF_PROJECTED) != 0 && count >= D3DTTFF_COUNT2;
            }
        }
        sv.borderColour = ts[D3DTSS_BORDERCOLOR];
        const float bias = BitsToFloat(ts[D3DTSS_MIPMAPLODBIAS]);
        // Biases of 16 or more in either direction, and NaN, read as 0.
        sv.lodBias = (bias > -16.0f && bias < 16.0f) ? bias : 0.0f;
        sv.maxMipLevel = ts[D3DTSS_MAXMIPLEVEL];
    }
}

// The details of stencil, fog, alpha test and blend are written only while that feature is on.
// Otherwise they keep their defaults, so changing them while it is off leaves the version alone.
void DerivePixels(const DeviceStates& states, Key& key, PixelValues& values) {
    const DWORD* rs = states.renderStates;
    // Any value but FALSE turns the depth test on, so D3DZB_USEW gives the same key as D3DZB_TRUE.
    key.zEnable = rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE;
    key.zFunc = Within(rs[D3DRENDERSTATE_ZFUNC], D3DCMP_NEVER, D3DCMP_ALWAYS, D3DCMP_LESSEQUAL);
    key.zWrite = Flag(rs[D3DRENDERSTATE_ZWRITEENABLE]);
    key.stencil = Flag(rs[D3DRENDERSTATE_STENCILENABLE]);
    if (key.stencil) {
        key.stencilFunc = Within(rs[D3DRENDERSTATE_STENCILFUNC], D3DCMP_NEVER, D3DCMP_ALWAYS, D3DCMP_ALWAYS);
        key.stencilFail =
            Within(rs[D3DRENDERSTATE_STENCILFAIL], D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP);
        key.stencilZFail =
            Within(rs[D3DRENDERSTATE_STENCILZFAIL], D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP);
        key.stencilPass =
            Within(rs[D3DRENDERSTATE_STENCILPASS], D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP);
        values.stencilRef = rs[D3DRENDERSTATE_STENCILREF];
        values.stencilMask = rs[D3DRENDERSTATE_STENCILMASK];
        values.stencilWriteMask = rs[D3DRENDERSTATE_STENCILWRITEMASK];
    }
    key.fog = Flag(rs[D3DRENDERSTATE_FOGENABLE]);
    if (key.fog) {
        key.fogTableMode = Within(rs[D3DRENDERSTATE_FOGTABLEMODE], D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_NONE);
        key.fogVertexMode = Within(rs[D3DRENDERSTATE_FOGVERTEXMODE], D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_NONE);
        key.rangeFog = Flag(rs[D3DRENDERSTATE_RANGEFOGENABLE]);
        const D3DMATRIX& m = states.projection;
        // With row vectors, w = x·_14 + y·_24 + z·_34 + _44, so three zeros leave w at _44 for
        // every vertex.
        key.affineProjection = m._14 == 0.0f && m._24 == 0.0f && m._34 == 0.0f;
        values.fogStart = Finite(rs[D3DRENDERSTATE_FOGSTART], 0.0f);
        values.fogEnd = Finite(rs[D3DRENDERSTATE_FOGEND], 1.0f);
        values.fogDensity = Finite(rs[D3DRENDERSTATE_FOGDENSITY], 1.0f);
        values.fogColour = rs[D3DRENDERSTATE_FOGCOLOR];
    }
    const uint8_t alphaFunc = Within(rs[D3DRENDERSTATE_ALPHAFUNC], D3DCMP_NEVER, D3DCMP_ALWAYS, D3DCMP_ALWAYS);
    // An invalid function has already become ALWAYS, so it turns the test off as well.
    key.alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != FALSE && alphaFunc != D3DCMP_ALWAYS;
    if (key.alphaTest) {
        key.alphaFunc = alphaFunc;
        values.alphaRef = rs[D3DRENDERSTATE_ALPHAREF] & 255;
    }
    const uint8_t src = Within(rs[D3DRENDERSTATE_SRCBLEND], D3DBLEND_ZERO, D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ONE);
    const uint8_t dest = Within(rs[D3DRENDERSTATE_DESTBLEND], D3DBLEND_ZERO, D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ZERO);
    // ONE and ZERO store the source unchanged, so the target need not be read. Invalid factors
    // fall back to this same pair.
    key.blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != FALSE && !(src == D3DBLEND_ONE && dest == D3DBLEND_ZERO);
    if (key.blend) {
        key.srcBlend = src;
        key.destBlend = dest;
    }
    key.flat = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    key.specular = Flag(rs[D3DRENDERSTATE_SPECULARENABLE]);
    key.dither = Flag(rs[D3DRENDERSTATE_DITHERENABLE]);
    key.fillMode = Within(rs[D3DRENDERSTATE_FILLMODE], D3DFILL_POINT, D3DFILL_SOLID, D3DFILL_SOLID);
    key.cullMode = Within(rs[D3DRENDERSTATE_CULLMODE], D3DCULL_NONE, D3DCULL_CCW, D3DCULL_NONE);
    key.lastPixel = Flag(rs[D3DRENDERSTATE_LASTPIXEL]);
    values.textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];
    // The viewport belongs to the compared pixel values, so changing it yields a new version.
    values.viewport = states.viewport;
}

// Writes straight into the caller's vertex values, which Derive does not compare: a new world
// matrix or light colour leaves the version as it was, while a changed light count alters the key.
void DeriveVertices(const DeviceStates& states, Key& key, VertexValues& values) {
    const DWORD* rs = states.renderStates;
    key.lighting = Flag(rs[D3DRENDERSTATE_LIGHTING]);
    key.colourVertex = Flag(rs[D3DRENDERSTATE_COLORVERTEX]);
    key.normalize = Flag(rs[D3DRENDERSTATE_NORMALIZENORMALS]);
    key.localViewer = Flag(rs[D3DRENDERSTATE_LOCALVIEWER]);
    // Clamped to the size of both light arrays: -1 becomes 0 and 12 becomes 8.
    const int lights =
        states.lightCount < 0 ? 0 : (states.lightCount > kMaxActiveLights ? kMaxActiveLights : states.lightCount);
    key.lightCount = static_cast<uint8_t>(lights);
    // Needs key.colourVertex, so that must be set first. With vertex colours off, every source is
    // the material, whatever the source states say.
    auto source = [&](D3DRENDERSTATETYPE which) {
        return key.colourVertex ? Within(rs[which], D3DMCS_MATERIAL, D3DMCS_COLOR2, D3DMCS_MATERIAL)
                                : static_cast<uint8_t>(D3DMCS_MATERIAL);
    };
    key.diffuseSource = source(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE);
    key.ambientSource = source(D3DRENDERSTATE_AMBIENTMATERIALSOURCE);
    key.specularSource = source(D3DRENDERSTATE_SPECULARMATERIALSOURCE);
    key.emissiveSource = source(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE);
    key.texCoordProcessing = states.texCoordProcessing;
    values.world = states.world;
    values.view = states.view;
    values.projection = states.projection;
    for (DWORD s = 0; s < D3DMAX_TEXTURE_STAGES; ++s) values.textureTransforms[s] = states.textureTransforms[s];
    values.material = states.material;
    // Entries past the count keep the lights of earlier derivations, so readers must stop at
    // key.lightCount.
    for (int i = 0; i < lights; ++i) values.lights[i] = states.lights[i];
    values.ambient = rs[D3DRENDERSTATE_AMBIENT];
}

}  // namespace

// FOURCC is tested first, and an unlisted code gives Unknown. A format with none of the flags
// tested counts as Packed; None is never returned.
TextureClass ClassOf(const DDPIXELFORMAT& f) {
    if (f.dwFlags & DDPF_FOURCC) {
        switch (f.dwFourCC) {
            case FOURCC_DXT1:
            case FOURCC_DXT2:
            case FOURCC_DXT3:
            case FOURCC_DXT4:
            case FOURCC_DXT5: return TextureClass::Compressed;
            case FOURCC_YUY2:
            case FOURCC_UYVY: return TextureClass::Yuv;
            case FOURCC_0888: return TextureClass::Packed;
            default: return TextureClass::Unknown;
        }
    }
    if (f.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) return TextureClass::Palettised;
    if (f.dwFlags & DDPF_BUMPDUDV) return TextureClass::Bump;
    return TextureClass::Packed;
}

void Derive(const DeviceStates& states, const TextureClass textures[], FixedFunction& out) {
    // Key and pixel values are built in locals with all defaults in place, so `out` keeps its
    // previous ones for the comparison below.
    Key key;
    PixelValues pixel;
    DeriveStages(states, textures, key, pixel);
    DerivePixels(states, key, pixel);
    DeriveVertices(states, key, out.vertex);
    ++derivations;
    // Both hold no padding (bytes, and 4-byte fields), so bytes compare as values.
    if (out.version != 0 && std::memcmp(&key, &out.key, sizeof key) == 0 &&
        std::memcmp(&pixel, &out.pixel, sizeof pixel) == 0)
        return;
    out.key = key;
    out.pixel = pixel;
    // The increment returns the new number in one atomic step, so no other derivation can receive
    // it.
    out.version = ++versions;
}

uint64_t DerivationCount() { return derivations.load(); }

// Answers true for every operation not listed, DISABLE included, so callers must rule that out
// themselves.
bool UsesArg(DWORD op, int index) {
    if (op == D3DTOP_SELECTARG1) return index == 0;
    if (op == D3DTOP_SELECTARG2) return index == 1;
    if (op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE) return false;
    return true;
}

}  // namespace pipeline
