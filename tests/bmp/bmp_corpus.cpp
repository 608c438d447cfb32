#include "tests/bmp/bmp_corpus.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace bmpcorpus {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4, kPng = 5, kAlphaBitfields = 6;
// The headers by their size: OS/2 1.x, OS/2 2.x short and long, and the Windows ones up to version 5.
constexpr std::uint32_t kCore = 12, kOs2Short = 16, kInfo = 40, kV2 = 52, kV3 = 56, kOs2 = 64, kV4 = 108, kV5 = 124;

void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Everything a file says, field by field; Assemble lays it out.
struct Layout {
    std::uint32_t header = kInfo;
    std::int32_t width = 0;
    std::int32_t heightField = 0;  // negative: rows stored top-down
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = kRgb;
    std::uint32_t sizeImage = 0;
    std::uint32_t clrUsed = 0;
    std::vector<Rgb> palette;          // after the header and any masks that follow it
    std::vector<std::uint32_t> masks;  // red, green, blue (, alpha)
    std::uint32_t gap = 0;             // unused bytes before the pixels
    Bytes pixels;
};

Bytes Assemble(const Layout& l) {
    Bytes h;
    if (l.header == kCore) {
        Put32(h, kCore);
        Put16(h, static_cast<std::uint32_t>(l.width));
        Put16(h, static_cast<std::uint32_t>(l.heightField));
        Put16(h, l.planes);
        Put16(h, l.bits);
    } else {
        Put32(h, l.header);
        Put32(h, static_cast<std::uint32_t>(l.width));
        Put32(h, static_cast<std::uint32_t>(l.heightField));
        Put16(h, l.planes);
        Put16(h, l.bits);
        if (l.header >= kInfo) {
            Put32(h, l.compression);
            Put32(h, l.sizeImage);
            Put32(h, 2835);  // 72 dots per inch
            Put32(h, 2835);
            Put32(h, l.clrUsed);
            Put32(h, 0);
        }
    }
    // Masks stand in the header from 52 bytes on (alpha from 56); a shorter header is followed by them.
    const bool fields = l.compression == kBitfields || l.compression == kAlphaBitfields;
    const std::size_t inHeader = l.header == kOs2 ? 0 : l.header >= kV3 ? 4 : l.header >= kV2 ? 3 : 0;
    for (std::size_t k = 0; k < inHeader; ++k) Put32(h, fields && k < l.masks.size() ? l.masks[k] : 0);
    if (l.header == kV4 || l.header == kV5) {
        Put32(h, 0x73524742);  // 'sRGB'
        while (h.size() < 108) Put32(h, 0);
    }
    while (h.size() < l.header) h.push_back(0);  // the rest of the OS/2 2.x and version 5 fields
    Bytes after;
    if (fields)
        for (std::size_t k = inHeader; k < l.masks.size(); ++k) Put32(after, l.masks[k]);
    for (const Rgb& c : l.palette) {
        after.push_back(c.b);
        after.push_back(c.g);
        after.push_back(c.r);
        if (l.header != kCore) after.push_back(0);
    }
    after.resize(after.size() + l.gap, 0xEE);

    const std::uint32_t offBits = static_cast<std::uint32_t>(14 + h.size() + after.size());
    Bytes f = {'B', 'M'};
    Put32(f, static_cast<std::uint32_t>(offBits + l.pixels.size()));
    Put32(f, 0);
    Put32(f, offBits);
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), after.begin(), after.end());
    f.insert(f.end(), l.pixels.begin(), l.pixels.end());
    return f;
}

