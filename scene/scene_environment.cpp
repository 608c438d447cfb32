#include "scene/scene_internal.h"

#include <cmath>

void ComputeEnvironmentTexCoords(int index) {
    SceneState& s = sceneState;
    // The environment is looked up with the normal turned into a view from straight in front.
    Matrix4 look;
    MatrixLookAt(look, Vector3{0.0f, 0.0f, -500.0f}, Vector3{0.0f, 0.0f, 0.0f}, nullptr, 0.0f);
    Matrix4 m;
    MatrixMultiply(m, s.worldMatrix, look);
    m(0, 0) *= 0.5f;
    m(1, 0) *= 0.5f;
    m(2, 0) *= 0.5f;
    m(0, 1) *= 0.5f;
    m(1, 1) *= 0.5f;
    m(2, 1) *= 0.5f;

    MeshInstance& instance = s.meshInstances[index];
    if (instance.vertices != nullptr) {
        // The reflection on the rim, the hub and the fork slides with the distance travelled.
        const float slide = 0.05f * (s.groundOffsetX + s.groundOffsetZ);
        for (int k = 0; k < instance.vertexCount; ++k) {
            const float nx = instance.normals[3 * k];
            const float ny = instance.normals[3 * k + 1];
            const float nz = instance.normals[3 * k + 2];
            const float eu = m(0, 0) * nx + m(1, 0) * ny + m(2, 0) * nz + 0.5f;
            const float ev = -(m(0, 1) * nx + m(1, 1) * ny + m(2, 1) * nz + 0.5f);
            SceneVertex& v = instance.vertices[k];
            if (index == kMeshTyre) {
                v.u2 = eu;
                v.v2 = ev;
            } else {
                v.u0 = eu + slide;
                v.v0 = ev;
                v.u2 = v.u0 - slide;
                v.v2 = ev;
            }
        }
    }

    // The bump perturbation turns with the wheel, at half strength.
    const float c = 0.5f * std::cos(s.rollAngle);
    const float sn = 0.5f * std::sin(s.rollAngle);
    s.bumpMatrix = {c, -sn, sn, c};
}
