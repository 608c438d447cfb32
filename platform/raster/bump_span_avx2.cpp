// Dedicated shaders for the scene's draws: stage 0 texture (× diffuse), stage 1 bump environment map, stage 2
// environment texture × CURRENT (× 2), all bilinear, specular added, a 32-bit or 16-bit (dithered) target with an
// optional 16-bit depth buffer; and the same with stage 0 alone (a textured, lit draw). Span by span for draws in
// order; for held draws resolved together, a depth-only pass and a shader of the visible pixels, packed into full
// groups of eight. Built with AVX2 and FMA; only used after the processor has been checked for them.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/raster/fused_sampler_avx2.h"
#include "platform/raster/fused_span_avx2.h"
#include "platform/raster/raster_internal.h"

namespace raster::detail {

#if defined(__AVX2__) && defined(__FMA__)
namespace {

using fused::At;
using fused::Bilinear;
using fused::Columns;
using fused::Depth16;
using fused::DepthPasses;
using fused::FusedSamplerOk;
using fused::kBayer;
using fused::LaneSampler;
using fused::NextColumns;
using fused::OffsetX;
using fused::OffsetY;
using fused::Plane;
using fused::Prepare;
using fused::RowPlane;

struct Prepared {
    LaneSampler base, bump, env;
};
static_assert(sizeof(Prepared) <= sizeof(ShadeScratch::prepared));

const Prepared& PrepareDraw(const DrawProgram& p, ShadeScratch& scratch, bool bumped) {
    Prepared* prepared = reinterpret_cast<Prepared*>(scratch.prepared);
    if (scratch.preparedSerial != p.serial) {
        prepared->base = Prepare(p.stages[0].sampler, 3, 1.0f);
        if (bumped) {
            prepared->bump = Prepare(p.stages[1].sampler, 2, 1.0f);
            prepared->env = Prepare(p.stages[2].sampler, 3, p.stages[2].colourOp == D3DTOP_MODULATE2X ? 2.0f : 1.0f);
        }
        scratch.preparedSerial = p.serial;
    }
    return *prepared;
}

// The interpolated quantities the fused shaders read, in the order of `FusedShader::kPlane`.
enum Attribute {
    kRhw,
    kDiffuseR,
    kDiffuseG,
    kDiffuseB,
    kSpecularR,
    kSpecularG,
    kSpecularB,
    kU0,
    kV0,
    kU1,
    kV1,
    kU2,
    kV2,
    kAttributes
};

// The colour of eight pixels for one draw: stage 0 texture (× diffuse), with Bumped the bump-perturbed
// environment (× 2) over it, specular added, packed for the target. Bytes: 4 or 2 per target pixel.
template <bool Common, int Bytes, bool Bumped>
struct FusedShader {
    const DrawProgram& p;
    const Prepared& prepared;
    bool modulateDiffuse;
    bool sameLayout;         // base and bump textures alike in size, pitch and addressing, both 16-bit
    int plane[kAttributes];  // the attribute's plane index, or -1 (reads 0)
    __m256 m00, m01, m10, m11;
    __m256 maxima[3];
    __m128i shifts[3];