// Rows of values, `bits` each (below 8 bits packed from the high bits; 16, 24 and 32 little-endian), every
// row padded to 4 bytes, the bottom row first unless top-down. `values` holds the top row first.
Bytes PackRows(const std::vector<std::uint32_t>& values, int width, int height, int bits, bool topDown) {
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    Bytes out;
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        Bytes row(stride, 0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = values[static_cast<std::size_t>(y) * width + x];
            if (bits < 8) {
                const int bit = x * bits;
                row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bits - bit % 8));
            } else {
                for (int k = 0; k < bits / 8; ++k) row[x * (bits / 8) + k] = static_cast<std::uint8_t>(v >> (8 * k));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Run-length streams of `indices` (top row first), written bottom row first as the format has it: runs of
// three or more equal pixels, absolute runs for the rest (single and paired pixels as short runs), an end of
// line after each row and the end of the bitmap after the last.
Bytes EncodeRle(const std::vector<std::uint32_t>& indices, int width, int height, int bits) {
    Bytes out;
    for (int r = 0; r < height; ++r) {
        const std::uint32_t* row = indices.data() + static_cast<std::size_t>(height - 1 - r) * width;
        int x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
            if (run >= 3) {
                out.push_back(static_cast<std::uint8_t>(run));
                out.push_back(static_cast<std::uint8_t>(bits == 8 ? row[x] : row[x] * 17));
                x += run;
                continue;
            }
            int literal = 1;  // up to the next run of three
            while (x + literal < width && literal < 255 &&
                   !(x + literal + 2 < width && row[x + literal] == row[x + literal + 1] &&
                     row[x + literal] == row[x + literal + 2]))
                ++literal;
            if (literal < 3) {
                for (int k = 0; k < literal; ++k) {
                    out.push_back(1);
                    out.push_back(static_cast<std::uint8_t>(bits == 8 ? row[x + k] : row[x + k] << 4));
                }
            } else {
                out.push_back(0);
                out.push_back(static_cast<std::uint8_t>(literal));
                Bytes data;
                for (int k = 0; k < literal; ++k) {
                    if (bits == 8)
                        data.push_back(static_cast<std::uint8_t>(row[x + k]));
                    else if (k % 2 == 0)
                        data.push_back(static_cast<std::uint8_t>(row[x + k] << 4));
                    else
                        data.back() |= static_cast<std::uint8_t>(row[x + k]);
                }
                if (data.size() % 2) data.push_back(0);
                out.insert(out.end(), data.begin(), data.end());
            }
            x += literal;
        }
        out.push_back(0);
        out.push_back(r == height - 1 ? 1 : 0);
    }
    return out;
}

// --- Pictures and what they decode to -------------------------------------------------------------------

std::vector<Rgb> Palette(int n) {
    std::vector<Rgb> p;
    for (int k = 0; k < n; ++k)
        p.push_back({static_cast<std::uint8_t>(k * 37 + 11), static_cast<std::uint8_t>(k * 91 + 7),
                     static_cast<std::uint8_t>(k * 53 + 201)});
    return p;
}

// An index picture with no symmetry, so a flipped, shifted or mirrored decode shows.
std::vector<std::uint32_t> Indices(int width, int height, std::uint32_t n) {
    std::vector<std::uint32_t> v;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) v.push_back(static_cast<std::uint32_t>(x * 7 + y * 3 + x * y / 2) % n);
    return v;
}

// Runs of equal pixels mixed with single ones, for run-length files.
std::vector<std::uint32_t> RunIndices(int width, int height, std::uint32_t n) {
    std::vector<std::uint32_t> v;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) v.push_back(((x / (y % 4 + 1)) % 3 == 0 ? x : x / 5 + y) % n);
    return v;
}

std::vector<Rgb> Lookup(const std::vector<std::uint32_t>& indices, const std::vector<Rgb>& table) {
    std::vector<Rgb> out;
    for (std::uint32_t i : indices) out.push_back(i < table.size() ? table[i] : Rgb{});
    return out;
}

std::vector<Rgb> Colours(int width, int height) {
    std::vector<Rgb> v;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v.push_back({static_cast<std::uint8_t>(x * 40 + y * 3), static_cast<std::uint8_t>(255 - y * 50 + x),
                         static_cast<std::uint8_t>((x * y * 29) ^ 0x5A)});
    return v;
}

int Shift(std::uint32_t mask) {
    int s = 0;
    while (mask && !((mask >> s) & 1)) ++s;
    return s;
}

