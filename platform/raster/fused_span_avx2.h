// Pieces shared by the fused AVX2 span shaders (bump_span_avx2.cpp, blend_span_avx2.cpp): attribute planes
// evaluated the same way in every pass, columns, the depth test and the 16-bit depth, the dither pattern.
// Include only from files built with AVX2 and FMA.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "platform/raster/raster_internal.h"

namespace raster::detail::fused {

// A quantity linear in screen space, evaluated at pixel (x, y) as d/dx · (x − originX) + (d/dy · (y − originY) +
// value) with the same operations wherever the pixel lies in a span or a batch, so every pass that evaluates it
// at a pixel (the depth pass, the span and the packed shaders) gets the same bits.
struct Plane {
    __m256 ddx, row;  // row: the part that depends on y alone
};

inline Plane RowPlane(const float* planes, int q, __m256 dy) {
    if (q < 0) return {_mm256_setzero_ps(), _mm256_setzero_ps()};  // a coordinate set the stage does not have
    const float* p = planes + 3 * q;
    return {_mm256_set1_ps(p[1]), _mm256_fmadd_ps(_mm256_set1_ps(p[2]), dy, _mm256_set1_ps(p[0]))};
}

inline __m256 At(const Plane& plane, __m256 dx) { return _mm256_fmadd_ps(plane.ddx, dx, plane.row); }

// Columns x … x + 7 as floats. They are integers, so stepping them by eight gives the same bits.
inline __m256 Columns(int x) {
    return _mm256_add_ps(_mm256_set1_ps(static_cast<float>(x)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
}
inline __m256 NextColumns(__m256 columns) { return _mm256_add_ps(columns, _mm256_set1_ps(8.0f)); }
// Screen offsets from the triangle's origin of the eight pixels of one row starting at x.
inline __m256 OffsetX(int x, float originX) { return _mm256_sub_ps(Columns(x), _mm256_set1_ps(originX)); }
inline __m256 OffsetY(int y, float originY) { return _mm256_set1_ps(static_cast<float>(y) - originY); }

inline __m256i DepthPasses(DWORD func, __m256i z, __m256i stored) {
    switch (func) {
        case D3DCMP_NEVER: return _mm256_setzero_si256();
        case D3DCMP_LESS: return _mm256_cmpgt_epi32(stored, z);
        case D3DCMP_EQUAL: return _mm256_cmpeq_epi32(z, stored);
        case D3DCMP_LESSEQUAL: return _mm256_cmpeq_epi32(_mm256_min_epi32(z, stored), z);
        case D3DCMP_GREATER: return _mm256_cmpgt_epi32(z, stored);
        case D3DCMP_NOTEQUAL: return _mm256_xor_si256(_mm256_cmpeq_epi32(z, stored), _mm256_set1_epi32(-1));
        case D3DCMP_GREATEREQUAL: return _mm256_cmpeq_epi32(_mm256_max_epi32(z, stored), z);
        default: return _mm256_set1_epi32(-1);
    }
}

// The 16-bit depth of eight pixels, the same in the shading and the depth-only passes.
inline __m256i Depth16(__m256 z) {
    const __m256 zc = _mm256_min_ps(_mm256_max_ps(z, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_fmadd_ps(zc, _mm256_set1_ps(65535.0f), _mm256_set1_ps(0.5f)));
}

// The ordered 4 × 4 dither of 16-bit targets (the same thresholds as the general shaders).
alignas(64) inline constexpr float kBayer[4][4] = {{0.5f / 16, 8.5f / 16, 2.5f / 16, 10.5f / 16},
                                                   {12.5f / 16, 4.5f / 16, 14.5f / 16, 6.5f / 16},
                                                   {3.5f / 16, 11.5f / 16, 1.5f / 16, 9.5f / 16},
                                                   {15.5f / 16, 7.5f / 16, 13.5f / 16, 5.5f / 16}};

// Spans of a draw in order, eight pixels at a time: the depth test (ZMode: 0 no depth buffer, 1 LESSEQUAL, 2 any
// compare function), `shader` for the colour of the pixels that pass, their colour and depth written. The
// shader gives the plane of each attribute it reads (`PlaneOf`, -1 where it reads none) and the colour of
// eight pixels from their attributes, the rounding (or dither) offsets and the target pixels they replace (at a
// span's end, 32-bit pixels may be read only in the lanes of the mask it is given).
template <int ZMode, int Bytes, class Shader>
void ShadeRows(const Shader& shader, const DrawProgram& p, const Triangle& tri, const float* planes, const Span* spans,
               int spanCount) {
    constexpr int kAttributes = Shader::kCount;
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);

    // Every span of the triangle's part of a band: the shader's per-draw preparation is made once for them.
    for (int k = 0; k < spanCount; ++k) {
        const int y = spans[k].y, x0 = spans[k].x0, x1 = spans[k].x1;
        const __m256 dy = OffsetY(y, tri.originY);
        Plane attribute[kAttributes];
        for (int i = 0; i < kAttributes; ++i) attribute[i] = RowPlane(planes, shader.PlaneOf(i), dy);
        const Plane z = RowPlane(planes, 0, dy);

        constexpr bool depth = ZMode != 0;
        uint16_t* depthRow =
            depth ? reinterpret_cast<uint16_t*>(p.depthBits + static_cast<long>(y) * p.depthPitch) : nullptr;
        uint8_t* colourRow = p.colourBits + static_cast<long>(y) * p.colourPitch;
        __m256 bias = half;
        if (Bytes == 2 && p.dither) {  // every group starts at x0 + 8k, so one pattern serves the whole row
            float b[8];
            for (int j = 0; j < 8; ++j) b[j] = kBayer[y & 3][(x0 + j) & 3];
            bias = _mm256_loadu_ps(b);
        }

        for (int x = x0; x <= x1; x += 8) {
            const int count = x1 - x + 1 < 8 ? x1 - x + 1 : 8;
            const __m256 dx = OffsetX(x, tri.originX);
            // The last few pixels of a span go through small copies of their 16-bit values, so no access leaves the
            // span; 32-bit colour is written with a masked store, which touches only the span's pixels.
            alignas(16) uint16_t depthTail[8];
            alignas(16) uint16_t colourTail[8];
            uint16_t* dz = depth ? depthRow + x : nullptr;
            uint8_t* dc = colourRow + static_cast<long>(x) * Bytes;
            if (count < 8) {
                if (depth) {
                    for (int i = 0; i < count; ++i) depthTail[i] = dz[i];
                    dz = depthTail;
                }
                if (Bytes == 2) {
                    for (int i = 0; i < count; ++i) colourTail[i] = reinterpret_cast<const uint16_t*>(dc)[i];
                    dc = reinterpret_cast<uint8_t*>(colourTail);
                }
            }
            __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), laneIndex);
            __m256i zi = _mm256_setzero_si256();
            __m128i stored16 = _mm_setzero_si128();
            if (depth) {
                zi = Depth16(At(z, dx));
                stored16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dz));
                const __m256i stored = _mm256_cvtepu16_epi32(stored16);
                const __m256i passes = ZMode == 1 ? _mm256_cmpeq_epi32(_mm256_min_epi32(zi, stored), zi)
                                                  : DepthPasses(p.zFunc, zi, stored);
                mask = _mm256_and_si256(mask, passes);
            }
            if (_mm256_testz_si256(mask, mask)) continue;
            const __m256i packed = shader.Colour(
                [&](int i) __attribute__((always_inline)) { return At(attribute[i], dx); }, bias, dc, mask);
            // Eight 16-bit lanes (pixels or depths) in the low half, in order, and their mask.
            const __m256i m16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(mask, mask), 0x08);
            if (Bytes == 4) {
                _mm256_maskstore_epi32(reinterpret_cast<int*>(dc), mask, packed);
            } else {
                const __m256i c16 = _mm256_permute4x64_epi64(_mm256_packus_epi32(packed, packed), 0x08);
                const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dc));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dc),
                                 _mm_blendv_epi8(old, _mm256_castsi256_si128(c16), _mm256_castsi256_si128(m16)));
            }
            if (depth && p.zWrite) {
                const __m256i z16 = _mm256_permute4x64_epi64(_mm256_packus_epi32(zi, zi), 0x08);
                const __m128i merged =
                    _mm_blendv_epi8(stored16, _mm256_castsi256_si128(z16), _mm256_castsi256_si128(m16));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dz), merged);
            }
            if (count < 8) {
                if (depth)
                    for (int i = 0; i < count; ++i) depthRow[x + i] = depthTail[i];
                if (Bytes == 2)
                    for (int i = 0; i < count; ++i) reinterpret_cast<uint16_t*>(colourRow)[x + i] = colourTail[i];
            }
        }
    }
}

}  // namespace raster::detail::fused
