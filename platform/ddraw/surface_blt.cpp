// Blt (copy, stretch, RGB conversion, DXT compression, colour fill, the window present) and Flip.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/api/dxt_codec.h"
#include "platform/ddraw/directdraw.h"
#include "platform/ddraw/gpu_residency_hook.h"
#include "platform/ddraw/pixel_layout.h"
#include "platform/ddraw/supersample.h"
#include "platform/host/desktop.h"
#include "platform/host/pending_work.h"
#include "platform/host/presenter.h"
#include "platform/host/work_parts.h"

namespace ddraw {

namespace {

LONG RectWidth(const RECT& r) { return r.right - r.left; }
LONG RectHeight(const RECT& r) { return r.bottom - r.top; }

bool Inside(const RECT& r, DWORD width, DWORD height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && static_cast<DWORD>(r.right) <= width &&
           static_cast<DWORD>(r.bottom) <= height;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// One side of a copy: the pixels, the rectangle within them and their layout.
struct Pixels {
    BYTE* base;
    LONG pitch;
    RECT rect;
    const DDPIXELFORMAT& format;

    LONG Width() const { return RectWidth(rect); }
    LONG Height() const { return RectHeight(rect); }
    bool Stretched(const Pixels& other) const { return Width() != other.Width() || Height() != other.Height(); }
    // The byte at whole `bytes`-sized pixel `x` of row `y`, both counted within the rectangle.
    BYTE* At(LONG x, LONG y, DWORD bytes) const {
        return base + static_cast<size_t>(rect.top + y) * pitch + static_cast<size_t>(rect.left + x) * bytes;
    }
};

// Every destination pixel with the source pixel nearest to it (the same one when nothing is stretched).
template <class Put>
void ForEachNearest(const Pixels& to, const Pixels& from, DWORD toBytes, DWORD fromBytes, Put put) {
    const LONG dw = to.Width(), dh = to.Height(), sw = from.Width(), sh = from.Height();
    for (LONG y = 0; y < dh; ++y) {
        const LONG sy = static_cast<LONG>((static_cast<long long>(y) * sh) / dh);
        BYTE* drow = to.At(0, y, toBytes);
        const BYTE* srow = from.At(0, sy, fromBytes);
        for (LONG x = 0; x < dw; ++x) {
            const LONG sx = static_cast<LONG>((static_cast<long long>(x) * sw) / dw);
            put(drow + static_cast<size_t>(x) * toBytes, srow + static_cast<size_t>(sx) * fromBytes);
        }
    }
}

RECT Scaled(const RECT& r, int scale) { return RECT{r.left * scale, r.top * scale, r.right * scale, r.bottom * scale}; }

// Whole blocks only: corners on the 4 × 4 grid (or the surface's edge).
HRESULT CopyBlocks(const Pixels& to, const Pixels& from) {
    if (to.Stretched(from) || to.rect.left % 4 || to.rect.top % 4 || from.rect.left % 4 || from.rect.top % 4)
        return DDERR_INVALIDRECT;
    const DWORD block = DXTBlockBytes(to.format.dwFourCC);
    const size_t rowBytes = static_cast<size_t>((to.Width() + 3) / 4) * block;
    for (LONG by = 0; by < (to.Height() + 3) / 4; ++by)
        std::memmove(to.base + static_cast<size_t>(to.rect.top / 4 + by) * to.pitch +
                         static_cast<size_t>(to.rect.left / 4) * block,
                     from.base + static_cast<size_t>(from.rect.top / 4 + by) * from.pitch +
                         static_cast<size_t>(from.rect.left / 4) * block,
                     rowBytes);
    return DD_OK;
}

// The rows of an unstretched copy. A large copy between two surfaces (a frame to the screen) is shared out
// in blocks of rows; a copy within one surface stays in order, as its rectangles may overlap.
void CopyRows(const Pixels& to, const Pixels& from, DWORD bytes) {
    const size_t rowBytes = static_cast<size_t>(to.Width()) * bytes;
    const LONG rows = to.Height();
    constexpr size_t kShared = size_t{1} << 20;  // below this, sharing costs more than it saves
    constexpr LONG kBlock = 32;
    if (to.base == from.base || rowBytes * static_cast<size_t>(rows) < kShared) {
        for (LONG y = 0; y < rows; ++y) std::memmove(to.At(0, y, bytes), from.At(0, y, bytes), rowBytes);
        return;
    }
    struct Job {
        const Pixels &to, &from;
        DWORD bytes;
        size_t rowBytes;
        LONG rows;
    } job{to, from, bytes, rowBytes, rows};
    auto block = [](void* context, int part) {
        const Job& j = *static_cast<const Job*>(context);
        const LONG end = std::min<LONG>(j.rows, (part + 1) * kBlock);
        for (LONG y = part * kBlock; y < end; ++y)
            std::memcpy(j.to.At(0, y, j.bytes), j.from.At(0, y, j.bytes), j.rowBytes);
    };
    host::RunParts(block, &job, static_cast<int>((rows + kBlock - 1) / kBlock));
}

HRESULT CopySameFormat(const Pixels& to, const Pixels& from) {
    if (IsBlockCompressed(to.format)) return CopyBlocks(to, from);
    const bool stretch = to.Stretched(from);
    const DWORD bits = BitsPerPixel(to.format);
    if (bits < 8) {
        // Four-bit pixels: byte-aligned copies without stretching.
        if (stretch || to.rect.left % 2 || from.rect.left % 2) return DDERR_UNSUPPORTED;
        const size_t rowBytes = (static_cast<size_t>(to.Width()) + 1) / 2;
        for (LONG y = 0; y < to.Height(); ++y)
            std::memmove(to.base + static_cast<size_t>(to.rect.top + y) * to.pitch + to.rect.left / 2,
                         from.base + static_cast<size_t>(from.rect.top + y) * from.pitch + from.rect.left / 2,
                         rowBytes);
        return DD_OK;
    }
    const DWORD bytes = bits / 8;
    if (!stretch) {
        CopyRows(to, from, bytes);
        return DD_OK;
    }
    ForEachNearest(to, from, bytes, bytes, [bytes](BYTE* d, const BYTE* s) { std::memcpy(d, s, bytes); });
    return DD_OK;
}

// 32-bit pixels into DXT blocks, without stretching, the destination's corner on the block grid.
HRESULT Compress(const Pixels& to, const Pixels& from) {
    if (to.Stretched(from) || to.rect.left % 4 || to.rect.top % 4) return DDERR_INVALIDRECT;
    const LONG sw = from.Width(), sh = from.Height();
    // The encoder reads bytes B, G, R, A: bring any 32-bit layout into that order first.
    std::vector<BYTE> bgra(static_cast<size_t>(sw) * sh * 4);
    for (LONG y = 0; y < sh; ++y) {
        const BYTE* srow = from.At(0, y, 4);
        for (LONG x = 0; x < sw; ++x) {
            const DWORD argb = ReadArgb(from.format, srow + static_cast<size_t>(x) * 4);
            WriteRaw(&bgra[(static_cast<size_t>(y) * sw + x) * 4], 4, argb);
        }
    }
    const bool hasAlpha = (from.format.dwFlags & DDPF_ALPHAPIXELS) && from.format.dwRGBAlphaBitMask;
    BYTE* dst = to.base + static_cast<size_t>(to.rect.top / 4) * to.pitch +
                static_cast<size_t>(to.rect.left / 4) * DXTBlockBytes(to.format.dwFourCC);
    CompressDXT(to.format.dwFourCC, bgra.data(), sw * 4, static_cast<DWORD>(sw), static_cast<DWORD>(sh), hasAlpha, dst,
                to.pitch, DXTCompression());
    return DD_OK;
}

}  // namespace

void Surface::Presented() { host::NotifyPresented(); }

HRESULT Surface::Fill(RECT dest, DWORD colour) {
    dest = Scaled(dest, scale_);  // every sample of the pixels
    const DWORD bits = BitsPerPixel(desc_.ddpfPixelFormat);
    if (bits < 8) return DDERR_UNSUPPORTED;
    const DWORD bytes = bits / 8;
    BYTE* base = Bits();
    if (!base) return DDERR_SURFACELOST;
    const LONG pitch = Pitch();
    for (LONG y = dest.top; y < dest.bottom; ++y) {
        BYTE* row = base + static_cast<size_t>(y) * pitch + static_cast<size_t>(dest.left) * bytes;
        if (bytes == 4) {
            for (LONG x = 0; x < RectWidth(dest); ++x) std::memcpy(row + 4 * x, &colour, 4);
        } else {
            for (LONG x = 0; x < RectWidth(dest); ++x) WriteRaw(row + static_cast<size_t>(x) * bytes, bytes, colour);
        }
    }
    return DD_OK;
}

HRESULT Surface::Copy(RECT dest, Surface* source, RECT src, bool) {
    BYTE* dbase = Bits();
    BYTE* sbase = source->Bits();
    if (!dbase || !sbase) return DDERR_SURFACELOST;
    const DDPIXELFORMAT& format = desc_.ddpfPixelFormat;
    if (source->scale_ > 1 && scale_ == 1 && SameFormat(format, source->desc_.ddpfPixelFormat) &&
        RectWidth(dest) == RectWidth(src) && RectHeight(dest) == RectHeight(src) && BitsPerPixel(format) >= 8) {
        // A supersampled picture to the screen (or any surface of pixels): resolved on the way.
        Resolve(
            format, Samples{sbase, source->Pitch(), source->scale_}, src,
            dbase + static_cast<size_t>(dest.top) * Pitch() + static_cast<size_t>(dest.left) * BitsPerPixel(format) / 8,
            Pitch());
        return DD_OK;
    }
    // Otherwise in samples: a surface of pixels into samples repeats each pixel; samples of another count
    // are taken nearest.
    const Pixels to{dbase, Pitch(), Scaled(dest, scale_), desc_.ddpfPixelFormat};
    const Pixels from{sbase, source->Pitch(), Scaled(src, source->scale_), source->desc_.ddpfPixelFormat};
    if (SameFormat(to.format, from.format)) return CopySameFormat(to, from);
    if (IsPlainRgb(to.format) && IsPlainRgb(from.format)) {
        const DWORD db = to.format.dwRGBBitCount / 8, sb = from.format.dwRGBBitCount / 8;
        ForEachNearest(to, from, db, sb,
                       [&](BYTE* d, const BYTE* s) { WriteArgb(to.format, d, ReadArgb(from.format, s)); });
        return DD_OK;
    }
    if (IsBlockCompressed(to.format) && IsPlainRgb(from.format) && from.format.dwRGBBitCount == 32)
        return Compress(to, from);
    return DDERR_UNSUPPORTED;
}

HRESULT Surface::Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* effects) {
    if (Lost()) return DDERR_SURFACELOST;
    if (locks_) return DDERR_SURFACEBUSY;
    HRESULT hr = EnsureMemory();
    if (FAILED(hr)) return hr;
    host::FinishPendingWork();  // the source or this surface may be a target or texture of held draws
    GpuAccess(this, true);
    RECT dest = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(desc_.dwWidth), static_cast<LONG>(desc_.dwHeight)};
    if (dest.left >= dest.right || dest.top >= dest.bottom) return DDERR_INVALIDRECT;