    FusedShader(const DrawProgram& program, ShadeScratch& scratch)
        : p(program), prepared(PrepareDraw(program, scratch, Bumped)) {
        const StageProgram& s0 = p.stages[0];
        const StageProgram& s1 = p.stages[Bumped ? 1 : 0];
        const StageProgram& s2 = p.stages[Bumped ? 2 : 0];
        modulateDiffuse = s0.colourOp == D3DTOP_MODULATE;
        sameLayout = Bumped && fused::SameFootprint(prepared.base, prepared.bump);
        auto coord = [](const StageProgram& s, int k) { return s.coordOffset >= 0 ? 2 + s.coordOffset + k : -1; };
        const int table[kAttributes] = {
            1, 2, 3, 4, 6, 7, 8, coord(s0, 0), coord(s0, 1), coord(s1, 0), coord(s1, 1), coord(s2, 0), coord(s2, 1)};
        for (int i = 0; i < kAttributes; ++i) plane[i] = table[i];
        m00 = _mm256_set1_ps(s1.bumpMatrix[0]);
        m01 = _mm256_set1_ps(s1.bumpMatrix[1]);
        m10 = _mm256_set1_ps(s1.bumpMatrix[2]);
        m11 = _mm256_set1_ps(s1.bumpMatrix[3]);
        const int bits[3] = {p.rBits, p.gBits, p.bBits}, shift[3] = {p.rShift, p.gShift, p.bShift};
        for (int c = 0; c < 3; ++c) {
            maxima[c] = _mm256_set1_ps(static_cast<float>((1 << bits[c]) - 1));
            shifts[c] = _mm_cvtsi32_si128(shift[c]);
        }
    }

    static constexpr int kCount = kAttributes;

    // The plane of attribute i, or -1 where it is not read.
    int PlaneOf(int i) const { return Reads(i) ? plane[i] : -1; }

    // Whether attribute i is read at all.
    bool Reads(int i) const {
        if (i >= kDiffuseR && i <= kDiffuseB) return modulateDiffuse;
        if (i >= kSpecularR && i <= kSpecularB) return p.needSpecular;
        if (i >= kU1) return Bumped;
        return true;
    }

    // Whether the base and bump lookups of a triangle land on the same texels with the same weights: textures
    // alike in size and layout, read at equal coordinates (a bump map made for its base texture).
    bool SharedFootprint(const float* planes) const {
        if (!Bumped || !sameLayout || plane[kU0] < 0 || plane[kU1] < 0) return false;
        auto same = [&](int a, int b) {
            const float *pa = planes + 3 * plane[a], *pb = planes + 3 * plane[b];
            return pa[0] == pb[0] && pa[1] == pb[1] && pa[2] == pb[2];
        };
        return same(kU0, kU1) && same(kV0, kV1);
    }

