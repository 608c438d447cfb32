#include "shell/texture_loader.h"

#include <cstring>
#include <string>

#include "shell/shell_state.h"
#include "texture/surface_writers.h"
#include "texture/toolkit_algorithms.h"

namespace {

constexpr DWORD kPalettisedFlags = 0x1838;  // PALETTEINDEXED1, 2, 4, TO8 and 8
constexpr DWORD kNonRgbFlags = 0xE0384;     // FOURCC, COMPRESSED, RGBTOYUV, YUV, LUMINANCE, BUMP*

// A resource of the program first, then a file; `fromResource` says which.
HBITMAP LoadPicture(const char* name, bool* fromResource) {
    HANDLE picture = LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    *fromResource = picture != nullptr;
    if (picture == nullptr)
        picture = LoadImageA(nullptr, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE);
    return static_cast<HBITMAP>(picture);
}

void DeletePictures(HBITMAP colour, HBITMAP alpha) {
    if (colour != nullptr) DeleteObject(colour);
    if (alpha != nullptr) DeleteObject(alpha);
}

}  // namespace

HRESULT D3DFEEnumTextureFormatCallback(DDPIXELFORMAT* pixelFormat, LPVOID /*context*/) {
    D3DFEState& s = d3dfe;
    if (s.textureFormatCount >= D3DFE_MAX_TEXTURE_FORMATS) return DDENUMRET_CANCEL;
    if (pixelFormat == nullptr) return DDENUMRET_OK;
    D3DFETextureFormat& record = s.textureFormats[s.textureFormatCount];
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
    ++s.textureFormatCount;
    return DDENUMRET_OK;
}

int D3DFESelectTextureFormats(IDirect3DDevice7* device) {
    D3DFEState& s = d3dfe;
    s.textureFormatCount = 0;
    s.opaqueTextureFormat = -1;
    s.translucentTextureFormat = -1;
    if (device == nullptr || FAILED(device->EnumTextureFormats(D3DFEEnumTextureFormatCallback, nullptr))) {
        D3DFELog("Torlith *ERROR* : Enumeration of texture formats failed.");
        return 0;
    }
    int bestOpaque = -1, bestAlpha = 0;
    for (int i = 0; i < s.textureFormatCount; ++i) {
        const D3DFETextureFormat& f = s.textureFormats[i];
        const int colourBits = f.redBits + f.greenBits + f.blueBits;
        if (f.alphaBits == 0 && colourBits <= 16 && colourBits > bestOpaque) {
            bestOpaque = colourBits;
            s.opaqueTextureFormat = i;
        }
        if (f.alphaBits > bestAlpha && colourBits + f.alphaBits <= 16) {
            bestAlpha = f.alphaBits;
            s.translucentTextureFormat = i;
        }
    }
    if (s.opaqueTextureFormat == -1) D3DFELog("Torlith *WARNING* : No opaque texture format was found.\n");
    if (s.translucentTextureFormat == -1) D3DFELog("Torlith *WARNING* : No translucent texture format was found.\n");
    return 1;
}

