// The keys the program reads, one row each: the one place a key is named and described. The keys window
// (H) shows the rows' window lines, and the help, the README's and the manual page's key lists (checked
// by a test) name every row.
#pragma once

#include <span>
#include <string>

struct SceneKey {
    const char* keys;  // as the help, the README and the manual page name them: "Up, Down"
    const char* does;  // what they do, as the help says it
    const char* line;  // the keys window's line; empty when the window does not list them
};

inline constexpr SceneKey kSceneKeys[] = {
    {"H", "show or hide the controls window (the keys and the frame rate)", "H: show or hide these windows"},
    {"Space", "manual or automatic rolling", "Space: manual or automatic rolling"},
    {"Up, Down", "roll the wheel forward or back (manual rolling)", "Up, Down: roll the wheel (manual)"},
    {"Left, Right", "steer the wheel", "Left, Right: steer the wheel"},
    {"A with Left, Right", "turn the light (seen after the next set-up: a resize or a mode change)",
     "A with Left, Right: turn the light"},
    {"Return", "put the wheel and the light back", "Return: put wheel and light back"},
    {"F1, F2", "previous or next information page", "F1, F2: information pages"},
    {"F3", "show or hide the information window", "F3: show or hide the information"},
    {"Tab", "write the mode and the frame rate to standard error", "Tab: frame rate on standard error"},
    {"F4, F5, F6", "vertical sync, depth buffer, clearing on or off", "F4, F5, F6: VSync, depth buffer, clear"},
    {"F12", "write a screen capture", "F12: screen capture"},
    {"Alt+Enter", "full screen or window", "Alt+Enter: full screen or window"},
    {"Alt, F10", "the menu bar (File, Devices, Buffering, Modes); Alt and a letter opens a menu",
     "Alt, F10: the menus"},
    {"Escape, Alt+F4", "quit", "Escape: quit"},
};

// The keys window's text: the window lines, one a line.
inline std::string SceneKeysWindowText() {
    std::string text;
    for (const SceneKey& key : kSceneKeys) {
        if (!*key.line) continue;
        if (!text.empty()) text += '\n';
        text += key.line;
    }
    return text;
}
