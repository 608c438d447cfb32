// 4 x 4 single-precision matrices in the device's convention: row vectors multiplied on the left
// (v' = v x M), translation in the fourth row, element (r, c) at index 4r + c.
#pragma once

#include "math/vector3.h"
#include "platform/api/d3d.h"

#include <cstddef>
#include <type_traits>

struct Matrix4 {
    float m[16];

    float& operator()(int row, int column) { return m[4 * row + column]; }
    float operator()(int row, int column) const { return m[4 * row + column]; }

    // Same bytes as the device's matrix record, so a Matrix4 goes straight to SetTransform.
    D3DMATRIX* AsD3D() { return reinterpret_cast<D3DMATRIX*>(m); }
};
static_assert(sizeof(Matrix4) == sizeof(D3DMATRIX));
static_assert(std::is_standard_layout_v<Matrix4> && std::is_trivially_copyable_v<Matrix4>);
static_assert(offsetof(D3DMATRIX, _11) == 0 && offsetof(D3DMATRIX, _14) == 3 * sizeof(float) &&
              offsetof(D3DMATRIX, _21) == 4 * sizeof(float) && offsetof(D3DMATRIX, _43) == 14 * sizeof(float));

Matrix4& MatrixIdentity(Matrix4& m);

// out = a x b; out may be the same object as a or b.
void MatrixMultiply(Matrix4& out, const Matrix4& a, const Matrix4& b);

// Adds tx, ty, tz to the fourth row (a right-multiplied translation for affine matrices).
void MatrixTranslate(Matrix4& m, float tx, float ty, float tz);

// m = m x Rx(ax) x Ry(ay) x Rz(az), angles in radians.
void MatrixRotate(Matrix4& m, float ax, float ay, float az);

// View matrix looking from eye to at; up defaults to +y when null; roll in radians turns the view about
// the line of sight.
void MatrixLookAt(Matrix4& m, const Vector3& eye, const Vector3& at, const Vector3* up, float roll);

// Perspective projection; fovH and fovV are the full fields of view in radians.
void MatrixPerspective(Matrix4& m, float nearPlane, float farPlane, float fovH, float fovV);
