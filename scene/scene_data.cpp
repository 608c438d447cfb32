/*
 * Gathers the mesh arrays into the records of meshTable and gives the global sceneState its
 * starting values. BuildMeshInstance picks a record by index and makes the drawable copy kept in
 * sceneState. Input and animation then change that state, and drawing reads it every frame.
 */
#include "scene/scene_data.h"

#include "scene/mesh_arrays.h"

namespace {

// The copies (records 1, 3 and 6) share the arrays of 0, 2 and 5: nothing writes to them.
// clang-format off
constexpr MeshRecord kTyre{779, 1200, 160, 39, 0, {-25.787308f, 0.015257f, -0.006735f},
                           tyrePositions, tyreUvs, tyreNormals, nullptr, nullptr, nullptr,
                           tyreFaces, tyreStrips, tyreStripLengths};
constexpr MeshRecord kGround{4, 2, 1, 38, -1, {-68.724808f, -1184.7224f, 747.45898f},
                             groundPositions, groundUvs, groundNormals, nullptr, nullptr, nullptr,
                             groundFaces, groundStrips, groundStripLengths};
constexpr MeshRecord kRim{948, 1272, 133, 39, 0, {-38.300213f, 0.0f, 0.0f},
                          rimPositions, rimUvs, rimNormals, nullptr, nullptr, nullptr,
                          rimFaces, rimStrips, rimStripLengths};
constexpr MeshRecord kHub{386, 720, 39, 39, 0, {-0.028656f, -0.095817f, -0.021260f},
                          hubPositions, hubUvs, hubNormals, nullptr, nullptr, nullptr,
                          hubFaces, hubStrips, hubStripLengths};
constexpr MeshRecord kFork{200, 192, 39, 39, 0, {5.357113f, 0.0f, 0.0f},
                           forkPositions, forkUvs, forkNormals, nullptr, nullptr, nullptr,
                           forkFaces, forkStrips, forkStripLengths};
// clang-format on

}  // namespace

// The order must agree with the kMesh constants, and the same index picks the instance and the
// texture: 4 is the rim and 7 the fork.
const MeshRecord meshTable[kMeshCount] = {kTyre, kTyre, kGround, kGround, kRim, kHub, kHub, kFork};

// The empty braces zero whatever is not set below, so every instance starts with null vertices and
// the first BuildMeshInstance has nothing to free.
SceneState InitialSceneState() {
    SceneState s{};
    s.eyePosition = {0.0f, 100.0f, -100.0f};
    s.lookTarget = {0.0f, 0.0f, 0.0f};
    // Set apart from lightAngle: an angle of -11 would give about (0.004, -0.5, 1.0).
    s.lightDirection = {1.0f, -1.0f, 1.0f};
    s.infoVisible = 1;
    s.steerAngle = kResetSteerAngle;
    s.cameraDistance = kResetCameraDistance;
    s.lightAngle = kResetLightAngle;
    s.rollSpeed = 1.0f;
    s.travelStep = 0.04f;
    s.manualDrive = 0;
    s.bumpSupported = 0;
    s.infoPage = 0;
    s.rollAngle = 0.0f;
    s.wobbleAngle = 0.0f;
    s.wobblePhase = 0.0f;
    s.groundOffsetX = 0.0f;
    s.groundOffsetZ = 0.0f;
    s.controlsVisible = 0;
    MatrixIdentity(s.worldMatrix);
    MatrixIdentity(s.viewMatrix);
    MatrixIdentity(s.projectionMatrix);
    return s;
}

SceneState sceneState = InitialSceneState();
