// IDirectDrawSurface7: memory, attachments, descriptions, locking, loss and restoration.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/ddraw/directdraw.h"
#include "platform/ddraw/gpu_residency_hook.h"
#include "platform/ddraw/pixel_layout.h"
#include "platform/ddraw/supersample.h"
#include "platform/host/desktop.h"
#include "platform/host/machine.h"
#include "platform/host/pending_work.h"

namespace ddraw {

namespace {
constexpr size_t kMaxSurfaceBytes = size_t{256} << 20;  // larger requests fail as out of memory
constexpr size_t kMaxSampleBytes = size_t{1} << 30;     // a larger supersampled surface takes fewer samples

bool ChargedPool(Pool pool) { return pool == Pool::Video || pool == Pool::Depth || pool == Pool::Agp; }
}  // namespace

// Gives null for a null pointer and for an interface that is not a Surface object, so callers test
// the result.
Surface* AsSurface(IDirectDrawSurface7* surface) { return dynamic_cast<Surface*>(surface); }

Surface::Surface(DirectDraw* owner, const DDSURFACEDESC2& desc, Pool pool)
    : owner_(owner), desc_(desc), pool_(pool), desktopMemory_(pool == Pool::Desktop) {
    // The stored description carries no address; Lock puts one into the caller's copy.
    desc_.lpSurface = nullptr;
    owner_->AddRef();
    owner_->SurfaceCreated(this);
    Stamp();
    ObjectCreated();
}

Surface::~Surface() {
    // The screen goes back to the desktop's own picture before the chain's memory it shows goes.
    if (host::Desktop::Instance().Shows(memory_.get())) host::Desktop::Instance().ShowFront(nullptr, 0);
    for (Surface* child : children_) child->Release();
    for (Surface* s : attached_) s->Release();
    if (palette_) palette_->Release();
    if (clipper_) clipper_->Release();
    FreeMemory();
    // FreeMemory has already used the owner to refund the charge, and SurfaceDestroyed needs it as
    // well, so the owner's reference goes last: it may be the one that destroys the DirectDraw
    // object.
    DirectDraw* owner = owner_;
    owner->SurfaceDestroyed(this);
    ObjectDestroyed();
    owner->Release();
}

// --------------------------------------------------------------------------------------------
// Memory
// --------------------------------------------------------------------------------------------

size_t Surface::Bytes() const {
    return static_cast<size_t>(desc_.lPitch) * MemoryRows(desc_.ddpfPixelFormat, desc_.dwHeight);
}

size_t Surface::SampleBytes() const {
    if (scale_ == 1) return Bytes();
    return static_cast<size_t>(samplePitch_) * MemoryRows(desc_.ddpfPixelFormat, desc_.dwHeight * scale_);
}

void Surface::ChooseSampleScale() {
    const DWORD caps = desc_.ddsCaps.dwCaps;
    const bool target =
        (caps & DDSCAPS_3DDEVICE) && IsPlainRgb(desc_.ddpfPixelFormat) && desc_.ddpfPixelFormat.dwRGBBitCount >= 16;
    const bool depth = (caps & DDSCAPS_ZBUFFER) != 0;
    // A texture keeps one sample a pixel even when it is also a render target, as do surfaces in
    // the system, managed and desktop pools.
    if ((pool_ != Pool::Video && pool_ != Pool::Agp && pool_ != Pool::Depth) || (caps & DDSCAPS_TEXTURE) ||
        !(target || depth))
        return;
    int scale = static_cast<int>(host::CurrentMachine().supersample);
    for (; scale > 1; scale /= 2) {
        // SampleBytes reads scale_ and samplePitch_, so both are set before the test. With a
        // setting of 4, a 4096 x 8192 target of 32 bits would take 2 GiB, which is over the limit;
        // at 2 it takes 512 MiB and stays.
        scale_ = scale;
        samplePitch_ = RowPitch(desc_.ddpfPixelFormat, desc_.dwWidth * static_cast<DWORD>(scale));
        if (SampleBytes() <= kMaxSampleBytes) return;
    }
    scale_ = 1;
    samplePitch_ = 0;
}

// AddAttachedSurface calls this so that a depth buffer has as many samples a pixel as its target.
// The old contents are lost: the memory is freed and comes back zeroed. If that allocation fails,
// the new scale stays and the next Lock tries again.
HRESULT Surface::MatchSampleScale(int scale) {
    if (scale == scale_) return DD_OK;
    // A program that holds a lock has a pointer into memory that is freed below.
    if (locks_) return DDERR_SURFACEBUSY;
    FreeMemory();
    scale_ = scale;
    samplePitch_ = scale > 1 ? RowPitch(desc_.ddpfPixelFormat, desc_.dwWidth * static_cast<DWORD>(scale)) : 0;
    resolved_.reset();
    return EnsureMemory();
}

HRESULT Surface::Allocate() {
    ChooseSampleScale();
    if (pool_ == Pool::Desktop) {
        // The pixels belong to the desktop, so marking them allocated keeps EnsureMemory from
        // making a private copy.
        allocated_ = true;
        return DD_OK;
    }
    if (desc_.ddsCaps.dwCaps & DDSCAPS_ALLOCONLOAD) return DD_OK;  // memory comes with the first Load
    return EnsureMemory();
}

HRESULT Surface::EnsureMemory() {
    // Repeated calls cost nothing, which lets Lock call this each time to allocate a surface that
    // Allocate left empty.
    if (allocated_) return DD_OK;
    const size_t bytes = Bytes();
    if (bytes == 0 || bytes > kMaxSurfaceBytes) return DDERR_OUTOFMEMORY;
    const size_t held = SampleBytes();  // the pool is charged the surface's own size, whatever its samples
    if (ChargedPool(pool_)) {
        // The charge comes before the allocation and is remembered in charged_, so exactly this
        // amount can be refunded later.
        if (!ChargeMemory(owner_->DriverIndex(), pool_, bytes)) return DDERR_OUTOFVIDEOMEMORY;
        charged_ = bytes;
    }
    // A few spare bytes after the last row: the rasterizer reads 16-bit texels as 32-bit words, and the
    // last texel's word must stay inside the allocation.
    memory_.reset(new (std::nothrow) BYTE[held + kReadSlack]);
    if (!memory_) {
        RefundMemory(owner_->DriverIndex(), pool_, charged_);
        charged_ = 0;
        return DDERR_OUTOFMEMORY;
    }
    std::memset(memory_.get(), 0, held + kReadSlack);  // new surfaces start black, runs stay reproducible
    allocated_ = true;
    return DD_OK;
}

void Surface::FreeMemory() {
    // Held draws may still read or write this memory, so they finish before it goes.
    host::FinishPendingWork();
    GpuForget(this);
    if (charged_) RefundMemory(owner_->DriverIndex(), pool_, charged_);
    charged_ = 0;
    memory_.reset();
    allocated_ = false;
}

BYTE* Surface::Bits() {
    // A lost desktop surface gives null rather than pixels of a later mode, and Lock reports that
    // as DDERR_SURFACELOST. Other surfaces return their memory even when lost, and null before the
    // first allocation.
    if (desktopMemory_) return Lost() ? nullptr : host::Desktop::Instance().Bits();
    return memory_.get();
}

LONG Surface::Pitch() const {
    // Goes with Bits: for a supersampled surface it is the step between sample rows, not the pitch
    // the program sees.
    if (desktopMemory_) return host::Desktop::Instance().Pitch();
    return scale_ > 1 ? samplePitch_ : desc_.lPitch;
}

// --------------------------------------------------------------------------------------------
// Loss
// --------------------------------------------------------------------------------------------

void Surface::Stamp() {
    modeGeneration_ = host::Desktop::Instance().ModeGeneration();
    loseGeneration_ = LoseGeneration();
}

bool Surface::Lost() const {
    if (pool_ == Pool::System || pool_ == Pool::Managed) return false;
    // Nothing is marked when surfaces are lost: a change of either counter is enough. A surface
    // stamped with mode generation 3 counts as lost once the desktop reaches 4, until Restore
    // stamps it again.
    return modeGeneration_ != host::Desktop::Instance().ModeGeneration() || loseGeneration_ != LoseGeneration();
}

HRESULT Surface::IsLost() { return Lost() ? DDERR_SURFACELOST : DD_OK; }

HRESULT Surface::RestoreTree() {
    GpuAccess(this, true);
    Stamp();
    // Children are restored with their parent; attached surfaces are not and need a Restore of
    // their own.
    for (Surface* child : children_)
        if (child->Lost()) child->RestoreTree();
    return DD_OK;
}

HRESULT Surface::Restore() {
    if (!Lost()) return DD_OK;
    host::FinishPendingWork();
    if (pool_ == Pool::Desktop) {
        // A primary made for another display mode cannot come back.
        host::Desktop& desktop = host::Desktop::Instance();
        if (desktop.Width() != desc_.dwWidth || desktop.Height() != desc_.dwHeight ||
            desktop.BitsPerPixel() != desc_.ddpfPixelFormat.dwRGBBitCount)
            return DDERR_WRONGMODE;
    }
    if (desktopMemory_) desc_.lPitch = host::Desktop::Instance().Pitch();
    return RestoreTree();
}

// --------------------------------------------------------------------------------------------
// Attachments
// --------------------------------------------------------------------------------------------

Surface* Surface::NextMipLevel() const {
    // Returned without a reference, like CubeFace and AttachedDepth; callers that hand the surface
    // out must add one.
    for (Surface* child : children_)
        if (child->desc_.ddsCaps.dwCaps2 & DDSCAPS2_MIPMAPSUBLEVEL) return child;
    return nullptr;
}

Surface* Surface::CubeFace(DWORD faceBit) {
    // The surface may itself be the face asked for. Mipmap levels of a face can carry its bit too,
    // so the loop skips them.
    if (desc_.ddsCaps.dwCaps2 & faceBit) return this;
    for (Surface* child : children_)
        if ((child->desc_.ddsCaps.dwCaps2 & faceBit) && !(child->desc_.ddsCaps.dwCaps2 & DDSCAPS2_MIPMAPSUBLEVEL))
            return child;
    return nullptr;
}

Surface* Surface::AttachedDepth() const {
    for (Surface* s : attached_)
        if (s->desc_.ddsCaps.dwCaps & DDSCAPS_ZBUFFER) return s;
    return nullptr;
}

const PALETTEENTRY* Surface::PaletteEntries() const { return palette_ ? palette_->Entries() : nullptr; }

HWND Surface::ClipWindow() const { return clipper_ ? clipper_->Window() : nullptr; }

HRESULT Surface::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** surface) {
    if (!surface) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (!caps) return DDERR_INVALIDPARAMS;
    auto matches = [&](const Surface* s) {
        const DDSCAPS2& c = s->desc_.ddsCaps;
        // All requested bits must be present, and extra ones do no harm: asking for
        // DDSCAPS_ZBUFFER matches a surface that is also in video memory.
        if ((c.dwCaps & caps->dwCaps) != caps->dwCaps) return false;
        if ((c.dwCaps2 & caps->dwCaps2) != caps->dwCaps2) return false;
        // Asking for a cube face never finds a mipmap level of this face.
        if (!(caps->dwCaps & DDSCAPS_MIPMAP) && (c.dwCaps2 & DDSCAPS2_MIPMAPSUBLEVEL)) return false;
        return true;
    };
    // Children are searched before attached surfaces. The reference added belongs to the caller.
    for (Surface* s : children_)
        if (matches(s)) {
            s->AddRef();
            *surface = s;
            return DD_OK;
        }
    for (Surface* s : attached_)
        if (matches(s)) {
            s->AddRef();
            *surface = s;
            return DD_OK;
        }
    return DDERR_NOTFOUND;
}

