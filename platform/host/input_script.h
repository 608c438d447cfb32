// Input scripts: one event a line, addressed by presented-frame number, read from the file named by
// TORLITH_INPUT. This file only parses; platform/win32 turns the events into window messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class InputEventKind {
    Key,      // press and release
    Down,     // hold
    Up,       // release a held key
    Alt,      // press and release with Alt held
    Command,  // a menu pick
    Size,     // the user drags the client area to a size
    Minimise,
    Restore,
    Activate,
    Deactivate,
    Close,
    Desktop,     // another program changes the desktop mode
    Lose,        // every surface of the display is lost
    Screenshot,  // write the main window's client area to a 24-bit BMP (for tests)
};

struct InputEvent {
    std::uint64_t frame = 0;
    InputEventKind kind = InputEventKind::Key;
    int virtualKey = 0;       // Key, Down, Up, Alt
    unsigned values[3] = {};  // Command: id; Size: w, h; Desktop: w, h, bpp
    std::string path;         // Screenshot
    int line = 0;             // line in the script, for messages
};

// Parses a whole script. Events come back ordered by frame; events of the same frame keep their order.
// On error returns false and sets `error` to "<fileName>:<line>: <what is wrong>".
bool ParseInputScript(const std::string& text, const std::string& fileName, std::vector<InputEvent>& out,
                      std::string& error);

// A virtual-key code from its name without the VK_ prefix ("F2", "SPACE", "RETURN", a letter or digit);
// case is ignored and a "VK_" prefix is accepted. Returns -1 for an unknown name.
int VirtualKeyByName(const std::string& name);

}  // namespace host
