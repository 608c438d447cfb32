// The scene's data: the compiled-in meshes, their runtime copies and the scene's global state.
#pragma once

#include "math/matrix4.h"
#include "math/vector3.h"
#include "platform/api/d3d.h"

#include <cstdint>

// One entry of meshTable: counts and the read-only arrays of one mesh.
struct MeshRecord {
    std::int32_t vertexCount;
    std::int32_t faceCount;
    std::int32_t stripCount;
    std::int32_t spare1;
    std::int32_t spare2;
    float referencePoint[3];
    const float* positions;  // vertexCount x (x, y, z)
    const float* uvs;        // vertexCount x (u, v), v stored negative
    const float* normals;    // vertexCount x (nx, ny, nz), unit length
    const void* extra1;
    const void* extra2;
    const void* extra3;
    const std::uint16_t* faces;         // faceCount x (i0, i1, i2)
    const std::uint16_t* strips;        // strip k holds stripLengths[k] + 2 indices
    const std::uint16_t* stripLengths;  // triangles per strip
};

constexpr int kMeshCount = 8;
constexpr int kMeshTyre = 0;
constexpr int kMeshGround = 2;
constexpr int kMeshRim = 4;
constexpr int kMeshHub = 5;
constexpr int kMeshFork = 7;

// 0 tyre, 1 copy of 0, 2 ground, 3 copy of 2, 4 rim, 5 hub with the logo, 6 copy of 5, 7 fork.
extern const MeshRecord meshTable[kMeshCount];

// The interleaved vertex the scene draws: D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX3.
struct SceneVertex {
    float x, y, z;
    float nx, ny, nz;
    float u0, v0;
    float u1, v1;
    float u2, v2;
};
constexpr DWORD kSceneVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX3;  // 0x312
static_assert(sizeof(SceneVertex) == 12 * sizeof(float));

// The runtime copy of one mesh; `vertices` is owned by the instance.
struct MeshInstance {
    std::int32_t vertexCount;
    std::int32_t faceCount;
    std::int32_t stripCount;
    float referencePoint[3];
    const float* positions;
    const float* normals;
    const std::uint16_t* faces;
    const std::uint16_t* strips;
    const std::uint16_t* stripLengths;
    SceneVertex* vertices;
};

struct BumpMatrix {
    float m00, m01, m10, m11;
};

// The scene's global variables.
struct SceneState {
    Vector3 eyePosition;
    Vector3 lookTarget;
    Vector3 lightDirection;
    std::int32_t infoVisible;
    float steerAngle;
    float cameraDistance;
    float lightAngle;
    float rollSpeed;
    float travelStep;
    std::int32_t manualDrive;
    std::int32_t bumpSupported;
    std::int32_t infoPage;
    float rollAngle;
    float wobbleAngle;
    float wobblePhase;
    float groundOffsetX;
    float groundOffsetZ;
    BumpMatrix bumpMatrix;
    Matrix4 worldMatrix;
    Matrix4 viewMatrix;
    Matrix4 projectionMatrix;
    D3DMATERIAL7 sceneMaterial;
    D3DLIGHT7 sceneLight;
    MeshInstance meshInstances[kMeshCount];
    IDirectDrawSurface7* meshTextures[kMeshCount];
    IDirectDrawSurface7* environmentMap;
    IDirectDrawSurface7* environmentMap2;
    unsigned infoWindows[3];
    unsigned controlsWindow;
    // H shows the controls window with the keys window and the frame rate beside it (hidden at start, so
    // unattended captures show the scene alone).
    std::int32_t controlsVisible;
    unsigned keysWindow;
};

// The values the Return key puts back.
constexpr float kResetSteerAngle = -1.2f;
constexpr float kResetCameraDistance = 75.0f;
constexpr float kResetLightAngle = -11.0f;

// The starting state of the scene (what the program begins with).
SceneState InitialSceneState();

extern SceneState sceneState;
