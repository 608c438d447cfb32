// Clearing the target and depth buffer inside the viewport (or rectangles clipped to it).
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/raster/raster_internal.h"

namespace raster {
using detail::Box;
using detail::ClearJob;
namespace {

// Scales an 8-bit value to the width of the mask's lowest run of ones and moves it into place;
// adding 127 before dividing by 255 rounds to nearest. Value 128 with mask 0x07E0 has shift 5 and
// 6 bits, so (128 * 63 + 127) / 255 = 32, giving 0x0400. An empty mask returns early, because its
// shift would be 32.
uint32_t Channel(DWORD value, DWORD mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::countr_one(mask >> shift);
    // Held in 64 bits, so that value * max cannot overflow for wide masks.
    const uint64_t max = (bits >= 32) ? 0xFFFFFFFFull : ((1ull << bits) - 1);
    return static_cast<uint32_t>((value * max + 127) / 255) << shift;
}

// Without any colour mask, two-byte pixels are taken as 565 and other sizes as 8 bits a channel.
// Colour 0xFFFF8000 in 565 becomes 0xF800 | 0x0400 = 0xFC00.
uint32_t PackColour(const DDPIXELFORMAT& f, D3DCOLOR colour, int bytes) {
    DWORD r = f.dwRBitMask, g = f.dwGBitMask, b = f.dwBBitMask;
    if (r == 0 && g == 0 && b == 0) {
        r = bytes == 2 ? 0xF800 : 0xFF0000;
        g = bytes == 2 ? 0x07E0 : 0x00FF00;
        b = bytes == 2 ? 0x001F : 0x0000FF;
    }
    const DWORD a = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
    return Channel((colour >> 16) & 255, r) | Channel((colour >> 8) & 255, g) | Channel(colour & 255, b) |
           Channel((colour >> 24) & 255, a);
}

}  // namespace

namespace detail {

void ClearJob::ColourRows(long y0, long y1) const {
    for (long y = y0; y < y1; ++y) {
        uint8_t* row = colour->bits + y * colour->pitch;
        if (colourBytes == 3) {
            // Low byte first, and exactly three bytes per pixel, so the pixel right of the box
            // keeps its first byte.
            const uint8_t bytes[3] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                                      static_cast<uint8_t>(packed >> 16)};
            for (long x = box.x0; x < box.x1; ++x) std::memcpy(row + 3 * x, bytes, 3);
        } else if (colourBytes == 4) {
            std::fill(reinterpret_cast<uint32_t*>(row) + box.x0, reinterpret_cast<uint32_t*>(row) + box.x1, packed);
        } else {
            std::fill(reinterpret_cast<uint16_t*>(row) + box.x0, reinterpret_cast<uint16_t*>(row) + box.x1,
                      static_cast<uint16_t>(packed));
        }
    }
}

void ClearJob::DepthRows(long y0, long y1) const {
    const DWORD depthBits = depth->format.dwZBufferBitDepth;
    for (long y = y0; y < y1; ++y) {
        uint8_t* row = depth->bits + y * depth->pitch;
        if (depthBits == 16) {
            // A 16-bit word is treated as depth alone, so a stencil-only clear has nothing to
            // write in any row.
            if (!(flags & D3DCLEAR_ZBUFFER)) break;
            std::fill(reinterpret_cast<uint16_t*>(row) + box.x0, reinterpret_cast<uint16_t*>(row) + box.x1, depth16);
        } else if (depthBits == 24 || depthBits == 32) {
            uint32_t* p = reinterpret_cast<uint32_t*>(row);
            for (long x = box.x0; x < box.x1; ++x) {
                uint32_t v = p[x];
                // Each flag replaces its own bits and keeps the rest. With zMask 0x00FFFFFF and
                // stencilValue 0x05000000, a stencil-only clear turns 0x12345678 into 0x05345678.
                if (flags & D3DCLEAR_ZBUFFER) v = (v & ~zMask) | zValue;
                if (flags & D3DCLEAR_STENCIL) v = (v & zMask) | stencilValue;
                p[x] = v;
            }
        }
    }
}

// Row callback with the job as its context. The range is cut to the box, so a caller may pass rows
// that reach past it, and a range wholly outside does nothing.
void ClearJob::Rows(void* context, int first, int end) {
    const ClearJob& job = *static_cast<const ClearJob*>(context);
    const long y0 = std::max<long>(first, job.box.y0), y1 = std::min<long>(end, job.box.y1);
    if (y0 >= y1) return;
    if (job.colour) job.ColourRows(y0, y1);
    if (job.depth) job.DepthRows(y0, y1);
}

}  // namespace detail

