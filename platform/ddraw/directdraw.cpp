// IDirectDraw7: capabilities, memory, display modes, cooperative levels and object creation.
#include "platform/ddraw/directdraw.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d/d3d_factory.h"
#include "platform/ddraw/pixel_layout.h"
#include "platform/ddraw/ddraw_control.h"
#include "platform/host/desktop.h"
#include "platform/host/presenter.h"
#include "platform/host/surface_loss.h"

namespace ddraw {

namespace {

DirectDraw* g_exclusiveOwner = nullptr;
constexpr DWORD kMaxSurfaceSide = 16384;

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

// Levels of a full mipmap chain: down to 1 in the smaller dimension.
DWORD FullChainLevels(DWORD width, DWORD height) {
    DWORD levels = 1;
    for (DWORD side = std::min(width, height); side > 1; side >>= 1) ++levels;
    return levels;
}

// Most levels any chain can have: until both dimensions reach 1.
DWORD MaxChainLevels(DWORD width, DWORD height) {
    DWORD levels = 1;
    for (DWORD side = std::max(width, height); side > 1; side >>= 1) ++levels;
    return levels;
}

bool DepthFormatListed(const host::Driver& driver, const DDPIXELFORMAT& f) {
    for (const host::DeviceDescription& device : driver.devices)
        for (const host::DepthFormat& z : device.depthFormats)
            if (z.depthBits == f.dwZBufferBitDepth &&
                z.stencilBits == ((f.dwFlags & DDPF_STENCILBUFFER) ? f.dwStencilBitDepth : 0))
                return true;
    return false;
}

}  // namespace

DirectDraw::DirectDraw(size_t driverIndex) : driver_(driverIndex) {
    knownGeneration_ = host::Desktop::Instance().ModeGeneration();
    host::SetLoseSurfacesHook(&LoseAllSurfaces);  // the input script's "lose" reaches the surfaces this way
    ObjectCreated();
}

DirectDraw::~DirectDraw() {
    LeaveExclusive();
    ObjectDestroyed();
}

const host::Driver& DirectDraw::Description() const { return host::CurrentMachine().drivers.at(driver_); }

bool DirectDraw::Exclusive() const { return g_exclusiveOwner == this; }

void DirectDraw::SurfaceDestroyed(Surface* surface) {
    surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), surface), surfaces_.end());
}

HRESULT DirectDraw::QueryInterface(REFIID iid, void** object) {
    if (!object) return DDERR_INVALIDPARAMS;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDirectDraw7) {
        AddRef();
        *object = static_cast<IDirectDraw7*>(this);
        return DD_OK;
    }
    if (iid == IID_IDirect3D7) return d3d::CreateDirect3D(this, object);
    return E_NOINTERFACE;
}

ULONG DirectDraw::AddRef() { return ++refs_; }

