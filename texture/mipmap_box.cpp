// Box-filter mipmap levels: a 2 x 2 mean and a separable 1-2-2-1 filter, both alpha-aware.
//
// Means are exact integer quotients. A single-precision reciprocal (sum x (1 / S)) truncates to one
// below the mean for many weights (a uniform colour under mixed alphas would darken level by level).
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

#include <algorithm>

namespace {

// Read-only view of a bitmap's pixels, three bytes each; it borrows the memory and frees nothing.
// `stride` is in bytes and may exceed 3 * width where rows are padded.
struct Image {
    const BYTE* bits;
    int width;
    int height;
    int stride;
    const BYTE* Pixel(int row, int column) const { return bits + row * stride + column * 3; }
};

// Also accepts null, which is how an absent alpha image is turned away. The stride test keeps a
// row's last pixel inside that row.
bool Usable(const BITMAP* picture) {
    return picture != nullptr && picture->bmBits != nullptr && picture->bmWidth > 0 && picture->bmHeight > 0 &&
           picture->bmWidthBytes >= picture->bmWidth * 3;
}

Image View(const BITMAP* picture) {
    return {static_cast<const BYTE*>(picture->bmBits), picture->bmWidth, picture->bmHeight, picture->bmWidthBytes};
}

BYTE* TargetPixel(BITMAP* picture, int row, int column) {
    return static_cast<BYTE*>(picture->bmBits) + row * picture->bmWidthBytes + column * 3;
}

// Both alpha images or neither; a lone one is ignored. Returns whether the arguments can be used.
bool CheckArguments(const BITMAP* source, const BITMAP*& sourceAlpha, BITMAP* target, BITMAP*& targetAlpha,
                    const char* message) {
    if (!Usable(source) || !Usable(target)) {
        ToolkitLog("%s", message);
        return false;
    }
    // Alpha images are indexed with the colour images' coordinates, so each must be at least as
    // large as its partner; a larger one is fine. Both pointers are references, so clearing them
    // here switches the caller to plain means, and testing either one afterwards answers for both.
    if (!Usable(sourceAlpha) || !Usable(targetAlpha) || sourceAlpha->bmWidth < source->bmWidth ||
        sourceAlpha->bmHeight < source->bmHeight || targetAlpha->bmWidth < target->bmWidth ||
        targetAlpha->bmHeight < target->bmHeight) {
        sourceAlpha = nullptr;
        targetAlpha = nullptr;
    }
    return true;
}

// A source with a single row (column) repeats it where the filter asks for the next one.
int Clamp(int index, int size) { return std::clamp(index, 0, size - 1); }

}  // namespace

// Target pixel (i, j) is the mean of source rows 2i, 2i + 1 and columns 2j, 2j + 1. The target's
// size drives the loops, and clamping keeps the reads inside the source whatever the ratio of the
// two sizes.
int CreateNextMipmapLevel2x2(const BITMAP* source, const BITMAP* sourceAlpha, BITMAP* target, BITMAP* targetAlpha) {
    if (!CheckArguments(source, sourceAlpha, target, targetAlpha, "CreateNextMipmapLevel2x2 : Bad parameters\n"))
        return 0;
    const Image colour = View(source);
    // The empty view has null bits; every read of it below is guarded by the same `sourceAlpha`
    // test.
    const Image alpha = sourceAlpha != nullptr ? View(sourceAlpha) : Image{};
    for (int i = 0; i < target->bmHeight; ++i) {
        // With a source height of 1, row 0 is taken twice, so there are still four samples and the
        // division by 4 holds.
        const int rows[2] = {Clamp(2 * i, colour.height), Clamp(2 * i + 1, colour.height)};
        for (int j = 0; j < target->bmWidth; ++j) {
            const int columns[2] = {Clamp(2 * j, colour.width), Clamp(2 * j + 1, colour.width)};
            int plain[3] = {0, 0, 0};
            int weighted[3] = {0, 0, 0};
            int alphaSum = 0;
            for (int r : rows) {
                for (int c : columns) {
                    const BYTE* pixel = colour.Pixel(r, c);
                    const int a = sourceAlpha != nullptr ? alpha.Pixel(r, c)[2] : 0;
                    alphaSum += a;
                    for (int k = 0; k < 3; ++k) {
                        plain[k] += pixel[k];
                        weighted[k] += a * pixel[k];
                    }
                }
            }
            BYTE* out = TargetPixel(target, i, j);
            // Four fully transparent pixels give no weights to divide by, so their colour comes
            // from the plain mean.
            if (sourceAlpha == nullptr || alphaSum == 0) {
                for (int k = 0; k < 3; ++k) out[k] = static_cast<BYTE>(plain[k] >> 2);
            } else {
                // Dividing by the alpha sum keeps transparent pixels from tinting the result: one
                // pixel of 100 at alpha 255 beside three of 0 at alpha 0 gives 25500 / 255 = 100,
                // where the plain mean gives 25.
                for (int k = 0; k < 3; ++k) out[k] = static_cast<BYTE>(weighted[k] / alphaSum);
            }
            // Only byte 2 of the alpha pixel is written, the same byte the source alpha is read
            // from; the other two keep their contents.
            if (targetAlpha != nullptr) TargetPixel(targetAlpha, i, j)[2] = static_cast<BYTE>(alphaSum >> 2);
        }
    }
    return 1;
}

