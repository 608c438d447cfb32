/*
 * Fills a budget from the driver's figures and compares sizes against it in 64 bits, so the sum of
 * frames and depth cannot wrap; a size exactly equal to its pool still fits.
 */
#include "shell/video_memory_budget.h"

VideoMemoryBudget VideoMemoryBudget::Window(const DriverFreeMemory& free) {
    return {free.sharedDepth, free.primary, free.depth};
}

VideoMemoryBudget VideoMemoryBudget::FullScreen(const DriverFreeMemory& free, DWORD totalMemory,
                                                DWORD freeDepthMemory) {
    return {free.sharedDepth, totalMemory, freeDepthMemory};
}

VideoMemoryBudget::Shortage VideoMemoryBudget::Fit(std::uint64_t frameBytes, std::uint64_t depthBytes,
                                                   bool withDepth) const {
    if (sharedDepthMemory) {
        if (withDepth) return frameBytes + depthBytes > frameMemory ? Shortage::Depth : Shortage::None;
        return frameBytes > frameMemory ? Shortage::Frames : Shortage::None;
    }
    if (withDepth && depthBytes > depthMemory) return Shortage::Depth;
    return frameBytes > frameMemory ? Shortage::Frames : Shortage::None;
}

std::uint64_t VideoMemoryBudget::FrameRoom(std::uint64_t depthBytes, bool withDepth) const {
    if (!withDepth || !sharedDepthMemory) return frameMemory;
    // The test guards an unsigned subtraction: a 5 MB depth buffer in a 4 MB pool would otherwise
    // leave an enormous room instead of 0.
    return depthBytes > frameMemory ? 0 : frameMemory - depthBytes;
}
