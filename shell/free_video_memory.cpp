// The drivers' free video memory, measured.
#include "shell/free_video_memory.h"

#include "shell/video_memory_queries.h"

namespace {
constexpr DWORD kMemoryReserve = 0x8000;  // kept back from each free figure
}  // namespace

FreeVideoMemory d3dfeFreeMemory;

void D3DFEMeasureDriverMemory(int driver, IDirectDraw7* directDraw) {
    // An index outside the table is ignored before anything is measured.
    if (driver < 0 || driver >= D3DFE_MAX_DRIVERS) return;
    DWORD primary = D3DFEFreeVideoMemoryInfo(directDraw, DDSCAPS_PRIMARYSURFACE);
    if (primary == 0) primary = D3DFEFreeVideoMemoryInfo(directDraw, DDSCAPS_OFFSCREENPLAIN);
    DWORD depth = D3DFEFreeVideoMemoryInfo(directDraw, DDSCAPS_ZBUFFER);
    if (depth == 0) depth = primary;
    // At or below the reserve a figure is kept whole, as the unsigned subtraction would wrap.
    if (primary > kMemoryReserve) primary -= kMemoryReserve;
    if (depth > kMemoryReserve) depth -= kMemoryReserve;
    // The whole record is replaced at once; equal figures, as after the fallback above, count as
    // one pool.
    d3dfeFreeMemory.drivers[driver] = DriverFreeMemory{primary, depth, primary == depth};
}

void D3DFEFreeMemoryLoaded() { d3dfeFreeMemory = {}; }
