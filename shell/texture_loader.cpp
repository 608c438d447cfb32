#include "shell/texture_loader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shell/shell_state.h"
#include "texture/toolkit_algorithms.h"

namespace {

constexpr DWORD kPalettisedFlags = 0x1838;  // PALETTEINDEXED1, 2, 4, TO8 and 8
constexpr DWORD kNonRgbFlags = 0xE0384;     // FOURCC, COMPRESSED, RGBTOYUV, YUV, LUMINANCE, BUMP*

int LowestSetBit(DWORD mask) {
    if (mask == 0) return 0;
    int bit = 0;
    while (((mask >> bit) & 1) == 0) ++bit;
    return bit;
}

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

// One channel's contribution, computed in the width of the texel as the format stores it.
template <typename T>
T Pack(BYTE value, int shift, int position) {
    return static_cast<T>(static_cast<T>(value >> shift) << position);
}

// Writes the pictures into the locked surface, upright. False for a texel size we do not write.
bool ConvertPictures(const DDSURFACEDESC2& locked, const D3DFETextureFormat& format, const BITMAP& colour,
                     const BITMAP* alpha) {
    const DDPIXELFORMAT& pf = format.pixelFormat;
    const int bits[4] = {format.redBits, format.greenBits, format.blueBits, alpha != nullptr ? format.alphaBits : 0};
    const DWORD masks[4] = {pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask, pf.dwRGBAlphaBitMask};
    int shift[4], position[4];
    for (int c = 0; c < 4; ++c) {
        shift[c] = std::clamp(8 - bits[c], 0, 8);
        position[c] = LowestSetBit(masks[c]);
    }
    const DWORD bitCount = pf.dwRGBBitCount;
    if (bitCount != 8 && bitCount != 16 && bitCount != 32) return false;
    const LONG width = colour.bmWidth, height = colour.bmHeight;
    for (LONG y = 0; y < height; ++y) {
        const LONG row = height - 1 - y;
        const BYTE* in =
            static_cast<const BYTE*>(colour.bmBits) + static_cast<std::ptrdiff_t>(row) * colour.bmWidthBytes;
        const BYTE* inAlpha = alpha != nullptr ? static_cast<const BYTE*>(alpha->bmBits) +
                                                     static_cast<std::ptrdiff_t>(row) * alpha->bmWidthBytes
                                               : nullptr;
        BYTE* out = static_cast<BYTE*>(locked.lpSurface) + static_cast<std::ptrdiff_t>(y) * locked.lPitch;
        for (LONG x = 0; x < width; ++x) {
            const BYTE b = in[3 * x], g = in[3 * x + 1], r = in[3 * x + 2];
            const BYTE a = inAlpha != nullptr ? inAlpha[3 * x + 2] : 0;
            if (bitCount == 8) {
                BYTE v = static_cast<BYTE>(Pack<BYTE>(r, shift[0], position[0]) | Pack<BYTE>(g, shift[1], position[1]) |
                                           Pack<BYTE>(b, shift[2], position[2]));
                if (inAlpha != nullptr) v = static_cast<BYTE>(v | Pack<BYTE>(a, shift[3], position[3]));
                out[x] = v;
            } else {
                DWORD v = Pack<DWORD>(r, shift[0], position[0]) | Pack<DWORD>(g, shift[1], position[1]) |
                          Pack<DWORD>(b, shift[2], position[2]);
                if (inAlpha != nullptr) v |= Pack<DWORD>(a, shift[3], position[3]);
                if (bitCount == 16) {
                    const WORD w = static_cast<WORD>(v);
                    std::memcpy(out + 2 * x, &w, 2);
                } else {
                    std::memcpy(out + 4 * x, &v, 4);
                }
            }
        }
    }
    return true;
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
    if (!ConvertPictures(locked, format, colour, translucent ? &alpha : nullptr)) {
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
