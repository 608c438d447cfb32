// The texture formats, one row each: what every part that names a texture format reads, so that a format is
// described once. The machine's default list (platform/host) takes the rows marked for it, in this order; the
// texture toolkit's classifier (texture/) knows FourCC formats by their rows; torlith-texture takes its --format
// names, its decoding, its DDS headers (classic and DX10) and --info from them. What writes or decodes the
// texels stays with its owner: the rows hold the facts.
#pragma once

#include <cctype>
#include <string_view>

#include "platform/api/ddraw.h"

// How a format's texels are laid out, for the code that packs or decodes them.
enum class TexelFamily {
    Rgb,            // channels under masks (a FourCC format of them: the toolkit's custom 0888)
    Palette4,       // 4-bit indices, the left texel in the low nibble
    Palette8,       // 8-bit indices
    Luminance,      // luminance (and alpha) under masks
    Bump,           // du, dv (and luminance) under masks, du and dv signed
    Yuv,            // pairs of texels sharing U and V
    ColourBlocks,   // 4 x 4 blocks of colour (DXT1 ... DXT5)
    ChannelBlocks,  // 4 x 4 blocks of one or two channels (BC4, BC5), each an interpolated block
};

// The lists a row belongs to.
enum TextureFormatList : unsigned {
    kMachineDefault = 1,  // the default machine's devices offer it (the bump formats only with bump mapping)
    kConverter = 2,       // torlith-texture writes and reads it
};

struct TextureFormatRow {
    const char* name;   // as machine files and --format name it (case ignored)
    const char* alias;  // a second name, or ""
    // The pixel format of a surface: flags, FourCC, bits a texel (0 for blocks), and the masks of red
    // (luminance, du), green (dv), blue (bump luminance) and alpha.
    DWORD flags, fourCC, bits, red, green, blue, alpha;
    TexelFamily family;
    DWORD blockBytes;    // bytes of a 4 x 4 block; 0 for formats of whole texels
    bool translucent;    // it carries alpha (DXT1: its transparent texels)
    bool premultiplied;  // colour is stored multiplied by alpha (DXT2, DXT4)
    // In DDS files: the pixel format's flags (readers know bump luminance by DDPF_BUMPLUMINANCE alone and
    // palettes without DDPF_RGB) and the DXGI numbers of a DX10 header, plain and sRGB (0: none).
    DWORD fileFlags;
    DWORD dxgi, dxgiSrgb;
    unsigned lists;
};

constexpr DWORD kFourCCBC4 = MakeFourCC('A', 'T', 'I', '1');
constexpr DWORD kFourCCBC5 = MakeFourCC('A', 'T', 'I', '2');

namespace texture_formats_detail {
constexpr DWORD kRgbAlpha = DDPF_RGB | DDPF_ALPHAPIXELS;
constexpr DWORD kLumAlpha = DDPF_LUMINANCE | DDPF_ALPHAPIXELS;
constexpr DWORD kBumpLum = DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE;
constexpr unsigned kBoth = kMachineDefault | kConverter;
}  // namespace texture_formats_detail

