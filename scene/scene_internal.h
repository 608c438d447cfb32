// The scene's own operations, shared between its set-up, input, animation and drawing.
#pragma once

#include "platform/api/d3d.h"
#include "scene/scene_data.h"

// --- Set-up (scene_setup.cpp) -------------------------------------------------------------------------
void DetectBumpSupport(IDirect3DDevice7* device);
void SetSceneMaterialAndLight(IDirect3DDevice7* device);
void LoadSceneTextures(IDirectDraw7* directDraw, IDirect3DDevice7* device);

// --- Mesh instances (scene_instances.cpp) -------------------------------------------------------------
// Copies meshTable[index] into the instance and fills its vertex array. Without memory the instance is
// left empty (no vertices), and nothing of it is drawn.
void BuildMeshInstance(MeshInstance& instance, int index);
// Frees the vertex array of an instance and empties it.
void FreeMeshInstance(MeshInstance& instance);

// --- Animation (scene_motion.cpp) ---------------------------------------------------------------------
// The keys that are polled every frame, as held (true) or not.
struct SceneKeys {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    bool lightModifier = false;  // A
    bool reset = false;          // Return
};
// One rolling step: direction +1 or -1, factor 1 (manual) or 0.5 (automatic).
void RollStep(int direction, float factor);
// Writes the ground's texture coordinates (instance 2) from the distance travelled.
void UpdateGroundTexCoords();
// What the held keys do in one frame.
void ApplySceneKeys(const SceneKeys& keys);
// What a key press (WM_KEYDOWN) does: space, F1, F2, F3 and H (the controls); other keys are ignored.
constexpr WPARAM kControlsKey = 'H';
void HandleSceneKeyDown(WPARAM key);

// --- Input (scene_input.cpp) --------------------------------------------------------------------------
// Polls the keyboard and applies the held keys.
void HandleSceneKeys();

// --- Drawing (scene_environment.cpp, scene_render.cpp, scene_controls.cpp) ----------------------------
// The controls window, the keys window and the frame rate, over the scene.
void DisplayControls();
// Environment-map coordinates of one instance from the current world matrix, and the bump matrix.
void ComputeEnvironmentTexCoords(int index);
HRESULT DrawMesh(IDirect3DDevice7* device, IDirectDrawSurface7* texture, const MeshInstance& instance);
void DrawBumpMappedMesh(IDirect3DDevice7* device, IDirectDrawSurface7* base, IDirectDrawSurface7* bump,
                        IDirectDrawSurface7* environment, int index);
