#include "platform/host/input_script.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/host/machine.h"

namespace host {

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Decimal without sign, within [0, max].
bool ParseNumber(const std::string& word, std::uint64_t max, std::uint64_t& out) {
    if (word.empty() || word.size() > 19) return false;
    std::uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > max) return false;
    out = v;
    return true;
}

struct NamedKey {
    const char* name;
    int code;
};

constexpr NamedKey kKeys[] = {
    {"BACK", 0x08}, {"TAB", 0x09},    {"RETURN", 0x0D}, {"ENTER", 0x0D},  {"SHIFT", 0x10}, {"CONTROL", 0x11},
    {"MENU", 0x12}, {"ALT", 0x12},    {"PAUSE", 0x13},  {"ESCAPE", 0x1B}, {"SPACE", 0x20}, {"PRIOR", 0x21},
    {"NEXT", 0x22}, {"END", 0x23},    {"HOME", 0x24},   {"LEFT", 0x25},   {"UP", 0x26},    {"RIGHT", 0x27},
    {"DOWN", 0x28}, {"INSERT", 0x2D}, {"DELETE", 0x2E},
};

}  // namespace

int VirtualKeyByName(const std::string& name) {
    std::string n = Upper(name);
    if (n.rfind("VK_", 0) == 0) n = n.substr(3);
    if (n.size() == 1 && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= '0' && n[0] <= '9'))) return n[0];
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'F') {
        std::uint64_t f = 0;
        if (ParseNumber(n.substr(1), 24, f) && f >= 1) return 0x70 + static_cast<int>(f) - 1;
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
    auto fail = [&](const std::string& what) {
        error = fileName + ":" + std::to_string(lineNumber) + ": " + what;
        out.clear();
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::size_t hash = raw.find('#');
        if (hash != std::string::npos) raw.resize(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;

        InputEvent e;
        e.line = lineNumber;
        if (!ParseNumber(w[0], UINT64_MAX / 2, e.frame)) return fail("bad frame number \"" + w[0] + "\"");
        if (w.size() < 2) return fail("missing event after the frame number");
        const std::string verb = Upper(w[1]);
        const std::size_t args = w.size() - 2;
        auto wantArgs = [&](std::size_t n) { return args == n; };

        if (verb == "KEY" || verb == "DOWN" || verb == "UP" || verb == "ALT") {
            if (!wantArgs(1)) return fail(verb + " takes one key name");
            e.virtualKey = VirtualKeyByName(w[2]);
            if (e.virtualKey < 0) return fail("unknown key \"" + w[2] + "\"");
            e.kind = verb == "KEY"    ? InputEventKind::Key
                     : verb == "DOWN" ? InputEventKind::Down
                     : verb == "UP"   ? InputEventKind::Up
                                      : InputEventKind::Alt;
        } else if (verb == "COMMAND") {
            std::uint64_t id = 0;
            if (!wantArgs(1) || !ParseNumber(w[2], 0xFFFF, id)) return fail("command takes an identifier 0 to 65535");
            e.kind = InputEventKind::Command;
            e.values[0] = static_cast<unsigned>(id);
        } else if (verb == "SIZE") {
            std::uint64_t width = 0, height = 0;
            if (!wantArgs(2) || !ParseNumber(w[2], 32767, width) || !ParseNumber(w[3], 32767, height) || width == 0 ||
                height == 0)
                return fail("size takes a width and a height of 1 to 32767");
            e.kind = InputEventKind::Size;
            e.values[0] = static_cast<unsigned>(width);
            e.values[1] = static_cast<unsigned>(height);
        } else if (verb == "DESKTOP") {
            std::uint64_t width = 0, height = 0, bpp = 0;
            if (!wantArgs(3) || !ParseNumber(w[2], kMaxDisplaySide, width) ||
                !ParseNumber(w[3], kMaxDisplaySide, height) || !ParseNumber(w[4], 32, bpp) || width == 0 ||
                height == 0 || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
                return fail("desktop takes a width and a height of 1 to " + std::to_string(kMaxDisplaySide) +
                            " and a depth of 8, 16, 24 or 32");
            e.kind = InputEventKind::Desktop;
            e.values[0] = static_cast<unsigned>(width);
            e.values[1] = static_cast<unsigned>(height);
            e.values[2] = static_cast<unsigned>(bpp);
        } else if (verb == "SCREENSHOT") {
            if (args < 1) return fail("screenshot takes a file path");
            // The path is the rest of the line, spaces included.
            const std::size_t at = raw.find(w[2], raw.find(w[1]) + w[1].size());
            std::string path = raw.substr(at);
            while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
            e.kind = InputEventKind::Screenshot;
            e.path = path;
        } else {
            static const std::pair<const char*, InputEventKind> plain[] = {
                {"MINIMISE", InputEventKind::Minimise},
                {"MINIMIZE", InputEventKind::Minimise},
                {"RESTORE", InputEventKind::Restore},
                {"ACTIVATE", InputEventKind::Activate},
                {"DEACTIVATE", InputEventKind::Deactivate},
                {"CLOSE", InputEventKind::Close},
                {"LOSE", InputEventKind::Lose},
            };
            bool found = false;
            for (const auto& [name, kind] : plain)
                if (verb == name) {
                    if (!wantArgs(0)) return fail(std::string(w[1]) + " takes no arguments");
                    e.kind = kind;
                    found = true;
                }
            if (!found) return fail("unknown event \"" + w[1] + "\"");
        }
        out.push_back(std::move(e));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    return true;
}

}  // namespace host
