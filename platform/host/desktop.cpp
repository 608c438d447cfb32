// The headless screen: a block of memory of the desktop's size and depth. The block is reserved, not
// committed: pages are zero until drawn, and only drawn pages take memory, so a 16384 x 16384 desktop
// costs nothing until a program paints on it.
#include "platform/host/desktop.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/host/machine.h"
#include "platform/host/pending_work.h"

namespace host {

namespace {
// Anonymous pages, zero on first touch, followed by one inaccessible page so that a write past the last
// row faults at once instead of landing in other memory.
struct Pages {
    BYTE* bits = nullptr;
    std::size_t mapped = 0;

    static Pages Reserve(std::size_t bytes) {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t mapped = (bytes + page - 1) / page * page + page;
        void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return {};
        ::mprotect(static_cast<BYTE*>(p) + mapped - page, page, PROT_NONE);
        return Pages{static_cast<BYTE*>(p), mapped};
    }
    void Free() {
        if (bits) ::munmap(bits, mapped);
        bits = nullptr;
        mapped = 0;
    }
};
}  // namespace

struct Desktop::Impl {
    DWORD width = 0;
    DWORD height = 0;
    DWORD bitsPerPixel = 0;
    LONG pitch = 0;
    Pages pages;
    std::uint64_t generation = 0;
    const BYTE* front = nullptr;  // the picture shown when not the desktop's own
    LONG frontPitch = 0;
};

Desktop& Desktop::Instance() {
    static Desktop desktop;
    return desktop;
}

Desktop::Desktop() : impl_(new Impl) { Reset(); }

DWORD Desktop::Width() const { return impl_->width; }
DWORD Desktop::Height() const { return impl_->height; }
DWORD Desktop::BitsPerPixel() const { return impl_->bitsPerPixel; }
BYTE* Desktop::Bits() { return impl_->pages.bits; }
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

bool Desktop::SetMode(DWORD width, DWORD height, DWORD bitsPerPixel) {
    // The machine file and input scripts keep within these bounds; callers in code are held to them too.
    width = std::clamp<DWORD>(width, 1, kMaxDisplaySide);
    height = std::clamp<DWORD>(height, 1, kMaxDisplaySide);
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) bitsPerPixel = 32;
    const LONG pitch = static_cast<LONG>(((width * (bitsPerPixel / 8)) + 3u) & ~3u);
    Pages pages = Pages::Reserve(static_cast<std::size_t>(pitch) * height);
    if (!pages.bits) return false;  // no address space left: the mode in force stays
    FinishPendingWork();            // held draws may target the screen's memory
    impl_->pages.Free();
    impl_->pages = pages;
    impl_->width = width;
    impl_->height = height;
    impl_->bitsPerPixel = bitsPerPixel;
    impl_->pitch = pitch;
    impl_->front = nullptr;
    ++impl_->generation;
    return true;
}

void Desktop::ShowFront(const BYTE* bits, LONG pitch) {
    impl_->front = bits;
    impl_->frontPitch = pitch;
}

bool Desktop::ShowsOwnPicture() const { return impl_->front == nullptr; }
bool Desktop::Shows(const BYTE* bits) const { return bits && impl_->front == bits; }

void Desktop::ReadRow(LONG x, LONG y, int count, std::uint32_t* out) const {
    const Impl& d = *impl_;
    if (count <= 0) return;
    // The part of the row on the desktop; the rest reads as black.
    const std::int64_t width = d.width, left = x;  // -x and width - x stay defined for any x
    const bool rowOn = y >= 0 && y < static_cast<LONG>(d.height) && d.pages.bits;
    const LONG first = rowOn ? static_cast<LONG>(std::clamp<std::int64_t>(-left, 0, count)) : count;
    const LONG last = rowOn ? static_cast<LONG>(std::clamp<std::int64_t>(width - left, first, count)) : count;
    std::fill(out, out + first, 0u);
    std::fill(out + last, out + count, 0u);
    if (first >= last) return;
    const BYTE* src = d.front ? d.front + static_cast<std::ptrdiff_t>(y) * d.frontPitch
                              : d.pages.bits + static_cast<std::ptrdiff_t>(y) * d.pitch;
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
