/*
 * Turns the text of an input script into a list of events sorted by frame. ParseInputScript cuts
 * each line's comment, splits the rest into words and hands them to ParseEvent, which reads the
 * frame number and picks a reader by the upper-cased verb. The readers share no state: each one
 * fills the InputEvent it is given, or leaves a reason in `why` and returns false, and
 * ParseInputScript puts the file name and line number in front of that reason. The first refused
 * line ends the parse with an empty list.
 */
#include "platform/host/input_script.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/api/win32.h"
#include "platform/host/machine.h"

namespace host {

namespace {

// The cast to unsigned char matters: std::toupper is undefined for the negative values a plain
// char can hold.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Decimal without sign, within [0, max].
bool ParseNumber(const std::string& word, std::uint64_t max, std::uint64_t& out) {
    // Nineteen digits make at most 9999999999999999999, which is below 2^64, so the sum cannot
    // wrap before it is compared with `max`. Leading zeros count towards the nineteen.
    if (word.empty() || word.size() > 19) return false;
    std::uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    // `out` is written on success only; a refused word leaves the caller's value as it was.
    if (v > max) return false;
    out = v;
    return true;
}

struct NamedKey {
    const char* name;
    int code;
};

constexpr NamedKey kKeys[] = {
    {"BACK", VK_BACK},       {"TAB", VK_TAB},     {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN}, {"SHIFT", VK_SHIFT},
    {"CONTROL", VK_CONTROL}, {"MENU", VK_MENU},   {"ALT", VK_MENU},      {"PAUSE", VK_PAUSE},  {"ESCAPE", VK_ESCAPE},
    {"SPACE", VK_SPACE},     {"PRIOR", VK_PRIOR}, {"NEXT", VK_NEXT},     {"END", VK_END},      {"HOME", VK_HOME},
    {"LEFT", VK_LEFT},       {"UP", VK_UP},       {"RIGHT", VK_RIGHT},   {"DOWN", VK_DOWN},    {"INSERT", VK_INSERT},
    {"DELETE", VK_DELETE},
};

// Each reader below takes the words after the frame number and the verb (`args`), fills the event, or
// leaves the reason it refuses the line in `why`.
bool Refuse(std::string& why, const std::string& reason) {
    why = reason;
    return false;
}

bool ParseKeyEvent(const std::string& verb, const std::vector<std::string>& args, InputEvent& e, std::string& why) {
    if (args.size() != 1) return Refuse(why, verb + " takes one key name");
    e.virtualKey = VirtualKeyByName(args[0]);
    if (e.virtualKey < 0) return Refuse(why, "unknown key \"" + args[0] + "\"");
    // The last case needs no test, because ParseEvent sends only KEY, DOWN, UP and ALT here.
    e.kind = verb == "KEY"    ? InputEventKind::Key
             : verb == "DOWN" ? InputEventKind::Down
             : verb == "UP"   ? InputEventKind::Up
                              : InputEventKind::Alt;
    return true;
}

bool ParseCommandEvent(const std::vector<std::string>& args, InputEvent& e, std::string& why) {
    std::uint64_t id = 0;
    // The count is tested first, so args[0] is read only when it exists. The limit of 0xFFFF keeps
    // the identifier within 16 bits.
    if (args.size() != 1 || !ParseNumber(args[0], 0xFFFF, id))
        return Refuse(why, "command takes an identifier 0 to 65535");
    e.kind = InputEventKind::Command;
    e.values[0] = static_cast<unsigned>(id);
    return true;
}

bool ParseSizeEvent(const std::vector<std::string>& args, InputEvent& e, std::string& why) {
    constexpr std::uint64_t kMaxWindowSide = 32767;
    std::uint64_t width = 0, height = 0;
    // ParseNumber has no lower bound, so a zero side passes it and has to be refused separately.
    if (args.size() != 2 || !ParseNumber(args[0], kMaxWindowSide, width) ||
        !ParseNumber(args[1], kMaxWindowSide, height) || width == 0 || height == 0)
        return Refuse(why, "size takes a width and a height of 1 to 32767");
    e.kind = InputEventKind::Size;
    e.values[0] = static_cast<unsigned>(width);
    e.values[1] = static_cast<unsigned>(height);
    return true;
}

bool ParseDesktopEvent(const std::vector<std::string>& args, InputEvent& e, std::string& why) {
    std::uint64_t width = 0, height = 0, bpp = 0;
    // ParseNumber only caps the depth at 32; the list of four depths then refuses values in
    // between, such as 15 or 0.
    if (args.size() != 3 || !ParseNumber(args[0], kMaxDisplaySide, width) ||
        !ParseNumber(args[1], kMaxDisplaySide, height) || !ParseNumber(args[2], 32, bpp) || width == 0 || height == 0 ||
        (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return Refuse(why, "desktop takes a width and a height of 1 to " + std::to_string(kMaxDisplaySide) +
                               " and a depth of 8, 16, 24 or 32");
    e.kind = InputEventKind::Desktop;
    e.values[0] = static_cast<unsigned>(width);
    e.values[1] = static_cast<unsigned>(height);
    e.values[2] = static_cast<unsigned>(bpp);
    return true;
}

// The path is the rest of the line, spaces included.
bool ParseScreenshotEvent(const std::string& raw, const std::vector<std::string>& w, InputEvent& e, std::string& why) {
    if (w.size() < 3) return Refuse(why, "screenshot takes a file path");
    // The search starts behind the verb, since the path's first word may also occur earlier in the
    // line. In "5 screenshot 5 a.bmp" the verb ends at offset 12, the next "5" is found at 13 and
    // the path becomes "5 a.bmp". As comments are cut before this point, a path cannot contain
    // '#'.
    const std::size_t at = raw.find(w[2], raw.find(w[1]) + w[1].size());
    std::string path = raw.substr(at);
    while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
    e.kind = InputEventKind::Screenshot;
    e.path = path;
    return true;
}

// Events without arguments; `written`: the verb as the script spells it.
bool ParsePlainEvent(const std::string& verb, const std::string& written, const std::vector<std::string>& args,
                     InputEvent& e, std::string& why) {
    static const std::pair<const char*, InputEventKind> plain[] = {
        {"MINIMISE", InputEventKind::Minimise},
        {"MINIMIZE", InputEventKind::Minimise},
        {"RESTORE", InputEventKind::Restore},
        {"ACTIVATE", InputEventKind::Activate},
        {"DEACTIVATE", InputEventKind::Deactivate},
        {"CLOSE", InputEventKind::Close},
        {"LOSE", InputEventKind::Lose},
    };
    for (const auto& [name, kind] : plain)
        if (verb == name) {
            // Messages use `written` so that the user sees the verb as typed, not its upper-case
            // form.
            if (!args.empty()) return Refuse(why, written + " takes no arguments");
            e.kind = kind;
            return true;
        }
    return Refuse(why, "unknown event \"" + written + "\"");
}

// One line of words `w` (comment removed; `raw` keeps the spacing for a path).
bool ParseEvent(const std::string& raw, const std::vector<std::string>& w, InputEvent& e, std::string& why) {
    // w[0] exists because ParseInputScript skips lines without words.
    if (!ParseNumber(w[0], UINT64_MAX / 2, e.frame)) return Refuse(why, "bad frame number \"" + w[0] + "\"");
    if (w.size() < 2) return Refuse(why, "missing event after the frame number");
    const std::string verb = Upper(w[1]);
    // The size check above guarantees two words, so begin() + 2 is at most end() and `args` may be
    // empty.
    const std::vector<std::string> args(w.begin() + 2, w.end());
    if (verb == "KEY" || verb == "DOWN" || verb == "UP" || verb == "ALT") return ParseKeyEvent(verb, args, e, why);
    if (verb == "COMMAND") return ParseCommandEvent(args, e, why);
    if (verb == "SIZE") return ParseSizeEvent(args, e, why);
    if (verb == "DESKTOP") return ParseDesktopEvent(args, e, why);
    if (verb == "SCREENSHOT") return ParseScreenshotEvent(raw, w, e, why);
    return ParsePlainEvent(verb, w[1], args, e, why);
}

}  // namespace

int VirtualKeyByName(const std::string& name) {
    std::string n = Upper(name);
    // The prefix is removed after upper-casing, so "vk_f2" becomes "F2" and passes through the
    // same tests as a bare name.
    if (n.rfind("VK_", 0) == 0) n = n.substr(3);
    // Windows gives letters and digits virtual-key codes equal to their ASCII codes, so "a"
    // returns 65.
    if (n.size() == 1 && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= '0' && n[0] <= '9'))) return n[0];
    // F1 to F24 have consecutive codes: "F12" gives VK_F1 + 11. A single "F" was already taken as
    // the letter, while "F0" and "F25" fail here, match nothing in the table and end as -1.
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'F') {
        std::uint64_t f = 0;
        if (ParseNumber(n.substr(1), 24, f) && f >= 1) return VK_F1 + static_cast<int>(f) - 1;
    }
    for (const NamedKey& k : kKeys)
        if (n == k.name) return k.code;
    return -1;
}

bool ParseInputScript(const std::string& text, const std::string& fileName, std::vector<InputEvent>& out,
                      std::string& error) {
    out.clear();
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines are counted too, so that the number in a message matches the
        // line in an editor.
        ++lineNumber;
        const std::size_t hash = raw.find('#');
        if (hash != std::string::npos) raw.resize(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;

        InputEvent e;
        e.line = lineNumber;
        std::string why;
        if (!ParseEvent(raw, w, e, why)) {
            error = fileName + ":" + std::to_string(lineNumber) + ": " + why;
            // Events read before the bad line are dropped, so the caller gets a whole script or
            // none of it.
            out.clear();
            return false;
        }
        out.push_back(std::move(e));
    }
    // Lines may stand in any frame order in the script. The sort must be stable: with "10 down A",
    // "5 key B", "10 up A" the key B comes first, and an unstable sort could then put the release
    // of A before its press.
    std::stable_sort(out.begin(), out.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    return true;
}

}  // namespace host
