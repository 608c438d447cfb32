// Block compressor: colour endpoints from the principal axis of the block, refined by least squares on
// the chosen indices; flat blocks use endpoint pairs precomputed to hit each 8-bit value best.
#include "platform/api/dxt_codec.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/api/ddraw.h"
#include "platform/ddraw/dxt_internal.h"
#include "platform/ddraw/pixel_layout.h"

namespace ddraw {

namespace dxt {

// Encodes 4x4 blocks in the DXT formats and as single channels, and decodes them again.
// CompressDXT gathers each block, writes the alpha half where the format has one, then the colour
// half. Careful colour encoding picks endpoints, improves them, and orders them last, because
// their order tells a DXT1 decoder which mode to use. Encoder and decoder build palettes with the
// same functions, so the error measured is the error decoded. The tables here are built once, on
// first use, and give the best endpoint pair for each 8-bit value of a one-colour block.
const FlatTables& Flat() {
    static const FlatTables tables = [] {
        FlatTables t{};
        auto build = [](FlatEntry* out, int levels, bool four) {
            for (int v = 0; v < 256; ++v) {
                int best = 1 << 30;
                for (int e0 = 0; e0 < levels; ++e0)
                    for (int e1 = 0; e1 < levels; ++e1) {
                        const int x0 = levels == 32 ? Expand5(e0) : Expand6(e0);
                        const int x1 = levels == 32 ? Expand5(e1) : Expand6(e1);
                        // This is palette entry 2 of the chosen mode, the one the tables aim at.
                        // The pairs include e0 == e1, so values an endpoint hits exactly are
                        // covered too.
                        const int value = four ? (2 * x0 + x1) / 3 : (x0 + x1) / 2;
                        // Prefer pairs close together: a decoder rounding differently lands nearby.
                        const int err = std::abs(value - v) * 1000 + std::abs(x0 - x1);
                        // A value off by one costs 1000 while the spread adds at most 255, so
                        // closeness only decides between pairs with equal value error.
                        if (err < best) {
                            best = err;
                            out[v] = FlatEntry{static_cast<std::uint8_t>(e0), static_cast<std::uint8_t>(e1)};
                        }
                    }
            }
        };
        build(t.four5, 32, true);
        build(t.four6, 64, true);
        build(t.three5, 32, false);
        build(t.three6, 64, false);
        return t;
    }();
    return tables;
}

// Endpoints go out low byte first, then two bits per pixel with pixel 0 lowest: index 3 at pixel 1
// sets 0x0C in the first index byte.
void WriteColourBlock(int c0, int c1, const int idx[16], BYTE* out) {
    out[0] = static_cast<BYTE>(c0 & 0xFF);
    out[1] = static_cast<BYTE>(c0 >> 8);
    out[2] = static_cast<BYTE>(c1 & 0xFF);
    out[3] = static_cast<BYTE>(c1 >> 8);
    std::uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint32_t>(idx[i] & 3) << (2 * i);
    for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<BYTE>(bits >> (8 * k));
}

// The order of the endpoints selects the mode. With (70, 0) entries 2 to 7 fall evenly from 60 to
// 10; with (0, 50) entries 2 to 5 are 10, 20, 30, 40, followed by fixed 0 and 255. Equal endpoints
// take the second branch.
void AlphaPalette(int a0, int a1, int pal[8]) {
    pal[0] = a0;
    pal[1] = a1;
    if (a0 > a1) {
        for (int i = 2; i < 8; ++i) pal[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
    } else {
        for (int i = 2; i < 6; ++i) pal[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
}

}  // namespace dxt

namespace {

constexpr int kOpaqueAlpha = 128;  // DXT1 with alpha: pixels below this take the transparent index

using namespace dxt;

struct Pixel {
    int r, g, b, a;
};

void Unpack565(int c, int rgb[3]) {
    rgb[0] = Expand5((c >> 11) & 31);
    rgb[1] = Expand6((c >> 5) & 63);
    rgb[2] = Expand5(c & 31);
}

// Palette of a colour block as the decoder builds it.
void ColourPalette(int c0, int c1, bool fourColours, int pal[4][3]) {
    Unpack565(c0, pal[0]);
    Unpack565(c1, pal[1]);
    for (int k = 0; k < 3; ++k) {
        if (fourColours) {
            // Integer division truncates: for endpoint values 255 and 0 the two entries are 170
            // and 85.
            pal[2][k] = (2 * pal[0][k] + pal[1][k]) / 3;
            pal[3][k] = (pal[0][k] + 2 * pal[1][k]) / 3;
        } else {
            pal[2][k] = (pal[0][k] + pal[1][k]) / 2;
            // Entry 3 is black here; its transparency is applied by DecompressDXTBlock, not by the
            // palette.
            pal[3][k] = 0;
        }
    }
}

// Rounds to the nearest level: 128 gives 128 * 31 / 255 = 15.6, hence 16. The clamp keeps the
// result within its bit field.
int Quantize5(float v) { return std::clamp(static_cast<int>(std::lround(v * 31.0f / 255.0f)), 0, 31); }
int Quantize6(float v) { return std::clamp(static_cast<int>(std::lround(v * 63.0f / 255.0f)), 0, 63); }
int Quantize565(const float c[3]) { return Pack565(Quantize5(c[0]), Quantize6(c[1]), Quantize5(c[2])); }

// Chooses indices for the used pixels; returns the summed squared error.
long AssignIndices(const Pixel* px, const bool* used, int c0, int c1, bool fourColours, int idx[16]) {
    int pal[4][3];
    ColourPalette(c0, c1, fourColours, pal);
    // In three-colour mode index 3 is the transparent entry, so used pixels may choose only from 0
    // to 2.
    const int choices = fourColours ? 4 : 3;
    long total = 0;
    for (int i = 0; i < 16; ++i) {
        if (!used[i]) {
            // Unused pixels become transparent and add nothing to the error.
            idx[i] = 3;
            continue;
        }
        long best = -1;
        for (int k = 0; k < choices; ++k) {
            const long dr = px[i].r - pal[k][0], dg = px[i].g - pal[k][1], db = px[i].b - pal[k][2];
            const long e = dr * dr + dg * dg + db * db;
            // Ties keep the lowest index, so equal endpoints put all used pixels on index 0.
            if (best < 0 || e < best) {
                best = e;
                idx[i] = k;
            }
        }
        // The sum cannot exceed 16 * 3 * 255 * 255 = 3121200, which fits a 32-bit long.
        total += best;
    }
    return total;
}

// Endpoints minimising the squared error for fixed indices; false when the system is degenerate.
bool LeastSquares(const Pixel* px, const bool* used, const int idx[16], bool fourColours, float a[3], float b[3]) {
    // Weight of endpoint b for each index; endpoint a gets the rest. Index 2 weighs 1/3 because
    // ColourPalette builds it as (2 * first + second) / 3.
    static constexpr float kFour[4] = {0.0f, 1.0f, 1.0f / 3.0f, 2.0f / 3.0f};
    static constexpr float kThree[4] = {0.0f, 1.0f, 0.5f, 0.0f};
    // Sums of the normal equations: aa, ab and bb form the symmetric 2x2 matrix shared by the
    // channels, ax and bx the right-hand sides per channel.
    float aa = 0, ab = 0, bb = 0, ax[3] = {0, 0, 0}, bx[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        if (!used[i]) continue;
        const float t = fourColours ? kFour[idx[i]] : kThree[idx[i]];
        const float s = 1.0f - t;
        aa += s * s;
        ab += s * t;
        bb += t * t;
        const float x[3] = {static_cast<float>(px[i].r), static_cast<float>(px[i].g), static_cast<float>(px[i].b)};
        for (int k = 0; k < 3; ++k) {
            ax[k] += s * x[k];
            bx[k] += t * x[k];
        }
    }
    const float det = aa * bb - ab * ab;
    // With all used pixels on index 0, ab and bb are zero and so is det: nothing then determines
    // b, and dividing would fail.
    if (std::fabs(det) < 1e-6f) return false;
    for (int k = 0; k < 3; ++k) {
        // The unconstrained solution can lie outside the 8-bit range.
        a[k] = std::clamp((bb * ax[k] - ab * bx[k]) / det, 0.0f, 255.0f);
        b[k] = std::clamp((aa * bx[k] - ab * ax[k]) / det, 0.0f, 255.0f);
    }
    return true;
}

// Principal axis of the used colours by power iteration on their covariance.
void PrincipalAxis(const Pixel* px, const bool used[16], int usedCount, float axis[3]) {
    float mean[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
        if (used[i]) {
            mean[0] += px[i].r;
            mean[1] += px[i].g;
            mean[2] += px[i].b;
        }
    // usedCount must not be zero; EncodeColour returns before this point when no pixel is used.
    for (float& m : mean) m /= static_cast<float>(usedCount);
    // Upper triangle of the symmetric matrix, in the order rr, rg, rb, gg, gb, bb. It is not
    // divided by the count, since only the direction of the axis matters.
    float cov[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        if (!used[i]) continue;
        const float d[3] = {px[i].r - mean[0], px[i].g - mean[1], px[i].b - mean[2]};
        cov[0] += d[0] * d[0];
        cov[1] += d[0] * d[1];
        cov[2] += d[0] * d[2];
        cov[3] += d[1] * d[1];
        cov[4] += d[1] * d[2];
        cov[5] += d[2] * d[2];
    }
    StartAxis(cov, axis);
    for (int it = 0; it < 8; ++it) {
        const float n[3] = {cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2],
                            cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2],
                            cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2]};
        // Dividing by the largest component keeps the numbers from growing over the iterations;
        // unit length is not needed, because the projections are only compared with each other.
        const float len = std::max({std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2])});
        // A product near zero has no usable direction, so the last axis is kept rather than
        // divided by almost nothing.
        if (len < 1e-12f) break;
        for (int k = 0; k < 3; ++k) axis[k] = n[k] / len;
    }
}

// Endpoints from the extremes along the principal axis, improved by least squares while that lowers the
// error. Returns the error of the endpoints and indices kept.
long FitEndpoints(const Pixel* px, const bool used[16], int usedCount, int first, bool fourColours, int& c0, int& c1,
                  int idx[16]) {
    float axis[3];
    PrincipalAxis(px, used, usedCount, axis);
    float lo = 1e30f, hi = -1e30f;
    // Both start at a used pixel, so they index a valid colour whatever the projections turn out
    // to be.
    int loI = first, hiI = first;
    for (int i = 0; i < 16; ++i) {
        if (!used[i]) continue;
        // The mean is not subtracted: it would shift all projections equally and leave their order
        // unchanged.
        const float p = px[i].r * axis[0] + px[i].g * axis[1] + px[i].b * axis[2];
        if (p < lo) lo = p, loI = i;
        if (p > hi) hi = p, hiI = i;
    }
    // The endpoints start as the actual colours of the two extreme pixels, not as points on the
    // axis.
    float a[3] = {static_cast<float>(px[hiI].r), static_cast<float>(px[hiI].g), static_cast<float>(px[hiI].b)};
    float b[3] = {static_cast<float>(px[loI].r), static_cast<float>(px[loI].g), static_cast<float>(px[loI].b)};

    long bestErr = -1;
    int trial[16];
    for (int pass = 0; pass < 4; ++pass) {
        const int q0 = Quantize565(a), q1 = Quantize565(b);
        const long err = AssignIndices(px, used, q0, q1, fourColours, trial);
        // The first pass is accepted whatever its error, so c0, c1 and idx are set on return.
        if (bestErr < 0 || err < bestErr) {
            bestErr = err;
            c0 = q0;
            c1 = q1;
            std::memcpy(idx, trial, sizeof trial);
        } else {
            break;
        }
        // LeastSquares replaces a and b for the next pass, using the indices just accepted. An
        // exact fit or a degenerate system ends the search.
        if (err == 0 || !LeastSquares(px, used, trial, fourColours, a, b)) break;
    }
    return bestErr;
}

// Rounding to 5:6:5 loses what least squares found; one greedy pass of single steps on each channel of each
// endpoint wins part of it back (further passes cost much and gain little).
void RefineEndpoints(const Pixel* px, const bool used[16], bool fourColours, long bestErr, int& c0, int& c1,
                     int idx[16]) {
    // One level of red, green and blue in a packed 5:6:5 value, with the highest level of each
    // below.
    static constexpr int kStep[3] = {1 << 11, 1 << 5, 1};
    static constexpr int kMax[3] = {31, 63, 31};
    int trial[16];
    for (int round = 0; round < 1 && bestErr > 0; ++round) {
        bool improved = false;
        for (int e = 0; e < 2; ++e)
            for (int ch = 0; ch < 3; ++ch)
                for (int dir = -1; dir <= 1; dir += 2) {
                    // A reference, so an accepted step changes the caller's endpoint at once and
                    // the following trials build on it.
                    int& c = e == 0 ? c0 : c1;
                    const int level = (c / kStep[ch]) % (kMax[ch] + 1);
                    // A step beyond the range would carry or borrow into the neighbouring channel:
                    // raising green from 63 would add one to red and clear green.
                    if (level + dir < 0 || level + dir > kMax[ch]) continue;
                    const int candidate = c + dir * kStep[ch];
                    const long err = e == 0 ? AssignIndices(px, used, candidate, c1, fourColours, trial)
                                            : AssignIndices(px, used, c0, candidate, fourColours, trial);
                    if (err < bestErr) {
                        bestErr = err;
                        c = candidate;
                        std::memcpy(idx, trial, sizeof trial);
                        improved = true;
                    }
                }
        if (!improved) break;
    }
}

// Orders the endpoints for the mode: c0 > c1 selects four colours, c0 <= c1 three.
void OrderEndpoints(bool fourColours, int& c0, int& c1, int idx[16]) {
    if (fourColours) {
        // Equal endpoints cannot satisfy c0 > c1, and DXT1 then decodes in three-colour mode,
        // where index 3 is transparent. All four entries hold the same colour anyway, so index 0
        // loses nothing.
        if (c0 == c1) {
            std::fill(idx, idx + 16, 0);
        } else if (c0 < c1) {
            std::swap(c0, c1);
            // Swapping the endpoints exchanges entries 0 with 1 and 2 with 3, so the indices
            // follow to keep the same colours.
            for (int k = 0; k < 16; ++k) idx[k] = (idx[k] == 0) ? 1 : (idx[k] == 1) ? 0 : (idx[k] == 2) ? 3 : 2;
        }
    } else if (c0 > c1) {
        std::swap(c0, c1);
        // The midpoint is the same either way round and index 3 stays transparent, so only 0 and 1
        // trade places.
        for (int k = 0; k < 16; ++k) idx[k] = (idx[k] == 0) ? 1 : (idx[k] == 1) ? 0 : idx[k];
    }
}

// Colour half of a block. `punchThrough`: DXT1 with alpha, where transparent pixels take index 3 of
// the three-colour mode.
void EncodeColour(const Pixel* px, bool punchThrough, BYTE* out) {
    bool used[16];
    int usedCount = 0;
    for (int i = 0; i < 16; ++i) {
        // Alpha 128 counts as opaque and 127 as transparent; without punchThrough all 16 pixels
        // are used.
        used[i] = !punchThrough || px[i].a >= kOpaqueAlpha;
        usedCount += used[i];
    }
    int idx[16];
    // Equal zero endpoints select three-colour mode in DXT1, so index 3 throughout makes the block
    // transparent. Returning here also guarantees that the search for the first used pixel ends.
    if (usedCount == 0) {
        std::fill(idx, idx + 16, 3);
        WriteColourBlock(0, 0, idx, out);
        return;
    }
    // A single transparent pixel forces three-colour mode, since four-colour mode has no index for
    // it.
    const bool fourColours = usedCount == 16;

    int c0 = 0, c1 = 0;
    bool flat = true;
    int first = 0;
    while (!used[first]) ++first;
    for (int i = 0; i < 16; ++i)
        if (used[i] && (px[i].r != px[first].r || px[i].g != px[first].g || px[i].b != px[first].b)) flat = false;

    if (flat) {
        const FlatTables& t = Flat();
        const FlatEntry r = fourColours ? t.four5[px[first].r] : t.three5[px[first].r];
        const FlatEntry g = fourColours ? t.four6[px[first].g] : t.three6[px[first].g];
        const FlatEntry b = fourColours ? t.four5[px[first].b] : t.three5[px[first].b];
        // The tables choose each channel separately, so the packed pair may come out in either
        // order; OrderEndpoints settles that afterwards.
        c0 = Pack565(r.e0, g.e0, b.e0);
        c1 = Pack565(r.e1, g.e1, b.e1);
        AssignIndices(px, used, c0, c1, fourColours, idx);
    } else {
        const long bestErr = FitEndpoints(px, used, usedCount, first, fourColours, c0, c1, idx);
        RefineEndpoints(px, used, fourColours, bestErr, c0, c1, idx);
    }
    OrderEndpoints(fourColours, c0, c1, idx);
    WriteColourBlock(c0, c1, idx, out);
}

// Summed squared error of the values against the block palette of (a0, a1), and the indices.
long ChannelIndices(const int values[16], int a0, int a1, int idx[16]) {
    int pal[8];
    AlphaPalette(a0, a1, pal);
    long total = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 1 << 30;
        for (int k = 0; k < 8; ++k) {
            const int d = std::abs(values[i] - pal[k]);
            // Ties keep the lower index, so a value equal to a0 gets index 0.
            if (d < best) best = d, idx[i] = k;
        }
        total += static_cast<long>(best) * best;
    }
    return total;
}