// Works like the 2 x 2 version, but the window reaches one pixel beyond the block on each side, so
// neighbouring target pixels share samples.
int CreateNextMipmapLevel4x4(const BITMAP* source, const BITMAP* sourceAlpha, BITMAP* target, BITMAP* targetAlpha) {
    if (!CheckArguments(source, sourceAlpha, target, targetAlpha, "CreateNextMipmapLevel4x4 : Bad parameters\n"))
        return 0;
    static constexpr int kWeight[4] = {1, 2, 2, 1};
    constexpr int kWeightSum = 36;  // (1 + 2 + 2 + 1) squared
    const Image colour = View(source);
    const Image alpha = sourceAlpha != nullptr ? View(sourceAlpha) : Image{};
    // The outer row (column) of the window falls back on its inner neighbour at the picture's edges.
    auto window = [](int index, int last, int size, int(&out)[4]) {
        // For a source of 8 and a target of 4, index 0 gives 0, 0, 1, 2, index 1 gives 1, 2, 3, 4
        // and index 3 gives 5, 6, 7, 7. A repeated edge pixel collects both weights (1 + 2), so
        // the total stays 6 per axis.
        out[0] = index == 0 ? 0 : 2 * index - 1;
        out[1] = 2 * index;
        out[2] = 2 * index + 1;
        out[3] = index == last ? 2 * index + 1 : 2 * index + 2;
        // Needed when the source is smaller than twice the target: with a size of 1 all four
        // entries become 0.
        for (int& o : out) o = Clamp(o, size);
    };
    for (int i = 0; i < target->bmHeight; ++i) {
        int rows[4];
        window(i, target->bmHeight - 1, colour.height, rows);
        for (int j = 0; j < target->bmWidth; ++j) {
            int columns[4];
            window(j, target->bmWidth - 1, colour.width, columns);
            int plain[3] = {0, 0, 0};
            int weighted[3] = {0, 0, 0};
            int alphaSum = 0;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    // Corners weigh 1, the other border samples 2 and the inner four 4: 4 + 16 +
                    // 16 = 36.
                    const int w = kWeight[y] * kWeight[x];
                    const BYTE* pixel = colour.Pixel(rows[y], columns[x]);
                    // The filter weight is folded into the alpha weight, so `alphaSum` is at most
                    // 36 * 255 = 9180 and a weighted colour sum at most 9180 * 255 = 2340900, well
                    // within an int.
                    const int wa = sourceAlpha != nullptr ? w * alpha.Pixel(rows[y], columns[x])[2] : 0;
                    alphaSum += wa;
                    for (int k = 0; k < 3; ++k) {
                        plain[k] += w * pixel[k];
                        weighted[k] += wa * pixel[k];
                    }
                }
            }
            BYTE* out = TargetPixel(target, i, j);
            if (sourceAlpha == nullptr || alphaSum == 0) {
                for (int k = 0; k < 3; ++k) out[k] = static_cast<BYTE>(plain[k] / kWeightSum);
            } else {
                // The filter weights are already in both sums, so `alphaSum` alone is the divisor;
                // the quotient cannot exceed the largest sample and fits a byte.
                for (int k = 0; k < 3; ++k) out[k] = static_cast<BYTE>(weighted[k] / alphaSum);
            }
            // Alpha itself is averaged over the filter weights and rounds down: a sum of 20 gives
            // 0, although the colour above was still alpha-weighted.
            if (targetAlpha != nullptr) TargetPixel(targetAlpha, i, j)[2] = static_cast<BYTE>(alphaSum / kWeightSum);
        }
    }
    return 1;
}
