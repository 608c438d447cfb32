// The machine file parser (format documented in README.md).
#include <cctype>
#include <cstdint>
#include <sstream>

#include "platform/host/machine_formats.h"

namespace host {

namespace {

constexpr DWORD kAnyDword = 0xFFFFFFFFu;

// Gives drivers without a GUID of their own a repeatable one made from their position: index 1
// yields Data1 0x7a0c0301 and a last byte of 1. The last byte repeats after 256 drivers, but Data1
// still differs.
GUID GeneratedGuid(size_t index) {
    return GUID{0x7a0c0300u + static_cast<DWORD>(index),
                0x0001,
                0x4d1e,
                {0x80, 0x00, 0x44, 0x52, 0x56, 0x00, 0x00, static_cast<BYTE>(index)}};
}

// --------------------------------------------------------------------------------------------
// Machine file parser
// --------------------------------------------------------------------------------------------

class Parser {
public:
    // Writes straight into `m`, which must outlive the parser and should arrive without drivers,
    // because the first driver line and Finish append to its list.
    Parser(const std::string& fileName, Machine& m) : file_(fileName), m_(m) {}

    // Feed the lines in file order: a driver or device line opens a section that the following
    // lines fill. Stop at the first false, then read Error(); after the last good line call
    // Finish.
    bool Line(int number, const std::string& text);
    bool Finish();
    const std::string& Error() const { return error_; }

private:
    // Returns false so that a caller can record the message and give up in one statement. The line
    // number is the one Line stored last.
    bool Fail(const std::string& what) {
        error_ = file_ + ":" + std::to_string(line_) + ": " + what;
        return false;
    }
    bool Tokenize(const std::string& text, std::vector<std::string>& tokens);
    bool Number(const std::string& token, DWORD& out, const char* what, DWORD lo = 0, DWORD hi = kAnyDword);
    bool Depth(const std::string& token, DWORD& out, const char* what);
    bool Size(const std::string& token, DWORD& out, const char* what);
    bool YesNo(const std::string& token, bool& out, const char* what);
    bool Args(const std::vector<std::string>& t, size_t min, size_t max);
    bool ParseGuid(const std::string& text, GUID& out);

    bool MachineKey(const std::vector<std::string>& t, bool& handled);
    bool DriverLine(const std::vector<std::string>& t);
    bool DriverKey(const std::vector<std::string>& t, bool& handled);
    bool DeviceLine(const std::vector<std::string>& t);
    bool DeviceKey(const std::vector<std::string>& t, bool& handled);
    void CloseDriver();

    std::string file_;
    Machine& m_;
    std::string error_;
    int line_ = 0;
    // Set by the first driver line. It tells the primary driver from later ones, and tells Finish
    // whether the file described a driver at all.
    bool anyDriver_ = false;
    // The open driver section, or null. It points into m_.drivers, whose elements may move when
    // the vector grows, so DriverLine takes it afresh after each push_back.
    Driver* driver_ = nullptr;
    // True once the open driver has had a "mode" or "nomodes" line. The first such line replaces
    // what was there, and CloseDriver fills in the default modes only while this is false.
    bool modesGiven_ = false;
    // The same for device lines: false means that CloseDriver supplies the default devices.
    bool devicesGiven_ = false;
    // The open device section, or null. It points into driver_->devices and becomes invalid when
    // that list changes, so DeviceLine renews it and CloseDriver clears it.
    DeviceDescription* device_ = nullptr;
    // True once the open device has had a "depthformat" or "nodepthformats" line; until then it
    // keeps the depth formats it was created with.
    bool depthGiven_ = false;
};

// Quoted text may hold spaces and '#', has no escape character and must end on the same line. For
// example, device "Ref # 1" ref gives three tokens, the second being Ref # 1. A pair of quotes
// with nothing between them gives an empty token, and a quote inside a bare word is an ordinary
// character.
bool Parser::Tokenize(const std::string& text, std::vector<std::string>& tokens) {
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        std::string token;
        if (c == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') token += text[i++];
            if (i >= text.size()) return Fail("unterminated quoted text");
            ++i;
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '#')
                token += text[i++];
        }
        tokens.push_back(token);
    }
    return true;
}

