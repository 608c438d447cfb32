// IDirectDraw7::CreateSurface: the primary and its flipping chain, offscreen plains, depth buffers and
// textures with their mipmap chains and cube faces, each in the memory pool its caps ask for.
#include <algorithm>

#include "platform/ddraw/directdraw.h"
#include "platform/ddraw/pixel_layout.h"
#include "platform/host/desktop.h"

namespace ddraw {

namespace {

// CreateOther checks both sides against this before any pitch or level count is derived from them.
// CreatePrimary does not use it, since its size comes from the desktop.
constexpr DWORD kMaxSurfaceSide = 16384;

// Levels of a full mipmap chain: down to 1 in the smaller dimension.
DWORD FullChainLevels(DWORD width, DWORD height) {
    // 256 × 64 halves its shorter side six times (64, 32, 16, 8, 4, 2, 1), giving 7 levels, the
    // last of them 4 × 1.
    DWORD levels = 1;
    for (DWORD side = std::min(width, height); side > 1; side >>= 1) ++levels;
    return levels;
}

// Most levels any chain can have: until both dimensions reach 1.
DWORD MaxChainLevels(DWORD width, DWORD height) {
    // 256 × 64 gives 9 here: after 4 × 1 come 2 × 1 and 1 × 1, because CreateLevels holds a side
    // at 1 once it gets there.
    DWORD levels = 1;
    for (DWORD side = std::max(width, height); side > 1; side >>= 1) ++levels;
    return levels;
}

// A match on a single device of the driver is enough. The stencil depth counts as 0 unless
// DDPF_STENCILBUFFER is set, so a leftover value in that field does not spoil the match.
bool DepthFormatListed(const host::Driver& driver, const DDPIXELFORMAT& f) {
    for (const host::DeviceDescription& device : driver.devices)
        for (const host::DepthFormat& z : device.depthFormats)
            if (z.depthBits == f.dwZBufferBitDepth &&
                z.stencilBits == ((f.dwFlags & DDPF_STENCILBUFFER) ? f.dwStencilBitDepth : 0))
                return true;
    return false;
}

// Pixel format: as given, a depth format from the bit depth, or the desktop's.
HRESULT ChoosePixelFormat(const host::Driver& driver, DDSURFACEDESC2& d) {
    const DWORD caps = d.ddsCaps.dwCaps;
    if (caps & DDSCAPS_ZBUFFER) {
        if (!(d.dwFlags & DDSD_PIXELFORMAT)) {
            if (!(d.dwFlags & DDSD_ZBUFFERBITDEPTH)) return DDERR_INVALIDPIXELFORMAT;
            DDPIXELFORMAT z{};
            z.dwSize = sizeof(DDPIXELFORMAT);
            z.dwFlags = DDPF_ZBUFFER;
            z.dwZBufferBitDepth = d.dwMipMapCount;  // the depth shares the word with the mipmap count
            // Shifting a 32-bit value by 32 is undefined, so that depth gets its full mask
            // directly; 16 bits gives 0xFFFF.
            z.dwZBitMask = z.dwZBufferBitDepth >= 32 ? 0xFFFFFFFFu : ((1u << z.dwZBufferBitDepth) - 1u);
            d.ddpfPixelFormat = z;
        }
        // Formats built above from a bare bit depth pass through this test too, so an unlisted
        // depth fails here.
        if (!(d.ddpfPixelFormat.dwFlags & DDPF_ZBUFFER) || !DepthFormatListed(driver, d.ddpfPixelFormat))
            return DDERR_INVALIDPIXELFORMAT;
        // The shared word must be cleared only after the depth has been read from it; left alone,
        // a depth of 16 would read as 16 mipmap levels.
        d.dwMipMapCount = 0;
    } else if (!(d.dwFlags & DDSD_PIXELFORMAT)) {
        d.ddpfPixelFormat = host::Desktop::Instance().Format();
    }
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.dwFlags |= DDSD_PIXELFORMAT;
    if (!(caps & DDSCAPS_ZBUFFER) && !KnownFormat(d.ddpfPixelFormat)) return DDERR_INVALIDPIXELFORMAT;
    // A depth format is accepted only together with the depth buffer cap, even if KnownFormat
    // accepts it.
    if ((d.ddpfPixelFormat.dwFlags & DDPF_ZBUFFER) && !(caps & DDSCAPS_ZBUFFER)) return DDERR_INVALIDPIXELFORMAT;
    return DD_OK;
}

// Memory placement; the caps say where the surface ended up.
HRESULT ChoosePool(DDSCAPS2& surfaceCaps, Pool& pool) {
    // A reference, so the bits added below land in the descriptor that the surfaces are created
    // from.
    DWORD& caps = surfaceCaps.dwCaps;
    const bool managed = (surfaceCaps.dwCaps2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE)) != 0;
    if ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY)) return DDERR_INVALIDCAPS;
    if (managed) {
        // Managed placement is for textures only and excludes naming a memory kind.
        if (!(caps & DDSCAPS_TEXTURE) || (caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY)))
            return DDERR_INVALIDCAPS;
        pool = Pool::Managed;
    } else if (caps & DDSCAPS_SYSTEMMEMORY) {
        // Tested before the depth case, so a depth buffer asked for in system memory stays there
        // instead of going to the depth pool.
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
    return DD_OK;
}

