/*
 * Sorts the program's arguments and checks its environment variables before WinMain runs.
 * ReadArguments takes each argument once: a help or version request sets the request and is
 * dropped, anything else is added to the command line unchanged. It is then examined the way the
 * shell would split it, and a piece that matches no option gets a note, with a suggestion from
 * ClosestOption when one is near. Notes only inform; they never alter the command line.
 * CheckEnvironment stands apart and reports a single bad value. Nothing is kept between calls.
 */
#include "platform/win32/entry/front_door.h"

#include <strings.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace entry {

namespace {

// The shell's options: the exact ones match a whole token, the keyed ones any token that contains the key.
constexpr std::array<const char*, 6> kExact = {"AUTOKILL",      "FULLSCREEN", "SECONDARY",
                                               "NOMEMORYCHECK", "RGBDEVICE",  "REFDEVICE"};
// The '=' belongs to the key, so a bare "WIDTH" is unknown. NoteUnknown also reads it off a
// suggestion to see that the option takes a value.
constexpr std::array<const char*, 9> kKeyed = {
    "BUFFER=", "DEPTH=", "STENCIL=", "WIDTH=", "HEIGHT=", "BPP=", "CAPTURE=", "CAPTURE_DIR=", "AUTOKILL_TIME="};

// Keeps the length, so a position found in the upper-case copy also holds in the original text;
// NoteCutFolder and NoteUnknown rely on that. The cast matters because toupper is undefined for
// negative char values.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The shell splits its command line at every space and every '-'.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '-') {
            // Empty pieces are dropped: "--WIDTH=640" gives the one token "WIDTH=640", and a lone
            // "-" gives none and so no note.
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) tokens.push_back(current);
    return tokens;
}

bool Known(const std::string& upperToken) {
    for (const char* option : kExact)
        if (upperToken == option) return true;
    for (const char* key : kKeyed)
        if (upperToken.find(key) != std::string::npos) return true;
    return false;
}

// Edit distance counting a swap of two neighbours as one edit.
std::size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b; the answer
    // is the last cell.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // "WIDHT" against "WIDTH" costs 1 here, where two substitutions would cost 2. The
            // tests on i and j keep the i - 2 and j - 2 indexes in range.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-help" || arg == "-h" || arg == "-H" || arg == "-?";
}

// Options are split at spaces and '-', quotes or not, so a capture folder with either is cut short: say
// where the captures would really go.
void NoteCutFolder(const std::string& arg, const std::string& upperArg, std::vector<std::string>& notes) {
    // The caller has already found the key in upperArg, so find cannot fail here.
    std::string wanted = arg.substr(upperArg.find("CAPTURE_DIR=") + std::strlen("CAPTURE_DIR="));
    if (wanted.size() >= 2 && wanted.front() == '"' && wanted.back() == '"')
        wanted = wanted.substr(1, wanted.size() - 2);
    const std::size_t cut = wanted.find_first_of(" -");
    if (cut == std::string::npos) return;
    const char what = wanted[cut];
    // For -CAPTURE_DIR=/tmp/my-shots the cut falls at the '-' and the note names "/TMP/MY". An
    // opening quote without its closing one is still there and is removed next.
    std::string kept = Upper(wanted.substr(0, cut));
    if (!kept.empty() && kept.front() == '"') kept.erase(0, 1);
    notes.push_back("d3dmarivo: " + arg + " is cut at the " + (what == ' ' ? "space" : "'-'") +
                    " (options are split at spaces and '-'), so captures go to \"" + kept +
                    "\"; run the program inside the folder instead");
}

// Adds one note per unknown token. An argument that is a single token is shown as typed, dashes
// included; otherwise only the piece at fault is shown.
void NoteUnknown(const std::string& arg, const std::vector<std::string>& tokens, std::vector<std::string>& notes) {
    for (const std::string& token : tokens) {
        const std::string upper = Upper(token);
        if (Known(upper)) continue;
        const std::string shown = tokens.size() == 1 ? arg : token;
        std::string note = "d3dmarivo: unknown option " + shown + " ignored";
        const std::size_t equals = upper.find('=');
        const std::string suggestion = ClosestOption(upper.substr(0, equals));
        if (!suggestion.empty()) {
            std::string proposal = "-" + suggestion;
            // "-WIDHT=640" becomes "-WIDTH=640", with the value in its original case; without a
            // value it becomes "-WIDTH=...". An option that takes no value is proposed alone.
            if (suggestion.back() == '=') proposal += equals == std::string::npos ? "..." : token.substr(equals + 1);
            note += " (did you mean " + proposal + "?)";
        } else {
            note += " (--help lists the options)";
        }
        notes.push_back(note);
    }
}

}  // namespace

std::string ClosestOption(const std::string& name) {
    if (name.empty()) return {};
    std::string best;
    // One more than the largest distance accepted, because the test below is strict: a 5-letter
    // name may differ by 1 edit, a 9-letter one by 3.
    std::size_t bestDistance = std::max<std::size_t>(1, name.size() / 3) + 1;
    auto consider = [&](const std::string& option) {
        std::string bare = option;
        if (!bare.empty() && bare.back() == '=') bare.pop_back();
        const std::size_t d = Distance(name, bare);
        // On a tie the earlier option stays: "REBDEVICE" is one edit from both device options and
        // yields RGBDEVICE.
        if (d < bestDistance) {
            bestDistance = d;
            best = option;
        }
    };
    for (const char* option : kExact) consider(option);
    for (const char* key : kKeyed) consider(key);
    return best;
}

Arguments ReadArguments(const std::vector<std::string>& args) {
    Arguments result;
    for (const std::string& arg : args) {
        if (IsHelp(arg)) {
            // The first request wins, so "--help --version" asks for help.
            if (result.request == Request::Run) result.request = Request::Help;
            continue;
        }
        if (arg == "--version") {
            if (result.request == Request::Run) result.request = Request::Version;
            continue;
        }
        if (!result.commandLine.empty()) result.commandLine += ' ';
        result.commandLine += arg;

        const std::string upper = Upper(arg);
        std::size_t start = upper.find_first_not_of('-');
        // 12 is the length of "CAPTURE_DIR=". Such an argument skips NoteUnknown, which would
        // otherwise report the rest of a cut path as unknown options.
        if (start != std::string::npos && upper.compare(start, 12, "CAPTURE_DIR=") == 0) {
            NoteCutFolder(arg, upper, result.notes);
            continue;
        }
        NoteUnknown(arg, Tokens(arg), result.notes);
    }
    return result;
}

std::string CheckEnvironment(const char* (*get)(const char* name)) {
    struct Variable {
        const char* name;
        std::array<const char*, 2> values;
        bool anyCase;
    };
    constexpr Variable kVariables[] = {
        {"TORLITH_PRESENTER", {"headless", "window"}, false},
        {"TORLITH_MESSAGEBOX", {"ok", "cancel"}, true},
    };
    for (const Variable& v : kVariables) {
        const char* value = get(v.name);
        // An empty value counts as unset. For the others the table decides on case: "OK" passes
        // for TORLITH_MESSAGEBOX, "Window" does not for TORLITH_PRESENTER.
        if (!value || !*value) continue;
        bool understood = false;
        for (const char* allowed : v.values)
            understood = understood || (v.anyCase ? strcasecmp(value, allowed) == 0 : std::strcmp(value, allowed) == 0);
        if (!understood)
            return std::string("d3dmarivo: ") + v.name + "=" + value + " is not understood: use " + v.values[0] +
                   " or " + v.values[1] + " (or leave it unset)";
    }
    return {};
}

}  // namespace entry
