// The shell's own texture loader: 24-bit pictures into textures of the current device, kept in the
// shell's texture list. Every picture and surface has one owner, so each refusal is a plain return.
#include "shell/texture_loader.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/api/gdi_bitmap.h"
#include "platform/api/interface_ptr.h"
#include "platform/api/surface_lock.h"
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/rendering_choice.h"
#include "shell/shell_log.h"
#include "shell/texture_list.h"
#include "shell/video_memory_queries.h"
#include "texture/picture_load.h"
#include "texture/surface_writers.h"
#include "texture/toolkit_algorithms.h"

namespace {

constexpr DWORD kPalettisedFlags =
    DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXEDTO8 | DDPF_PALETTEINDEXED8;
constexpr DWORD kNonRgbFlags =
    DDPF_FOURCC | DDPF_COMPRESSED | DDPF_RGBTOYUV | DDPF_YUV | DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV;
constexpr int kRgbFormatLimit = 16;  // bits of colour (and alpha) a chosen format may have at most
constexpr DWORD kPictureDepth = 24;  // the conversion reads three bytes a pixel

// A picture loaded for a texture: the GDI bitmap, its description and where it came from.
struct Picture {
    GdiBitmap bitmap;
    BITMAP info{};
    bool fromResource = false;
};

// A resource of the program first, then the file of that name. A picture found but unreadable logs the reader's reason
// after the "not found" line (`notFound`, formatted with the name).
bool LoadShellPicture(const char* name, const char* notFound, Picture& out) {
    // The file is the name itself, relative to the current folder.
    LoadedPicture found = LoadPictureByName(name, [](const char* file) { return std::string(file); });
    out.bitmap = std::move(found.bitmap);
    out.fromResource = found.fromResource;
    const std::string& reason = found.reason;
    if (!out.bitmap) {
        D3DFELog(D3DFEFormat(notFound, name));
        if (!reason.empty())
            D3DFELog(D3DFEFormat("Torlith *WARNING* : %s: not a valid BMP: %s\n", name, reason.c_str()));
        return false;
    }
    GetObjectA(out.bitmap.Get(), sizeof out.info, &out.info);
    return true;
}

bool IsReadable(const BITMAP& info) { return info.bmBitsPixel == kPictureDepth && info.bmBits != nullptr; }

// Steps before any picture is read. False when the load cannot go on (logged); `translucent` may be
// dropped when the device has no translucent format.
bool ReadyToLoad(int& translucent) {
    // An index outside the table (state never initialised) is treated as no choice yet.
    if (d3dfeTextures.opaqueFormat < 0 || d3dfeTextures.opaqueFormat >= d3dfeTextures.formatCount) {
        if (!D3DFESelectTextureFormats(d3dfeObjects.device))
            D3DFELog("Torlith *WARNING* : No texture format supported.\n");
        if (d3dfeTextures.opaqueFormat == -1) {
            D3DFELog("Torlith *WARNING* : No Opaque format supported.\n");
            return false;
        }
    }
    if (d3dfeTextures.count >= D3DFE_MAX_TEXTURES) {
        D3DFELog("Torlith *WARNING* : Reached maximum number of textures.\n");
        return false;
    }
    if (translucent &&
        (d3dfeTextures.translucentFormat < 0 || d3dfeTextures.translucentFormat >= d3dfeTextures.formatCount)) {
        D3DFELog("Torlith *WARNING* : No Translucent texture format was found\nTexture forced to opaque.\n");
        translucent = 0;
    }
    return true;
}

// The pictures fit the format, the memory and each other. False when they do not (logged).
bool PicturesFit(const char* name, const Picture& colour, const Picture* alpha, std::uint64_t size) {
    if (D3DFEFreeVideoMemoryInfo(d3dfeObjects.directDraw, DDSCAPS_TEXTURE) < size) {
        D3DFELog("Torlith *WARNING* : Not enough memory to allocate texture.\n");
        return false;
    }
    if (alpha != nullptr &&
        (colour.info.bmWidth != alpha->info.bmWidth || colour.info.bmHeight != alpha->info.bmHeight)) {
        D3DFELog("Torlith *WARNING* : Dimensions of texture and translucent texture do not match.\n");
        return false;
    }
    // Other depths would be misread (or read past the rows).
    if (!IsReadable(colour.info) || (alpha != nullptr && !IsReadable(alpha->info))) {
        D3DFELog(D3DFEFormat("Torlith *WARNING* : %s is not a 24-bit picture.\n", name));
        return false;
    }
    return true;
}

void LogLoading(const char* name, const Picture& colour, bool translucent, const DDPIXELFORMAT& pf, DWORD size) {
    D3DFELog(D3DFEFormat(
        "Torlith : Loading texture from %s : %s%s (%u*%u) %u%u%u%u  -> %u Bytes\n",
        colour.fromResource ? "resource" : "file", translucent ? "(t)" : "", name,
        static_cast<unsigned>(colour.info.bmWidth), static_cast<unsigned>(colour.info.bmHeight),
        static_cast<unsigned>(CountBits(pf.dwRBitMask)), static_cast<unsigned>(CountBits(pf.dwGBitMask)),
        static_cast<unsigned>(CountBits(pf.dwBBitMask)),
        static_cast<unsigned>(translucent ? CountBits(pf.dwRGBAlphaBitMask) : 0), static_cast<unsigned>(size)));
}

enum class StagingResult { Written, Failed, UnknownFormat };

// The pictures into a new system-memory surface of the format, upright.
StagingResult WriteStaging(DDSURFACEDESC2 desc, const Picture& colour, const Picture* alpha,
                           InterfacePtr<IDirectDrawSurface7>& staging) {
    if (FAILED(d3dfeObjects.directDraw->CreateSurface(&desc, staging.Receive(), nullptr)) || !staging) {
        D3DFELog("Torlith *WARNING* : Failed to create texture surface.\n");
        return StagingResult::Failed;
    }
    SurfaceLock locked(staging.Get(), 0);
    if (!locked.Locked()) {
        D3DFELog("Torlith *WARNING* : Failed to lock texture surface.\n");
        return StagingResult::Failed;
    }
    if (!PackBitmapToRGBA(locked.Desc(), &colour.info, alpha != nullptr ? &alpha->info : nullptr)) {
        locked.Unlock();
        D3DFELog("Torlith : Unknown pixel format\n");
        return StagingResult::UnknownFormat;
    }
    if (FAILED(locked.Unlock())) D3DFELog("Torlith *WARNING* : Unlock() failed.\n");
    return StagingResult::Written;
}

// The device's texture, made from the staging surface straight into the next slot of the list.
bool MakeDeviceTexture(DDSURFACEDESC2 desc, IDirectDrawSurface7* staging) {
    const bool hardware = d3dfeTables.devices[d3dfeRendering.driver][d3dfeRendering.device].isHardware != 0;
    desc.ddsCaps.dwCaps =
        hardware ? DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD : DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD | DDSCAPS_SYSTEMMEMORY;
    desc.ddsCaps.dwCaps2 = hardware ? DDSCAPS2_TEXTUREMANAGE : 0;
    InterfacePtr<IDirectDrawSurface7> created;
    if (FAILED(d3dfeObjects.directDraw->CreateSurface(&desc, created.Receive(), nullptr)) || !created) {
        D3DFELog("Torlith *WARNING* : CreateSurface() (video memory texture surface)failed.\n");
        return false;
    }
    if (FAILED(d3dfeObjects.device->Load(created.Get(), nullptr, staging, nullptr, 0))) {
        D3DFELog("Torlith *WARNING* : Load() failed.\n");
        return false;
    }
    d3dfeTextures.surfaces[d3dfeTextures.count] = created.Detach();
    return true;
}

}  // namespace

