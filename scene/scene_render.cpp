/*
 * Draws one frame: RenderScene applies the held keys, rolls the wheel if it is automatic, then
 * places and draws five meshes and puts the text over them. For each mesh the world matrix comes
 * first, because both the environment coordinates and DrawMesh read it from sceneState.
 * DrawBumpMappedMesh sets up the texture stages and hands the geometry to DrawMesh. Stage settings
 * persist on the device from one mesh to the next, so the drawing order matters.
 */
#include "scene/scene_internal.h"

#include "overlay/text_overlay.h"
#include "shell/application.h"
#include "shell/preferences.h"

#include <cmath>

namespace {

constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 25000.0f;
constexpr float kFieldOfViewH = 0.8726639f;  // 50 degrees
constexpr float kFieldOfViewV = 0.7853975f;  // 45 degrees

void SetStage(IDirect3DDevice7* device, DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    device->SetTextureStageState(stage, state, value);
}

}  // namespace

// The caller must have set worldMatrix; the view and projection are rebuilt here from the state on
// every call. Only stage 0 gets a texture, so the other stages have to be set up beforehand.
HRESULT DrawMesh(IDirect3DDevice7* device, IDirectDrawSurface7* texture, const MeshInstance& instance) {
    SceneState& s = sceneState;
    MatrixLookAt(s.viewMatrix, s.eyePosition, s.lookTarget, nullptr, 0.0f);
    MatrixPerspective(s.projectionMatrix, kNearPlane, kFarPlane, kFieldOfViewH, kFieldOfViewV);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, s.worldMatrix.AsD3D());
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, s.viewMatrix.AsD3D());
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, s.projectionMatrix.AsD3D());
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    device->SetRenderState(D3DRENDERSTATE_CLIPPING, TRUE);
    device->SetRenderState(D3DRENDERSTATE_EXTENTS, FALSE);
    device->SetTexture(0, texture);
    if (instance.vertices == nullptr) {
        return DDERR_INVALIDPARAMS;  // an instance left empty for want of memory draws nothing
    }
    // The triangle list is drawn, not the strips, so there are three indices to a face: the tyre's
    // 1200 faces give 3600.
    return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kSceneVertexFormat, instance.vertices,
                                        static_cast<DWORD>(instance.vertexCount), const_cast<WORD*>(instance.faces),
                                        static_cast<DWORD>(3 * instance.faceCount), 0);
}

