/*
 * Plays DirectDraw, the Direct3D device and BMP resources in memory, so that texture code can run
 * without a graphics driver. DirectDraw::CreateSurface builds a surface with its cube faces and
 * mipmap levels attached, and Device::Load later copies pixels between two such chains. A surface
 * holds one reference to each attached surface and to its palette, and drops them when it is
 * destroyed. Fail flags make single calls return an error, while counters and recorded requests
 * show a test what was asked for. Pictures take another path: an Image becomes BMP bytes, which
 * are registered under a name for the loader to find.
 */
#include "tests/texture_pipeline/fakes.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/api/dxt_codec.h"
#include "platform/ddraw/pixel_layout.h"
#include "tests/common/surface_descs.h"

namespace fake {

// The pitch is always worked out from the format, whatever the description carried. A null owner
// is allowed and means that nobody counts the surface; otherwise the owner must outlive it.
Surface::Surface(const DDSURFACEDESC2& d, DirectDraw* o) : desc(d), owner(o) {
    desc.dwSize = sizeof desc;
    desc.lPitch = PitchOf(desc);
    DWORD rows = desc.dwHeight;
    // Compressed formats store rows of 4 by 4 blocks, so the pitch spans one block row and a
    // height of 6 needs 2 of them.
    if (ddraw::DXTBlockBytes(desc.ddpfPixelFormat.dwFourCC) != 0) rows = (rows + 3) / 4;
    pixels.assign(static_cast<std::size_t>(desc.lPitch) * rows, 0xEE);  // visible where nothing is written
    if (owner != nullptr) ++owner->liveSurfaces;
}

Surface::~Surface() {
    // Each attached surface was created with one reference, which this list holds. Releasing it
    // passes down a mipmap chain level by level, while a level that someone else still holds lives
    // on.
    for (Surface* s : attached) s->Release();
    if (palette != nullptr) palette->Release();
    if (owner != nullptr) --owner->liveSurfaces;
}

LONG Surface::PitchOf(const DDSURFACEDESC2& d) {
    const DDPIXELFORMAT& f = d.ddpfPixelFormat;
    // A DXT1 surface 5 pixels wide has 2 blocks of 8 bytes in a row, so its pitch is 16.
    if (const DWORD block = ddraw::DXTBlockBytes(f.dwFourCC); (f.dwFlags & DDPF_FOURCC) && block != 0)
        return static_cast<LONG>((d.dwWidth + 3) / 4 * block);
    DWORD bits = f.dwRGBBitCount;
    if ((f.dwFlags & DDPF_FOURCC) && (f.dwFourCC == FOURCC_YUY2 || f.dwFourCC == FOURCC_UYVY)) bits = 16;
    if ((f.dwFlags & DDPF_FOURCC) && f.dwFourCC == FOURCC_0888) bits = 24;
    if (bits == 0) bits = 32;
    // Rounds bits up to bytes, then bytes up to a multiple of 4: 3 pixels of 24 bits are 9 bytes,
    // so the pitch is 12.
    return static_cast<LONG>(((d.dwWidth * bits + 7) / 8 + 3) & ~3u);
}

HRESULT Surface::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) {
    for (Surface* s : attached) {
        // A face bit in the request takes priority; only without one is the next mipmap level
        // looked for. The first match wins.
        const bool wantFace = (caps->dwCaps2 & DDSCAPS2_CUBEMAP_ALLFACES) != 0;
        const bool match = wantFace ? (s->desc.ddsCaps.dwCaps2 & caps->dwCaps2 & DDSCAPS2_CUBEMAP_ALLFACES) != 0
                                    : (caps->dwCaps & DDSCAPS_MIPMAP) && (s->desc.ddsCaps.dwCaps & DDSCAPS_MIPMAP) &&
                                          (s->desc.ddsCaps.dwCaps2 & DDSCAPS2_MIPMAPSUBLEVEL);
        if (match) {
            // The caller gets a reference of its own and must release it.
            s->AddRef();
            *out = s;
            return DD_OK;
        }
    }
    *out = nullptr;
    return DDERR_NOTFOUND;
}

// Only compresses from 32 bits to DXT. Rectangles and flags are ignored, and the size is the
// destination's, so the source must be at least as large.
HRESULT Surface::Blt(RECT*, IDirectDrawSurface7* source, RECT*, DWORD, DDBLTFX*) {
    auto* src = static_cast<Surface*>(source);
    if (ddraw::DXTBlockBytes(desc.ddpfPixelFormat.dwFourCC) == 0 || src->desc.ddpfPixelFormat.dwRGBBitCount != 32)
        return DDERR_UNSUPPORTED;
    ddraw::CompressDXT(desc.ddpfPixelFormat.dwFourCC, src->pixels.data(), src->desc.lPitch, desc.dwWidth, desc.dwHeight,
                       (src->desc.ddpfPixelFormat.dwFlags & DDPF_ALPHAPIXELS) != 0, pixels.data(), desc.lPitch);
    return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC2* out) {
    *out = desc;
    // The pixel address is handed out by Lock alone.
    out->lpSurface = nullptr;
    return DD_OK;
}