    // `at(i)`: attribute i at the eight pixels, asked for only where it is read, just before its use (evaluated
    // up front, the thirteen would not stay in registers); `bias`: the rounding (or dither) offset of each.
    // Shared: the base and bump lookups share their footprint (`SharedFootprint`).
    template <bool Shared, class Attribute>
    [[gnu::always_inline]] __m256i Colour(const Attribute& at, __m256 bias) const {
        const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
        const __m256 w = _mm256_div_ps(one, _mm256_max_ps(at(kRhw), _mm256_set1_ps(1e-30f)));
        __m256 cur[3], tex[3], offs[2];
        fused::Footprint footprint;
        __m256i weights;
        if constexpr (Shared) {
            footprint = fused::Locate<Common>(prepared.base, _mm256_mul_ps(at(kU0), w), _mm256_mul_ps(at(kV0), w));
            weights = fused::ColumnWeights(prepared.base, footprint.fx);
            fused::Filter16<3, false, Common>(prepared.base, footprint, weights, cur);
        } else {
            Bilinear<3, false, Common>(prepared.base, _mm256_mul_ps(at(kU0), w), _mm256_mul_ps(at(kV0), w), cur);
        }
        if (modulateDiffuse)
            for (int c = 0; c < 3; ++c) cur[c] = _mm256_mul_ps(cur[c], _mm256_mul_ps(at(kDiffuseR + c), w));
        if constexpr (Bumped) {
            if constexpr (Shared)
                fused::Filter16<2, true, Common>(prepared.bump, footprint, weights, offs);
            else
                Bilinear<2, true, Common>(prepared.bump, _mm256_mul_ps(at(kU1), w), _mm256_mul_ps(at(kV1), w), offs);
            const __m256 du = _mm256_fmadd_ps(offs[0], m00, _mm256_mul_ps(offs[1], m10));
            const __m256 dv = _mm256_fmadd_ps(offs[0], m01, _mm256_mul_ps(offs[1], m11));
            Bilinear<3, false, Common>(prepared.env, _mm256_fmadd_ps(at(kU2), w, du), _mm256_fmadd_ps(at(kV2), w, dv),
                                       tex);
        }
        __m256i packed = _mm256_setzero_si256();
        for (int c = 0; c < 3; ++c) {
            __m256 value = Bumped ? _mm256_min_ps(_mm256_mul_ps(cur[c], tex[c]), one) : cur[c];
            if (p.needSpecular) value = _mm256_min_ps(_mm256_fmadd_ps(at(kSpecularR + c), w, value), one);
            value = _mm256_max_ps(value, zero);
            const __m256i q = _mm256_cvttps_epi32(_mm256_fmadd_ps(value, maxima[c], bias));
            packed = _mm256_or_si256(packed, _mm256_sll_epi32(q, shifts[c]));
        }
        return packed;
    }
    // In a row of a draw in order: the colour does not depend on the target pixels.
    template <class Attribute>
    [[gnu::always_inline]] __m256i Colour(const Attribute& at, __m256 bias, const uint8_t*, __m256i) const {
        return Colour<false>(at, bias);
    }
};

// ZMode: 0 no depth buffer, 1 LESSEQUAL, 2 any compare function.
// Bumped: the three bump-mapping stages; otherwise stage 0 alone (the texture, times the diffuse colour).
template <bool Common, int ZMode, int Bytes, bool Bumped>
void BumpRow(const DrawProgram& p, const Triangle& tri, const float* planes, const Span* spans, int spanCount,
             ShadeScratch& scratch) {
    fused::ShadeRows<ZMode, Bytes>(FusedShader<Common, Bytes, Bumped>(p, scratch), p, tri, planes, spans, spanCount);
}

// For each 8-bit mask, the indices of its set bits in order (then zeros): a lane permutation that packs them.
struct CompressTable {
    alignas(64) uint8_t order[256][8] = {};
    constexpr CompressTable() {
        for (int m = 0; m < 256; ++m) {
            int n = 0;
            for (int j = 0; j < 8; ++j)
                if (m & (1 << j)) order[m][n++] = static_cast<uint8_t>(j);
        }
    }
    const uint8_t* operator[](unsigned m) const { return order[m]; }
};
constexpr CompressTable kCompress;

// Draws of a resolved run: only the pixels whose depth is the resolved one are shaded, gathered from every row
// of the triangle's part of the band into full groups of eight (small triangles leave most lanes of a span's
// groups empty otherwise). No depth is written: the depth pass already did.
template <bool Shared, bool Common, int Bytes, bool Bumped>
void PackedVisibleWith(const FusedShader<Common, Bytes, Bumped>& shader, const DrawProgram& p, const Triangle& tri,
                       const float* planes, const Span* spans, int spanCount, ShadeScratch& scratch) {
    alignas(32) float broadcast[kAttributes][3][8];  // value, d/dx, d/dy of every attribute read, on all lanes
    for (int i = 0; i < kAttributes; ++i)
        for (int k = 0; k < 3; ++k) {
            const float f = shader.plane[i] >= 0 && shader.Reads(i) ? planes[3 * shader.plane[i] + k] : 0.0f;
            _mm256_store_ps(broadcast[i][k], _mm256_set1_ps(f));
        }
    const __m256 originX = _mm256_set1_ps(tri.originX), originY = _mm256_set1_ps(tri.originY);
    const bool dither = Bytes == 2 && p.dither;

    // The colour of eight pixels at (x, y) = (px, py) lane by lane.
    auto shadeLanes = [&](__m256i px, __m256i py) __attribute__((always_inline)) {
        const __m256 dx = _mm256_sub_ps(_mm256_cvtepi32_ps(px), originX);
        const __m256 dy = _mm256_sub_ps(_mm256_cvtepi32_ps(py), originY);
        auto at = [&](int i) __attribute__((always_inline)) {
            const Plane plane{_mm256_load_ps(broadcast[i][1]),
                              _mm256_fmadd_ps(_mm256_load_ps(broadcast[i][2]), dy, _mm256_load_ps(broadcast[i][0]))};
            return At(plane, dx);
        };
        __m256 bias = _mm256_set1_ps(0.5f);
        if (dither) {
            const __m256i three = _mm256_set1_epi32(3);
            const __m256i cell =
                _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(py, three), 2), _mm256_and_si256(px, three));
            bias = _mm256_i32gather_ps(&kBayer[0][0], cell, 4);
        }
        return shader.template Colour<Shared>(at, bias);
    };

