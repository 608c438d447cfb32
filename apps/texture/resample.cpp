/*
 * Resizes 8-bit pictures through stb_image_resize, whose implementation is compiled in here with
 * static linkage.
 */
#include "apps/texture/resample.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

namespace tool {

bool Resample(const std::uint8_t* from, int width, int height, int channels, bool alphaLast, bool srgb,
              std::uint8_t* to, int newWidth, int newHeight) {
    // Strides of 0 mean tightly packed rows. Samples past the border repeat the edge pixels.
    return stbir_resize_uint8_generic(from, width, height, 0, to, newWidth, newHeight, 0, channels,
                                      alphaLast ? channels - 1 : STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                      STBIR_FILTER_DEFAULT, srgb ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR,
                                      nullptr) != 0;
}

}  // namespace tool