// A whole number, decimal or hexadecimal after "0x". Values of any length are read without wrapping: past
// 32 bits the result only stays larger than any DWORD, so an enormous value is out of range, never taken
// modulo 2^32.
bool ReadWhole(const std::string& token, std::uint64_t& out) {
    // Needs at least one digit after the prefix: a bare "0x" is read as decimal and refused at the
    // 'x'.
    const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    const std::size_t first = hex ? 2 : 0;
    // An empty token is possible, from empty quotes or from a size that is only a unit letter.
    if (token.size() <= first) return false;
    std::uint64_t v = 0;
    for (std::size_t i = first; i < token.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        if (!(hex ? std::isxdigit(c) : std::isdigit(c))) return false;
        const unsigned d = std::isdigit(c) ? c - '0' : static_cast<unsigned>(std::tolower(c) - 'a' + 10);
        // Growth stops once the value has passed 32 bits, while the remaining characters are still
        // checked. For "99999999999" the value stays at 9999999999 after ten digits. The largest
        // step, 0xFFFFFFFF * 16 + 15, fits easily in 64 bits.
        if (v <= 0xFFFFFFFFull) v = v * (hex ? 16 : 10) + d;
    }
    out = v;
    return true;
}

bool Parser::Number(const std::string& token, DWORD& out, const char* what, DWORD lo, DWORD hi) {
    std::uint64_t v = 0;
    if (!ReadWhole(token, v)) return Fail(std::string("expected a number for ") + what + ", found \"" + token + "\"");
    // The comparison is made in 64 bits before narrowing. As `hi` is itself a DWORD, the cast
    // below loses nothing. `out` is left alone when the number is refused.
    if (v < lo || v > hi)
        return Fail(std::string(what) + " must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    out = static_cast<DWORD>(v);
    return true;
}

bool Parser::Depth(const std::string& token, DWORD& out, const char* what) {
    std::uint64_t v = 0;
    if (!ReadWhole(token, v)) return Fail(std::string("expected a number for ") + what + ", found \"" + token + "\"");
    if (v != 8 && v != 16 && v != 24 && v != 32) return Fail(std::string(what) + " must be 8, 16, 24 or 32");
    out = static_cast<DWORD>(v);
    return true;
}

// Reads a byte count with an optional K, M or G in either case: "32M" gives 33554432 and "0x10K"
// gives 16384. Without a letter the number is plain bytes.
bool Parser::Size(const std::string& token, DWORD& out, const char* what) {
    if (token.empty()) return Fail(std::string("expected a size for ") + what);
    std::string digits = token;
    unsigned long long scale = 1;
    const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(digits.back())));
    if (unit == 'K' || unit == 'M' || unit == 'G') {
        scale = unit == 'K' ? 1024ull : unit == 'M' ? 1024ull * 1024 : 1024ull * 1024 * 1024;
        digits.pop_back();
    }
    std::uint64_t v = 0;
    if (!ReadWhole(digits, v)) return Fail(std::string("expected a number for ") + what + ", found \"" + token + "\"");
    // Testing v first keeps the product below 2^62, so the multiplication cannot wrap. "4095M"
    // passes, while "4G" is exactly 2^32, one more than a DWORD holds, and is refused.
    if (v > 0xFFFFFFFFull || v * scale > 0xFFFFFFFFull) return Fail(std::string(what) + " is larger than 4 GB");
    out = static_cast<DWORD>(v * scale);
    return true;
}

// The words are matched exactly, so "Yes" or "TRUE" is an error.
bool Parser::YesNo(const std::string& token, bool& out, const char* what) {
    if (token == "yes" || token == "1" || token == "true") {
        out = true;
        return true;
    }
    if (token == "no" || token == "0" || token == "false") {
        out = false;
        return true;
    }
    return Fail(std::string("expected yes or no for ") + what + ", found \"" + token + "\"");
}

bool Parser::Args(const std::vector<std::string>& t, size_t min, size_t max) {
    // t[0] is the key and does not count as a value. Line skips lines without tokens, so the
    // subtraction cannot go below zero.
    const size_t n = t.size() - 1;
    if (n < min || n > max) {
        if (min == max) return Fail("\"" + t[0] + "\" takes " + std::to_string(min) + " value" + (min == 1 ? "" : "s"));
        return Fail("\"" + t[0] + "\" takes " + std::to_string(min) + " to " + std::to_string(max) + " values");
    }
    return true;
}

