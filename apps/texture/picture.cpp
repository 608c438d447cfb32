/*
 * Turns the bytes of a BMP or PNG file into bottom-up 24-bit images, and makes resized pictures
 * and translucency images from them. The first bytes choose the decoder, and both decoders fill
 * the same Picture, so the later steps need not know the file's format. Resizing unpacks the
 * bitmaps into top-down samples without row padding, passes them through Resample and packs the
 * result into new bitmaps. Those bitmaps come from MakeImage, whose zeroed buffers matter: several
 * loops write just the red byte, or skip pixels, and count on the rest being 0.
 */
#include "apps/texture/picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "apps/texture/png_io.h"
#include "apps/texture/resample.h"
#include "platform/api/bmp_decoder.h"
#include "texture/bitmap_file.h"
#include "texture/surface_writers.h"

namespace tool {

namespace {

// Rows count from the start of the buffer, so row 0 is the bottom line of the picture. The row
// product is widened before multiplying, and nothing checks the range. With 12 bytes a row, x = 2
// in row 1 starts at 12 + 6 = 18.
BYTE* PixelAt(BITMAP& image, int x, int row) {
    return static_cast<BYTE*>(image.bmBits) + static_cast<std::ptrdiff_t>(row) * image.bmWidthBytes + 3 * x;
}

// Channel value of a 16- or 32-bit pixel under a mask (one run of bits, as the decoder checks), scaled to
// 0 ... 255 in 64 bits: a mask of 25 bits or more would wrap in 32.
BYTE MaskedChannel(std::uint32_t pixel, DWORD mask) {
    // A zero mask has no set bit for the loop below to stop at; a channel the file lacks reads as
    // 0.
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    // `top` is the largest value the channel can hold. For mask 0x7C00 the shift is 10 and `top`
    // is 31, so a stored 31 gives 255 and a stored 16 gives 16 * 255 / 31 = 131, rounded down.
    const std::uint64_t top = mask >> shift;
    return static_cast<BYTE>(((pixel & mask) >> shift) * std::uint64_t{255} / top);
}

// Takes one of three ways by depth: 4 and 8 bits through the toolkit's palette expansion, 16 and
// 32 through the channel masks, 1 and 24 pixel by pixel. Row n of the decoder goes to row n of the
// image without a flip, so both must use the same row order. On failure `out` may already be
// partly filled.
bool FromBmp(const std::vector<std::uint8_t>& bytes, Picture& out, std::string& error) {
    win32host::DecodedBitmap bmp;
    if (!win32host::DecodeBmp(bytes.data(), bytes.size(), bmp, error)) {
        // The decoder's own reason is still in `error` here and is wrapped before being replaced.
        error = "not a BMP file our decoder reads (" + error + ")";
        return false;
    }
    if (bmp.width > kMaxPictureSide || bmp.height > kMaxPictureSide) {
        error = "the picture is " + std::to_string(bmp.width) + " x " + std::to_string(bmp.height) +
                ", larger than this converter reads";
        return false;
    }
    out.kind = "BMP";
    out.storedBits = bmp.bitsPerPixel;
    if (!MakeImage(bmp.width, bmp.height, out.colour)) {
        error = "not enough memory for the picture";
        return false;
    }
    const int bits = bmp.bitsPerPixel;
    if (bits == 4 || bits == 8) {
        // As the toolkit reads a paletted bitmap: expanded through its table, the table kept for P4 and P8.
        for (std::size_t i = 0; i < bmp.colourTable.size() && i < 256; ++i) {
            // The fields are copied by name because the two records order them differently:
            // RGBQUAD starts with blue, PALETTEENTRY with red.
            const RGBQUAD& q = bmp.colourTable[i];
            out.palette[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
        }
        // The count follows the depth, not the table's length: an 8-bit file with 40 colours still
        // reports 256, and the entries it lacks keep the zeros of a new Picture.
        out.paletteCount = bits == 4 ? 16 : 256;
        // This record only borrows the decoder's rows for the call below; `bmp` still owns them,
        // so it must not be freed as an image.
        BITMAP source{0, bmp.width, bmp.height, bmp.stride, 1, static_cast<WORD>(bits), bmp.rows.data()};
        CopyPALBitmapToRGBBitmap(&source, out.palette, &out.colour);
        return true;
    }
    if (bits == 16 || bits == 32) {
        // Without an alpha mask no alpha image is made, so HasAlpha stays false even for a 32-bit
        // file.
        const bool alpha = bmp.alphaMask != 0;
        if (alpha && !MakeImage(bmp.width, bmp.height, out.alpha)) {
            error = "not enough memory for the picture";
            return false;
        }
        for (int row = 0; row < bmp.height; ++row)
            for (int x = 0; x < bmp.width; ++x) {
                const std::uint8_t* p = bmp.rows.data() + static_cast<std::size_t>(row) * bmp.stride + x * (bits / 8);
                std::uint32_t v = 0;
                // Builds the pixel from its lowest byte up, whatever the host's byte order: bytes
                // 0x00, 0x7C become 0x7C00.
                for (int k = 0; k < bits / 8; ++k) v |= static_cast<std::uint32_t>(p[k]) << (8 * k);
                BYTE* q = PixelAt(out.colour, x, row);
                q[0] = MaskedChannel(v, bmp.blueMask);
                q[1] = MaskedChannel(v, bmp.greenMask);
                q[2] = MaskedChannel(v, bmp.redMask);
                // Alpha goes to byte 2, the red place, where the other functions look for it.
                if (alpha) PixelAt(out.alpha, x, row)[2] = MaskedChannel(v, bmp.alphaMask);
            }
        return true;
    }
    // 1 and 24 bits.
    for (int row = 0; row < bmp.height; ++row) {
        const std::uint8_t* p = bmp.rows.data() + static_cast<std::size_t>(row) * bmp.stride;
        for (int x = 0; x < bmp.width; ++x) {
            BYTE* q = PixelAt(out.colour, x, row);
            if (bits == 24) {
                // A 24-bit pixel is stored as B, G, R in the file too, so its bytes need no
                // reordering.
                std::memcpy(q, p + 3 * x, 3);
            } else {
                // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted
                // right by 5.
                const std::size_t k = (p[x / 8] >> (7 - x % 8)) & 1;
                // An index past a short table gives black. The table is applied but not kept, so
                // paletteCount stays 0 for a 1-bit picture.
                const RGBQUAD c = k < bmp.colourTable.size() ? bmp.colourTable[k] : RGBQUAD{};
                q[0] = c.rgbBlue, q[1] = c.rgbGreen, q[2] = c.rgbRed;
            }
        }
    }
    return true;
}

// Reads colours from `rgba` even for a paletted file, since ReadPng fills it either way; the
// indices serve just to tell that there is a colour table to keep.
bool FromPng(const std::vector<std::uint8_t>& bytes, Picture& out, std::string& error) {
    RgbaPicture png;
    if (!ReadPng(bytes.data(), bytes.size(), png, error)) return false;
    out.kind = "PNG";
    // Indices are kept for a paletted file without transparent entries. Such a file counts as 8
    // bits even if it packs 1, 2 or 4 bits a pixel; the true depth goes to sampleBits.
    out.storedBits = png.indices.empty() ? (png.hasAlpha ? 32 : 24) : 8;
    out.sampleBits = png.bitDepth;
    out.marked = png.colourSpace;
    // If the second allocation fails, the colour buffer already belongs to `out` and is released
    // with it.
    if (!MakeImage(png.width, png.height, out.colour) ||
        (png.hasAlpha && !MakeImage(png.width, png.height, out.alpha))) {
        error = "not enough memory for the picture";
        return false;
    }
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            const std::uint8_t* p = &png.rgba[4 * (static_cast<std::size_t>(y) * png.width + x)];
            // PNG rows run top-down and the image's bottom-up: in a picture 4 high, y = 0 lands in
            // row 3.
            const int row = png.height - 1 - y;
            BYTE* q = PixelAt(out.colour, x, row);
            q[0] = p[2], q[1] = p[1], q[2] = p[0];
            if (png.hasAlpha) PixelAt(out.alpha, x, row)[2] = p[3];
        }
    if (!png.indices.empty()) {
        const std::size_t entries = png.palette.size() / 3;
        for (std::size_t i = 0; i < entries && i < 256; ++i)
            out.palette[i] = PALETTEENTRY{png.palette[3 * i], png.palette[3 * i + 1], png.palette[3 * i + 2], 0};
        // Rounds up to one of the two table sizes: 16 entries give 16, 17 give 256. The unused
        // tail keeps its zeros.
        out.paletteCount = entries <= 16 ? 16 : 256;
    }
    return true;
}

}  // namespace

// The members' default initialisers run before the body, so the assignment starts from empty
// images, not from indeterminate pointers.
Picture::Picture(Picture&& other) noexcept { *this = std::move(other); }

Picture& Picture::operator=(Picture&& other) noexcept {
    // Without this test, assigning a picture to itself would free the very buffers it is about to
    // take.
    if (this != &other) {
        FreeBitmapBits(&colour);
        FreeBitmapBits(&alpha);
        kind = std::move(other.kind);
        storedBits = other.storedBits;
        sampleBits = other.sampleBits;
        marked = other.marked;
        colour = other.colour;
        alpha = other.alpha;
        std::memcpy(palette, other.palette, sizeof palette);
        paletteCount = other.paletteCount;
        // The buffers now have a new owner; left in place, these pointers would make the other
        // destructor free them a second time. The source keeps its old width and height, but has
        // no pixels.
        other.colour.bmBits = nullptr;
        other.alpha.bmBits = nullptr;
    }
    return *this;
}

Picture::~Picture() {
    FreeBitmapBits(&colour);
    FreeBitmapBits(&alpha);
}

void Picture::DropAlpha() { FreeBitmapBits(&alpha); }

// Overwrites the record without freeing a buffer it may hold, so pass one that owns nothing. On
// failure bmBits is null while the size fields are already set.
bool MakeImage(int width, int height, BITMAP& image) {
    image = BITMAP{0, width, height, AlignedStride(width), 1, 24, nullptr};
    image.bmBits = AllocateBitmapBits(image.bmWidthBytes, height);
    if (image.bmBits == nullptr) return false;
    std::memset(image.bmBits, 0, static_cast<std::size_t>(image.bmWidthBytes) * static_cast<std::size_t>(height));
    return true;
}

// `width` and `height` are written on success only, and each field is read after a check that
// `size` covers it. The arithmetic is in 64 bits, so that odd header values reach the range check
// at the end intact.
bool PictureSizeOf(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    auto little = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int k = 0; k < bytes; ++k) v |= static_cast<std::uint32_t>(data[at + k]) << (8 * k);
        return v;
    };
    std::int64_t w = 0, h = 0;
    if (IsPng(data, size)) {
        // The IHDR chunk comes first: its length (13), its type, then width and height, big-endian.
        if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
        auto big = [&](std::size_t at) {
            return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
                   std::uint32_t{data[at + 2]} << 8 | data[at + 3];
        };
        w = big(16);
        h = big(20);
    } else if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
        // The info header after the 14-byte file header: 16-bit sizes in the old 12-byte form, else 32-bit
        // ones, a negative height for rows stored top-down.
        if (little(14, 4) == 12) {
            w = little(18, 2);
            h = little(20, 2);
        } else {
            // The cast to a signed type brings back the sign; a negative width is then refused
            // below.
            w = static_cast<std::int32_t>(little(18, 4));
            h = static_cast<std::int32_t>(little(22, 4));
            // In 64 bits even -2147483648 can be negated; the result, 2147483648, no longer fits
            // an int and is refused below.
            if (h < 0) h = -h;
        }
    } else {
        return false;
    }
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Only the signature is tested here; the chosen decoder judges the rest. Pass a newly made
// Picture: a field the decoder does not set, such as sampleBits for a BMP, keeps its earlier
// value.
bool DecodePicture(const std::vector<std::uint8_t>& bytes, Picture& out, std::string& error) {
    if (IsPng(bytes.data(), bytes.size())) return FromPng(bytes, out, error);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return FromBmp(bytes, out, error);
    error = "neither a BMP nor a PNG file";
    return false;
}