long AlphaIndices(const Pixel* px, int a0, int a1, int idx[16]) {
    int values[16];
    for (int i = 0; i < 16; ++i) values[i] = px[i].a;
    return ChannelIndices(values, a0, a1, idx);
}

// Tries the full range in eight steps and the range without 0 and 255 in six, and keeps the
// smaller error. For alphas 0, 100, 104 and 255 the six-step pair (100, 104) is exact, while eight
// steps across 0 to 255 lie about 36 apart.
void EncodeInterpolatedAlpha(const Pixel* px, BYTE* out) {
    int lo = 255, hi = 0, innerLo = 255, innerHi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = std::min(lo, px[i].a);
        hi = std::max(hi, px[i].a);
        if (px[i].a != 0 && px[i].a != 255) {
            innerLo = std::min(innerLo, px[i].a);
            innerHi = std::max(innerHi, px[i].a);
        }
    }
    int idx[16], trial[16];
    int a0 = hi, a1 = lo;
    long best = AlphaIndices(px, a0, a1, idx);  // eight steps (or one value when hi == lo)
    // The inner range stays inverted when all alphas are 0 or 255, and the first fit is already
    // exact then.
    if (innerLo <= innerHi) {                   // six steps plus exact 0 and 255
        const long err = AlphaIndices(px, innerLo, innerHi, trial);
        if (err < best) {
            best = err;
            a0 = innerLo;
            a1 = innerHi;
            std::memcpy(idx, trial, sizeof idx);
        }
    }
    out[0] = static_cast<BYTE>(a0);
    out[1] = static_cast<BYTE>(a1);
    std::uint64_t bits = 0;
    // Sixteen 3-bit indices fill 48 bits, written out as six bytes below.
    for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint64_t>(idx[i]) << (3 * i);
    for (int k = 0; k < 6; ++k) out[2 + k] = static_cast<BYTE>(bits >> (8 * k));
}

