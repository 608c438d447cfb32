// Generates the window presenter's UI assets: the menus' and dialogs' proportional font (DejaVu Sans at 11
// pixels, regular and bold, one bit a pixel with the font's hinting) and the 32 x 32 icons of the message box
// kinds (error, question, warning, information), drawn with soft edges.
//
//   ui_font_gen --out <dir> [--fonts <dir>] [--preview <file.ppm>]
//
// Writes <dir>/presenter_ui_font.cpp and <dir>/presenter_box_icons.cpp. The output depends only on the font
// files (Debian's fonts-dejavu-core) and this program, so a rerun reproduces the committed files byte for byte;
// the test build makes the target ui_font_gen and checks exactly that. To change the data: edit this program,
// run `ui_font_gen --out platform/host` from the repository root, commit.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPixels = 11;  // the UI font's size: capitals 8 rows tall, lines 13 rows apart
constexpr int kFirst = 32, kLast = 126;
constexpr int kIcon = 32;

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "ui_font_gen: %s\n", message.c_str());
    std::exit(1);
}

FT_Face OpenFace(FT_Library library, const std::string& path, int pixels) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) Fail("cannot open " + path);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) Fail("cannot size " + path);
    return face;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) Fail("cannot write " + path);
}

// ---------------------------------------------------------------------------------------------------------
// The font
// ---------------------------------------------------------------------------------------------------------
struct GlyphData {
    int left = 0, top = 0, width = 0, height = 0, advance = 0;
    std::vector<std::uint16_t> rows;
};

struct FaceData {
    std::string name;
    int ascent = 0, descent = 0, capHeight = 0;
    std::vector<GlyphData> glyphs;  // kFirst..kLast, then the box for any other character
};

GlyphData MonoGlyph(FT_Face face, int code) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        Fail("missing glyph " + std::to_string(code));
    const FT_GlyphSlot g = face->glyph;
    if (g->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) Fail("glyph " + std::to_string(code) + " is not one bit a pixel");
    GlyphData d;
    d.left = g->bitmap_left;
    d.top = g->bitmap_top;
    d.width = static_cast<int>(g->bitmap.width);
    d.height = static_cast<int>(g->bitmap.rows);
    d.advance = static_cast<int>((g->advance.x + 32) >> 6);
    if (d.width > 16) Fail("glyph " + std::to_string(code) + " is wider than 16 columns");
    for (int r = 0; r < d.height; ++r) {
        std::uint16_t bits = 0;
        const unsigned char* row = g->bitmap.buffer + r * g->bitmap.pitch;
        for (int c = 0; c < d.width; ++c)
            if (row[c / 8] & (0x80 >> (c % 8))) bits |= static_cast<std::uint16_t>(0x8000u >> c);
        d.rows.push_back(bits);
    }
    return d;
}

