// Colour-bleeding removal: fully transparent pixels take the mean colour of their visible (or already
// filled) neighbours, growing outward from the visible ones pass after pass.
#include "texture/algorithm_memory.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

void ComputeTransparentPixels(BITMAP* colour, const BITMAP* translucency) {
    if (colour == nullptr || translucency == nullptr || colour->bmBits == nullptr || translucency->bmBits == nullptr ||
        colour->bmWidth < 1 || colour->bmHeight < 1 || colour->bmWidthBytes < 3 * colour->bmWidth ||
        translucency->bmWidthBytes < 3 * translucency->bmWidth) {
        ToolkitLog("ComputeTransparentPixels : Bad parameters\n");
        return;
    }
    if (colour->bmWidth != translucency->bmWidth || colour->bmHeight != translucency->bmHeight) {
        ToolkitLog("ComputeTransparentPixels : Bitmap do not share same dimensions\n");
        return;
    }
    const int width = colour->bmWidth;
    const int height = colour->bmHeight;
    auto* known = static_cast<BYTE*>(algorithm_memory::Allocate(static_cast<std::size_t>(width) * height));
    // Rows still holding unknown pixels, so finished rows cost nothing in later passes.
    auto* unknownInRow = static_cast<int*>(algorithm_memory::Allocate(sizeof(int) * static_cast<std::size_t>(height)));
    if (known == nullptr || unknownInRow == nullptr) {
        algorithm_memory::Free(known);
        algorithm_memory::Free(unknownInRow);
        ToolkitLog("ComputeTransparentPixels : Not enough memory\n");
        return;
    }
    const auto* alpha = static_cast<const BYTE*>(translucency->bmBits);
    long unknownTotal = 0;
    for (int y = 0; y < height; ++y) {
        const BYTE* row = alpha + static_cast<std::ptrdiff_t>(y) * translucency->bmWidthBytes;
        unknownInRow[y] = 0;
        for (int x = 0; x < width; ++x) {
            const BYTE visible = row[3 * x + 2] != 0;
            known[static_cast<std::ptrdiff_t>(y) * width + x] = visible;
            unknownInRow[y] += !visible;
        }
        unknownTotal += unknownInRow[y];
    }
    if (unknownTotal == static_cast<long>(width) * height) {
        ToolkitLog("ComputeTransparentPixels : Image is completely transparent! Aborting...\n");
        algorithm_memory::Free(known);
        algorithm_memory::Free(unknownInRow);
        return;
    }
    auto* bits = static_cast<BYTE*>(colour->bmBits);
    const int stride = colour->bmWidthBytes;
    while (unknownTotal > 0) {
        // From the last buffer row to the first, each from the right; a pixel filled in this pass
        // already counts as known for the pixels visited after it.
        for (int y = height - 1; y >= 0; --y) {
            if (unknownInRow[y] == 0) continue;
            BYTE* flags = known + static_cast<std::ptrdiff_t>(y) * width;
            for (int x = width - 1; x >= 0; --x) {
                if (flags[x]) continue;
                int sum[3] = {0, 0, 0};
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    const int ny = y + dy;
                    if (ny < 0 || ny >= height) continue;
                    const BYTE* neighbourFlags = known + static_cast<std::ptrdiff_t>(ny) * width;
                    const BYTE* neighbourRow = bits + static_cast<std::ptrdiff_t>(ny) * stride;
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        if ((dx == 0 && dy == 0) || nx < 0 || nx >= width || !neighbourFlags[nx]) continue;
                        sum[0] += neighbourRow[3 * nx];
                        sum[1] += neighbourRow[3 * nx + 1];
                        sum[2] += neighbourRow[3 * nx + 2];
                        ++count;
                    }
                }
                if (count == 0) continue;
                BYTE* pixel = bits + static_cast<std::ptrdiff_t>(y) * stride + 3 * x;
                // The exact quotient: what the single-precision reciprocal of a count up to 8 gives too.
                for (int c = 0; c < 3; ++c) pixel[c] = static_cast<BYTE>(sum[c] / count);
                flags[x] = 1;
                --unknownInRow[y];
                --unknownTotal;
            }
        }
    }
    algorithm_memory::Free(known);
    algorithm_memory::Free(unknownInRow);
}
