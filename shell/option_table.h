// The shell's command-line options, one row each: the one place an option is named, described and given
// its effect. The shell's parser, the application's line, the front door's unknown-option check and
// suggestions, --help, and the check of the README and the manual page all read this table.
#pragma once

#include <cctype>
#include <span>
#include <string>
#include <string_view>

enum class OptionForm {
    Exact,  // the whole token is the name
    Keyed,  // the name (ending with '=') stands anywhere in the token, the value after it
};

struct ShellOption {
    const char* name;  // upper case; a keyed option's name ends with '='
    OptionForm form;
    bool removed;  // taken out of the command line the application receives
    // What it sets, given the whole upper-cased token it was found in.
    void (*apply)(const char* token);
    const char* value;  // the value as the help writes it ("<pixels>", "16|24|32"); empty for an exact option
    const char* help;   // its help line
};

std::span<const ShellOption> D3DFEShellOptions();

// Whether an upper-cased token names the option (an exact name whole, a key anywhere in it).
bool D3DFEOptionMatches(const ShellOption& option, std::string_view token);
// What a removed option takes out of the application's line for a token it matches: "-" and the name, and
// a key's value as the shell read it.
std::string D3DFEOptionRemoval(const ShellOption& option, const char* token);

// The command line is split at every space and every '-', quoted or not; `visit` gets each non-empty token.
inline bool D3DFEIsOptionSeparator(char c) { return c == ' ' || c == '-'; }
template <typename Visit>
void D3DFEForEachOptionToken(std::string_view line, Visit visit) {
    std::size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && D3DFEIsOptionSeparator(line[p])) ++p;
        const std::size_t start = p;
        while (p < line.size() && !D3DFEIsOptionSeparator(line[p])) ++p;
        if (p > start) visit(line.substr(start, p - start));
    }
}

// Options are read without regard to case: the shell upper-cases its command line first.
inline std::string D3DFEUpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}
