/*
 * Turns the program's argument words into an Options record and prepares the texts shown to the
 * user: notes, usage and version. Words first splits joined spellings, then ParseOptions walks the
 * result, offering an option word to SetFlag and, if that declines, to ReadValueOption, which
 * picks a reader from a table. The readers share one Parsing object, whose cursor they move past
 * the values they take. CheckCombination runs after the last word, so options may come in whatever
 * order. A refusal travels back as false with the message in `error`, and the Options are then
 * half filled. OptionNotes relies on a successful parse, because it dereferences the format chosen
 * there.
 */
#include "apps/texture/options.h"

#include <cctype>
#include <cstdlib>

#include "apps/texture/dds.h"
#include "texture/bitmap_file.h"
#include "texture/texture_format.h"

#ifndef TORLITH_VERSION
// Used when the build defines no version. It has to be a string, since VersionText appends it to
// one.
#define TORLITH_VERSION "0"
#endif

namespace tool {

namespace {

// Takes plain decimal digits: no sign, space or suffix. The limit of 9 characters keeps the
// largest value, 999999999, inside a 32-bit int, so atoi cannot overflow. Leading zeros count
// towards the limit, and "007" reads as 7. `out` is left alone on refusal, so a default stored
// there survives.
bool ParseInt(const std::string& text, int low, int high, int& out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int v = std::atoi(text.c_str());
    if (v < low || v > high) return false;
    out = v;
    return true;
}

// "#RRGGBB" or "0xRRGGBB".
bool ParseKeyColour(const std::string& text, std::uint32_t& out) {
    std::string digits;
    // The exact lengths leave six digits after either prefix, so short forms such as "#FFF" are
    // refused.
    if (text.size() == 7 && text[0] == '#')
        digits = text.substr(1);
    else if (text.size() == 8 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        digits = text.substr(2);
    else
        return false;
    // Checked beforehand because strtoul would skip leading spaces, accept a sign and stop quietly
    // at the first bad character. The cast matters: isxdigit is undefined for a negative char,
    // which a non-ASCII byte can be.
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // "#FF8000" becomes 0x00FF8000: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7, the
    // top byte zero.
    out = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return true;
}

// "--name=value" and "-xVALUE" are taken as "--name value" and "-x VALUE"; nothing after "--" is touched.
std::vector<std::string> Words(const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // The "--" itself is copied along with the rest, because ParseOptions needs to see it to
        // know where options end.
        if (a == "--") {
            words.insert(words.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
            break;
        }
        const std::size_t equals = a.find('=');
        // The split is at the first equals sign, so "--output=a=b" gives "--output" and "a=b". An
        // empty value, as in "--output=", still yields a second word, which lets the reader refuse
        // it with its own message.
        if (a.starts_with("--") && equals != std::string::npos) {
            words.push_back(a.substr(0, equals));
            words.push_back(a.substr(equals + 1));
        } else if (a.size() > 2 && a[0] == '-' && a[1] != '-' && std::string("ofmlj").find(a[1]) != std::string::npos) {
            // "-j4" becomes "-j" and "4". The letters tested above are the short options that take
            // a value, so they must be kept in step with the short names in ReadValueOption's
            // table. Flags are not bundled: "-yv" stays whole and ends as an unknown option.
            words.push_back(a.substr(0, 2));
            words.push_back(a.substr(2));
        } else {
            words.push_back(a);
        }
    }
    return words;
}

// The words being read and what was seen so far; every reader leaves its message in `error` when it refuses.
struct Parsing {
    // Held by reference, so the vector must outlive the Parsing object; ParseOptions keeps it in a
    // local declared before it.
    const std::vector<std::string>& words;
    Options& out;
    std::string& error;
    // Index of the word being read. Value moves it on to the value, and the loop in ParseOptions
    // then steps past that.
    std::size_t i = 0;
    // These record that an option was typed, which the Options fields cannot show. --srgb and
    // --linear write the same field, so without their flags a clash would just look like the later
    // one.
    bool levelsGiven = false, orderGiven = false, formatGiven = false, srgbGiven = false, linearGiven = false;

    // The word after the option being read.
    bool Value(const std::string& name, std::string& v) {
        // The next word is taken as it stands, even with a leading dash; a value is missing only
        // at the end of the words.
        if (i + 1 >= words.size()) {
            error = name + " needs a value";
            return false;
        }
        v = words[++i];
        return true;
    }
};

// Options that take no value; false when `a` is none of them.
bool SetFlag(const std::string& a, Parsing& p) {
    Options& out = p.out;
    // The comma joins two assignments into one statement, so both belong to the branch without
    // braces.
    if (a == "--srgb")
        p.srgbGiven = true, out.conversion.colourSpace = ColourSpaceChoice::Srgb;
    else if (a == "--linear")
        p.linearGiven = true, out.conversion.colourSpace = ColourSpaceChoice::Linear;
    else if (a == "--normal-map")
        out.conversion.normalMap = true;
    else if (a == "--dx10")
        out.dx10 = true;
    else if (a == "-h" || a == "--help")
        out.help = true;
    else if (a == "-V" || a == "--version")
        out.version = true;
    else if (a == "--dither")
        out.conversion.dither = true;
    else if (a == "--remove-bleeding")
        out.conversion.removeBleeding = true;
    else if (a == "--psnr")
        out.psnr = true;
    else if (a == "--preview")
        out.preview = true;
    else if (a == "--info")
        out.info = true;
    else if (a == "-y" || a == "--overwrite")
        out.overwrite = true;
    else if (a == "-v" || a == "--verbose")
        out.verbose = true;
    else
        return false;
    return true;
}

// The folder is stored directly. An empty one is refused here because CheckCombination reads an
// empty folder as "-o was not given". `a` is the spelling the user typed, so the message names
// "-o" or "--output" accordingly.
bool ReadOutput(Parsing& p, const std::string& a) {
    if (!p.Value(a, p.out.outputFolder)) return false;
    if (p.out.outputFolder.empty()) {
        p.error = a + " needs a folder";
        return false;
    }
    return true;
}

// An unknown name leaves a null format in the Options. That is why the refusal must end the parse:
// CheckCombination and OptionNotes dereference the pointer without testing it.
bool ReadFormat(Parsing& p, const std::string& a) {
    std::string v;
    if (!p.Value(a, v)) return false;
    p.out.conversion.format = FindOutputFormat(v);
    p.formatGiven = true;
    if (p.out.conversion.format == nullptr) {
        p.error = "unknown format \"" + v + "\" (the formats: " + OutputFormatNames() + ")";
        return false;
    }
    return true;
}

// Names are matched exactly, case included. A new method needs an entry in this table and a
// mention in the message below and in UsageText.
bool ReadMipmaps(Parsing& p, const std::string& a) {
    static constexpr struct {
        const char* name;
        Mipmaps method;
    } kMethods[] = {
        {"none", Mipmaps::None}, {"box2", Mipmaps::Box2}, {"box4", Mipmaps::Box4}, {"fourier", Mipmaps::Fourier}};
    std::string v;
    if (!p.Value(a, v)) return false;
    for (const auto& m : kMethods)
        if (v == m.name) {
            p.out.conversion.mipmaps = m.method;
            return true;
        }
    p.error = "unknown mipmap method \"" + v + "\" (none, box2, box4 or fourier)";
    return false;
}

// Accepts 0, 2, 4 and so on up to 14; 7 passes the range test but fails on the remainder. The
// number is read into a local first, so an odd one does not reach the settings.
bool ReadFourierOrder(Parsing& p, const std::string& a) {
    std::string v;
    if (!p.Value(a, v)) return false;
    int order = 0;
    if (!ParseInt(v, 0, 14, order) || order % 2 != 0) {
        p.error = "--fourier-order takes an even number from 0 to 14, not \"" + v + "\"";
        return false;
    }
    p.out.conversion.fourierOrder = order;
    p.orderGiven = true;
    return true;
}

// A whole number from `low` to `high` for the option `name`.
bool ReadNumber(Parsing& p, const std::string& a, const char* name, int low, int high, int& out) {
    // `a` is the spelling typed and serves the missing-value message, while `name` is the long
    // form used for a bad number: "-l 0" is reported as --levels.
    std::string v;
    if (!p.Value(a, v)) return false;
    if (!ParseInt(v, low, high, out)) {
        p.error = std::string(name) + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                  ", not \"" + v + "\"";
        return false;
    }
    return true;
}

// The mark lets CheckCombination tell a typed level count from the default.
bool ReadLevels(Parsing& p, const std::string& a) {
    p.levelsGiven = true;
    return ReadNumber(p, a, "--levels", 1, 32, p.out.conversion.maxLevels);
}

// A key colour ("#RRGGBB", "0xRRGGBB") or a picture whose grey levels are the alpha.
bool ReadAlpha(Parsing& p, const std::string& a) {
    std::string v;
    if (!p.Value(a, v)) return false;
    std::uint32_t key = 0;
    // Both forms are cleared before one is set, so a repeated --alpha replaces the earlier one and
    // a key colour and a picture are not both in force.
    p.out.keyColour.reset();
    p.out.alphaPicture.clear();
    // Whatever is not a well-formed colour counts as a file name, so "#12345", one digit short, is
    // taken as a picture. A file really named "#FF00FF" can be given as "./#FF00FF".
    if (ParseKeyColour(v, key))
        p.out.keyColour = key;
    else
        p.out.alphaPicture = v;
    return true;
}

// The one reader that takes two words. "--resize=640 480" works too, because Words splits off
// "640" and leaves "480" as the following word.
bool ReadResize(Parsing& p, const std::string& a) {
    std::string v, h;
    // Replaces the message left by Value, which would not say that two numbers are needed.
    if (!p.Value(a, v) || !p.Value(a, h)) {
        p.error = "--resize needs a width and a height";
        return false;
    }
    if (!ParseInt(v, 1, kMaxBitmapSide, p.out.resizeWidth) || !ParseInt(h, 1, kMaxBitmapSide, p.out.resizeHeight)) {
        p.error = "--resize takes a width and a height from 1 to " + std::to_string(kMaxBitmapSide) + ", not \"" + v +
                  " " + h + "\"";
        return false;
    }
    return true;
}

// The mode stays unset unless the option is typed. The program then falls back to kDefaultDXTMode,
// and OptionNotes can tell whether the user asked for a mode.
bool ReadDxt(Parsing& p, const std::string& a) {
    std::string v;
    if (!p.Value(a, v)) return false;
    if (v == "fast")
        p.out.dxtMode = ddraw::DXTMode::Fast;
    else if (v == "careful")
        p.out.dxtMode = ddraw::DXTMode::Careful;
    else {
        p.error = "--dxt takes fast or careful, not \"" + v + "\"";
        return false;
    }
    return true;
}

// 0 is refused, as it is the stored value that means no limit was given.
bool ReadJobs(Parsing& p, const std::string& a) { return ReadNumber(p, a, "--jobs", 1, 256, p.out.jobs); }

bool ReadContactSheet(Parsing& p, const std::string& a) {
    if (!p.Value(a, p.out.contactSheet)) return false;
    if (p.out.contactSheet.empty()) {
        p.error = a + " needs a file name";
        return false;
    }
    return true;
}

// Options that take a value; an unknown option is refused here.
bool ReadValueOption(Parsing& p, const std::string& a) {
    // The readers share one signature so that they fit this table. The empty short names cannot
    // match by accident, since ParseOptions passes on only words that begin with a dash.
    static constexpr struct {
        const char* shortName;  // "" when there is none
        const char* longName;
        bool (*read)(Parsing&, const std::string&);
    } kOptions[] = {{"-o", "--output", ReadOutput},   {"-f", "--format", ReadFormat},
                    {"-m", "--mipmaps", ReadMipmaps}, {"", "--fourier-order", ReadFourierOrder},
                    {"-l", "--levels", ReadLevels},   {"", "--alpha", ReadAlpha},
                    {"", "--resize", ReadResize},     {"", "--dxt", ReadDxt},
                    {"-j", "--jobs", ReadJobs},       {"", "--contact-sheet", ReadContactSheet}};
    for (const auto& option : kOptions)
        if (a == option.shortName || a == option.longName) return option.read(p, a);
    // SetFlag has already declined the word, so it is in neither set.
    p.error = "unknown option " + a;
    return false;
}

// The names of the formats that pass `keep`, for messages.
std::string FormatNamesWhere(bool (*keep)(const OutputFormat&)) {
    // `keep` is a plain function pointer, so a lambda passed here must capture nothing.
    std::string names;
    for (const OutputFormat& f : OutputFormats())
        if (keep(f)) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

// `text` broken at spaces into lines of at most `width` characters, the lines after the first indented by
// `indent`; ends with a new line.
std::string Wrapped(const std::string& text, std::size_t indent, std::size_t width) {
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The indent counts on the first line too, although it is not written there: the caller
        // has already filled those columns. With indent 26 and width 100, a 70-character line
        // still takes a 3-letter word (26 + 70 + 1 + 3 = 100), but a 4-letter one moves down. The
        // test for an empty line lets a word wider than the limit stand alone instead of leaving a
        // blank line before it.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    // The last line is still pending when the loop ends, so it is added here.
    return out + line + "\n";
}

// Options that only make sense together, checked once every word is read.
bool CheckCombination(Parsing& p) {
    Options& out = p.out;
    // The order of these first tests matters: help and version need no inputs, --info needs inputs
    // but no folder, and a conversion needs both.
    if (out.help || out.version) return true;
    if (out.inputs.empty()) {
        p.error = out.info ? "--info needs a DDS file" : "no input picture";
        return false;
    }
    if (out.info) return true;
    if (out.outputFolder.empty()) {
        p.error = "no output folder (-o FOLDER)";
        return false;
    }
    if (p.srgbGiven && p.linearGiven) {
        p.error = "--srgb and --linear exclude each other";
        return false;
    }
    if (out.conversion.normalMap) {
        // --normal-map changes the default format but not a typed one, so "-f 8888 --normal-map"
        // keeps 8888. This has to wait until the words are read, as -f may follow --normal-map.
        if (!p.formatGiven) out.conversion.format = FindOutputFormat("BC5");
        const std::string name = out.conversion.format->name;
        if (name != "BC5" && name != "8888" && name != "X888") {
            p.error = "--normal-map writes BC5, 8888 or X888, not " + name;
            return false;
        }
    }
    // Bound after the normal-map step, which may have replaced the format, so --alpha is judged
    // against the format that will be written.
    const OutputFormat& format = *out.conversion.format;
    if ((out.keyColour || !out.alphaPicture.empty()) && !format.translucent) {
        p.error = "--alpha needs a format with alpha (" +
                  FormatNamesWhere([](const OutputFormat& f) { return f.translucent; }) + "), not " +
                  std::string(format.name);
        return false;
    }
    // "--levels 1" is accepted without a mipmap method, since one level is just the picture
    // itself; "--levels 4" is not.
    if (p.levelsGiven && out.conversion.maxLevels > 1 && out.conversion.mipmaps == Mipmaps::None) {
        p.error = "--levels " + std::to_string(out.conversion.maxLevels) +
                  " asks for mipmaps: add --mipmaps box2, box4 or fourier";
        return false;
    }
    // Needs the typed mark, because the order has a default that would otherwise look like a
    // request.
    if (p.orderGiven && out.conversion.mipmaps != Mipmaps::Fourier) {
        p.error = "--fourier-order goes with --mipmaps fourier";
        return false;
    }
    return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& arguments, Options& out, std::string& error) {
    // Starts from the defaults, so nothing left in the caller's record carries over.
    out = Options{};
    // Set before reading, so the format has a value when -f is absent.
    out.conversion.format = FindOutputFormat("8888");
    const std::vector<std::string> words = Words(arguments);
    Parsing p{words, out, error};
    bool optionsEnded = false;
    // The readers advance the same index. For "-f BC5 a.png", ReadFormat moves it from 0 to 1, the
    // loop steps to 2, and "a.png" becomes an input.
    for (; p.i < words.size(); ++p.i) {
        const std::string& a = words[p.i];
        // A lone "-" and an empty word count as inputs, as does whatever follows "--", so a file
        // named "-x.png" can be given after it.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-")
            out.inputs.push_back(a);
        else if (a == "--")
            optionsEnded = true;
        else if (!SetFlag(a, p) && !ReadValueOption(p, a))
            return false;
    }
    return CheckCombination(p);
}

// The notes do not stop the conversion; they name options that will have no effect. Several can
// apply at once, so the tests are independent.
std::vector<std::string> OptionNotes(const Options& o) {
    std::vector<std::string> notes;
    const OutputFormat& format = *o.conversion.format;
    const FormatClass formatClass = ClassifyPixelFormat(format.pixelFormat).resolved;
    // An RGB format of 16 bits gets no note, one of 24 bits does. The class is tested first
    // because the bit count is meaningful for this purpose only in RGB formats.
    if (o.conversion.dither && (formatClass != FormatClass::RGBA || format.pixelFormat.dwRGBBitCount > 16))
        notes.push_back("--dither applies to RGB formats of 16 bits or fewer; " + std::string(format.name) +
                        " is written without it");
    if (o.dxtMode && (!format.blocks || ChannelBlockCount(format.pixelFormat) != 0))
        notes.push_back("--dxt applies to DXT1 ... DXT5; " + std::string(format.name) + " is not compressed");
    if (o.conversion.removeBleeding && !format.translucent)
        notes.push_back("--remove-bleeding applies to pictures with alpha; " + std::string(format.name) + " has none");
    // Filled in by the call because its signature asks for it; only the returned answer matters
    // here.
    bool hasSrgb = false;
    if (o.dx10 && !HasDx10Form(format.pixelFormat, hasSrgb))
        notes.push_back("--dx10: " + std::string(format.name) +
                        " has no DXGI format; it is written without the DX10 header");
    return notes;
}

// One long concatenation. The format names and the default Fourier order are inserted from their
// definitions and follow changes there; the rest is typed by hand and must be kept in step with
// SetFlag, the option table and the ranges in the readers. The format list starts at column 26,
// hence that indent, and Wrapped supplies its own line end.
std::string UsageText() {
    return "Usage: torlith-texture [OPTIONS] INPUT... -o FOLDER\n"
           "       torlith-texture --info FILE.dds...\n"
           "\n"
           "Converts pictures (BMP, PNG) into DDS textures with the Torlith texture toolkit, one FOLDER/NAME.dds\n"
           "per input; a DDS input is decoded back into FOLDER/NAME.png. Several inputs are converted at once,\n"
           "one per processor; the bytes written are the same however many. No input is ever written over, and\n"
           "a file already at an output's name is kept unless -y is given.\n"
           "\n"
           "  -o, --output FOLDER     where the results go (made when missing)\n"
           "  -y, --overwrite         replace outputs that are already there (default: keep them, and say so)\n"
           "  -f, --format NAME       " +
           Wrapped(OutputFormatNames() +
                       " (default 8888; the bump formats read the picture as a height map, BC4 "
                       "its red channel, BC5 its red and green)",
                   26, 100) +
           "  -m, --mipmaps METHOD    none, box2 (2 x 2 box), box4 (weighted 4 x 4) or fourier (low-pass in\n"
           "                          the frequency domain; square pictures) (default none)\n"
           "      --fourier-order N   the Fourier low-pass's edge: 0 cuts sharply (the most detail, the most\n"
           "                          ringing), 2 ... 14 an ever steeper smooth edge (default " +
           std::to_string(kDefaultFourierOrder) +
           ")\n"
           "  -l, --levels N          at most N mipmap levels (default: the whole chain, down to 1 x 1)\n"
           "      --srgb              the picture is sRGB colour: mipmaps and --resize work in linear light\n"
           "      --linear            the picture's values are linear (or data): filtered as stored\n"
           "                          (default: as a PNG's sRGB or gAMA chunk says, else sRGB for colour\n"
           "                          formats and linear for the bump formats, BC4, BC5 and normal maps)\n"
           "      --normal-map        the picture is a normal map: mipmaps renormalised; BC5 (the default\n"
           "                          then), 8888 or X888\n"
           "      --dither            dither into RGB formats of 16 bits or fewer\n"
           "      --alpha FILE        alpha from a second picture (its alpha channel, else its red channel)\n"
           "      --alpha #RRGGBB     alpha 0 where a pixel has this key colour, 255 elsewhere\n"
           "                          (without --alpha, a picture's own alpha channel is used)\n"
           "      --remove-bleeding   give transparent pixels the colour of their visible neighbours\n"
           "      --resize W H        resample every input to W x H first (mipmaps and DXT need powers of two)\n"
           "      --dxt careful|fast  DXT compression (default careful; fast is several times quicker on\n"
           "                          opaque pictures, a little lower in quality)\n"
           "      --psnr              report the PSNR of level 0 against the input (99 dB: nothing lost): colour\n"
           "                          weighted by the input's alpha, and alpha apart\n"
           "      --preview           also write every level as FOLDER/NAME.levelK.png\n"
           "      --contact-sheet FILE.png  every level of every picture side by side, a row a picture\n"
           "      --dx10              write the DX10 header (sRGB formats for sRGB pictures); BC4 and BC5\n"
           "                          are otherwise written with the FourCCs ATI1 and ATI2\n"
           "  -j, --jobs N            convert at most N pictures at once (default: the processors)\n"
           "      --info              print DDS files' header, format, levels and sizes\n"
           "  -v, --verbose           show the toolkit's own messages\n"
           "  -h, --help              this text\n"
           "  -V, --version           the version\n"
           "\n"
           "Exit status: 0 when every input was converted, 1 when some failed or an output already there was\n"
           "kept, 2 for a command-line error.\n";
}

// The first part is made a std::string because two string literals cannot be joined with +.
std::string VersionText() { return std::string("torlith-texture ") + TORLITH_VERSION + "\n"; }

}  // namespace tool
