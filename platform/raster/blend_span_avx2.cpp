// The dedicated shader of textured, translucent draws such as a text overlay's windows and glyphs: stage 0
// texture × diffuse for colour and alpha (or either alone), blended over the target by source alpha
// (SRCALPHA, INVSRCALPHA), a 32-bit or 16-bit (dithered) target without alpha, an optional 16-bit depth buffer
// with any compare function. Built with AVX2 and FMA; only used after the processor has been checked for them.
#include <immintrin.h>

#include <cstdint>

#include "platform/raster/fused_sampler_avx2.h"
#include "platform/raster/fused_span_avx2.h"
#include "platform/raster/raster_internal.h"

namespace raster::detail {

#if defined(__AVX2__) && defined(__FMA__)
namespace {

// The interpolated quantities the shader reads.
enum Attribute { kRhw, kDiffuseR, kDiffuseG, kDiffuseB, kDiffuseA, kU, kV, kAttributes };

// Where the blend factor comes from: texture alpha times diffuse alpha, or one of them alone.
enum class AlphaFrom : uint8_t { Modulate, Texture, Diffuse };

// The sampler lives in the scratch's raw storage, so it must fit there.
static_assert(sizeof(fused::LaneSampler) <= sizeof(ShadeScratch::prepared));

// Supplies the colour of eight pixels to fused::ShadeRows, which is given the rows, spans and
// depth mode. Common selects the variant for samplers that wrap both ways with a plain fetch;
// Bytes is the size of a target pixel.
template <bool Common, int Bytes>
struct BlendShader {
    static constexpr int kCount = kAttributes;
    // Refers into the scratch, so the shader must not outlive it.
    const fused::LaneSampler& texture;
    bool modulateColour;  // texture × diffuse, else the texture's colour
    AlphaFrom alphaFrom;
    int plane[kAttributes];
    __m256 maxima[3], inverse[3];
    __m256i fields[3];  // each channel's mask once shifted down
    __m128i shifts[3];

    BlendShader(const DrawProgram& p, ShadeScratch& scratch, AlphaFrom alpha)
        : texture(Prepared(p, scratch)), alphaFrom(alpha) {
        const StageProgram& s0 = p.stages[0];
        modulateColour = s0.colourOp == D3DTOP_MODULATE;
        // Numbers the interpolation planes: 1 is rhw, 2 to 5 are the diffuse channels, and the
        // texture coordinates start at 2 + coordOffset, which must therefore not be negative.
        const int table[kAttributes] = {1, 2, 3, 4, 5, 2 + s0.coordOffset, 3 + s0.coordOffset};
        for (int i = 0; i < kAttributes; ++i) plane[i] = table[i];
        const int bits[3] = {p.rBits, p.gBits, p.bBits}, shift[3] = {p.rShift, p.gShift, p.bShift};
        for (int c = 0; c < 3; ++c) {
            // The largest value of a channel: 5 bits give 31, so a stored value is scaled by 1/31
            // on reading and by 31 on writing.
            const int most = (1 << bits[c]) - 1;
            maxima[c] = _mm256_set1_ps(static_cast<float>(most));
            inverse[c] = _mm256_set1_ps(1.0f / static_cast<float>(most));
            fields[c] = _mm256_set1_epi32(most);
            shifts[c] = _mm_cvtsi32_si128(shift[c]);
        }
    }

    // Prepares the sampler once per draw and scratch: while the serial matches, later calls reuse
    // the stored one. A draw with changed state must carry a new serial, or it would sample with
    // the old settings.
    static const fused::LaneSampler& Prepared(const DrawProgram& p, ShadeScratch& scratch) {
        auto* prepared = reinterpret_cast<fused::LaneSampler*>(scratch.prepared);
        if (scratch.preparedSerial != p.serial) {
            *prepared = fused::Prepare(p.stages[0].sampler, 4, 1.0f);
            scratch.preparedSerial = p.serial;
        }
        return *prepared;
    }