    // The listed pixels, eight at a time, written one by one.
    auto shadeList = [&](int n) {
        for (int g = 0; g < n; g += 8) {
            alignas(32) uint32_t colour[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(colour),
                               shadeLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(scratch.px + g)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scratch.py + g))));
            const int lanes = n - g < 8 ? n - g : 8;
            for (int j = 0; j < lanes; ++j) {
                uint8_t* row = p.colourBits + static_cast<long>(scratch.py[g + j]) * p.colourPitch;
                if (Bytes == 4)
                    reinterpret_cast<uint32_t*>(row)[scratch.px[g + j]] = colour[j];
                else
                    reinterpret_cast<uint16_t*>(row)[scratch.px[g + j]] = static_cast<uint16_t>(colour[j]);
            }
        }
    };

    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), eight = _mm256_set1_epi32(8);
    const int rowPixels = static_cast<int>(p.depthPitch / 2);
    int n = 0;
    for (int k = 0; k < spanCount; ++k) {
        const int y = spans[k].y, x0 = spans[k].x0, x1 = spans[k].x1;
        const Plane z = RowPlane(planes, 0, OffsetY(y, tri.originY));
        const uint16_t* depthRow = reinterpret_cast<const uint16_t*>(p.depthBits + static_cast<long>(y) * p.depthPitch);
        uint8_t* colourRow = p.colourBits + static_cast<long>(y) * p.colourPitch;
        const __m256i end = _mm256_set1_epi32(x1 + 1);
        __m256 columns = Columns(x0);
        __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x0), laneIndex);
        for (int x = x0; x <= x1; x += 8, columns = NextColumns(columns), xs = _mm256_add_epi32(xs, eight)) {
            // Eight depths are read wherever they lie in the row (the lanes past the span are ignored); at the
            // row's end the span's own through a copy.
            alignas(16) uint16_t stored[8];
            const uint16_t* dz = depthRow + x;
            if (x + 8 > rowPixels) {
                for (int i = 0; i < 8; ++i) stored[i] = x + i <= x1 ? dz[i] : 0;
                dz = stored;
            }
            const __m256i zi = Depth16(At(z, _mm256_sub_ps(columns, originX)));
            const __m256i same =
                _mm256_cmpeq_epi32(zi, _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dz))));
            const unsigned visible = static_cast<unsigned>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(same, _mm256_cmpgt_epi32(end, xs)))));
            if (visible == 0) continue;
            if (visible == 0xFF) {  // a whole group: shaded in place, one store
                const __m256i colour = shadeLanes(xs, _mm256_set1_epi32(y));
                uint8_t* at = colourRow + static_cast<long>(x) * Bytes;
                if (Bytes == 4) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), colour);
                } else {
                    _mm_storeu_si128(
                        reinterpret_cast<__m128i*>(at),
                        _mm_packus_epi32(_mm256_castsi256_si128(colour), _mm256_extracti128_si256(colour, 1)));
                }
                continue;
            }
            // The visible lanes' x, moved to the front and appended (the lanes after them are overwritten later).
            const __m256i order =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompress[visible])));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(scratch.px + n), _mm256_permutevar8x32_epi32(xs, order));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(scratch.py + n), _mm256_set1_epi32(y));
            n += __builtin_popcount(visible);
            if (n > kBatch - 8) {
                shadeList(n);
                n = 0;
            }
        }
    }
    if (n > 0) shadeList(n);
}

