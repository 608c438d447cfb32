#include "apps/texture/conversion.h"

#include <algorithm>
#include <cstring>

#include "apps/texture/picture.h"
#include "texture/bitmap_file.h"
#include "texture/surface_writers.h"
#include "texture/texture_format.h"
#include "texture/toolkit_algorithms.h"

namespace tool {

namespace {

// Holds one reference to an interface for the length of a scope.
template <typename T>
class Held {
public:
    explicit Held(T* p = nullptr) : p_(p) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p_ != nullptr) p_->Release();
    }
    T* get() const { return p_; }
    T** out() { return &p_; }

private:
    T* p_;
};

// The toolkit's images of one level, freed with the level.
struct LevelImages {
    BITMAP colour{}, alpha{};
    LevelImages() = default;
    LevelImages(const LevelImages&) = delete;
    LevelImages& operator=(const LevelImages&) = delete;
    ~LevelImages() {
        FreeBitmapBits(&colour);
        FreeBitmapBits(&alpha);
    }
};

struct Writer {
    FormatClass formatClass;
    IDirectDraw7* directDraw;
    const PALETTEENTRY* palette;
    int colourCount;

    bool Write(IDirectDrawSurface7* surface, const BITMAP* colour, const BITMAP* alpha) const {
        switch (formatClass) {
            case FormatClass::RGBA: return CopyBitmapToRGBASurface(surface, colour, alpha) != 0;
            case FormatClass::PAL4:
            case FormatClass::PAL8: return CopyBitmapToPALSurface(surface, colour, palette, colourCount) != 0;
            case FormatClass::Luminance: return CopyBitmapToLuminanceSurface(surface, colour, alpha) != 0;
            case FormatClass::BumpMap: return CopyBitmapToBumpMapSurface(surface, colour) != 0;
            case FormatClass::YUV: return CopyBitmapToYUVSurface(surface, colour) != 0;
            case FormatClass::DXT: return CopyBitmapToDXTSurface(directDraw, surface, colour, alpha) != 0;
        }
        return false;
    }
};

// The next level of a mipmap chain, with its own reference; null at the end of the chain.
IDirectDrawSurface7* NextLevel(IDirectDrawSurface7* surface) {
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface7* next = nullptr;
    if (FAILED(surface->GetAttachedSurface(&caps, &next))) return nullptr;
    return next;
}

HRESULT CreateTexture(IDirectDraw7* directDraw, int width, int height, const DDPIXELFORMAT& format, bool mipmapped,
                      IDirectDrawSurface7** texture) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY | (mipmapped ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0);
    return directDraw->CreateSurface(&desc, texture, nullptr);
}

// The next level's images by the box filter, as the toolkit's read pipeline makes them.
bool BoxLevel(Mipmaps method, const BITMAP& colour, const BITMAP* alpha, LevelImages& next) {
    const int w = std::max<int>(1, colour.bmWidth / 2), h = std::max<int>(1, colour.bmHeight / 2);
    if (!MakeImage(w, h, next.colour) || (alpha != nullptr && !MakeImage(w, h, next.alpha))) return false;
    BITMAP* nextAlpha = alpha != nullptr ? &next.alpha : nullptr;
    return (method == Mipmaps::Box4 ? CreateNextMipmapLevel4x4(&colour, alpha, &next.colour, nextAlpha)
                                    : CreateNextMipmapLevel2x2(&colour, alpha, &next.colour, nextAlpha)) != 0;
}

// The palette of a palettised texture: the picture's own table (16 entries for P4, 16 or 256 for P8), else
// one the toolkit's quantizer computes (its fixed palette should that fail). Returns the colour count.
int ChoosePalette(FormatClass formatClass, const BITMAP& colour, const PALETTEENTRY* palette, int paletteCount,
                  PALETTEENTRY entries[256]) {
    if (palette != nullptr && (paletteCount == 16 || (paletteCount == 256 && formatClass == FormatClass::PAL8))) {
        std::memcpy(entries, palette, 256 * sizeof(PALETTEENTRY));
        return paletteCount;
    }
    const int count = ColourQuantizer(&colour, formatClass == FormatClass::PAL4 ? 16 : 256, entries);
    return count > 0 ? count : FillFixedPalette(formatClass, entries);
}

