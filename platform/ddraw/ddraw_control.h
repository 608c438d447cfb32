// Controls and queries of the DirectDraw stand-in for the host (input scripts) and for tests.
#pragma once

#include "platform/api/ddraw.h"

namespace ddraw {

// Every video-memory surface and every primary surface made so far is lost (as after another program
// took the display): IsLost reports DDERR_SURFACELOST until Restore.
void LoseAllSurfaces();

// DirectDraw and Direct3D objects alive (DirectDraw objects, surfaces, palettes, clippers, Direct3D
// objects and devices). Zero once a program released everything it made.
long LiveObjectCount();

// Bytes of described video memory (local, depth and AGP pools of every driver) held by live surfaces.
DWORD VideoMemoryInUse();

}  // namespace ddraw