// A colour channel as a mask holds it, and what it reads back as.
std::uint32_t Quantise(std::uint8_t c, std::uint32_t mask) {
    if (!mask) return 0;
    const std::uint64_t max = mask >> Shift(mask);
    return static_cast<std::uint32_t>((c * max + 127) / 255) << Shift(mask);
}
std::uint8_t Expand(std::uint32_t v, std::uint32_t mask) {
    if (!mask) return 0;
    const std::uint64_t max = mask >> Shift(mask);
    return static_cast<std::uint8_t>((((v & mask) >> Shift(mask)) * 255 + max / 2) / max);
}

struct Masked {
    std::vector<std::uint32_t> values;
    std::vector<Rgb> decoded;
};
Masked MaskColours(const std::vector<Rgb>& colours, const std::vector<std::uint32_t>& masks) {
    Masked m;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb& c = colours[i];
        std::uint32_t v = Quantise(c.r, masks[0]) | Quantise(c.g, masks[1]) | Quantise(c.b, masks[2]);
        if (masks.size() > 3) v |= masks[3] & static_cast<std::uint32_t>(i * 0x01010101u);  // some alpha
        m.values.push_back(v);
        m.decoded.push_back({Expand(v, masks[0]), Expand(v, masks[1]), Expand(v, masks[2])});
    }
    return m;
}

std::vector<std::uint32_t> Packed24(const std::vector<Rgb>& colours) {
    std::vector<std::uint32_t> v;
    for (const Rgb& c : colours) v.push_back(c.b | (c.g << 8) | (static_cast<std::uint32_t>(c.r) << 16));
    return v;
}

Expected Loads(int width, int height, int bits, std::vector<Rgb> pixels) {
    return Expected{true, "", width, height, bits, std::move(pixels)};
}
Expected Refused(std::string reason) { return Expected{false, std::move(reason), 0, 0, 0, {}}; }

// --- The files ----------------------------------------------------------------------------------------

struct Corpus {
    std::vector<CorpusFile> files;
    void Add(std::string name, Bytes bytes, Expected expected) {
        files.push_back({std::move(name), std::move(bytes), std::move(expected)});
    }
};

// An indexed file: `entries` colours in the table (and in clrUsed unless given), the picture's indices
// below `used`.
struct Indexed {
    std::uint32_t header = kInfo;
    int width = 0, height = 0, bits = 8;
    int entries = 256;
    std::uint32_t used = 256;
    bool topDown = false;
    std::int64_t clrUsed = -1;  // -1: the number of entries when it is below the full table, else 0
    std::uint32_t gap = 0;
};
void AddIndexed(Corpus& c, const std::string& name, const Indexed& d) {
    Layout l;
    l.header = d.header;
    l.width = d.width;
    l.heightField = d.topDown ? -d.height : d.height;
    l.bits = static_cast<std::uint16_t>(d.bits);
    l.palette = Palette(d.entries);
    l.clrUsed = d.clrUsed >= 0              ? static_cast<std::uint32_t>(d.clrUsed)
                : d.entries < (1 << d.bits) ? static_cast<std::uint32_t>(d.entries)
                                            : 0;
    l.gap = d.gap;
    const auto indices = Indices(d.width, d.height, d.used);
    l.pixels = PackRows(indices, d.width, d.height, d.bits, d.topDown);
    std::vector<Rgb> table = l.palette;
    table.resize(std::min<std::size_t>(table.size(), std::size_t{1} << d.bits));
    c.Add(name, Assemble(l), Loads(d.width, d.height, d.bits, Lookup(indices, table)));
}

void AddMasked(Corpus& c, const std::string& name, std::uint32_t header, int bits, std::uint32_t compression,
               std::vector<std::uint32_t> masks, int width = 7, int height = 5) {
    Layout l;
    l.header = header;
    l.width = width;
    l.heightField = height;
    l.bits = static_cast<std::uint16_t>(bits);
    l.compression = compression;
    const std::vector<std::uint32_t> defaults = bits == 16 ? std::vector<std::uint32_t>{0x7C00, 0x03E0, 0x001F}
                                                           : std::vector<std::uint32_t>{0xFF0000, 0xFF00, 0xFF};
    const Masked m = MaskColours(Colours(width, height), compression == kRgb ? defaults : masks);
    if (compression != kRgb) l.masks = masks;
    l.pixels = PackRows(m.values, width, height, bits, false);
    c.Add(name, Assemble(l), Loads(width, height, bits, m.decoded));
}