    // On the screen the rectangle is clipped to the desktop and to the clipper's window.
    RECT visible = dest;
    if (IsPrimary()) {
        RECT clip{0, 0, static_cast<LONG>(desc_.dwWidth), static_cast<LONG>(desc_.dwHeight)};
        if (HWND window = ClipWindow()) {
            RECT client{};
            POINT origin{0, 0};
            if (GetClientRect(window, &client) && ClientToScreen(window, &origin)) {
                RECT screen{origin.x, origin.y, origin.x + RectWidth(client), origin.y + RectHeight(client)};
                clip = Intersect(clip, screen);
            }
        }
        visible = Intersect(dest, clip);
    } else if (!Inside(dest, desc_.dwWidth, desc_.dwHeight)) {
        return DDERR_INVALIDRECT;
    }

    if (flags & DDBLT_COLORFILL) {
        if (!effects) return DDERR_INVALIDPARAMS;
        if (RectWidth(visible) > 0 && RectHeight(visible) > 0) {
            hr = Fill(visible, effects->dwFillColor);
            if (FAILED(hr)) return hr;
        }
        return DD_OK;  // a fill is no frame: only copies to the screen count as presented
    }

    Surface* src = AsSurface(source);
    if (!src) return DDERR_INVALIDPARAMS;
    if (src->Lost()) return DDERR_SURFACELOST;
    if (src->locks_) return DDERR_SURFACEBUSY;
    hr = src->EnsureMemory();
    if (FAILED(hr)) return hr;
    GpuAccess(src, false);
    RECT s = sourceRect ? *sourceRect
                        : RECT{0, 0, static_cast<LONG>(src->desc_.dwWidth), static_cast<LONG>(src->desc_.dwHeight)};
    if (!Inside(s, src->desc_.dwWidth, src->desc_.dwHeight)) return DDERR_INVALIDRECT;