HRESULT Surface::AddAttachedSurface(IDirectDrawSurface7* surface) {
    Surface* s = AsSurface(surface);
    if (!s) return DDERR_INVALIDPARAMS;
    if (s == this) return DDERR_CANNOTATTACHSURFACE;
    if (std::find(attached_.begin(), attached_.end(), s) != attached_.end()) return DDERR_SURFACEALREADYATTACHED;
    // Only a depth buffer of the same size goes onto a surface that is not one itself.
    if (!(s->desc_.ddsCaps.dwCaps & DDSCAPS_ZBUFFER) || (desc_.ddsCaps.dwCaps & DDSCAPS_ZBUFFER))
        return DDERR_CANNOTATTACHSURFACE;
    if (AttachedDepth()) return DDERR_CANNOTATTACHSURFACE;
    if (s->desc_.dwWidth != desc_.dwWidth || s->desc_.dwHeight != desc_.dwHeight) return DDERR_CANNOTATTACHSURFACE;
    // The last step that can fail runs before the reference is taken, so an error leaves the
    // attachment list unchanged.
    const HRESULT hr = s->MatchSampleScale(scale_);
    if (FAILED(hr)) return hr;
    s->AddRef();
    attached_.push_back(s);
    return DD_OK;
}

HRESULT Surface::DeleteAttachedSurface(DWORD, IDirectDrawSurface7* surface) {
    if (!surface) {
        std::vector<Surface*> all;
        // The list is emptied before the releases, which may destroy surfaces. Children are not
        // touched by this call.
        all.swap(attached_);
        for (Surface* s : all) s->Release();
        return DD_OK;
    }
    Surface* s = AsSurface(surface);
    auto it = std::find(attached_.begin(), attached_.end(), s);
    if (!s || it == attached_.end()) return DDERR_SURFACENOTATTACHED;
    attached_.erase(it);
    s->Release();
    return DD_OK;
}

