// The one home of the "does it fit in video memory" arithmetic of the checks, the menus and the window
// sizing. Sizes are in bytes, (product of the factors) / 8, counted in 64 bits: a large desktop or mode at 32
// bits a pixel is past what 32 bits can count, and a wrapped size would look small and fit.
#pragma once

#include <cstdint>

#include "shell/free_video_memory.h"

struct VideoMemoryBudget {
    bool sharedDepthMemory = false;  // one pool holds the frame buffers and the depth buffer
    DWORD frameMemory = 0;           // the pool of the frame buffers (and of a shared depth buffer)
    DWORD depthMemory = 0;           // the separate depth pool

    // A window: the driver's free primary memory, beside its free depth memory.
    static VideoMemoryBudget Window(const DriverFreeMemory& free);
    // Full screen: the driver's total video memory, beside the given free depth memory.
    static VideoMemoryBudget FullScreen(const DriverFreeMemory& free, DWORD totalMemory, DWORD freeDepthMemory);

    static std::uint64_t Bytes(DWORD bitsPerPixel, DWORD width, DWORD height, DWORD count = 1) {
        return (std::uint64_t{bitsPerPixel} * width * height * count) >> 3;
    }
    // The full-screen frame buffers of a mode. With separate depth memory they are counted at the desktop's
    // depth, not the mode's: that is the full-screen check's own rule (the menus count the mode's depth, as
    // does this with one shared pool), kept so the check accepts and refuses what it always has.
    std::uint64_t FullScreenFrames(DWORD width, DWORD height, DWORD modeBits, DWORD buffering,
                                   DWORD desktopBits) const {
        return Bytes(sharedDepthMemory ? modeBits : desktopBits, width, height, buffering);
    }

    enum class Shortage { None, Depth, Frames };
    // Shared pool: frames and depth together (a shortage with the depth buffer counts against the depth
    // buffer). Separate pools: the depth buffer in its pool first, then the frames in theirs.
    Shortage Fit(std::uint64_t frameBytes, std::uint64_t depthBytes, bool withDepth) const;
    // The frame memory left beside a depth buffer that shares its pool (0 when the depth buffer alone
    // does not fit).
    std::uint64_t FrameRoom(std::uint64_t depthBytes, bool withDepth) const;
};
