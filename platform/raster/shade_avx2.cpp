// Span shaders for machines with AVX2 and FMA; this file alone is built with those instructions and is
// only called after the processor has been checked for them.
#include <immintrin.h>

#include <math.h>

#include "platform/raster/raster_internal.h"

namespace raster::detail {
#if defined(__AVX2__) && defined(__FMA__)
namespace avx2 {
#define KERNEL_ENTRY Entry
#include "platform/raster/shade_kernels.inc"
#undef KERNEL_ENTRY
}  // namespace avx2

ShadeBatchFn ShadeBatchAvx2() { return avx2::Entry(); }
#else
ShadeBatchFn ShadeBatchAvx2() { return nullptr; }
#endif

}  // namespace raster::detail
