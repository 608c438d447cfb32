// Counts the program's allocations through operator new, so tests can show a path allocates nothing.
#include <cstdlib>
#include <new>

#include "tests/shell/allocation_counter.h"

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