void EncodeExplicitAlpha(const Pixel* px, BYTE* out) {
    std::uint64_t bits = 0;
    // Rounds to the nearest of 16 levels: alpha 128 gives (1920 + 127) / 255 = 8, which decodes to
    // 8 * 17 = 136.
    for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint64_t>((px[i].a * 15 + 127) / 255) << (4 * i);
    for (int k = 0; k < 8; ++k) out[k] = static_cast<BYTE>(bits >> (8 * k));
}

std::array<int, 16> Alphas(const Pixel* px) {
    std::array<int, 16> a;
    for (int i = 0; i < 16; ++i) a[static_cast<std::size_t>(i)] = px[i].a;
    return a;
}

// DXT1 with alpha: pixels the three-colour mode must leave transparent.
bool AnyTransparent(const Pixel* px) {
    for (int i = 0; i < 16; ++i)
        if (px[i].a < kOpaqueAlpha) return true;
    return false;
}

// Relaxed access is enough because no other data is published through this value. CompressDXT does
// not read it; its mode comes as a parameter.
std::atomic<DXTMode> g_bltMode{DXTMode::Careful};

}  // namespace

void SetDXTCompression(DXTMode mode) { g_bltMode.store(mode, std::memory_order_relaxed); }
DXTMode DXTCompression() { return g_bltMode.load(std::memory_order_relaxed); }

