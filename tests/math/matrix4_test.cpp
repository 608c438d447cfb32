#include "math/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>

namespace {

Matrix4 Numbered(float start) {
    Matrix4 m;
    for (int i = 0; i < 16; ++i) {
        m.m[i] = start + static_cast<float>(i) * 0.5f - static_cast<float>(i % 3);
    }
    return m;
}

Vector3 Transform(const Vector3& v, const Matrix4& m) {
    return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0) + m(3, 0),
            v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1) + m(3, 1),
            v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2) + m(3, 2)};
}

void ExpectNear(const Matrix4& actual, const Matrix4& expected, float tolerance) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i / 4 << "," << i % 4;
    }
}

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

}  // namespace

TEST(Matrix4, LayoutMatchesTheDeviceRecord) {
    Matrix4 m = Numbered(1.0f);
    const D3DMATRIX* d = m.AsD3D();
    EXPECT_EQ(d->_12, m(0, 1));
    EXPECT_EQ(d->_34, m(2, 3));
    EXPECT_EQ(d->_41, m(3, 0));
}

TEST(Matrix4, IdentityAndProduct) {
    Matrix4 id;
    EXPECT_EQ(&MatrixIdentity(id), &id);
    const Matrix4 a = Numbered(1.0f);
    Matrix4 out;
    MatrixMultiply(out, a, id);
    ExpectNear(out, a, 0.0f);

    // out(r, c) = sum over k of a(r, k) * b(k, c): check one element by hand.
    const Matrix4 b = Numbered(-2.0f);
    MatrixMultiply(out, a, b);
    float expected = 0.0f;
    for (int k = 0; k < 4; ++k) {
        expected += a(1, k) * b(k, 2);
    }
    EXPECT_FLOAT_EQ(out(1, 2), expected);
}

TEST(Matrix4, MultiplyMayWriteIntoEitherOperand) {
    const Matrix4 a = Numbered(1.0f);
    const Matrix4 b = Numbered(-2.0f);
    Matrix4 separate;
    MatrixMultiply(separate, a, b);

    Matrix4 left = a;
    MatrixMultiply(left, left, b);
    ExpectNear(left, separate, 0.0f);

    Matrix4 right = b;
    MatrixMultiply(right, a, right);
    ExpectNear(right, separate, 0.0f);

    Matrix4 square = a;
    Matrix4 squareSeparate;
    MatrixMultiply(squareSeparate, a, a);
    MatrixMultiply(square, square, square);
    ExpectNear(square, squareSeparate, 0.0f);
}

TEST(Matrix4, TranslateAddsToTheFourthRowOnly) {
    Matrix4 m = Numbered(1.0f);
    const Matrix4 before = m;
    MatrixTranslate(m, 1.0f, -2.0f, 3.0f);
    for (int i = 0; i < 16; ++i) {
        const float add = i == 12 ? 1.0f : i == 13 ? -2.0f : i == 14 ? 3.0f : 0.0f;
        EXPECT_EQ(m.m[i], before.m[i] + add);
    }
}