ULONG DirectDraw::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT DirectDraw::GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) {
    if (!driverCaps && !emulationCaps) return DDERR_INVALIDPARAMS;
    if ((driverCaps && driverCaps->dwSize != sizeof(DDCAPS)) ||
        (emulationCaps && emulationCaps->dwSize != sizeof(DDCAPS)))
        return DDERR_INVALIDPARAMS;
    if (driverCaps) {
        *driverCaps = Description().caps;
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
            if ((filter->dwFlags & DDSD_PIXELFORMAT) && filter->ddpfPixelFormat.dwRGBBitCount != mode.bitsPerPixel)
                continue;
        }
        DDSURFACEDESC2 d = ModeDescription(mode.width, mode.height, mode.bitsPerPixel, machine.refreshRate);
        if (callback(&d, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(DDSURFACEDESC2* desc) {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    host::Desktop& desktop = host::Desktop::Instance();
    *desc = ModeDescription(desktop.Width(), desktop.Height(), desktop.BitsPerPixel(), host::CurrentMachine().refreshRate);
    desc->ddpfPixelFormat = desktop.Format();
    desc->lPitch = desktop.Pitch();
    return DD_OK;
}

void DirectDraw::LeaveExclusive() {
    if (g_exclusiveOwner == this) g_exclusiveOwner = nullptr;
    if (modeChanged_) RestoreDisplayMode();
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    const bool normal = (flags & DDSCL_NORMAL) != 0;
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    const bool fullScreen = (flags & DDSCL_FULLSCREEN) != 0;
    if (normal == exclusive) return DDERR_INVALIDPARAMS;
    if (exclusive != fullScreen) return DDERR_INVALIDPARAMS;
    if (exclusive) {
        if (!window) return DDERR_INVALIDPARAMS;
        if (g_exclusiveOwner && g_exclusiveOwner != this) return DDERR_EXCLUSIVEMODEALREADYSET;
        g_exclusiveOwner = this;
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
    if (!modeChanged_) {
        savedWidth_ = desktop.Width();
        savedHeight_ = desktop.Height();
        savedBits_ = desktop.BitsPerPixel();
    }
    if (desktop.Width() != width || desktop.Height() != height || desktop.BitsPerPixel() != bitsPerPixel) {
        desktop.SetMode(width, height, bitsPerPixel);
        modeChanged_ = true;
    }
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
    return *frequency ? DD_OK : DDERR_UNSUPPORTED;
}

HRESULT DirectDraw::FlipToGDISurface() { return DD_OK; }

HRESULT DirectDraw::CreateClipper(DWORD, IDirectDrawClipper** clipper, IUnknown* outer) {
    if (!clipper || outer) return DDERR_INVALIDPARAMS;
    *clipper = new Clipper();
    return DD_OK;
}

HRESULT DirectDraw::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette, IUnknown* outer) {
    if (!palette) return DDERR_INVALIDPARAMS;
    *palette = nullptr;
    if (!entries || outer) return DDERR_INVALIDPARAMS;
    if (!(flags & (DDPCAPS_4BIT | DDPCAPS_8BIT)) || ((flags & DDPCAPS_4BIT) && (flags & DDPCAPS_8BIT)))
        return DDERR_INVALIDPARAMS;
    *palette = new Palette(flags, entries);
    return DD_OK;
}

HRESULT DirectDraw::RestoreAllSurfaces() {
    HRESULT result = DD_OK;
    const std::vector<Surface*> surfaces = surfaces_;
    for (Surface* s : surfaces)
        if (s->Lost()) {
            const HRESULT hr = s->Restore();
            if (FAILED(hr)) result = hr;
        }
    return result;
}

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) {
    if (!surface) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2) || outer) return DDERR_INVALIDPARAMS;
    DDSURFACEDESC2 d = *desc;
    if (!(d.dwFlags & DDSD_CAPS)) d.ddsCaps = DDSCAPS2{DDSCAPS_OFFSCREENPLAIN, 0, 0, 0};
    d.dwFlags |= DDSD_CAPS;
    Surface* created = nullptr;
    const HRESULT hr = (d.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) ? CreatePrimary(d, &created) : CreateOther(d, &created);
    if (FAILED(hr)) return hr;
    *surface = created;
    return DD_OK;
}