HRESULT Surface::EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK7 callback) {
    if (!callback) return DDERR_INVALIDPARAMS;
    // The loop runs over a copy, children first, because a callback may attach or detach surfaces
    // and change the lists themselves.
    std::vector<Surface*> all = children_;
    all.insert(all.end(), attached_.begin(), attached_.end());
    for (Surface* s : all) {
        s->AddRef();  // the callback owns the reference it is given
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof(DDSURFACEDESC2);
        s->GetSurfaceDesc(&d);
        if (callback(s, &d, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

// --------------------------------------------------------------------------------------------
// Descriptions and locking
// --------------------------------------------------------------------------------------------

HRESULT Surface::GetCaps(DDSCAPS2* caps) {
    if (!caps) return DDERR_INVALIDPARAMS;
    *caps = desc_.ddsCaps;
    return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC2* desc) {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    *desc = desc_;
    // A supersampled surface reports the pitch of its resolved picture, which is what Lock hands
    // out.
    desc->lPitch = scale_ > 1 ? desc_.lPitch : Pitch();
    desc->lpSurface = nullptr;
    return DD_OK;
}

HRESULT Surface::GetPixelFormat(DDPIXELFORMAT* format) {
    if (!format) return DDERR_INVALIDPARAMS;
    *format = desc_.ddpfPixelFormat;
    return DD_OK;
}

HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE) {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    if (Lost()) return DDERR_SURFACELOST;
    // One lock at a time, since lockRect_ and lockWrites_ describe a single lock.
    if (locks_) return DDERR_SURFACEBUSY;
    const HRESULT hr = EnsureMemory();
    if (FAILED(hr)) return hr;
    host::FinishPendingWork();  // what the caller reads or writes comes after every draw made so far
    GpuAccess(this, !(flags & DDLOCK_READONLY));
    BYTE* bits = Bits();
    if (!bits) return DDERR_SURFACELOST;
    LONG pitch = Pitch();
    // Without a rectangle the whole surface is locked; Unlock uses lockRect_ to know which pixels
    // to compare.
    lockRect_ = RECT{0, 0, static_cast<LONG>(desc_.dwWidth), static_cast<LONG>(desc_.dwHeight)};
    size_t offset = 0;
    if (rect) {
        // Once left and top are known to be at least 0 and below right and bottom, the casts to
        // DWORD cannot turn a negative edge into a huge one.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            static_cast<DWORD>(rect->right) > desc_.dwWidth || static_cast<DWORD>(rect->bottom) > desc_.dwHeight)
            return DDERR_INVALIDRECT;
        const DDPIXELFORMAT& f = desc_.ddpfPixelFormat;
        // Offsets go to the block holding the corner. For DXT1 with a pitch of 32, left 8 and top
        // 4 give 1 * 32 + 2 * 8 = 48.
        if (IsBlockCompressed(f))
            offset = static_cast<size_t>(rect->top / 4) * pitch +
                     static_cast<size_t>(rect->left / 4) * DXTBlockBytes(f.dwFourCC);
        else
            offset = static_cast<size_t>(rect->top) * (scale_ > 1 ? desc_.lPitch : pitch) +
                     static_cast<size_t>(rect->left) * BitsPerPixel(f) / 8;
        lockRect_ = *rect;
    }
    if (scale_ > 1) {
        // The program sees the picture at the size it asked for: the samples resolved.
        if (!resolved_) {
            resolved_.reset(new (std::nothrow) BYTE[Bytes() + kReadSlack]);
            if (!resolved_) return DDERR_OUTOFMEMORY;
            std::memset(resolved_.get(), 0, Bytes() + kReadSlack);
        }
        // Only the locked rectangle is brought up to date; the rest of the buffer may hold older
        // pixels.
        Resolve(desc_.ddpfPixelFormat, Samples{bits, pitch, scale_}, lockRect_,
                resolved_.get() + static_cast<size_t>(lockRect_.top) * desc_.lPitch +
                    static_cast<size_t>(lockRect_.left) * BitsPerPixel(desc_.ddpfPixelFormat) / 8,
                desc_.lPitch);
        // From here the caller's pointer and pitch refer to the resolved picture, so that offset,
        // computed with lPitch above, fits it.
        bits = resolved_.get();
        pitch = desc_.lPitch;
        lockWrites_ = !(flags & DDLOCK_READONLY);
    }
    *desc = desc_;
    desc->dwFlags |= DDSD_LPSURFACE | DDSD_PITCH;
    desc->lPitch = pitch;
    desc->lpSurface = bits + offset;
    // Counted last, so an early return leaves the surface unlocked.
    ++locks_;
    return DD_OK;
}

HRESULT Surface::Unlock(RECT*) {
    if (!locks_) return DDERR_NOTLOCKED;
    // Pixels the program changed go back to every sample of theirs; the others keep their samples.
    if (scale_ > 1 && lockWrites_ && memory_)
        SpreadChanged(desc_.ddpfPixelFormat, memory_.get(), samplePitch_, scale_, lockRect_, resolved_.get(),
                      desc_.lPitch);
    --locks_;
    return DD_OK;
}

// --------------------------------------------------------------------------------------------
// Clipper, palette, owner
// --------------------------------------------------------------------------------------------

HRESULT Surface::SetClipper(IDirectDrawClipper* clipper) {
    Clipper* c = nullptr;
    if (clipper) {
        c = dynamic_cast<Clipper*>(clipper);
        if (!c) return DDERR_INVALIDPARAMS;
        // The new reference is taken before the old one is dropped; otherwise setting the clipper
        // already attached could destroy it. A null argument just detaches. SetPalette keeps the
        // same order.
        c->AddRef();
    }
    if (clipper_) clipper_->Release();
    clipper_ = c;
    return DD_OK;
}

HRESULT Surface::GetClipper(IDirectDrawClipper** clipper) {
    if (!clipper) return DDERR_INVALIDPARAMS;
    *clipper = clipper_;
    // The caller has received null by now, and gets a reference only on success.
    if (!clipper_) return DDERR_NOCLIPPERATTACHED;
    clipper_->AddRef();
    return DD_OK;
}

HRESULT Surface::SetPalette(IDirectDrawPalette* palette) {
    Palette* p = nullptr;
    if (palette) {
        p = dynamic_cast<Palette*>(palette);
        if (!p) return DDERR_INVALIDPARAMS;
        p->AddRef();
    }
    if (palette_) palette_->Release();
    palette_ = p;
    return DD_OK;
}

HRESULT Surface::GetPalette(IDirectDrawPalette** palette) {
    if (!palette) return DDERR_INVALIDPARAMS;
    *palette = palette_;
    if (!palette_) return DDERR_NOPALETTEATTACHED;
    palette_->AddRef();
    return DD_OK;
}

HRESULT Surface::GetDDInterface(LPVOID* directDraw) {
    if (!directDraw) return DDERR_INVALIDPARAMS;
    owner_->AddRef();
    *directDraw = static_cast<IDirectDraw7*>(owner_);
    return DD_OK;
}

// Reports no blit as outstanding, whatever the flags; GetFlipStatus does the same for flips.
HRESULT Surface::GetBltStatus(DWORD) { return DD_OK; }
HRESULT Surface::GetFlipStatus(DWORD) { return DD_OK; }

}  // namespace ddraw