// Mipmaps: a chain down to 1 in the smaller dimension unless a count is given.
HRESULT ChooseMipmaps(DDSURFACEDESC2& d) {
    const DWORD caps = d.ddsCaps.dwCaps;
    if (caps & DDSCAPS_MIPMAP) {
        const DWORD most = MaxChainLevels(d.dwWidth, d.dwHeight);
        if (!(d.dwFlags & DDSD_MIPMAPCOUNT))
            d.dwMipMapCount = (caps & DDSCAPS_COMPLEX) ? FullChainLevels(d.dwWidth, d.dwHeight) : 1;
        // For 256 × 64 a given count may run from 1 to 9, though the default chain stops at 7.
        if (d.dwMipMapCount == 0 || d.dwMipMapCount > most) return DDERR_INVALIDPARAMS;
        if (d.dwMipMapCount > 1 && !(caps & DDSCAPS_COMPLEX)) return DDERR_INVALIDCAPS;
        d.dwFlags |= DDSD_MIPMAPCOUNT;
    } else if (!(caps & DDSCAPS_ZBUFFER)) {
        // A count sent without the mipmap cap is dropped rather than refused. Depth buffers skip
        // this, as ChoosePixelFormat has already zeroed theirs.
        d.dwFlags &= ~DDSD_MIPMAPCOUNT;
        d.dwMipMapCount = 0;
    }
    return DD_OK;
}

}  // namespace

// The result pointer is cleared before the other arguments are checked, so a caller that passes
// one finds null there after every failure. All adjustments are made on a local copy, leaving the
// caller's descriptor as it was.
HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) {
    if (!surface) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2) || outer) return DDERR_INVALIDPARAMS;
    DDSURFACEDESC2 d = *desc;
    // Without DDSD_CAPS the caps field is ignored, whatever it holds, and replaced by a plain
    // offscreen surface.
    if (!(d.dwFlags & DDSD_CAPS)) d.ddsCaps = DDSCAPS2{DDSCAPS_OFFSCREENPLAIN, 0, 0, 0};
    d.dwFlags |= DDSD_CAPS;
    Surface* created = nullptr;
    const HRESULT hr =
        (d.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) ? CreatePrimary(d, &created) : CreateOther(d, &created);
    if (FAILED(hr)) return hr;
    *surface = created;
    return DD_OK;
}