FaceData MakeFace(FT_Library library, const std::string& path, const std::string& name) {
    FT_Face face = OpenFace(library, path, kPixels);
    FaceData f;
    f.name = name;
    f.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    f.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    for (int c = kFirst; c <= kLast; ++c) f.glyphs.push_back(MonoGlyph(face, c));
    f.capHeight = f.glyphs['H' - kFirst].top;
    // Any other character: an empty box as tall as a capital.
    GlyphData box;
    box.left = 1;
    box.top = f.capHeight;
    box.width = 5;
    box.height = f.capHeight;
    box.advance = 7;
    for (int r = 0; r < box.height; ++r)
        box.rows.push_back(r == 0 || r == box.height - 1 ? std::uint16_t{0xF800} : std::uint16_t{0x8800});
    f.glyphs.push_back(box);
    FT_Done_Face(face);
    return f;
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string CharacterName(int index) {
    if (index > kLast - kFirst) return "any other";
    const int c = index + kFirst;
    if (c == '\\') return "backslash";
    if (c == ' ') return "space";
    return std::string("'") + static_cast<char>(c) + "'";
}

void FaceSource(std::ostringstream& out, const FaceData& f, const std::string& description) {
    out << "// " << description << ": ink rows, bit 15 the leftmost column.\n";
    out << "constexpr std::uint16_t k" << f.name << "Rows[] = {\n";
    std::vector<int> first;
    int next = 0;
    for (const GlyphData& g : f.glyphs) {
        first.push_back(next);
        if (g.rows.empty()) continue;
        out << "   ";
        for (std::uint16_t row : g.rows) out << " " << Hex(row, 4) << ",";
        out << "\n";
        next += static_cast<int>(g.rows.size());
    }
    if (next == 0) out << "    0,\n";
    out << "};\n\n";
    out << "// left, top, width, height, advance, first row\n";
    out << "constexpr Glyph k" << f.name << "Glyphs[] = {\n";
    for (std::size_t i = 0; i < f.glyphs.size(); ++i) {
        const GlyphData& g = f.glyphs[i];
        out << "    {" << g.left << ", " << g.top << ", " << g.width << ", " << g.height << ", " << g.advance << ", "
            << first[i] << "},  // " << CharacterName(static_cast<int>(i)) << "\n";
    }
    out << "};\n\n";
}

std::string FontSource(const FaceData& regular, const FaceData& bold) {
    std::ostringstream out;
    out << "// Generated by tools/ui_font_gen (ui_font_gen --out platform/host). Do not edit: rerun the generator.\n";
    out << "#include \"platform/host/presenter_ui_font.h\"\n\n";
    out << "namespace host::ui {\n\nnamespace {\n\n";
    FaceSource(out, regular, "DejaVu Sans, " + std::to_string(kPixels) + " pixels");
    FaceSource(out, bold, "DejaVu Sans Bold, " + std::to_string(kPixels) + " pixels");
    out << "}  // namespace\n\n";
    for (const FaceData* f : {&regular, &bold})
        out << "const Face k" << f->name << "{" << f->ascent << ", " << f->descent << ", " << f->capHeight << ", k"
            << f->name << "Glyphs, k" << f->name << "Rows};\n";
    out << "\n}  // namespace host::ui\n";
    return out.str();
}

// ---------------------------------------------------------------------------------------------------------
// The icons: shapes by supersampling, glyphs by FreeType's coverage, composited over transparency
// ---------------------------------------------------------------------------------------------------------
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};
using Picture = std::array<Rgba, kIcon * kIcon>;
using Inside = std::function<bool(double x, double y)>;

// Lays `colour` with coverage `cover` (0..1) over the pixel.
void Over(Rgba& p, std::uint32_t colour, double cover) {
    if (cover <= 0) return;
    const double r = ((colour >> 16) & 0xFF) / 255.0, g = ((colour >> 8) & 0xFF) / 255.0, b = (colour & 0xFF) / 255.0;
    const double a = cover + p.a * (1 - cover);
    p.r = (r * cover + p.r * p.a * (1 - cover)) / a;
    p.g = (g * cover + p.g * p.a * (1 - cover)) / a;
    p.b = (b * cover + p.b * p.a * (1 - cover)) / a;
    p.a = a;
}

void Paint(Picture& picture, const Inside& inside, std::uint32_t colour, double opacity = 1.0) {
    constexpr int kSub = 8;
    for (int y = 0; y < kIcon; ++y)
        for (int x = 0; x < kIcon; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx)
                    if (inside(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub)) ++hits;
            Over(picture[static_cast<std::size_t>(y) * kIcon + x], colour, opacity * hits / (kSub * kSub));
        }
}

Inside Circle(double cx, double cy, double radius) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; };
}

Inside Segment(double ax, double ay, double bx, double by, double halfWidth) {
    return [=](double x, double y) {
        const double vx = bx - ax, vy = by - ay;
        const double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
        const double dx = ax + t * vx - x, dy = ay + t * vy - y;
        return dx * dx + dy * dy <= halfWidth * halfWidth;
    };
}

Inside Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
    return [=](double x, double y) {
        const double d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
        const double d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
        const double d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
        return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
    };
}

Inside Shifted(const Inside& inside, double dx, double dy) {
    return [=](double x, double y) { return inside(x - dx, y - dy); };
}

