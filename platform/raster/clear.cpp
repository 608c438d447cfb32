// Clearing the target and depth buffer inside the viewport (or rectangles clipped to it).
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/raster/raster.h"

namespace raster {
namespace {

uint32_t Channel(DWORD value, DWORD mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::countr_one(mask >> shift);
    const uint64_t max = (bits >= 32) ? 0xFFFFFFFFull : ((1ull << bits) - 1);
    return static_cast<uint32_t>((value * max + 127) / 255) << shift;
}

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

struct Box {
    long x0, y0, x1, y1;
};

}  // namespace

HRESULT Rasterizer::Clear(const RenderTarget& target, const D3DVIEWPORT7& viewport, DWORD rectCount,
                          const D3DRECT* rects, DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil) {
    Flush();  // held draws come before the clear
    const SurfaceView& c = target.colour;
    if (c.bits == nullptr) return DDERR_INVALIDPARAMS;
    const Box area{std::min<long>(viewport.dwX, c.width), std::min<long>(viewport.dwY, c.height),
                   std::min<long long>(static_cast<long long>(viewport.dwX) + viewport.dwWidth, c.width),
                   std::min<long long>(static_cast<long long>(viewport.dwY) + viewport.dwHeight, c.height)};
    const int colourBytes = static_cast<int>(c.format.dwRGBBitCount / 8);
    const uint32_t packed = PackColour(c.format, colour, colourBytes);
    const SurfaceView* d = target.depth;
    const float zc = std::clamp(z == z ? z : 0.0f, 0.0f, 1.0f);
    const DWORD count = rects ? rectCount : 1;
    for (DWORD i = 0; i < count; ++i) {
        Box box = area;
        if (rects) {
            box.x0 = std::max<long>(box.x0, rects[i].x1);
            box.y0 = std::max<long>(box.y0, rects[i].y1);
            box.x1 = std::min<long>(box.x1, rects[i].x2);
            box.y1 = std::min<long>(box.y1, rects[i].y2);
        }
        if (box.x0 >= box.x1 || box.y0 >= box.y1) continue;
        if ((flags & D3DCLEAR_TARGET) && (colourBytes == 2 || colourBytes == 3 || colourBytes == 4)) {
            for (long y = box.y0; y < box.y1; ++y) {
                uint8_t* row = c.bits + y * c.pitch;
                if (colourBytes == 3) {
                    const uint8_t bytes[3] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                                              static_cast<uint8_t>(packed >> 16)};
                    for (long x = box.x0; x < box.x1; ++x) std::memcpy(row + 3 * x, bytes, 3);
                } else if (colourBytes == 4) {
                    std::fill(reinterpret_cast<uint32_t*>(row) + box.x0, reinterpret_cast<uint32_t*>(row) + box.x1,
                              packed);
                } else {
                    std::fill(reinterpret_cast<uint16_t*>(row) + box.x0, reinterpret_cast<uint16_t*>(row) + box.x1,
                              static_cast<uint16_t>(packed));
                }
            }
        }
        if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && d && d->bits && box.x1 <= static_cast<long>(d->width) &&
            box.y1 <= static_cast<long>(d->height)) {
            const DWORD depthBits = d->format.dwZBufferBitDepth;
            for (long y = box.y0; y < box.y1; ++y) {
                uint8_t* row = d->bits + y * d->pitch;
                if (depthBits == 16) {
                    if (!(flags & D3DCLEAR_ZBUFFER)) break;
                    const uint16_t v = static_cast<uint16_t>(zc * 65535.0f + 0.5f);
                    std::fill(reinterpret_cast<uint16_t*>(row) + box.x0, reinterpret_cast<uint16_t*>(row) + box.x1, v);
                } else if (depthBits == 24 || depthBits == 32) {
                    DWORD mask = d->format.dwZBitMask;
                    if (mask == 0) mask = depthBits == 32 ? 0xFFFFFFFF : 0x00FFFFFF;
                    const int shift = std::countr_zero(mask);
                    const int bits = std::countr_one(mask >> shift);
                    const uint32_t zv =
                        bits >= 32 ? static_cast<uint32_t>(static_cast<double>(zc) * 4294967295.0 + 0.5)
                                   : static_cast<uint32_t>(static_cast<double>(zc) * ((1u << bits) - 1) + 0.5) << shift;
                    const uint32_t smask = ~mask;
                    const uint32_t sv = smask ? (stencil << std::countr_zero(smask)) & smask : 0;
                    uint32_t* p = reinterpret_cast<uint32_t*>(row);
                    for (long x = box.x0; x < box.x1; ++x) {
                        uint32_t v = p[x];
                        if (flags & D3DCLEAR_ZBUFFER) v = (v & ~mask) | zv;
                        if (flags & D3DCLEAR_STENCIL) v = (v & mask) | sv;
                        p[x] = v;
                    }
                }
            }
        }
    }
    return DD_OK;
}

}  // namespace raster