    // Reports -1 for an attribute that Colour will not ask for under the chosen operations. These
    // conditions must match the reads in Colour.
    int PlaneOf(int i) const {
        if (i >= kDiffuseR && i <= kDiffuseB && !modulateColour) return -1;
        if (i == kDiffuseA && alphaFrom == AlphaFrom::Texture) return -1;
        return plane[i];
    }

    // The source colour over the eight target pixels at `target` (the lanes outside `mask` are not read).
    template <class Attribute>
    [[gnu::always_inline]] __m256i Colour(const Attribute& at, __m256 bias, const uint8_t* target, __m256i mask) const {
        const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
        auto saturate = [&](__m256 v) { return _mm256_min_ps(_mm256_max_ps(v, zero), one); };
        // Attributes are interpolated already multiplied by rhw, so multiplying by w restores them
        // in perspective. The lower limit avoids a division by zero or a negative rhw.
        const __m256 w = _mm256_div_ps(one, _mm256_max_ps(at(kRhw), _mm256_set1_ps(1e-30f)));
        __m256 tex[4];
        fused::Bilinear<4, false, Common>(texture, _mm256_mul_ps(at(kU), w), _mm256_mul_ps(at(kV), w), tex);
        __m256 alpha = tex[3];
        // The diffuse alpha is read only here, which is why PlaneOf can drop it when the texture
        // alone supplies alpha.
        if (alphaFrom != AlphaFrom::Texture) {
            const __m256 diffuse = _mm256_mul_ps(at(kDiffuseA), w);
            alpha = alphaFrom == AlphaFrom::Modulate ? _mm256_mul_ps(alpha, diffuse) : diffuse;
        }
        alpha = saturate(alpha);
        // Pixels of 16 bits are widened to 32-bit lanes, so the channel extraction below serves
        // both target sizes.
        const __m256i stored = Bytes == 4
                                   ? _mm256_maskload_epi32(reinterpret_cast<const int*>(target), mask)
                                   : _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(target)));
        __m256i packed = _mm256_setzero_si256();
        for (int c = 0; c < 3; ++c) {
            __m256 source = tex[c];
            if (modulateColour) source = _mm256_mul_ps(source, _mm256_mul_ps(at(kDiffuseR + c), w));
            // Brings the stored channel to 0 … 1: for a 6-bit green at shift 5, (stored >> 5) &
            // 63, divided by 63.
            const __m256 dest = _mm256_mul_ps(
                _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(stored, shifts[c]), fields[c])), inverse[c]);
            // dest + (source - dest) · alpha equals the SRCALPHA, INVSRCALPHA blend with a single
            // multiplication. Source 1.0 over 0.2 at alpha 0.25 gives 0.4. The source is limited
            // to 0 … 1 first, since the blend takes a clamped colour.
            const __m256 value = saturate(_mm256_fmadd_ps(_mm256_sub_ps(saturate(source), dest), alpha, dest));
            // The conversion truncates, so the bias decides the rounding: with 0.5, 0.4 · 255 +
            // 0.5 = 102.5 is stored as 102.
            const __m256i q = _mm256_cvttps_epi32(_mm256_fmadd_ps(value, maxima[c], bias));
            packed = _mm256_or_si256(packed, _mm256_sll_epi32(q, shifts[c]));
        }
        return packed;
    }
};

template <bool Common, int ZMode, int Bytes>
void BlendRow(const DrawProgram& p, const Triangle& tri, const float* planes, const Span* spans, int spanCount,
              ShadeScratch& scratch) {
    const StageProgram& s0 = p.stages[0];
    AlphaFrom alpha = AlphaFrom::Modulate;
    // BlendRowAvx2 admits only MODULATE and the two SELECTARG operations here, with a plain
    // texture or diffuse argument, so whatever is not the texture must be the diffuse colour.
    if (s0.alphaOp != D3DTOP_MODULATE)
        alpha = s0.alphaArg[s0.alphaOp == D3DTOP_SELECTARG1 ? 0 : 1].source == kArgTexture ? AlphaFrom::Texture
                                                                                           : AlphaFrom::Diffuse;
    fused::ShadeRows<ZMode, Bytes>(BlendShader<Common, Bytes>(p, scratch, alpha), p, tri, planes, spans, spanCount);
}