// Box-filtered levels 1 ... levels - 1, as the toolkit fills a chain: each level filtered from the one
// above and written with the top level's writer.
bool BoxLevels(const Writer& writer, Mipmaps method, const BITMAP& colour, const BITMAP* translucency,
               IDirectDrawSurface7* texture, int levels, std::string& error) {
    const BITMAP* current = &colour;
    const BITMAP* currentAlpha = translucency;
    LevelImages previous;
    texture->AddRef();
    Held<IDirectDrawSurface7> surface(texture);
    for (int k = 1; k < levels; ++k) {
        LevelImages made;
        if (!BoxLevel(method, *current, currentAlpha, made)) {
            error = "not enough memory for mipmap level " + std::to_string(k);
            return false;
        }
        Held<IDirectDrawSurface7> next(NextLevel(surface.get()));
        if (next.get() == nullptr ||
            !writer.Write(next.get(), &made.colour, currentAlpha != nullptr ? &made.alpha : nullptr)) {
            error = "the toolkit could not write mipmap level " + std::to_string(k);
            return false;
        }
        std::swap(*surface.out(), *next.out());
        std::swap(previous.colour, made.colour);
        std::swap(previous.alpha, made.alpha);
        current = &previous.colour;
        currentAlpha = currentAlpha != nullptr ? &previous.alpha : nullptr;
    }
    return true;
}

// Reads an 8888 (or X888) level back into the toolkit's images.
bool ImagesOfLevel(IDirectDrawSurface7* surface, bool withAlpha, LevelImages& images) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, 0, nullptr)) || desc.lpSurface == nullptr) return false;
    const int w = static_cast<int>(desc.dwWidth), h = static_cast<int>(desc.dwHeight);
    bool ok = MakeImage(w, h, images.colour) && (!withAlpha || MakeImage(w, h, images.alpha));
    for (int y = 0; ok && y < h; ++y) {
        const BYTE* row = static_cast<const BYTE*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * desc.lPitch;
        const int bufferRow = h - 1 - y;  // surface rows go top-down, the images bottom-up
        for (int x = 0; x < w; ++x) {
            BYTE* c = static_cast<BYTE*>(images.colour.bmBits) +
                      static_cast<std::ptrdiff_t>(bufferRow) * images.colour.bmWidthBytes + 3 * x;
            std::memcpy(c, row + 4 * x, 3);
            if (withAlpha)
                static_cast<BYTE*>(
                    images.alpha
                        .bmBits)[static_cast<std::ptrdiff_t>(bufferRow) * images.alpha.bmWidthBytes + 3 * x + 2] =
                    row[4 * x + 3];
        }
    }
    surface->Unlock(nullptr);
    return ok;
}

// Fourier levels for a format the toolkit's Fourier writer does not pack: made in a 32-bit chain of
// the same size, then written level by level with the format's own writer.
bool FourierThroughRgba(const Toolkit& toolkit, const Writer& writer, BITMAP& colour, const BITMAP* alpha, int order,
                        IDirectDrawSurface7* texture, int levels, std::string& error) {
    DDPIXELFORMAT rgba{};
    rgba.dwSize = sizeof rgba;
    rgba.dwFlags = DDPF_RGB | (alpha != nullptr ? DDPF_ALPHAPIXELS : 0);
    rgba.dwRGBBitCount = 32;
    rgba.dwRBitMask = 0x00FF0000;
    rgba.dwGBitMask = 0x0000FF00;
    rgba.dwBBitMask = 0x000000FF;
    rgba.dwRGBAlphaBitMask = alpha != nullptr ? 0xFF000000 : 0;
    Held<IDirectDrawSurface7> chain;
    if (FAILED(CreateTexture(toolkit.DirectDraw(), colour.bmWidth, colour.bmHeight, rgba, true, chain.out()))) {
        error = "the stand-in could not make the working surface for the Fourier levels";
        return false;
    }
    if (!CopyBitmapToRGBASurface(chain.get(), &colour, alpha) ||
        !CreateFourierMipmapLevels(toolkit.DirectDraw(), toolkit.Device(), &colour, alpha, chain.get(), order)) {
        error = "the toolkit could not make the Fourier levels";
        return false;
    }
    Held<IDirectDrawSurface7> from(NextLevel(chain.get())), to(NextLevel(texture));
    for (int k = 1; k < levels && from.get() != nullptr && to.get() != nullptr; ++k) {
        LevelImages images;
        if (!ImagesOfLevel(from.get(), alpha != nullptr, images) ||
            !writer.Write(to.get(), &images.colour, alpha != nullptr ? &images.alpha : nullptr)) {
            error = "the toolkit could not write mipmap level " + std::to_string(k);
            return false;
        }
        Held<IDirectDrawSurface7> nextFrom(NextLevel(from.get())), nextTo(NextLevel(to.get()));
        std::swap(*from.out(), *nextFrom.out());
        std::swap(*to.out(), *nextTo.out());
    }
    return true;
}