// Returns false without calling Fail, so each caller must set its own message.
bool Parser::ParseGuid(const std::string& text, GUID& out) {
    // XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    std::string hex;
    for (char c : text)
        if (c != '-') {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            hex += c;
        }
    auto part = [&](size_t at, size_t len) { return std::strtoull(hex.substr(at, len).c_str(), nullptr, 16); };
    out.Data1 = static_cast<DWORD>(part(0, 8));
    out.Data2 = static_cast<WORD>(part(8, 4));
    out.Data3 = static_cast<WORD>(part(12, 4));
    for (int i = 0; i < 8; ++i) out.Data4[i] = static_cast<BYTE>(part(16 + 2 * i, 2));
    return true;
}

// There are three outcomes: false is an error already recorded, true with `handled` set means the
// line is done, and true with `handled` cleared means the key belongs to someone else. DriverKey
// and DeviceKey follow the same convention. Line tries this one first, so machine keys work inside
// driver and device sections too.
bool Parser::MachineKey(const std::vector<std::string>& t, bool& handled) {
    handled = true;
    const std::string& key = t[0];
    if (key == "desktop") {
        if (!Args(t, 3, 3)) return false;
        DWORD w, h, b;
        if (!Number(t[1], w, "desktop width", 1, kMaxDisplaySide) ||
            !Number(t[2], h, "desktop height", 1, kMaxDisplaySide) || !Depth(t[3], b, "desktop depth"))
            return false;
        m_.desktopWidth = w;
        m_.desktopHeight = h;
        m_.desktopBitsPerPixel = b;
        return true;
    }
    if (key == "refresh") return Args(t, 1, 1) && Number(t[1], m_.refreshRate, "refresh", 0, kMaxRefreshRate);
    if (key == "supersample") {
        DWORD n;
        if (!Args(t, 1, 1) || !Number(t[1], n, "supersample", 1, 4)) return false;
        // The range check has already limited n to 1 to 4, so 3 is the only value left to refuse.
        if (n == 3) return Fail("supersample must be 1, 2 or 4");
        m_.supersample = n;
        return true;
    }
    if (key == "windows") {
        if (!Args(t, 3, 4)) return false;
        if (!Number(t[1], m_.windowsMajor, "the major version") ||
            !Number(t[2], m_.windowsMinor, "the minor version") || !Number(t[3], m_.windowsPlatform, "platform", 0, 2))
            return false;
        // Five tokens are the key and four values. The optional fourth is stored as a registry
        // DWORD, the same entry a "registry dword" line with that path and name would set, so the
        // later of the two lines wins.
        if (t.size() == 5) {
            DWORD csd;
            if (!Number(t[4], csd, "CSDVersion")) return false;
            m_.registryDwords["System\\CurrentControlSet\\Control\\Windows|CSDVersion"] = csd;
        }
        return true;
    }
    if (key == "build") return Args(t, 1, 1) && Number(t[1], m_.windowsBuild, "the build number");
    if (key == "renderer") {
        if (!Args(t, 1, 1)) return false;
        if (t[1] != "software" && t[1] != "opengl" && t[1] != "auto")
            return Fail("renderer: \"" + t[1] + "\" is neither software, opengl nor auto");
        m_.renderer = t[1];
        return true;
    }
    if (key == "servicepack") {
        if (!Args(t, 1, 1)) return false;
        m_.servicePackText = t[1];
        return true;
    }
    if (key == "registry") {
        if (!Args(t, 4, 4)) return false;
        // Joins key path and value name in the "PATH|Name" form the registry maps use. A repeated
        // line of the same type replaces the earlier value.
        const std::string name = t[2] + "|" + t[3];
        if (t[1] == "string") {
            m_.registryStrings[name] = t[4];
            return true;
        }
        if (t[1] == "dword") {
            DWORD v;
            if (!Number(t[4], v, "the registry value")) return false;
            m_.registryDwords[name] = v;
            return true;
        }
        return Fail("registry values are \"string\" or \"dword\", found \"" + t[1] + "\"");
    }
    handled = false;
    return true;
}

// Ends the open driver section, if there is one, and fills in what the file left out. After
// "nomodes" the mode list is empty but counts as given, so it stays empty.
void Parser::CloseDriver() {
    if (!driver_) return;
    if (!modesGiven_) driver_->modes = DefaultModes();
    if (!devicesGiven_) driver_->devices = DefaultDevices(true);
    device_ = nullptr;
    driver_ = nullptr;
}