Inside Union(const Inside& a, const Inside& b) {
    return [=](double x, double y) { return a(x, y) || b(x, y); };
}

// A glyph of `face`, its ink centred on (cx, cy).
void PaintGlyph(Picture& picture, FT_Face face, int code, double cx, double cy, std::uint32_t colour) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
        Fail("missing icon glyph");
    const FT_GlyphSlot g = face->glyph;
    const int x0 = static_cast<int>(std::lround(cx - g->bitmap.width / 2.0));
    const int y0 = static_cast<int>(std::lround(cy - g->bitmap.rows / 2.0));
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
        for (unsigned c = 0; c < g->bitmap.width; ++c) {
            const int x = x0 + static_cast<int>(c), y = y0 + static_cast<int>(r);
            if (x < 0 || x >= kIcon || y < 0 || y >= kIcon) Fail("icon glyph does not fit");
            Over(picture[static_cast<std::size_t>(y) * kIcon + x], colour,
                 g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c] / 255.0);
        }
}

constexpr std::uint32_t kShadowColour = 0x000000;
constexpr double kShadowOpacity = 0.35;

Picture ErrorIcon() {
    Picture p{};
    Paint(p, Circle(17.2, 17.2, 14), kShadowColour, kShadowOpacity);
    Paint(p, Circle(15.5, 15.5, 14.5), 0x800000);
    Paint(p, Circle(15.5, 15.5, 13.4), 0xFF0000);
    Paint(p, Circle(13, 12, 7), 0xFF4040, 0.5);  // a little light from the top left
    Paint(p, Union(Segment(10.5, 10.5, 20.5, 20.5, 1.9), Segment(20.5, 10.5, 10.5, 20.5, 1.9)), 0xFFFFFF);
    return p;
}

// A white speech balloon, its tail to the lower left, with a blue character in it.
Picture Balloon(FT_Face face, int code) {
    Picture p{};
    const Inside body = Union(Circle(16, 14, 13.5), Triangle(7, 21, 15, 25, 5, 31));
    Paint(p, Shifted(body, 1.6, 1.6), kShadowColour, kShadowOpacity);
    Paint(p, body, 0x000000);
    Paint(p, Union(Circle(16, 14, 12.4), Triangle(8.2, 21.5, 13.5, 24.2, 6.8, 28.6)), 0xFFFFFF);
    PaintGlyph(p, face, code, 16, 14, 0x0000FF);
    return p;
}

Picture WarningIcon() {
    Picture p{};
    const Inside outer = Triangle(15.5, 0.8, 31, 29.5, 0, 29.5);
    Paint(p, Shifted(outer, 1.2, 1.5), kShadowColour, kShadowOpacity);
    Paint(p, outer, 0x000000);
    Paint(p, Triangle(15.5, 3.4, 29.1, 28.4, 1.9, 28.4), 0xFFFF00);
    Paint(p, Segment(15.5, 10.5, 15.5, 19.5, 1.7), 0x000000);
    Paint(p, Circle(15.5, 24.2, 1.9), 0x000000);
    return p;
}