void DrawBumpMappedMesh(IDirect3DDevice7* device, IDirectDrawSurface7* base, IDirectDrawSurface7* bump,
                        IDirectDrawSurface7* environment, int index) {
    SceneState& s = sceneState;
    const bool tyre = index == kMeshTyre;
    // Information page 2 also selects the plain path, even where bump mapping is supported.
    if (s.infoPage != 2 && s.bumpSupported == 1) {
        // Base colour (stage 0) times the environment (stage 2), whose lookup the bump map (stage 1)
        // perturbs.
        device->SetTexture(0, base);
        device->SetTexture(1, bump);
        device->SetTexture(2, environment);
        SetStage(device, 0, D3DTSS_TEXCOORDINDEX, 0);
        // The tyre takes its texture colour unlit, while the other meshes multiply it by the
        // vertex lighting.
        SetStage(device, 0, D3DTSS_COLOROP, tyre ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
        SetStage(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetStage(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        SetStage(device, 1, D3DTSS_TEXCOORDINDEX, 1);
        // This operation shifts the lookup of the next stage, so the environment has to sit in
        // stage 2, right after the bump map.
        SetStage(device, 1, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
        SetStage(device, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetStage(device, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        // These states take a DWORD, so each float is passed as its bit pattern. The matrix was
        // left by the last ComputeEnvironmentTexCoords; the ground makes no such call and uses the
        // one from the tyre.
        SetStage(device, 1, D3DTSS_BUMPENVMAT00, D3DFEFloatBits(s.bumpMatrix.m00));
        SetStage(device, 1, D3DTSS_BUMPENVMAT01, D3DFEFloatBits(s.bumpMatrix.m01));
        SetStage(device, 1, D3DTSS_BUMPENVMAT10, D3DFEFloatBits(s.bumpMatrix.m10));
        SetStage(device, 1, D3DTSS_BUMPENVMAT11, D3DFEFloatBits(s.bumpMatrix.m11));
        SetStage(device, 1, D3DTSS_BUMPENVLSCALE, D3DFEFloatBits(1.0f));
        SetStage(device, 1, D3DTSS_BUMPENVLOFFSET, 0);
        SetStage(device, 2, D3DTSS_TEXCOORDINDEX, 2);
        // The doubled product keeps the two textures from darkening each other too much: 0.5 times
        // 0.6 gives 0.6 instead of 0.3.
        SetStage(device, 2, D3DTSS_COLOROP, tyre ? D3DTOP_MODULATE : D3DTOP_MODULATE2X);
        SetStage(device, 2, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetStage(device, 2, D3DTSS_COLORARG2, D3DTA_CURRENT);
        SetStage(device, 3, D3DTSS_COLOROP, D3DTOP_DISABLE);
    } else {
        // The plain environment map over the lit base colour; the bump map is not bound.
        device->SetTexture(0, base);
        device->SetTexture(1, environment);
        SetStage(device, 0, D3DTSS_TEXCOORDINDEX, 0);
        SetStage(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        SetStage(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetStage(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        SetStage(device, 1, D3DTSS_COLOROP, tyre ? D3DTOP_MODULATE : D3DTOP_MODULATE2X);
        // The environment coordinates are in set 2 in both paths, so stage 1 must be pointed there
        // instead of at set 1.
        SetStage(device, 1, D3DTSS_TEXCOORDINDEX, 2);
        SetStage(device, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetStage(device, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        // Ends the chain here; otherwise the stage 2 settings of an earlier bump-mapped draw would
        // still apply.
        SetStage(device, 2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    DrawMesh(device, base, s.meshInstances[index]);
}

int RenderScene(IDirect3DDevice7* device) {
    SceneState& s = sceneState;
    HandleSceneKeys();
    if (s.manualDrive == 0) {
        RollStep(+1, 0.5f);
    }
    // The sway stays within 0.05 radians, about 3 degrees. With the phase moving 0.2 a step, one
    // full sway takes about 31 steps.
    s.wobbleAngle = 0.05f * std::sin(s.wobblePhase);

    device->BeginScene();
    // The rim must follow the ground and the fork the hub: both reuse stage 0 as left, which then
    // multiplies by the lighting. Straight after a bump-mapped tyre they would be drawn unlit.
    for (int i : {kMeshTyre, kMeshGround, kMeshRim, kMeshHub, kMeshFork}) {
        MatrixIdentity(s.worldMatrix);
        if (i == kMeshFork) {
            // The fork steers with the wheel but neither rolls nor wobbles.
            MatrixRotate(s.worldMatrix, 0.0f, s.steerAngle, 0.0f);
        } else if (i != kMeshGround) {
            MatrixRotate(s.worldMatrix, s.rollAngle, s.steerAngle, s.wobbleAngle);
        }
        // The starting eye at (0, 100, -100) looks at the origin, so a shift of (0, -75, 75) moves
        // the mesh straight away along the line of sight.
        MatrixTranslate(s.worldMatrix, 0.0f, -s.cameraDistance, s.cameraDistance);
        if (i == kMeshGround) {
            MatrixTranslate(s.worldMatrix, 0.0f, -250.0f, 250.0f);
        } else {
            // Needs the finished rotation in worldMatrix. The ground is left out because
            // UpdateGroundTexCoords supplies its coordinates.
            ComputeEnvironmentTexCoords(i);
        }
        device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        switch (i) {
            case kMeshTyre:
                DrawBumpMappedMesh(device, s.meshTextures[0], s.meshTextures[1], s.environmentMap2, i);
                break;
            case kMeshGround:
                DrawBumpMappedMesh(device, s.meshTextures[2], s.meshTextures[3], s.environmentMap2, i);
                break;
            case kMeshHub:
                DrawBumpMappedMesh(device, s.meshTextures[5], s.meshTextures[6], s.environmentMap2, i);
                break;
            default:  // the rim and the fork: the reflection alone, over stage 0 as the last bump draw left it
                device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
                DrawMesh(device, s.meshTextures[i], s.meshInstances[i]);
                break;
        }
    }
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

    // The text is drawn after the meshes and before EndScene, so that it lies over them in the
    // same scene.
    if (s.infoVisible) {
        D3DTPrint3DDisplayWindow(s.infoWindows[s.infoPage]);
    }
    if (s.bumpSupported == 0) {
        D3DTPrint3DScreenText(1.0f, 45.0f, 0.9f, 0xFFFF0000, "HARDWARE BUMPMAPPING NOT SUPPORTED");
    }
    if (s.controlsVisible) DisplayControls();
    device->EndScene();
    return 1;
}
