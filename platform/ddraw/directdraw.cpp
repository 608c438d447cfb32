// IDirectDraw7: capabilities, memory, display modes, cooperative levels, clippers and palettes.
#include "platform/ddraw/directdraw.h"

#include <algorithm>
#include <cstring>

#include "platform/ddraw/ddraw_control.h"
#include "platform/ddraw/direct3d_hook.h"
#include "platform/ddraw/pixel_layout.h"
#include "platform/host/desktop.h"
#include "platform/host/presenter.h"
#include "platform/host/surface_loss.h"

namespace ddraw {

namespace {

// Answers IDirectDraw7 calls from the described machine: capabilities, modes and pool sizes come
// from the driver record and the memory pools, while the current mode lives in the one host
// Desktop. Exclusive ownership is a single pointer shared by all DirectDraw objects.
// SetCooperativeLevel takes it, SetDisplayMode demands it, and LeaveExclusive gives it up and puts
// the saved mode back. Each object also remembers the desktop mode generation it last accepted,
// which TestCooperativeLevel compares with the present one to notice mode changes made elsewhere.
DirectDraw* g_exclusiveOwner = nullptr;
Direct3DFactory g_direct3DFactory = nullptr;

// The pixel format is filled in before the pitch, because RowPitch derives the pitch from it.
DDSURFACEDESC2 ModeDescription(DWORD width, DWORD height, DWORD bits, DWORD refresh) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(DDSURFACEDESC2);
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    d.dwWidth = width;
    d.dwHeight = height;
    d.ddpfPixelFormat = DesktopPixelFormat(bits);
    d.lPitch = RowPitch(d.ddpfPixelFormat, width);
    d.dwRefreshRate = refresh;
    return d;
}

}  // namespace

void SetDirect3DFactory(Direct3DFactory factory) { g_direct3DFactory = factory; }

// The generation is read here so that mode changes older than this object do not make its
// TestCooperativeLevel report DDERR_WRONGMODE.
DirectDraw::DirectDraw(size_t driverIndex) : driver_(driverIndex) {
    knownGeneration_ = host::Desktop::Instance().ModeGeneration();
    host::SetLoseSurfacesHook(&LoseAllSurfaces);  // the input script's "lose" reaches the surfaces this way
    ObjectCreated();
}

// An object destroyed while it holds exclusive mode still gives up ownership and restores the
// desktop mode, so g_exclusiveOwner never keeps a pointer to it.
DirectDraw::~DirectDraw() {
    LeaveExclusive();
    ObjectDestroyed();
}

// Looked up again on each call, so the answer follows whatever machine is current.
const host::Driver& DirectDraw::Description() const { return host::CurrentMachine().drivers.at(driver_); }

bool DirectDraw::Exclusive() const { return g_exclusiveOwner == this; }

// Drops the pointer from the list without touching the surface; a surface that is not listed
// changes nothing.
void DirectDraw::SurfaceDestroyed(Surface* surface) {
    surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), surface), surfaces_.end());
}

HRESULT DirectDraw::QueryOtherInterface(REFIID iid, void** object) {
    if (iid == IID_IDirect3D7 && g_direct3DFactory) return g_direct3DFactory(this, object);
    return E_NOINTERFACE;
}

// Both sizes are checked before either structure is written, so a refused call leaves both as they
// were.
HRESULT DirectDraw::GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) {
    if (!driverCaps && !emulationCaps) return DDERR_INVALIDPARAMS;
    if ((driverCaps && driverCaps->dwSize != sizeof(DDCAPS)) ||
        (emulationCaps && emulationCaps->dwSize != sizeof(DDCAPS)))
        return DDERR_INVALIDPARAMS;
    if (driverCaps) {
        *driverCaps = Description().caps;
        // The assignment above overwrote the whole structure, dwSize included, so the size is set
        // again. The two memory figures then replace the recorded ones with those of the live
        // pool.
        driverCaps->dwSize = sizeof(DDCAPS);
        driverCaps->dwVidMemTotal = PoolTotal(driver_, Pool::Video);
        driverCaps->dwVidMemFree = PoolFree(driver_, Pool::Video);
    }
    if (emulationCaps) {
        std::memset(emulationCaps, 0, sizeof(DDCAPS));
        emulationCaps->dwSize = sizeof(DDCAPS);
        emulationCaps->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH;
        emulationCaps->dwPalCaps = DDPCAPS_4BIT | DDPCAPS_8BIT | DDPCAPS_ALLOW256;
        emulationCaps->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE;
    }
    return DD_OK;
}