namespace {

// An image (and the translucency image's red byte as a fourth channel) as rows top-down of bytes R, G, B (, A).
std::vector<std::uint8_t> Interleaved(const BITMAP& colour, const BITMAP* alpha, int channels) {
    // The samples are packed without row padding, unlike the bitmap's rows. With 4 channels
    // `alpha` must not be null and must match `colour` in size.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(colour.bmWidth) * colour.bmHeight * channels);
    std::uint8_t* q = out.data();
    for (int y = 0; y < colour.bmHeight; ++y)
        for (int x = 0; x < colour.bmWidth; ++x) {
            const BYTE* p = ImagePixel(&colour, x, colour.bmHeight - 1 - y);
            for (int c = 0; c < std::min(channels, 3); ++c) *q++ = p[2 - c];
            if (channels == 4) *q++ = ImagePixel(alpha, x, colour.bmHeight - 1 - y)[2];
        }
    return out;
}

// The reverse of Interleaved, into images already allocated at the size of the samples. `alpha` is
// touched only with 4 channels and may be null otherwise.
void Deinterleave(const std::vector<std::uint8_t>& in, int channels, BITMAP& colour, BITMAP* alpha) {
    const std::uint8_t* p = in.data();
    for (int y = 0; y < colour.bmHeight; ++y)
        for (int x = 0; x < colour.bmWidth; ++x) {
            BYTE* q = PixelAt(colour, x, colour.bmHeight - 1 - y);
            if (channels == 1) {
                // A single channel is written to all three bytes, so the red byte that carries
                // translucency gets it as well.
                q[0] = q[1] = q[2] = *p++;
                continue;
            }
            for (int c = 0; c < 3; ++c) q[2 - c] = *p++;
            if (channels == 4) PixelAt(*alpha, x, colour.bmHeight - 1 - y)[2] = *p++;
        }
}

}  // namespace

