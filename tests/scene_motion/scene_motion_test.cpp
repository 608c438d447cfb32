#include "scene_fixture.h"

#include "platform/api/win32.h"

#include <cmath>

namespace {

using SceneMotion = SceneFixture;

SceneKeys None() { return SceneKeys{}; }

TEST_F(SceneMotion, RollStepSizes) {
    struct Case {
        int direction;
        float factor;
        float roll;
    };
    for (const Case& c : {Case{+1, 1.0f, 0.1f}, Case{+1, 0.5f, 0.05f}, Case{-1, 1.0f, -0.1f}}) {
        s.rollAngle = s.wobblePhase = s.groundOffsetX = s.groundOffsetZ = 0.0f;
        RollStep(c.direction, c.factor);
        EXPECT_FLOAT_EQ(s.rollAngle, c.roll);
        EXPECT_FLOAT_EQ(s.wobblePhase, 0.2f * c.direction);  // not scaled by the factor
        EXPECT_FLOAT_EQ(s.groundOffsetX, c.direction * std::sin(-1.2f) * 0.04f * c.factor);
        EXPECT_FLOAT_EQ(s.groundOffsetZ, c.direction * std::cos(-1.2f) * 0.04f * c.factor);
    }
}

TEST_F(SceneMotion, OffsetsWrapOnlyAtTheBoundTheStepHeadsFor) {
    // Forward at the default steering: x falls (sine negative) and is never wrapped, z wraps past 100.
    s.groundOffsetX = -99.99f;
    s.groundOffsetZ = 99.99f;
    RollStep(+1, 1.0f);
    EXPECT_LT(s.groundOffsetX, -100.0f);
    EXPECT_NEAR(s.groundOffsetZ, 99.99f + std::cos(-1.2f) * 0.04f - 100.0f, 1e-4f);

    // Backward: only the lower bound; x comes back past -100 and is wrapped up.
    s.groundOffsetX = -100.001f;
    s.groundOffsetZ = 100.5f;
    s.steerAngle = 1.2f;  // backward now moves x down
    RollStep(-1, 1.0f);
    EXPECT_NEAR(s.groundOffsetX, -100.001f - std::sin(1.2f) * 0.04f + 100.0f, 1e-4f);
    EXPECT_GT(s.groundOffsetZ, 100.0f);
}

TEST_F(SceneMotion, GroundCoordinatesFollowTheOffsets) {
    s.groundOffsetX = 3.0f;
    s.groundOffsetZ = 4.0f;
    UpdateGroundTexCoords();
    const SceneVertex* v = s.meshInstances[kMeshGround].vertices;
    const float expected[4][4] = {
        {18.0f, -4.0f, 5.0f, 3.2f}, {18.0f, 11.0f, 5.0f, 5.0f}, {3.0f, 11.0f, -0.1f, 5.0f}, {3.0f, -4.0f, -0.1f, 3.2f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].u0, expected[k][0]) << k;
        EXPECT_EQ(v[k].v0, expected[k][1]) << k;
        EXPECT_EQ(v[k].u1, v[k].u0);
        EXPECT_EQ(v[k].v1, v[k].v0);
        EXPECT_EQ(v[k].u2, expected[k][2]) << k;
        EXPECT_EQ(v[k].v2, expected[k][3]) << k;
    }
    // A wrap by 100 moves the coordinates by whole repeats of the picture.
    const float before = v[0].u0;
    s.groundOffsetX += 100.0f;
    UpdateGroundTexCoords();
    EXPECT_FLOAT_EQ(v[0].u0 - before, 100.0f);
}

TEST_F(SceneMotion, ManualDriving) {
    // Automatic mode: the arrows do not roll the wheel.
    ApplySceneKeys(SceneKeys{.up = true});
    EXPECT_EQ(s.rollAngle, 0.0f);

    HandleSceneKeyDown(VK_SPACE);
    ASSERT_EQ(s.manualDrive, 1);
    // No key: nothing moves and the ground's coordinates are left as they are.
    SceneVertex* ground = s.meshInstances[kMeshGround].vertices;
    ground[0].u0 = 123.0f;
    ApplySceneKeys(None());
    EXPECT_EQ(s.rollAngle, 0.0f);
    EXPECT_EQ(ground[0].u0, 123.0f);

    ApplySceneKeys(SceneKeys{.up = true});
    EXPECT_FLOAT_EQ(s.rollAngle, 0.1f);
    // Up and down together both act in the same frame.
    ApplySceneKeys(SceneKeys{.up = true, .down = true});
    EXPECT_NEAR(s.rollAngle, 0.1f, 1e-6f);
    EXPECT_NEAR(s.wobblePhase, 0.2f, 1e-6f);

    HandleSceneKeyDown(VK_SPACE);
    EXPECT_EQ(s.manualDrive, 0);
}

