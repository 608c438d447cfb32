/*
 * Turns a picture into the packed levels of a DDS texture, mostly by way of DirectDraw surfaces in
 * system memory that are filled and then read back. Toolkit::Open has to succeed first, as
 * ConvertPicture draws on its DirectDraw object and device. ConvertPicture then takes one of three
 * routes: the toolkit writes the whole chain, the toolkit writes the top and the converter
 * supplies the lower levels, or channel-block formats are filtered and packed with no surface at
 * all. On the surface routes ReadLevels collects the result at the end.
 */
#include "apps/texture/conversion.h"

#include <algorithm>
#include <cstring>

#include "apps/texture/float_levels.h"
#include "apps/texture/picture.h"
#include "platform/api/dxt_codec.h"
#include "platform/api/interface_ptr.h"
#include "platform/api/surface_lock.h"
#include "texture/bitmap_file.h"
#include "texture/surface_writers.h"
#include "texture/texture_build.h"
#include "texture/texture_format.h"
#include "texture/texture_levels.h"
#include "texture/toolkit_algorithms.h"

namespace tool {

namespace {

using SurfacePtr = InterfacePtr<IDirectDrawSurface7>;

// The next level of a mipmap chain (its own reference), or empty at the end of the chain.
SurfacePtr NextLevel(IDirectDrawSurface7* surface) {
    // The attached surface comes back with a reference added, which next then owns. After a
    // failure the pointer is reset, so callers can test it for the end of the chain.
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    SurfacePtr next;
    if (FAILED(surface->GetAttachedSurface(&caps, next.Receive()))) next.Reset();
    return next;
}

// A system-memory texture of the picture's size with, when mipmapped, the whole chain: until both sides are 1
// (the stand-in's default chain stops at 1 on the shorter side).
DDSURFACEDESC2 TextureDescription(int width, int height, const DDPIXELFORMAT& format, bool mipmapped) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | (mipmapped ? DDSD_MIPMAPCOUNT : 0);
    // The count starts at the zero set by memset: 256 x 64 steps through sides 256, 128 and so on
    // to 1, giving 9. ChainLevels counts the same way, so the surface chain is long enough for any
    // number of levels it returns.
    for (int side = std::max(width, height); mipmapped && side >= 1; side >>= 1) ++desc.dwMipMapCount;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY | (mipmapped ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0);
    return desc;
}

// Reads an 8888 (or X888) level back into the toolkit's images (alpha from the fourth byte).
bool ImagesOfLevel(IDirectDrawSurface7* surface, bool withAlpha, OwnedBitmap& colour, OwnedBitmap& alpha) {
    // The lock must last until the copy is done, as desc and the row pointers refer to the locked
    // memory. False means a failed lock or a failed allocation; the images may then be partly
    // made.
    SurfaceLock lock(surface, 0);
    if (!lock.Locked() || lock.Desc().lpSurface == nullptr) return false;
    const DDSURFACEDESC2& desc = lock.Desc();
    const int w = static_cast<int>(desc.dwWidth), h = static_cast<int>(desc.dwHeight);
    const bool ok = MakeImage(w, h, colour.image) && (!withAlpha || MakeImage(w, h, alpha.image));
    for (int y = 0; ok && y < h; ++y) {
        // Rows are found through lPitch, which may be larger than 4 * width; the signed cast keeps
        // the product from being worked out in a narrower type.
        const BYTE* row = static_cast<const BYTE*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * desc.lPitch;
        const int bufferRow = h - 1 - y;  // surface rows go top-down, the images bottom-up
        for (int x = 0; x < w; ++x) {
            // With the masks used for the working chain a texel lies in memory as B, G, R, A, so
            // the first three bytes are already in the image's order. Alpha goes to byte 2 of its
            // own image, the byte that holds red in a colour image.
            std::memcpy(const_cast<BYTE*>(ImagePixel(&colour.image, x, bufferRow)), row + 4 * x, 3);
            if (withAlpha) const_cast<BYTE*>(ImagePixel(&alpha.image, x, bufferRow))[2] = row[4 * x + 3];
        }
    }
    return ok;
}

// Fourier levels for a format the toolkit's Fourier writer does not pack: made in a 32-bit chain of
// the same size, then written level by level with the format's own writer.
bool FourierThroughRgba(const Toolkit& toolkit, const LevelWriter& writer, const BITMAP& colour, const BITMAP* alpha,
                        int order, IDirectDrawSurface7* texture, int levels, std::string& error) {
    DDPIXELFORMAT rgba{};
    rgba.dwSize = sizeof rgba;
    rgba.dwFlags = DDPF_RGB | (alpha != nullptr ? DDPF_ALPHAPIXELS : 0);
    rgba.dwRGBBitCount = 32;
    rgba.dwRBitMask = 0x00FF0000;
    rgba.dwGBitMask = 0x0000FF00;
    rgba.dwBBitMask = 0x000000FF;
    // Without an alpha picture the mask is zero and DDPF_ALPHAPIXELS is left out, so the fourth
    // byte is unused and is not read back below either.
    rgba.dwRGBAlphaBitMask = alpha != nullptr ? 0xFF000000 : 0;
    SurfacePtr chain;
    DDSURFACEDESC2 desc = TextureDescription(colour.bmWidth, colour.bmHeight, rgba, true);
    if (FAILED(toolkit.DirectDraw()->CreateSurface(&desc, chain.Receive(), nullptr))) {
        error = "the stand-in could not make the working surface for the Fourier levels";
        return false;
    }
    // The top level of the working chain is filled before the Fourier levels are made in the same
    // chain.
    if (!CopyBitmapToRGBASurface(chain.Get(), &colour, alpha) ||
        !CreateFourierMipmapLevels(toolkit.DirectDraw(), toolkit.Device(), &colour, alpha, chain.Get(), order)) {
        error = "the toolkit could not make the Fourier levels";
        return false;
    }
    // Both chains start at level 1: the top of the real texture has already been written by
    // WriteTextureLevels. The two stay in step because they have the same size.
    SurfacePtr from = NextLevel(chain.Get()), to = NextLevel(texture);
    for (int k = 1; k < levels && from && to; ++k) {
        OwnedBitmap levelColour, levelAlpha;
        if (!ImagesOfLevel(from.Get(), alpha != nullptr, levelColour, levelAlpha) ||
            !writer.Write(to.Get(), &levelColour.image, alpha != nullptr ? &levelAlpha.image : nullptr)) {
            error = "the toolkit could not write mipmap level " + std::to_string(k);
            return false;
        }
        // The argument is evaluated before the assignment, so the old level is still held while
        // its successor is looked up.
        from = NextLevel(from.Get());
        to = NextLevel(to.Get());
    }
    return true;
}

// The first `levels` levels of the chain, rows packed.
bool ReadLevels(IDirectDrawSurface7* texture, int levels, Texture& out, std::string& error) {
    // current takes over a reference and gives it up as it moves down the chain, so one is added
    // here to leave the caller's own untouched.
    texture->AddRef();
    SurfacePtr current(texture);
    for (int k = 0; k < levels && current; ++k) {
        SurfaceLock lock(current.Get(), 0);
        if (!lock.Locked() || lock.Desc().lpSurface == nullptr) {
            error = "the stand-in could not lock mipmap level " + std::to_string(k);
            return false;
        }
        const DDSURFACEDESC2& desc = lock.Desc();
        Level level;
        level.width = static_cast<int>(desc.dwWidth);
        level.height = static_cast<int>(desc.dwHeight);
        // Sizes come from out.pixelFormat, so the caller has to set it to the format of the
        // surface before calling. Just rowBytes of each row are kept, which drops the padding up
        // to lPitch.
        const std::size_t rowBytes = PackedRowBytes(out.pixelFormat, desc.dwWidth);
        const std::size_t rows = PackedRows(out.pixelFormat, desc.dwHeight);
        level.bytes.reserve(rowBytes * rows);
        for (std::size_t y = 0; y < rows; ++y) {
            const BYTE* row = static_cast<const BYTE*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * desc.lPitch;
            level.bytes.insert(level.bytes.end(), row, row + rowBytes);
        }
        // Unlocked before current moves on, since that may release the surface the lock refers to.
        lock.Unlock();
        out.levels.push_back(std::move(level));
        current = NextLevel(current.Get());
    }
    return true;
}

// The images of one level below the top.
struct LevelImages {
    // alpha has an image only when the source picture has one; callers pass a null pointer instead
    // of an empty image.
    OwnedBitmap colour, alpha;
};

// The levels below the top, down to `levels` in all: the toolkit's box filters on the values as stored (the
// toolkit's own levels, carried on to 1 x 1 where its chain stops at 1 on the shorter side), else filtered in
// floating point (in linear light, as normals, or Fourier levels of values as stored). False with a reason.
bool ImagesBelow(const BITMAP& colour, const BITMAP* alpha, Mipmaps method, Encoding encoding, int order, int levels,
                 std::vector<LevelImages>& out, std::string& error) {
    out.clear();
    // No lower levels is a success with an empty list, so callers can loop over it without a
    // special case.
    if (method == Mipmaps::None || levels <= 1) return true;
    // ConvertPicture gets here with stored values and a box filter just for channel-block formats;
    // for the others the toolkit makes such levels directly in the surface chain.
    if (encoding == Encoding::Stored && method != Mipmaps::Fourier) {
        const BITMAP* current = &colour;
        const BITMAP* currentAlpha = alpha;
        out.reserve(static_cast<std::size_t>(levels - 1));
        for (int k = 1; k < levels; ++k) {
            LevelImages next;
            // Each side halves on its own and stops at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1
            // x 1.
            if (!MakeImage(std::max(1, current->bmWidth / 2), std::max(1, current->bmHeight / 2), next.colour.image) ||
                (alpha != nullptr &&
                 !MakeImage(next.colour.image.bmWidth, next.colour.image.bmHeight, next.alpha.image))) {
                error = "not enough memory for mipmap level " + std::to_string(k);
                return false;
            }
            BITMAP* nextAlpha = alpha != nullptr ? &next.alpha.image : nullptr;
            if (method == Mipmaps::Box4)
                CreateNextMipmapLevel4x4(current, currentAlpha, &next.colour.image, nextAlpha);
            else
                CreateNextMipmapLevel2x2(current, currentAlpha, &next.colour.image, nextAlpha);
            out.push_back(std::move(next));
            // Each level is filtered from the one above it, not from the top. The pointers must go
            // to the images now held in out, as next has been moved from and ends with this pass.
            current = &out.back().colour.image;
            currentAlpha = alpha != nullptr ? &out.back().alpha.image : nullptr;
        }
        return true;
    }
    const FloatFilter filter = method == Mipmaps::Fourier ? FloatFilter::Fourier
                               : method == Mipmaps::Box4  ? FloatFilter::Box4
                                                          : FloatFilter::Box2;
    std::vector<FloatImage> images;
    // The picture is decoded by its encoding before filtering and encoded the same way afterwards;
    // using a different encoding on the way back would shift the values.
    if (!MakeFloatLevels(DecodeImages(colour, alpha, encoding), encoding, filter, order, levels, images)) {
        error = "not enough memory for the mipmap levels";
        return false;
    }
    for (const FloatImage& image : images) {
        LevelImages level;
        if (!EncodeImages(image, encoding, level.colour.image, alpha != nullptr ? &level.alpha.image : nullptr)) {
            error = "not enough memory for the mipmap levels";
            return false;
        }
        out.push_back(std::move(level));
    }
    return true;
}

// A level of BC4 (red) or BC5 (red, green) blocks from a level's image.
Level PackChannelBlocks(const BITMAP& image, int channels) {
    Level level;
    level.width = image.bmWidth;
    level.height = image.bmHeight;
    // Rounded up to whole blocks of 8 bytes per channel: 10 x 6 needs 3 x 2 blocks, so two
    // channels take 6 * 16 = 96 bytes, and a 1 x 1 level still takes a full block.
    const int blocksWide = (level.width + 3) / 4, blocksHigh = (level.height + 3) / 4;
    level.bytes.resize(static_cast<std::size_t>(blocksWide) * blocksHigh * 8 * channels);
    std::uint8_t* out = level.bytes.data();
    for (int by = 0; by < blocksHigh; ++by)
        for (int bx = 0; bx < blocksWide; ++bx)
            for (int c = 0; c < channels; ++c, out += 8) {
                BYTE values[16];
                // Edge blocks repeat the last column and row, as the DXT blocks do.
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x) {
                        const int px = std::min(4 * bx + x, level.width - 1),
                                  py = std::min(4 * by + y, level.height - 1);
                        // Pixels are stored B, G, R, so 2 - c picks red for channel 0 and green
                        // for channel 1. The row is flipped because blocks run top-down and the
                        // image bottom-up.
                        values[4 * y + x] = ImagePixel(&image, px, image.bmHeight - 1 - py)[2 - c];
                    }
                ddraw::CompressChannelBlock(values, out);
            }
    return level;
}

}  // namespace

