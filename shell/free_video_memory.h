// The free video memory of each driver: measured when enumeration finds the driver and again at each
// set-up, as what other programs hold changes. It is the one figure of a driver that changes while the
// shell runs, so it lives here and the display tables stay as enumeration filled them.
#pragma once

#include "shell/display_tables.h"

struct DriverFreeMemory {
    DWORD primary = 0;         // for the frame buffers, less a reserve
    DWORD depth = 0;           // for a depth buffer, less a reserve
    bool sharedDepth = false;  // one pool holds both (the two figures are the same)
};

// Written only by D3DFEMeasureDriverMemory and the program-load reset (free_video_memory.cpp).
struct FreeVideoMemory {
    DriverFreeMemory drivers[D3DFE_MAX_DRIVERS] = {};
};
extern FreeVideoMemory d3dfeFreeMemory;

// Measures a driver's free primary and depth memory with the given object (enumeration and set-up).
void D3DFEMeasureDriverMemory(int driver, IDirectDraw7* directDraw);
// Program load: nothing measured.
void D3DFEFreeMemoryLoaded();
