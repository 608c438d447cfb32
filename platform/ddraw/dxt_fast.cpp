// The fast block compressor for opaque colour blocks. Endpoints start at the extremes of the principal
// axis; then, twice, the indices are held and each channel takes the pair of 5:6:5 levels that fits them
// best with the decoder's own rounding, and the indices are chosen again. Unlike the careful compressor
// there is no search around the result; four pixels are handled at a time in vector registers.
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/ddraw/dxt_internal.h"

namespace ddraw::dxt {
namespace {

using F4 = float __attribute__((vector_size(16)));
using I4 = int __attribute__((vector_size(16)));

struct Block {
    F4 r[4], g[4], b[4];  // pixel 4q + lane
};

float Sum(F4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

struct Palette {
    int c[4][3];
};

Palette PaletteOf(int c0, int c1) {
    Palette p;
    p.c[0][0] = Expand5((c0 >> 11) & 31);
    p.c[0][1] = Expand6((c0 >> 5) & 63);
    p.c[0][2] = Expand5(c0 & 31);
    p.c[1][0] = Expand5((c1 >> 11) & 31);
    p.c[1][1] = Expand6((c1 >> 5) & 63);
    p.c[1][2] = Expand5(c1 & 31);
    for (int k = 0; k < 3; ++k) {
        p.c[2][k] = (2 * p.c[0][k] + p.c[1][k]) / 3;
        p.c[3][k] = (p.c[0][k] + 2 * p.c[1][k]) / 3;
    }
    return p;
}

// Nearest palette colour for every pixel (the first of equals); returns the summed squared error, which
// is exact: every term is an integer far below 2^24.
float AssignIndices(const Block& px, int c0, int c1, I4 idx[4]) {
    const Palette p = PaletteOf(c0, c1);
    F4 total = {0, 0, 0, 0};
    for (int q = 0; q < 4; ++q) {
        F4 best = {1e30f, 1e30f, 1e30f, 1e30f};
        I4 chosen = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const F4 dr = px.r[q] - static_cast<float>(p.c[k][0]);
            const F4 dg = px.g[q] - static_cast<float>(p.c[k][1]);
            const F4 db = px.b[q] - static_cast<float>(p.c[k][2]);
            const F4 e = dr * dr + dg * dg + db * db;
            const I4 closer = e < best;
            best = closer ? e : best;
            chosen = closer ? I4{k, k, k, k} : chosen;
        }
        idx[q] = chosen;
        total += best;
    }
    return Sum(total);
}

// The pair of levels (0 .. levels - 1) around the least-squares endpoints a and b that fits one channel
// best with the indices held: the pixels of index k, n[k] of them summing to s[k], all get the palette
// value p[k], so the error is sum(sq) + sum over k of p[k] * (n[k] * p[k] - 2 * s[k]).
void BestLevels(const float n[4], const float s[4], float a, float b, int levels, int& e0, int& e1) {
    const float scale = static_cast<float>(levels - 1) / 255.0f;
    const int top = levels - 1;
    const int la = static_cast<int>(a * scale), lb = static_cast<int>(b * scale);
    // The levels below and above each endpoint.
    const int xs[2] = {la, la < top ? la + 1 : top}, ys[2] = {lb, lb < top ? lb + 1 : top};
    float best = 3.4e38f;
    e0 = la;
    e1 = lb;
    for (int c = 0; c < 4; ++c) {
        const int x = xs[c >> 1], y = ys[c & 1];
        const int p0 = levels == 32 ? Expand5(x) : Expand6(x), p1 = levels == 32 ? Expand5(y) : Expand6(y);
        const float v0 = static_cast<float>(p0), v1 = static_cast<float>(p1);
        const float v2 = static_cast<float>((2 * p0 + p1) / 3), v3 = static_cast<float>((p0 + 2 * p1) / 3);
        const float error = v0 * (n[0] * v0 - 2.0f * s[0]) + v1 * (n[1] * v1 - 2.0f * s[1]) +
                            v2 * (n[2] * v2 - 2.0f * s[2]) + v3 * (n[3] * v3 - 2.0f * s[3]);
        if (error < best) best = error, e0 = x, e1 = y;  // the first of equals
    }
}

float Clamp255(float v) { return v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v; }

// New endpoints for the indices held; false when the indices leave the endpoints undetermined.
// `total` holds the channel sums of all 16 pixels.
bool RefitEndpoints(const Block& px, const float total[3], const I4 idx[4], int& c0, int& c1) {
    // Per index k: the number of pixels n[k] and their channel sums s[channel][k]; index 0 takes the rest.
    float n[4], s[3][4];
    n[0] = 16.0f;
    for (int ch = 0; ch < 3; ++ch) s[ch][0] = total[ch];
    const F4 one = {1.0f, 1.0f, 1.0f, 1.0f}, zero = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 1; k < 4; ++k) {
        F4 count = zero, r = zero, g = zero, b = zero;
        for (int q = 0; q < 4; ++q) {
            const I4 mask = idx[q] == I4{k, k, k, k};
            count += mask ? one : zero;
            r += mask ? px.r[q] : zero;
            g += mask ? px.g[q] : zero;
            b += mask ? px.b[q] : zero;
        }
        n[k] = Sum(count);
        s[0][k] = Sum(r);
        s[1][k] = Sum(g);
        s[2][k] = Sum(b);
        n[0] -= n[k];
        for (int ch = 0; ch < 3; ++ch) s[ch][0] -= s[ch][k];
    }
    // Least squares for the weight t of endpoint 1 in the colour of each index.
    static constexpr float kT[4] = {0.0f, 1.0f, 1.0f / 3.0f, 2.0f / 3.0f};
    float aa = 0, ab = 0, bb = 0;
    for (int k = 0; k < 4; ++k) {
        const float t = kT[k], u = 1.0f - t;
        aa += n[k] * u * u;
        ab += n[k] * u * t;
        bb += n[k] * t * t;
    }
    const float det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-6f) return false;
    const float inverse = 1.0f / det;
    int e0[3], e1[3];
    for (int ch = 0; ch < 3; ++ch) {
        float ax = 0, bx = 0;
        for (int k = 0; k < 4; ++k) {
            ax += (1.0f - kT[k]) * s[ch][k];
            bx += kT[k] * s[ch][k];
        }
        const float a = Clamp255((bb * ax - ab * bx) * inverse), b = Clamp255((aa * bx - ab * ax) * inverse);
        BestLevels(n, s[ch], a, b, ch == 1 ? 64 : 32, e0[ch], e1[ch]);
    }
    c0 = Pack565(e0[0], e0[1], e0[2]);
    c1 = Pack565(e1[0], e1[1], e1[2]);
    return true;
}

