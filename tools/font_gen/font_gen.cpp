// Generates the text overlay's embedded data: the 256 x 256 font coverage picture with its two fonts and
// key-caption icons, the six font metric tables and the four 16 x 16 box textures.
//
//   font_gen --out <dir> [--fonts <dir>] [--preview <file.pgm>]
//
// Writes <dir>/font_bitmap.cpp, <dir>/font_metrics.cpp and <dir>/box_textures.cpp. The output depends only
// on the font files (DejaVu, from Debian's fonts-dejavu-core) and this program, so a rerun reproduces the
// committed files byte for byte; the test build makes the target font_gen and checks exactly that. To
// change the data: edit this program, run `font_gen --out overlay` from the repository root, commit.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 256;

// The picture as the texture sees it: surface row 0 at the top. Glyphs stand upside down in it.
struct Picture {
    std::array<std::uint8_t, kSize * kSize> texel{};
    std::uint8_t& at(int row, int col) { return texel[static_cast<std::size_t>(row) * kSize + col]; }
};

// A band of glyph cells. The cell's top (on screen) is surface row `topRow`; cell row y lies at surface
// row topRow - y.
struct BandSpec {
    int vTop;      // texel row of the band's v top (v = vTop / 256)
    int topRow;    // surface row of the cell's first (top) row
    int height;    // cell rows
    int baseline;  // cell row of the baseline
};

struct Cell {
    int code;
    int width;      // texels
    int left = -1;  // placed column
    const BandSpec* band = nullptr;
};

struct Metrics {
    int left[256] = {};
    int top[256] = {};
    int width[256] = {};
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "font_gen: %s\n", message.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------------------------------------------------
// FreeType glyphs
// ---------------------------------------------------------------------------------------------------------
struct Face {
    FT_Face face = nullptr;
    int pixels = 0;
    FT_Int32 loadFlags = 0;
};

Face OpenFace(FT_Library library, const std::string& path, int pixels, FT_Int32 target) {
    Face f;
    if (FT_New_Face(library, path.c_str(), 0, &f.face) != 0) Fail("cannot open " + path);
    if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixels)) != 0) Fail("cannot size " + path);
    f.pixels = pixels;
    f.loadFlags = FT_LOAD_RENDER | target;
    return f;
}

int Advance(const Face& f, int code) {
    if (FT_Load_Char(f.face, static_cast<FT_ULong>(code), f.loadFlags) != 0) Fail("missing glyph");
    return static_cast<int>((f.face->glyph->advance.x + 32) >> 6);
}

// Cell width of a glyph: its advance, widened where the ink would not fit with `margin` blank columns.
int CellWidth(const Face& f, int code, int margin) {
    const int advance = Advance(f, code);
    return std::max(advance, static_cast<int>(f.face->glyph->bitmap.width) + margin);
}

// Coverage of one cell in screen orientation (row 0 = top), `width` x `height`.
using CellImage = std::vector<float>;

// Draws the character centred on its advance in a cell; the baseline sits at cell row `baseline`.
void DrawChar(const Face& f, int code, CellImage& image, int width, int height, int baseline, int dx = 0) {
    if (FT_Load_Char(f.face, static_cast<FT_ULong>(code), f.loadFlags) != 0) Fail("missing glyph");
    const FT_GlyphSlot g = f.face->glyph;
    const int advance = static_cast<int>((g->advance.x + 32) >> 6);
    const int ink = static_cast<int>(g->bitmap.width);
    // Centre the advance box; shift the ink inside the cell where it would overhang.
    int x0 = (width - advance) / 2 + g->bitmap_left + dx;
    x0 = std::clamp(x0, 0, std::max(0, width - ink));
    const int y0 = baseline - g->bitmap_top;
    for (unsigned r = 0; r < g->bitmap.rows; ++r) {
        for (unsigned c = 0; c < g->bitmap.width; ++c) {
            const int x = x0 + static_cast<int>(c);
            const int y = y0 + static_cast<int>(r);
            const float value = g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c] / 255.0f;
            if (value <= 0.0f) continue;
            if (x < 0 || x >= width || y < 0 || y >= height) {
                std::fprintf(stderr, "font_gen: glyph %d clipped at (%d, %d) in a %d x %d cell\n", code, x, y, width,
                             height);
                continue;
            }
            float& t = image[static_cast<std::size_t>(y) * width + x];
            t = std::max(t, value);
        }
    }
}

