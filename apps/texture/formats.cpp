#include "apps/texture/formats.h"

#include <cctype>

#include "platform/ddraw/dxt_encoder.h"

namespace tool {

namespace {

DDPIXELFORMAT Make(DWORD flags, DWORD fourCC, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = flags;
    f.dwFourCC = fourCC;
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;  // luminance, du
    f.dwGBitMask = g;  // dv
    f.dwBBitMask = b;  // bump luminance
    f.dwRGBAlphaBitMask = a;
    return f;
}

std::string Upper(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

}  // namespace

const std::vector<OutputFormat>& OutputFormats() {
    static const std::vector<OutputFormat> formats = {
        {"565", Make(DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0), false, false},
        {"555", Make(DDPF_RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0), false, false},
        {"1555", Make(DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000), true, false},
        {"4444", Make(DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000), true, false},
        {"332", Make(DDPF_RGB, 0, 8, 0xE0, 0x1C, 0x03, 0), false, false},
        {"8888", Make(DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000), true, false},
        {"X888", Make(DDPF_RGB, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0), false, false},
        {"P8", Make(DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0), false, false},
        {"P4", Make(DDPF_PALETTEINDEXED4, 0, 4, 0, 0, 0, 0), false, false},
        {"L8", Make(DDPF_LUMINANCE, 0, 8, 0xFF, 0, 0, 0), false, false},
        {"A8L8", Make(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 0, 16, 0x00FF, 0, 0, 0xFF00), true, false},
        {"A4L4", Make(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 0, 8, 0x0F, 0, 0, 0xF0), true, false},
        {"DUDV88", Make(DDPF_BUMPDUDV, 0, 16, 0x00FF, 0xFF00, 0, 0), false, false},
        {"L6V5U5", Make(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 0, 16, 0x001F, 0x03E0, 0xFC00, 0), false, false},
        {"X8L8V8U8", Make(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 0, 32, 0x0000FF, 0x00FF00, 0xFF0000, 0), false, false},
        {"YUY2", Make(DDPF_FOURCC, FOURCC_YUY2, 16, 0, 0, 0, 0), false, false},
        {"UYVY", Make(DDPF_FOURCC, FOURCC_UYVY, 16, 0, 0, 0, 0), false, false},
        {"DXT1", Make(DDPF_FOURCC, FOURCC_DXT1, 0, 0, 0, 0, 0), true, true},
        {"DXT2", Make(DDPF_FOURCC, FOURCC_DXT2, 0, 0, 0, 0, 0), true, true},
        {"DXT3", Make(DDPF_FOURCC, FOURCC_DXT3, 0, 0, 0, 0, 0), true, true},
        {"DXT4", Make(DDPF_FOURCC, FOURCC_DXT4, 0, 0, 0, 0, 0), true, true},
        {"DXT5", Make(DDPF_FOURCC, FOURCC_DXT5, 0, 0, 0, 0, 0), true, true},
        {"BC4", Make(DDPF_FOURCC, kFourCCBC4, 0, 0, 0, 0, 0), false, true},
        {"BC5", Make(DDPF_FOURCC, kFourCCBC5, 0, 0, 0, 0, 0), false, true},
    };
    return formats;
}

const OutputFormat* FindOutputFormat(const std::string& name) {
    std::string wanted = Upper(name);
    if (wanted == "PAL8") wanted = "P8";
    if (wanted == "PAL4") wanted = "P4";
    if (wanted == "V8U8") wanted = "DUDV88";
    if (wanted == "ATI1") wanted = "BC4";
    if (wanted == "ATI2") wanted = "BC5";
    for (const OutputFormat& f : OutputFormats())
        if (wanted == f.name) return &f;
    return nullptr;
}

const OutputFormat* FormatOfPixelFormat(const DDPIXELFORMAT& p) {
    constexpr DWORD kFamilies = DDPF_ALPHAPIXELS | DDPF_FOURCC | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8 |
                                DDPF_RGB | DDPF_YUV | DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV;
    for (const OutputFormat& f : OutputFormats()) {
        const DDPIXELFORMAT& q = f.pixelFormat;
        if (q.dwFlags & DDPF_FOURCC) {
            if ((p.dwFlags & DDPF_FOURCC) && p.dwFourCC == q.dwFourCC) return &f;
            continue;
        }
        if (q.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) {
            // Palettised files are written with and without DDPF_RGB beside the palette flag.
            if ((p.dwFlags & ~DDPF_RGB & kFamilies) == q.dwFlags && p.dwRGBBitCount == q.dwRGBBitCount) return &f;
            continue;
        }
        if ((p.dwFlags & kFamilies) != q.dwFlags || p.dwRGBBitCount != q.dwRGBBitCount) continue;
        const DWORD alpha = (p.dwFlags & DDPF_ALPHAPIXELS) ? p.dwRGBAlphaBitMask : 0;
        if (p.dwRBitMask == q.dwRBitMask && p.dwGBitMask == q.dwGBitMask && p.dwBBitMask == q.dwBBitMask &&
            alpha == q.dwRGBAlphaBitMask)
            return &f;
    }
    return nullptr;
}

std::string OutputFormatNames() {
    std::string names;
    for (const OutputFormat& f : OutputFormats()) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

bool IsBlockFormat(const DDPIXELFORMAT& f) { return DxtBlockBytes(f) != 0; }

unsigned DxtBlockBytes(const DDPIXELFORMAT& f) {
    if (const int channels = ChannelBlockCount(f)) return 8u * static_cast<unsigned>(channels);
    return (f.dwFlags & DDPF_FOURCC) ? ddraw::DXTBlockBytes(f.dwFourCC) : 0;
}

int ChannelBlockCount(const DDPIXELFORMAT& f) {
    if (!(f.dwFlags & DDPF_FOURCC)) return 0;
    return f.dwFourCC == kFourCCBC4 ? 1 : f.dwFourCC == kFourCCBC5 ? 2 : 0;
}

bool IsDataFormat(const DDPIXELFORMAT& f) {
    return ChannelBlockCount(f) != 0 || (f.dwFlags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE)) != 0;
}

unsigned BitsPerPixel(const DDPIXELFORMAT& f) {
    if (f.dwFlags & DDPF_FOURCC) return (f.dwFourCC == FOURCC_YUY2 || f.dwFourCC == FOURCC_UYVY) ? 16 : 0;
    if (f.dwFlags & DDPF_PALETTEINDEXED4) return 4;
    if (f.dwFlags & DDPF_PALETTEINDEXED8) return 8;
    return f.dwRGBBitCount;
}

std::size_t PackedRowBytes(const DDPIXELFORMAT& f, std::size_t width) {
    if (const unsigned block = DxtBlockBytes(f)) return (width + 3) / 4 * block;
    if ((f.dwFlags & DDPF_FOURCC) && (f.dwFourCC == FOURCC_YUY2 || f.dwFourCC == FOURCC_UYVY))
        return (width + 1) / 2 * 4;  // pixel pairs; a last odd pixel still takes a pair
    return (width * BitsPerPixel(f) + 7) / 8;
}

std::size_t PackedRows(const DDPIXELFORMAT& f, std::size_t height) {
    return IsBlockFormat(f) ? (height + 3) / 4 : height;
}

}  // namespace tool