// The nearest of the eight alpha values for every pixel (the first of equals); the summed squared error.
float AlphaIndices(const F4 alpha[4], int a0, int a1, I4 idx[4]) {
    int pal[8];
    AlphaPalette(a0, a1, pal);
    F4 total = {0, 0, 0, 0};
    for (int q = 0; q < 4; ++q) {
        F4 best = {1e30f, 1e30f, 1e30f, 1e30f};
        I4 chosen = {0, 0, 0, 0};
        for (int k = 0; k < 8; ++k) {
            const F4 d = alpha[q] - static_cast<float>(pal[k]);
            const F4 distance = d < 0.0f ? -d : d;
            const I4 closer = distance < best;
            best = closer ? distance : best;
            chosen = closer ? I4{k, k, k, k} : chosen;
        }
        idx[q] = chosen;
        total += best * best;
    }
    return Sum(total);
}

int Nearest565(int r, int g, int b) {
    return Pack565((r * 31 + 127) / 255, (g * 63 + 127) / 255, (b * 31 + 127) / 255);
}

// The block's pixels four lanes at a time, the channel totals and the covariance (times 16; every sum is an
// exact integer), as rr, rg, rb, gg, gb, bb.
void LoadBlock(const int red[16], const int green[16], const int blue[16], Block& px, float total[3], float cov[6]) {
    F4 sr = {0, 0, 0, 0}, sg = sr, sb = sr, srr = sr, sgg = sr, sbb = sr, srg = sr, srb = sr, sgb = sr;
    for (int q = 0; q < 4; ++q) {
        I4 v;
        std::memcpy(&v, red + 4 * q, sizeof v);
        const F4 r = __builtin_convertvector(v, F4);
        std::memcpy(&v, green + 4 * q, sizeof v);
        const F4 g = __builtin_convertvector(v, F4);
        std::memcpy(&v, blue + 4 * q, sizeof v);
        const F4 b = __builtin_convertvector(v, F4);
        px.r[q] = r;
        px.g[q] = g;
        px.b[q] = b;
        sr += r;
        sg += g;
        sb += b;
        srr += r * r;
        sgg += g * g;
        sbb += b * b;
        srg += r * g;
        srb += r * b;
        sgb += g * b;
    }
    total[0] = Sum(sr);
    total[1] = Sum(sg);
    total[2] = Sum(sb);
    cov[0] = 16.0f * Sum(srr) - total[0] * total[0];
    cov[1] = 16.0f * Sum(srg) - total[0] * total[1];
    cov[2] = 16.0f * Sum(srb) - total[0] * total[2];
    cov[3] = 16.0f * Sum(sgg) - total[1] * total[1];
    cov[4] = 16.0f * Sum(sgb) - total[1] * total[2];
    cov[5] = 16.0f * Sum(sbb) - total[2] * total[2];
}

