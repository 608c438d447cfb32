#include "apps/texture/conversion.h"

#include <algorithm>
#include <cstring>

#include "apps/texture/picture.h"
#include "platform/api/interface_ptr.h"
#include "texture/bitmap_file.h"
#include "texture/surface_writers.h"
#include "texture/texture_format.h"
#include "texture/texture_levels.h"
#include "texture/toolkit_algorithms.h"

namespace tool {

namespace {

using SurfacePtr = InterfacePtr<IDirectDrawSurface7>;

// The next level of a mipmap chain (its own reference), or empty at the end of the chain.
SurfacePtr NextLevel(IDirectDrawSurface7* surface) {
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    SurfacePtr next;
    if (FAILED(surface->GetAttachedSurface(&caps, next.Receive()))) next.Reset();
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

// Reads an 8888 (or X888) level back into the toolkit's images (alpha from the fourth byte).
bool ImagesOfLevel(IDirectDrawSurface7* surface, bool withAlpha, OwnedBitmap& colour, OwnedBitmap& alpha) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, 0, nullptr)) || desc.lpSurface == nullptr) return false;
    const int w = static_cast<int>(desc.dwWidth), h = static_cast<int>(desc.dwHeight);
    const bool ok = MakeImage(w, h, colour.image) && (!withAlpha || MakeImage(w, h, alpha.image));
    for (int y = 0; ok && y < h; ++y) {
        const BYTE* row = static_cast<const BYTE*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * desc.lPitch;
        const int bufferRow = h - 1 - y;  // surface rows go top-down, the images bottom-up
        for (int x = 0; x < w; ++x) {
            std::memcpy(const_cast<BYTE*>(ImagePixel(&colour.image, x, bufferRow)), row + 4 * x, 3);
            if (withAlpha) const_cast<BYTE*>(ImagePixel(&alpha.image, x, bufferRow))[2] = row[4 * x + 3];
        }
    }
    surface->Unlock(nullptr);
    return ok;
}

// Fourier levels for a format the toolkit's Fourier writer does not pack: made in a 32-bit chain of
// the same size, then written level by level with the format's own writer.
bool FourierThroughRgba(const Toolkit& toolkit, const LevelWriter& writer, BITMAP& colour, const BITMAP* alpha,
                        int order, IDirectDrawSurface7* texture, int levels, std::string& error) {
    DDPIXELFORMAT rgba{};
    rgba.dwSize = sizeof rgba;
    rgba.dwFlags = DDPF_RGB | (alpha != nullptr ? DDPF_ALPHAPIXELS : 0);
    rgba.dwRGBBitCount = 32;
    rgba.dwRBitMask = 0x00FF0000;
    rgba.dwGBitMask = 0x0000FF00;
    rgba.dwBBitMask = 0x000000FF;
    rgba.dwRGBAlphaBitMask = alpha != nullptr ? 0xFF000000 : 0;
    SurfacePtr chain;
    if (FAILED(CreateTexture(toolkit.DirectDraw(), colour.bmWidth, colour.bmHeight, rgba, true, chain.Receive()))) {
        error = "the stand-in could not make the working surface for the Fourier levels";
        return false;
    }
    if (!CopyBitmapToRGBASurface(chain.Get(), &colour, alpha) ||
        !CreateFourierMipmapLevels(toolkit.DirectDraw(), toolkit.Device(), &colour, alpha, chain.Get(), order)) {
        error = "the toolkit could not make the Fourier levels";
        return false;
    }
    SurfacePtr from = NextLevel(chain.Get()), to = NextLevel(texture);
    for (int k = 1; k < levels && from && to; ++k) {
        OwnedBitmap levelColour, levelAlpha;
        if (!ImagesOfLevel(from.Get(), alpha != nullptr, levelColour, levelAlpha) ||
            !writer.Write(to.Get(), &levelColour.image, alpha != nullptr ? &levelAlpha.image : nullptr)) {
            error = "the toolkit could not write mipmap level " + std::to_string(k);
            return false;
        }
        from = NextLevel(from.Get());
        to = NextLevel(to.Get());
    }
    return true;
}

// The first `levels` levels of the chain, rows packed.
bool ReadLevels(IDirectDrawSurface7* texture, int levels, Texture& out, std::string& error) {
    texture->AddRef();
    SurfacePtr current(texture);
    for (int k = 0; k < levels && current; ++k) {
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        if (FAILED(current->Lock(nullptr, &desc, 0, nullptr)) || desc.lpSurface == nullptr) {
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
        current->Unlock(nullptr);
        out.levels.push_back(std::move(level));
        current = NextLevel(current.Get());
    }
    return true;
}

}  // namespace

