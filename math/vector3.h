// Three-component single-precision vectors.
#pragma once

struct Vector3 {
    float x, y, z;
};

// Returns a.x*b.x + a.y*b.y + a.z*b.z.
float VectorDot(const Vector3& a, const Vector3& b);

// out = a x b; out may be the same object as a or b.
void VectorCross(Vector3& out, const Vector3& a, const Vector3& b);

// Scales v to unit length; a zero vector stays as it is.
void VectorNormalize(Vector3& v);
