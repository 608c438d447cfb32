// Set-up and release of the overlay: device and scale, the five 4444 textures, the vertex buffer and the
// shared quad index list.
#include <cstdlib>
#include <cstring>

#include "overlay/font_data.h"
#include "overlay/overlay_state.h"
#include "platform/api/surface_lock.h"

// Starts out released and not initialised, so the first DTPrint3DInit skips the release step.
Print3DState print3d;

void Print3DLog(const char* line) { OutputDebugStringA(line); }

namespace {

// Each channel takes one nibble, with alpha on top: 0xF00F is opaque blue.
DDPIXELFORMAT Format4444() {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof(DDPIXELFORMAT);
    format.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
    format.dwRGBBitCount = 16;
    format.dwRGBAlphaBitMask = 0xF000;
    format.dwRBitMask = 0x0F00;
    format.dwGBitMask = 0x00F0;
    format.dwBBitMask = 0x000F;
    return format;
}

DDSURFACEDESC2 Describe4444(unsigned n) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(DDSURFACEDESC2);
    // The flags declare the caps field valid, yet it is still zero here; the caller must fill in
    // ddsCaps before creating a surface.
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = n;
    desc.dwHeight = n;
    desc.ddpfPixelFormat = Format4444();
    return desc;
}

// Taking the pointer by reference lets it be cleared along with the release, so calling this again
// on the same slot does nothing.
void ReleaseSurface(IDirectDrawSurface7*& surface) {
    if (surface) surface->Release();
    surface = nullptr;
}

constexpr unsigned kBoxTextureHeaderBytes = 16;  // before the pixels of a box texture

// A byte copy puts no alignment demand on the row address.
void StorePixel(BYTE* row, unsigned column, WORD pixel) { std::memcpy(row + column * 2u, &pixel, sizeof pixel); }

// Fills the locked n x n surface. Mode 0: 16-bit pixels after a 16-byte header with the alpha nibble stored
// inverted. Mode 1: n x n coverage bytes, one row lower than the surface (the first stored row is not
// used); the last surface row has none behind it and stays transparent.
void FillSurface(const DDSURFACEDESC2& desc, const unsigned char* data, unsigned n, unsigned mode) {
    BYTE* base = static_cast<BYTE*>(desc.lpSurface);
    for (unsigned r = 0; r < n; ++r) {
        // Rows are lPitch bytes apart, which may be more than n pixels take, so the row address
        // cannot be worked out from n.
        BYTE* row = base + static_cast<std::ptrdiff_t>(r) * desc.lPitch;
        for (unsigned c = 0; c < n; ++c) {
            WORD pixel;
            if (mode == 0) {
                const unsigned char* p = data + kBoxTextureHeaderBytes + (r * n + c) * 2u;
                // The low byte comes first and only the alpha nibble is flipped: stored bytes
                // 0x34, 0x02 become 0xF234.
                pixel = static_cast<WORD>(((p[1] ^ 0xF0u) << 8) | p[0]);
            } else {
                const unsigned b = r + 1 < n ? data[(r + 1) * n + c] : 0u;
                // The high nibble of the coverage becomes alpha and the colour is forced to white,
                // so the vertex colour tints the glyph. Coverage 0x9C gives 0x9FFF; its low nibble
                // is lost.
                pixel = static_cast<WORD>((b << 8) | 0x0FFFu);
            }
            StorePixel(row, c, pixel);
        }
    }
}

}  // namespace