template <bool Common, int Bytes, bool Bumped>
void PackedVisible(const DrawProgram& p, const Triangle& tri, const float* planes, const Span* spans, int spanCount,
                   ShadeScratch& scratch) {
    const FusedShader<Common, Bytes, Bumped> shader(p, scratch);
    if (shader.SharedFootprint(planes))
        PackedVisibleWith<true>(shader, p, tri, planes, spans, spanCount, scratch);
    else
        PackedVisibleWith<false>(shader, p, tri, planes, spans, spanCount, scratch);
}

// Keeps the nearer of each pixel's stored 16-bit depth and the depth the shaders compute for it.
void NearestDepth(const DrawProgram& p, const Triangle& tri, const float* planes, const Span* spans, int spanCount,
                  ShadeScratch&) {
    auto depth16 = [](__m256 z) {
        const __m256i zi = Depth16(z);
        return _mm_packus_epi32(_mm256_castsi256_si128(zi), _mm256_extracti128_si256(zi, 1));
    };
    const __m256 originX = _mm256_set1_ps(tri.originX);
    const int rowPixels = static_cast<int>(p.depthPitch / 2);
    const __m128i laneIndex = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    for (int k = 0; k < spanCount; ++k) {
        const int y = spans[k].y, x0 = spans[k].x0, x1 = spans[k].x1;
        const Plane z = RowPlane(planes, 0, OffsetY(y, tri.originY));
        uint16_t* depthRow = reinterpret_cast<uint16_t*>(p.depthBits + static_cast<long>(y) * p.depthPitch);
        int x = x0;
        __m256 columns = Columns(x0);
        for (; x + 7 <= x1; x += 8, columns = NextColumns(columns)) {
            __m128i* dz = reinterpret_cast<__m128i*>(depthRow + x);
            _mm_storeu_si128(dz, _mm_min_epu16(depth16(At(z, _mm256_sub_ps(columns, originX))), _mm_loadu_si128(dz)));
        }
        if (x > x1) continue;
        if (x + 8 <= rowPixels) {
            // The last few pixels inside a row (which only this thread draws): the lanes past the span keep
            // their values, as their computed depth is made the farthest.
            __m128i* dz = reinterpret_cast<__m128i*>(depthRow + x);
            const __m128i past = _mm_cmpgt_epi16(laneIndex, _mm_set1_epi16(static_cast<short>(x1 - x)));
            const __m128i z16 = _mm_or_si128(depth16(At(z, _mm256_sub_ps(columns, originX))), past);
            _mm_storeu_si128(dz, _mm_min_epu16(z16, _mm_loadu_si128(dz)));
            continue;
        }
        // At the row's end, one by one, so no access leaves the row.
        alignas(16) uint16_t computed[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(computed), depth16(At(z, _mm256_sub_ps(columns, originX))));
        for (int i = 0; i <= x1 - x; ++i) depthRow[x + i] = std::min(depthRow[x + i], computed[i]);
    }
}

template <bool Common, int Bytes, bool Bumped>
ShadeSpansFn PickDepth(int zMode) {
    switch (zMode) {
        case 0: return &BumpRow<Common, 0, Bytes, Bumped>;
        case 1: return &BumpRow<Common, 1, Bytes, Bumped>;
        case 2: return &BumpRow<Common, 2, Bytes, Bumped>;
        default: return &PackedVisible<Common, Bytes, Bumped>;
    }
}

template <bool Bumped>
ShadeSpansFn PickRow(bool common, int bytes, int zMode) {
    if (common) return bytes == 4 ? PickDepth<true, 4, Bumped>(zMode) : PickDepth<true, 2, Bumped>(zMode);
    return bytes == 4 ? PickDepth<false, 4, Bumped>(zMode) : PickDepth<false, 2, Bumped>(zMode);
}