bool ReadLevels(IDirectDrawSurface7* texture, int levels, Texture& out, std::string& error) {
    texture->AddRef();
    Held<IDirectDrawSurface7> current(texture);
    for (int k = 0; k < levels && current.get() != nullptr; ++k) {
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        if (FAILED(current.get()->Lock(nullptr, &desc, 0, nullptr)) || desc.lpSurface == nullptr) {
            error = "the stand-in could not lock mipmap level " + std::to_string(k);
            return false;
        }
        Level level;
        level.width = static_cast<int>(desc.dwWidth);
        level.height = static_cast<int>(desc.dwHeight);
        const std::size_t rowBytes = PackedRowBytes(out.pixelFormat, desc.dwWidth);
        const std::size_t rows = PackedRows(out.pixelFormat, desc.dwHeight);
        level.bytes.reserve(rowBytes * rows);
        for (std::size_t y = 0; y < rows; ++y) {
            const BYTE* row = static_cast<const BYTE*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * desc.lPitch;
            level.bytes.insert(level.bytes.end(), row, row + rowBytes);
        }
        current.get()->Unlock(nullptr);
        out.levels.push_back(std::move(level));
        Held<IDirectDrawSurface7> next(NextLevel(current.get()));
        std::swap(*current.out(), *next.out());
    }
    return true;
}

}  // namespace

Toolkit::~Toolkit() {
    if (device_ != nullptr) device_->Release();
    if (target_ != nullptr) target_->Release();
    if (directDraw_ != nullptr) directDraw_->Release();
}

bool Toolkit::Open(std::string& error) {
    void* object = nullptr;
    if (FAILED(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr)) || object == nullptr) {
        error = "the DirectDraw stand-in could not be started";
        return false;
    }
    directDraw_ = static_cast<IDirectDraw7*>(object);
    // The toolkit asks a device for nothing but its presence here: a software device on a small target.
    IDirect3D7* direct3D = nullptr;
    if (FAILED(directDraw_->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D)))) {
        error = "the Direct3D stand-in is not there";
        return false;
    }
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = desc.dwHeight = 8;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 32;
    desc.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
    desc.ddpfPixelFormat.dwBBitMask = 0x000000FF;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
    HRESULT hr = directDraw_->CreateSurface(&desc, &target_, nullptr);
    for (const GUID* guid : {&IID_IDirect3DRGBDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DTnLHalDevice})
        if (SUCCEEDED(hr) && device_ == nullptr && FAILED(direct3D->CreateDevice(*guid, target_, &device_)))
            device_ = nullptr;
    direct3D->Release();
    if (device_ == nullptr) {
        error = "the Direct3D stand-in offers no device";
        return false;
    }
    return true;
}