// A run-length file from a hand-written stream, and what it decodes to (indices, top row first).
void AddRle(Corpus& c, const std::string& name, int bits, int width, int height, Bytes stream,
            std::vector<std::uint32_t> indices) {
    Layout l;
    l.width = width;
    l.heightField = height;
    l.bits = static_cast<std::uint16_t>(bits);
    l.compression = bits == 8 ? kRle8 : kRle4;
    l.palette = Palette(bits == 8 ? 256 : 16);
    l.sizeImage = static_cast<std::uint32_t>(stream.size());
    l.pixels = std::move(stream);
    Expected e = indices.empty() ? Expected{} : Loads(width, height, bits, Lookup(indices, l.palette));
    c.Add(name, Assemble(l), e);
}

void AddRefused(Corpus& c, const std::string& name, Layout l, const std::string& reason,
                const std::function<void(Bytes&)>& patch = nullptr) {
    Bytes bytes = Assemble(l);
    if (patch) patch(bytes);
    c.Add(name, std::move(bytes), Refused(reason));
}

Layout Plain24(int width, int height) {
    Layout l;
    l.width = width;
    l.heightField = height;
    l.pixels = PackRows(Packed24(Colours(width, height)), width, height, 24, false);
    return l;
}

void GoodIndexed(Corpus& c) {
    AddIndexed(c, "pal1", {.width = 7, .height = 5, .bits = 1, .entries = 2, .used = 2});
    AddIndexed(c, "pal1-wide", {.width = 41, .height = 3, .bits = 1, .entries = 2, .used = 2});
    AddIndexed(c, "pal4", {.width = 9, .height = 6, .bits = 4, .entries = 16, .used = 16});
    AddIndexed(c, "pal4-short-palette", {.width = 9, .height = 6, .bits = 4, .entries = 5, .used = 5});
    AddIndexed(c, "pal8", {.width = 13, .height = 5});
    AddIndexed(c, "pal8-short-palette", {.width = 13, .height = 5, .entries = 20, .used = 20});
    AddIndexed(c, "pal8-top-down", {.width = 13, .height = 5, .topDown = true});
    AddIndexed(c, "pal8-gap-before-pixels", {.width = 13, .height = 5, .gap = 100});
    AddIndexed(c, "pal8-os2-core", {.header = kCore, .width = 13, .height = 5});
    AddIndexed(c, "pal8-os2-core-short-palette",
               {.header = kCore, .width = 13, .height = 5, .entries = 10, .used = 10});
    AddIndexed(c, "pal8-os2-16", {.header = kOs2Short, .width = 13, .height = 5});
    AddIndexed(c, "pal8-os2-64", {.header = kOs2, .width = 13, .height = 5});
    AddIndexed(c, "pal8-v2-52", {.header = kV2, .width = 13, .height = 5});
    AddIndexed(c, "pal8-v3-56", {.header = kV3, .width = 13, .height = 5});
    AddIndexed(c, "pal8-v4", {.header = kV4, .width = 13, .height = 5});
    AddIndexed(c, "pal8-v5", {.header = kV5, .width = 13, .height = 5, .topDown = true});
    // Oddities that still read: a one-entry table, indices past a short table (black), a table longer than
    // the depth allows (its first 256 entries), a table of fewer entries than clrUsed = 0 promises.
    AddIndexed(c, "pal1-one-entry", {.width = 7, .height = 5, .bits = 1, .entries = 1, .used = 2});
    AddIndexed(c, "pal8-index-past-table", {.width = 13, .height = 5, .entries = 16, .used = 40});
    AddIndexed(c, "pal8-oversize-palette", {.width = 13, .height = 5, .entries = 300, .used = 256, .clrUsed = 300});
    AddIndexed(c, "pal8-old-short-palette", {.width = 13, .height = 5, .entries = 20, .used = 20, .clrUsed = 0});
}

