// Turns the device's states into a draw program: the target and depth layouts, the attribute layout and
// the active texture stages with their samplers, so spans never decode states per pixel.
#include <bit>
#include <cstring>

#include "platform/raster/raster_internal.h"

namespace raster::detail {
namespace {

constexpr DWORD kMaxTextureSide = 32768;  // a level wider or taller than this ends the chain

float BitsToFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void MaskInfo(DWORD mask, int& shift, int& bits) {
    if (mask == 0) {
        shift = 0;
        bits = 0;
        return;
    }
    shift = std::countr_zero(mask);
    bits = std::countr_one(mask >> shift);
}

StageArg DecodeArg(DWORD value) {
    StageArg arg;
    switch (value & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: arg.source = kArgDiffuse; break;
        case D3DTA_CURRENT: arg.source = kArgCurrent; break;
        case D3DTA_TEXTURE: arg.source = kArgTexture; break;
        case D3DTA_TFACTOR: arg.source = kArgFactor; break;
        case D3DTA_SPECULAR: arg.source = kArgSpecular; break;
        default: arg.source = kArgCurrent; break;
    }
    arg.complement = (value & D3DTA_COMPLEMENT) != 0;
    arg.alphaReplicate = (value & D3DTA_ALPHAREPLICATE) != 0;
    return arg;
}

// Arguments an operation reads (SELECTARG1 ignores arg 2 and the other way round).
bool UsesArg(DWORD op, int index) {
    if (op == D3DTOP_SELECTARG1) return index == 0;
    if (op == D3DTOP_SELECTARG2) return index == 1;
    if (op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE) return false;
    return true;
}

bool ColourOpReadsAlpha(DWORD op) {
    switch (op) {
        case D3DTOP_BLENDDIFFUSEALPHA:
        case D3DTOP_BLENDCURRENTALPHA:
        case D3DTOP_BLENDFACTORALPHA:
        case D3DTOP_PREMODULATE:
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
        case D3DTOP_MODULATECOLOR_ADDALPHA:
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return true;
        default: return false;
    }
}

bool BlendUsesSourceAlpha(DWORD factor) {
    return factor == D3DBLEND_SRCALPHA || factor == D3DBLEND_INVSRCALPHA || factor == D3DBLEND_SRCALPHASAT ||
           factor == D3DBLEND_BOTHSRCALPHA || factor == D3DBLEND_BOTHINVSRCALPHA;
}

size_t Readable(const SurfaceView& view, const TexFormat& format) {
    if (view.bits == nullptr || view.width == 0 || view.height == 0 || view.pitch <= 0) return 0;
    long rows = view.height, rowBytes;
    switch (format.kind) {
        case TexKind::Dxt1:
            rows = (view.height + 3) / 4;
            rowBytes = (view.width + 3) / 4 * 8;
            break;
        case TexKind::Dxt3:
        case TexKind::Dxt5:
            rows = (view.height + 3) / 4;
            rowBytes = (view.width + 3) / 4 * 16;
            break;
        case TexKind::Pal4: rowBytes = (view.width + 1) / 2; break;
        case TexKind::Pal8: rowBytes = view.width; break;
        case TexKind::Yuy2:
        case TexKind::Uyvy: rowBytes = (view.width + 1) / 2 * 4; break;
        case TexKind::Packed: rowBytes = static_cast<long>(view.width) * format.bytesPerTexel; break;
        default: return 0;
    }
    if (rowBytes > view.pitch) return 0;
    return static_cast<size_t>(view.pitch) * static_cast<size_t>(rows - 1) + static_cast<size_t>(rowBytes) + view.slack;
}

void CompileSampler(const TextureView* texture, const DWORD* ts, Sampler& s) {
    s = Sampler{};
    if (texture == nullptr || texture->levelCount <= 0) return;
    if (!DescribeFormat(texture->levels[0].format, s.format)) return;
    const int count = texture->levelCount < kMaxMipLevels ? texture->levelCount : kMaxMipLevels;
    for (int i = 0; i < count; ++i) {
        const SurfaceView& v = texture->levels[i];
        TexFormat f;
        // Every level must share the top level's layout; a deviating level ends the chain.
        if (!DescribeFormat(v.format, f) || f.kind != s.format.kind || f.bytesPerTexel != s.format.bytesPerTexel) break;
        const size_t readable = Readable(v, f);
        if (readable == 0 || v.width > kMaxTextureSide || v.height > kMaxTextureSide) break;
        if ((f.kind == TexKind::Pal4 || f.kind == TexKind::Pal8) && v.palette == nullptr && i > 0) break;
        Level& l = s.levels[s.levelCount++];
        l.bits = v.bits;
        l.pitch = v.pitch;
        l.width = static_cast<int>(v.width);
        l.height = static_cast<int>(v.height);
        l.readable = readable;
        l.palette = v.palette;
    }
    if (s.levelCount == 0) return;
    s.bound = true;
    s.addressU = ts[D3DTSS_ADDRESSU];
    s.addressV = ts[D3DTSS_ADDRESSV];
    if (s.addressU < D3DTADDRESS_WRAP || s.addressU > D3DTADDRESS_BORDER) s.addressU = D3DTADDRESS_WRAP;
    if (s.addressV < D3DTADDRESS_WRAP || s.addressV > D3DTADDRESS_BORDER) s.addressV = D3DTADDRESS_WRAP;
    const DWORD border = ts[D3DTSS_BORDERCOLOR];
    s.border[0] = ((border >> 16) & 255) / 255.0f;
    s.border[1] = ((border >> 8) & 255) / 255.0f;
    s.border[2] = (border & 255) / 255.0f;
    s.border[3] = ((border >> 24) & 255) / 255.0f;
    s.magLinear = ts[D3DTSS_MAGFILTER] != D3DTFG_POINT;
    s.minLinear = ts[D3DTSS_MINFILTER] != D3DTFN_POINT;
    s.mipFilter = ts[D3DTSS_MIPFILTER];
    if (s.mipFilter != D3DTFP_POINT && s.mipFilter != D3DTFP_LINEAR) s.mipFilter = D3DTFP_NONE;
    if (s.levelCount == 1) s.mipFilter = D3DTFP_NONE;
    s.lodBias = BitsToFloat(ts[D3DTSS_MIPMAPLODBIAS]);
    if (!(s.lodBias > -16.0f && s.lodBias < 16.0f)) s.lodBias = 0.0f;
    const DWORD maxLevel = ts[D3DTSS_MAXMIPLEVEL];
    s.firstLevel = maxLevel < static_cast<DWORD>(s.levelCount) ? static_cast<int>(maxLevel) : s.levelCount - 1;
}

int CompileTarget(const RenderTarget& target, DrawProgram& p) {
    const SurfaceView& c = target.colour;
    if (c.bits == nullptr || c.width == 0 || c.height == 0) return 0;
    const DWORD bitCount = c.format.dwRGBBitCount;
    if (bitCount != 16 && bitCount != 24 && bitCount != 32) return 0;
    p.colourBytes = static_cast<int>(bitCount / 8);
    p.colourBits = c.bits;
    p.colourPitch = c.pitch;
    if (p.colourPitch < static_cast<long>(c.width) * p.colourBytes) return 0;
    p.rMask = c.format.dwRBitMask;
    p.gMask = c.format.dwGBitMask;
    p.bMask = c.format.dwBBitMask;
    p.aMask = (c.format.dwFlags & DDPF_ALPHAPIXELS) ? c.format.dwRGBAlphaBitMask : 0;
    if (p.rMask == 0 && p.gMask == 0 && p.bMask == 0) {
        if (bitCount == 16) {  // a target without masks: 565, or 8 bits a channel
            p.rMask = 0xF800;
            p.gMask = 0x07E0;
            p.bMask = 0x001F;
        } else {
            p.rMask = 0xFF0000;
            p.gMask = 0x00FF00;
            p.bMask = 0x0000FF;
        }
    }
    MaskInfo(p.rMask, p.rShift, p.rBits);
    MaskInfo(p.gMask, p.gShift, p.gBits);
    MaskInfo(p.bMask, p.bShift, p.bBits);
    MaskInfo(p.aMask, p.aShift, p.aBits);
    return 1;
}

void CompileDepth(const PipelineState& state, const RenderTarget& target, DrawProgram& p) {
    p.depth = DepthKind::None;
    const SurfaceView* d = target.depth;
    if (state.renderStates[D3DRENDERSTATE_ZENABLE] == D3DZB_FALSE || d == nullptr || d->bits == nullptr) return;
    if (d->width < target.colour.width || d->height < target.colour.height) return;
    const DWORD depthBits = d->format.dwZBufferBitDepth;
    DWORD mask = d->format.dwZBitMask;
    if (depthBits == 16) {
        if (d->pitch < static_cast<long>(d->width) * 2) return;
        p.depth = DepthKind::Bits16;
        p.depthMask = 0xFFFF;
        p.depthShift = 0;
    } else if (depthBits == 24 || depthBits == 32) {
        if (d->pitch < static_cast<long>(d->width) * 4) return;
        if (depthBits == 32 && (mask == 0 || mask == 0xFFFFFFFF)) {
            p.depth = DepthKind::Bits32;
            p.depthMask = 0xFFFFFFFF;
            p.depthShift = 0;
        } else {
            if (mask == 0) mask = 0x00FFFFFF;
            int shift, bits;
            MaskInfo(mask, shift, bits);
            if (bits != 24) return;
            p.depth = DepthKind::Bits24;
            p.depthShift = shift;
            p.depthMask = mask;
        }
    } else {
        return;
    }
    p.depthBits = d->bits;
    p.depthPitch = d->pitch;
    p.zFunc = state.renderStates[D3DRENDERSTATE_ZFUNC];
    if (p.zFunc < D3DCMP_NEVER || p.zFunc > D3DCMP_ALWAYS) p.zFunc = D3DCMP_LESSEQUAL;
    p.zWrite = state.renderStates[D3DRENDERSTATE_ZWRITEENABLE] != FALSE;
    if (p.zFunc == D3DCMP_ALWAYS && !p.zWrite) p.depth = DepthKind::None;
}

// Stencil lives in the depth buffer's words beside the depth bits; it works with the depth test on or off.
void CompileStencil(const PipelineState& state, const RenderTarget& target, DrawProgram& p) {
    const DWORD* rs = state.renderStates;
    p.stencil = false;
    const SurfaceView* d = target.depth;
    if (rs[D3DRENDERSTATE_STENCILENABLE] == FALSE || d == nullptr || d->bits == nullptr) return;
    if (!(d->format.dwFlags & DDPF_STENCILBUFFER) || d->format.dwStencilBitMask == 0) return;
    if (d->width < target.colour.width || d->height < target.colour.height) return;
    const DWORD wordBits = d->format.dwZBufferBitDepth;
    const int bytes = wordBits == 16 ? 2 : ((wordBits == 24 || wordBits == 32) ? 4 : 0);
    if (bytes == 0 || d->pitch < static_cast<long>(d->width) * bytes) return;
    int shift, bits;
    MaskInfo(d->format.dwStencilBitMask, shift, bits);
    if (bits == 0 || bits > 8 || shift + bits > bytes * 8) return;
    p.stencil = true;
    p.stencilBits = d->bits;
    p.stencilPitch = d->pitch;
    p.stencilBytes = bytes;
    p.stencilShift = shift;
    p.stencilMax = (1u << bits) - 1u;
    auto op = [](DWORD v) { return (v >= D3DSTENCILOP_KEEP && v <= D3DSTENCILOP_DECR) ? v : D3DSTENCILOP_KEEP; };
    p.stencilFail = op(rs[D3DRENDERSTATE_STENCILFAIL]);
    p.stencilZFail = op(rs[D3DRENDERSTATE_STENCILZFAIL]);
    p.stencilPass = op(rs[D3DRENDERSTATE_STENCILPASS]);
    p.stencilFunc = rs[D3DRENDERSTATE_STENCILFUNC];
    if (p.stencilFunc < D3DCMP_NEVER || p.stencilFunc > D3DCMP_ALWAYS) p.stencilFunc = D3DCMP_ALWAYS;
    p.stencilRef = rs[D3DRENDERSTATE_STENCILREF] & p.stencilMax;
    p.stencilReadMask = rs[D3DRENDERSTATE_STENCILMASK] & p.stencilMax;
    p.stencilWriteMask = rs[D3DRENDERSTATE_STENCILWRITEMASK] & p.stencilMax;
}

// Table fog wins over vertex fog. Without either formula the vertices' specular alpha is the fog factor.
void CompileFog(const PipelineState& state, DWORD fvf, DrawProgram& p) {
    const DWORD* rs = state.renderStates;
    p.fog = DrawProgram::Fog::None;
    if (rs[D3DRENDERSTATE_FOGENABLE] == FALSE) return;
    auto mode = [](DWORD v) { return v <= D3DFOG_LINEAR ? v : D3DFOG_NONE; };
    p.fogTableMode = mode(rs[D3DRENDERSTATE_FOGTABLEMODE]);
    p.fogVertexMode = mode(rs[D3DRENDERSTATE_FOGVERTEXMODE]);
    p.fog = p.fogTableMode != D3DFOG_NONE ? DrawProgram::Fog::Table : DrawProgram::Fog::Vertex;
    p.fogRange = rs[D3DRENDERSTATE_RANGEFOGENABLE] != FALSE;
    auto finite = [](DWORD bits, float fallback) {
        const float f = BitsToFloat(bits);
        return (f > -1e30f && f < 1e30f) ? f : fallback;
    };
    p.fogStart = finite(rs[D3DRENDERSTATE_FOGSTART], 0.0f);
    p.fogEnd = finite(rs[D3DRENDERSTATE_FOGEND], 1.0f);
    p.fogDensity = finite(rs[D3DRENDERSTATE_FOGDENSITY], 1.0f);
    const DWORD c = rs[D3DRENDERSTATE_FOGCOLOR];
    p.fogColour[0] = ((c >> 16) & 255) / 255.0f;
    p.fogColour[1] = ((c >> 8) & 255) / 255.0f;
    p.fogColour[2] = (c & 255) / 255.0f;
    // Table fog runs on the eye distance w; a projection without perspective (w constant) uses depth instead.
    const bool pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    const D3DMATRIX& m = state.projection;
    p.fogFromZ = !pretransformed && m._14 == 0.0f && m._24 == 0.0f && m._34 == 0.0f;
}

// Scissor: the viewport inside the target.
void CompileScissor(const D3DVIEWPORT7& vp, const SurfaceView& c, DrawProgram& p) {
    const long long vx1 = static_cast<long long>(vp.dwX) + vp.dwWidth;
    const long long vy1 = static_cast<long long>(vp.dwY) + vp.dwHeight;
    p.clipX0 = static_cast<int>(vp.dwX < c.width ? vp.dwX : c.width);
    p.clipY0 = static_cast<int>(vp.dwY < c.height ? vp.dwY : c.height);
    p.clipX1 = static_cast<int>(vx1 < c.width ? vx1 : c.width);
    p.clipY1 = static_cast<int>(vy1 < c.height ? vy1 : c.height);
}

// The texture factor, the alpha test and the blend; a test or blend that changes nothing is switched off.
void CompileAlphaAndBlend(const DWORD* rs, DrawProgram& p) {
    const DWORD tf = rs[D3DRENDERSTATE_TEXTUREFACTOR];
    p.factor[0] = ((tf >> 16) & 255) / 255.0f;
    p.factor[1] = ((tf >> 8) & 255) / 255.0f;
    p.factor[2] = (tf & 255) / 255.0f;
    p.factor[3] = ((tf >> 24) & 255) / 255.0f;

    p.alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != FALSE;
    p.alphaFunc = rs[D3DRENDERSTATE_ALPHAFUNC];
    if (p.alphaFunc < D3DCMP_NEVER || p.alphaFunc > D3DCMP_ALWAYS) p.alphaFunc = D3DCMP_ALWAYS;
    p.alphaRef = static_cast<int>(rs[D3DRENDERSTATE_ALPHAREF] & 255);
    if (p.alphaTest && p.alphaFunc == D3DCMP_ALWAYS) p.alphaTest = false;
    p.blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != FALSE;
    p.srcBlend = rs[D3DRENDERSTATE_SRCBLEND];
    p.destBlend = rs[D3DRENDERSTATE_DESTBLEND];
    if (p.srcBlend < D3DBLEND_ZERO || p.srcBlend > D3DBLEND_BOTHINVSRCALPHA) p.srcBlend = D3DBLEND_ONE;
    if (p.destBlend < D3DBLEND_ZERO || p.destBlend > D3DBLEND_BOTHINVSRCALPHA) p.destBlend = D3DBLEND_ZERO;
    if (p.blend && p.srcBlend == D3DBLEND_ONE && p.destBlend == D3DBLEND_ZERO) p.blend = false;
}

// Whether the stage reads a texture: its operation samples, or an argument it uses is the texture.
bool StageSamples(const StageProgram& st) {
    const DWORD op = st.colourOp;
    bool samples = op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE || op == D3DTOP_BLENDTEXTUREALPHA ||
                   op == D3DTOP_BLENDTEXTUREALPHAPM;
    for (int k = 0; k < 2; ++k) {
        if (UsesArg(op, k) && st.colourArg[k].source == kArgTexture) samples = true;
        if (st.alphaOp != D3DTOP_DISABLE && UsesArg(st.alphaOp, k) && st.alphaArg[k].source == kArgTexture)
            samples = true;
    }
    return samples;
}

// The bump-mapping matrix and luminance scale and offset, absurd values taken as 0.
void CompileBumpMatrix(const DWORD* ts, StageProgram& st) {
    st.bumpMatrix[0] = BitsToFloat(ts[D3DTSS_BUMPENVMAT00]);
    st.bumpMatrix[1] = BitsToFloat(ts[D3DTSS_BUMPENVMAT01]);
    st.bumpMatrix[2] = BitsToFloat(ts[D3DTSS_BUMPENVMAT10]);
    st.bumpMatrix[3] = BitsToFloat(ts[D3DTSS_BUMPENVMAT11]);
    st.lumScale = BitsToFloat(ts[D3DTSS_BUMPENVLSCALE]);
    st.lumOffset = BitsToFloat(ts[D3DTSS_BUMPENVLOFFSET]);
    for (float& m : st.bumpMatrix)
        if (!(m > -1e6f && m < 1e6f)) m = 0.0f;
    if (!(st.lumScale > -1e6f && st.lumScale < 1e6f)) st.lumScale = 0.0f;
    if (!(st.lumOffset > -1e6f && st.lumOffset < 1e6f)) st.lumOffset = 0.0f;
}

// Where a sampling stage's coordinates come from. A device with texture coordinate processing generates
// camera-space vectors for transformed vertices and passes coordinates through the stage's texture matrix; its
// D3DTTFF_PROJECTED divides by the last component kept, also for pretransformed vertices (which have no matrix).
CoordSource StageCoordinates(const PipelineState& state, DWORD fvf, DWORD stage) {
    const DWORD* ts = state.stageStates[stage];
    CoordSource c;
    c.stage = static_cast<int>(stage);
    c.set = static_cast<int>(ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF);
    if (!state.texCoordProcessing) return c;
    const bool pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    const DWORD generate = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
    if (!pretransformed && generate >= D3DTSS_TCI_CAMERASPACENORMAL &&
        generate <= D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR)
        c.generate = generate;
    const DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
    const DWORD count = flags & 0xFF;
    if (count < D3DTTFF_COUNT1 || count > D3DTTFF_COUNT4) return c;
    c.projected = (flags & D3DTTFF_PROJECTED) != 0 && count >= D3DTTFF_COUNT2;
    c.transform = !pretransformed;
    if (c.transform || c.projected) c.count = static_cast<int>(count);
    return c;
}

// The attribute block of a stage's coordinates: a vertex set read as it is shares one block between stages, any
// other source has its own. -1 when the stage reads (0, 0): a set the vertices do not carry.
int CoordinateBlock(const CoordSource& want, int texCount, DrawProgram& p, int& next) {
    const bool plain = want.generate == D3DTSS_TCI_PASSTHRU && !want.transform && want.count == 0;
    if (want.generate == D3DTSS_TCI_PASSTHRU && !want.transform && (want.set >= texCount || want.set >= 8)) return -1;
    if (plain)
        for (int i = 0; i < p.coordCount; ++i) {
            const CoordSource& c = p.coords[i];
            if (c.generate == D3DTSS_TCI_PASSTHRU && !c.transform && c.count == 0 && c.set == want.set) return c.offset;
        }
    CoordSource& c = p.coords[p.coordCount++];
    c = want;
    c.offset = next;
    next += want.projected ? 3 : 2;
    return c.offset;
}

// The stages up to the first disabled one. Texture coordinates get attribute slots from `next` on, in the order
// the stages first use them; `needAlpha` is raised when a stage reads alpha.
void CompileStages(const PipelineState& state, DWORD fvf, DrawProgram& p, int& next, bool& needAlpha) {
    const int texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    DWORD previousOp = D3DTOP_DISABLE;
    for (DWORD s = 0; s < D3DMAX_TEXTURE_STAGES; ++s) {
        const DWORD* ts = state.stageStates[s];
        const DWORD op = ts[D3DTSS_COLOROP];
        if (op == D3DTOP_DISABLE || op < D3DTOP_DISABLE || op > D3DTOP_DOTPRODUCT3) break;
        StageProgram& st = p.stages[p.stageCount++];
        st.colourOp = op;
        st.alphaOp = ts[D3DTSS_ALPHAOP];
        if (st.alphaOp < D3DTOP_DISABLE || st.alphaOp > D3DTOP_DOTPRODUCT3 || st.alphaOp == D3DTOP_BUMPENVMAP ||
            st.alphaOp == D3DTOP_BUMPENVMAPLUMINANCE)
            st.alphaOp = D3DTOP_DISABLE;
        st.colourArg[0] = DecodeArg(ts[D3DTSS_COLORARG1]);
        st.colourArg[1] = DecodeArg(ts[D3DTSS_COLORARG2]);
        st.alphaArg[0] = DecodeArg(ts[D3DTSS_ALPHAARG1]);
        st.alphaArg[1] = DecodeArg(ts[D3DTSS_ALPHAARG2]);
        for (int k = 0; k < 2; ++k) {
            st.alphaArg[k].alphaReplicate = false;
            if (UsesArg(op, k) && st.colourArg[k].alphaReplicate) needAlpha = true;
        }
        if (ColourOpReadsAlpha(op)) needAlpha = true;

        st.samples = StageSamples(st);
        if (st.samples) {
            const CoordSource want = StageCoordinates(state, fvf, s);
            st.coordOffset = CoordinateBlock(want, texCount, p, next);
            st.projected = st.coordOffset >= 0 && want.projected;
            CompileSampler(state.textures[s], ts, st.sampler);
        }
        if (previousOp == D3DTOP_BUMPENVMAP || previousOp == D3DTOP_BUMPENVMAPLUMINANCE) {
            st.bumpedCoords = true;
            st.luminanceScaled = previousOp == D3DTOP_BUMPENVMAPLUMINANCE;
        }
        if (op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE) CompileBumpMatrix(ts, st);
        previousOp = op;
    }
}

// Whether the stages read the specular colour as an argument, and its alpha.
void MarkSpecularReads(const DrawProgram& p, bool needAlpha, bool& colour, bool& alpha) {
    colour = alpha = false;
    for (int s = 0; s < p.stageCount; ++s) {
        const StageProgram& st = p.stages[s];
        const DWORD op = st.colourOp;
        if (op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE) continue;
        for (int k = 0; k < 2; ++k) {
            if (!UsesArg(op, k) || st.colourArg[k].source != kArgSpecular) continue;
            colour = true;
            // The MODULATE…ADD… operations read the alpha of their first argument too.
            if (st.colourArg[k].alphaReplicate ||
                (k == 0 && op >= D3DTOP_MODULATEALPHA_ADDCOLOR && op <= D3DTOP_MODULATEINVCOLOR_ADDALPHA))
                alpha = true;
        }
        if (!needAlpha || st.alphaOp == D3DTOP_DISABLE) continue;
        for (int k = 0; k < 2; ++k)
            if (st.alphaArg[k].source == kArgSpecular) colour = alpha = true;
    }
}

// Whether any stage reads the interpolated diffuse colour (stage 0's CURRENT is diffuse).
bool ReadsDiffuse(const DrawProgram& p, bool needAlpha) {
    bool diffuse = p.stageCount == 0;
    for (int s = 0; s < p.stageCount && !diffuse; ++s) {
        const StageProgram& st = p.stages[s];
        if (st.colourOp == D3DTOP_BLENDDIFFUSEALPHA || st.alphaOp == D3DTOP_BLENDDIFFUSEALPHA) diffuse = true;
        if (s == 0 && (st.colourOp == D3DTOP_BUMPENVMAP || st.colourOp == D3DTOP_BUMPENVMAPLUMINANCE)) diffuse = true;
        if (s == 0 && needAlpha && st.alphaOp == D3DTOP_DISABLE) diffuse = true;
        for (int k = 0; k < 2; ++k) {
            const uint8_t cs = st.colourArg[k].source, as = st.alphaArg[k].source;
            if (UsesArg(st.colourOp, k) && (cs == kArgDiffuse || (s == 0 && cs == kArgCurrent))) diffuse = true;
            if (needAlpha && st.alphaOp != D3DTOP_DISABLE && UsesArg(st.alphaOp, k) &&
                (as == kArgDiffuse || (s == 0 && as == kArgCurrent)))
                diffuse = true;
        }
    }
    return diffuse;
}

// Which samplers must fetch the texture's alpha.
void MarkTextureAlpha(DrawProgram& p, bool needAlpha) {
    for (int s = 0; s < p.stageCount; ++s) {
        StageProgram& st = p.stages[s];
        bool texAlpha =
            needAlpha || st.colourOp == D3DTOP_BLENDTEXTUREALPHA || st.colourOp == D3DTOP_BLENDTEXTUREALPHAPM;
        for (int k = 0; k < 2; ++k)
            if (UsesArg(st.colourOp, k) && st.colourArg[k].source == kArgTexture && st.colourArg[k].alphaReplicate)
                texAlpha = true;
        st.sampler.needAlpha = texAlpha;
    }
}

}  // namespace

int CompileDraw(const PipelineState& state, const RenderTarget& target, DWORD fvf, DrawProgram& p) {
    p = DrawProgram{};
    if (!CompileTarget(target, p)) return 0;
    const DWORD* rs = state.renderStates;
    CompileScissor(state.viewport, target.colour, p);
    CompileDepth(state, target, p);
    CompileStencil(state, target, p);
    CompileFog(state, fvf, p);

    p.flat = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    p.needSpecular = rs[D3DRENDERSTATE_SPECULARENABLE] != FALSE;
    p.dither = rs[D3DRENDERSTATE_DITHERENABLE] != FALSE && p.colourBytes == 2;
    CompileAlphaAndBlend(rs, p);

    // Attribute layout: diffuse, specular, then the coordinates the stages use.
    int next = kFixedAttributes;
    bool needAlpha = p.alphaTest || p.aBits > 0 ||
                     (p.blend && (BlendUsesSourceAlpha(p.srcBlend) || BlendUsesSourceAlpha(p.destBlend)));
    CompileStages(state, fvf, p, next, needAlpha);
    bool specularAlpha;
    MarkSpecularReads(p, needAlpha, p.readsSpecular, specularAlpha);
    if (specularAlpha) p.specularAlphaOffset = next++;
    if (p.fog == DrawProgram::Fog::Vertex) p.fogOffset = next++;
    p.attributeCount = next;
    p.needAlpha = needAlpha;
    // The interpolated diffuse colour is skipped when no stage reads it.
    p.needDiffuse = ReadsDiffuse(p, needAlpha);
    MarkTextureAlpha(p, needAlpha);
    return 1;
}

}  // namespace raster::detail