// Expects four bytes per source pixel in the order blue, green, red, alpha. A format without a
// block size, a null pointer or an empty size writes nothing.
void CompressDXT(DWORD fourCC, const BYTE* src, LONG srcPitch, DWORD width, DWORD height, bool hasAlpha, BYTE* dst,
                 LONG dstPitch, DXTMode mode) {
    const DWORD blockBytes = DXTBlockBytes(fourCC);
    if (blockBytes == 0 || src == nullptr || dst == nullptr || width == 0 || height == 0) return;
    const bool premultiply = hasAlpha && (fourCC == FOURCC_DXT2 || fourCC == FOURCC_DXT4);
    // Partial blocks count as whole ones: a width of 5 gives two.
    const DWORD blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    for (DWORD by = 0; by < blocksHigh; ++by) {
        // The signed cast lets a negative pitch step upwards through memory.
        BYTE* outRow = dst + static_cast<std::ptrdiff_t>(by) * dstPitch;
        for (DWORD bx = 0; bx < blocksWide; ++bx) {
            Pixel px[16];
            for (int y = 0; y < 4; ++y) {
                // Rows and columns past the edge repeat the last one, so padding brings no foreign
                // colours into the fit. With width 5, the second block reads column 4 four times.
                const DWORD sy = std::min(by * 4 + y, height - 1);
                const BYTE* row = src + static_cast<std::ptrdiff_t>(sy) * srcPitch;
                for (int x = 0; x < 4; ++x) {
                    const BYTE* p = row + 4 * std::min(bx * 4 + x, width - 1);
                    Pixel& q = px[y * 4 + x];
                    q = Pixel{p[2], p[1], p[0], hasAlpha ? p[3] : 255};
                    if (premultiply) {
                        // Adding 127 rounds the division: 200 at alpha 128 becomes 25727 / 255 =
                        // 100.
                        q.r = (q.r * q.a + 127) / 255;
                        q.g = (q.g * q.a + 127) / 255;
                        q.b = (q.b * q.a + 127) / 255;
                    }
                }
            }
            BYTE* out = outRow + bx * blockBytes;
            if (fourCC != FOURCC_DXT1) {
                if (fourCC == FOURCC_DXT2 || fourCC == FOURCC_DXT3)
                    EncodeExplicitAlpha(px, out);
                else if (mode == DXTMode::Fast)
                    EncodeInterpolatedAlphaFast(Alphas(px).data(), out);
                else
                    EncodeInterpolatedAlpha(px, out);
                // The alpha half takes the first 8 bytes; the colour half follows it.
                out += 8;
            }
            const bool punchThrough = fourCC == FOURCC_DXT1 && hasAlpha;
            // The fast colour encoder is not given alpha, so a DXT1 block with transparent pixels
            // goes to EncodeColour even in fast mode.
            if (mode == DXTMode::Fast && !(punchThrough && AnyTransparent(px))) {
                int red[16], green[16], blue[16];
                for (int i = 0; i < 16; ++i) red[i] = px[i].r, green[i] = px[i].g, blue[i] = px[i].b;
                EncodeColourFast(red, green, blue, out);
            } else {
                EncodeColour(px, punchThrough, out);
            }
        }
    }
}