bool Toolkit::Open(std::string& error) {
    if (FAILED(DirectDrawCreateEx(nullptr, directDraw_.ReceiveUntyped(), IID_IDirectDraw7, nullptr)) || !directDraw_) {
        error = "the DirectDraw stand-in could not be started";
        return false;
    }
    // The toolkit asks a device for nothing but its presence here: a software device on a small target.
    InterfacePtr<IDirect3D7> direct3D;
    if (FAILED(directDraw_->QueryInterface(IID_IDirect3D7, direct3D.ReceiveUntyped())) || !direct3D) {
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
    const HRESULT made = directDraw_->CreateSurface(&desc, target_.Receive(), nullptr);
    for (const GUID* guid : {&IID_IDirect3DRGBDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DTnLHalDevice})
        if (SUCCEEDED(made) && !device_ && FAILED(direct3D->CreateDevice(*guid, target_.Get(), device_.Receive())))
            device_.Reset();
    if (!device_) {
        error = "the Direct3D stand-in offers no device";
        return false;
    }
    return true;
}

int ChainLevels(const ConversionSettings& settings, int width, int height) {
    int chain = 1;
    if (settings.mipmaps != Mipmaps::None)
        for (int side = std::min(width, height); side > 1; side >>= 1) ++chain;
    return settings.maxLevels > 0 ? std::min(settings.maxLevels, chain) : chain;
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
    const int levels = ChainLevels(settings, width, height);

    PALETTEENTRY entries[256] = {};
    const bool palettised = formatClass == FormatClass::PAL4 || formatClass == FormatClass::PAL8;
    const int colourCount = palettised ? ChoosePalette(formatClass, colour, palette, paletteCount, entries) : 0;
    if (settings.dither && formatClass == FormatClass::RGBA && format.dwRGBBitCount <= 16)
        DitherBitmap(width, height, &format, &colour, translucency);
    if (translucency != nullptr && settings.removeBleeding) ComputeTransparentPixels(&colour, translucency);

    SurfacePtr texture;
    if (FAILED(
            CreateTexture(toolkit.DirectDraw(), width, height, format, method != Mipmaps::None, texture.Receive()))) {
        error = "the stand-in could not make a " + std::string(settings.format->name) + " surface of " +
                std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    if (palettised) {
        InterfacePtr<IDirectDrawPalette> ddPalette;
        const DWORD caps = formatClass == FormatClass::PAL4 ? DDPCAPS_4BIT : DDPCAPS_8BIT | DDPCAPS_ALLOW256;
        if (FAILED(toolkit.DirectDraw()->CreatePalette(caps, entries, ddPalette.Receive(), nullptr)) ||
            FAILED(texture->SetPalette(ddPalette.Get()))) {
            error = "the stand-in could not attach the palette";
            return false;
        }
        out.palette.assign(entries, entries + (formatClass == FormatClass::PAL4 ? 16 : 256));
    }
    const LevelWriter writer{formatClass, toolkit.DirectDraw(), entries, colourCount};
    if (!writer.Write(texture.Get(), &colour, translucency)) {
        error = "the toolkit could not write the picture into the surface";
        return false;
    }
    if (method == Mipmaps::Fourier && levels > 1) {
        if (formatClass == FormatClass::RGBA) {
            if (!CreateFourierMipmapLevels(toolkit.DirectDraw(), toolkit.Device(), &colour, translucency, texture.Get(),
                                           settings.fourierOrder)) {
                error = "the toolkit could not make the Fourier levels";
                return false;
            }
        } else if (!FourierThroughRgba(toolkit, writer, colour, translucency, settings.fourierOrder, texture.Get(),
                                       levels, error)) {
            return false;
        }
    } else if (method != Mipmaps::None && levels > 1 &&
               !WriteBoxMipmaps(writer, method == Mipmaps::Box4 ? MipmapMethod::Box4x4 : MipmapMethod::Box2x2, &colour,
                                translucency, texture.Get())) {
        // The toolkit fills the whole chain; --levels keeps the first levels of it.
        error = "the toolkit could not make the box-filtered levels";
        return false;
    }
    out.pixelFormat = format;
    out.levels.clear();
    if (!ReadLevels(texture.Get(), levels, out, error)) return false;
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
