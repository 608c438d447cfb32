/*
 * Packs a 24-bit picture, with optional translucency, into an uncompressed RGB surface of 8, 16 or
 * 32 bits a texel. The channel masks of the locked surface are first turned into shifts, and one
 * row loop, instantiated per texel size, applies them to each pixel. The custom FourCC format
 * bypasses this and receives the picture's rows as they are. The size check at the start is shared
 * with other writers and also hands them the surface description.
 */
#include <algorithm>
#include <cstring>

#include "texture/locked_surface_write.h"
#include "texture/surface_writers.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

namespace {

// Per channel (red, green, blue, alpha): the bits dropped from 8 and the position of the lowest mask bit.
struct ChannelPacking {
    BYTE loss[4] = {};
    BYTE shift[4] = {};  // zero masks leave their shift 0
    bool withAlpha = false;
};

// Turns the format's masks into shifts. For a 5-6-5 format with red on top, the losses are 3, 2, 3
// and the shifts 11, 5, 0. A channel with no bits gets loss 8, which shifts its byte down to 0, so
// it adds nothing to the texel.
ChannelPacking PackingOf(const DDPIXELFORMAT& format, bool translucent) {
    ChannelPacking p;
    BYTE bits[4] = {};
    GetPixelFormatInfo(&format, &bits[0], &bits[1], &bits[2], &bits[3], &p.shift[0], &p.shift[1], &p.shift[2],
                       &p.shift[3]);
    // A channel wider than 8 bits keeps the whole byte; it is never shifted by a negative amount.
    for (int c = 0; c < 4; ++c) p.loss[c] = static_cast<BYTE>(bits[c] >= 8 ? 0 : 8 - bits[c]);
    // Alpha goes in only where the format has alpha bits: OR-ing it into a format without them would
    // spoil the colour channels.
    p.withAlpha = translucent && bits[3] > 0;
    return p;
}

// Texel must be as wide as the format's bit count, because it sets both the step between pixels
// and the number of bytes stored.
template <typename Texel>
void PackRows(const DDSURFACEDESC2& locked, const BITMAP* image, const BITMAP* translucency, const ChannelPacking& p) {
    const LONG width = image->bmWidth, height = image->bmHeight;
    ForEachUprightRow(locked, height, [&](BYTE* out, LONG row) {
        for (LONG x = 0; x < width; ++x) {
            const BYTE* pixel = ImagePixel(image, x, row);
            // The picture stores blue, green, red while the packing is indexed red first, hence
            // the crossed indices. In 5-6-5, red 255, green 128, blue 8 become 31 << 11, 32 << 5
            // and 1, together 0xFC01.
            DWORD value = (static_cast<DWORD>(pixel[2] >> p.loss[0]) << p.shift[0]) |
                          (static_cast<DWORD>(pixel[1] >> p.loss[1]) << p.shift[1]) |
                          (static_cast<DWORD>(pixel[0] >> p.loss[2]) << p.shift[2]);
            if (p.withAlpha)
                value |= static_cast<DWORD>(ImagePixel(translucency, x, row)[2] >> p.loss[3]) << p.shift[3];
            const Texel texel = static_cast<Texel>(value);
            std::memcpy(out + sizeof(Texel) * static_cast<std::size_t>(x), &texel, sizeof texel);
        }
    });
}

}  // namespace

// Clears and fills `desc`, so a caller may rely on it only after true. The null tests come before
// the calls that need the pointers, and a null argument or a failed query is logged with the same
// text as a size mismatch.
bool SurfaceMatchesBitmap(const char* writer, IDirectDrawSurface7* surface, const BITMAP* image, DDSURFACEDESC2* desc) {
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    if (surface != nullptr && image != nullptr && SUCCEEDED(surface->GetSurfaceDesc(desc)) &&
        static_cast<LONG>(desc->dwWidth) == image->bmWidth && static_cast<LONG>(desc->dwHeight) == image->bmHeight)
        return true;
    ToolkitLog("%s : Bitmap and surface dimensions do not match. Aborting copy.\n", writer);
    return false;
}

// Needs a surface that is already locked and a picture of its size, since neither is checked here.
// False means the bit count has no packer and nothing was written.
bool PackBitmapToRGBA(const DDSURFACEDESC2& locked, const BITMAP* image, const BITMAP* translucency) {
    const ChannelPacking packing = PackingOf(locked.ddpfPixelFormat, translucency != nullptr);
    switch (locked.ddpfPixelFormat.dwRGBBitCount) {
        case 8: PackRows<BYTE>(locked, image, translucency, packing); return true;
        case 16: PackRows<WORD>(locked, image, translucency, packing); return true;
        case 32: PackRows<DWORD>(locked, image, translucency, packing); return true;
        default: return false;
    }
}

int CopyBitmapToRGBASurface(IDirectDrawSurface7* surface, const BITMAP* image, const BITMAP* translucency) {
    DDSURFACEDESC2 desc;
    if (!SurfaceMatchesBitmap("CopyBitmapToRGBASurface", surface, image, &desc)) return 0;
    constexpr SurfaceLockTexts texts{"CopyBitmapToRGBASurface : Failed to lock texture surface\n",
                                     "CopyBitmapToRGBASurface : Unlock() failed\n"};
    return WriteLockedSurface(surface, 0, texts, [&](const DDSURFACEDESC2& locked) {
        const DDPIXELFORMAT& format = locked.ddpfPixelFormat;
        if ((format.dwFlags & DDPF_FOURCC) && format.dwFourCC == FOURCC_0888) {
            // The custom 24-bit format keeps the picture's own rows, in their stored order.
            const std::size_t bytes = std::min<std::size_t>(3 * static_cast<std::size_t>(image->bmWidth),
                                                            static_cast<std::size_t>(std::max<LONG>(locked.lPitch, 0)));
            // Row k goes to surface row k, with no vertical flip, unlike the packed formats. The
            // byte count is capped by the pitch, and a negative pitch makes it 0.
            for (LONG k = 0; k < image->bmHeight; ++k)
                std::memcpy(static_cast<BYTE*>(locked.lpSurface) + static_cast<std::ptrdiff_t>(k) * locked.lPitch,
                            ImagePixel(image, 0, k), bytes);
            return true;
        }
        if (PackBitmapToRGBA(locked, image, translucency)) return true;
        ToolkitLog("CopyBitmapToRGBASurface : Unknown pixel format\n");
        return false;
    });
}