// Either output may be null, but not both. System memory is refused because it belongs to none of
// the pools. When both bits are set, the non-local flag wins over the depth flag.
HRESULT DirectDraw::GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) {
    if (!caps || (!total && !free)) return DDERR_INVALIDPARAMS;
    if (caps->dwCaps & DDSCAPS_SYSTEMMEMORY) return DDERR_INVALIDCAPS;
    Pool pool = Pool::Video;
    if (caps->dwCaps & DDSCAPS_NONLOCALVIDMEM)
        pool = Pool::Agp;
    else if (caps->dwCaps & DDSCAPS_ZBUFFER)
        pool = Pool::Depth;
    if (total) *total = PoolTotal(driver_, pool);
    if (free) *free = PoolFree(driver_, pool);
    return DD_OK;
}

HRESULT DirectDraw::EnumDisplayModes(DWORD, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback) {
    if (!callback) return DDERR_INVALIDPARAMS;
    const host::Machine& machine = host::CurrentMachine();
    for (const host::DisplayMode& mode : Description().modes) {
        if (filter) {
            if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != mode.width) continue;
            if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != mode.height) continue;
            // Only the bit count of the filter's format is compared; its channel masks play no
            // part.
            if ((filter->dwFlags & DDSD_PIXELFORMAT) && filter->ddpfPixelFormat.dwRGBBitCount != mode.bitsPerPixel)
                continue;
        }
        DDSURFACEDESC2 d = ModeDescription(mode.width, mode.height, mode.bitsPerPixel, machine.refreshRate);
        // A cancel from the callback ends the listing early and still counts as success.
        if (callback(&d, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(DDSURFACEDESC2* desc) {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    host::Desktop& desktop = host::Desktop::Instance();
    *desc =
        ModeDescription(desktop.Width(), desktop.Height(), desktop.BitsPerPixel(), host::CurrentMachine().refreshRate);
    // The desktop's own format and pitch replace those ModeDescription worked out from the bit
    // depth alone.
    desc->ddpfPixelFormat = desktop.Format();
    desc->lPitch = desktop.Pitch();
    return DD_OK;
}

// Only the owner clears the shared pointer, so a normal-level call on one object cannot end
// another's exclusive mode.
void DirectDraw::LeaveExclusive() {
    if (g_exclusiveOwner == this) {
        g_exclusiveOwner = nullptr;
        host::SetExclusiveFullScreen(false);
    }
    if (modeChanged_) RestoreDisplayMode();
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    const bool normal = (flags & DDSCL_NORMAL) != 0;
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    const bool fullScreen = (flags & DDSCL_FULLSCREEN) != 0;
    // Exactly one of normal and exclusive must be given, and full screen must accompany exclusive
    // and nothing else. DDSCL_EXCLUSIVE alone or DDSCL_NORMAL with DDSCL_FULLSCREEN is refused.
    if (normal == exclusive) return DDERR_INVALIDPARAMS;
    if (exclusive != fullScreen) return DDERR_INVALIDPARAMS;
    if (exclusive) {
        if (!window) return DDERR_INVALIDPARAMS;
        // The present owner may ask again; only a different object is turned away.
        if (g_exclusiveOwner && g_exclusiveOwner != this) return DDERR_EXCLUSIVEMODEALREADYSET;
        g_exclusiveOwner = this;
        host::SetExclusiveFullScreen(true);
    } else {
        LeaveExclusive();
    }
    window_ = window;
    level_ = flags;
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD, DWORD) {
    if (!Exclusive()) return DDERR_NOEXCLUSIVEMODE;
    bool listed = false;
    for (const host::DisplayMode& mode : Description().modes)
        if (mode.width == width && mode.height == height && mode.bitsPerPixel == bitsPerPixel) listed = true;
    if (!listed) return DDERR_INVALIDMODE;
    host::Desktop& desktop = host::Desktop::Instance();
    // Saved only before the first change, so going from the desktop mode to 640x480 and then to
    // 800x600 still returns to the desktop mode.
    if (!modeChanged_) {
        savedWidth_ = desktop.Width();
        savedHeight_ = desktop.Height();
        savedBits_ = desktop.BitsPerPixel();
    }
    // Asking for the mode already set leaves modeChanged_ alone, so there is nothing to undo
    // later.
    if (desktop.Width() != width || desktop.Height() != height || desktop.BitsPerPixel() != bitsPerPixel) {
        if (!desktop.SetMode(width, height, bitsPerPixel)) return DDERR_OUTOFMEMORY;
        modeChanged_ = true;
    }
    // Accepts the generation this call produced; otherwise TestCooperativeLevel would take the
    // object's own change for a foreign one.
    knownGeneration_ = desktop.ModeGeneration();
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode() {
    if (!modeChanged_) return DD_OK;
    modeChanged_ = false;
    host::Desktop& desktop = host::Desktop::Instance();
    if (desktop.Width() != savedWidth_ || desktop.Height() != savedHeight_ || desktop.BitsPerPixel() != savedBits_)
        desktop.SetMode(savedWidth_, savedHeight_, savedBits_);
    knownGeneration_ = desktop.ModeGeneration();
    return DD_OK;
}

// A foreign exclusive owner is reported ahead of a changed mode.
HRESULT DirectDraw::TestCooperativeLevel() {
    if (g_exclusiveOwner && g_exclusiveOwner != this) return DDERR_NOEXCLUSIVEMODE;
    if (host::Desktop::Instance().ModeGeneration() != knownGeneration_) return DDERR_WRONGMODE;
    return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(DWORD, HANDLE) {
    host::WaitForVerticalBlank();
    return DD_OK;
}

HRESULT DirectDraw::GetMonitorFrequency(DWORD* frequency) {
    if (!frequency) return DDERR_INVALIDPARAMS;
    *frequency = host::CurrentMachine().refreshRate;
    // A refresh rate of zero is still written out, but the result says the frequency is
    // unsupported.
    return *frequency ? DD_OK : DDERR_UNSUPPORTED;
}

HRESULT DirectDraw::FlipToGDISurface() {
    for (Surface* s : surfaces_)
        if (s->IsPrimary()) s->FlipToDesktopPicture();
    return DD_OK;
}

HRESULT DirectDraw::CreateClipper(DWORD, IDirectDrawClipper** clipper, IUnknown* outer) {
    if (!clipper || outer) return DDERR_INVALIDPARAMS;
    *clipper = new Clipper();
    return DD_OK;
}

HRESULT DirectDraw::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette, IUnknown* outer) {
    if (!palette) return DDERR_INVALIDPARAMS;
    *palette = nullptr;
    if (!entries || outer) return DDERR_INVALIDPARAMS;
    // Exactly one of the 4-bit and 8-bit flags must be set.
    if (!(flags & (DDPCAPS_4BIT | DDPCAPS_8BIT)) || ((flags & DDPCAPS_4BIT) && (flags & DDPCAPS_8BIT)))
        return DDERR_INVALIDPARAMS;
    *palette = new Palette(flags, entries);
    return DD_OK;
}

HRESULT DirectDraw::RestoreAllSurfaces() {
    HRESULT result = DD_OK;
    // Walks a copy, so a change to surfaces_ during a Restore cannot invalidate the loop.
    const std::vector<Surface*> surfaces = surfaces_;
    for (Surface* s : surfaces)
        if (s->Lost()) {
            const HRESULT hr = s->Restore();
            // A failure does not stop the others from being restored; the last failure is what the
            // caller sees.
            if (FAILED(hr)) result = hr;
        }
    return result;
}

}  // namespace ddraw
