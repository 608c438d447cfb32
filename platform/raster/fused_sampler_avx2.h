// Bilinear sampling of packed 16- and 32-bit textures eight lanes at a time, for the fused AVX2 shaders
// (bump_span_avx2.cpp, blend_span_avx2.cpp). Include only from files built with AVX2 and FMA.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "platform/raster/raster_internal.h"

namespace raster::detail::fused {

inline bool Pow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Weights of the two columns in 16-bit fixed point: they add up to this.
constexpr int kWeightOne = 1 << 14;

// A bilinear sampler prepared for eight lanes.
struct LaneSampler {
    const int* base;
    __m256 width, height;
    __m256i maxU, maxV, pitch, lastWord;
    bool wrapU, wrapV, plainFetch;
    bool narrow;                    // 16-bit texels, filtered across in 16-bit fixed point (the rest in floating point)
    bool byteChannels;              // 32-bit texels, every channel a whole byte: one shuffle extracts it
    __m256i shuffle[4];             // byte channels: moves the channel's byte into place, zeroing the rest
    __m128i left[4], right[4];      // other signed channels: (texel << left) >> right
    __m128i left16[4], right16[4];  // 16-bit texels: the same within each 16-bit half
    __m256i field[4];               // other unsigned channels: texel & field, the shift folded into the scale
    __m256 scale[4];
    __m256i weightOne;  // kWeightOne on every lane
    __m256i one;        // 1 on every lane (read from here, not rebuilt at every use)
};

inline bool FusedSamplerOk(const Sampler& s, int channels, bool wantSigned) {
    if (!s.bound || s.format.kind != TexKind::Packed) return false;
    if (s.mipFilter != D3DTFP_NONE || !s.magLinear || !s.minLinear) return false;
    const Level& l = s.levels[s.firstLevel];
    const int bpp = s.format.bytesPerTexel;
    if ((bpp != 2 && bpp != 4) || l.readable < 4 || l.readable > 0x7FFFFFF0u) return false;
    const bool wrapU = s.addressU == D3DTADDRESS_WRAP && Pow2(l.width);
    const bool wrapV = s.addressV == D3DTADDRESS_WRAP && Pow2(l.height);
    if (!(wrapU || s.addressU == D3DTADDRESS_CLAMP) || !(wrapV || s.addressV == D3DTADDRESS_CLAMP)) return false;
    for (int c = 0; c < channels; ++c) {
        const ChannelDesc& ch = s.format.ch[c];
        if (!ch.present || ch.isSigned != wantSigned) return false;
        // 16-bit texels: each channel lies within the texel and, unsigned, reads as a positive 16-bit value.
        if (bpp == 2 && (ch.left < 16 || ch.right < (wantSigned ? 16 : 17))) return false;
    }
    return true;
}

inline LaneSampler Prepare(const Sampler& s, int channels, float extraScale) {
    const Level& l = s.levels[s.firstLevel];
    LaneSampler t;
    t.base = reinterpret_cast<const int*>(l.bits);
    t.width = _mm256_set1_ps(static_cast<float>(l.width));
    t.height = _mm256_set1_ps(static_cast<float>(l.height));
    t.maxU = _mm256_set1_epi32(l.width - 1);
    t.maxV = _mm256_set1_epi32(l.height - 1);
    t.pitch = _mm256_set1_epi32(static_cast<int>(l.pitch));
    t.lastWord = _mm256_set1_epi32(static_cast<int>(l.readable - 4));
    t.wrapU = s.addressU == D3DTADDRESS_WRAP;
    t.wrapV = s.addressV == D3DTADDRESS_WRAP;
    const bool narrow = s.format.bytesPerTexel == 2;
    // A 16-bit texel is read as a 32-bit word; past the last texel that reads two bytes more, which is
    // harmless when they are readable too (spare bytes after the texture) or lie on the same memory page.
    // Otherwise the read address is pulled back.
    const size_t lastRead = static_cast<size_t>(l.pitch) * (l.height - 1) + static_cast<size_t>(l.width) * 2 + 2;
    const uintptr_t end = reinterpret_cast<uintptr_t>(l.bits) + l.readable;
    t.plainFetch = !narrow || lastRead <= l.readable || ((end & 4095u) != 0 && (end & 4095u) <= 4094u);
    t.narrow = narrow;
    t.weightOne = _mm256_set1_epi32(kWeightOne);
    t.one = _mm256_set1_epi32(1);
    t.byteChannels = !narrow;
    for (int c = 0; c < channels; ++c) {
        const ChannelDesc& ch = s.format.ch[c];
        const int bits = 32 - ch.right, shift = 32 - ch.left - bits;
        t.left[c] = _mm_cvtsi32_si128(ch.left);
        t.right[c] = _mm_cvtsi32_si128(ch.right);
        t.left16[c] = _mm_cvtsi32_si128(ch.left - 16);
        t.right16[c] = _mm_cvtsi32_si128(ch.right - 16);
        t.scale[c] = _mm256_set1_ps(ch.scale * extraScale);
        if (narrow) {  // the filtered value comes out times kWeightOne: a power of two, undone exactly
            t.scale[c] = _mm256_set1_ps(ch.scale * extraScale / kWeightOne);
            continue;
        }
        if (bits != 8 || shift % 8 != 0) {
            t.byteChannels = false;
            continue;
        }
        // Unsigned: the byte lands in the low byte. Signed: in the top byte, so the lane reads as
        // value × 2^24, which the scale undoes.
        alignas(32) int8_t control[32];
        for (int i = 0; i < 32; ++i) {
            const int lane = i & ~3, pos = i & 3;
            control[i] =
                (pos == (ch.isSigned ? 3 : 0)) ? static_cast<int8_t>(lane % 16 + shift / 8) : static_cast<int8_t>(-128);
        }
        t.shuffle[c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
        if (ch.isSigned) t.scale[c] = _mm256_set1_ps(ch.scale * extraScale * (1.0f / 16777216.0f));
    }
    if (!narrow && !t.byteChannels)
        for (int c = 0; c < channels; ++c) {
            // An unsigned channel read in place is its value times 2^shift; scaling by a power of two is
            // exact, so the filtered result is bit for bit the one of the shifted-down value.
            const ChannelDesc& ch = s.format.ch[c];
            const int bits = 32 - ch.right, shift = 32 - ch.left - bits;
            const uint32_t mask = static_cast<uint32_t>(((1ull << bits) - 1) << shift);
            t.field[c] = _mm256_set1_epi32(static_cast<int>(mask));
            t.scale[c] =
                _mm256_set1_ps(ch.isSigned ? ch.scale * extraScale : std::ldexp(ch.scale * extraScale, -shift));
        }
    return t;
}

inline __m256i FetchPulledBack(const LaneSampler& t, __m256i offset) {
    const __m256i addr = _mm256_min_epi32(offset, t.lastWord);
    const __m256i word = _mm256_i32gather_epi32(t.base, addr, 1);
    return _mm256_srlv_epi32(word, _mm256_slli_epi32(_mm256_sub_epi32(offset, addr), 3));
}

// Where eight lanes' bilinear lookups land in a texture: columns x0 and x1, the byte offsets of rows y0 and y1
// and the fractions between them. Textures of the same size, pitch and addressing read at the same coordinates
// share it. `Common`: the scene's case, known at compile time: wrapping power-of-two textures read with plain
// reads.
struct Footprint {
    __m256i x0, x1, r0, r1;
    __m256 fx, fy;
};

// Texel indices a and b (b = a + 1) of one axis brought inside 0 … last: wrapped (power-of-two sizes) or clamped.
template <bool Common>
[[gnu::always_inline]] inline void Address(__m256i& a, __m256i& b, bool wrap, __m256i last) {
    if (Common || wrap) {
        a = _mm256_and_si256(a, last);
        b = _mm256_and_si256(b, last);
    } else {
        const __m256i zero = _mm256_setzero_si256();
        a = _mm256_max_epi32(_mm256_min_epi32(a, last), zero);
        b = _mm256_max_epi32(_mm256_min_epi32(b, last), zero);
    }
}

template <bool Common>
[[gnu::always_inline]] inline Footprint Locate(const LaneSampler& t, __m256 u, __m256 v) {
    const __m256 half = _mm256_set1_ps(0.5f);
    __m256 tu = _mm256_fmsub_ps(u, t.width, half);
    __m256 tv = _mm256_fmsub_ps(v, t.height, half);
    if (!Common) {
        // Clamped addressing needs the integer column in range (a huge or NaN coordinate converts to the
        // lowest integer); wrapping masks any integer into the texture.
        const __m256 range = _mm256_set1_ps(1e7f), lowest = _mm256_set1_ps(-1e7f);
        tu = _mm256_max_ps(_mm256_min_ps(tu, range), lowest);  // also turns NaN into a finite value
        tv = _mm256_max_ps(_mm256_min_ps(tv, range), lowest);
    }
    const __m256 bu = _mm256_floor_ps(tu), bv = _mm256_floor_ps(tv);
    Footprint f;
    f.fx = _mm256_sub_ps(tu, bu);
    f.fy = _mm256_sub_ps(tv, bv);
    __m256i x0 = _mm256_cvttps_epi32(bu), y0 = _mm256_cvttps_epi32(bv);
    __m256i x1 = _mm256_add_epi32(x0, t.one), y1 = _mm256_add_epi32(y0, t.one);
    Address<Common>(x0, x1, t.wrapU, t.maxU);
    Address<Common>(y0, y1, t.wrapV, t.maxV);
    f.x0 = x0;
    f.x1 = x1;
    f.r0 = _mm256_mullo_epi32(y0, t.pitch);
    f.r1 = _mm256_mullo_epi32(y1, t.pitch);
    return f;
}

template <bool Common>
[[gnu::always_inline]] inline __m256i Fetch(const LaneSampler& t, __m256i offset) {
    return Common || t.plainFetch ? _mm256_i32gather_epi32(t.base, offset, 1) : FetchPulledBack(t, offset);
}

// The weights of columns x0 (low 16 bits) and x1 (high 16 bits) in fixed point, summing to kWeightOne.
[[gnu::always_inline]] inline __m256i ColumnWeights(const LaneSampler& t, __m256 fx) {
    const __m256i fxi = _mm256_cvtps_epi32(_mm256_mul_ps(fx, _mm256_set1_ps(static_cast<float>(kWeightOne))));
    return _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fxi, 16), fxi), t.weightOne);
}