HRESULT Rasterizer::Clear(const RenderTarget& target, const D3DVIEWPORT7& viewport, DWORD rectCount,
                          const D3DRECT* rects, DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil) {
    Flush();  // held draws come before the clear
    const SurfaceView& c = target.colour;
    if (c.bits == nullptr) return DDERR_INVALIDPARAMS;
    const long long s = target.scale;  // rectangles in pixels, the views in samples
    // The sums are 64-bit, so a large viewport cannot wrap. At scale 2, x 10 and width 100 on a
    // 200-sample target give 20 to 200. A viewport beyond the target yields an empty box.
    const Box area{
        static_cast<long>(std::min<long long>(s * viewport.dwX, c.width)),
        static_cast<long>(std::min<long long>(s * viewport.dwY, c.height)),
        static_cast<long>(std::min<long long>(s * (static_cast<long long>(viewport.dwX) + viewport.dwWidth), c.width)),
        static_cast<long>(
            std::min<long long>(s * (static_cast<long long>(viewport.dwY) + viewport.dwHeight), c.height))};
    ClearJob job{};
    job.flags = flags;
    job.colourBytes = static_cast<int>(c.format.dwRGBBitCount / 8);
    job.packed = PackColour(c.format, colour, job.colourBytes);
    const SurfaceView* d = target.depth;
    // Only NaN differs from itself; clamp would let it through, and converting it to an integer is
    // undefined.
    const float zc = std::clamp(z == z ? z : 0.0f, 0.0f, 1.0f);
    job.depth16 = static_cast<uint16_t>(zc * 65535.0f + 0.5f);
    if (d) {
        const DWORD depthBits = d->format.dwZBufferBitDepth;
        DWORD mask = d->format.dwZBitMask;
        if (mask == 0) mask = depthBits == 32 ? 0xFFFFFFFF : 0x00FFFFFF;
        const int shift = std::countr_zero(mask);
        const int bits = std::countr_one(mask >> shift);
        job.zMask = mask;
        // Double keeps all 32 bits, which float cannot; the separate case also avoids shifting 1u
        // by 32.
        job.zValue = bits >= 32 ? static_cast<uint32_t>(static_cast<double>(zc) * 4294967295.0 + 0.5)
                                : static_cast<uint32_t>(static_cast<double>(zc) * ((1u << bits) - 1) + 0.5) << shift;
        // Every bit outside the depth mask counts as stencil. With none left the value is 0, which
        // avoids a shift by 32.
        job.stencilMask = ~mask;
        job.stencilValue = job.stencilMask ? (stencil << std::countr_zero(job.stencilMask)) & job.stencilMask : 0;
    }
    const bool clearColour =
        (flags & D3DCLEAR_TARGET) && (job.colourBytes == 2 || job.colourBytes == 3 || job.colourBytes == 4);
    // Without rectangles the viewport is cleared once; a rectangle array with a count of 0 clears
    // nothing.
    const DWORD count = rects ? rectCount : 1;
    for (DWORD i = 0; i < count; ++i) {
        // Start again from the whole viewport, since the previous rectangle narrowed the box.
        job.box = area;
        Box& box = job.box;
        if (rects) {
            box.x0 = static_cast<long>(std::max<long long>(box.x0, s * rects[i].x1));
            box.y0 = static_cast<long>(std::max<long long>(box.y0, s * rects[i].y1));
            box.x1 = static_cast<long>(std::min<long long>(box.x1, s * rects[i].x2));
            box.y1 = static_cast<long>(std::min<long long>(box.y1, s * rects[i].y2));
        }
        if (box.x0 >= box.x1 || box.y0 >= box.y1) continue;
        job.colour = clearColour ? &c : nullptr;
        // A depth buffer too small for the box is left out entirely rather than clipped; the
        // colour is still cleared.
        job.depth = (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && d && d->bits &&
                            box.x1 <= static_cast<long>(d->width) && box.y1 <= static_cast<long>(d->height)
                        ? d
                        : nullptr;
        if (!job.colour && !job.depth) continue;
        // A clear of the whole viewport before held draws is done band by band as they are drawn, while each
        // band's rows are in the cache anyway.
        if (!rects && HoldClear(job)) continue;
        RunRows(&ClearJob::Rows, &job, static_cast<int>(box.y0), static_cast<int>(box.y1),
                static_cast<long long>(box.x1 - box.x0) * (box.y1 - box.y0));
    }
    return DD_OK;
}

}  // namespace raster