// The new images are built aside, and `picture` changes only after every allocation has succeeded,
// so a failure leaves it as it was. An unchanged size returns at once and keeps the colour table.
bool ResizePicture(Picture& picture, int width, int height, bool srgb, std::string& error) {
    if (picture.Width() == width && picture.Height() == height) return true;
    const int channels = picture.HasAlpha() ? 4 : 3;
    const std::vector<std::uint8_t> from =
        Interleaved(picture.colour, picture.HasAlpha() ? &picture.alpha : nullptr, channels);
    std::vector<std::uint8_t> to(static_cast<std::size_t>(width) * height * channels);
    BITMAP colour{}, alpha{};
    // The order matters for the cleanup: alpha is allocated last, so when any part fails, `colour`
    // is the only new bitmap that can hold a buffer.
    if (!Resample(from.data(), picture.Width(), picture.Height(), channels, channels == 4, srgb, to.data(), width,
                  height) ||
        !MakeImage(width, height, colour) || (channels == 4 && !MakeImage(width, height, alpha))) {
        FreeBitmapBits(&colour);
        error = "not enough memory to resize the picture";
        return false;
    }
    Deinterleave(to, channels, colour, &alpha);
    FreeBitmapBits(&picture.colour);
    FreeBitmapBits(&picture.alpha);
    // Copying the records hands the buffers over to `picture`. Without alpha the local record is
    // still empty, so HasAlpha stays false.
    picture.colour = colour;
    picture.alpha = alpha;
    picture.paletteCount = 0;  // the colours are new
    return true;
}