    if (RectWidth(visible) > 0 && RectHeight(visible) > 0) {
        if (visible.left != dest.left || visible.top != dest.top || visible.right != dest.right ||
            visible.bottom != dest.bottom) {
            // Cut the source in proportion to what was cut off the destination.
            const long long dw = RectWidth(dest), dh = RectHeight(dest), sw = RectWidth(s), sh = RectHeight(s);
            RECT cut{s.left + static_cast<LONG>((visible.left - dest.left) * sw / dw),
                     s.top + static_cast<LONG>((visible.top - dest.top) * sh / dh),
                     s.left + static_cast<LONG>((visible.right - dest.left) * sw / dw),
                     s.top + static_cast<LONG>((visible.bottom - dest.top) * sh / dh)};
            if (cut.right <= cut.left) cut.right = cut.left + 1;
            if (cut.bottom <= cut.top) cut.bottom = cut.top + 1;
            s = Intersect(cut, s);
        }
        hr = Copy(visible, src, s, IsPrimary());
        if (FAILED(hr)) return hr;
    }
    if (IsPrimary()) Presented();
    return DD_OK;
}

HRESULT Surface::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect, DWORD) {
    Surface* src = AsSurface(source);
    if (!src) return DDERR_INVALIDPARAMS;
    const RECT s =
        sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(src->Width()), static_cast<LONG>(src->Height())};
    RECT d{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + RectWidth(s),
           static_cast<LONG>(y) + RectHeight(s)};
    return Blt(&d, source, const_cast<RECT*>(&s), DDBLT_WAIT, nullptr);
}