bool Parser::DriverLine(const std::vector<std::string>& t) {
    // Must come before the push_back below: it still writes through driver_, which the growing
    // vector may invalidate, and it needs the flags of the previous section.
    CloseDriver();
    if (t.size() < 3) return Fail("\"driver\" takes a description and a name");
    const bool first = !anyDriver_;
    anyDriver_ = true;
    Driver d;
    d.description = t[1];
    d.name = t[2];
    d.hasGuid = !first;
    // The index is the number of drivers already stored, so the second driver in the file gets the
    // GUID for index 1. The first driver gets none unless an option says so.
    if (d.hasGuid) d.guid = GeneratedGuid(m_.drivers.size());
    d.caps = DriverCaps(first, true);
    d.videoMemory = 32 * kMegabyte;
    d.agpMemory = 64 * kMegabyte;
    for (size_t i = 3; i < t.size(); ++i) {
        const std::string& opt = t[i];
        // Tested before the general prefix, because "guid=primary" also begins with "guid=" and
        // would be refused as a malformed GUID. Options are applied from left to right, so the
        // last one decides.
        if (opt == "guid=primary") {
            d.hasGuid = false;
        } else if (opt.rfind("guid=", 0) == 0) {
            d.hasGuid = true;
            if (!ParseGuid(opt.substr(5), d.guid))
                return Fail("bad GUID \"" + opt.substr(5) + "\" (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)");
        } else {
            return Fail("unknown driver option \"" + opt + "\"");
        }
    }
    m_.drivers.push_back(d);
    // Taken from the stored element, not from `d`: later lines have to change the copy inside the
    // machine.
    driver_ = &m_.drivers.back();
    modesGiven_ = false;
    devicesGiven_ = false;
    device_ = nullptr;
    return true;
}

// Line calls this only with an open driver section, so driver_ is not null here.
bool Parser::DriverKey(const std::vector<std::string>& t, bool& handled) {
    handled = true;
    const std::string& key = t[0];
    if (key == "mode") {
        if (!Args(t, 3, 3)) return false;
        DisplayMode mode;
        if (!Number(t[1], mode.width, "mode width", 1, kMaxDisplaySide) ||
            !Number(t[2], mode.height, "mode height", 1, kMaxDisplaySide) ||
            !Depth(t[3], mode.bitsPerPixel, "mode depth"))
            return false;
        // The first mode line replaces the list and later ones add to it. A "mode" after "nomodes"
        // starts again from the empty list, while a "nomodes" after some modes removes them.
        if (!modesGiven_) driver_->modes.clear();
        modesGiven_ = true;
        driver_->modes.push_back(mode);
        return true;
    }
    if (key == "nomodes") {
        if (!Args(t, 0, 0)) return false;
        driver_->modes.clear();
        modesGiven_ = true;
        return true;
    }
    if (key == "videomemory") return Args(t, 1, 1) && Size(t[1], driver_->videoMemory, "video memory");
    if (key == "depthmemory") return Args(t, 1, 1) && Size(t[1], driver_->separateDepthMemory, "depth memory");
    if (key == "agpmemory") return Args(t, 1, 1) && Size(t[1], driver_->agpMemory, "AGP memory");
    if (key == "windowed" || key == "novsyncflip") {
        bool on;
        if (!Args(t, 1, 1) || !YesNo(t[1], on, key.c_str())) return false;
        const DWORD bit = key == "windowed" ? DDCAPS2_CANRENDERWINDOWED : DDCAPS2_FLIPNOVSYNC;
        // Sets or clears just this bit and keeps the other dwCaps2 bits the driver began with.
        driver_->caps.dwCaps2 = on ? (driver_->caps.dwCaps2 | bit) : (driver_->caps.dwCaps2 & ~bit);
        return true;
    }
    handled = false;
    return true;
}