// Ink extent of a string drawn with FreeType, for centring captions.
int TextWidth(const Face& f, const char* text) {
    int w = 0;
    for (const char* p = text; *p; ++p) w += Advance(f, static_cast<unsigned char>(*p));
    return w;
}

// Draws a string with its left pen at x, baseline at `baseline`; returns the coverage in `out`.
void DrawText(const Face& f, const char* text, CellImage& out, int width, int height, int x, int baseline) {
    for (const char* p = text; *p; ++p) {
        if (FT_Load_Char(f.face, static_cast<unsigned char>(*p), f.loadFlags) != 0) Fail("missing glyph");
        const FT_GlyphSlot g = f.face->glyph;
        for (unsigned r = 0; r < g->bitmap.rows; ++r) {
            for (unsigned c = 0; c < g->bitmap.width; ++c) {
                const int px = x + g->bitmap_left + static_cast<int>(c);
                const int py = baseline - g->bitmap_top + static_cast<int>(r);
                if (px < 0 || px >= width || py < 0 || py >= height) continue;
                float& t = out[static_cast<std::size_t>(py) * width + px];
                t = std::max(t, g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c] / 255.0f);
            }
        }
        x += static_cast<int>((g->advance.x + 32) >> 6);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Vector shapes for the icons, by supersampling
// ---------------------------------------------------------------------------------------------------------
using Inside = std::function<bool(double x, double y)>;

void Fill(CellImage& image, int width, int height, const Inside& inside) {
    constexpr int kSub = 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx)
                    if (inside(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub)) ++hits;
            float& t = image[static_cast<std::size_t>(y) * width + x];
            t = std::max(t, hits / float(kSub * kSub));
        }
    }
}

