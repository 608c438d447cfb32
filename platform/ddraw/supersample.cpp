// The box filter of supersampled render targets, and the way back for pixels a program writes.
#include "platform/ddraw/supersample.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/ddraw/pixel_layout.h"
#include "platform/host/work_parts.h"

namespace ddraw {

namespace {

// Whole bytes per channel (888, X888, 8888): each byte averages on its own.
bool ByteChannels(const DDPIXELFORMAT& f) {
    if (!IsPlainRgb(f) || (f.dwRGBBitCount != 24 && f.dwRGBBitCount != 32)) return false;
    const DWORD masks[] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask,
                           (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0u};
    for (DWORD m : masks)
        if (m && (std::countr_zero(m) % 8 != 0 || std::popcount(m) != 8)) return false;
    return true;
}

// 32-bit pixels of whole-byte channels: two channels at a time in 16-bit lanes (16 samples of 255 still fit).
// N: the samples a side, fixed so that the loops unroll and vectorise.
template <int N>
void Rows32(const Samples& s, const RECT& r, BYTE* out, LONG outPitch, LONG y0, LONG y1) {
    constexpr int kShift = N == 2 ? 2 : 4;
    // Half the divisor in both lanes makes the shift round to nearest: samples 10, 11, 11, 11 sum
    // to 43, and (43 + 2) >> 2 is 11. The largest lane, 16 * 255 + 8 = 4088, cannot carry into its
    // neighbour.
    constexpr std::uint32_t kHalf = (N * N / 2) * 0x00010001u;
    for (LONG y = y0; y < y1; ++y) {
        // out begins at the rectangle's own corner, so y counts from r.top here, while the sample
        // rows below count from the start of the surface.
        auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y - r.top) * outPitch);
        const BYTE* row = s.bits + static_cast<std::ptrdiff_t>(y) * N * s.pitch;
        const std::uint32_t* lines[N];
        for (int j = 0; j < N; ++j)
            lines[j] = reinterpret_cast<const std::uint32_t*>(row + static_cast<std::ptrdiff_t>(j) * s.pitch);
        for (LONG x = r.left; x < r.right; ++x) {
            std::uint32_t lo = kHalf, hi = kHalf;
            for (int j = 0; j < N; ++j)
                for (int i = 0; i < N; ++i) {
                    const std::uint32_t p = lines[j][static_cast<std::ptrdiff_t>(x) * N + i];
                    lo += p & 0x00FF00FFu;
                    hi += (p >> 8) & 0x00FF00FFu;
                }
            // The shift pushes the upper lane's low bits into the top of the lower lane; the mask
            // drops them before the two halves are joined.
            dst[x - r.left] = ((lo >> kShift) & 0x00FF00FFu) | (((hi >> kShift) & 0x00FF00FFu) << 8);
        }
    }
}

// Any other layout of 8 to 32 bits: channel by channel through the masks (16-bit 565, 555, 1555, 4444 and
// 24-bit 888), or the first sample where the format has no colour channels.
struct Channels {
    DWORD mask[4] = {};
    int shift[4] = {};
    int count = 0;
    explicit Channels(const DDPIXELFORMAT& f) {
        // A count of 0 tells ResolveOne to take the first sample and SpreadChanged to compare
        // whole pixels.
        if (!IsPlainRgb(f)) return;
        const DWORD masks[] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask,
                               (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0u};
        for (DWORD m : masks)
            if (m) {
                mask[count] = m;
                shift[count++] = std::countr_zero(m);
            }
    }
};

DWORD ReadRaw(const BYTE* p, DWORD bytes) {
    DWORD v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

DWORD ResolveOne(const Channels& c, DWORD bytes, const BYTE* block, LONG pitch, int n) {
    // Averaging depths across an edge would yield a depth that no sample has.
    if (c.count == 0) return ReadRaw(block, bytes);
    DWORD sums[4] = {};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const DWORD v =
                ReadRaw(block + static_cast<std::ptrdiff_t>(j) * pitch + static_cast<std::ptrdiff_t>(i) * bytes, bytes);
            for (int k = 0; k < c.count; ++k) sums[k] += (v & c.mask[k]) >> c.shift[k];
        }
    const DWORD count = static_cast<DWORD>(n * n);
    DWORD v = 0;
    // Adding half the count rounds to nearest, the same result as Rows32. For a 5-bit red with
    // samples 31, 31, 0, 0 this is (62 + 2) / 4 = 16. Bits outside the masks come out as 0.
    for (int k = 0; k < c.count; ++k) v |= ((sums[k] + count / 2) / count) << c.shift[k];
    return v;
}

// Address of a pixel's top left sample. At scale 2 with a pitch of 64 and 4 bytes a sample, pixel
// (3, 2) starts at 2 * 2 * 64 + 3 * 2 * 4 = 280.
const BYTE* Block(const Samples& s, DWORD bytes, LONG x, LONG y) {
    return s.bits + static_cast<std::ptrdiff_t>(y) * s.scale * s.pitch +
           static_cast<std::ptrdiff_t>(x) * s.scale * bytes;
}