namespace {

// The weight of endpoint 1 in palette entry k of either mode; entries 6 and 7 of the six-step mode are the
// fixed 0 and 255 (weight below 0: no endpoint).
float EndpointWeight(bool eight, int k) {
    if (k == 0) return 0.0f;
    if (k == 1) return 1.0f;
    // Matches AlphaPalette: entry 2 is (6 * a0 + a1) / 7, so endpoint 1 weighs 1/7.
    if (eight) return static_cast<float>(k - 1) / 7.0f;
    return k < 6 ? static_cast<float>(k - 1) / 5.0f : -1.0f;
}

// An error of -1 means no pair has been tried yet; otherwise the indices and the error belong to
// exactly this a0 and a1.
struct ChannelFit {
    long error = -1;
    int a0 = 0, a1 = 0;
    int idx[16] = {};
};

// Scores a pair and keeps it only when strictly better. Clamping can make the two endpoints equal
// and so change the mode, but ChannelIndices scores the clamped pair, so the stored error still
// matches what will be decoded.
void Consider(const int values[16], int a0, int a1, ChannelFit& best) {
    a0 = std::clamp(a0, 0, 255);
    a1 = std::clamp(a1, 0, 255);
    int idx[16];
    const long error = ChannelIndices(values, a0, a1, idx);
    if (best.error < 0 || error < best.error) {
        best.error = error;
        best.a0 = a0;
        best.a1 = a1;
        std::memcpy(best.idx, idx, sizeof idx);
    }
}

// One mode: endpoints around (hi, lo) for the eight-step mode (a0 > a1) or (lo, hi) for the six-step one, then
// least squares on the indices found while that helps.
void FitChannelMode(const int values[16], bool eight, int lo, int hi, ChannelFit& best) {
    ChannelFit fit;
    for (int d0 = -2; d0 <= 2; ++d0)
        for (int d1 = -2; d1 <= 2; ++d1) {
            const int a0 = (eight ? hi : lo) + d0, a1 = (eight ? lo : hi) + d1;
            // Offsets that would reverse the order are skipped, as they would select the other
            // mode.
            if (eight ? a0 > a1 : a0 <= a1) Consider(values, a0, a1, fit);
        }
    for (int pass = 0; pass < 3 && fit.error > 0; ++pass) {
        float aa = 0, ab = 0, bb = 0, ax = 0, bx = 0;
        for (int i = 0; i < 16; ++i) {
            const float t = EndpointWeight(eight, fit.idx[i]);
            // Pixels on the fixed 0 or 255 do not depend on the endpoints and would only distort
            // the solution.
            if (t < 0.0f) continue;
            const float s = 1.0f - t;
            aa += s * s, ab += s * t, bb += t * t, ax += s * values[i], bx += t * values[i];
        }
        const float det = aa * bb - ab * ab;
        // Happens for example when all weighted pixels sit on one endpoint.
        if (std::fabs(det) < 1e-6f) break;
        const int a0 = static_cast<int>(std::lround((bb * ax - ab * bx) / det));
        const int a1 = static_cast<int>(std::lround((aa * bx - ab * ax) / det));
        const long before = fit.error;
        // The solution ignores the integer rounding inside the palette, so the neighbours of the
        // rounded pair are tried as well.
        for (int d0 = -1; d0 <= 1; ++d0)
            for (int d1 = -1; d1 <= 1; ++d1) {
                const int c0 = std::clamp(a0 + d0, 0, 255), c1 = std::clamp(a1 + d1, 0, 255);
                if (eight ? c0 > c1 : c0 <= c1) Consider(values, c0, c1, fit);
            }
        // Without an improvement the indices are unchanged, and another pass would compute the
        // same solution.
        if (fit.error >= before) break;
    }
    // The strict comparison lets the mode tried first win a tie.
    if (fit.error >= 0 && (best.error < 0 || fit.error < best.error)) best = fit;
}

}  // namespace

