/*
 * Loads a named BMP picture and delivers it as a 24-bit image at the size the caller asks for.
 * GetRGBBitmapFromBMP drives the rest: it checks the request, loads the picture, reads the colour
 * table of a 4- or 8-bit one, expands its pixels to 24 bits and then copies or resamples them into
 * a newly allocated image. The functions report success as 1 or true, and most failures are logged
 * where they are noticed, so one cause can leave several log lines.
 */
#include "texture/bitmap_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/api/gdi_bitmap.h"

#include "texture/bitmap_resize.h"
#include "texture/media_search.h"
#include "texture/picture_load.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

// The sides are checked before the casts, where a negative value would turn into a huge size. The
// block comes from malloc, so it must be released with free, as FreeBitmapBits does.
BYTE* AllocateBitmapBits(LONG stride, LONG height) {
    if (stride <= 0 || height <= 0) return nullptr;
    return static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height)));
}

void FreeBitmapBits(BITMAP* image) {
    if (image == nullptr) return;
    std::free(image->bmBits);
    // Clearing the pointer makes a second call on the same image harmless.
    image->bmBits = nullptr;
}

// Fills the top left area common to both pictures; the rest of a larger target is left as it was.
// The target must hold 24-bit pixels, and the palette must cover every index that occurs in the
// source.
int CopyPALBitmapToRGBBitmap(const BITMAP* source, const PALETTEENTRY* palette, BITMAP* target) {
    const BYTE* src = static_cast<const BYTE*>(source->bmBits);
    BYTE* dst = static_cast<BYTE*>(target->bmBits);
    const LONG width = std::min(source->bmWidth, target->bmWidth);
    const LONG height = std::min(source->bmHeight, target->bmHeight);
    for (LONG row = 0; row < height; ++row) {
        const BYTE* in = src + static_cast<std::ptrdiff_t>(row) * source->bmWidthBytes;
        BYTE* out = dst + static_cast<std::ptrdiff_t>(row) * target->bmWidthBytes;
        for (LONG x = 0; x < width; ++x) {
            // Two 4-bit pixels share a byte, the left one in the high half: 0x3A gives index 3 for
            // x = 0 and 10 for x = 1. Other depths are read as one byte a pixel.
            const int index = source->bmBitsPixel == 4 ? ((x & 1) ? in[x / 2] & 0x0F : in[x / 2] >> 4) : in[x];
            out[3 * x + 0] = palette[index].peBlue;
            out[3 * x + 1] = palette[index].peGreen;
            out[3 * x + 2] = palette[index].peRed;
        }
    }
    return 1;
}

// Reads the colour table by selecting the picture into a temporary memory DC. The palette needs
// room for 256 entries; entries beyond the count returned are not written.
int PaletteFromBitmap(HBITMAP picture, PALETTEENTRY* palette) {
    BITMAP info{};
    GetObjectA(picture, sizeof info, &info);
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        ToolkitLog("PaletteFromBitmap : CreateCompatibleDC() failed\n");
        return 0;
    }
    // A fresh memory DC may hold no bitmap yet, so a null previous object alone is no failure; a picture
    // that is not a live bitmap is.
    HGDIOBJ previous = SelectObject(dc, picture);
    if (previous == nullptr && GetObjectA(picture, 0, nullptr) == 0) {
        ToolkitLog("PaletteFromBitmap : SelectObject() failed\n");
        DeleteDC(dc);
        return 0;
    }
    RGBQUAD table[256] = {};
    UINT count;
    if (info.bmBitsPixel == 4) {
        count = GetDIBColorTable(dc, 0, 16, table);
        // A short table is only logged; the entries it does have are still used. An empty one
        // fails below.
        if (count < 16) ToolkitLog("PaletteFromBitmap : nColors should have been 16\n");
    } else {
        count = GetDIBColorTable(dc, 0, 256, table);
    }
    // The picture is deselected before the count is checked, so both ways out leave it free of the
    // DC; GDI will not delete a bitmap that is still selected.
    if (previous != nullptr) SelectObject(dc, previous);
    if (count == 0) {
        ToolkitLog("PaletteFromBitmap : GetDIBColorTable() failed\n");
        DeleteDC(dc);
        return 0;
    }
    DeleteDC(dc);
    count = std::min<UINT>(count, 256);
    // RGBQUAD stores blue first and PALETTEENTRY red first, so the colours are moved one by one
    // rather than as a block.
    for (UINT i = 0; i < count; ++i) palette[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    return 1;
}