// Starts DirectDraw, then makes a small render target and a device on it. The target and device
// stay in members for later conversions, while the Direct3D interface is needed only during this
// call. False comes with a reason in error.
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
    // A failure here is not reported at once: the loop then tries no device, and the empty device_
    // leads to the error below.
    const HRESULT made = directDraw_->CreateSurface(&desc, target_.Receive(), nullptr);
    // The first device type that can be made is kept, RGB before HAL before TnL. Resetting after a
    // failure leaves device_ empty for the next try.
    for (const GUID* guid : {&IID_IDirect3DRGBDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DTnLHalDevice})
        if (SUCCEEDED(made) && !device_ && FAILED(direct3D->CreateDevice(*guid, target_.Get(), device_.Receive())))
            device_.Reset();
    if (!device_) {
        error = "the Direct3D stand-in offers no device";
        return false;
    }
    return true;
}

// Counts the top level too: 256 x 64 gives 9, and a maxLevels of 4 cuts that to 4. A maxLevels of
// zero or less means no limit, and without mipmaps the answer is 1.
int ChainLevels(const ConversionSettings& settings, int width, int height) {
    int chain = 1;
    if (settings.mipmaps != Mipmaps::None)
        for (int side = std::max(width, height); side > 1; side >>= 1) ++chain;
    return settings.maxLevels > 0 ? std::min(settings.maxLevels, chain) : chain;
}

