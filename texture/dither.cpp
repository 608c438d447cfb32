// Error-diffusion dithering of a 24-bit picture towards a 16-bit texture format.
//
// The error row is as wide as the picture (the toolkit dithers textures up to 2048 wide) and rows are
// walked by their stride, so padded rows are read where their pixels are.
#include <algorithm>

#include "texture/algorithm_memory.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

namespace {

enum class Steps { Green6, Green5, All6Bit };

// The value a channel keeps in the texture, at the middle of its step.
int Quantize(int value, int channel, Steps steps) {
    switch (steps) {
        case Steps::Green6: return channel == 1 ? ((value & 0xFC) | 2) : ((value & 0xF8) | 4);
        case Steps::Green5: return (value & 0xF8) | 4;
        case Steps::All6Bit: break;
    }
    // 4444 uses the 6-bit step, not the 4-bit one: a finer error keeps gradients smooth enough.
    return (value & 0xFC) | 2;
}

}  // namespace

void DitherBitmap(int width, int height, const DDPIXELFORMAT* format, BITMAP* picture, const BITMAP* alpha) {
    (void)alpha;  // alpha is never dithered: the writers and colour-bleeding removal see it as loaded
    if (width == 1 || height == 1) return;
    if (picture == nullptr || picture->bmBits == nullptr || width < 1 || height < 1) {
        ToolkitLog("DitherBitmap : Bad parameters\n");
        return;
    }
    BYTE red = 0, green = 0, blue = 0, alphaBits = 0;
    GetPixelFormatInfo(format, &red, &green, &blue, &alphaBits);
    Steps steps;
    if (format != nullptr && red == 5 && blue == 5 && (green == 5 || green == 6)) {
        steps = green == 6 ? Steps::Green6 : Steps::Green5;
    } else if (format != nullptr && red == 4 && green == 4 && blue == 4 && alphaBits == 4) {
        steps = Steps::All6Bit;
    } else {
        ToolkitLog("DitherBitmap : Texture format not supported\n");
        return;
    }
    // Never beyond the picture's own rows.
    width = std::min(width, static_cast<int>(picture->bmWidth));
    height = std::min(height, static_cast<int>(picture->bmHeight));
    if (width < 1 || height < 1 || picture->bmWidthBytes < 3 * width) return;

    auto* below = static_cast<int*>(algorithm_memory::Allocate(sizeof(int) * 3 * static_cast<std::size_t>(width)));
    if (below == nullptr) {
        ToolkitLog("DitherBitmap : Not enough memory\n");
        return;
    }
    std::fill(below, below + 3 * width, 0);
    // Cleared once per call: the last pixel's errors of one row flow into the first of the next.
    int right[3] = {0, 0, 0};
    int pending[3] = {0, 0, 0};
    auto* bits = static_cast<BYTE*>(picture->bmBits);
    for (int y = 0; y < height; ++y) {
        BYTE* pixel = bits + static_cast<std::ptrdiff_t>(y) * picture->bmWidthBytes;
        int* errors = below;
        for (int x = 0; x < width; ++x, pixel += 3, errors += 3) {
            for (int c = 0; c < 3; ++c) {
                const int value = std::clamp(pixel[c] + errors[c] + right[c], 0, 255);
                pixel[c] = static_cast<BYTE>(value);
                const int error = value - Quantize(value, c, steps);
                const int share = (3 * error + 4) >> 3;  // arithmetic shift: rounds down
                right[c] = share;
                errors[c] = pending[c] + share;
                pending[c] = error - 2 * share;
            }
        }
    }
    algorithm_memory::Free(below);
}
