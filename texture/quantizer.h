// The colour quantizer's pixel record and its sort comparison (the quantizer itself is declared in
// toolkit_algorithms.h).
#pragma once

#include "platform/api/win32.h"

// One per pixel: the colour and its projection on the split axis of the box it lies in.
struct QuantizerPixel {
    BYTE red;
    BYTE green;
    BYTE blue;
    BYTE unused;
    float projection;
};
static_assert(sizeof(QuantizerPixel) == 8);

// 1 if a's projection is the greater, 0 if equal, -1 if smaller.
int CompareProjections(const QuantizerPixel& a, const QuantizerPixel& b);