void CompressChannelBlock(const BYTE values[16], BYTE* block) {
    int v[16];
    int lo = 255, hi = 0, innerLo = 255, innerHi = 0;
    for (int i = 0; i < 16; ++i) {
        v[i] = values[i];
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
        if (v[i] != 0 && v[i] != 255) innerLo = std::min(innerLo, v[i]), innerHi = std::max(innerHi, v[i]);
    }
    ChannelFit best;
    if (lo == hi) {
        Consider(v, hi, lo, best);  // one value, held exactly by index 0
    } else {
        FitChannelMode(v, true, lo, hi, best);
        // Six steps are tried only when eight left an error. Their endpoints need to span just the
        // inner values, since 0 and 255 have entries of their own.
        if (best.error > 0)
            FitChannelMode(v, false, innerLo <= innerHi ? innerLo : lo, innerLo <= innerHi ? innerHi : hi, best);
    }
    block[0] = static_cast<BYTE>(best.a0);
    block[1] = static_cast<BYTE>(best.a1);
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint64_t>(best.idx[i]) << (3 * i);
    for (int k = 0; k < 6; ++k) block[2 + k] = static_cast<BYTE>(bits >> (8 * k));
}

// Reverses CompressChannelBlock: the endpoint order selects the mode in AlphaPalette, and each
// pixel takes three bits, lowest first.
void DecompressChannelBlock(const BYTE* block, BYTE values[16]) {
    int pal[8];
    AlphaPalette(block[0], block[1], pal);
    std::uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits |= static_cast<std::uint64_t>(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i) values[i] = static_cast<BYTE>(pal[(bits >> (3 * i)) & 7]);
}

