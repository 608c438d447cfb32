// How DirectDraw keeps a surface's memory and its GPU copy coherent without knowing the GPU back end, which
// sits above it: platform_gl registers two functions here when it makes its context. Before the CPU reads or
// writes a surface's memory (Lock, Blt, Load, Restore), Access brings the memory up to date with what the GPU
// drew and, for a write, marks the GPU copy stale; Forget drops the copy of memory that goes away.
#pragma once

namespace ddraw {

class Surface;

using GpuAccessHook = void (*)(const void* surface, bool write);
using GpuForgetHook = void (*)(const void* surface);
void SetGpuResidencyHooks(GpuAccessHook access, GpuForgetHook forget);

// Run the registered functions, if any.
void GpuAccess(const Surface* surface, bool write);
void GpuForget(const Surface* surface);

}  // namespace ddraw