// The covariance's principal axis by a few power iterations.
void PrincipalAxis(const float cov[6], float axis[3]) {
    StartAxis(cov, axis);
    for (int it = 0; it < 4; ++it) {
        const float n0 = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
        const float n1 = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
        const float n2 = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        const float a0 = std::fabs(n0), a1 = std::fabs(n1), a2 = std::fabs(n2);
        const float length = a0 > a1 ? (a0 > a2 ? a0 : a2) : (a1 > a2 ? a1 : a2);
        if (length < 1e-12f) break;
        const float inverse = 1.0f / length;
        axis[0] = n0 * inverse;
        axis[1] = n1 * inverse;
        axis[2] = n2 * inverse;
    }
}

// The pixels at both ends of the axis (the first of equals), four lanes at a time.
void AxisEnds(const Block& px, const float axis[3], int& lo, int& hi) {
    F4 loValue = px.r[0] * axis[0] + px.g[0] * axis[1] + px.b[0] * axis[2], hiValue = loValue;
    I4 loIndex = {0, 1, 2, 3}, hiIndex = loIndex;
    for (int q = 1; q < 4; ++q) {
        const F4 p = px.r[q] * axis[0] + px.g[q] * axis[1] + px.b[q] * axis[2];
        const I4 index = I4{0, 1, 2, 3} + 4 * q;
        const I4 lower = p<loValue, higher = p> hiValue;
        loValue = lower ? p : loValue;
        loIndex = lower ? index : loIndex;
        hiValue = higher ? p : hiValue;
        hiIndex = higher ? index : hiIndex;
    }
    lo = loIndex[0];
    hi = hiIndex[0];
    float loBest = loValue[0], hiBest = hiValue[0];
    for (int lane = 1; lane < 4; ++lane) {
        if (loValue[lane] < loBest || (loValue[lane] == loBest && loIndex[lane] < lo))
            loBest = loValue[lane], lo = loIndex[lane];
        if (hiValue[lane] > hiBest || (hiValue[lane] == hiBest && hiIndex[lane] < hi))
            hiBest = hiValue[lane], hi = hiIndex[lane];
    }
}

// A block whose colours spread less than this (the covariance's trace, 256 times the summed variances: a standard
// deviation of about 7 levels a channel) also tries the endpoints of its mean.
constexpr float kLittleSpread = 256.0f * 3 * 48;

// Refits the endpoints to the indices held while that lowers the error (at most `passes` times).
void Refit(const Block& px, const float total[3], int passes, int& c0, int& c1, I4 chosen[4], float& best) {
    for (int pass = 0; pass < passes && best > 0.0f; ++pass) {
        int n0 = 0, n1 = 0;
        I4 trial[4];
        if (!RefitEndpoints(px, total, chosen, n0, n1) || (n0 == c0 && n1 == c1)) break;
        const float error = AssignIndices(px, n0, n1, trial);
        if (error >= best) break;
        best = error;
        c0 = n0;
        c1 = n1;
        for (int q = 0; q < 4; ++q) chosen[q] = trial[q];
    }
}

