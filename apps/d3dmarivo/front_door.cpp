/*
 * Sorts the arguments into the front door's own options and the line for WinMain, and checks the
 * environment against a table of accepted values. ReadArguments asks DoorOptionOf about each
 * argument; whatever it does not claim is appended to the command line and passed to
 * NoteShellArgument, which only adds notes and flags and never changes that line. Unknown names go
 * through ClosestOption, which compares them with the shell's own option table by edit distance.
 * Nothing is printed here: notes and messages are returned as text for the caller to write.
 */
#include "apps/d3dmarivo/front_door.h"

#include <strings.h>
#include <algorithm>
#include <array>
#include <cstring>

#include "shell/option_table.h"

namespace entry {

namespace {

// DoorOptionOf splits the names at exactly ", " and the help prints them unchanged, so the
// separator must stay as it is.
constexpr DoorOption kDoorOptions[] = {
    {"-q, --quiet", DoorAction::Quiet, "print only warnings and errors (also TORLITH_QUIET=1)"},
    {"-h, -?, --help", DoorAction::Help, "print this help and exit"},
    {"-V, --version", DoorAction::Version, "print the version and exit"},
};

// Upper case, because it is looked for in upper-cased arguments only.
constexpr const char* kCaptureDirKey = "CAPTURE_DIR=";

// Uses the shell's own splitter, so the notes are based on the same cuts. The views are copied
// into strings that do not depend on `text`.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    D3DFEForEachOptionToken(text, [&tokens](std::string_view token) { tokens.emplace_back(token); });
    return tokens;
}

bool Known(const std::string& upperToken) {
    for (const ShellOption& option : D3DFEShellOptions())
        if (D3DFEOptionMatches(option, upperToken)) return true;
    return false;
}

// The name after one or two dashes, upper case; empty for an argument without a dash.
std::string BareName(const std::string& arg) {
    // The size test makes arg[1] readable. A lone "-" and "--" both come out empty, so neither can
    // match an option.
    if (arg.size() < 2 || arg[0] != '-') return {};
    return D3DFEUpperCase(arg.substr(arg[1] == '-' ? 2 : 1));
}

// The front door's option an argument names, if any.
const DoorOption* DoorOptionOf(const std::string& arg) {
    const std::string bare = BareName(arg);
    if (bare.empty()) return nullptr;
    for (const DoorOption& option : kDoorOptions) {
        std::string_view names = option.names;
        while (!names.empty()) {
            const std::size_t comma = names.find(", ");
            const std::string_view name = names.substr(0, comma);
            // Both sides lose their dashes and case, so "-HELP" and "--help" both compare as HELP.
            if (BareName(std::string(name)) == bare) return &option;
            names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 2);
        }
    }
    return nullptr;
}

// Edit distance counting a swap of two neighbours as one edit.
std::size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i characters of `a` into the first j of `b`; row
    // and column 0 are pure deletions and insertions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Without this step WIDHT to WIDTH would cost two substitutions; with it the swapped
            // pair costs 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The folder of a -CAPTURE_DIR= argument as the user wrote it, without its quotes.
std::string WrittenFolder(const std::string& arg, const std::string& upperArg) {
    // The position found in the upper-case copy is used on the original to keep the user's case,
    // which relies on both having the same length.
    std::string wanted = arg.substr(upperArg.find(kCaptureDirKey) + std::strlen(kCaptureDirKey));
    if (wanted.size() >= 2 && wanted.front() == '"' && wanted.back() == '"')
        wanted = wanted.substr(1, wanted.size() - 2);
    return wanted;
}

// Options are split at spaces and '-', quotes or not, so a capture folder with either is cut short: say
// where the captures would really go.
void NoteCutFolder(const std::string& arg, const std::string& wanted, std::vector<std::string>& notes) {
    const std::size_t cut = wanted.find_first_of(" -");
    if (cut == std::string::npos) return;
    const char what = wanted[cut];
    // Mirrors what the shell keeps: my-shots is cut at index 2 and reported as "MY". Matching
    // outer quotes are already gone, so only an unpaired opening quote can be left to remove.
    std::string kept = D3DFEUpperCase(wanted.substr(0, cut));
    if (!kept.empty() && kept.front() == '"') kept.erase(0, 1);
    notes.push_back("d3dmarivo: " + arg + " is cut at the " + (what == ' ' ? "space" : "'-'") +
                    " (options are split at spaces and '-'), so captures go to \"" + kept +
                    "\"; run the program inside the folder instead");
}

void NoteUnknown(const std::string& arg, const std::vector<std::string>& tokens, std::vector<std::string>& notes) {
    for (const std::string& token : tokens) {
        const std::string upper = D3DFEUpperCase(token);
        if (Known(upper)) continue;
        // An argument that is a single token is shown as typed, dashes included; otherwise only
        // the unknown piece is named.
        const std::string shown = tokens.size() == 1 ? arg : token;
        std::string note = "d3dmarivo: unknown option " + shown + " ignored";
        const std::size_t equals = upper.find('=');
        const std::string suggestion = ClosestOption(upper.substr(0, equals));
        if (!suggestion.empty()) {
            std::string proposal = "-" + suggestion;
            // The user's value is carried over: -WIDHT=640 proposes -WIDTH=640, while -WIDHT alone
            // proposes -WIDTH=... to show that a value is needed.
            if (suggestion.back() == '=') proposal += equals == std::string::npos ? "..." : token.substr(equals + 1);
            note += " (did you mean " + proposal + "?)";
        } else {
            note += " (--help lists the options)";
        }
        notes.push_back(note);
    }
}

