// The screen: a picture in memory of the desktop's size and depth. The primary surface presents into it,
// GDI paints into it, and the presenters show it (headless: nothing; SDL2: a window). A full-screen flipping
// chain exchanges its buffers with it: while another buffer is the front, that buffer is what the screen shows
// (ReadRow reads it) and the desktop's own picture is one of the chain's back buffers.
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
    // Reads `count` pixels of row y from column x of the picture shown (the front buffer) as 0x00RRGGBB;
    // pixels off the desktop read as black, and an 8-bit desktop's indices as grey (no palette is known here).
    void ReadRow(LONG x, LONG y, int count, std::uint32_t* out) const;

    // The picture shown from now on: memory of the desktop's size and depth with that pitch, owned by the
    // caller until it shows another; null: the desktop's own picture (Bits). A mode change shows its own.
    void ShowFront(const BYTE* bits, LONG pitch);
    bool ShowsOwnPicture() const;
    bool Shows(const BYTE* bits) const;  // whether that memory is the picture shown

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
