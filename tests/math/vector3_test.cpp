/*
 * Checks the dot product, cross product and in-place normalising against hand-worked components.
 * The cross product writes its result through its first argument, which may also be one of its
 * operands.
 */
#include "math/vector3.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Vector3, DotAndCross) {
    const Vector3 a{1.0f, 2.0f, 3.0f};
    const Vector3 b{-4.0f, 5.0f, 0.5f};
    EXPECT_FLOAT_EQ(VectorDot(a, b), -4.0f + 10.0f + 1.5f);

    Vector3 c;
    VectorCross(c, a, b);
    EXPECT_FLOAT_EQ(c.x, 2.0f * 0.5f - 3.0f * 5.0f);
    EXPECT_FLOAT_EQ(c.y, 3.0f * -4.0f - 1.0f * 0.5f);
    EXPECT_FLOAT_EQ(c.z, 1.0f * 5.0f - 2.0f * -4.0f);

    // Left-handed basis: x cross y is z.
    VectorCross(c, Vector3{1, 0, 0}, Vector3{0, 1, 0});
    EXPECT_EQ(c.z, 1.0f);
}

TEST(Vector3, CrossMayWriteIntoEitherInput) {
    const Vector3 a{1.0f, 2.0f, 3.0f};
    const Vector3 b{-4.0f, 5.0f, 0.5f};
    Vector3 expected;
    VectorCross(expected, a, b);

    Vector3 first = a;
    // The output is also the left operand, so a result stored before the other components are
    // computed from the old values would spoil them.
    VectorCross(first, first, b);
    Vector3 second = b;
    VectorCross(second, a, second);
    for (const Vector3& v : {first, second}) {
        EXPECT_EQ(v.x, expected.x);
        EXPECT_EQ(v.y, expected.y);
        EXPECT_EQ(v.z, expected.z);
    }
}

TEST(Vector3, NormalizeScalesToUnitLengthAndLeavesZeroAlone) {
    Vector3 v{3.0f, 0.0f, -4.0f};
    VectorNormalize(v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, -0.8f);

    Vector3 tiny{1e-20f, 0.0f, 0.0f};  // its square underflows in single precision
    VectorNormalize(tiny);
    EXPECT_FLOAT_EQ(tiny.x, 1.0f);

    // A zero vector has no direction, and dividing by its length would give NaN. The sign of -0.0f
    // is not checked, since it compares equal to 0.0f.
    Vector3 zero{0.0f, -0.0f, 0.0f};
    VectorNormalize(zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    EXPECT_FALSE(std::isnan(zero.x));
}