int D3DFELoadTexture(const char* name, int translucent, IDirectDrawSurface7** texture) {
    D3DFEState& s = d3dfe;
    if (s.directDraw == nullptr || s.device == nullptr) {
        D3DFELog("Torlith *ERROR* : DirectDraw/Direct3D are NOT initialised -> Can't load texture.\n");
        return 0;
    }
    if (texture == nullptr) {
        D3DFELog("Torlith *WARNING* : Invalid texture surface pointer.\n");
        return 0;
    }
    IDirectDrawSurface7* const original = *texture;  // kept by the unknown-format path only
    *texture = nullptr;
    // An index outside the table (state never initialised) is treated as no choice yet.
    if (s.opaqueTextureFormat < 0 || s.opaqueTextureFormat >= s.textureFormatCount) {
        if (!D3DFESelectTextureFormats(s.device)) D3DFELog("Torlith *WARNING* : No texture format supported.\n");
        if (s.opaqueTextureFormat == -1) {
            D3DFELog("Torlith *WARNING* : No Opaque format supported.\n");
            return 0;
        }
    }
    if (s.textureCount >= D3DFE_MAX_TEXTURES) {
        D3DFELog("Torlith *WARNING* : Reached maximum number of textures.\n");
        return 0;
    }
    if (translucent && (s.translucentTextureFormat < 0 || s.translucentTextureFormat >= s.textureFormatCount)) {
        D3DFELog("Torlith *WARNING* : No Translucent texture format was found\nTexture forced to opaque.\n");
        translucent = 0;
    }
    if (name == nullptr) {
        D3DFELog(D3DFEFormat("Torlith *WARNING* : File %s not found\n", "(null)"));
        return 0;
    }

    bool fromResource = false;
    HBITMAP colourPicture = LoadPicture(name, &fromResource);
    if (colourPicture == nullptr) {
        D3DFELog(D3DFEFormat("Torlith *WARNING* : File %s not found\n", name));
        return 0;
    }
    HBITMAP alphaPicture = nullptr;
    if (translucent) {
        const std::string alphaName = std::string("t") + name;
        bool alphaFromResource = false;
        alphaPicture = LoadPicture(alphaName.c_str(), &alphaFromResource);
        if (alphaPicture == nullptr) {
            D3DFELog(D3DFEFormat("Torlith *WARNING* : File %s not found.\n", alphaName.c_str()));
            DeletePictures(colourPicture, nullptr);
            return 0;
        }
    }
    const D3DFETextureFormat& format =
        s.textureFormats[translucent ? s.translucentTextureFormat : s.opaqueTextureFormat];

    BITMAP colour{}, alpha{};
    GetObjectA(colourPicture, sizeof colour, &colour);
    if (alphaPicture != nullptr) GetObjectA(alphaPicture, sizeof alpha, &alpha);
    const DWORD size =
        (format.pixelFormat.dwRGBBitCount * static_cast<DWORD>(colour.bmWidth) * static_cast<DWORD>(colour.bmHeight)) >>
        3;
    if (D3DFEFreeVideoMemoryInfo(s.directDraw, DDSCAPS_TEXTURE) < size) {
        D3DFELog("Torlith *WARNING* : Not enough memory to allocate texture.\n");
        DeletePictures(colourPicture, alphaPicture);
        return 0;
    }
    if (translucent && (colour.bmWidth != alpha.bmWidth || colour.bmHeight != alpha.bmHeight)) {
        D3DFELog("Torlith *WARNING* : Dimensions of texture and translucent texture do not match.\n");
        DeletePictures(colourPicture, alphaPicture);
        return 0;
    }
    // The conversion reads three bytes a pixel: other depths would be misread (or read past the rows).
    if (colour.bmBitsPixel != 24 || colour.bmBits == nullptr ||
        (translucent && (alpha.bmBitsPixel != 24 || alpha.bmBits == nullptr))) {
        D3DFELog(D3DFEFormat("Torlith *WARNING* : %s is not a 24-bit picture.\n", name));
        DeletePictures(colourPicture, alphaPicture);
        return 0;
    }

    const DDPIXELFORMAT& pf = format.pixelFormat;
    D3DFELog(D3DFEFormat(
        "Torlith : Loading texture from %s : %s%s (%u*%u) %u%u%u%u  -> %u Bytes\n", fromResource ? "resource" : "file",
        translucent ? "(t)" : "", name, static_cast<unsigned>(colour.bmWidth), static_cast<unsigned>(colour.bmHeight),
        static_cast<unsigned>(CountBits(pf.dwRBitMask)), static_cast<unsigned>(CountBits(pf.dwGBitMask)),
        static_cast<unsigned>(CountBits(pf.dwBBitMask)),
        static_cast<unsigned>(translucent ? CountBits(pf.dwRGBAlphaBitMask) : 0), static_cast<unsigned>(size)));

    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwHeight = static_cast<DWORD>(colour.bmHeight);
    desc.dwWidth = static_cast<DWORD>(colour.bmWidth);
    desc.ddpfPixelFormat = pf;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7* staging = nullptr;
    if (FAILED(s.directDraw->CreateSurface(&desc, &staging, nullptr)) || staging == nullptr) {
        D3DFELog("Torlith *WARNING* : Failed to create texture surface.\n");
        DeletePictures(colourPicture, alphaPicture);
        return 0;
    }
    DDSURFACEDESC2 locked;
    std::memset(&locked, 0, sizeof locked);
    locked.dwSize = sizeof locked;
    if (FAILED(staging->Lock(nullptr, &locked, 0, nullptr))) {
        D3DFELog("Torlith *WARNING* : Failed to lock texture surface.\n");
        staging->Release();
        DeletePictures(colourPicture, alphaPicture);
        return 0;
    }
    if (!PackBitmapToRGBA(locked, &colour, translucent ? &alpha : nullptr)) {
        staging->Unlock(nullptr);
        D3DFELog("Torlith : Unknown pixel format\n");
        *texture = original;
        staging->Release();
        DeletePictures(colourPicture, alphaPicture);
        return 0;
    }
    if (FAILED(staging->Unlock(nullptr))) D3DFELog("Torlith *WARNING* : Unlock() failed.\n");

    const bool hardware = s.devices[s.driverIndex][s.deviceIndex].isHardware != 0;
    desc.ddsCaps.dwCaps =
        hardware ? DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD : DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD | DDSCAPS_SYSTEMMEMORY;
    desc.ddsCaps.dwCaps2 = hardware ? DDSCAPS2_TEXTUREMANAGE : 0;
    IDirectDrawSurface7*& slot = s.textureList[s.textureCount];
    slot = nullptr;
    if (FAILED(s.directDraw->CreateSurface(&desc, &slot, nullptr)) || slot == nullptr) {
        D3DFELog("Torlith *WARNING* : CreateSurface() (video memory texture surface)failed.\n");
        slot = nullptr;
        staging->Release();
        DeletePictures(colourPicture, alphaPicture);
        return 0;
    }
    if (FAILED(s.device->Load(slot, nullptr, staging, nullptr, 0))) {
        D3DFELog("Torlith *WARNING* : Load() failed.\n");
        slot->Release();
        slot = nullptr;
        staging->Release();
        DeletePictures(colourPicture, alphaPicture);
        return 0;
    }
    *texture = slot;
    staging->Release();
    DeletePictures(colourPicture, alphaPicture);
    ++s.textureCount;
    return 1;
}
