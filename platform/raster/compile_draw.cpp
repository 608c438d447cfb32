// Turns the fixed-function key and values into a draw program: the target and depth layouts, the attribute layout
// and the active texture stages with their samplers, so spans never decode states per pixel.
#include <bit>

#include "platform/raster/raster_internal.h"

namespace raster::detail {
namespace {

constexpr DWORD kMaxTextureSide = 32768;  // a level wider or taller than this ends the chain

// Position and length of the lowest run of ones: 0x07E0 gives shift 5 and 6 bits. A zero mask is
// answered first, because its trailing zero count of 32 is no valid shift for a DWORD.
void MaskInfo(DWORD mask, int& shift, int& bits) {
    if (mask == 0) {
        shift = 0;
        bits = 0;
        return;
    }
    shift = std::countr_zero(mask);
    bits = std::countr_one(mask >> shift);
}

// The low bits select the source, and the two modifier bits are kept as separate flags. A source
// not listed here reads as CURRENT.
StageArg DecodeArg(uint8_t value) {
    StageArg arg;
    switch (pipeline::ArgSource(value)) {
        case D3DTA_DIFFUSE: arg.source = kArgDiffuse; break;
        case D3DTA_TEXTURE: arg.source = kArgTexture; break;
        case D3DTA_TFACTOR: arg.source = kArgFactor; break;
        case D3DTA_SPECULAR: arg.source = kArgSpecular; break;
        default: arg.source = kArgCurrent; break;
    }
    arg.complement = (value & pipeline::kArgComplement) != 0;
    arg.alphaReplicate = (value & pipeline::kArgAlphaReplicate) != 0;
    return arg;
}

using pipeline::UsesArg;

// Operations whose colour result depends on an alpha even when no argument replicates it. The two
// texture alpha blends are absent because they need only the texture's own alpha, which
// MarkTextureAlpha requests for that stage alone.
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

// Number of bytes a level spans from its first byte, or 0 if it cannot be sampled. The last row
// counts only its used bytes, not the full pitch, plus the view's slack. A 64 by 64 Dxt1 level
// with pitch 128 has 16 block rows of 128 bytes: 128 * 15 + 128 = 2048, plus slack.
size_t Readable(const SurfaceView& view, const TexFormat& format) {
    if (view.bits == nullptr || view.width == 0 || view.height == 0 || view.pitch <= 0) return 0;
    long rows = view.height, rowBytes;
    switch (format.kind) {
        case TexKind::Dxt1:
            // Compressed formats store 4 by 4 blocks, so partial blocks round up: a width of 5
            // takes 2 blocks, 16 bytes a row in Dxt1.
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
        // Two texels share four bytes, so an odd width rounds up to a whole pair: 5 texels take 12
        // bytes.
        case TexKind::Uyvy: rowBytes = (view.width + 1) / 2 * 4; break;
        case TexKind::Packed: rowBytes = static_cast<long>(view.width) * format.bytesPerTexel; break;
        default: return 0;
    }
    if (rowBytes > view.pitch) return 0;
    return static_cast<size_t>(view.pitch) * static_cast<size_t>(rows - 1) + static_cast<size_t>(rowBytes) + view.slack;
}

// The sampler is reset first and marked bound only once at least one level has been accepted, so
// each early return leaves nothing from an earlier draw behind.
void CompileSampler(const TextureView* texture, const pipeline::StageKey& k, const pipeline::StageValues& v,
                    Sampler& s) {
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
        // The top level is accepted without a palette, but a smaller level without one ends the
        // chain.
        if ((f.kind == TexKind::Pal4 || f.kind == TexKind::Pal8) && v.palette == nullptr && i > 0) break;
        // levelCount grows only when a level is accepted, and the first refusal leaves the loop,
        // so the entries stay contiguous from level 0.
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
    s.addressU = k.addressU;
    s.addressV = k.addressV;
    // Here v is the stage's values again; inside the loop the same name stood for a level's view.
    const DWORD border = v.borderColour;
    s.border[0] = ((border >> 16) & 255) / 255.0f;
    s.border[1] = ((border >> 8) & 255) / 255.0f;
    s.border[2] = (border & 255) / 255.0f;
    s.border[3] = ((border >> 24) & 255) / 255.0f;
    s.magLinear = k.magFilter != D3DTFG_POINT;
    s.minLinear = k.minFilter != D3DTFN_POINT;
    // With a single level there is nothing to choose between, so mip filtering is turned off
    // whatever the key says.
    s.mipFilter = s.levelCount == 1 ? DWORD{D3DTFP_NONE} : DWORD{k.mipFilter};
    s.lodBias = v.lodBias;
    const DWORD maxLevel = v.maxMipLevel;
    // The largest level allowed is held within the chain: a limit of 5 on a texture with 3 levels
    // starts at level 2, the smallest one.
    s.firstLevel = maxLevel < static_cast<DWORD>(s.levelCount) ? static_cast<int>(maxLevel) : s.levelCount - 1;
}

// Returns 0 when the target cannot be drawn to, and CompileDraw then gives up the whole draw. This
// is stricter than depth and stencil, which are merely switched off when unusable.
int CompileTarget(const RenderTarget& target, DrawProgram& p) {
    const SurfaceView& c = target.colour;
    if (c.bits == nullptr || c.width == 0 || c.height == 0) return 0;
    const DWORD bitCount = c.format.dwRGBBitCount;
    if (bitCount != 16 && bitCount != 24 && bitCount != 32) return 0;
    p.colourBytes = static_cast<int>(bitCount / 8);
    p.colourBits = c.bits;
    p.colourPitch = c.pitch;
    // A pitch shorter than one row would make rows overlap; a negative pitch is refused by the
    // same test.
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
    // A target without alpha has a zero mask here, so aBits becomes 0, and CompileDraw uses that
    // to decide whether alpha must be computed for the target.
    MaskInfo(p.aMask, p.aShift, p.aBits);
    return 1;
}

// Begins with no depth test, and each early return leaves it that way, so an unusable depth buffer
// disables the test instead of failing the draw.
void CompileDepth(const pipeline::Key& key, const RenderTarget& target, DrawProgram& p) {
    p.depth = DepthKind::None;
    const SurfaceView* d = target.depth;
    if (!key.zEnable || d == nullptr || d->bits == nullptr) return;
    // The scissor is bounded by the colour target alone, so a smaller depth buffer could be
    // addressed outside its memory.
    if (d->width < target.colour.width || d->height < target.colour.height) return;
    const DWORD depthBits = d->format.dwZBufferBitDepth;
    DWORD mask = d->format.dwZBitMask;
    if (depthBits == 16) {
        if (d->pitch < static_cast<long>(d->width) * 2) return;
        p.depth = DepthKind::Bits16;
        p.depthMask = 0xFFFF;
        p.depthShift = 0;
    } else if (depthBits == 24 || depthBits == 32) {
        // 24-bit depth is held in 32-bit words as well, hence four bytes a pixel for both sizes.
        if (d->pitch < static_cast<long>(d->width) * 4) return;
        // Only a 32-bit buffer whose mask is absent or full uses the entire word as depth; other
        // masks go through the 24-bit path.
        if (depthBits == 32 && (mask == 0 || mask == 0xFFFFFFFF)) {
            p.depth = DepthKind::Bits32;
            p.depthMask = 0xFFFFFFFF;
            p.depthShift = 0;
        } else {
            if (mask == 0) mask = 0x00FFFFFF;
            int shift, bits;
            MaskInfo(mask, shift, bits);
            // The run must be exactly 24 bits but may sit at either end of the word: 0x00FFFFFF
            // gives shift 0 and 0xFFFFFF00 gives shift 8.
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
    p.zFunc = key.zFunc;
    p.zWrite = key.zWrite != 0;
    // A test that always passes and writes nothing has no effect, so the buffer need not be
    // touched for depth.
    if (p.zFunc == D3DCMP_ALWAYS && !p.zWrite) p.depth = DepthKind::None;
}

// Stencil lives in the depth buffer's words beside the depth bits; it works with the depth test on or off.
void CompileStencil(const pipeline::FixedFunction& ff, const RenderTarget& target, DrawProgram& p) {
    const pipeline::Key& key = ff.key;
    p.stencil = false;
    const SurfaceView* d = target.depth;
    if (!key.stencil || d == nullptr || d->bits == nullptr) return;
    if (!(d->format.dwFlags & DDPF_STENCILBUFFER) || d->format.dwStencilBitMask == 0) return;
    if (d->width < target.colour.width || d->height < target.colour.height) return;
    const DWORD wordBits = d->format.dwZBufferBitDepth;
    // Size of the word that holds the stencil bits; 0 marks an unsupported depth and is refused on
    // the next line.
    const int bytes = wordBits == 16 ? 2 : ((wordBits == 24 || wordBits == 32) ? 4 : 0);
    if (bytes == 0 || d->pitch < static_cast<long>(d->width) * bytes) return;
    int shift, bits;
    MaskInfo(d->format.dwStencilBitMask, shift, bits);
    // The stencil must fit in 8 bits and inside the word. Mask 0xFF000000 gives shift 24 and 8
    // bits, which just fills a 4-byte word, and stencilMax becomes 255.
    if (bits == 0 || bits > 8 || shift + bits > bytes * 8) return;
    p.stencil = true;
    p.stencilBits = d->bits;
    p.stencilPitch = d->pitch;
    p.stencilBytes = bytes;
    p.stencilShift = shift;
    p.stencilMax = (1u << bits) - 1u;
    p.stencilFail = key.stencilFail;
    p.stencilZFail = key.stencilZFail;
    p.stencilPass = key.stencilPass;
    p.stencilFunc = key.stencilFunc;
    // The reference and both masks are cut to the stencil's width, so a reference of 0x1FF in an
    // 8-bit stencil becomes 0xFF and no bits can spill into the depth part.
    p.stencilRef = ff.pixel.stencilRef & p.stencilMax;
    p.stencilReadMask = ff.pixel.stencilMask & p.stencilMax;
    p.stencilWriteMask = ff.pixel.stencilWriteMask & p.stencilMax;
}

// Table fog wins over vertex fog. Without either formula the vertices' specular alpha is the fog factor.
void CompileFog(const pipeline::FixedFunction& ff, DWORD fvf, DrawProgram& p) {
    const pipeline::Key& key = ff.key;
    const pipeline::PixelValues& v = ff.pixel;
    p.fog = DrawProgram::Fog::None;
    if (!key.fog) return;
    p.fogTableMode = key.fogTableMode;
    p.fogVertexMode = key.fogVertexMode;
    // Vertex is chosen even when the vertex mode is also NONE, since the factor then comes from
    // the vertices. CompileDraw reserves an attribute slot for this kind only.
    p.fog = p.fogTableMode != D3DFOG_NONE ? DrawProgram::Fog::Table : DrawProgram::Fog::Vertex;
    p.fogRange = key.rangeFog != 0;
    p.fogStart = v.fogStart;
    p.fogEnd = v.fogEnd;
    p.fogDensity = v.fogDensity;
    const DWORD c = v.fogColour;
    p.fogColour[0] = ((c >> 16) & 255) / 255.0f;
    p.fogColour[1] = ((c >> 8) & 255) / 255.0f;
    p.fogColour[2] = (c & 255) / 255.0f;
    // Table fog runs on the eye distance w; a projection without perspective (w constant) uses depth instead.
    const bool pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    // Pretransformed vertices never switch to depth here, whatever the key says of the projection.
    p.fogFromZ = !pretransformed && key.affineProjection;
}

// Scissor: the viewport inside the target.
void CompileScissor(const D3DVIEWPORT7& vp, const SurfaceView& c, int scale, DrawProgram& p) {
    // Both edges are computed in 64 bits and held to the target. At scale 2, a viewport at x 300
    // with width 400 on a target of 1280 samples gives 600 to 1280. One wholly outside gets equal
    // edges, an empty scissor.
    const long long s = scale;
    const long long vx0 = s * vp.dwX, vy0 = s * vp.dwY;
    const long long vx1 = s * (static_cast<long long>(vp.dwX) + vp.dwWidth);
    const long long vy1 = s * (static_cast<long long>(vp.dwY) + vp.dwHeight);
    p.clipX0 = static_cast<int>(vx0 < c.width ? vx0 : c.width);
    p.clipY0 = static_cast<int>(vy0 < c.height ? vy0 : c.height);
    p.sampleScale = static_cast<float>(scale);
    // Distance from a pixel's first sample to the middle of its samples: 0 at scale 1, 0.5 at
    // scale 2, 1.5 at scale 4. At scale 2, pixel 3 covers samples 6 and 7, whose middle is 3 * 2 +
    // 0.5 = 6.5.
    p.sampleOffset = (static_cast<float>(scale) - 1.0f) * 0.5f;
    p.clipX1 = static_cast<int>(vx1 < c.width ? vx1 : c.width);
    p.clipY1 = static_cast<int>(vy1 < c.height ? vy1 : c.height);
}

// The texture factor, the alpha test and the blend (a test or blend that changes nothing is off in the key).
void CompileAlphaAndBlend(const pipeline::FixedFunction& ff, DrawProgram& p) {
    const pipeline::Key& key = ff.key;
    const DWORD tf = ff.pixel.textureFactor;
    p.factor[0] = ((tf >> 16) & 255) / 255.0f;
    p.factor[1] = ((tf >> 8) & 255) / 255.0f;
    p.factor[2] = (tf & 255) / 255.0f;
    p.factor[3] = ((tf >> 24) & 255) / 255.0f;
    p.alphaTest = key.alphaTest != 0;
    // With the test or the blend off, the neutral settings are stored instead of the key's: ALWAYS
    // for the test, ONE and ZERO for the blend.
    p.alphaFunc = key.alphaTest ? DWORD{key.alphaFunc} : DWORD{D3DCMP_ALWAYS};
    p.alphaRef = static_cast<int>(ff.pixel.alphaRef);
    p.blend = key.blend != 0;
    p.srcBlend = key.blend ? DWORD{key.srcBlend} : DWORD{D3DBLEND_ONE};
    p.destBlend = key.blend ? DWORD{key.destBlend} : DWORD{D3DBLEND_ZERO};
}

// The bump-mapping matrix and luminance scale and offset.
void CompileBumpMatrix(const pipeline::StageValues& v, StageProgram& st) {
    for (int i = 0; i < 4; ++i) st.bumpMatrix[i] = v.bumpMatrix[i];
    st.lumScale = v.lumScale;
    st.lumOffset = v.lumOffset;
}

// Where a sampling stage's coordinates come from. A device with texture coordinate processing generates
// camera-space vectors for transformed vertices and passes coordinates through the stage's texture matrix; its
// D3DTTFF_PROJECTED divides by the last component kept, also for pretransformed vertices (which have no matrix).
CoordSource StageCoordinates(const pipeline::StageKey& k, DWORD fvf, int stage) {
    CoordSource c;
    c.stage = stage;
    c.set = k.coordSet;
    const bool pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    // The key holds the generation mode without its low 16 bits; shifting restores the D3DTSS_TCI
    // value, so 1 becomes D3DTSS_TCI_CAMERASPACENORMAL, 0x00010000.
    if (!pretransformed && k.coordGenerate != 0) c.generate = static_cast<DWORD>(k.coordGenerate) << 16;
    if (k.transformCount == 0) return c;
    c.projected = k.projected != 0;
    c.transform = !pretransformed;
    // The count is kept only if a matrix or a projection will use it. A pretransformed stage
    // without projection leaves it unset, so CoordinateBlock can still share a plain block for it.
    if (c.transform || c.projected) c.count = k.transformCount;
    return c;
}

// The attribute block of a stage's coordinates: a vertex set read as it is shares one block between stages, any
// other source has its own. -1 when the stage reads (0, 0): a set the vertices do not carry.
int CoordinateBlock(const CoordSource& want, int texCount, DrawProgram& p, int& next) {
    const bool plain = want.generate == D3DTSS_TCI_PASSTHRU && !want.transform && want.count == 0;
    // Answered before an entry or a slot is taken. With one coordinate set in the vertices, a
    // stage asking for set 1 gets -1. A generated or transformed source passes this test.
    if (want.generate == D3DTSS_TCI_PASSTHRU && !want.transform && (want.set >= texCount || want.set >= 8)) return -1;
    if (plain)
        for (int i = 0; i < p.coordCount; ++i) {
            // Entries with a count are skipped, as they belong to projected or transformed sources
            // and cannot be read as a plain set.
            const CoordSource& c = p.coords[i];
            if (c.generate == D3DTSS_TCI_PASSTHRU && !c.transform && c.count == 0 && c.set == want.set) return c.offset;
        }
    // Called at most once per stage, so the list never holds more entries than there are stages.
    CoordSource& c = p.coords[p.coordCount++];
    c = want;
    c.offset = next;
    // A projected source needs a third component for its divisor. With next at 8, a plain block
    // takes slots 8 and 9, and a projected one after it takes 10 to 12.
    next += want.projected ? 3 : 2;
    return c.offset;
}

// The key's stages. Texture coordinates get attribute slots from `next` on, in the order the stages first use
// them; `needAlpha` is raised when a stage reads alpha.
void CompileStages(const pipeline::FixedFunction& ff, const TextureView* const textures[], DWORD fvf, DrawProgram& p,
                   int& next, bool& needAlpha) {
    const int texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    DWORD previousOp = D3DTOP_DISABLE;
    for (int s = 0; s < ff.key.stageCount; ++s) {
        const pipeline::StageKey& k = ff.key.stages[s];
        const DWORD op = k.colourOp;
        StageProgram& st = p.stages[p.stageCount++];
        st.colourOp = op;
        st.alphaOp = k.alphaOp;
        st.colourArg[0] = DecodeArg(k.colourArg[0]);
        st.colourArg[1] = DecodeArg(k.colourArg[1]);
        st.alphaArg[0] = DecodeArg(k.alphaArg[0]);
        st.alphaArg[1] = DecodeArg(k.alphaArg[1]);
        // A colour argument that replicates alpha makes the alpha results matter. The flag may
        // arrive already set by CompileDraw and is only ever raised here.
        for (int a = 0; a < 2; ++a)
            if (UsesArg(op, a) && st.colourArg[a].alphaReplicate) needAlpha = true;
        if (ColourOpReadsAlpha(op)) needAlpha = true;

        st.samples = k.samples != 0;
        if (st.samples) {
            const CoordSource want = StageCoordinates(k, fvf, s);
            // Two stages that read the same plain set receive the same offset, and next advances
            // only for the first of them.
            st.coordOffset = CoordinateBlock(want, texCount, p, next);
            // A stage without a block has no third component to divide by, so projection is
            // dropped.
            st.projected = st.coordOffset >= 0 && want.projected;
            CompileSampler(textures[s], k, ff.pixel.stages[s], st.sampler);
        }
        // A bump operation shifts the coordinates of the stage after it, so the mark is set on
        // this stage from the previous operation, while the matrix below is stored on the bump
        // stage itself. previousOp must therefore change only at the end of the loop.
        if (previousOp == D3DTOP_BUMPENVMAP || previousOp == D3DTOP_BUMPENVMAPLUMINANCE) {
            st.bumpedCoords = true;
            st.luminanceScaled = previousOp == D3DTOP_BUMPENVMAPLUMINANCE;
        }
        if (op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE) CompileBumpMatrix(ff.pixel.stages[s], st);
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
        // When nothing reads alpha, the alpha arguments do not matter and must not make specular
        // count as read.
        if (!needAlpha || st.alphaOp == D3DTOP_DISABLE) continue;
        for (int k = 0; k < 2; ++k)
            if (st.alphaArg[k].source == kArgSpecular) colour = alpha = true;
    }
}

// Whether any stage reads the interpolated diffuse colour (stage 0's CURRENT is diffuse).
bool ReadsDiffuse(const DrawProgram& p, bool needAlpha) {
    // Without stages the diffuse colour itself is the result, so it is needed from the start.
    // Otherwise the loop ends after the first stage that reads it.
    bool diffuse = p.stageCount == 0;
    for (int s = 0; s < p.stageCount && !diffuse; ++s) {
        const StageProgram& st = p.stages[s];
        if (st.colourOp == D3DTOP_BLENDDIFFUSEALPHA || st.alphaOp == D3DTOP_BLENDDIFFUSEALPHA) diffuse = true;
        // A bump operation hands CURRENT on unchanged, and in stage 0 that is the diffuse colour.
        if (s == 0 && (st.colourOp == D3DTOP_BUMPENVMAP || st.colourOp == D3DTOP_BUMPENVMAPLUMINANCE)) diffuse = true;
        // A disabled alpha operation leaves CURRENT's alpha in place, which in stage 0 is the
        // diffuse alpha.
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
    // A pass of its own after CompileStages, because a later stage can raise needAlpha: if stage 1
    // blends by the current alpha, stage 0's sampler must fetch alpha too, though stage 0 was
    // compiled before that was known.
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

// Returns 0 only if the target is refused, and 1 otherwise. The program is rebuilt from its
// defaults, so nothing carries over from the previous draw. The order of the steps matters: the
// target supplies colourBytes and aBits, the blend settings decide the first value of needAlpha,
// and the specular, diffuse and texture alpha passes read the finished stages.
int CompileDraw(const pipeline::FixedFunction& ff, const TextureView* const textures[], const RenderTarget& target,
                DWORD fvf, DrawProgram& p) {
    p = DrawProgram{};
    if (!CompileTarget(target, p)) return 0;
    const pipeline::Key& key = ff.key;
    CompileScissor(ff.pixel.viewport, target.colour, target.scale, p);
    CompileDepth(key, target, p);
    CompileStencil(ff, target, p);
    CompileFog(ff, fvf, p);

    p.flat = key.flat != 0;
    p.needSpecular = key.specular != 0;
    // Dithering is kept only for 16-bit targets.
    p.dither = key.dither && p.colourBytes == 2;
    CompileAlphaAndBlend(ff, p);

    // Attribute layout: diffuse, specular, then the coordinates the stages use.
    int next = kFixedAttributes;
    // Alpha is needed from the outset if it is tested, stored in the target or used by a blend
    // factor; CompileStages can add further reasons.
    bool needAlpha = p.alphaTest || p.aBits > 0 ||
                     (p.blend && (BlendUsesSourceAlpha(p.srcBlend) || BlendUsesSourceAlpha(p.destBlend)));
    CompileStages(ff, textures, fvf, p, next, needAlpha);
    bool specularAlpha;
    MarkSpecularReads(p, needAlpha, p.readsSpecular, specularAlpha);
    // The optional scalars follow the coordinates, one slot each. If the coordinates end at slot
    // 9, specular alpha takes 10, vertex fog 11, and attributeCount becomes 12; without either,
    // the count stays at 10.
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