bool TranslucencyFrom(const Picture& mask, int width, int height, BITMAP& out, std::string& error,
                      std::vector<std::string>& notes) {
    // Either image is then read at byte 2: that is alpha in the one and red in the other, so one
    // loop serves both.
    const BITMAP& from = mask.HasAlpha() ? mask.alpha : mask.colour;
    std::vector<std::uint8_t> values(static_cast<std::size_t>(mask.Width()) * mask.Height());
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x)
            values[static_cast<std::size_t>(y) * mask.Width() + x] = ImagePixel(&from, x, mask.Height() - 1 - y)[2];
    std::vector<std::uint8_t> resized;
    if (mask.Width() != width || mask.Height() != height) {
        notes.push_back("the alpha picture is " + std::to_string(mask.Width()) + " x " + std::to_string(mask.Height()) +
                        ": resampled to " + std::to_string(width) + " x " + std::to_string(height));
        resized.resize(static_cast<std::size_t>(width) * height);
        // One channel, with `srgb` false: the values are translucency, not light, and are averaged
        // as plain numbers.
        if (!Resample(values.data(), mask.Width(), mask.Height(), 1, false, false, resized.data(), width, height)) {
            error = "not enough memory to resize the alpha picture";
            return false;
        }
        values = std::move(resized);
    }
    if (!MakeImage(width, height, out)) {
        error = "not enough memory for the alpha picture";
        return false;
    }
    Deinterleave(values, 1, out, nullptr);
    return true;
}

// Pixels of the key colour need no write, since MakeImage has already set them to 0; the others
// get 255 in the red byte.
bool TranslucencyFromKey(const BITMAP& colour, std::uint32_t key, BITMAP& out) {
    if (!MakeImage(colour.bmWidth, colour.bmHeight, out)) return false;
    for (int row = 0; row < colour.bmHeight; ++row)
        for (int x = 0; x < colour.bmWidth; ++x) {
            const BYTE* p = ImagePixel(&colour, x, row);
            // Puts the bytes in the order of the key: B, G, R = 0x00, 0x80, 0xFF become 0xFF8000.
            // A key with bits above the lowest 24 matches no pixel.
            const std::uint32_t value = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
            if (value != key) PixelAt(out, x, row)[2] = 255;
        }
    return true;
}

}  // namespace tool
