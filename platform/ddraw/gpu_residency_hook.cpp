#include "platform/ddraw/gpu_residency_hook.h"

namespace ddraw {

namespace {
GpuAccessHook accessHook = nullptr;  // set when the GPU back end makes its context
GpuForgetHook forgetHook = nullptr;
}  // namespace

void SetGpuResidencyHooks(GpuAccessHook access, GpuForgetHook forget) {
    accessHook = access;
    forgetHook = forget;
}

void GpuAccess(const Surface* surface, bool write) {
    if (accessHook) accessHook(surface, write);
}

void GpuForget(const Surface* surface) {
    if (forgetHook) forgetHook(surface);
}

}  // namespace ddraw