HRESULT D3DFEEnumTextureFormatCallback(DDPIXELFORMAT* pixelFormat, LPVOID /*context*/) {
    if (d3dfeTextures.formatCount >= D3DFE_MAX_TEXTURE_FORMATS) return DDENUMRET_CANCEL;
    if (pixelFormat == nullptr) return DDENUMRET_OK;
    D3DFETextureFormat& record = d3dfeTextures.formats[d3dfeTextures.formatCount];
    std::memset(&record, 0, sizeof record);
    record.pixelFormat = *pixelFormat;
    if (pixelFormat->dwFlags & (kPalettisedFlags | kNonRgbFlags)) return DDENUMRET_OK;
    record.redBits = CountBits(pixelFormat->dwRBitMask);
    record.greenBits = CountBits(pixelFormat->dwGBitMask);
    record.blueBits = CountBits(pixelFormat->dwBBitMask);
    if (pixelFormat->dwFlags & DDPF_ALPHAPIXELS) {
        record.alphaBits = CountBits(pixelFormat->dwRGBAlphaBitMask);
        if (record.redBits == 3 && record.greenBits == 3 && record.blueBits == 2 && record.alphaBits == 8)
            return DDENUMRET_OK;
    }
    ++d3dfeTextures.formatCount;
    return DDENUMRET_OK;
}

