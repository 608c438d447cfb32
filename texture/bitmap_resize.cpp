/*
 * Resamples a 24-bit image into a target buffer that the caller has already sized. ResizeBitmap
 * checks both records, then plans the horizontal and vertical axes separately, each as a reduction
 * into source blocks or an enlargement into target runs. The two plans select one of four loops:
 * block averaging, bilinear patches, or averaging along one axis followed by a linear run along
 * the other. All channels go through the same arithmetic, so byte order does not matter. Source
 * pixels are read while the target is written, so the two buffers must not overlap.
 */
#include "texture/bitmap_resize.h"

#include <algorithm>
#include <vector>

#include "texture/toolkit_log.h"

namespace {

BYTE* PixelAt(const BITMAP* image, int x, int y) {
    return static_cast<BYTE*>(image->bmBits) + static_cast<std::ptrdiff_t>(y) * image->bmWidthBytes + 3 * x;
}

// Truncates toward zero before clamping, so 127.9 gives 127, and a sum that drifts just outside
// 0..255 still fits a byte.
BYTE ToByte(float value) { return static_cast<BYTE>(std::clamp(static_cast<int>(value), 0, 255)); }

// A run of `count` values from `from` to `to`, accumulated step by step and truncated.
template <typename Put>
void Run(float from, float to, int count, Put put) {
    // A single value has no step, which avoids dividing by zero and yields just `from`. From 10 to
    // 20 in 5 values the step is 2.5, giving 10, 12, 15, 17, 20.
    const float step = count > 1 ? (to - from) / static_cast<float>(count - 1) : 0.0f;
    float value = from;
    for (int t = 0; t < count; ++t) {
        put(t, ToByte(value));
        value += step;
    }
}

// How one axis maps source indices to target indices.
struct Axis {
    // Selects which vectors PlanAxis fills: start and length when true, the four others when
    // false.
    bool reduce = false;
    std::vector<int> start, length;  // reduction: per target index, the source block
    std::vector<int> first, last;    // enlargement: per source pair k (k, k + 1), the target run
    std::vector<int> left, right;    // enlargement: the source indices the run joins
};

// Plans an axis of n source and d target indices; both must be at least 1, which ResizeBitmap
// checks beforehand.
Axis PlanAxis(int n, int d) {
    Axis axis;
    const float scale = static_cast<float>(n) / static_cast<float>(d);
    // Equal lengths count as a reduction with blocks of one pixel, which amounts to a copy.
    if (scale >= 1.0f) {
        axis.reduce = true;
        float a = 0.0f;
        for (int k = 0; k < d; ++k) {
            // The length is the difference of two truncated running positions, so block sizes vary
            // to cover a fractional scale. With n = 5 and d = 2 the scale is 2.5: the blocks are
            // 0..1 (length 2) and 2..4 (length 3).
            int start = static_cast<int>(static_cast<float>(k) * scale);
            int length = static_cast<int>(a + scale) - static_cast<int>(a);
            a = a + scale;
            // Rounding may push a block past the last source index or shrink it to nothing.
            start = std::clamp(start, 0, n - 1);
            // Relies on start being clamped first: n - start is then at least 1, so the clamp
            // bounds are valid and the block ends inside the source.
            length = std::clamp(length, 1, n - start);
            axis.start.push_back(start);
            axis.length.push_back(length);
        }
        return axis;
    }
    // Must come before the factor below, which would divide by n - 1 = 0. With left and right both
    // 0, the run joins the line to itself and stays constant.
    if (n == 1) {  // a single source line is repeated across the whole axis
        axis.first = {0};
        axis.last = {d - 1};
        axis.left = {0};
        axis.right = {0};
        return axis;
    }
    // Maps the first and last source indices onto the first and last target indices. For n = 3 and
    // d = 6 the factor is 2.5, giving runs 0..2 and 2..5; they share index 2, which the later run
    // overwrites.
    const float factor = static_cast<float>(d - 1) / static_cast<float>(n - 1);
    for (int k = 0; k + 1 < n; ++k) {
        const int first = std::clamp(static_cast<int>(static_cast<float>(k) * factor), 0, d - 1);
        // Integer arithmetic makes the last pair end exactly at d - 1, with no float rounding to
        // leave the final target line unwritten.
        const int last = std::clamp((k + 1) * (d - 1) / (n - 1), 0, d - 1);
        if (first > last) continue;
        axis.first.push_back(first);
        axis.last.push_back(last);
        axis.left.push_back(k);
        axis.right.push_back(k + 1);
    }
    return axis;
}

}  // namespace