inline constexpr TextureFormatRow kTextureFormats[] = {
    // clang-format off
    // name       alias   flags                                  FourCC       bits  red         green       blue        alpha       family                      block translucent premult. file flags          DXGI       lists
    {"565",      "",     DDPF_RGB,                              0,           16, 0xF800,     0x07E0,     0x001F,     0,          TexelFamily::Rgb,           0, false, false, DDPF_RGB,                            85, 0,  texture_formats_detail::kBoth},
    {"555",      "",     DDPF_RGB,                              0,           16, 0x7C00,     0x03E0,     0x001F,     0,          TexelFamily::Rgb,           0, false, false, DDPF_RGB,                            0, 0,   texture_formats_detail::kBoth},
    {"1555",     "",     texture_formats_detail::kRgbAlpha,     0,           16, 0x7C00,     0x03E0,     0x001F,     0x8000,     TexelFamily::Rgb,           0, true,  false, texture_formats_detail::kRgbAlpha,   86, 0,  texture_formats_detail::kBoth},
    {"4444",     "",     texture_formats_detail::kRgbAlpha,     0,           16, 0x0F00,     0x00F0,     0x000F,     0xF000,     TexelFamily::Rgb,           0, true,  false, texture_formats_detail::kRgbAlpha,   115, 0, texture_formats_detail::kBoth},
    {"332",      "",     DDPF_RGB,                              0,           8,  0xE0,       0x1C,       0x03,       0,          TexelFamily::Rgb,           0, false, false, DDPF_RGB,                            0, 0,   texture_formats_detail::kBoth},
    {"8888",     "",     texture_formats_detail::kRgbAlpha,     0,           32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, TexelFamily::Rgb,           0, true,  false, texture_formats_detail::kRgbAlpha,   87, 91, texture_formats_detail::kBoth},
    {"X888",     "",     DDPF_RGB,                              0,           32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0,          TexelFamily::Rgb,           0, false, false, DDPF_RGB,                            88, 93, texture_formats_detail::kBoth},
    {"P4",       "PAL4", DDPF_RGB | DDPF_PALETTEINDEXED4,       0,           4,  0,          0,          0,          0,          TexelFamily::Palette4,      0, false, false, DDPF_PALETTEINDEXED4,                0, 0,   texture_formats_detail::kBoth},
    {"P8",       "PAL8", DDPF_RGB | DDPF_PALETTEINDEXED8,       0,           8,  0,          0,          0,          0,          TexelFamily::Palette8,      0, false, false, DDPF_PALETTEINDEXED8,                0, 0,   texture_formats_detail::kBoth},
    {"L8",       "",     DDPF_LUMINANCE,                        0,           8,  0xFF,       0,          0,          0,          TexelFamily::Luminance,     0, false, false, DDPF_LUMINANCE,                      61, 0,  texture_formats_detail::kBoth},
    {"A8L8",     "",     texture_formats_detail::kLumAlpha,     0,           16, 0x00FF,     0,          0,          0xFF00,     TexelFamily::Luminance,     0, true,  false, texture_formats_detail::kLumAlpha,   0, 0,   texture_formats_detail::kBoth},
    {"A4L4",     "",     texture_formats_detail::kLumAlpha,     0,           8,  0x0F,       0,          0,          0xF0,       TexelFamily::Luminance,     0, true,  false, texture_formats_detail::kLumAlpha,   0, 0,   texture_formats_detail::kBoth},
    {"DUDV88",   "V8U8", DDPF_BUMPDUDV,                         0,           16, 0x00FF,     0xFF00,     0,          0,          TexelFamily::Bump,          0, false, false, DDPF_BUMPDUDV,                       51, 0,  texture_formats_detail::kBoth},
    {"L6V5U5",   "",     texture_formats_detail::kBumpLum,      0,           16, 0x001F,     0x03E0,     0xFC00,     0,          TexelFamily::Bump,          0, false, false, DDPF_BUMPLUMINANCE,                  0, 0,   texture_formats_detail::kBoth},
    {"X8L8V8U8", "",     texture_formats_detail::kBumpLum,      0,           32, 0x0000FF,   0x00FF00,   0xFF0000,   0,          TexelFamily::Bump,          0, false, false, DDPF_BUMPLUMINANCE,                  0, 0,   texture_formats_detail::kBoth},
    {"YUY2",     "",     DDPF_FOURCC,                           FOURCC_YUY2, 16, 0,          0,          0,          0,          TexelFamily::Yuv,           0, false, false, DDPF_FOURCC,                         0, 0,   texture_formats_detail::kBoth},
    {"UYVY",     "",     DDPF_FOURCC,                           FOURCC_UYVY, 16, 0,          0,          0,          0,          TexelFamily::Yuv,           0, false, false, DDPF_FOURCC,                         0, 0,   texture_formats_detail::kBoth},
    {"DXT1",     "",     DDPF_FOURCC,                           FOURCC_DXT1, 0,  0,          0,          0,          0,          TexelFamily::ColourBlocks,  8, true,  false, DDPF_FOURCC,                         71, 72, texture_formats_detail::kBoth},
    {"DXT2",     "",     DDPF_FOURCC,                           FOURCC_DXT2, 0,  0,          0,          0,          0,          TexelFamily::ColourBlocks, 16, true,  true,  DDPF_FOURCC,                         74, 75, texture_formats_detail::kBoth},
    {"DXT3",     "",     DDPF_FOURCC,                           FOURCC_DXT3, 0,  0,          0,          0,          0,          TexelFamily::ColourBlocks, 16, true,  false, DDPF_FOURCC,                         74, 75, texture_formats_detail::kBoth},
    {"DXT4",     "",     DDPF_FOURCC,                           FOURCC_DXT4, 0,  0,          0,          0,          0,          TexelFamily::ColourBlocks, 16, true,  true,  DDPF_FOURCC,                         77, 78, texture_formats_detail::kBoth},
    {"DXT5",     "",     DDPF_FOURCC,                           FOURCC_DXT5, 0,  0,          0,          0,          0,          TexelFamily::ColourBlocks, 16, true,  false, DDPF_FOURCC,                         77, 78, texture_formats_detail::kBoth},
    {"BC4",      "ATI1", DDPF_FOURCC,                           kFourCCBC4,  0,  0,          0,          0,          0,          TexelFamily::ChannelBlocks, 8, false, false, DDPF_FOURCC,                         80, 0,  kConverter},
    {"BC5",      "ATI2", DDPF_FOURCC,                           kFourCCBC5,  0,  0,          0,          0,          0,          TexelFamily::ChannelBlocks, 16, false, false, DDPF_FOURCC,                        83, 0,  kConverter},
    // The toolkit's custom 24-bit format, blue, green, red bytes (alpha when a mask says so): in no list.
    {"0888",     "",     DDPF_FOURCC,                           FOURCC_0888, 24, 0,          0,          0,          0,          TexelFamily::Rgb,           0, false, false, DDPF_FOURCC,                         0, 0,   0},
    // clang-format on
};

inline DDPIXELFORMAT PixelFormatOf(const TextureFormatRow& row) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = row.flags;
    f.dwFourCC = row.fourCC;
    f.dwRGBBitCount = row.bits;
    f.dwRBitMask = row.red;
    f.dwGBitMask = row.green;
    f.dwBBitMask = row.blue;
    f.dwRGBAlphaBitMask = row.alpha;
    return f;
}

// The row of a name or alias (case ignored), or null.
inline const TextureFormatRow* TextureFormatNamed(std::string_view name) {
    auto same = [&](std::string_view known) {
        if (known.empty() || known.size() != name.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(known[i])))
                return false;
        return true;
    };
    for (const TextureFormatRow& row : kTextureFormats)
        if (same(row.name) || same(row.alias)) return &row;
    return nullptr;
}

// The row of a FourCC format, or null.
inline const TextureFormatRow* TextureFormatOfFourCC(DWORD fourCC) {
    for (const TextureFormatRow& row : kTextureFormats)
        if ((row.flags & DDPF_FOURCC) && row.fourCC == fourCC) return &row;
    return nullptr;
}
