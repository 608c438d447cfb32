/*
 * Describes DDS files as text for a person to read. PrintInfo reads each file and hands its bytes
 * to DescribeDds, which parses them and appends the header fields, the flags by name, the palette
 * size and the place of every level to one string. Text is printed only after a file has been
 * described completely, so a file that fails leaves no partial output.
 */
#include "apps/texture/info.h"

#include <cstdint>
#include <cstdio>

#include "apps/texture/dds.h"
#include "apps/texture/files.h"

namespace tool {

namespace {

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
    return text;
}

struct Bit {
    std::uint32_t value;
    const char* name;
};

// Spells out a flag word: with bits 1 = A and 2 = B, the value 0x13 gives "0x00000013 (A B
// 0x00000010)". A value of 0 gives the number alone, without brackets.
std::string Named(std::uint32_t v, std::initializer_list<Bit> bits) {
    std::string text = Hex(v);
    std::string names;
    // Bits are struck off as they are named; what remains is shown as a number, so unknown flags
    // are not lost.
    std::uint32_t rest = v;
    for (const Bit& b : bits)
        if (v & b.value) {
            names += (names.empty() ? "" : " ") + std::string(b.name);
            rest &= ~b.value;
        }
    if (rest != 0) names += (names.empty() ? "" : " ") + Hex(rest);
    return names.empty() ? text : text + " (" + names + ")";
}

}  // namespace

bool DescribeDds(const std::vector<std::uint8_t>& bytes, std::string& text, std::string& error) {
    DdsFile dds;
    // Parsing comes first and `text` is touched only after it succeeds, so on failure the caller's
    // string is as it was.
    if (!ParseDds(bytes, dds, error)) return false;
    const DdsHeader& h = dds.header;
    const DDPIXELFORMAT& f = h.pixelFormat;
    std::size_t data = 0;
    for (const Level& level : dds.levels) data += level.bytes.size();
    // The end of the last level, counted from the file's start: the data offset, 4 bytes for each
    // palette entry and the bytes of all levels. It is compared with the file's size at the end.
    const std::size_t used = DdsDataOffset(h) + 4 * dds.palette.size() + data;
    char line[256];
    // snprintf cuts a line that is too long for the buffer instead of writing past it.
    std::snprintf(line, sizeof line, "  %u x %u, %s, %zu level%s, %zu bytes\n", static_cast<unsigned>(h.width),
                  static_cast<unsigned>(h.height), DescribePixelFormat(f).c_str(), dds.levels.size(),
                  dds.levels.size() == 1 ? "" : "s", dds.fileBytes);
    text = line;
    // One header field holds either a pitch or a linear size, and the LINEARSIZE flag decides
    // which label it gets.
    text += "  header: flags " +
            Named(h.flags, {{kDdsdCaps, "CAPS"},
                            {kDdsdHeight, "HEIGHT"},
                            {kDdsdWidth, "WIDTH"},
                            {kDdsdPitch, "PITCH"},
                            {kDdsdPixelFormat, "PIXELFORMAT"},
                            {kDdsdMipmapCount, "MIPMAPCOUNT"},
                            {kDdsdLinearSize, "LINEARSIZE"},
                            {kDdsdDepth, "DEPTH"}}) +
            ", " + ((h.flags & kDdsdLinearSize) ? "linear size " : "pitch ") + std::to_string(h.pitchOrLinearSize) +
            ", mipmap count " + std::to_string(h.mipmapCount) + "\n";
    std::string fourCC;
    // The first character is in the lowest byte: 0x31545844 reads as 44 58 54 31, "DXT1".
    for (int k = 0; k < 4; ++k) fourCC += static_cast<char>((h.fileFourCC >> (8 * k)) & 0xFF);
    text += "  pixel format: flags " + Named(h.fileFlags, {{DDPF_ALPHAPIXELS, "ALPHAPIXELS"},
                                                           {DDPF_ALPHA, "ALPHA"},
                                                           {DDPF_FOURCC, "FOURCC"},
                                                           {DDPF_PALETTEINDEXED4, "PALETTEINDEXED4"},
                                                           {DDPF_PALETTEINDEXED8, "PALETTEINDEXED8"},
                                                           {DDPF_RGB, "RGB"},
                                                           {DDPF_YUV, "YUV"},
                                                           {DDPF_LUMINANCE, "LUMINANCE"},
                                                           {DDPF_BUMPLUMINANCE, "BUMPLUMINANCE"},
                                                           {DDPF_BUMPDUDV, "BUMPDUDV"}});
    // The file's own flags choose between the two forms, since a FourCC format is named by its
    // code and the others by bit count and masks. The counts and masks come from the parsed pixel
    // format.
    if (h.fileFlags & DDPF_FOURCC)
        text += ", FourCC " + fourCC;
    else
        text += ", " + std::to_string(f.dwRGBBitCount) + " bits, masks " + Hex(f.dwRBitMask) + " " + Hex(f.dwGBitMask) +
                " " + Hex(f.dwBBitMask) + " " + Hex(f.dwRGBAlphaBitMask);
    text += "\n  caps: " +
            Named(h.caps, {{kDdsCapsComplex, "COMPLEX"}, {kDdsCapsTexture, "TEXTURE"}, {kDdsCapsMipmap, "MIPMAP"}}) +
            ", caps2 " + Hex(h.caps2) + "\n";
    // These fields are printed only when the extra header is present. The alpha mode is the lowest
    // three bits of its last field, hence the mask with 7.
    if (h.dx10)
        text += "  DX10 header: DXGI format " + std::to_string(h.dxgiFormat) + (h.srgb ? " (sRGB)" : "") +
                ", dimension " + std::to_string(h.resourceDimension) + ", array size " + std::to_string(h.arraySize) +
                ", alpha mode " + std::to_string(h.miscFlags2 & 7) + "\n";
    if (!dds.palette.empty()) text += "  palette: " + std::to_string(dds.palette.size()) + " entries\n";
    // Levels follow the palette without gaps, so a running sum gives their places: with data at
    // 128 and no palette, a first level of 32 bytes puts the second at 160.
    std::size_t offset = DdsDataOffset(h) + 4 * dds.palette.size();
    for (std::size_t k = 0; k < dds.levels.size(); ++k) {
        const Level& level = dds.levels[k];
        std::snprintf(line, sizeof line, "  level %zu: %d x %d, %zu bytes at offset %zu\n", k, level.width,
                      level.height, level.bytes.size(), offset);
        text += line;
        offset += level.bytes.size();
    }
    // The comparison also guards the subtraction, which is unsigned and would wrap if the file
    // were the smaller.
    if (dds.fileBytes > used) text += "  " + std::to_string(dds.fileBytes - used) + " bytes after the last level\n";
    return true;
}

int PrintInfo(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& file : files) {
        std::vector<std::uint8_t> bytes;
        std::string text, error;
        // The second call runs only if the file was read, and `error` carries the reason of
        // whichever step failed.
        if (!ReadWholeFile(file, bytes, error) || !DescribeDds(bytes, text, error)) {
            // Standard output is buffered, so it is flushed first to keep the message after the
            // descriptions of earlier files when both streams go to one place.
            std::fflush(stdout);
            std::fprintf(stderr, "torlith-texture: %s: %s\n", file.c_str(), error.c_str());
            // One failure sets the exit status for the whole run, but the files after it are still
            // described.
            status = 1;
            continue;
        }
        std::printf("%s:\n%s", file.c_str(), text.c_str());
    }
    std::fflush(stdout);
    return status;
}

}  // namespace tool