HRESULT Surface::Lock(RECT*, DDSURFACEDESC2* out, DWORD flags, HANDLE) {
    // A refused lock is not counted, so it needs no matching Unlock in the totals.
    if (failLock) return DDERR_SURFACEBUSY;
    ++locks;
    lastLockFlags = flags;
    *out = desc;
    out->lpSurface = pixels.data();
    return DD_OK;
}

HRESULT Surface::Unlock(RECT*) {
    // Counted even when the call reports failure, since the attempt is what tests compare with the
    // locks.
    ++unlocks;
    return failUnlock ? DDERR_NOTLOCKED : DD_OK;
}

HRESULT Surface::SetPalette(IDirectDrawPalette* p) {
    // The new reference is taken before the old one is dropped, so setting the same palette again
    // cannot destroy it in between.
    if (p != nullptr) p->AddRef();
    if (palette != nullptr) palette->Release();
    palette = static_cast<Palette*>(p);
    return DD_OK;
}

HRESULT Surface::GetPalette(IDirectDrawPalette** p) {
    if (palette == nullptr) return DDERR_NOPALETTEATTACHED;
    palette->AddRef();
    *p = palette;
    return DD_OK;
}

HRESULT DirectDraw::GetAvailableVidMem(DDSCAPS2*, DWORD* total, DWORD* free) {
    if (total != nullptr) *total = 16u << 20;
    // The first query answers with freeMemory[0], the second and later ones with freeMemory[1], so
    // a test can stage a change in free memory.
    if (free != nullptr) *free = freeMemory[std::min(memoryQueries, 1)];
    ++memoryQueries;
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* d, IDirectDrawSurface7** out, IUnknown*) {
    // Recorded before the failure check, so refused requests show up too.
    created.push_back(*d);
    if (failCreate) return DDERR_OUTOFMEMORY;
    auto* top = new Surface(*d, this);
    if (d->ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP) {
        // Starts at negative X because the top surface itself serves as the positive X face.
        for (DWORD face = DDSCAPS2_CUBEMAP_NEGATIVEX; face <= DDSCAPS2_CUBEMAP_NEGATIVEZ; face <<= 1) {
            if (!(d->ddsCaps.dwCaps2 & face)) continue;
            DDSURFACEDESC2 fd = *d;
            fd.ddsCaps.dwCaps2 = DDSCAPS2_CUBEMAP | face;
            top->attached.push_back(new Surface(fd, this));
        }
    }
    // Must come after the faces: a level copies the face bits of the request, so if attached first
    // it would answer a search for a face.
    if (d->ddsCaps.dwCaps & DDSCAPS_MIPMAP) {
        Surface* level = top;
        DWORD w = d->dwWidth, h = d->dwHeight;
        // Stops once the shorter side is 1: 8 by 2 gets the single level 4 by 1.
        while (std::min(w, h) > 1) {
            w = std::max<DWORD>(1, w / 2);
            h = std::max<DWORD>(1, h / 2);
            DDSURFACEDESC2 ld = *d;
            ld.dwWidth = w;
            ld.dwHeight = h;
            ld.ddsCaps.dwCaps2 |= DDSCAPS2_MIPMAPSUBLEVEL;
            auto* next = new Surface(ld, this);
            // Each level hangs on the one before it, so callers reach the chain one step at a
            // time.
            level->attached.push_back(next);
            level = next;
        }
    }
    *out = top;
    return DD_OK;
}

HRESULT DirectDraw::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette, IUnknown*) {
    if (failPalette) return DDERR_OUTOFMEMORY;
    auto* p = new Palette;
    p->caps = flags;
    // The entries are copied, so the caller must supply 16 for a 4-bit palette and 256 otherwise.
    p->entries.assign(entries, entries + ((flags & DDPCAPS_4BIT) ? 16 : 256));
    *palette = p;
    return DD_OK;
}

Device::Device(bool hardware) {
    caps.deviceGUID = hardware ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice;
    caps.dwDevCaps = D3DDEVCAPS_TEXTURESYSTEMMEMORY | (hardware ? D3DDEVCAPS_TEXTUREVIDEOMEMORY : 0);
    caps.dpcTriCaps.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPNEAREST;
    caps.dwMinTextureWidth = caps.dwMinTextureHeight = 1;
    caps.dwMaxTextureWidth = caps.dwMaxTextureHeight = 2048;
}

HRESULT Device::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) {
    if (failEnum) return DDERR_GENERIC;
    // Takes a copy, so a callback that writes to the format leaves the list as it was.
    for (DDPIXELFORMAT f : textureFormats)
        if (callback(&f, context) == DDENUMRET_CANCEL) break;
    return DD_OK;
}