namespace {

// Copies the rows of a 24-bit picture whose size equals the target's, or resamples it.
int CopyOrResize(const BITMAP* picture, BITMAP* target) {
    if (picture->bmWidth == target->bmWidth && picture->bmHeight == target->bmHeight) {
        // The rows of the two images may be padded differently; the shorter stride keeps the copy
        // inside both.
        const std::size_t bytes = static_cast<std::size_t>(std::min(picture->bmWidthBytes, target->bmWidthBytes));
        for (LONG row = 0; row < target->bmHeight; ++row)
            std::memcpy(
                static_cast<BYTE*>(target->bmBits) + static_cast<std::ptrdiff_t>(row) * target->bmWidthBytes,
                static_cast<const BYTE*>(picture->bmBits) + static_cast<std::ptrdiff_t>(row) * picture->bmWidthBytes,
                bytes);
        return 1;
    }
    return ResizeBitmap(picture, target);
}

// The sign test matters: the most negative LONG has a single bit set and would otherwise count as
// a power of two.
bool IsPowerOfTwo(LONG value) { return value > 0 && CountBits(static_cast<DWORD>(value)) == 1; }

// The picture as a program resource, else as a file along the media path; a picture found but unreadable
// logs the reader's reason after the "not found" line.
GdiBitmap LoadToolkitPicture(const char* name) {
    LoadedPicture found = LoadPictureByName(name, [](const char* file) {
        char path[kMediaPathSize];
        FindMediaFile(file, "MEDIA\\", path);
        return std::string(path);
    });
    // Only the bitmap is moved out; the reason stays in found, which the reference below still
    // reads.
    GdiBitmap picture = std::move(found.bitmap);
    const std::string& reason = found.reason;
    if (!picture) {
        ToolkitLog("GetRGBBitmapFromBMP : File %s not found\n", name);
        if (!reason.empty()) ToolkitLog("GetRGBBitmapFromBMP : %s: not a valid BMP: %s\n", name, reason.c_str());
    }
    return picture;
}

// A 4- or 8-bit picture through its colour table into a 24-bit image of its own size.
bool ExpandPalettised(const BITMAP& stored, const PALETTEENTRY* palette, OwnedBitmap& expanded) {
    // Pictures larger than the limit are refused before their expansion costs memory.
    if (stored.bmWidth > kMaxBitmapSide * 8 || stored.bmHeight > kMaxBitmapSide * 8) {
        ToolkitLog("GetRGBBitmapFromBMP : Requested size is too large (%d * %d)\n", stored.bmWidth, stored.bmHeight);
        return false;
    }
    BITMAP& e = expanded.image;
    e = BITMAP{};
    e.bmWidth = stored.bmWidth;
    e.bmHeight = stored.bmHeight;
    // The stride is worked out anew for three bytes a pixel, since the stored one belongs to the
    // 4- or 8-bit rows.
    e.bmWidthBytes = AlignedStride(stored.bmWidth);
    e.bmPlanes = stored.bmPlanes;
    e.bmBitsPixel = 24;
    e.bmBits = AllocateBitmapBits(e.bmWidthBytes, e.bmHeight);
    if (e.bmBits == nullptr) {
        ToolkitLog("GetRGBBitmapFromBMP : Not enough memory\n");
        return false;
    }
    if (!CopyPALBitmapToRGBBitmap(&stored, palette, &e)) {
        ToolkitLog("GetRGBBitmapFromBMP : CopyPALBitmapToRGBBitmap() failed\n");
        return false;
    }
    return true;
}

// The stored picture into `image` at the size the image asks for.
bool ConvertPicture(const BITMAP& stored, const PALETTEENTRY* palette, OwnedBitmap& image) {
    image.image.bmBits = AllocateBitmapBits(image.image.bmWidthBytes, image.image.bmHeight);
    if (image.image.bmBits == nullptr) {
        ToolkitLog("GetRGBBitmapFromBMP : Not enough memory\n");
        return false;
    }
    // Declared outside the branch because source may point at it until the copy or resize is done.
    OwnedBitmap expanded;
    const BITMAP* source = &stored;
    if (stored.bmBitsPixel != 24) {
        if (!ExpandPalettised(stored, palette, expanded)) return false;
        source = &expanded.image;
    }
    if (!CopyOrResize(source, &image.image)) {
        ToolkitLog("GetRGBBitmapFromBMP : ResizeBitmap() failed\n");
        return false;
    }
    return true;
}

// Gives the caller 16 entries for a 4-bit picture, 256 for an 8-bit one and none for a 24-bit one,
// where only the count is set to 0. A caller passing a palette must pass a count as well, which
// GetRGBBitmapFromBMP checks first.
void HandPaletteOver(const BITMAP& stored, const PALETTEENTRY* working, PALETTEENTRY* palette, int* paletteCount) {
    if (palette == nullptr) return;
    *paletteCount = stored.bmBitsPixel == 4 ? 16 : stored.bmBitsPixel == 8 ? 256 : 0;
    std::memcpy(palette, working, static_cast<std::size_t>(*paletteCount) * sizeof(PALETTEENTRY));
}

}  // namespace