bool ConvertPicture(const Toolkit& toolkit, BITMAP& colour, const BITMAP* translucency, const PALETTEENTRY* palette,
                    int paletteCount, const ConversionSettings& settings, Texture& out, std::string& error,
                    std::vector<std::string>& notes) {
    // The toolkit's bump writer packs du, dv and luminance into three bytes: X8L8V8U8 texels are written
    // that way and get their unused fourth byte when they are read back.
    const DDPIXELFORMAT& wanted = settings.format->pixelFormat;
    const bool padded = (wanted.dwFlags & DDPF_BUMPLUMINANCE) && wanted.dwRGBBitCount == 32;
    DDPIXELFORMAT format = wanted;
    if (padded) format.dwRGBBitCount = 24;
    const FormatClassification classified = ClassifyPixelFormat(format);
    const FormatClass formatClass = classified.resolved;
    const int width = colour.bmWidth, height = colour.bmHeight;
    Mipmaps method = settings.mipmaps;
    if (method == Mipmaps::Fourier && width != height) {
        notes.push_back("Fourier mipmaps need a square picture: the 2 x 2 box is used instead");
        method = Mipmaps::Box2;
    }
    int chain = 1;
    if (method != Mipmaps::None)
        for (int side = std::min(width, height); side > 1; side >>= 1) ++chain;
    const int levels = settings.maxLevels > 0 ? std::min(settings.maxLevels, chain) : chain;

    PALETTEENTRY entries[256] = {};
    const bool palettised = formatClass == FormatClass::PAL4 || formatClass == FormatClass::PAL8;
    const int colourCount = palettised ? ChoosePalette(formatClass, colour, palette, paletteCount, entries) : 0;
    if (settings.dither && formatClass == FormatClass::RGBA && format.dwRGBBitCount <= 16)
        DitherBitmap(width, height, &format, &colour, translucency);
    if (translucency != nullptr && settings.removeBleeding) ComputeTransparentPixels(&colour, translucency);

    Held<IDirectDrawSurface7> texture;
    if (FAILED(CreateTexture(toolkit.DirectDraw(), width, height, format, method != Mipmaps::None, texture.out()))) {
        error = "the stand-in could not make a " + std::string(settings.format->name) + " surface of " +
                std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    if (palettised) {
        Held<IDirectDrawPalette> ddPalette;
        const DWORD caps = formatClass == FormatClass::PAL4 ? DDPCAPS_4BIT : DDPCAPS_8BIT | DDPCAPS_ALLOW256;
        if (FAILED(toolkit.DirectDraw()->CreatePalette(caps, entries, ddPalette.out(), nullptr)) ||
            FAILED(texture.get()->SetPalette(ddPalette.get()))) {
            error = "the stand-in could not attach the palette";
            return false;
        }
        out.palette.assign(entries, entries + (formatClass == FormatClass::PAL4 ? 16 : 256));
    }
    const Writer writer{formatClass, toolkit.DirectDraw(), entries, colourCount};
    if (!writer.Write(texture.get(), &colour, translucency)) {
        error = "the toolkit could not write the picture into the surface";
        return false;
    }
    if (method == Mipmaps::Fourier && levels > 1) {
        if (formatClass == FormatClass::RGBA) {
            if (!CreateFourierMipmapLevels(toolkit.DirectDraw(), toolkit.Device(), &colour, translucency, texture.get(),
                                           settings.fourierOrder)) {
                error = "the toolkit could not make the Fourier levels";
                return false;
            }
        } else if (!FourierThroughRgba(toolkit, writer, colour, translucency, settings.fourierOrder, texture.get(),
                                       levels, error)) {
            return false;
        }
    } else if (method != Mipmaps::None &&
               !BoxLevels(writer, method, colour, translucency, texture.get(), levels, error)) {
        return false;
    }
    out.pixelFormat = format;
    out.levels.clear();
    if (!ReadLevels(texture.get(), levels, out, error)) return false;
    if (padded) {
        for (Level& level : out.levels) {
            std::vector<std::uint8_t> wide(level.bytes.size() / 3 * 4, 0);
            for (std::size_t i = 0; i < level.bytes.size() / 3; ++i) std::memcpy(&wide[4 * i], &level.bytes[3 * i], 3);
            level.bytes = std::move(wide);
        }
        out.pixelFormat = wanted;
    }
    return true;
}

}  // namespace tool