std::string IconArray(const std::string& name, const Picture& p) {
    std::ostringstream out;
    out << "const std::uint32_t " << name << "[kBoxIconSize * kBoxIconSize] = {\n";
    for (int y = 0; y < kIcon; ++y) {
        for (int x = 0; x < kIcon; x += 8) {
            out << "   ";
            for (int i = x; i < x + 8; ++i) {
                const Rgba& c = p[static_cast<std::size_t>(y) * kIcon + i];
                const auto byte = [](double v) {
                    return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
                };
                const unsigned a = byte(c.a);
                const unsigned value = a == 0 ? 0u : (a << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
                out << " " << Hex(value, 8) << ",";
            }
            out << "\n";
        }
    }
    out << "};\n";
    return out.str();
}

std::string IconSource(const Picture& error, const Picture& question, const Picture& warning,
                       const Picture& information) {
    std::ostringstream out;
    out << "// Generated by tools/ui_font_gen (ui_font_gen --out platform/host). Do not edit: rerun the generator.\n";
    out << "#include \"platform/host/presenter_box_icons.h\"\n\n";
    out << "namespace host::ui {\n\n";
    out << "// A red disc with a white cross.\n" << IconArray("kErrorIcon", error) << "\n";
    out << "// A white balloon with a blue question mark.\n" << IconArray("kQuestionIcon", question) << "\n";
    out << "// A yellow triangle with an exclamation mark.\n" << IconArray("kWarningIcon", warning) << "\n";
    out << "// A white balloon with a blue i.\n" << IconArray("kInformationIcon", information) << "\n";
    out << "}  // namespace host::ui\n";
    return out.str();
}

// ---------------------------------------------------------------------------------------------------------
// A preview: both faces' characters and the four icons on the dialogs' grey
// ---------------------------------------------------------------------------------------------------------
void WritePreview(const std::string& path, const std::vector<const FaceData*>& faces,
                  const std::vector<const Picture*>& icons) {
    constexpr int kWidth = 640, kHeight = 120;
    std::vector<std::uint32_t> image(kWidth * kHeight, 0xC0C0C0);
    int baseline = 16;
    for (const FaceData* f : faces) {
        int x = 4;
        for (int c = kFirst; c <= kLast + 1; ++c) {
            const GlyphData& g = f->glyphs[static_cast<std::size_t>(c - kFirst)];
            for (int r = 0; r < g.height; ++r)
                for (int col = 0; col < g.width; ++col)
                    if (g.rows[static_cast<std::size_t>(r)] & (0x8000u >> col)) {
                        const int px = x + g.left + col, py = baseline - g.top + r;
                        if (px >= 0 && px < kWidth && py >= 0 && py < kHeight) image[py * kWidth + px] = 0;
                    }
            x += g.advance;
            if (x > kWidth - 20) {
                x = 4;
                baseline += f->ascent + f->descent;
            }
        }
        baseline += f->ascent + f->descent + 4;
    }
    int left = 4;
    for (const Picture* icon : icons) {
        for (int y = 0; y < kIcon; ++y)
            for (int x = 0; x < kIcon; ++x) {
                const Rgba& c = (*icon)[static_cast<std::size_t>(y) * kIcon + x];
                std::uint32_t& d = image[(kHeight - kIcon - 4 + y) * kWidth + left + x];
                const auto mix = [&](double v, int shift) {
                    return static_cast<std::uint32_t>(std::lround(v * 255 * c.a + ((d >> shift) & 0xFF) * (1 - c.a)));
                };
                d = (mix(c.r, 16) << 16) | (mix(c.g, 8) << 8) | mix(c.b, 0);
            }
        left += kIcon + 8;
    }
    std::ofstream out(path, std::ios::binary);
    out << "P6 " << kWidth << " " << kHeight << " 255\n";
    for (std::uint32_t p : image)
        out.put(static_cast<char>(p >> 16)).put(static_cast<char>(p >> 8)).put(static_cast<char>(p));
    if (!out) Fail("cannot write " + path);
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
    if (outDir.empty()) Fail("usage: ui_font_gen --out <dir> [--fonts <dir>] [--preview <file.ppm>]");

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) Fail("cannot start FreeType");
    const FaceData regular = MakeFace(library, fontDir + "/DejaVuSans.ttf", "Regular");
    const FaceData bold = MakeFace(library, fontDir + "/DejaVuSans-Bold.ttf", "Bold");

    FT_Face iconFace = OpenFace(library, fontDir + "/DejaVuSans-Bold.ttf", 20);
    const Picture error = ErrorIcon();
    const Picture question = Balloon(iconFace, '?');
    const Picture warning = WarningIcon();
    const Picture information = Balloon(iconFace, 'i');
    FT_Done_Face(iconFace);

    WriteFile(outDir + "/presenter_ui_font.cpp", FontSource(regular, bold));
    WriteFile(outDir + "/presenter_box_icons.cpp", IconSource(error, question, warning, information));
    if (!preview.empty()) WritePreview(preview, {&regular, &bold}, {&error, &question, &warning, &information});
    FT_Done_FreeType(library);
    return 0;
}