void RowsAny(const DDPIXELFORMAT& f, const Samples& s, const RECT& r, BYTE* out, LONG outPitch, LONG y0, LONG y1) {
    const Channels c(f);
    const DWORD bytes = BitsPerPixel(f) / 8;
    for (LONG y = y0; y < y1; ++y) {
        BYTE* dst = out + static_cast<std::ptrdiff_t>(y - r.top) * outPitch;
        for (LONG x = r.left; x < r.right; ++x)
            WriteRaw(dst + static_cast<std::ptrdiff_t>(x - r.left) * bytes, bytes,
                     ResolveOne(c, bytes, Block(s, bytes, x, y), s.pitch, s.scale));
    }
}

}  // namespace

void Resolve(const DDPIXELFORMAT& format, const Samples& from, const RECT& rect, BYTE* out, LONG outPitch) {
    const DWORD bits = BitsPerPixel(format);
    // Block formats and unknown ones have 0 bits, and 4-bit ones are not whole bytes; all of these
    // return with out untouched.
    if (bits < 8 || bits > 32 || bits % 8 || rect.left >= rect.right || rect.top >= rect.bottom) return;
    // RunParts takes a plain function and a context pointer, so the arguments travel in this
    // struct. It holds references into this call's frame and must outlive every part.
    struct Job {
        const DDPIXELFORMAT& format;
        const Samples& from;
        const RECT& rect;
        BYTE* out;
        LONG outPitch;
        bool fast;
    } job{format, from, rect, out, outPitch, bits == 32 && ByteChannels(format)};
    constexpr LONG kBlock = 16;  // rows of pixels a part
    auto part = [](void* context, int index) {
        const Job& j = *static_cast<const Job*>(context);
        // Bands cover separate output rows, so parts need no locking between them. 40 rows make 3
        // parts of 16, 16 and 8, the last cut short by min.
        const LONG y0 = j.rect.top + index * kBlock, y1 = std::min(j.rect.bottom, y0 + kBlock);
        if (j.fast && j.from.scale == 2)
            Rows32<2>(j.from, j.rect, j.out, j.outPitch, y0, y1);
        else if (j.fast && j.from.scale == 4)
            Rows32<4>(j.from, j.rect, j.out, j.outPitch, y0, y1);
        else
            RowsAny(j.format, j.from, j.rect, j.out, j.outPitch, y0, y1);
    };
    const LONG rows = rect.bottom - rect.top;
    const long long samples = static_cast<long long>(rect.right - rect.left) * rows * from.scale * from.scale;
    const int parts = static_cast<int>((rows + kBlock - 1) / kBlock);
    // Work below 262144 samples stays on the calling thread. At scale 2, 255 x 256 pixels are
    // 261120 samples and stay, while 256 x 256 reach the limit and are shared out.
    if (samples < (1 << 18)) {
        for (int i = 0; i < parts; ++i) part(&job, i);
        return;
    }
    host::RunParts(part, &job, parts);
}

void SpreadChanged(const DDPIXELFORMAT& format, BYTE* samples, LONG samplePitch, int scale, const RECT& rect,
                   const BYTE* picture, LONG picturePitch) {
    const DWORD bits = BitsPerPixel(format);
    if (bits < 8 || bits > 32 || bits % 8) return;
    const DWORD bytes = bits / 8;
    const Channels c(format);
    DWORD compared = c.count ? 0u : ~0u;  // bits outside the channels (X of X888) are not compared
    // Rows32 averages the X byte as well while ResolveOne leaves it 0, so comparing it would mark
    // untouched pixels as changed.
    for (int k = 0; k < c.count; ++k) compared |= c.mask[k];
    const Samples s{samples, samplePitch, scale};
    for (LONG y = rect.top; y < rect.bottom; ++y)
        for (LONG x = rect.left; x < rect.right; ++x) {
            // picture is addressed from its own origin, not from the rectangle's corner as out is
            // in Resolve.
            const DWORD mine = ReadRaw(
                picture + static_cast<std::ptrdiff_t>(y) * picturePitch + static_cast<std::ptrdiff_t>(x) * bytes,
                bytes);
            BYTE* block = const_cast<BYTE*>(Block(s, bytes, x, y));
            // An equal pixel keeps its separate samples, and with them its smoothed edges. This
            // depends on ResolveOne rounding exactly as Resolve did; any difference would flatten
            // pixels the program never touched.
            if (((ResolveOne(c, bytes, block, samplePitch, scale) ^ mine) & compared) == 0) continue;
            for (int j = 0; j < scale; ++j)
                for (int i = 0; i < scale; ++i)
                    WriteRaw(
                        block + static_cast<std::ptrdiff_t>(j) * samplePitch + static_cast<std::ptrdiff_t>(i) * bytes,
                        bytes, mine);
        }
}

}  // namespace ddraw