bool PlainArg(const StageArg& a, uint8_t source) { return a.source == source && !a.complement && !a.alphaReplicate; }

}  // namespace

ShadeSpansFn BumpRowAvx2(const DrawProgram& p, SpanDepth spanDepth) {
    if (p.needAlpha || p.blend || p.alphaTest || p.aBits != 0) return nullptr;
    if (p.stencil || p.fog != DrawProgram::Fog::None) return nullptr;
    if (p.colourBytes == 4 && (p.rBits != 8 || p.gBits != 8 || p.bBits != 8)) return nullptr;
    if (p.colourBytes != 4 && p.colourBytes != 2) return nullptr;
    if (p.depth != DepthKind::None && p.depth != DepthKind::Bits16) return nullptr;
    const bool bumped = p.stageCount == 3;
    if (p.stageCount != 3 && p.stageCount != 1) return nullptr;
    for (int i = 0; i < p.stageCount; ++i)
        if (p.stages[i].projected) return nullptr;
    const StageProgram& s0 = p.stages[0];
    const bool select = (s0.colourOp == D3DTOP_SELECTARG1 && PlainArg(s0.colourArg[0], kArgTexture)) ||
                        (s0.colourOp == D3DTOP_SELECTARG2 && PlainArg(s0.colourArg[1], kArgTexture));
    const bool modulate = s0.colourOp == D3DTOP_MODULATE &&
                          ((PlainArg(s0.colourArg[0], kArgTexture) && PlainArg(s0.colourArg[1], kArgDiffuse)) ||
                           (PlainArg(s0.colourArg[0], kArgDiffuse) && PlainArg(s0.colourArg[1], kArgTexture)));
    if (!(select || modulate) || !FusedSamplerOk(s0.sampler, 3, false)) return nullptr;
    if (bumped) {
        const StageProgram& s1 = p.stages[1];
        const StageProgram& s2 = p.stages[2];
        if (s1.colourOp != D3DTOP_BUMPENVMAP || !FusedSamplerOk(s1.sampler, 2, true)) return nullptr;
        if (s2.colourOp != D3DTOP_MODULATE && s2.colourOp != D3DTOP_MODULATE2X) return nullptr;
        if (!((PlainArg(s2.colourArg[0], kArgTexture) && PlainArg(s2.colourArg[1], kArgCurrent)) ||
              (PlainArg(s2.colourArg[0], kArgCurrent) && PlainArg(s2.colourArg[1], kArgTexture))))
            return nullptr;
        if (!FusedSamplerOk(s2.sampler, 3, false) || !s2.bumpedCoords || s2.luminanceScaled) return nullptr;
    }
    bool common = true;
    for (int i = 0; i < p.stageCount; ++i) {
        const LaneSampler t = Prepare(p.stages[i].sampler, i == 1 ? 2 : 3, 1.0f);
        common = common && t.wrapU && t.wrapV && t.plainFetch;
    }
    int zMode = p.depth == DepthKind::None ? 0 : (p.zFunc == D3DCMP_LESSEQUAL ? 1 : 2);
    if (spanDepth == SpanDepth::Resolved) {
        if (zMode != 1 || !p.zWrite) return nullptr;
        zMode = 3;
    }
    if (bumped) return PickRow<true>(common, p.colourBytes, zMode);
    return PickRow<false>(common, p.colourBytes, zMode);
}
ShadeSpansFn NearestDepthAvx2(const DrawProgram& p) {
    if (p.depth != DepthKind::Bits16 || p.zFunc != D3DCMP_LESSEQUAL || !p.zWrite) return nullptr;
    return BumpRowAvx2(p, SpanDepth::Resolved) ? &NearestDepth : nullptr;
}
#else
ShadeSpansFn BumpRowAvx2(const DrawProgram&, SpanDepth) { return nullptr; }
ShadeSpansFn NearestDepthAvx2(const DrawProgram&) { return nullptr; }
#endif

}  // namespace raster::detail
