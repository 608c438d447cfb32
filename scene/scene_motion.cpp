/*
 * Moves the wheel, the ground and the light by changing the shared sceneState. Held keys arrive
 * through ApplySceneKeys and single presses through HandleSceneKeyDown. Rolling goes through
 * RollStep, called from the keys when manualDrive is 1 and from RenderScene when it is 0. The
 * wheel itself stays in place: each step shifts the ground's texture coordinates instead.
 */
#include "scene/scene_internal.h"

#include "platform/api/win32.h"

#include <cmath>

namespace {

// The stored direction is taken before the angle moves, so it trails the angle by one step.
void LightStep(float angleChange) {
    SceneState& s = sceneState;
    s.lightDirection = {std::cos(s.lightAngle), -0.5f, std::sin(s.lightAngle)};
    s.lightAngle += angleChange;
}

}  // namespace

void RollStep(int direction, float factor) {
    SceneState& s = sceneState;
    const float d = static_cast<float>(direction);
    // In radians: at rollSpeed 1 a manual step turns the wheel by 0.1 and an automatic one by
    // 0.05. The wobble phase below ignores the factor and moves by 0.2 in both.
    s.rollAngle += d * s.rollSpeed * 0.1f * factor;
    s.wobblePhase += d * 0.2f;
    s.groundOffsetX += d * std::sin(s.steerAngle) * s.travelStep * s.rollSpeed * factor;
    s.groundOffsetZ += d * std::cos(s.steerAngle) * s.travelStep * s.rollSpeed * factor;
    // Whole units of 100 of texture travel leave the picture unchanged; only the bound the step heads
    // for is tested.
    if (direction > 0) {
        if (s.groundOffsetX > 100.0f) {
            s.groundOffsetX -= 100.0f;
        }
        if (s.groundOffsetZ > 100.0f) {
            s.groundOffsetZ -= 100.0f;
        }
    } else {
        if (s.groundOffsetX < -100.0f) {
            s.groundOffsetX += 100.0f;
        }
        if (s.groundOffsetZ < -100.0f) {
            s.groundOffsetZ += 100.0f;
        }
    }
    UpdateGroundTexCoords();
}

void UpdateGroundTexCoords() {
    MeshInstance& ground = sceneState.meshInstances[kMeshGround];
    // Before the ground is built, or when its allocation failed, the offsets still advance but
    // there is nothing to write to.
    if (ground.vertices == nullptr || ground.vertexCount < 4) {
        return;
    }
    const float x = sceneState.groundOffsetX;
    const float z = sceneState.groundOffsetZ;
    struct Corner {
        float u, v, envU, envV;
    };
    // The ground and its bump map repeat 15 times each way; the environment coordinates stay put.
    const Corner corners[4] = {
        {x + 15.0f, -z, 5.0f, 3.2f},
        {x + 15.0f, 15.0f - z, 5.0f, 5.0f},
        {x, 15.0f - z, -0.1f, 5.0f},
        {x, -z, -0.1f, 3.2f},
    };
    // Rows go to vertices 0 to 3 in turn, so they depend on the order of the ground's positions.
    // Sets 0 and 1 are equal, which keeps the bumps fixed to the base picture.
    for (int k = 0; k < 4; ++k) {
        SceneVertex& v = ground.vertices[k];
        v.u0 = v.u1 = corners[k].u;
        v.v0 = v.v1 = corners[k].v;
        v.u2 = corners[k].envU;
        v.v2 = corners[k].envV;
    }
}

void ApplySceneKeys(const SceneKeys& keys) {
    SceneState& s = sceneState;
    if (keys.up && s.manualDrive == 1) {
        RollStep(+1, 1.0f);
    }
    if (keys.down && s.manualDrive == 1) {
        RollStep(-1, 1.0f);
    }
    if (keys.left) {
        if (!keys.lightModifier) {
            s.steerAngle += 0.05f;
        } else {
            LightStep(-0.02f);
        }
    }
    if (keys.right) {
        if (!keys.lightModifier) {
            s.steerAngle -= 0.05f;
        } else {
            LightStep(+0.02f);
        }
    }
    // Handled last, so it overrides any steering or light step of the same frame. The direction is
    // set directly because LightStep would store it from the old angle. The ground offsets and the
    // wobble phase are left as they are.
    if (keys.reset) {
        s.rollAngle = 0.0f;
        s.steerAngle = kResetSteerAngle;
        s.cameraDistance = kResetCameraDistance;
        s.lightAngle = kResetLightAngle;
        s.lightDirection = {std::cos(kResetLightAngle), -0.5f, std::sin(kResetLightAngle)};
    }
}

void HandleSceneKeyDown(WPARAM key) {
    SceneState& s = sceneState;
    switch (key) {
        case VK_SPACE: s.manualDrive = s.manualDrive == 0 ? 1 : 0; break;
        // Pages run from 0 to 2 and wrap at both ends, which keeps infoPage a valid index into
        // infoWindows.
        case VK_F1: s.infoPage = s.infoPage <= 0 ? 2 : s.infoPage - 1; break;
        case VK_F2: s.infoPage = s.infoPage >= 2 ? 0 : s.infoPage + 1; break;
        case VK_F3: s.infoVisible = s.infoVisible == 0 ? 1 : 0; break;
        case kControlsKey: s.controlsVisible = s.controlsVisible == 0 ? 1 : 0; break;
        default: break;
    }
}