// Only the caps, the flags and the back buffer count are read from the request; size, format and
// pitch come from the desktop.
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
    d.ddsCaps.dwCaps =
        caps | DDSCAPS_VISIBLE | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | (flipping ? DDSCAPS_FRONTBUFFER : 0);
    if (flipping) {
        d.dwFlags |= DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = backBuffers;
    }
    Surface* primary = new Surface(this, d, Pool::Desktop);
    primary->Allocate();

    // The back buffers hang one below the other: the first with DDSCAPS_BACKBUFFER.
    Surface* parent = primary;
    // With two back buffers the result is primary, first, second, each the child of the one
    // before. FlipChain walks these links through children that carry DDSCAPS_FLIP.
    for (DWORD i = 0; i < backBuffers; ++i) {
        DDSURFACEDESC2 b = d;
        b.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        b.dwBackBufferCount = 0;
        // Back buffers have their own row pitch, which may differ from the desktop's;
        // ExchangeMemory therefore swaps the pitch along with the memory.
        b.lPitch = RowPitch(b.ddpfPixelFormat, b.dwWidth);
        b.ddsCaps.dwCaps = DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM |
                           (caps & DDSCAPS_3DDEVICE) | (i == 0 ? DDSCAPS_BACKBUFFER : 0);
        Surface* back = new Surface(this, b, Pool::Video);
        const HRESULT hr = back->Allocate();
        if (FAILED(hr)) {
            // This buffer has not been adopted yet, so it needs a release of its own besides the
            // primary's.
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

// Builds one chain, either a whole texture or a single cube face, and sets the output only on
// success. A faceBit of 0 means no cube map; without the mipmap cap the loop runs once.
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
            // Each level states how many remain from itself down: a chain of three carries 3, 2,
            // 1.
            d.dwMipMapCount = levels - level;
        }
        // The request may name several faces, but each surface keeps just the bit of its own.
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
        // The next level hangs from this one, not from the root, so the chain is as deep as its
        // level count.
        parent = s;
        width = std::max<DWORD>(1, width / 2);
        height = std::max<DWORD>(1, height / 2);
    }
    *out = root;
    return DD_OK;
}

// The format is chosen before the mipmaps because a depth request keeps its bit depth in the
// mipmap count, which ChooseMipmaps could otherwise misread.
HRESULT DirectDraw::CreateOther(const DDSURFACEDESC2& request, Surface** out) {
    DDSURFACEDESC2 d = request;
    const DWORD caps = d.ddsCaps.dwCaps;
    if (!(d.dwFlags & DDSD_WIDTH) || !(d.dwFlags & DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    if (d.dwWidth == 0 || d.dwHeight == 0 || d.dwWidth > kMaxSurfaceSide || d.dwHeight > kMaxSurfaceSide)
        return DDERR_INVALIDPARAMS;
    // Flipping chains are built by CreatePrimary alone.
    if (caps & (DDSCAPS_BACKBUFFER | DDSCAPS_FRONTBUFFER | DDSCAPS_FLIP)) return DDERR_INVALIDCAPS;
    HRESULT hr = ChoosePixelFormat(Description(), d);
    if (FAILED(hr)) return hr;
    Pool pool = Pool::Video;
    hr = ChoosePool(d.ddsCaps, pool);
    if (FAILED(hr)) return hr;
    hr = ChooseMipmaps(d);
    if (FAILED(hr)) return hr;
    if (!(d.ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP)) return CreateLevels(d, pool, 0, out);

    // Cube map: the first face present is the root; the other faces hang from it.
    if (d.dwWidth != d.dwHeight || !(caps & DDSCAPS_TEXTURE)) return DDERR_INVALIDPARAMS;
    const DWORD faces = d.ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP_ALLFACES;
    if (!faces) return DDERR_INVALIDPARAMS;
    Surface* root = nullptr;
    // The face bits are consecutive, so shifting left visits all six in order, positive X first.
    for (DWORD face = DDSCAPS2_CUBEMAP_POSITIVEX; face <= DDSCAPS2_CUBEMAP_NEGATIVEZ; face <<= 1) {
        if (!(faces & face)) continue;
        Surface* s = nullptr;
        hr = CreateLevels(d, pool, face, &s);
        if (FAILED(hr)) {
            if (root) root->Release();
            return hr;
        }
        // Later faces become direct children of the first, beside its own next mipmap level if it
        // has one.
        if (!root)
            root = s;
        else
            root->AdoptChild(s);
    }
    *out = root;
    return DD_OK;
}

}  // namespace ddraw
