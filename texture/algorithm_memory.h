// Working memory of the picture algorithms. Every buffer they need goes through here, so a test can
// make any one allocation fail and check that the failure is reported instead of used.
#pragma once

#include <cstddef>

namespace algorithm_memory {

// malloc-like: null when the memory cannot be had (or the test hook refuses it).
void* Allocate(std::size_t bytes);
// Same, with the block aligned to 64 bytes (vector loops). Released by Free as well.
void* AllocateAligned(std::size_t bytes);
void Free(void* block);

// Test hook: called before every allocation; returning true makes that allocation fail.
using FailureHook = bool (*)(std::size_t bytes, void* context);
void SetFailureHook(FailureHook hook, void* context);

}  // namespace algorithm_memory
