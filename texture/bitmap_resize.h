// Resampling of 24-bit toolkit images: block averaging on reduced axes, linear interpolation on
// enlarged ones.
#pragma once

#include "platform/api/win32.h"

// The caller sets the target's size, stride and buffer. 1 on success, 0 on failure.
int ResizeBitmap(const BITMAP* source, BITMAP* target);

// Mean of each channel over a block (sum × 1/divisor, truncated); out[k] is byte k of the pixel.
void AverageBitmapBlock(const BITMAP* image, int x, int y, int width, int height, int divisor, BYTE out[3]);
// Bilinear patch; corners[k] hold byte k of the pixels (row r, col s), (r, s + 1), (r + 1, s), (r + 1, s + 1).
void InterpolatePatch(BITMAP* target, const int corners[3][4], int x, int y, int width, int height);
// Linear runs of `count` pixels from `from[k]` to `to[k]` (byte k): down a column, along a row.
void InterpolateColumn(BITMAP* target, const int from[3], const int to[3], int x, int y, int count);
void InterpolateRow(BITMAP* target, const int from[3], const int to[3], int x, int y, int count);