std::vector<Surface*> Surface::FlipChain() {
    std::vector<Surface*> chain;
    for (Surface* s = this; s;) {
        chain.push_back(s);
        Surface* next = nullptr;
        for (Surface* child : s->children_)
            if (child->desc_.ddsCaps.dwCaps & DDSCAPS_FLIP) next = child;
        s = next;
    }
    return chain;
}

void Surface::ExchangeMemory(Surface& other) {
    std::swap(memory_, other.memory_);
    std::swap(desktopMemory_, other.desktopMemory_);
    std::swap(allocated_, other.allocated_);
    std::swap(desc_.lPitch, other.desc_.lPitch);
}

void Surface::ShowAsFront() {
    host::Desktop::Instance().ShowFront(desktopMemory_ ? nullptr : memory_.get(), desc_.lPitch);
}

void Surface::FlipToDesktopPicture() {
    if (desktopMemory_ || !IsPrimary()) return;
    host::FinishPendingWork();
    for (Surface* s : FlipChain())
        if (s->desktopMemory_) ExchangeMemory(*s);
    ShowAsFront();
    Presented();
}

HRESULT Surface::Flip(IDirectDrawSurface7* target, DWORD flags) {
    if (!IsPrimary() || !(desc_.ddsCaps.dwCaps & DDSCAPS_FLIP) || children_.empty()) return DDERR_NOTFLIPPABLE;
    if (Lost()) return DDERR_SURFACELOST;
    const std::vector<Surface*> chain = FlipChain();
    Surface* to = target ? AsSurface(target) : chain[1];
    if (!to || to == this || std::find(chain.begin(), chain.end(), to) == chain.end()) return DDERR_INVALIDPARAMS;
    for (Surface* s : chain)
        if (s->Lost()) return DDERR_SURFACELOST;
    host::FinishPendingWork();
    for (Surface* s : chain)
        if (s->locks_) return DDERR_SURFACEBUSY;
    const bool noVsync = (flags & DDFLIP_NOVSYNC) && (owner_->Description().caps.dwCaps2 & DDCAPS2_FLIPNOVSYNC);
    if (!noVsync) host::WaitForVerticalBlank();
    if (to->scale_ > 1) {
        // Supersampled back buffers do not fit the screen's memory: the picture is resolved into the front.
        BYTE* front = Bits();
        const BYTE* samples = to->Bits();
        if (!front || !samples) return DDERR_SURFACELOST;
        const RECT all{0, 0, static_cast<LONG>(desc_.dwWidth), static_cast<LONG>(desc_.dwHeight)};
        Resolve(desc_.ddpfPixelFormat, Samples{samples, to->Pitch(), to->scale_}, all, front, Pitch());
        Presented();
        return DD_OK;
    }
    // The buffers exchange their memory, nothing is copied: the first back buffer's picture becomes the front,
    // each back buffer takes the memory of the one after it, and the last takes the old front's. Flipping to a
    // given member of the chain exchanges the front with it alone.
    if (target) {
        ExchangeMemory(*to);
    } else {
        for (size_t i = 1; i < chain.size(); ++i) chain[i - 1]->ExchangeMemory(*chain[i]);
    }
    ShowAsFront();
    Presented();
    return DD_OK;
}

}  // namespace ddraw