// A 16-bit texture's lookup. The word read for texel x0 holds texel x0 + 1 in its high half: one read per row
// yields both columns, side by side in 16-bit lanes, where a multiply-add with the columns' weights filters
// across. Where x1 is x0 + 1 the neighbour lies inside the texture, so the word is whole even when reads are
// pulled back.
template <int Channels, bool Signed, bool Common>
[[gnu::always_inline]] inline void Filter16(const LaneSampler& t, const Footprint& f, __m256i weights, __m256* out) {
    const __m256i x0 = _mm256_slli_epi32(f.x0, 1);
    __m256i w0 = Fetch<Common>(t, _mm256_add_epi32(f.r0, x0)), w1 = Fetch<Common>(t, _mm256_add_epi32(f.r1, x0));
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    if (Common || t.wrapU) {
        // Lanes on the last column wrap to the first, which they read on its own: at the row's start.
        const __m256i last = _mm256_cmpeq_epi32(f.x0, t.maxU);
        if (!_mm256_testz_si256(last, last)) {
            const __m256i h0 = Fetch<Common>(t, f.r0), h1 = Fetch<Common>(t, f.r1);
            w0 = _mm256_blendv_epi8(w0, _mm256_or_si256(_mm256_and_si256(w0, low), _mm256_slli_epi32(h0, 16)), last);
            w1 = _mm256_blendv_epi8(w1, _mm256_or_si256(_mm256_and_si256(w1, low), _mm256_slli_epi32(h1, 16)), last);
        }
    } else {
        // Clamped at either edge: x1 is x0, the texel in the low half.
        const __m256i adjacent = _mm256_cmpeq_epi32(f.x1, _mm256_add_epi32(f.x0, t.one));
        if (!_mm256_testc_si256(adjacent, _mm256_set1_epi32(-1))) {
            w0 =
                _mm256_blendv_epi8(_mm256_or_si256(_mm256_and_si256(w0, low), _mm256_slli_epi32(w0, 16)), w0, adjacent);
            w1 =
                _mm256_blendv_epi8(_mm256_or_si256(_mm256_and_si256(w1, low), _mm256_slli_epi32(w1, 16)), w1, adjacent);
        }
    }
    for (int k = 0; k < Channels; ++k) {
        auto across = [&](__m256i word) {
            const __m256i up = _mm256_sll_epi16(word, t.left16[k]);
            const __m256i value = Signed ? _mm256_sra_epi16(up, t.right16[k]) : _mm256_srl_epi16(up, t.right16[k]);
            return _mm256_cvtepi32_ps(_mm256_madd_epi16(value, weights));
        };
        const __m256 top = across(w0), bottom = across(w1);
        out[k] = _mm256_mul_ps(_mm256_fmadd_ps(f.fy, _mm256_sub_ps(bottom, top), top), t.scale[k]);
    }
}