void GoodDirect(Corpus& c) {
    AddMasked(c, "rgb16-555", kInfo, 16, kRgb, {});
    AddMasked(c, "rgb16-565", kInfo, 16, kBitfields, {0xF800, 0x07E0, 0x001F});
    AddMasked(c, "rgb16-565-v5", kV5, 16, kBitfields, {0xF800, 0x07E0, 0x001F});
    AddMasked(c, "rgb16-odd-masks", kInfo, 16, kBitfields, {0x0003, 0x001C, 0x3FE0});
    AddMasked(c, "rgba16-4444", kInfo, 16, kAlphaBitfields, {0x0F00, 0x00F0, 0x000F, 0xF000});
    AddMasked(c, "rgba16-4444-v2-52", kV2, 16, kAlphaBitfields, {0x0F00, 0x00F0, 0x000F, 0xF000});
    AddMasked(c, "rgb32", kInfo, 32, kRgb, {});
    AddMasked(c, "rgb32-101010", kInfo, 32, kBitfields, {0x3FF00000, 0x000FFC00, 0x000003FF});
    AddMasked(c, "rgb32-111110", kInfo, 32, kBitfields, {0xFFE00000, 0x001FFC00, 0x000003FF});
    AddMasked(c, "rgb32-xbgr-v2-52", kV2, 32, kBitfields, {0x000000FF, 0x0000FF00, 0x00FF0000});
    AddMasked(c, "rgba32-v3-56", kV3, 32, kBitfields, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
    AddMasked(c, "rgba32-alpha-bitfields", kInfo, 32, kAlphaBitfields,
              {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF});
    AddMasked(c, "rgb32-v4", kV4, 32, kBitfields, {0x00FF0000, 0x0000FF00, 0x000000FF, 0});

    const auto colours = Colours(5, 4);
    Layout l = Plain24(5, 4);
    c.Add("rgb24", Assemble(l), Loads(5, 4, 24, colours));
    l.heightField = -4;
    l.pixels = PackRows(Packed24(colours), 5, 4, 24, true);
    c.Add("rgb24-top-down", Assemble(l), Loads(5, 4, 24, colours));
    l = Plain24(5, 4);
    l.header = kV5;
    l.gap = 40;  // an embedded colour profile before the pixels
    c.Add("rgb24-v5-profile", Assemble(l), Loads(5, 4, 24, colours));
    // Fields the decoder has no use for: a table before true-colour pixels, wrong file and image sizes.
    l = Plain24(5, 4);
    l.palette = Palette(256);
    l.clrUsed = 256;
    c.Add("rgb24-with-palette", Assemble(l), Loads(5, 4, 24, colours));
    l = Plain24(5, 4);
    l.sizeImage = 7;
    Bytes wrongSizes = Assemble(l);
    Set32(wrongSizes, 2, 1234567);
    c.Add("rgb24-wrong-sizes", wrongSizes, Loads(5, 4, 24, colours));
}

void RunLength(Corpus& c) {
    // Whole pictures through an encoder: runs, absolute runs with and without padding, line ends.
    for (int bits : {8, 4}) {
        const int width = bits == 8 ? 32 : 15, height = 9;
        const std::uint32_t n = bits == 8 ? 256 : 16;
        const auto indices = RunIndices(width, height, n);
        AddRle(c, bits == 8 ? "rle8" : "rle4", bits, width, height, EncodeRle(indices, width, height, bits), indices);
    }
    // Every escape: a run, an absolute run (odd, padded), an end of line, a delta over the rest of a row and
    // into the next, the end of the bitmap. Skipped pixels are index 0.
    AddRle(c, "rle8-escapes", 8, 8, 4, {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 1, 2, 5, 0, 0, 8, 6, 0, 1},
           {6, 6, 6, 6, 6, 6, 6, 6,  //
            0, 0, 5, 5, 0, 0, 0, 0,  //
            0, 0, 0, 0, 0, 0, 0, 0,  //
            1, 1, 1, 2, 3, 4, 0, 0});
    AddRle(c, "rle4-escapes", 4, 8, 3,
           {5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 1, 1, 3, 0x77, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1},
           {0, 7, 7, 7, 1, 2, 3, 4,  // the absolute run of five is cut at the row's end
            0, 0, 0, 0, 0, 0, 0, 0,  //
            1, 2, 1, 2, 1, 3, 4, 5});
    // Overruns: runs and absolute runs longer than the row are cut at its end, a delta past the last row ends
    // the picture, and what follows the end is never read.
    AddRle(c, "rle8-overruns", 8, 8, 4, {12, 7, 0, 0, 0, 4, 1, 2, 3, 4, 0, 6, 9, 9, 9, 9, 9, 9, 0, 0, 0, 2, 0, 9, 5, 5},
           {0, 0, 0, 0, 0, 0, 0, 0,  //
            0, 0, 0, 0, 0, 0, 0, 0,  //
            1, 2, 3, 4, 9, 9, 9, 9,  //
            7, 7, 7, 7, 7, 7, 7, 7});
    AddRle(c, "rle4-overruns", 4, 8, 2, {11, 0xAB, 0, 0, 2, 0xCC, 0, 9, 0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 1},
           {12, 12, 1, 2, 3, 4, 5, 6,  //
            10, 11, 10, 11, 10, 11, 10, 11});
    // A stream that stops without its end marker keeps what it drew.
    AddRle(c, "rle8-no-end-marker", 8, 4, 2, {4, 3, 0, 0, 2, 8},
           {8, 8, 0, 0,  //
            3, 3, 3, 3});
    // Escapes cut short by the end of the data.
    AddRle(c, "rle8-absolute-past-end", 8, 8, 2, {0, 8, 1, 2, 3}, {});
    c.files.back().expected = Refused("absolute run");
    AddRle(c, "rle8-delta-cut-short", 8, 8, 2, {2, 1, 0, 2, 1}, {});
    c.files.back().expected = Refused("delta");
    AddRle(c, "rle4-absolute-past-end", 4, 8, 2, {0, 8, 0x12, 0x34}, {});
    c.files.back().expected = Refused("absolute run");
}

void Refusals(Corpus& c) {
    const Layout good = Plain24(5, 4);
    AddRefused(c, "not-a-bmp", good, "signature", [](Bytes& b) { b[0] = 'X'; });
    AddRefused(c, "too-short", good, "too short", [](Bytes& b) { b.resize(20); });
    AddRefused(c, "header-cut", good, "ends inside its header", [](Bytes& b) { b.resize(14 + 30); });
    AddRefused(c, "header-size-20", good, "unsupported header size", [](Bytes& b) { Set32(b, 14, 20); });
    Layout l = good;
    l.planes = 2;
    AddRefused(c, "planes-2", l, "plane");
    l = good;
    l.width = 0;
    AddRefused(c, "width-0", l, "bad width");
    l.width = -5;
    AddRefused(c, "width-negative", l, "bad width");
    l = good;
    l.heightField = 0;
    AddRefused(c, "height-0", l, "bad height");
    for (int bits : {0, 2, 3, 64}) {
        l = good;
        l.bits = static_cast<std::uint16_t>(bits);
        AddRefused(c, "bits-" + std::to_string(bits), l, "unsupported bit depth");
    }
    l = good;
    l.header = kOs2;
    l.bits = 1;
    l.compression = 3;  // OS/2 Huffman
    l.palette = Palette(2);
    AddRefused(c, "os2-huffman", l, "OS/2 compression");
    l = good;
    l.compression = kRle8;
    AddRefused(c, "rle8-with-24-bits", l, "RLE8 compression needs 8 bits");
    l.compression = kRle4;
    AddRefused(c, "rle4-with-24-bits", l, "RLE4 compression needs 4 bits");
    l.compression = kBitfields;
    l.masks = {0xFF0000, 0xFF00, 0xFF};
    AddRefused(c, "bitfields-with-24-bits", l, "bit-field compression needs 16 or 32");
    l = good;
    l.compression = kJpeg;
    AddRefused(c, "jpeg-payload", l, "unsupported compression 4");
    l.compression = kPng;
    AddRefused(c, "png-payload", l, "unsupported compression 5");
    l.compression = 7;
    AddRefused(c, "compression-7", l, "unsupported compression 7");

    Layout rle;
    rle.width = 8;
    rle.heightField = -2;
    rle.bits = 8;
    rle.compression = kRle8;
    rle.palette = Palette(256);
    rle.pixels = {8, 1, 0, 0, 8, 2, 0, 1};
    AddRefused(c, "rle-top-down", rle, "top-down");

    Layout masked;
    masked.width = 4;
    masked.heightField = 2;
    masked.bits = 16;
    masked.compression = kBitfields;
    masked.pixels.assign(16, 0x55);
    const std::pair<const char*, std::vector<std::uint32_t>> badMasks[] = {
        {"masks-overlap", {0xF800, 0x0FE0, 0x001F}},
        {"mask-with-gap", {0xF100, 0x07E0, 0x001F}},
        {"mask-past-16-bits", {0x1F800, 0x07E0, 0x001F}},
    };
    for (const auto& [name, masks] : badMasks) {
        masked.masks = masks;
        AddRefused(c, name, masked, "bad channel masks");
    }
    masked.masks = {0, 0, 0};
    AddRefused(c, "masks-all-zero", masked, "all zero");
    masked.masks = {0xF800, 0x07E0, 0x001F};
    AddRefused(c, "masks-cut", masked, "inside its channel masks", [](Bytes& b) { b.resize(14 + 40 + 6); });

    Layout indexed;
    indexed.width = 4;
    indexed.heightField = 2;
    indexed.bits = 8;
    indexed.palette = Palette(16);
    indexed.clrUsed = 16;
    indexed.pixels.assign(8, 1);
    l = indexed;
    l.clrUsed = 70000;
    AddRefused(c, "colour-count-huge", l, "bad colour count");
    AddRefused(c, "palette-cut", indexed, "inside its colour table", [](Bytes& b) {
        Set32(b, 10, 14 + 40 + 64);  // the offset promises the whole table; the file stops in it
        b.resize(14 + 40 + 30);
    });
    l = indexed;
    l.palette.clear();
    l.gap = 2;  // the pixels start before a first entry would end
    AddRefused(c, "no-palette", l, "no colour table");
    AddRefused(c, "offset-past-end", good, "bad pixel data offset", [](Bytes& b) { Set32(b, 10, 100000); });
    AddRefused(c, "offset-in-header", good, "bad pixel data offset", [](Bytes& b) { Set32(b, 10, 20); });
    AddRefused(c, "pixels-one-row-short", good, "pixel data too short", [](Bytes& b) { b.resize(b.size() - 16); });

    // Hostile sizes: refused before anything as large as they claim is allocated.
    struct Hostile {
        const char* name;
        std::int32_t width, height;
        int bits;
        std::uint32_t compression;
        const char* reason;
    };
    const Hostile hostile[] = {
        {"huge-32-bit", 0x7FFFFFFF, 0x7FFFFFFF, 32, kRgb, "row too long"},
        {"huge-top-down", 0x7FFFFFFF, INT32_MIN, 24, kRgb, "out of range"},
        {"huge-8-bit", 60000, 60000, 8, kRgb, "pixel data too short"},
        {"rle8-bomb", 60000, 60000, 8, kRle8, "more than the run-length data can fill"},
        {"rle4-bomb", 1 << 20, 4096, 4, kRle4, "more than the run-length data can fill"},
    };
    for (const Hostile& h : hostile) {
        l = Layout{};
        l.width = h.width;
        l.heightField = h.height;
        l.bits = static_cast<std::uint16_t>(h.bits);
        l.compression = h.compression;
        if (h.bits <= 8) l.palette = Palette(2);
        l.pixels = {8, 1, 0, 0, 8, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        AddRefused(c, h.name, l, h.reason);
    }
}

}  // namespace

std::vector<CorpusFile> MakeCorpus() {
    Corpus c;
    GoodIndexed(c);
    GoodDirect(c);
    RunLength(c);
    Refusals(c);
    return c.files;
}

}  // namespace bmpcorpus