// What the shell will make of one argument, as far as the terminal needs it.
void NoteShellArgument(const std::string& arg, Arguments& result) {
    const std::string upper = D3DFEUpperCase(arg);
    // AUTOKILL must be the whole token, but AUTOKILL_TIME= counts anywhere inside one.
    for (const std::string& token : Tokens(upper))
        if (token == "AUTOKILL" || token.find("AUTOKILL_TIME=") != std::string::npos) result.autoKill = true;
    // The folder is taken from the whole argument, since tokens would already be cut. The return
    // below keeps the pieces after a cut from being reported as unknown options too.
    const std::size_t start = upper.find_first_not_of('-');
    if (start != std::string::npos && upper.compare(start, std::strlen(kCaptureDirKey), kCaptureDirKey) == 0) {
        const std::string folder = WrittenFolder(arg, upper);
        // The shell refuses an empty folder and keeps the one before.
        if (!folder.empty()) result.captureFolder = folder;
        NoteCutFolder(arg, folder, result.notes);
        return;
    }
    NoteUnknown(arg, Tokens(arg), result.notes);
}

}  // namespace

std::span<const DoorOption> DoorOptions() { return kDoorOptions; }

std::string ClosestOption(const std::string& name) {
    if (name.empty()) return {};
    std::string best;
    // One more than the edits allowed, because the test below is strict: names of up to 5 letters
    // allow 1 edit, 6 to 8 allow 2, 9 to 11 allow 3. On a tie the earlier table entry stays.
    std::size_t bestDistance = std::max<std::size_t>(1, name.size() / 3) + 1;
    for (const ShellOption& option : D3DFEShellOptions()) {
        std::string bare = option.name;
        if (bare.back() == '=') bare.pop_back();
        const std::size_t d = Distance(name, bare);
        if (d < bestDistance) {
            bestDistance = d;
            // Keeps the trailing '=', by which NoteUnknown tells that the option takes a value.
            best = option.name;
        }
    }
    return best;
}

Arguments ReadArguments(const std::vector<std::string>& args) {
    Arguments result;
    for (const std::string& arg : args) {
        if (const DoorOption* option = DoorOptionOf(arg)) {
            // Quiet is kept apart from the request, so it still counts beside --help or --version
            // and does not use up the first request.
            if (option->action == DoorAction::Quiet)
                result.quiet = true;
            else if (result.request == Request::Run)
                result.request = option->action == DoorAction::Help ? Request::Help : Request::Version;
            continue;
        }
        // Door options leave no gap: -WIDTH=640 -q -AUTOKILL becomes "-WIDTH=640 -AUTOKILL".
        if (!result.commandLine.empty()) result.commandLine += ' ';
        result.commandLine += arg;
        NoteShellArgument(arg, result);
    }
    return result;
}

namespace {
struct Variable {
    const char* name;
    std::array<const char*, 3> values;  // null after the last
    bool anyCase;
};
// Rows with two values get a null third entry, which ends the list for Choices and is skipped by
// CheckEnvironment. With anyCase, OK passes for TORLITH_MESSAGEBOX, while OpenGL is refused for
// TORLITH_RENDERER.
constexpr Variable kVariables[] = {
    {"TORLITH_PRESENTER", {"headless", "window"}, false},
    {"TORLITH_MESSAGEBOX", {"ok", "cancel"}, true},
    {"TORLITH_QUIET", {"1", "0"}, false},
    {"TORLITH_RENDERER", {"software", "opengl", "auto"}, false},
    {"TORLITH_SUPERSAMPLE", {"1", "2", "4"}, false},
};

// "a or b", "a, b or c".
std::string Choices(const std::array<const char*, 3>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size() && values[i]; ++i) {
        // The last value is at the array's end or before a null, so three values read "software,
        // opengl or auto" and two read "headless or window".
        const bool last = i + 1 == values.size() || !values[i + 1];
        text += (i == 0 ? "" : last ? " or " : ", ") + std::string(values[i]);
    }
    return text;
}
}  // namespace

std::string CheckEnvironment(const char* (*get)(const char* name)) {
    for (const Variable& v : kVariables) {
        const char* value = get(v.name);
        // An empty value counts as unset.
        if (!value || !*value) continue;
        bool understood = false;
        for (const char* allowed : v.values)
            understood = understood ||
                         (allowed && (v.anyCase ? strcasecmp(value, allowed) == 0 : std::strcmp(value, allowed) == 0));
        if (!understood)
            return std::string("d3dmarivo: ") + v.name + "=" + value + " is not understood: use " + Choices(v.values) +
                   " (or leave it unset)";
    }
    return {};
}

bool QuietFromEnvironment(const char* (*get)(const char* name)) {
    const char* value = get("TORLITH_QUIET");
    // Unset, empty and "0" all mean not quiet.
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace entry