// On entry bmWidth and bmHeight are the size wanted, and zero means the picture's own: a request
// of 0 x 256 for a 100 x 50 picture gives 100 x 256. Only sizes asked for must be powers of two.
// On success the image's new pixels are the caller's to release with FreeBitmapBits.
int GetRGBBitmapFromBMP(const char* name, BITMAP* image, PALETTEENTRY* palette, int* paletteCount) {
    if (name == nullptr || image == nullptr || (palette != nullptr && paletteCount == nullptr)) {
        ToolkitLog("GetRGBBitmapFromBMP : Bad parameters\n");
        return 0;
    }
    // Negative requests are refused here too: they would pass the later size limit.
    if ((image->bmWidth != 0 && !IsPowerOfTwo(image->bmWidth)) ||
        (image->bmHeight != 0 && !IsPowerOfTwo(image->bmHeight))) {
        ToolkitLog("GetRGBBitmapFromBMP : Texture dimensions must be a power of two\n");
        return 0;
    }
    // Must live until the conversion is done, because stored.bmBits points at pixels that belong
    // to this bitmap.
    const GdiBitmap picture = LoadToolkitPicture(name);
    if (!picture) return 0;

    BITMAP stored{};
    GetObjectA(picture.Get(), sizeof stored, &stored);
    PALETTEENTRY working[256] = {};  // entries past a short table stay black
    if (stored.bmBitsPixel == 4 || stored.bmBitsPixel == 8) {
        if (!PaletteFromBitmap(picture.Get(), working)) {
            ToolkitLog("GetRGBBitmapFromBMP : PaletteFromBitmap() failed\n");
            return 0;
        }
    } else if (stored.bmBitsPixel != 24) {
        ToolkitLog("GetRGBBitmapFromBMP : %d bpp bitmaps not supported\n", stored.bmBitsPixel);
        return 0;
    }
    // GetObjectA gives a pixel pointer only for a DIB section; without one there is nothing to
    // convert.
    if (stored.bmBits == nullptr || stored.bmWidth <= 0 || stored.bmHeight <= 0) {
        ToolkitLog("GetRGBBitmapFromBMP : File %s not found\n", name);
        return 0;
    }

    if (image->bmWidth == 0) image->bmWidth = stored.bmWidth;
    if (image->bmHeight == 0) image->bmHeight = stored.bmHeight;
    // Checked after the zeros are filled in, so a picture's own size is held to the limit too.
    if (image->bmWidth > kMaxBitmapSide || image->bmHeight > kMaxBitmapSide) {
        ToolkitLog("GetRGBBitmapFromBMP : Requested size is too large (%d * %d)\n", image->bmWidth, image->bmHeight);
        return 0;
    }
    image->bmWidthBytes = AlignedStride(image->bmWidth);
    image->bmBitsPixel = 24;
    // The caller's old pointer is dropped before converted is built from this image, so it is not
    // taken for pixels to own. If the conversion then fails, the caller is left with a null
    // pointer here.
    image->bmBits = nullptr;
    OwnedBitmap converted(*image);
    if (!ConvertPicture(stored, working, converted)) return 0;
    // Comes after the conversion, so a failed call leaves the caller's palette and count
    // untouched.
    HandPaletteOver(stored, working, palette, paletteCount);
    *image = converted.Release();
    return 1;
}
