/*
 * Wraps the C allocator for the picture algorithms, asking an optional hook before each allocation
 * whether to refuse it.
 */
#include "texture/algorithm_memory.h"

#include <cstdlib>

namespace algorithm_memory {
namespace {
constexpr std::size_t kAlignment = 64;  // a cache line, and room for the widest vector loads
// While this is null nothing is refused.
FailureHook failureHook = nullptr;
void* failureContext = nullptr;

bool Refused(std::size_t bytes) { return failureHook != nullptr && failureHook(bytes, failureContext); }
}  // namespace

void* Allocate(std::size_t bytes) {
    if (Refused(bytes)) return nullptr;
    // malloc may return null for zero bytes; asking for one keeps null meaning failure.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void* AllocateAligned(std::size_t bytes) {
    if (Refused(bytes)) return nullptr;
    // Rounds up to whole alignment units, so 65 bytes become 128.
    std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    return std::aligned_alloc(kAlignment, rounded == 0 ? kAlignment : rounded);
}

void Free(void* block) { std::free(block); }

void SetFailureHook(FailureHook hook, void* context) {
    failureHook = hook;
    failureContext = context;
}

}  // namespace algorithm_memory
