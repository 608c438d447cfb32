#include "scene_fixture.h"

#include <cmath>
#include <numbers>

namespace {

using SceneEnvironment = SceneFixture;

TEST_F(SceneEnvironment, BumpMatrixTurnsWithTheWheel) {
    struct Case {
        float roll;
        BumpMatrix expected;
    };
    for (const Case& c :
         {Case{0.0f, {0.5f, 0.0f, 0.0f, 0.5f}}, Case{std::numbers::pi_v<float> / 2.0f, {0.0f, -0.5f, 0.5f, 0.0f}}}) {
        s.rollAngle = c.roll;
        MatrixIdentity(s.worldMatrix);
        ComputeEnvironmentTexCoords(kMeshRim);
        EXPECT_NEAR(s.bumpMatrix.m00, c.expected.m00, 1e-6f);
        EXPECT_NEAR(s.bumpMatrix.m01, c.expected.m01, 1e-6f);
        EXPECT_NEAR(s.bumpMatrix.m10, c.expected.m10, 1e-6f);
        EXPECT_NEAR(s.bumpMatrix.m11, c.expected.m11, 1e-6f);
    }
}

TEST_F(SceneEnvironment, NormalFacingTheCameraLooksUpTheCentre) {
    // One vertex whose normal points back at the environment's eye on -z.
    static const float normals[] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    SceneVertex vertices[3]{};
    MeshInstance& tyre = s.meshInstances[kMeshTyre];
    FreeMeshInstance(tyre);
    tyre.vertexCount = 3;
    tyre.normals = normals;
    tyre.vertices = vertices;
    vertices[0].u0 = 7.0f;

    MatrixIdentity(s.worldMatrix);
    MatrixTranslate(s.worldMatrix, 0.0f, -75.0f, 75.0f);  // a translation does not turn normals
    ComputeEnvironmentTexCoords(kMeshTyre);
    EXPECT_NEAR(vertices[0].u2, 0.5f, 1e-6f);
    EXPECT_NEAR(vertices[0].v2, -0.5f, 1e-6f);
    EXPECT_EQ(vertices[0].u0, 7.0f);  // the tread coordinates stay
    // A normal to the right maps to the right edge, one pointing up to the top (v = -1).
    EXPECT_NEAR(vertices[1].u2, 1.0f, 1e-6f);
    EXPECT_NEAR(vertices[2].v2, -1.0f, 1e-6f);

    // Turned by the world matrix: a quarter turn about y brings +x round to face the eye.
    MatrixIdentity(s.worldMatrix);
    MatrixRotate(s.worldMatrix, 0.0f, std::numbers::pi_v<float> / 2.0f, 0.0f);
    ComputeEnvironmentTexCoords(kMeshTyre);
    EXPECT_NEAR(vertices[1].u2, 0.5f, 1e-6f);
    EXPECT_NEAR(vertices[1].v2, -0.5f, 1e-6f);
    tyre.vertices = nullptr;
}

TEST_F(SceneEnvironment, ReflectionSlidesWithTheDistanceTravelled) {
    s.groundOffsetX = 4.0f;
    s.groundOffsetZ = 6.0f;
    MatrixIdentity(s.worldMatrix);
    MatrixRotate(s.worldMatrix, 0.3f, -1.2f, 0.01f);
    const MeshInstance& rim = s.meshInstances[kMeshRim];
    const float untouched = rim.vertices[5].u1;
    ComputeEnvironmentTexCoords(kMeshRim);
    for (int k = 0; k < rim.vertexCount; k += 50) {
        EXPECT_NEAR(rim.vertices[k].u0, rim.vertices[k].u2 + 0.5f, 1e-5f);
        EXPECT_EQ(rim.vertices[k].v0, rim.vertices[k].v2);
    }
    EXPECT_EQ(rim.vertices[5].u1, untouched);  // set 1 is left alone
}

TEST_F(SceneEnvironment, EmptyInstanceIsSkipped) {
    FreeMeshInstance(s.meshInstances[kMeshHub]);
    s.rollAngle = 1.0f;
    MatrixIdentity(s.worldMatrix);
    ComputeEnvironmentTexCoords(kMeshHub);
    EXPECT_NEAR(s.bumpMatrix.m00, 0.5f * std::cos(1.0f), 1e-6f);
}

}  // namespace
