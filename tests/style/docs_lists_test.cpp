// The README and the manual page name every option of the option tables and every key of the key table:
// an option or a key added to a table and not to them fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/d3dmarivo/front_door.h"
#include "scene/scene_keys.h"
#include "shell/option_table.h"

namespace {

// A file that cannot be opened records a failure but does not stop the test; the text then comes
// back empty, and the ASSERT on the manual's section ends the test.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line ends are dropped, and a final newline adds no empty line at the end.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A roff line as it reads: a font macro's arguments joined (quotes taken off), escapes undone.
std::string RoffText(const std::string& line) {
    std::string text = line;
    if (!text.empty() && text[0] == '.') {
        const std::size_t space = text.find(' ');
        // The macro's own name is cut off here; a macro without arguments reads as an empty line.
        const std::string arguments = space == std::string::npos ? "" : text.substr(space + 1);
        text.clear();
        // Spaces between arguments vanish and spaces inside quotes stay, as font macros such as
        // .BR set their arguments without a gap: .BR "a b" c reads "a bc".
        bool quoted = false;
        for (char c : arguments) {
            if (c == '"')
                quoted = !quoted;
            else if (c != ' ' || quoted)
                text += c;
        }
    }
    // The search starts again from the front after each replacement; it ends because each one
    // shortens the text by a character.
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
    return text;
}

// The lines of a manual page's section, as they read.
std::vector<std::string> ManSection(const std::string& page, const std::string& name) {
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : Lines(page)) {
        // Any section heading closes the section before it. The comparison is exact, so a heading
        // with quotes or trailing spaces would not open the section.
        if (line.rfind(".SH ", 0) == 0) {
            inside = line == ".SH " + name;
            continue;
        }
        if (inside) section.push_back(RoffText(line));
    }
    return section;
}

// A match inside a line is enough for options, since a value or a description may follow the name.
bool AnyHolds(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The whole line must match, so a key that merely turns up in a sentence does not count as its
// entry.
bool AnyIs(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line == text) return true;
    return false;
}

// The names of the front door's options, one by one.
std::vector<std::string> DoorNames() {
    std::vector<std::string> names;
    for (const entry::DoorOption& option : entry::DoorOptions()) {
        std::string all = option.names;
        // Cuts at each ", " and leaves the last name for the line after the loop: "-a, --all"
        // gives "-a" here and "--all" there.
        for (std::size_t comma; (comma = all.find(", ")) != std::string::npos; all.erase(0, comma + 2))
            names.push_back(all.substr(0, comma));
        names.push_back(all);
    }
    return names;
}

class DocsLists : public ::testing::Test {
protected:
    // TORLITH_SOURCE_DIR must be a string literal, as it is joined to the path at compile time.
    // GoogleTest builds a new fixture for each test, so both files are read again each time.
    const std::string readme = Read(TORLITH_SOURCE_DIR "/README.md");
    const std::string manual = Read(TORLITH_SOURCE_DIR "/packaging/d3dmarivo.6");
};

TEST_F(DocsLists, NameEveryOption) {
    const std::vector<std::string> options = ManSection(manual, "OPTIONS");
    // Stops at a missing heading or an unreadable page instead of reporting option after option.
    ASSERT_FALSE(options.empty());
    for (const ShellOption& option : D3DFEShellOptions()) {
        const std::string name = std::string("-") + option.name;
        // The closing backquote is left out, so a value may follow the name inside the code span.
        // The front door's names below must fill the span completely.
        EXPECT_NE(readme.find("`" + name), std::string::npos) << "README.md does not name " << name;
        EXPECT_TRUE(AnyHolds(options, name)) << "the manual page's OPTIONS do not name " << name;
    }
    for (const std::string& name : DoorNames()) {
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << "README.md does not name " << name;
        EXPECT_TRUE(AnyHolds(options, name)) << "the manual page's OPTIONS do not name " << name;
    }
}

TEST_F(DocsLists, NameEveryKey) {
    const std::vector<std::string> keys = ManSection(manual, "KEYS");
    ASSERT_FALSE(keys.empty());
    for (const SceneKey& key : kSceneKeys) {
        // The leading newline ties the match to the start of a line, so the keys must stand in the
        // first column of a table row, spelled as in kSceneKeys.
        EXPECT_NE(readme.find(std::string("\n| ") + key.keys + " |"), std::string::npos)
            << "README.md's controls have no row for " << key.keys;
        EXPECT_TRUE(AnyIs(keys, key.keys)) << "the manual page's KEYS have no entry for " << key.keys;
    }
}

}  // namespace