bool Parser::DeviceLine(const std::vector<std::string>& t) {
    if (t.size() < 3) return Fail("\"device\" takes a name and a kind (rgb, hal, tnl or ref)");
    DeviceKind kind;
    if (t[2] == "rgb")
        kind = DeviceKind::Rgb;
    else if (t[2] == "hal")
        kind = DeviceKind::Hal;
    else if (t[2] == "tnl")
        kind = DeviceKind::TnlHal;
    else if (t[2] == "ref")
        kind = DeviceKind::Ref;
    else
        return Fail("unknown device kind \"" + t[2] + "\" (rgb, hal, tnl or ref)");
    // Bump mapping defaults to on for hal and tnl and to off for rgb and ref; a "bump=" option
    // overrides that. The options are read before the device is built because DefaultDevice needs
    // the final choice.
    bool bump = kind == DeviceKind::Hal || kind == DeviceKind::TnlHal;
    GUID guid{};
    bool ownGuid = false;
    for (size_t i = 3; i < t.size(); ++i) {
        const std::string& opt = t[i];
        if (opt.rfind("bump=", 0) == 0) {
            if (!YesNo(opt.substr(5), bump, "bump")) return false;
        } else if (opt.rfind("guid=", 0) == 0) {
            if (!ParseGuid(opt.substr(5), guid)) return Fail("bad GUID \"" + opt.substr(5) + "\"");
            ownGuid = true;
        } else {
            return Fail("unknown device option \"" + opt + "\"");
        }
    }
    DeviceDescription d = DefaultDevice(kind, bump, true);
    d.name = t[1];
    // The GUID supplied by DefaultDevice stays unless the line gave one, which is why a flag is
    // kept besides the value.
    if (ownGuid) d.caps.deviceGUID = guid;
    // The first device line of a driver empties its list and later ones append, so the devices
    // keep the order of the file.
    if (!devicesGiven_) driver_->devices.clear();
    devicesGiven_ = true;
    driver_->devices.push_back(d);
    // Any earlier device pointer may be stale after the push_back, so it is taken again from the
    // stored element.
    device_ = &driver_->devices.back();
    depthGiven_ = false;
    return true;
}

// Requires an open device section, which Line checks. Each key changes that device only.
bool Parser::DeviceKey(const std::vector<std::string>& t, bool& handled) {
    handled = true;
    const std::string& key = t[0];
    if (key == "description") {
        if (!Args(t, 1, 1)) return false;
        device_->description = t[1];
        return true;
    }
    if (key == "depthformat") {
        if (!Args(t, 1, 2)) return false;
        DWORD depth, stencil = 0;
        if (!Number(t[1], depth, "depth bits", 1, 32)) return false;
        if (t.size() == 3 && !Number(t[2], stencil, "stencil bits", 0, 31)) return false;
        // The file gives the depth bits without the stencil, while the stored record wants the
        // sum: "24 8" becomes 32 bits with 8 of stencil, and "15 1" becomes 16 with 1.
        const DWORD total = depth + stencil;  // both small: no wrap
        if (total != 16 && total != 24 && total != 32)
            return Fail("depth and stencil bits must add up to 16, 24 or 32");
        // As with modes, the first line replaces the device's initial formats and the following
        // ones add to them in file order.
        if (!depthGiven_) device_->depthFormats.clear();
        depthGiven_ = true;
        device_->depthFormats.push_back({total, stencil});
        return true;
    }
    if (key == "nodepthformats") {
        if (!Args(t, 0, 0)) return false;
        device_->depthFormats.clear();
        depthGiven_ = true;
        return true;
    }
    if (key == "textureformats") {
        if (t.size() < 2) return Fail("\"textureformats\" takes \"default\", \"none\" or format names");
        // Reads the device's own capability bit, which limits only "default": a bump format named
        // explicitly is added whether the bit is set or not.
        const bool bump = (device_->caps.dwTextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP) != 0;
        // Each "textureformats" line replaces the whole list, unlike "depthformat" lines, which
        // accumulate. "none" adds nothing, so alone it leaves the list empty.
        device_->textureFormats.clear();
        for (size_t i = 1; i < t.size(); ++i) {
            if (t[i] == "none") continue;
            if (t[i] == "default") {
                for (const std::string& name : TextureFormatNames()) {
                    DDPIXELFORMAT p;
                    TextureFormatByName(name, p);
                    if (!IsBumpFormat(p) || bump) device_->textureFormats.push_back(p);
                }
                continue;
            }
            DDPIXELFORMAT p;
            if (!TextureFormatByName(t[i], p)) return Fail("unknown texture format \"" + t[i] + "\"");
            device_->textureFormats.push_back(p);
        }
        return true;
    }
    if (key == "renderdepths") {
        if (!Args(t, 1, 3)) return false;
        // Starts from zero, so the line replaces the earlier depths: "16 32" leaves DDBD_16 and
        // DDBD_32 set and DDBD_24 clear. Naming a depth twice changes nothing.
        DWORD flags = 0;
        for (size_t i = 1; i < t.size(); ++i) {
            DWORD b;
            if (!Number(t[i], b, "a render depth")) return false;
            if (b == 16)
                flags |= DDBD_16;
            else if (b == 24)
                flags |= DDBD_24;
            else if (b == 32)
                flags |= DDBD_32;
            else
                return Fail("render depths are 16, 24 or 32");
        }
        device_->caps.dwDeviceRenderBitDepth = flags;
        return true;
    }
    if (key == "texturesize") {
        if (!Args(t, 2, 2)) return false;
        DWORD lo, hi;
        if (!Number(t[1], lo, "smallest texture size", 1, kMaxTextureSide) ||
            !Number(t[2], hi, "largest texture size", 1, kMaxTextureSide))
            return false;
        // Equal bounds are allowed and describe a device with a single texture size. Both bounds
        // then apply to width and height alike.
        if (lo > hi) return Fail("texture sizes must be 1 <= smallest <= largest");
        device_->caps.dwMinTextureWidth = device_->caps.dwMinTextureHeight = lo;
        device_->caps.dwMaxTextureWidth = device_->caps.dwMaxTextureHeight = hi;
        return true;
    }
    handled = false;
    return true;
}

