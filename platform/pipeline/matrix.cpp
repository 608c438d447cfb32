/*
 * Multiplies by treating each matrix as sixteen consecutive floats in row order; the product is
 * built apart, so an operand may receive it.
 */
#include "platform/pipeline/matrix.h"

namespace pipeline {

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    const float* x = &a._11;
    const float* y = &b._11;
    D3DMATRIX m;
    float* o = &m._11;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            o[i * 4 + j] =
                x[i * 4] * y[j] + x[i * 4 + 1] * y[4 + j] + x[i * 4 + 2] * y[8 + j] + x[i * 4 + 3] * y[12 + j];
    return m;
}

}  // namespace pipeline
