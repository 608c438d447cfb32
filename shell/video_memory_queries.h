// The driver's free and total video memory of a kind (DDSCAPS_PRIMARYSURFACE, DDSCAPS_ZBUFFER,
// DDSCAPS_TEXTURE ...), for the enumeration, the checks and the texture loader.
#pragma once

#include "platform/api/ddraw.h"

DWORD D3DFEFreeVideoMemoryInfo(IDirectDraw7* directDraw, DWORD caps);
DWORD D3DFETotalVideoMemoryInfo(IDirectDraw7* directDraw, DWORD caps);