// Offers a line to the machine keys, then to the section openers, then to the open device and last
// to the open driver. A driver key such as "videomemory" may therefore still follow a device line.
// Empty and comment lines succeed without effect.
bool Parser::Line(int number, const std::string& text) {
    line_ = number;
    std::vector<std::string> t;
    if (!Tokenize(text, t)) return false;
    if (t.empty()) return true;
    bool handled = false;
    if (!MachineKey(t, handled)) return false;
    if (handled) return true;
    if (t[0] == "driver") return DriverLine(t);
    if (t[0] == "device") {
        if (!driver_) return Fail("\"device\" outside a driver section");
        return DeviceLine(t);
    }
    if (driver_ && device_) {
        if (!DeviceKey(t, handled)) return false;
        if (handled) return true;
    }
    if (driver_) {
        if (!DriverKey(t, handled)) return false;
        if (handled) return true;
    }
    // Reached only when nothing took the key. These two lists exist for the clearer message, so a
    // key added to DriverKey or DeviceKey belongs here as well; otherwise, used outside its
    // section, it is reported as unknown.
    static const char* const driverKeys[] = {"mode",      "nomodes",  "videomemory", "depthmemory",
                                             "agpmemory", "windowed", "novsyncflip"};
    for (const char* k : driverKeys)
        if (t[0] == k) return Fail("\"" + t[0] + "\" outside a driver section");
    static const char* const deviceKeys[] = {"description",    "depthformat",  "nodepthformats",
                                             "textureformats", "renderdepths", "texturesize"};
    for (const char* k : deviceKeys)
        if (t[0] == k) return Fail("\"" + t[0] + "\" outside a device section");
    return Fail("unknown key \"" + t[0] + "\"");
}

// Closes the last section, which no further driver line would do, and adds the default driver when
// the file named none. Settling comes last so that it sees the devices filled in by these steps as
// well.
bool Parser::Finish() {
    CloseDriver();
    if (!anyDriver_) m_.drivers.push_back(DefaultDriver());
    for (Driver& d : m_.drivers) SettleDevices(d);
    return true;
}

}  // namespace

bool ParseMachine(const std::string& text, const std::string& fileName, Machine& out, std::string& error) {
    // Starting from the default machine gives each key the file omits its built-in value. The
    // drivers are cleared so that those in the file replace the built-in one instead of joining
    // it.
    Machine m = DefaultMachine();
    m.source = fileName;
    m.drivers.clear();
    Parser parser(fileName, m);
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // std::getline splits at the newline only, so a file with Windows line ends leaves a
        // carriage return on each line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!parser.Line(number, line)) {
            // The partly filled `m` is dropped here, and `out` keeps what it held before the call.
            error = parser.Error();
            return false;
        }
    }
    // Has to run before the move, because the parser works on `m` by reference. Its result needs
    // no check: Finish has no failing path.
    parser.Finish();
    out = std::move(m);
    return true;
}

}  // namespace host
