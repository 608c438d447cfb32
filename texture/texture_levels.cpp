/*
 * Writes one texture level through the writer its format class needs, and builds a box-filtered
 * chain of levels on top of that. Each pass halves the images of the level before, filters into
 * them, finds the next surface through the previous one and writes it. The filter thus reads the
 * pictures themselves, not texels already reduced to the texture's format. The caller writes the
 * top level; the chain touches only those below it.
 */
#include "texture/texture_levels.h"

#include <algorithm>

#include "platform/api/interface_ptr.h"
#include "texture/bitmap_file.h"
#include "texture/surface_writers.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

// Only the RGBA, luminance and DXT writers receive the translucency image; for the other classes
// it is ignored. The palette and its count are read for the palettised classes alone, and
// directDraw for DXT alone.
int LevelWriter::Write(IDirectDrawSurface7* surface, const BITMAP* colour, const BITMAP* alpha) const {
    switch (formatClass) {
        case FormatClass::RGBA: return CopyBitmapToRGBASurface(surface, colour, alpha);
        case FormatClass::PAL4:
        case FormatClass::PAL8: return CopyBitmapToPALSurface(surface, colour, palette, colourCount);
        case FormatClass::Luminance: return CopyBitmapToLuminanceSurface(surface, colour, alpha);
        case FormatClass::BumpMap: return CopyBitmapToBumpMapSurface(surface, colour);
        case FormatClass::YUV: return CopyBitmapToYUVSurface(surface, colour);
        case FormatClass::DXT: return CopyBitmapToDXTSurface(directDraw, surface, colour, alpha);
    }
    return 0;
}

namespace {

// The images of the level below `current`: half its size (at least 1), a translucency image when the
// level has one. False when memory runs out.
bool HalveImages(const BITMAP& current, bool withAlpha, OwnedBitmap& next, OwnedBitmap& nextAlpha) {
    BITMAP header{};
    header.bmType = current.bmType;
    // The clamp lets a chain go on after one side has reached 1: 8 x 1 is followed by 4 x 1.
    header.bmWidth = std::max<LONG>(1, current.bmWidth / 2);
    header.bmHeight = std::max<LONG>(1, current.bmHeight / 2);
    header.bmPlanes = current.bmPlanes;
    header.bmBitsPixel = current.bmBitsPixel;
    // The stride is worked out anew from the new width, because half the old stride need not keep
    // the row alignment.
    header.bmWidthBytes = AlignedStride(header.bmWidth);
    next = OwnedBitmap(header);
    nextAlpha = OwnedBitmap(header);
    next.image.bmBits = AllocateBitmapBits(header.bmWidthBytes, header.bmHeight);
    if (withAlpha) nextAlpha.image.bmBits = AllocateBitmapBits(header.bmWidthBytes, header.bmHeight);
    return next.image.bmBits != nullptr && (!withAlpha || nextAlpha.image.bmBits != nullptr);
}

// The whole part of the base 2 logarithm of the shorter side. A 256 x 64 picture has 6 levels
// below the top, the last of them 4 x 1; a side of 1 gives 0.
int LevelCount(const BITMAP& top) {
    const LONG smaller = std::min(top.bmWidth, top.bmHeight);
    int levels = 0;
    while ((1L << (levels + 1)) <= smaller) ++levels;
    return levels;
}

}  // namespace

int WriteBoxMipmaps(const LevelWriter& writer, MipmapMethod method, const BITMAP* colour, const BITMAP* alpha,
                    IDirectDrawSurface7* texture, int levels) {
    // With nothing to halve, the top level alone is a complete texture, so this counts as success.
    // An explicit level count skips this test and relies on the clamp in HalveImages.
    if (levels == 0 && std::min(colour->bmWidth, colour->bmHeight) == 1) {
        ToolkitLog("D3DTTextureReadBMP : No MIPMap level needed for a texture size of 1\n");
        return 1;
    }
    const bool withAlpha = alpha != nullptr;
    const BITMAP* current = colour;  // the top level's images belong to the caller
    const BITMAP* currentAlpha = alpha;
    OwnedBitmap ownColour, ownAlpha;                 // the current level's, below the top
    InterfacePtr<IDirectDrawSurface7> currentLevel;  // empty for the top: `texture`
    if (levels == 0) levels = LevelCount(*colour);
    for (int k = 1; k <= levels; ++k) {
        OwnedBitmap next, nextAlpha;
        if (!HalveImages(*current, withAlpha, next, nextAlpha)) {
            ToolkitLog("D3DTTextureReadBMP : Not enough memory to allocate bitmap\n");
            return 0;
        }
        BITMAP* nextA = withAlpha ? &nextAlpha.image : nullptr;
        const int filtered = method == MipmapMethod::Box4x4
                                 ? CreateNextMipmapLevel4x4(current, currentAlpha, &next.image, nextA)
                                 : CreateNextMipmapLevel2x2(current, currentAlpha, &next.image, nextA);
        if (!filtered) {
            ToolkitLog(method == MipmapMethod::Box4x4 ? "D3DTTextureReadBMP : CreateNextMipmapLevel4x4() failed.\n"
                                                      : "D3DTTextureReadBMP : CreateNextMipmapLevel2x2() failed.\n");
            return 0;
        }
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        // Each level hangs from the one above it, so the search starts at the level written last,
        // not at the top surface every time.
        IDirectDrawSurface7* parent = currentLevel ? currentLevel.Get() : texture;
        InterfacePtr<IDirectDrawSurface7> nextLevel;
        if (FAILED(parent->GetAttachedSurface(&caps, nextLevel.Receive())) || !nextLevel) {
            ToolkitLog("D3DTTextureReadBMP : Failed to get mipmap level %d.\n", k);
            return 0;
        }
        if (!writer.Write(nextLevel.Get(), &next.image, nextA)) {
            ToolkitLog("D3DTTextureReadBMP : Failed to copy bitmap onto mipmap level %d\n", k);
            return 0;
        }
        // The images just written become the source of the next pass, and the older pair is given
        // up only now, after the filter has read it. The pointers are set again after the moves
        // because next and nextAlpha end with this pass; on the first pass this also leaves the
        // caller's images behind.
        ownColour = std::move(next);
        ownAlpha = std::move(nextAlpha);
        current = &ownColour.image;
        currentAlpha = withAlpha ? &ownAlpha.image : nullptr;
        currentLevel = std::move(nextLevel);
    }
    return 1;
}