HRESULT DirectDraw::CreatePrimary(const DDSURFACEDESC2& request, Surface** out) {
    const DWORD caps = request.ddsCaps.dwCaps;
    const bool flipping = (caps & DDSCAPS_FLIP) != 0;
    DWORD backBuffers = 0;
    if (flipping) {
        if (!(caps & DDSCAPS_COMPLEX) || !(request.dwFlags & DDSD_BACKBUFFERCOUNT)) return DDERR_INVALIDCAPS;
        backBuffers = request.dwBackBufferCount;
        if (backBuffers < 1 || backBuffers > 3) return DDERR_INVALIDPARAMS;
        if (!Exclusive()) return DDERR_NOEXCLUSIVEMODE;
    }
    host::Desktop& desktop = host::Desktop::Instance();
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(DDSURFACEDESC2);
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    d.dwWidth = desktop.Width();
    d.dwHeight = desktop.Height();
    d.ddpfPixelFormat = desktop.Format();
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.lPitch = desktop.Pitch();
    d.ddsCaps.dwCaps = caps | DDSCAPS_VISIBLE | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM |
                       (flipping ? DDSCAPS_FRONTBUFFER : 0);
    if (flipping) {
        d.dwFlags |= DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = backBuffers;
    }
    Surface* primary = new Surface(this, d, Pool::Desktop);
    primary->Allocate();

    // The back buffers hang one below the other: the first with DDSCAPS_BACKBUFFER.
    Surface* parent = primary;
    for (DWORD i = 0; i < backBuffers; ++i) {
        DDSURFACEDESC2 b = d;
        b.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        b.dwBackBufferCount = 0;
        b.lPitch = RowPitch(b.ddpfPixelFormat, b.dwWidth);
        b.ddsCaps.dwCaps = DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM |
                           (caps & DDSCAPS_3DDEVICE) | (i == 0 ? DDSCAPS_BACKBUFFER : 0);
        Surface* back = new Surface(this, b, Pool::Video);
        const HRESULT hr = back->Allocate();
        if (FAILED(hr)) {
            back->Release();
            primary->Release();
            return hr;
        }
        parent->AdoptChild(back);
        parent = back;
    }
    *out = primary;
    return DD_OK;
}

HRESULT DirectDraw::CreateLevels(const DDSURFACEDESC2& base, Pool pool, DWORD faceBit, Surface** out) {
    const DWORD levels = (base.ddsCaps.dwCaps & DDSCAPS_MIPMAP) ? base.dwMipMapCount : 1;
    Surface* root = nullptr;
    Surface* parent = nullptr;
    DWORD width = base.dwWidth, height = base.dwHeight;
    for (DWORD level = 0; level < levels; ++level) {
        DDSURFACEDESC2 d = base;
        d.dwWidth = width;
        d.dwHeight = height;
        d.lPitch = RowPitch(d.ddpfPixelFormat, width);
        d.dwFlags |= DDSD_PITCH;
        if (base.ddsCaps.dwCaps & DDSCAPS_MIPMAP) {
            d.dwFlags |= DDSD_MIPMAPCOUNT;
            d.dwMipMapCount = levels - level;
        }
        if (faceBit) d.ddsCaps.dwCaps2 = (d.ddsCaps.dwCaps2 & ~DDSCAPS2_CUBEMAP_ALLFACES) | faceBit;
        if (level > 0) d.ddsCaps.dwCaps2 |= DDSCAPS2_MIPMAPSUBLEVEL;
        Surface* s = new Surface(this, d, pool);
        const HRESULT hr = s->Allocate();
        if (FAILED(hr)) {
            s->Release();
            if (root) root->Release();
            return hr;
        }
        if (!root)
            root = s;
        else
            parent->AdoptChild(s);
        parent = s;
        width = std::max<DWORD>(1, width / 2);
        height = std::max<DWORD>(1, height / 2);
    }
    *out = root;
    return DD_OK;
}