template <bool Common, int Bytes>
ShadeSpansFn PickDepth(bool depth) {
    // Depth mode 0 means no depth buffer and 2 any compare function, so LESSEQUAL takes the
    // general path too.
    return depth ? &BlendRow<Common, 2, Bytes> : &BlendRow<Common, 0, Bytes>;
}

// The shader applies no modifiers, so a complemented or alpha-replicated argument must be refused.
bool Plain(const StageArg& a, uint8_t source) { return a.source == source && !a.complement && !a.alphaReplicate; }

// Whether a stage-0 operation reads only the texture, or the texture times the diffuse colour (`diffuseToo`:
// the diffuse colour alone is taken as well).
bool TextureTimesDiffuse(DWORD op, const StageArg* args, bool diffuseToo) {
    if (op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2) {
        const StageArg& a = args[op == D3DTOP_SELECTARG1 ? 0 : 1];
        return Plain(a, kArgTexture) || (diffuseToo && Plain(a, kArgDiffuse));
    }
    // The product does not depend on the order, so both arrangements of texture and diffuse are
    // accepted.
    return op == D3DTOP_MODULATE && ((Plain(args[0], kArgTexture) && Plain(args[1], kArgDiffuse)) ||
                                     (Plain(args[0], kArgDiffuse) && Plain(args[1], kArgTexture)));
}

}  // namespace

// Returns the row function for this draw, or null when it needs something the shader does not do.
// Each test guards an assumption in BlendShader, so extending the shader means relaxing the
// matching test here.
ShadeSpansFn BlendRowAvx2(const DrawProgram& p) {
    if (!p.blend || p.srcBlend != D3DBLEND_SRCALPHA || p.destBlend != D3DBLEND_INVSRCALPHA) return nullptr;
    // Colour packs three channels only, so a target with alpha bits would have them overwritten
    // with 0.
    if (p.alphaTest || p.aBits != 0 || p.stencil || p.fog != DrawProgram::Fog::None || p.needSpecular) return nullptr;
    if (p.colourBytes == 4 && (p.rBits != 8 || p.gBits != 8 || p.bBits != 8)) return nullptr;
    if (p.colourBytes != 4 && p.colourBytes != 2) return nullptr;
    if (p.depth != DepthKind::None && p.depth != DepthKind::Bits16) return nullptr;
    if (p.stageCount != 1) return nullptr;
    const StageProgram& s0 = p.stages[0];
    // A coordOffset of -1 would make U read plane 1, which is rhw. Colour may not come from
    // diffuse alone, but alpha may.
    if (s0.coordOffset < 0 || s0.projected || !TextureTimesDiffuse(s0.colourOp, s0.colourArg, false) ||
        !TextureTimesDiffuse(s0.alphaOp, s0.alphaArg, true) || !fused::FusedSamplerOk(s0.sampler, 4, false))
        return nullptr;
    // Prepared only to read its flags; the shader prepares its own copy in the scratch.
    const fused::LaneSampler t = fused::Prepare(s0.sampler, 4, 1.0f);
    const bool common = t.wrapU && t.wrapV && t.plainFetch, depth = p.depth != DepthKind::None;
    if (common) return p.colourBytes == 4 ? PickDepth<true, 4>(depth) : PickDepth<true, 2>(depth);
    return p.colourBytes == 4 ? PickDepth<false, 4>(depth) : PickDepth<false, 2>(depth);
}
#else
// Built without AVX2 and FMA, the function still exists for its callers but offers no shader.
ShadeSpansFn BlendRowAvx2(const DrawProgram&) { return nullptr; }
#endif

}  // namespace raster::detail
