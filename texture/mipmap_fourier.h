// The steps of the Fourier mipmap method that are not transforms (see fft.h for those).
#pragma once

#include "platform/api/win32.h"

// Places the N x N picture mirrored on all four sides into 2N x 2N arrays, one per channel (red from
// pixel byte 2, green byte 1, blue byte 0, alpha from byte 2 of the translucency picture); alpha and
// translucency are given both or neither.
void FillFourierArrays(float** red, float** green, float** blue, float** alpha, const BITMAP* picture,
                       const BITMAP* translucency);

// Scales the S x S spectrum (RealFFT2D layout) by 1 - (f / cutoff)^order, f the radial frequency in
// cycles per sample, never below 0. An order below 2 changes nothing; above 20 counts as 20.
void ApplyLowPassFilter(float** data, float* nyquist, int size, float cutoff, int order);
