// Counts the program's allocations through operator new, so tests can show a path allocates nothing.
// The sanitizer keeps its own operator new (it tracks every allocation), so there no count is kept.
#include <cstdlib>
#include <new>

#include "tests/shell/allocation_counter.h"

#if defined(__SANITIZE_ADDRESS__)
long AllocationCount() { return -1; }
#else
namespace {
long allocationCount = 0;
}

long AllocationCount() { return allocationCount; }

void* operator new(std::size_t size) {
    ++allocationCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
