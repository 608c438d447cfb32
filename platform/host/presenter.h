// What the DirectDraw stand-in tells the host after it changed the screen, and how it waits for the
// display. The headless presenter only counts; the window presenter shows the desktop picture.
#pragma once

#include <cstdint>

#include "platform/api/win32.h"

namespace host {

// The desktop picture changed because a frame was presented (a Flip, or a Blt to the primary surface).
// Counts presented frames: input scripts address their events by this count.
void NotifyPresented();
std::uint64_t PresentedFrames();

// Set by DirectDraw while a program holds the display exclusively in full screen: a window shows the whole
// desktop then.
void SetExclusiveFullScreen(bool on);
bool ExclusiveFullScreen();

// Blocks until the next vertical blank of the described display (machine refresh rate; 0 = no wait).
void WaitForVerticalBlank();

}  // namespace host
