// The screen: a picture in memory of the desktop's size and depth. The primary surface presents into it,
// GDI paints into it, and the presenters show it (headless: nothing; SDL2: a window).
#pragma once

#include <cstdint>

#include "platform/api/ddraw.h"

namespace host {

class Desktop {
public:
    static Desktop& Instance();

    DWORD Width() const;
    DWORD Height() const;
    DWORD BitsPerPixel() const;
    BYTE* Bits();
    LONG Pitch() const;
    DDPIXELFORMAT Format() const;  // 16: 565, 24: 888, 32: X888, 8: palettised
    // Reads `count` pixels of row y from column x as 0x00RRGGBB; pixels off the desktop read as black, and
    // an 8-bit desktop's indices as grey (no palette is known here).
    void ReadRow(LONG x, LONG y, int count, std::uint32_t* out) const;

    // A mode change (SetDisplayMode, RestoreDisplayMode, or another program as an input script says): a
    // new picture, black. Sizes are held to 1 ... kMaxDisplaySide a side. False (the mode in force stays)
    // when the address space cannot take the picture.
    bool SetMode(DWORD width, DWORD height, DWORD bitsPerPixel);
    // Bumped on every mode change: surfaces made before it are lost.
    std::uint64_t ModeGeneration() const;

    // Reset to the machine's desktop mode (start of program, tests).
    void Reset();

private:
    Desktop();
    struct Impl;
    Impl* impl_;
};

}  // namespace host
