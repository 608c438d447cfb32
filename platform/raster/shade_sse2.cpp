// Span shaders for any x86-64 machine (SSE2).
#include <math.h>

#include "platform/raster/raster_internal.h"

namespace raster::detail {
namespace sse2 {
#define KERNEL_ENTRY Entry
#include "platform/raster/shade_kernels.inc"
#undef KERNEL_ENTRY
}  // namespace sse2

ShadeBatchFn ShadeBatchSse2() { return sse2::Entry(); }

}  // namespace raster::detail