HRESULT DirectDraw::CreateOther(const DDSURFACEDESC2& request, Surface** out) {
    DDSURFACEDESC2 d = request;
    DWORD& caps = d.ddsCaps.dwCaps;
    DWORD& caps2 = d.ddsCaps.dwCaps2;
    if (!(d.dwFlags & DDSD_WIDTH) || !(d.dwFlags & DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    if (d.dwWidth == 0 || d.dwHeight == 0 || d.dwWidth > kMaxSurfaceSide || d.dwHeight > kMaxSurfaceSide)
        return DDERR_INVALIDPARAMS;
    if (caps & (DDSCAPS_BACKBUFFER | DDSCAPS_FRONTBUFFER | DDSCAPS_FLIP)) return DDERR_INVALIDCAPS;

    // Pixel format: as given, a depth format from the bit depth, or the desktop's.
    if (caps & DDSCAPS_ZBUFFER) {
        if (!(d.dwFlags & DDSD_PIXELFORMAT)) {
            if (!(d.dwFlags & DDSD_ZBUFFERBITDEPTH)) return DDERR_INVALIDPIXELFORMAT;
            DDPIXELFORMAT z{};
            z.dwSize = sizeof(DDPIXELFORMAT);
            z.dwFlags = DDPF_ZBUFFER;
            z.dwZBufferBitDepth = d.dwMipMapCount;  // the depth shares the word with the mipmap count
            z.dwZBitMask = z.dwZBufferBitDepth >= 32 ? 0xFFFFFFFFu : ((1u << z.dwZBufferBitDepth) - 1u);
            d.ddpfPixelFormat = z;
        }
        if (!(d.ddpfPixelFormat.dwFlags & DDPF_ZBUFFER) || !DepthFormatListed(Description(), d.ddpfPixelFormat))
            return DDERR_INVALIDPIXELFORMAT;
        d.dwMipMapCount = 0;
    } else if (!(d.dwFlags & DDSD_PIXELFORMAT)) {
        d.ddpfPixelFormat = host::Desktop::Instance().Format();
    }
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.dwFlags |= DDSD_PIXELFORMAT;
    if (!(caps & DDSCAPS_ZBUFFER) && !KnownFormat(d.ddpfPixelFormat)) return DDERR_INVALIDPIXELFORMAT;
    if ((d.ddpfPixelFormat.dwFlags & DDPF_ZBUFFER) && !(caps & DDSCAPS_ZBUFFER)) return DDERR_INVALIDPIXELFORMAT;

    // Memory placement.
    const bool managed = (caps2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE)) != 0;
    if ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY)) return DDERR_INVALIDCAPS;
    Pool pool;
    if (managed) {
        if (!(caps & DDSCAPS_TEXTURE) || (caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY))) return DDERR_INVALIDCAPS;
        pool = Pool::Managed;
    } else if (caps & DDSCAPS_SYSTEMMEMORY) {
        pool = Pool::System;
    } else if (caps & DDSCAPS_ZBUFFER) {
        pool = Pool::Depth;
        caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    } else if (caps & DDSCAPS_NONLOCALVIDMEM) {
        pool = Pool::Agp;
        caps |= DDSCAPS_VIDEOMEMORY;
    } else {
        pool = Pool::Video;
        caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    }

    // Mipmaps: a chain down to 1 in the smaller dimension unless a count is given.
    if (caps & DDSCAPS_MIPMAP) {
        const DWORD most = MaxChainLevels(d.dwWidth, d.dwHeight);
        if (!(d.dwFlags & DDSD_MIPMAPCOUNT)) d.dwMipMapCount = (caps & DDSCAPS_COMPLEX) ? FullChainLevels(d.dwWidth, d.dwHeight) : 1;
        if (d.dwMipMapCount == 0 || d.dwMipMapCount > most) return DDERR_INVALIDPARAMS;
        if (d.dwMipMapCount > 1 && !(caps & DDSCAPS_COMPLEX)) return DDERR_INVALIDCAPS;
        d.dwFlags |= DDSD_MIPMAPCOUNT;
    } else if (!(caps & DDSCAPS_ZBUFFER)) {
        d.dwFlags &= ~DDSD_MIPMAPCOUNT;
        d.dwMipMapCount = 0;
    }

    if (!(caps2 & DDSCAPS2_CUBEMAP)) return CreateLevels(d, pool, 0, out);

    // Cube map: the first face present is the root; the other faces hang from it.
    if (d.dwWidth != d.dwHeight || !(caps & DDSCAPS_TEXTURE)) return DDERR_INVALIDPARAMS;
    const DWORD faces = caps2 & DDSCAPS2_CUBEMAP_ALLFACES;
    if (!faces) return DDERR_INVALIDPARAMS;
    Surface* root = nullptr;
    for (DWORD face = DDSCAPS2_CUBEMAP_POSITIVEX; face <= DDSCAPS2_CUBEMAP_NEGATIVEZ; face <<= 1) {
        if (!(faces & face)) continue;
        Surface* s = nullptr;
        const HRESULT hr = CreateLevels(d, pool, face, &s);
        if (FAILED(hr)) {
            if (root) root->Release();
            return hr;
        }
        if (!root)
            root = s;
        else
            root->AdoptChild(s);
    }
    *out = root;
    return DD_OK;
}

}  // namespace ddraw
