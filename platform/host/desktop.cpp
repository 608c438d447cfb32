// The headless screen: a block of memory of the desktop's size and depth.
#include "platform/host/desktop.h"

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
    case 8:
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        break;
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
    for (int i = 0; i < count; ++i) {
        const LONG sx = x + i;
        if (y < 0 || sx < 0 || y >= static_cast<LONG>(d.height) || sx >= static_cast<LONG>(d.width) || d.bits.empty()) {
            out[i] = 0;
            continue;
        }
        const BYTE* src = d.bits.data() + static_cast<std::ptrdiff_t>(y) * d.pitch;
        std::uint32_t r, g, b;
        if (d.bitsPerPixel == 16) {
            std::uint16_t v;
            std::memcpy(&v, src + sx * 2, 2);
            r = ((v >> 11) & 31) * 255 / 31;
            g = ((v >> 5) & 63) * 255 / 63;
            b = (v & 31) * 255 / 31;
        } else if (d.bitsPerPixel == 8) {
            r = g = b = src[sx];
        } else {
            const BYTE* q = src + sx * static_cast<LONG>(d.bitsPerPixel / 8);
            b = q[0];
            g = q[1];
            r = q[2];
        }
        out[i] = (r << 16) | (g << 8) | b;
    }
}

void Desktop::Reset() {
    const Machine& m = CurrentMachine();
    SetMode(m.desktopWidth, m.desktopHeight, m.desktopBitsPerPixel);
}

}  // namespace host