// An explicit setting wins, then the mark found with the picture; an unmarked picture counts as
// sRGB unless it is a normal map or the format holds data. ConvertPicture still puts the
// normal-map setting above this answer.
bool TakenAsSrgb(const ConversionSettings& settings, ColourSpace marked) {
    if (settings.colourSpace != ColourSpaceChoice::Auto) return settings.colourSpace == ColourSpaceChoice::Srgb;
    if (marked != ColourSpace::Unmarked) return marked == ColourSpace::Srgb;
    return !settings.normalMap && !IsDataFormat(settings.format->pixelFormat);
}

// Fills out with the format, palette and levels, top level first, and appends to notes where it
// departs from the settings. The pictures are working material that the build steps may change.
// When it returns false, error holds the reason and out may be partly filled.
bool ConvertPicture(const Toolkit& toolkit, TexturePictures& pictures, const ConversionSettings& settings, bool srgb,
                    Texture& out, std::string& error, std::vector<std::string>& notes) {
    // The toolkit's bump writer packs du, dv and luminance into three bytes: X8L8V8U8 texels are written
    // that way and get their unused fourth byte when they are read back.
    const DDPIXELFORMAT& wanted = settings.format->pixelFormat;
    const bool padded = (wanted.dwFlags & DDPF_BUMPLUMINANCE) && wanted.dwRGBBitCount == 32;
    DDPIXELFORMAT format = wanted;
    if (padded) format.dwRGBBitCount = 24;
    const TextureBuildFormat built = DescribeTextureFormat(format);
    const BITMAP& colour = pictures.colour.image;
    const BITMAP* translucency = pictures.Alpha();
    const int width = colour.bmWidth, height = colour.bmHeight;
    Mipmaps method = settings.mipmaps;
    // Settled before a route is chosen, so everything below sees the box method. The number of
    // levels is the same for both.
    if (method == Mipmaps::Fourier && width != height) {
        notes.push_back("Fourier mipmaps need a square picture: the 2 x 2 box is used instead");
        method = Mipmaps::Box2;
    }
    const int levels = ChainLevels(settings, width, height);
    const Encoding encoding = settings.normalMap ? Encoding::Normal : srgb ? Encoding::Srgb : Encoding::Stored;
    const int channelBlocks = ChannelBlockCount(wanted);

    // The toolkit's build steps: palette, then dithering and colour-bleeding removal.
    if (channelBlocks == 0) ChooseTexturePalette(built, true, pictures);
    // Dithering is turned off for channel-block formats, whatever the setting says.
    PrepareTexturePictures(format, built, settings.dither && channelBlocks == 0, settings.removeBleeding, pictures);

    out.pixelFormat = wanted;
    out.levels.clear();
    if (channelBlocks != 0) {
        // Levels the converter filters and packs itself: the toolkit has no writer for these formats.
        std::vector<LevelImages> below;
        if (!ImagesBelow(colour, translucency, method, encoding, settings.fourierOrder, levels, below, error))
            return false;
        out.levels.push_back(PackChannelBlocks(colour, channelBlocks));
        for (const LevelImages& level : below)
            out.levels.push_back(PackChannelBlocks(level.colour.image, channelBlocks));
        return true;
    }

    SurfacePtr texture;
    // With mipmaps the surface gets its full chain even when maxLevels asks for fewer; ReadLevels
    // later takes just the first levels.
    DDSURFACEDESC2 desc = TextureDescription(width, height, format, method != Mipmaps::None);
    if (!CreateTextureSurface(toolkit.DirectDraw(), desc, built, pictures, texture)) {
        error = "the stand-in could not make a " + std::string(settings.format->name) + " surface of " +
                std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    if (built.palettised)
        out.palette.assign(pictures.palette, pictures.palette + (built.formatClass == FormatClass::PAL4 ? 16 : 256));
    // The toolkit's levels where it makes them: the values as stored, by the box filters, or Fourier into the RGB
    // formats its Fourier writer packs. The others are the converter's own.
    const bool toolkitLevels =
        encoding == Encoding::Stored && (method != Mipmaps::Fourier || built.formatClass == FormatClass::RGBA);
    // None covers both a texture with a single level and one whose lower levels are made further
    // down. The call below is still needed then, as it writes the top level.
    const MipmapMethod toolkitMethod = !toolkitLevels || levels <= 1 ? MipmapMethod::None
                                       : method == Mipmaps::Fourier  ? MipmapMethod::Fourier
                                       : method == Mipmaps::Box4     ? MipmapMethod::Box4x4
                                                                     : MipmapMethod::Box2x2;
    if (!WriteTextureLevels(toolkit.DirectDraw(), toolkit.Device(), built, toolkitMethod, settings.fourierOrder,
                            pictures, texture.Get(), levels - 1)) {
        error = "the toolkit could not write the texture's levels";
        return false;
    }
    if (!toolkitLevels && method != Mipmaps::None && levels > 1) {
        // The writer uses the palette already chosen for the top level, so palettised lower levels
        // index the same colours.
        const LevelWriter writer{built.formatClass, toolkit.DirectDraw(), pictures.palette, pictures.colourCount};
        // Stored Fourier levels reach this point only for formats outside the RGBA class; sRGB and
        // normal-map levels take the other branch with any method.
        if (method == Mipmaps::Fourier && encoding == Encoding::Stored) {
            if (!FourierThroughRgba(toolkit, writer, colour, translucency, settings.fourierOrder, texture.Get(), levels,
                                    error))
                return false;
        } else {
            std::vector<LevelImages> below;
            if (!ImagesBelow(colour, translucency, method, encoding, settings.fourierOrder, levels, below, error))
                return false;
            // below[0] belongs to mipmap level 1, so the surface walk starts one step under the
            // top. A chain that ends before the list does is an error here.
            SurfacePtr level = NextLevel(texture.Get());
            for (std::size_t k = 0; k < below.size(); ++k, level = NextLevel(level.Get())) {
                const LevelImages& images = below[k];
                if (!level || !writer.Write(level.Get(), &images.colour.image,
                                            translucency != nullptr ? &images.alpha.image : nullptr)) {
                    error = "the toolkit could not write mipmap level " + std::to_string(k + 1);
                    return false;
                }
            }
        }
    }
    // ReadLevels must measure rows in the format the surface really has; for a padded format that
    // is 3 bytes a texel, not the 4 of the wanted one.
    out.pixelFormat = format;
    if (!ReadLevels(texture.Get(), levels, out, error)) return false;
    if (padded) {
        for (Level& level : out.levels) {
            // A 4 x 4 level of 48 bytes holds 16 texels and grows to 64 bytes; the zero fill
            // supplies each fourth byte.
            std::vector<std::uint8_t> wide(level.bytes.size() / 3 * 4, 0);
            for (std::size_t i = 0; i < level.bytes.size() / 3; ++i) std::memcpy(&wide[4 * i], &level.bytes[3 * i], 3);
            level.bytes = std::move(wide);
        }
        out.pixelFormat = wanted;
    }
    return true;
}

}  // namespace tool
