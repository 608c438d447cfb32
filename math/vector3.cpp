/*
 * Dot product, cross product and normalisation of three-float vectors, with the dot product and
 * squared length summed in double before rounding to float.
 */
#include "math/vector3.h"

#include <cmath>

float VectorDot(const Vector3& a, const Vector3& b) {
    return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                              static_cast<double>(a.z) * b.z);
}

void VectorCross(Vector3& out, const Vector3& a, const Vector3& b) {
    // Computed into locals first so that out may alias a or b.
    const float x = a.y * b.z - a.z * b.y;
    const float y = a.z * b.x - a.x * b.z;
    const float z = a.x * b.y - a.y * b.x;
    out = {x, y, z};
}

void VectorNormalize(Vector3& v) {
    // In double the squares of large floats cannot overflow: 1e30 squared is 1e60, far beyond the
    // float range.
    const double s = static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z;
    if (s == 0.0) {
        return;
    }
    const double k = 1.0 / std::sqrt(s);
    v.x = static_cast<float>(v.x * k);
    v.y = static_cast<float>(v.y * k);
    v.z = static_cast<float>(v.z * k);
}
