// Two-dimensional fast Fourier transforms on single-precision matrices numbered from 1.
//
// Sign convention: direction +1 computes X(k, m) = sum of x(a, b) e^(+2 pi i (a k / P + b m / Q)),
// direction -1 the same sum with e^(-2 pi i ...); neither is scaled.
#pragma once

// An rows x columns matrix addressed [1..rows][1..columns], stored row after row in one block; null
// (with a message) when the memory cannot be had.
float** AllocFloatMatrix(int rows, int columns);
inline float** AllocFloatMatrix(int n) { return AllocFloatMatrix(n, n); }
void FreeFloatMatrix(float** matrix);
// n values addressed [1..n]; null (with a message) when the memory cannot be had.
float* AllocFloatVector(int n);
void FreeFloatVector(float* vector);

// Real transform of a P x Q matrix (both powers of two, Q at least 2) in place.
// Forward (+1) result: row r holds row frequency r - 1 (rows above P/2 + 1 the negative ones); column
// frequency m < Q/2 occupies [r][2m + 1] (real) and [r][2m + 2] (imaginary); frequency Q/2 sits in the
// Nyquist column, [2r - 1] and [2r]. Inverse (-1) takes that layout back; inverse of forward returns the
// input multiplied by P * Q / 2. Returns 1, or 0 (with a message) when nothing could be done.
int RealFFT2D(float** data, float* nyquist, int rows, int columns, int direction);

// Complex transform in place of rows x width complex values (interleaved real, imaginary; row after row).
// Both sizes powers of two. Returns 1, or 0 (with a message) when its working memory cannot be had.
int ComplexFFT2D(float* data, int rows, int width, int direction);

namespace fft_testing {
// Runs the transforms on 128-bit vectors even where 256-bit ones are there (both paths get tested).
void UseNarrowVectorsOnly(bool narrow);
}  // namespace fft_testing