// The caller keeps the block inside the image and passes a nonzero divisor, here the block's pixel
// count. Values 10, 20, 25 and 30 sum to 85, and 85 × 0.25 = 21.25 is stored as 21.
void AverageBitmapBlock(const BITMAP* image, int x, int y, int width, int height, int divisor, BYTE out[3]) {
    int sum[3] = {0, 0, 0};
    for (int row = y; row < y + height; ++row) {
        const BYTE* p = PixelAt(image, x, row);
        for (int col = 0; col < width; ++col, p += 3) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
    }
    const float reciprocal = 1.0f / static_cast<float>(divisor);
    for (int k = 0; k < 3; ++k) out[k] = ToByte(static_cast<float>(sum[k]) * reciprocal);
}

void InterpolateColumn(BITMAP* target, const int from[3], const int to[3], int x, int y, int count) {
    for (int k = 0; k < 3; ++k)
        Run(static_cast<float>(from[k]), static_cast<float>(to[k]), count,
            [&](int t, BYTE v) { PixelAt(target, x, y + t)[k] = v; });
}

void InterpolateRow(BITMAP* target, const int from[3], const int to[3], int x, int y, int count) {
    for (int k = 0; k < 3; ++k)
        Run(static_cast<float>(from[k]), static_cast<float>(to[k]), count,
            [&](int t, BYTE v) { PixelAt(target, x + t, y)[k] = v; });
}

// Interpolates down the left and right edges first, then runs across each row between them. With
// corners 0, 100, 50, 150 and a 3 × 3 patch, the middle row goes from 25 to 125 and holds 25, 75,
// 125.
void InterpolatePatch(BITMAP* target, const int corners[3][4], int x, int y, int width, int height) {
    for (int k = 0; k < 3; ++k) {
        const float leftStep =
            height > 1 ? static_cast<float>(corners[k][2] - corners[k][0]) / static_cast<float>(height - 1) : 0.0f;
        const float rightStep =
            height > 1 ? static_cast<float>(corners[k][3] - corners[k][1]) / static_cast<float>(height - 1) : 0.0f;
        for (int t = 0; t < height; ++t) {
            // Edge values are computed from t directly instead of being accumulated, so rounding
            // does not build up down the patch.
            const float left = static_cast<float>(corners[k][0]) + static_cast<float>(t) * leftStep;
            const float right = static_cast<float>(corners[k][1]) + static_cast<float>(t) * rightStep;
            Run(left, right, width, [&](int u, BYTE v) { PixelAt(target, x + u, y + t)[k] = v; });
        }
    }
}