// Writes 16 pixels of four bytes, blue first and alpha last. Colours of DXT2 and DXT4 come out
// still multiplied by alpha.
void DecompressDXTBlock(DWORD fourCC, const BYTE* block, BYTE* pixels) {
    const bool dxt1 = fourCC == FOURCC_DXT1;
    const BYTE* colour = dxt1 ? block : block + 8;
    const int c0 = colour[0] | (colour[1] << 8), c1 = colour[2] | (colour[3] << 8);
    // Only DXT1 reads a mode from the endpoint order; the other formats use four colours whatever
    // the order.
    const bool fourColours = !dxt1 || c0 > c1;
    int pal[4][3];
    ColourPalette(c0, c1, fourColours, pal);
    // The last byte is widened to unsigned first, because shifting it by 24 as an int could reach
    // the sign bit.
    const std::uint32_t bits =
        colour[4] | (colour[5] << 8) | (colour[6] << 16) | (static_cast<std::uint32_t>(colour[7]) << 24);
    int alpha[16];
    if (dxt1) {
        for (int i = 0; i < 16; ++i) alpha[i] = (!fourColours && ((bits >> (2 * i)) & 3) == 3) ? 0 : 255;
    } else if (fourCC == FOURCC_DXT2 || fourCC == FOURCC_DXT3) {
        // Even pixels sit in the low half of each byte. Multiplying by 17 spreads 0 to 15 over the
        // full range, since 15 * 17 = 255.
        for (int i = 0; i < 16; ++i) alpha[i] = ((block[i / 2] >> (4 * (i & 1))) & 15) * 17;
    } else {
        int apal[8];
        AlphaPalette(block[0], block[1], apal);
        std::uint64_t abits = 0;
        for (int k = 0; k < 6; ++k) abits |= static_cast<std::uint64_t>(block[2 + k]) << (8 * k);
        for (int i = 0; i < 16; ++i) alpha[i] = apal[(abits >> (3 * i)) & 7];
    }
    for (int i = 0; i < 16; ++i) {
        const int k = (bits >> (2 * i)) & 3;
        pixels[4 * i + 0] = static_cast<BYTE>(pal[k][2]);
        pixels[4 * i + 1] = static_cast<BYTE>(pal[k][1]);
        pixels[4 * i + 2] = static_cast<BYTE>(pal[k][0]);
        pixels[4 * i + 3] = static_cast<BYTE>(alpha[i]);
    }
}

}  // namespace ddraw
