/*
 * Builds and combines 4 x 4 transforms in the caller's matrix, keeping no state of its own.
 * Identity, look-at and perspective overwrite the whole matrix, while translation and rotation
 * build on what it already holds, so it must be set first. Rotations and the roll of a view go
 * through MatrixMultiply on the right, which applies them after the existing transform.
 */
#include "math/matrix4.h"

#include <cmath>
#include <cstring>

Matrix4& MatrixIdentity(Matrix4& m) {
    for (int i = 0; i < 16; ++i) {
        m.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    return m;
}

void MatrixMultiply(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    // A temporary first: out may alias a or b.
    float result[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += static_cast<double>(a(r, k)) * b(k, c);
            }
            result[4 * r + c] = static_cast<float>(sum);
        }
    }
    std::memcpy(out.m, result, sizeof(result));
}

void MatrixTranslate(Matrix4& m, float tx, float ty, float tz) {
    m(3, 0) += tx;
    m(3, 1) += ty;
    m(3, 2) += tz;
}

namespace {

// m = m × R, R the rotation by `angle` in the plane of axes i and j (row-vector convention: r(i, j) = sin).
void RotateInPlane(Matrix4& m, int i, int j, float angle) {
    Matrix4 r;
    MatrixIdentity(r);
    r(i, i) = std::cos(angle);
    r(i, j) = std::sin(angle);
    r(j, i) = -std::sin(angle);
    r(j, j) = std::cos(angle);
    MatrixMultiply(m, m, r);
}

}  // namespace

void MatrixRotate(Matrix4& m, float ax, float ay, float az) {
    // The axis order sets the direction of turn: 2, 0 for y, not 0, 2. A quarter turn about z
    // takes (1, 0, 0) to (0, 1, 0).
    RotateInPlane(m, 1, 2, ax);
    RotateInPlane(m, 2, 0, ay);
    RotateInPlane(m, 0, 1, az);
}

void MatrixLookAt(Matrix4& m, const Vector3& eye, const Vector3& at, const Vector3* up, float roll) {
    MatrixIdentity(m);

    // The eye and the target must differ, or f stays zero and gives no viewing direction.
    Vector3 f{at.x - eye.x, at.y - eye.y, at.z - eye.z};
    VectorNormalize(f);

    const Vector3 upVector = up != nullptr ? *up : Vector3{0.0f, 1.0f, 0.0f};

    Vector3 x;
    VectorCross(x, upVector, f);
    if (x.x == 0.0f && x.y == 0.0f && x.z == 0.0f) {
        // Up runs along the line of sight: any side axis will do, take +z.
        x.z = 1.0f;
    }
    Vector3 u;
    VectorCross(u, f, x);
    VectorNormalize(x);
    VectorNormalize(u);

    m(0, 0) = x.x;
    m(1, 0) = x.y;
    m(2, 0) = x.z;
    m(0, 1) = u.x;
    m(1, 1) = u.y;
    m(2, 1) = u.z;
    m(0, 2) = f.x;
    m(1, 2) = f.y;
    m(2, 2) = f.z;
    // These terms move the eye to the origin: with the eye at (0, 0, 5) looking at the origin, f.z
    // is -1, this row's z is 5, and 5 × -1 + 5 = 0.
    m(3, 0) = -VectorDot(x, eye);
    m(3, 1) = -VectorDot(u, eye);
    m(3, 2) = -VectorDot(f, eye);
    m(3, 3) = 1.0f;

    if (roll != 0.0f) {
        Matrix4 r;
        MatrixIdentity(r);
        MatrixRotate(r, 0.0f, 0.0f, -roll);
        MatrixMultiply(m, m, r);
    }
}

void MatrixPerspective(Matrix4& m, float nearPlane, float farPlane, float fovH, float fovV) {
    // Maps view depth to 0 at the near plane and 1 at the far plane after division by w, which is
    // the view z. For planes 1 and 101, q is 1.01. The two planes must differ.
    const float q = farPlane / (farPlane - nearPlane);
    std::memset(m.m, 0, sizeof(m.m));
    m(0, 0) = 1.0f / std::tan(fovH / 2.0f);
    m(1, 1) = 1.0f / std::tan(fovV / 2.0f);
    m(2, 2) = q;
    m(2, 3) = 1.0f;
    m(3, 2) = -q * nearPlane;
}
