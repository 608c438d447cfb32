// The headless screen: a block of memory of the desktop's size and depth.
#include "platform/host/desktop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/host/machine.h"

namespace host {

struct Desktop::Impl {
    DWORD width = 0;
    DWORD height = 0;
    DWORD bitsPerPixel = 0;
    LONG pitch = 0;
    std::vector<BYTE> bits;
    std::uint64_t generation = 0;
};

Desktop& Desktop::Instance() {
    static Desktop desktop;
    return desktop;
}

Desktop::Desktop() : impl_(new Impl) { Reset(); }

DWORD Desktop::Width() const { return impl_->width; }
DWORD Desktop::Height() const { return impl_->height; }
DWORD Desktop::BitsPerPixel() const { return impl_->bitsPerPixel; }
BYTE* Desktop::Bits() { return impl_->bits.data(); }
LONG Desktop::Pitch() const { return impl_->pitch; }
std::uint64_t Desktop::ModeGeneration() const { return impl_->generation; }

DDPIXELFORMAT Desktop::Format() const {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwRGBBitCount = impl_->bitsPerPixel;
    switch (impl_->bitsPerPixel) {
        case 8: f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8; break;
        case 16:
            f.dwFlags = DDPF_RGB;
            f.dwRBitMask = 0xF800;
            f.dwGBitMask = 0x07E0;
            f.dwBBitMask = 0x001F;
            break;
        default:  // 24 and 32 bits: 8 bits a channel, no alpha
            f.dwFlags = DDPF_RGB;
            f.dwRBitMask = 0xFF0000;
            f.dwGBitMask = 0x00FF00;
            f.dwBBitMask = 0x0000FF;
            break;
    }
    return f;
}

void Desktop::SetMode(DWORD width, DWORD height, DWORD bitsPerPixel) {
    // Bounds keep a hostile machine file or script from asking for gigabytes.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (width > 16384) width = 16384;
    if (height > 16384) height = 16384;
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) bitsPerPixel = 32;
    impl_->width = width;
    impl_->height = height;
    impl_->bitsPerPixel = bitsPerPixel;
    impl_->pitch = static_cast<LONG>(((width * (bitsPerPixel / 8)) + 3u) & ~3u);
    impl_->bits.assign(static_cast<std::size_t>(impl_->pitch) * height, 0);
    ++impl_->generation;
}

void Desktop::ReadRow(LONG x, LONG y, int count, std::uint32_t* out) const {
    const Impl& d = *impl_;
    if (count <= 0) return;
    // The part of the row on the desktop; the rest reads as black.
    const LONG width = static_cast<LONG>(d.width);
    const bool rowOn = y >= 0 && y < static_cast<LONG>(d.height) && !d.bits.empty();
    const LONG first = rowOn ? std::clamp<LONG>(-x, 0, count) : count;
    const LONG last = rowOn ? std::clamp<LONG>(width - x, first, count) : count;
    std::fill(out, out + first, 0u);
    std::fill(out + last, out + count, 0u);
    if (first >= last) return;
    const BYTE* src = d.bits.data() + static_cast<std::ptrdiff_t>(y) * d.pitch;
    switch (d.bitsPerPixel) {
        case 16:
            for (LONG i = first; i < last; ++i) {
                std::uint16_t v;
                std::memcpy(&v, src + (x + i) * 2, 2);
                const std::uint32_t r = ((v >> 11) & 31) * 255 / 31, g = ((v >> 5) & 63) * 255 / 63,
                                    b = (v & 31) * 255 / 31;
                out[i] = (r << 16) | (g << 8) | b;
            }
            break;
        case 8:
            for (LONG i = first; i < last; ++i) out[i] = src[x + i] * 0x010101u;
            break;
        case 24:
            for (LONG i = first; i < last; ++i) {
                const BYTE* q = src + (x + i) * 3;
                out[i] = (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[1]} << 8) | q[0];
            }
            break;
        default:
            for (LONG i = first; i < last; ++i) {
                std::uint32_t v;
                std::memcpy(&v, src + (x + i) * 4, 4);
                out[i] = v & 0xFFFFFFu;
            }
            break;
    }
}

void Desktop::Reset() {
    const Machine& m = CurrentMachine();
    SetMode(m.desktopWidth, m.desktopHeight, m.desktopBitsPerPixel);
}

}  // namespace host
