// The product of two D3D matrices (row vectors: v (a b) = (v a) b), one definition for the device and both back
// ends, so the world-view-projection they use is the same to the bit.
#pragma once

#include "platform/api/d3d.h"

namespace pipeline {

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);

}  // namespace pipeline