int ResizeBitmap(const BITMAP* source, BITMAP* target) {
    if (source == nullptr || target == nullptr) {
        ToolkitLog("ResizeBitmap : NULL parameters\n");
        return 0;
    }
    // Zero sizes must be refused before planning, since PlanAxis divides by the target length and
    // clamps to n - 1.
    if (source->bmWidth == 0 || source->bmHeight == 0 || source->bmBitsPixel == 0 || target->bmWidth == 0 ||
        target->bmHeight == 0 || target->bmBitsPixel == 0) {
        ToolkitLog("ResizeBitmap : Bad parameters\n");
        return 0;
    }
    if (source->bmType != target->bmType || source->bmPlanes != target->bmPlanes ||
        source->bmBitsPixel != target->bmBitsPixel) {
        ToolkitLog("ResizeBitmap : Different types for Source and Destination Bitmap\n");
        return 0;
    }
    if (source->bmBitsPixel != 24) {
        ToolkitLog("ResizeBitmap : Bitmap color depth must be 24 bpp\n");
        return 0;
    }
    // Records that cannot hold their own pixels are refused rather than walked.
    if (source->bmWidth < 0 || source->bmHeight < 0 || target->bmWidth < 0 || target->bmHeight < 0 ||
        source->bmBits == nullptr || target->bmBits == nullptr || source->bmWidthBytes < 3 * source->bmWidth ||
        target->bmWidthBytes < 3 * target->bmWidth) {
        ToolkitLog("ResizeBitmap : Bad parameters\n");
        return 0;
    }

    const Axis cols = PlanAxis(source->bmWidth, target->bmWidth);
    const Axis rows = PlanAxis(source->bmHeight, target->bmHeight);
    BYTE mean[3], meanNext[3];

    // The output pointer is the target pixel itself, so each mean is stored without a temporary.
    if (cols.reduce && rows.reduce) {
        for (int i = 0; i < target->bmHeight; ++i)
            for (int j = 0; j < target->bmWidth; ++j)
                AverageBitmapBlock(source, cols.start[j], rows.start[i], cols.length[j], rows.length[i],
                                   cols.length[j] * rows.length[i], PixelAt(target, j, i));
    } else if (!cols.reduce && !rows.reduce) {
        // Neighbouring patches can share a border row or column; the later patch rewrites it,
        // starting from the same source pixels.
        for (std::size_t r = 0; r < rows.first.size(); ++r)
            for (std::size_t s = 0; s < cols.first.size(); ++s) {
                const BYTE* p00 = PixelAt(source, cols.left[s], rows.left[r]);
                const BYTE* p01 = PixelAt(source, cols.right[s], rows.left[r]);
                const BYTE* p10 = PixelAt(source, cols.left[s], rows.right[r]);
                const BYTE* p11 = PixelAt(source, cols.right[s], rows.right[r]);
                // The order must match InterpolatePatch: entries 0 and 2 form the left edge, 1 and
                // 3 the right.
                int corners[3][4];
                for (int k = 0; k < 3; ++k) {
                    corners[k][0] = p00[k];
                    corners[k][1] = p01[k];
                    corners[k][2] = p10[k];
                    corners[k][3] = p11[k];
                }
                InterpolatePatch(target, corners, cols.first[s], rows.first[r], cols.last[s] - cols.first[s] + 1,
                                 rows.last[r] - rows.first[r] + 1);
            }
    } else if (cols.reduce) {
        for (int j = 0; j < target->bmWidth; ++j)
            for (std::size_t r = 0; r < rows.first.size(); ++r) {
                // Narrower but taller: blocks one row high are averaged in both source rows of the
                // pair, then joined down the target column.
                AverageBitmapBlock(source, cols.start[j], rows.left[r], cols.length[j], 1, cols.length[j], mean);
                AverageBitmapBlock(source, cols.start[j], rows.right[r], cols.length[j], 1, cols.length[j], meanNext);
                // Widened to int for InterpolateColumn; the means were already truncated to bytes,
                // so their fractions do not reach the run.
                const int a[3] = {mean[0], mean[1], mean[2]}, b[3] = {meanNext[0], meanNext[1], meanNext[2]};
                InterpolateColumn(target, a, b, j, rows.first[r], rows.last[r] - rows.first[r] + 1);
            }
    } else {
        for (int i = 0; i < target->bmHeight; ++i)
            for (std::size_t s = 0; s < cols.first.size(); ++s) {
                // The mirror case, wider but not taller: blocks one column wide are averaged
                // vertically, then joined along the target row.
                AverageBitmapBlock(source, cols.left[s], rows.start[i], 1, rows.length[i], rows.length[i], mean);
                AverageBitmapBlock(source, cols.right[s], rows.start[i], 1, rows.length[i], rows.length[i], meanNext);
                const int a[3] = {mean[0], mean[1], mean[2]}, b[3] = {meanNext[0], meanNext[1], meanNext[2]};
                InterpolateRow(target, a, b, cols.first[s], i, cols.last[s] - cols.first[s] + 1);
            }
    }
    return 1;
}