// A 32-bit texture's lookup, in floating point.
template <int Channels, bool Signed, bool Common>
[[gnu::always_inline]] inline void Filter32(const LaneSampler& t, const Footprint& f, __m256* out) {
    const __m256i x0 = _mm256_slli_epi32(f.x0, 2), x1 = _mm256_slli_epi32(f.x1, 2);
    const __m256i t00 = Fetch<Common>(t, _mm256_add_epi32(f.r0, x0)),
                  t10 = Fetch<Common>(t, _mm256_add_epi32(f.r0, x1));
    const __m256i t01 = Fetch<Common>(t, _mm256_add_epi32(f.r1, x0)),
                  t11 = Fetch<Common>(t, _mm256_add_epi32(f.r1, x1));
    __m256 c[Channels][4];
    if (t.byteChannels) {
        for (int k = 0; k < Channels; ++k) {
            c[k][0] = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(t00, t.shuffle[k]));
            c[k][1] = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(t10, t.shuffle[k]));
            c[k][2] = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(t01, t.shuffle[k]));
            c[k][3] = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(t11, t.shuffle[k]));
        }
    } else {
        for (int k = 0; k < Channels; ++k) {
            auto extract = [&](__m256i texel) {
                if (!Signed) return _mm256_cvtepi32_ps(_mm256_and_si256(texel, t.field[k]));
                return _mm256_cvtepi32_ps(_mm256_sra_epi32(_mm256_sll_epi32(texel, t.left[k]), t.right[k]));
            };
            c[k][0] = extract(t00);
            c[k][1] = extract(t10);
            c[k][2] = extract(t01);
            c[k][3] = extract(t11);
        }
    }
    for (int k = 0; k < Channels; ++k) {
        const __m256 top = _mm256_fmadd_ps(f.fx, _mm256_sub_ps(c[k][1], c[k][0]), c[k][0]);
        const __m256 bottom = _mm256_fmadd_ps(f.fx, _mm256_sub_ps(c[k][3], c[k][2]), c[k][2]);
        out[k] = _mm256_mul_ps(_mm256_fmadd_ps(f.fy, _mm256_sub_ps(bottom, top), top), t.scale[k]);
    }
}

// Bilinear lookup of `Channels` channels (signed or not), multiplied by their scales.
template <int Channels, bool Signed, bool Common>
[[gnu::always_inline]] inline void Bilinear(const LaneSampler& t, __m256 u, __m256 v, __m256* out) {
    const Footprint f = Locate<Common>(t, u, v);
    if (t.narrow)
        Filter16<Channels, Signed, Common>(t, f, ColumnWeights(t, f.fx), out);
    else
        Filter32<Channels, Signed, Common>(t, f, out);
}

// Whether two prepared textures can share one footprint: the same size, pitch and addressing, both 16-bit.
inline bool SameFootprint(const LaneSampler& a, const LaneSampler& b) {
    auto same = [](__m256i x, __m256i y) {
        return _mm256_testc_si256(_mm256_cmpeq_epi32(x, y), _mm256_set1_epi32(-1));
    };
    return a.narrow && b.narrow && a.wrapU == b.wrapU && a.wrapV == b.wrapV && a.plainFetch == b.plainFetch &&
           same(a.maxU, b.maxU) && same(a.maxV, b.maxV) && same(a.pitch, b.pitch);
}

}  // namespace raster::detail::fused