Inside RoundedRect(double x0, double y0, double x1, double y1, double radius) {
    return [=](double x, double y) {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        const double cx = std::clamp(x, x0 + radius, x1 - radius);
        const double cy = std::clamp(y, y0 + radius, y1 - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

// Triangle given by three points (any winding).
Inside Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
    return [=](double x, double y) {
        const double d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
        const double d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
        const double d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
        const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
        const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
        return !(neg && pos);
    };
}

// A thick segment.
Inside Segment(double ax, double ay, double bx, double by, double halfWidth) {
    return [=](double x, double y) {
        const double vx = bx - ax, vy = by - ay;
        const double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
        const double dx = ax + t * vx - x, dy = ay + t * vy - y;
        return dx * dx + dy * dy <= halfWidth * halfWidth;
    };
}

Inside Frame(double x0, double y0, double x1, double y1, double thickness) {
    return [=](double x, double y) {
        const bool outer = x >= x0 && x <= x1 && y >= y0 && y <= y1;
        const bool inner = x > x0 + thickness && x < x1 - thickness && y > y0 + thickness && y < y1 - thickness;
        return outer && !inner;
    };
}

// The symbol under each key caption: page back, page forward, show/hide the window, leave.
void DrawSymbol(int icon, CellImage& image, int width, int height, double top, double bottom) {
    const double cx = width / 2.0;
    const double h = bottom - top;
    const double half = h / 2.0;
    switch (icon) {
        case 1:  // previous page
            Fill(image, width, height,
                 Triangle(cx - half * 1.1, top + half, cx + half * 0.7, top, cx + half * 0.7, bottom));
            break;
        case 2:  // next page
            Fill(image, width, height,
                 Triangle(cx + half * 1.1, top + half, cx - half * 0.7, top, cx - half * 0.7, bottom));
            break;
        case 3: {  // a small window with its title bar
            const double w = h * 1.3;
            const double thick = std::max(1.0, h / 6.0);
            Fill(image, width, height, Frame(cx - w / 2, top, cx + w / 2, bottom, thick));
            Fill(image, width, height, [=](double x, double y) {
                return x >= cx - w / 2 && x <= cx + w / 2 && y >= top && y <= top + h * 0.35;
            });
            break;
        }
        default: {  // a cross: close
            const double r = half * 0.95;
            const double t = std::max(0.75, h / 7.0);
            Fill(image, width, height, Segment(cx - r, top + half - r, cx + r, top + half + r, t));
            Fill(image, width, height, Segment(cx - r, top + half + r, cx + r, top + half - r, t));
            break;
        }
    }
}

const char* Caption(int icon) {
    static const char* const kCaptions[] = {"F1", "F2", "F3", "Esc"};
    return kCaptions[icon - 1];
}

// Large icon: a filled key cap with its caption cut out, the symbol below.
void DrawLargeIcon(const Face& caption, int icon, CellImage& image, int width, int height) {
    CellImage key(image.size(), 0.0f);
    CellImage text(image.size(), 0.0f);
    Fill(key, width, height, RoundedRect(0.5, 0.5, width - 0.5, 18.5, 3.0));
    const char* label = Caption(icon);
    DrawText(caption, label, text, width, height, (width - TextWidth(caption, label) + 1) / 2, 14);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::max(image[i], key[i] * (1.0f - text[i]));
    DrawSymbol(icon, image, width, height, 20.5, 27.5);
}

// Small icon: the same key cap in a 3 x 5 pixel lettering, a three-row symbol below.
void DrawSmallIcon(int icon, CellImage& image, int width, int height) {
    static const std::pair<char, const char*> kLetters[] = {
        {'F',
         "###"
         "#.."
         "##."
         "#.."
         "#.."},
        {'1',
         ".#."
         "##."
         ".#."
         ".#."
         "###"},
        {'2',
         "##."
         "..#"
         ".#."
         "#.."
         "###"},
        {'3',
         "##."
         "..#"
         ".#."
         "..#"
         "##."},
        {'E',
         "###"
         "#.."
         "##."
         "#.."
         "###"},
        {'s',
         "..."
         ".##"
         ".#."
         "..#"
         "##."},
        {'c',
         "..."
         ".##"
         "#.."
         "#.."
         ".##"},
    };
    const char* label = Caption(icon);
    const int letters = static_cast<int>(std::strlen(label));
    const int textWidth = letters * 4 - 1;
    const int keyLeft = (width - (textWidth + 2)) / 2;
    for (int y = 0; y < 7; ++y)
        for (int x = keyLeft; x < keyLeft + textWidth + 2; ++x) image[static_cast<std::size_t>(y) * width + x] = 1.0f;
    // Round the key's corners a little.
    for (int y : {0, 6})
        for (int x : {keyLeft, keyLeft + textWidth + 1}) image[static_cast<std::size_t>(y) * width + x] = 0.4f;
    for (int i = 0; i < letters; ++i) {
        const char* pattern = nullptr;
        for (const auto& [ch, bits] : kLetters)
            if (ch == label[i]) pattern = bits;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                if (pattern[y * 3 + x] == '#')
                    image[static_cast<std::size_t>(y + 1) * width + keyLeft + 1 + i * 4 + x] = 0.0f;
    }
    DrawSymbol(icon, image, width, height, 8.0, 11.0);
}

// ---------------------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------------------
std::vector<int> Codes(const char* characters) {
    std::vector<int> codes;
    for (const char* p = characters; *p; ++p) codes.push_back(static_cast<unsigned char>(*p));
    return codes;
}

// Places the cells of a band left to right from column `start` with `gutter` blank columns between them;
// a cell listed in `pinned` starts exactly at its column (the cells before it must fit in front of it).
void PlaceBand(std::vector<Cell>& cells, int start, int gutter, const std::vector<std::pair<int, int>>& pinned,
               const char* name) {
    int x = start;
    for (Cell& cell : cells) {
        for (const auto& [code, column] : pinned) {
            if (code != cell.code) continue;
            if (x > column) Fail(std::string("band ") + name + ": no room before its pinned glyph");
            x = column;
        }
        cell.left = x;
        x += cell.width + gutter;
    }
    if (x - gutter > kSize) Fail(std::string("band ") + name + " is too wide: " + std::to_string(x - gutter));
    std::fprintf(stderr, "font_gen: band %-22s uses columns %d .. %d\n", name, start, x - gutter - 1);
}

// Writes a cell's coverage into the picture, upside down, and records its metrics.
void StoreCell(Picture& picture, const Cell& cell, const CellImage& image, int fontIndex, Metrics (&metrics)[2]) {
    for (int y = 0; y < cell.band->height; ++y) {
        for (int x = 0; x < cell.width; ++x) {
            const float value = image[static_cast<std::size_t>(y) * cell.width + x];
            picture.at(cell.band->topRow - y, cell.left + x) =
                static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
        }
    }
    Metrics& m = metrics[fontIndex];
    m.left[cell.code] = cell.left;
    m.top[cell.code] = cell.band->vTop;
    m.width[cell.code] = cell.width;
}

// ---------------------------------------------------------------------------------------------------------
// Box textures
// ---------------------------------------------------------------------------------------------------------
struct Texel {
    int alpha, grey;
};

// Screen orientation: row 0 is the top of the box. A raised bevel (light top and left, dark bottom and
// right), a thin groove, then the flat centre.
Texel FrameTexel(int x, int y, bool opaqueCentre) {
    const int ring = std::min({x, y, 15 - x, 15 - y});
    const int diagonal = x + y;  // < 15: the light half
    const bool light = diagonal < 15;
    const bool middle = diagonal == 15;
    if ((x == 0 || x == 15) && (y == 0 || y == 15)) return {0, 15};  // rounded outer corners
    switch (ring) {
        case 0: return {15, middle ? 10 : light ? 15 : 5};
        case 1: return {15, middle ? 11 : light ? 13 : 8};
        case 2: return {15, 11};
        case 3: return {15, middle ? 12 : light ? 9 : 15};
        case 4:
        case 5: return {opaqueCentre ? 15 : 14, 15};
        default: return {opaqueCentre ? 15 : 13, 15};
    }
}

std::array<std::uint8_t, 528> BoxBlob(int kind) {
    std::array<std::uint8_t, 528> blob{};
    auto put16 = [&](int offset, unsigned v) {
        blob[offset] = static_cast<std::uint8_t>(v & 0xFF);
        blob[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](int offset, unsigned v) {
        put16(offset, v & 0xFFFF);
        put16(offset + 2, v >> 16);
    };
    std::memcpy(blob.data(), "TBOX", 4);
    put32(4, 520);
    put32(8, 0x00000902);
    put16(12, 16);
    put16(14, 16);
    for (int row = 0; row < 16; ++row) {  // blob row 0 is the bottom of the box on screen
        const int y = 15 - row;
        for (int x = 0; x < 16; ++x) {
            Texel t{};
            switch (kind) {
                case 1: t = FrameTexel(x, y, false); break;
                case 2: t = {13, 15}; break;
                case 3: t = FrameTexel(x, y, true); break;
                default: t = {15, 15}; break;
            }
            const unsigned pixel = (static_cast<unsigned>(15 - t.alpha) << 12) | (static_cast<unsigned>(t.grey) << 8) |
                                   (static_cast<unsigned>(t.grey) << 4) | static_cast<unsigned>(t.grey);
            put16(16 + (row * 16 + x) * 2, pixel);
        }
    }
    return blob;
}

// ---------------------------------------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------------------------------------
// Texel position / 256 to four decimals, halves rounded up.
std::string Coordinate(int texels) {
    const int tenThousandths = (texels * 10000 + 128) / 256;
    char text[16];
    std::snprintf(text, sizeof text, "%d.%04df", tenThousandths / 10000, tenThousandths % 10000);
    return text;
}

const char* const kBanner =
    "// Generated by tools/font_gen (font_gen --out overlay). Do not edit: rerun the generator.\n";

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    if (!out) Fail("cannot write " + path);
    out << text;
    if (!out) Fail("cannot write " + path);
}

std::string BitmapSource(const Picture& picture) {
    // Stored order: row 0 is the bottom of the picture and is not used by the texture; stored row s holds
    // surface row s - 1.
    std::ostringstream s;
    s << kBanner << "#include \"overlay/font_data.h\"\n\n"
      << "// 256 rows of 256 coverage bytes, stored bottom-up.\n"
      << "const unsigned char Print3DFontBitmap[65536] = {\n";
    for (int stored = 0; stored < kSize; ++stored) {
        for (int half = 0; half < 2; ++half) {
            for (int c = 0; c < 128; ++c) {
                const int col = half * 128 + c;
                const int value = stored == 0 ? 0 : picture.texel[static_cast<std::size_t>(stored - 1) * kSize + col];
                s << value << ',';
            }
            s << '\n';
        }
    }
    s << "};\n";
    return s.str();
}

std::string MetricsSource(const Metrics (&metrics)[2]) {
    static const char* const kNames[6] = {"large font: left u", "large font: top v", "large font: width in u",
                                          "small font: left u", "small font: top v", "small font: width in u"};
    std::ostringstream s;
    s << kBanner << "#include \"overlay/font_data.h\"\n\n"
      << "// Six tables of 256 texture coordinates indexed by character code; a width of 0 means no glyph.\n"
      << "const float Print3DFontMetrics[6][256] = {\n";
    for (int table = 0; table < 6; ++table) {
        const Metrics& m = metrics[table / 3];
        const int* values = table % 3 == 0 ? m.left : table % 3 == 1 ? m.top : m.width;
        s << "    // " << kNames[table] << "\n    {\n";
        for (int code = 0; code < 256; code += 8) {
            s << "       ";
            for (int k = 0; k < 8; ++k) s << ' ' << Coordinate(values[code + k]) << ',';
            s << '\n';
        }
        s << "    },\n";
    }
    s << "};\n";
    return s.str();
}

std::string BoxSource() {
    static const char* const kNames[4] = {"bevelled frame, translucent centre", "plain white, translucent",
                                          "bevelled frame, opaque centre", "plain opaque white"};
    std::ostringstream s;
    s << kBanner << "#include \"overlay/font_data.h\"\n\n"
      << "// 16-byte header, then 16 x 16 little-endian ARGB 4444 pixels with the alpha nibble inverted.\n"
      << "const unsigned char Print3DBoxTextures[4][528] = {\n";
    for (int kind = 1; kind <= 4; ++kind) {
        const auto blob = BoxBlob(kind);
        s << "    // " << kind << ": " << kNames[kind - 1] << "\n    {\n";
        for (int i = 0; i < 528; i += 16) {
            s << "       ";
            for (int k = 0; k < 16; ++k) {
                char hex[8];
                std::snprintf(hex, sizeof hex, " 0x%02X,", blob[static_cast<std::size_t>(i + k)]);
                s << hex;
            }
            s << '\n';
        }
        s << "    },\n";
    }
    s << "};\n";
    return s.str();
}

// An upright greyscale view of the picture, for looking at.
void WritePreview(const std::string& path, const Picture& picture) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n256 256\n255\n";
    for (int row = kSize - 1; row >= 0; --row)
        out.write(reinterpret_cast<const char*>(&picture.texel[static_cast<std::size_t>(row) * kSize]), kSize);
}

bool IsIcon(int code) { return code >= 1 && code <= 4; }
const std::string kIcons = "\x01\x02\x03\x04";

int LargeWidth(const Face& large, int code) {
    if (code == 'A') return 24;
    if (code >= '0' && code <= '9') return 17;  // digits advance by the width of the 0
    if (IsIcon(code)) return 23;
    return CellWidth(large, code, 1);
}

int SmallWidth(const Face& small, int code) {
    if (code == 'A' || code == 'a' || code == 'b') return 7;
    if (code >= '0' && code <= '9') return 7;
    if (IsIcon(code)) return code == 4 ? 13 : 9;
    return CellWidth(small, code, 0);
}

// The large font's seven bands; the icons, drawn with the caption face, close the last one.
void DrawLargeFont(const Face& large, const Face& caption, Picture& picture, Metrics (&metrics)[2]) {
    // Cells 29 rows tall, 30 rows apart.
    static const BandSpec kLargeBands[7] = {{256, 254, 29, 22}, {226, 224, 29, 22}, {196, 194, 29, 22},
                                            {166, 164, 29, 22}, {136, 134, 29, 22}, {106, 104, 29, 22},
                                            {76, 74, 29, 22}};
    const char* const largeSets[7] = {"!\"$%&'()*+,-./\\_", "0123456789:;=?", "abcdefghijklm", "nopqrstuvwxyz",
                                      "ABCDEFGHIJK",        "LMNOPQRSTU",     nullptr};
    const std::string lastLarge = std::string("VWXYZ@") + kIcons;
    for (int b = 0; b < 7; ++b) {
        const std::vector<int> codes = Codes(b == 6 ? lastLarge.c_str() : largeSets[b]);
        std::vector<Cell> cells;
        for (int code : codes) cells.push_back({code, LargeWidth(large, code), -1, &kLargeBands[b]});
        std::vector<std::pair<int, int>> pinned;
        if (b == 6) pinned = {{1, 151}, {2, 175}, {3, 199}, {4, 223}};
        PlaceBand(cells, 1, 1, pinned, ("large " + std::to_string(kLargeBands[b].vTop)).c_str());
        for (const Cell& cell : cells) {
            CellImage image(static_cast<std::size_t>(cell.width) * cell.band->height, 0.0f);
            if (IsIcon(cell.code)) {
                DrawLargeIcon(caption, cell.code, image, cell.width, cell.band->height);
            } else if (cell.code == 'A') {
                // The A's cell is wider than its advance: widen the letter so it does not stand apart.
                FT_Matrix widen = {static_cast<FT_Fixed>(0x10000 * (cell.width - 1.0) / Advance(large, 'A')), 0, 0,
                                   0x10000};
                FT_Set_Transform(large.face, &widen, nullptr);
                DrawChar(large, cell.code, image, cell.width, cell.band->height, cell.band->baseline);
                FT_Set_Transform(large.face, nullptr, nullptr);
            } else {
                DrawChar(large, cell.code, image, cell.width, cell.band->height, cell.band->baseline);
            }
            StoreCell(picture, cell, image, 0, metrics);
        }
    }
}

// The small font's three bands, the icons drawn by hand.
void DrawSmallFont(const Face& small, Picture& picture, Metrics (&metrics)[2]) {
    // Cells 12 rows tall, 15 rows apart.
    static const BandSpec kSmallBands[3] = {{42, 41, 12, 9}, {27, 26, 12, 9}, {12, 11, 12, 9}};
    const std::string smallPunctuation = "!\"$%&'()*+,-./:;=?\\_0123456789";
    const std::string smallUpper = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ@") + kIcons;
    const char* const smallSets[3] = {smallPunctuation.c_str(), "abcdefghijklmnopqrstuvwxyz", smallUpper.c_str()};
    for (int b = 0; b < 3; ++b) {
        const std::vector<int> codes = Codes(smallSets[b]);
        std::vector<Cell> cells;
        for (int code : codes) cells.push_back({code, SmallWidth(small, code), -1, &kSmallBands[b]});
        std::vector<std::pair<int, int>> pinned;
        if (b == 0) pinned = {{'0', 139}};
        PlaceBand(cells, 2, b == 2 ? 0 : 1, pinned, ("small " + std::to_string(kSmallBands[b].vTop)).c_str());
        for (const Cell& cell : cells) {
            CellImage image(static_cast<std::size_t>(cell.width) * cell.band->height, 0.0f);
            if (IsIcon(cell.code))
                DrawSmallIcon(cell.code, image, cell.width, cell.band->height);
            else
                DrawChar(small, cell.code, image, cell.width, cell.band->height, cell.band->baseline);
            StoreCell(picture, cell, image, 1, metrics);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir, fontDir = "/usr/share/fonts/truetype/dejavu", preview;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--out")
            outDir = argv[i + 1];
        else if (option == "--fonts")
            fontDir = argv[i + 1];
        else if (option == "--preview")
            preview = argv[i + 1];
        else
            Fail("unknown option " + option);
    }
    if (outDir.empty()) Fail("usage: font_gen --out <dir> [--fonts <dir>] [--preview <file.pgm>]");

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) Fail("cannot start FreeType");
    const Face large = OpenFace(library, fontDir + "/DejaVuSans-Bold.ttf", 24, FT_LOAD_TARGET_LIGHT);
    const Face small = OpenFace(library, fontDir + "/DejaVuSans.ttf", 10, FT_LOAD_TARGET_NORMAL);
    const Face caption = OpenFace(library, fontDir + "/DejaVuSansCondensed-Bold.ttf", 12, FT_LOAD_TARGET_NORMAL);

    Picture picture;
    Metrics metrics[2];
    DrawLargeFont(large, caption, picture, metrics);
    DrawSmallFont(small, picture, metrics);

    WriteFile(outDir + "/font_bitmap.cpp", BitmapSource(picture));
    WriteFile(outDir + "/font_metrics.cpp", MetricsSource(metrics));
    WriteFile(outDir + "/box_textures.cpp", BoxSource());
    if (!preview.empty()) WritePreview(preview, picture);

    FT_Done_Face(large.face);
    FT_Done_Face(small.face);
    FT_Done_Face(caption.face);
    FT_Done_FreeType(library);
    return 0;
}