HRESULT Device::Load(IDirectDrawSurface7* destination, POINT*, IDirectDrawSurface7* source, RECT*, DWORD flags) {
    loads.push_back({destination, source, flags});
    if (failLoad) return DDERR_GENERIC;
    auto* d = static_cast<Surface*>(destination);
    auto* s = static_cast<Surface*>(source);
    // Walks both mipmap chains in step and ends with the shorter one. Cube faces lack the sublevel
    // bit and are passed over.
    while (d != nullptr && s != nullptr) {
        // Nothing is converted: a level whose byte size differs keeps its pixels.
        if (d->pixels.size() == s->pixels.size()) d->pixels = s->pixels;
        Surface* nd = nullptr;
        Surface* ns = nullptr;
        for (Surface* a : d->attached)
            if (a->desc.ddsCaps.dwCaps2 & DDSCAPS2_MIPMAPSUBLEVEL) nd = a;
        for (Surface* a : s->attached)
            if (a->desc.ddsCaps.dwCaps2 & DDSCAPS2_MIPMAPSUBLEVEL) ns = a;
        d = nd;
        s = ns;
    }
    return DD_OK;
}

std::unique_ptr<Surface, void (*)(Surface*)> MakeSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format) {
    const DDSURFACEDESC2 d = ddtest::SurfaceDesc(width, height, format, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    // The deleter drops the first reference instead of deleting, so a surface still held elsewhere
    // survives the pointer.
    return {new Surface(d, nullptr), [](Surface* s) { s->Release(); }};
}

Image::Image(LONG width, LONG height) {
    bmp.bmWidth = width;
    bmp.bmHeight = height;
    bmp.bmWidthBytes = (width * 3 + 3) & ~3;
    bmp.bmPlanes = 1;
    bmp.bmBitsPixel = 24;
    bytes.assign(static_cast<std::size_t>(bmp.bmWidthBytes) * height, 0);
    bmp.bmBits = bytes.data();
}

void Image::Set(LONG x, LONG y, BYTE r, BYTE g, BYTE b) {
    // y counts from the top while rows are stored bottom-up, so y = 0 is the last row in the
    // buffer.
    BYTE* p = bytes.data() + static_cast<std::size_t>(bmp.bmHeight - 1 - y) * bmp.bmWidthBytes + 3 * x;
    p[0] = b, p[1] = g, p[2] = r;
}

namespace {

void Put32(std::vector<BYTE>& f, std::size_t at, DWORD v) { std::memcpy(&f[at], &v, 4); }

// Returns the complete file with table and pixels still zero; the callers fill them in from offset
// 54.
std::vector<BYTE> Header(LONG width, LONG height, int bits, std::size_t tableBytes, std::size_t pixelBytes) {
    std::vector<BYTE> f(54 + tableBytes + pixelBytes, 0);
    f[0] = 'B', f[1] = 'M';
    Put32(f, 2, static_cast<DWORD>(f.size()));
    Put32(f, 10, static_cast<DWORD>(54 + tableBytes));
    Put32(f, 14, 40);
    Put32(f, 18, static_cast<DWORD>(width));
    Put32(f, 22, static_cast<DWORD>(height));
    f[26] = 1;
    f[28] = static_cast<BYTE>(bits);
    Put32(f, 46, static_cast<DWORD>(tableBytes / 4));
    return f;
}

}  // namespace

void RegisterBitmap(const char* name, std::vector<BYTE> file) {
    // Keeps the bytes for the rest of the run, so the registered pointer stays valid; adding to a
    // deque does not move earlier elements.
    static std::deque<std::vector<BYTE>> keep;
    keep.push_back(std::move(file));
    win32host::RegisterResource(win32host::kResourceBitmap, name, 0, keep.back().data(), keep.back().size());
}

std::vector<BYTE> BmpFile(const Image& image) {
    std::vector<BYTE> f = Header(image.bmp.bmWidth, image.bmp.bmHeight, 24, 0, image.bytes.size());
    // An Image already has the BMP layout of bottom-up, padded blue-green-red rows, so its bytes
    // go in unchanged.
    std::copy(image.bytes.begin(), image.bytes.end(), f.begin() + 54);
    return f;
}

std::vector<BYTE> Bmp8File(LONG width, LONG height, const std::vector<RGBQUAD>& table,
                           const std::vector<BYTE>& indices) {
    const LONG stride = (width + 3) & ~3;
    std::vector<BYTE> f = Header(width, height, 8, table.size() * 4, static_cast<std::size_t>(stride) * height);
    std::memcpy(&f[54], table.data(), table.size() * 4);
    // The indices are packed without padding, while file rows are: with a width of 5 the stride is
    // 8 and 3 bytes stay 0.
    for (LONG y = 0; y < height; ++y)  // indices given top row first
        std::memcpy(&f[54 + table.size() * 4 + static_cast<std::size_t>(height - 1 - y) * stride],
                    &indices[static_cast<std::size_t>(y) * width], static_cast<std::size_t>(width));
    return f;
}

LogCapture::LogCapture() {
    win32host::SetDebugOutputEcho(false);
    // The hook keeps the address of this object, so the capture must stay where it is while alive.
    win32host::SetDebugOutputHook([](const char* t, void* c) { static_cast<LogCapture*>(c)->text += t; }, this);
}

LogCapture::~LogCapture() {
    // Clears the hook instead of restoring an earlier one, so captures must not be nested.
    win32host::SetDebugOutputHook(nullptr, nullptr);
    win32host::SetDebugOutputEcho(true);
}

}  // namespace fake