TEST_F(SceneMotion, SteeringAndTheLightLaggingOneStep) {
    ApplySceneKeys(SceneKeys{.left = true});
    EXPECT_FLOAT_EQ(s.steerAngle, -1.15f);
    ApplySceneKeys(SceneKeys{.right = true});
    EXPECT_FLOAT_EQ(s.steerAngle, -1.2f);

    // With A held the arrows turn the light instead; the stored direction is the one of the angle
    // before the step.
    ApplySceneKeys(SceneKeys{.left = true, .lightModifier = true});
    EXPECT_FLOAT_EQ(s.steerAngle, -1.2f);
    EXPECT_FLOAT_EQ(s.lightAngle, -11.02f);
    EXPECT_FLOAT_EQ(s.lightDirection.x, std::cos(-11.0f));
    EXPECT_EQ(s.lightDirection.y, -0.5f);
    EXPECT_FLOAT_EQ(s.lightDirection.z, std::sin(-11.0f));

    ApplySceneKeys(SceneKeys{.right = true, .lightModifier = true});
    EXPECT_FLOAT_EQ(s.lightAngle, -11.0f);
    EXPECT_FLOAT_EQ(s.lightDirection.x, std::cos(-11.02f));
}

TEST_F(SceneMotion, ResetPutsBackAnglesButNotTheDistanceTravelled) {
    s.rollAngle = 3.0f;
    s.steerAngle = 0.4f;
    s.cameraDistance = 20.0f;
    s.lightAngle = 2.0f;
    s.groundOffsetX = -42.0f;
    s.groundOffsetZ = 17.0f;
    s.wobblePhase = 5.0f;
    s.manualDrive = 1;
    s.infoPage = 2;
    ApplySceneKeys(SceneKeys{.reset = true});
    EXPECT_EQ(s.rollAngle, 0.0f);
    EXPECT_EQ(s.steerAngle, -1.2f);
    EXPECT_EQ(s.cameraDistance, 75.0f);
    EXPECT_EQ(s.lightAngle, -11.0f);
    EXPECT_FLOAT_EQ(s.lightDirection.x, std::cos(-11.0f));
    EXPECT_EQ(s.groundOffsetX, -42.0f);
    EXPECT_EQ(s.groundOffsetZ, 17.0f);
    EXPECT_EQ(s.wobblePhase, 5.0f);
    EXPECT_EQ(s.manualDrive, 1);
    EXPECT_EQ(s.infoPage, 2);
}

TEST_F(SceneMotion, KeyPresses) {
    struct Case {
        int startPage;
        WPARAM key;
        int page;
    };
    for (const Case& c : {Case{0, VK_F1, 2}, Case{2, VK_F1, 1}, Case{2, VK_F2, 0}, Case{0, VK_F2, 1}}) {
        s.infoPage = c.startPage;
        HandleSceneKeyDown(c.key);
        EXPECT_EQ(s.infoPage, c.page) << c.startPage << " " << c.key;
    }
    s.infoPage = 1;
    HandleSceneKeyDown(VK_F1);
    HandleSceneKeyDown(VK_F2);
    EXPECT_EQ(s.infoPage, 1);

    HandleSceneKeyDown(VK_F3);
    EXPECT_EQ(s.infoVisible, 0);
    HandleSceneKeyDown(VK_F3);
    EXPECT_EQ(s.infoVisible, 1);

    // H shows and hides the controls, which start hidden.
    EXPECT_EQ(s.controlsVisible, 0);
    HandleSceneKeyDown('H');
    EXPECT_EQ(s.controlsVisible, 1);
    HandleSceneKeyDown('H');
    EXPECT_EQ(s.controlsVisible, 0);

    const SceneState before = s;
    for (WPARAM other : {WPARAM{VK_F4}, WPARAM{VK_RETURN}, WPARAM{'A'}, WPARAM{VK_UP}}) {
        HandleSceneKeyDown(other);
    }
    EXPECT_EQ(s.infoPage, before.infoPage);
    EXPECT_EQ(s.infoVisible, before.infoVisible);
    EXPECT_EQ(s.manualDrive, before.manualDrive);
    EXPECT_EQ(s.controlsVisible, before.controlsVisible);
}

TEST_F(SceneMotion, InstancesCopyTheTablesWithTheTreadRepeated) {
    for (int i = 0; i < kMeshCount; ++i) {
        const MeshInstance& instance = s.meshInstances[i];
        const MeshRecord& record = meshTable[i];
        ASSERT_NE(instance.vertices, nullptr);
        EXPECT_EQ(instance.vertexCount, record.vertexCount);
        EXPECT_EQ(instance.faces, record.faces);
        EXPECT_EQ(instance.normals, record.normals);
        if (i == kMeshGround) {
            continue;  // rewritten from the offsets
        }
        const float scale = i == kMeshTyre ? 8.0f : 1.0f;
        for (int k = 0; k < record.vertexCount; k += 37) {
            const SceneVertex& v = instance.vertices[k];
            EXPECT_EQ(v.x, record.positions[3 * k]);
            EXPECT_EQ(v.nz, record.normals[3 * k + 2]);
            EXPECT_EQ(v.u0, record.uvs[2 * k] * scale);
            EXPECT_EQ(v.v0, record.uvs[2 * k + 1]);
            EXPECT_EQ(v.u1, v.u0);
            EXPECT_EQ(v.u2, v.u0);
            EXPECT_EQ(v.v2, v.v0);
        }
    }
    // Building again replaces the array (the sanitizer run would report a leak otherwise).
    BuildMeshInstance(s.meshInstances[kMeshTyre], kMeshTyre);
    EXPECT_NE(s.meshInstances[kMeshTyre].vertices, nullptr);
}

}  // namespace