// Endpoints of a block that is not one flat colour: the ends of the principal axis, refitted while that
// lowers the error. A block of little spread (a sky, a soft shadow) is often better served by the endpoints
// that hit its mean colour exactly a third of the way, as a flat block is: those are tried too.
void FitEndpoints(const int red[16], const int green[16], const int blue[16], int& c0, int& c1, int idx[16]) {
    Block px;
    float total[3], cov[6], axis[3];
    LoadBlock(red, green, blue, px, total, cov);
    PrincipalAxis(cov, axis);
    int lo = 0, hi = 0;
    AxisEnds(px, axis, lo, hi);
    // The extremes moved a sixteenth of the way in: four colours spread evenly fit a line of pixels best with
    // their ends a little inside it.
    const int inset[3] = {(red[hi] - red[lo]) / 16, (green[hi] - green[lo]) / 16, (blue[hi] - blue[lo]) / 16};
    c0 = Nearest565(red[hi] - inset[0], green[hi] - inset[1], blue[hi] - inset[2]);
    c1 = Nearest565(red[lo] + inset[0], green[lo] + inset[1], blue[lo] + inset[2]);
    I4 chosen[4];
    float best = AssignIndices(px, c0, c1, chosen);
    Refit(px, total, 2, c0, c1, chosen, best);
    if (best > 0.0f && cov[0] + cov[3] + cov[5] < kLittleSpread) {
        const FlatTables& t = Flat();
        const int mean[3] = {static_cast<int>(total[0] / 16.0f + 0.5f), static_cast<int>(total[1] / 16.0f + 0.5f),
                             static_cast<int>(total[2] / 16.0f + 0.5f)};
        int m0 = Pack565(t.four5[mean[0]].e0, t.four6[mean[1]].e0, t.four5[mean[2]].e0);
        int m1 = Pack565(t.four5[mean[0]].e1, t.four6[mean[1]].e1, t.four5[mean[2]].e1);
        I4 trial[4];
        float error = AssignIndices(px, m0, m1, trial);
        if (error < best) {
            Refit(px, total, 1, m0, m1, trial, error);
            best = error;
            c0 = m0;
            c1 = m1;
            for (int q = 0; q < 4; ++q) chosen[q] = trial[q];
        }
    }
    std::memcpy(idx, chosen, sizeof chosen);
}

}  // namespace

void EncodeColourFast(const int red[16], const int green[16], const int blue[16], BYTE* out) {
    int idx[16];
    int c0 = 0, c1 = 0;
    bool flat = true;
    for (int i = 1; i < 16; ++i) flat = flat && red[i] == red[0] && green[i] == green[0] && blue[i] == blue[0];
    if (flat) {
        const FlatTables& t = Flat();
        c0 = Pack565(t.four5[red[0]].e0, t.four6[green[0]].e0, t.four5[blue[0]].e0);
        c1 = Pack565(t.four5[red[0]].e1, t.four6[green[0]].e1, t.four5[blue[0]].e1);
        for (int& i : idx) i = 2;  // the colour a third of the way is the one the table aims at
    } else {
        FitEndpoints(red, green, blue, c0, c1, idx);
    }
    // c0 > c1 selects the four-colour mode; equal endpoints need no index but 0.
    if (c0 == c1) {
        for (int& i : idx) i = 0;
    } else if (c0 < c1) {
        std::swap(c0, c1);
        for (int& i : idx) i ^= 1;  // 0 <-> 1, 2 <-> 3
    }
    WriteColourBlock(c0, c1, idx, out);
}

void EncodeInterpolatedAlphaFast(const int alpha[16], BYTE* out) {
    int lo = 255, hi = 0, innerLo = 255, innerHi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = alpha[i] < lo ? alpha[i] : lo;
        hi = alpha[i] > hi ? alpha[i] : hi;
        if (alpha[i] != 0 && alpha[i] != 255) {
            innerLo = alpha[i] < innerLo ? alpha[i] : innerLo;
            innerHi = alpha[i] > innerHi ? alpha[i] : innerHi;
        }
    }
    I4 idx[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    int a0 = hi, a1 = lo;
    // One value (opaque blocks among them): index 0 holds it exactly, and the six-step try cannot beat 0.
    if (lo != hi) {
        F4 values[4];
        for (int q = 0; q < 4; ++q) {
            I4 v;
            std::memcpy(&v, alpha + 4 * q, sizeof v);
            values[q] = __builtin_convertvector(v, F4);
        }
        const float best = AlphaIndices(values, a0, a1, idx);  // eight steps
        if (innerLo <= innerHi) {                              // six steps plus exact 0 and 255
            I4 trial[4];
            if (AlphaIndices(values, innerLo, innerHi, trial) < best) {
                a0 = innerLo;
                a1 = innerHi;
                for (int q = 0; q < 4; ++q) idx[q] = trial[q];
            }
        }
    }
    out[0] = static_cast<BYTE>(a0);
    out[1] = static_cast<BYTE>(a1);
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint64_t>(idx[i >> 2][i & 3]) << (3 * i);
    for (int k = 0; k < 6; ++k) out[2 + k] = static_cast<BYTE>(bits >> (8 * k));
}

}  // namespace ddraw::dxt