int D3DFESelectTextureFormats(IDirect3DDevice7* device) {
    d3dfeTextures.formatCount = 0;
    d3dfeTextures.opaqueFormat = -1;
    d3dfeTextures.translucentFormat = -1;
    if (device == nullptr || FAILED(device->EnumTextureFormats(D3DFEEnumTextureFormatCallback, nullptr))) {
        D3DFELog("Torlith *ERROR* : Enumeration of texture formats failed.");
        return 0;
    }
    int bestOpaque = -1, bestAlpha = 0;
    for (int i = 0; i < d3dfeTextures.formatCount; ++i) {
        const D3DFETextureFormat& f = d3dfeTextures.formats[i];
        const int colourBits = f.redBits + f.greenBits + f.blueBits;
        if (f.alphaBits == 0 && colourBits <= kRgbFormatLimit && colourBits > bestOpaque) {
            bestOpaque = colourBits;
            d3dfeTextures.opaqueFormat = i;
        }
        if (f.alphaBits > bestAlpha && colourBits + f.alphaBits <= kRgbFormatLimit) {
            bestAlpha = f.alphaBits;
            d3dfeTextures.translucentFormat = i;
        }
    }
    if (d3dfeTextures.opaqueFormat == -1) D3DFELog("Torlith *WARNING* : No opaque texture format was found.\n");
    if (d3dfeTextures.translucentFormat == -1)
        D3DFELog("Torlith *WARNING* : No translucent texture format was found.\n");
    return 1;
}

int D3DFELoadTexture(const char* name, int translucent, IDirectDrawSurface7** texture) {
    if (d3dfeObjects.directDraw == nullptr || d3dfeObjects.device == nullptr) {
        D3DFELog("Torlith *ERROR* : DirectDraw/Direct3D are NOT initialised -> Can't load texture.\n");
        return 0;
    }
    if (texture == nullptr) {
        D3DFELog("Torlith *WARNING* : Invalid texture surface pointer.\n");
        return 0;
    }
    IDirectDrawSurface7* const original = *texture;  // kept by the unknown-format path only
    *texture = nullptr;
    if (!ReadyToLoad(translucent)) return 0;
    if (name == nullptr) {
        D3DFELog(D3DFEFormat("Torlith *WARNING* : File %s not found\n", "(null)"));
        return 0;
    }
    Picture colour, alpha;
    if (!LoadShellPicture(name, "Torlith *WARNING* : File %s not found\n", colour)) return 0;
    if (translucent &&
        !LoadShellPicture((std::string("t") + name).c_str(), "Torlith *WARNING* : File %s not found.\n", alpha))
        return 0;
    const DDPIXELFORMAT& format =
        d3dfeTextures.formats[translucent ? d3dfeTextures.translucentFormat : d3dfeTextures.opaqueFormat].pixelFormat;
    // In 64 bits: a picture from a file may be large enough to wrap a 32-bit count and look small.
    const std::uint64_t size = (std::uint64_t{format.dwRGBBitCount} * static_cast<DWORD>(colour.info.bmWidth) *
                                static_cast<DWORD>(colour.info.bmHeight)) >>
                               3;
    const Picture* alphaPicture = translucent ? &alpha : nullptr;
    if (!PicturesFit(name, colour, alphaPicture, size)) return 0;
    LogLoading(name, colour, translucent != 0, format, static_cast<DWORD>(size));  // it fits: within a DWORD

    const DDSURFACEDESC2 desc = TextureSurfaceDesc(colour.info, format, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    InterfacePtr<IDirectDrawSurface7> staging;
    switch (WriteStaging(desc, colour, alphaPicture, staging)) {
        case StagingResult::Written: break;
        case StagingResult::UnknownFormat: *texture = original; return 0;
        case StagingResult::Failed: return 0;
    }
    if (!MakeDeviceTexture(desc, staging.Get())) return 0;
    *texture = d3dfeTextures.surfaces[d3dfeTextures.count];
    ++d3dfeTextures.count;
    return 1;
}