int UpLoad4444(unsigned slot, const unsigned char* data, unsigned n, unsigned mode) {
    // Needs the device pointers but not the initialised flag, because DTPrint3DInit calls this
    // before it sets that flag.
    if (!print3d.directDraw || !print3d.device || slot >= kPrint3DTextureSlots || !data ||
        (n != kPrint3DBoxSide && n != kPrint3DFontSide) || mode > 1) {
        Print3DLog("UpLoad4444 : Bad parameters\n");
        return 0;
    }
    // A slot built before and never released would leak.
    ReleaseSurface(print3d.textures[slot]);
    ReleaseSurface(print3d.systemSurfaces[slot]);

    DDSURFACEDESC2 desc = Describe4444(n);
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    if (print3d.directDraw->CreateSurface(&desc, &print3d.systemSurfaces[slot], nullptr) != DD_OK ||
        !print3d.systemSurfaces[slot]) {
        print3d.systemSurfaces[slot] = nullptr;
        Print3DLog("UpLoad4444 : Unable to create surface\n");
        return 0;
    }
    IDirectDrawSurface7* system = print3d.systemSurfaces[slot];

    {
        SurfaceLock locked(system, 0);
        if (!locked.Locked() || !locked.Desc().lpSurface) {
            // Unlocked before the release below, so the lock does not outlast the surface it
            // refers to.
            locked.Unlock();
            Print3DLog("UpLoad4444 : Lock failed\n");
            ReleaseSurface(print3d.systemSurfaces[slot]);
            return 0;
        }
        FillSurface(locked.Desc(), data, n, mode);
        // The pixels must be unlocked before Load can read the surface. On failure the surface
        // stays in its slot, where the next upload or D3DTPrint3DFreeTextures releases it.
        if (locked.Unlock() != DD_OK) return 0;
    }

    DDSURFACEDESC2 textureDesc = Describe4444(n);
    // On a hardware device the texture manager decides when the texture occupies video memory;
    // otherwise the texture has to live in system memory.
    if (print3d.hardwareDevice) {
        textureDesc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD;
        textureDesc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    } else {
        textureDesc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD | DDSCAPS_SYSTEMMEMORY;
    }
    if (print3d.directDraw->CreateSurface(&textureDesc, &print3d.textures[slot], nullptr) != DD_OK ||
        !print3d.textures[slot]) {
        print3d.textures[slot] = nullptr;
        Print3DLog("UpLoad4444 : CreateSurface failed\n");
        // The slot is cleared with the release, so a later release does not free it twice.
        ReleaseSurface(print3d.systemSurfaces[slot]);
        return 0;
    }
    if (print3d.device->Load(print3d.textures[slot], nullptr, system, nullptr, 0) != DD_OK) {
        Print3DLog("UpLoad4444 : Load failed\n");
        ReleaseSurface(print3d.textures[slot]);
        ReleaseSurface(print3d.systemSurfaces[slot]);
        return 0;
    }
    return 1;
}

// Can be called repeatedly, since each pointer is cleared once released. The device pointers stay
// set, but clearing the initialised flag stops drawing and state changes until the next successful
// DTPrint3DInit.
void D3DTPrint3DFreeTextures() {
    for (auto& texture : print3d.textures) ReleaseSurface(texture);
    for (auto& surface : print3d.systemSurfaces) ReleaseSurface(surface);
    std::free(print3d.vertices);
    print3d.vertices = nullptr;
    print3d.released = true;
    print3d.initialised = false;
}

int DTPrint3DInit(IDirect3DDevice7* device, IDirectDraw7* directDraw, unsigned width, unsigned height) {
    // Cleared first, so that a failure at a later step leaves the overlay switched off.
    print3d.initialised = false;
    if (!device || !directDraw) {
        Print3DLog("DTPrint3DInit : Bad parameters\n");
        return 0;
    }
    print3d.directDraw = directDraw;
    print3d.device = device;
    // The factors are 1/640 and 1/480, turning virtual screen units into pixels: a width of 1280
    // gives a scale of 2.
    print3d.scaleX = static_cast<float>(width) * 0.0015625f;
    print3d.scaleY = static_cast<float>(height) * 0.0020833334f;

    D3DDEVICEDESC7 caps{};
    device->GetCaps(&caps);
    print3d.hardwareDevice = caps.deviceGUID == IID_IDirect3DTnLHalDevice || caps.deviceGUID == IID_IDirect3DHALDevice;

    if (!print3d.released) D3DTPrint3DFreeTextures();
    // Set after the release, which sets it to true, and before anything is created, so that the
    // next call also cleans up after an initialisation that failed halfway.
    print3d.released = false;

    print3d.vertices = static_cast<D3DTLVERTEX*>(std::malloc(kPrint3DVertexBufferBytes));
    if (!print3d.vertices) {
        Print3DLog("\nDTPrint3DInit: Memory allocation error.");
        return 0;
    }

    // Box textures count from 0 in their table but fill slots 1 to 4, as slot 0 belongs to the
    // font.
    for (unsigned slot = 1; slot <= 4; ++slot)
        if (!UpLoad4444(slot, Print3DBoxTextures[slot - 1], kPrint3DBoxSide, 0)) return 0;
    if (!UpLoad4444(0, Print3DFontBitmap, kPrint3DFontSide, 1)) return 0;

    // Quad i: vertices 4i top-left, 4i+1 top-right, 4i+2 bottom-left, 4i+3 bottom-right.
    for (unsigned i = 0; i < kPrint3DMaxQuads; ++i) {
        WORD* q = &print3d.indices[i * 6];
        const WORD v = static_cast<WORD>(4 * i);
        q[0] = v;
        q[1] = static_cast<WORD>(v + 1);
        q[2] = static_cast<WORD>(v + 3);
        q[3] = static_cast<WORD>(v + 3);
        q[4] = static_cast<WORD>(v + 2);
        q[5] = v;
    }

    print3d.zCompareAlways = (caps.dpcTriCaps.dwZCmpCaps & D3DPCMPCAPS_ALWAYS) != 0;
    print3d.initialised = true;
    return 1;
}