TEST(Matrix4, RotateAboutEachAxis) {
    struct Case {
        float ax, ay, az;
        Vector3 in, out;
    };
    const Case cases[] = {
        {0.0f, kHalfPi, 0.0f, {1, 0, 0}, {0, 0, -1}},  // Ry: x turns to -z
        {0.0f, kHalfPi, 0.0f, {0, 0, 1}, {1, 0, 0}},
        {kHalfPi, 0.0f, 0.0f, {0, 1, 0}, {0, 0, 1}},     // Rx: y turns to z
        {0.0f, 0.0f, kHalfPi, {1, 0, 0}, {0, 1, 0}},     // Rz: x turns to y
        {kHalfPi, kHalfPi, 0.0f, {0, 1, 0}, {1, 0, 0}},  // Rx first, then Ry
    };
    for (const Case& c : cases) {
        Matrix4 m;
        MatrixIdentity(m);
        MatrixRotate(m, c.ax, c.ay, c.az);
        const Vector3 v = Transform(c.in, m);
        EXPECT_NEAR(v.x, c.out.x, 1e-6f);
        EXPECT_NEAR(v.y, c.out.y, 1e-6f);
        EXPECT_NEAR(v.z, c.out.z, 1e-6f);
    }

    // Rotating identity about y alone gives exactly the elementary Ry.
    const float a = 0.3f;
    Matrix4 m;
    MatrixIdentity(m);
    MatrixRotate(m, 0.0f, a, 0.0f);
    Matrix4 ry;
    MatrixIdentity(ry);
    ry(0, 0) = std::cos(a);
    ry(0, 2) = -std::sin(a);
    ry(2, 0) = std::sin(a);
    ry(2, 2) = std::cos(a);
    ExpectNear(m, ry, 1e-7f);

    // The rotation multiplies on the right of what is there: a translation stays in the fourth row.
    MatrixIdentity(m);
    MatrixTranslate(m, 5.0f, 0.0f, 0.0f);
    MatrixRotate(m, 0.0f, kHalfPi, 0.0f);
    EXPECT_NEAR(m(3, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(m(3, 2), -5.0f, 1e-5f);
}

TEST(Matrix4, LookAtTheSceneCamera) {
    Matrix4 m;
    MatrixLookAt(m, Vector3{0, 100, -100}, Vector3{0, 0, 0}, nullptr, 0.0f);
    const float h = 0.70710678f;
    Matrix4 expected;
    MatrixIdentity(expected);
    expected(0, 0) = 1.0f;  // X = (1, 0, 0)
    expected(1, 1) = h;     // U = (0, 0.7071, 0.7071)
    expected(2, 1) = h;
    expected(1, 2) = -h;  // F = (0, -0.7071, 0.7071)
    expected(2, 2) = h;
    expected(3, 0) = 0.0f;
    expected(3, 1) = 0.0f;
    expected(3, 2) = 141.42136f;
    ExpectNear(m, expected, 2e-5f);

    // The eye maps to the origin and the target lies straight ahead on +z.
    const Vector3 target = Transform(Vector3{0, 0, 0}, m);
    EXPECT_NEAR(target.x, 0.0f, 1e-4f);
    EXPECT_NEAR(target.y, 0.0f, 1e-4f);
    EXPECT_NEAR(target.z, 141.42136f, 1e-3f);
}

TEST(Matrix4, LookAtDegenerateCases) {
    // Up along the line of sight: the side axis becomes +z.
    Matrix4 m;
    MatrixLookAt(m, Vector3{0, 1, 0}, Vector3{0, 0, 0}, nullptr, 0.0f);
    EXPECT_EQ(m(0, 0), 0.0f);
    EXPECT_EQ(m(1, 0), 0.0f);
    EXPECT_EQ(m(2, 0), 1.0f);
    EXPECT_EQ(m(1, 2), -1.0f);

    // Eye on the target: no direction, a zero third column, and nothing undefined.
    MatrixLookAt(m, Vector3{2, 3, 4}, Vector3{2, 3, 4}, nullptr, 0.0f);
    EXPECT_EQ(m(2, 0), 1.0f);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(m(r, 2), 0.0f) << r;
    }
    for (float v : m.m) {
        EXPECT_FALSE(std::isnan(v));
    }

    // An explicit up vector is used as given.
    const Vector3 up{1, 0, 0};
    MatrixLookAt(m, Vector3{0, 0, -10}, Vector3{0, 0, 0}, &up, 0.0f);
    const Vector3 side = Transform(Vector3{0, 1, -10}, m);  // +y of the world is now the view's -x
    EXPECT_NEAR(side.x, -1.0f, 1e-6f);
    EXPECT_NEAR(side.y, 0.0f, 1e-6f);
}

TEST(Matrix4, LookAtWithRollTurnsTheViewAboutTheLineOfSight) {
    Matrix4 plain;
    Matrix4 rolled;
    MatrixLookAt(plain, Vector3{0, 0, -10}, Vector3{0, 0, 0}, nullptr, 0.0f);
    MatrixLookAt(rolled, Vector3{0, 0, -10}, Vector3{0, 0, 0}, nullptr, kHalfPi);
    const Vector3 p = Transform(Vector3{1, 0, 0}, plain);
    const Vector3 r = Transform(Vector3{1, 0, 0}, rolled);
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, -1.0f, 1e-6f);  // Rz(-roll) on the right
    EXPECT_NEAR(r.z, p.z, 1e-6f);
}

TEST(Matrix4, PerspectiveOfTheScene) {
    Matrix4 m = Numbered(3.0f);
    MatrixPerspective(m, 1.0f, 25000.0f, 0.8726639f, 0.7853975f);
    EXPECT_NEAR(m(0, 0), 2.1445f, 1e-4f);
    EXPECT_NEAR(m(1, 1), 2.4142f, 1e-4f);
    EXPECT_NEAR(m(2, 2), 1.00004f, 1e-5f);
    EXPECT_NEAR(m(3, 2), -1.00004f, 1e-5f);
    EXPECT_EQ(m(2, 3), 1.0f);
    int zeros = 0;
    for (float v : m.m) {
        zeros += v == 0.0f ? 1 : 0;
    }
    EXPECT_EQ(zeros, 11);

    // Depth 0 on the near plane and 1 on the far plane after the divide.
    for (const auto& [z, depth] : {std::pair{1.0f, 0.0f}, std::pair{25000.0f, 1.0f}}) {
        const float zc = z * m(2, 2) + m(3, 2);
        const float w = z * m(2, 3);
        EXPECT_NEAR(zc / w, depth, 1e-6f);
    }
}
