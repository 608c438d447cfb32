/*
 * Sets up and tears down a bump-mapped scene, keeping everything it creates in the shared
 * sceneState. StartApplication runs once and makes the text windows, which need no device yet.
 * InitView runs after each successful Direct3D set-up and fills in what depends on the device: the
 * bump capability, material, light, textures, render states and meshes. CloseView gives those
 * textures and meshes back before the device goes, so that InitView can start again from empty
 * slots. EndApplication removes the text windows at the very end.
 */
#include "scene/scene_internal.h"
#include "scene/scene_keys.h"

#include "overlay/text_overlay.h"
#include "platform/api/win32.h"
#include "shell/application.h"
#include "shell/preferences.h"
#include "shell/texture_loader.h"
#include "texture/texture_toolkit.h"

#include <cmath>

namespace {

constexpr int kIconResource = 102;

// Takes the pointer by reference and clears it, so a slot that was never filled, or was already
// released, is passed over.
void ReleaseSurface(IDirectDrawSurface7*& surface) {
    if (surface != nullptr) {
        surface->Release();
        surface = nullptr;
    }
}

}  // namespace

void StartApplication(HINSTANCE instance, HWND, const char*) {
    HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    D3DFESetUserPreferences("D3DMarivo", nullptr, nullptr, icon,
                            D3DFE_FRAME_RATE_EVERY_FRAME | D3DFE_CLEAR | D3DFE_TRIPLE_BUFFER | D3DFE_ZBUFFER);

    SceneState& s = sceneState;
    s.controlsWindow = D3DTPrint3DCreateWindow(50, 3);
    D3DTPrint3DConfigureWindow(s.controlsWindow, 0x80A00000, 0xFFFFFFFF, 0.5f, 1.0f, 87.0f, 45.0f, 12.0f);
    D3DTPrint3DWindowOptions(s.controlsWindow, kPrint3DHideTitle);
    D3DTPrint3DWindowWrite(s.controlsWindow, "(CURSOR, TRIGGERS) Move Wheel\n");
    D3DTPrint3DWindowWrite(s.controlsWindow, "(A+CURSOR) Move Light\n");
    D3DTPrint3DWindowWrite(s.controlsWindow, "(B,Y) Zoom");

    const int first = D3DTPrint3DCreateStandardWindow(1.0f, 1.0f, 45, "MARIVO Bump-mapping  ", nullptr);
    const int second = D3DTPrint3DCreateStandardWindow(
        1.0f, 1.0f, 45, "MARIVO Bump-mapping (1 of 2) ",
        "The bump-mapping technique is based in a 2D map that stores information about the roughness of a "
        "surface. \n\nThe render engine scans this map pixel by pixel and calculates the corresponding "
        "pertubation value that will be applied on the reflection map, creating high-definition shading over a "
        "flat surface. \n\n");
    const int third = D3DTPrint3DCreateStandardWindow(1.0f, 1.0f, 45, "MARIVO Bump-mapping (2 of 2) ",
                                                      "Bumpmapping has been removed. \n\n");
    // -1 or 0 mean no window; the overlay ignores index 0.
    s.infoWindows[0] = first > 0 ? static_cast<unsigned>(first) : 0;
    // Without the test, a result of -1 would turn into 4294967295 when cast to unsigned, not into
    // the ignored index 0.
    s.infoWindows[1] = second > 0 ? static_cast<unsigned>(second) : 0;
    s.infoWindows[2] = third > 0 ? static_cast<unsigned>(third) : 0;

    // The keys this program reads, shown with the controls window by H.
    const int keys = D3DTPrint3DCreateStandardWindow(56.0f, 1.0f, 40, "Keys  ", SceneKeysWindowText().c_str());
    s.keysWindow = keys > 0 ? static_cast<unsigned>(keys) : 0;
}

// One call covers the five windows made at start-up, so none has to be removed by its stored
// index.
void EndApplication() { D3DTPrint3DRemoveAllWindows(); }

void DetectBumpSupport(IDirect3DDevice7* device) {
    // A failed GetCaps leaves the description zeroed, which reads as no bump mapping.
    D3DDEVICEDESC7 description{};
    device->GetCaps(&description);
    // This capability is bump mapping without luminance, which matches the zero luminance mask of
    // the bump maps loaded below.
    sceneState.bumpSupported = (description.dwTextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP) != 0 ? 1 : 0;
}

void SetSceneMaterialAndLight(IDirect3DDevice7* device) {
    SceneState& s = sceneState;
    // Clearing first leaves specular, emissive and power at zero; the white diffuse and ambient
    // then pass the light's colours through unchanged.
    s.sceneMaterial = D3DMATERIAL7{};
    s.sceneMaterial.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    s.sceneMaterial.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(&s.sceneMaterial);

    s.sceneLight = D3DLIGHT7{};
    s.sceneLight.dltType = D3DLIGHT_DIRECTIONAL;
    s.sceneLight.dcvDiffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    s.sceneLight.dvDirection = {s.lightDirection.x, s.lightDirection.y, s.lightDirection.z};
    // A directional light has no position, so range and attenuation do not affect it; only the
    // direction shapes the shading.
    s.sceneLight.dvRange = D3DLIGHT_RANGE_MAX;
    // The device keeps its own copy of the light, so a later change to sceneLight shows only after
    // another SetLight.
    device->SetLight(0, &s.sceneLight);
    device->LightEnable(0, TRUE);
}

void LoadSceneTextures(IDirectDraw7* directDraw, IDirect3DDevice7* device) {
    SceneState& s = sceneState;
    D3DFELoadTexture("BMP_REFLECT", 0, &s.meshTextures[4]);
    // Slots 5 and 7 copy the pointer slot 4 holds at this moment, so the load must come first. All
    // three name one surface, with no extra reference taken.
    s.meshTextures[5] = s.meshTextures[4];
    s.meshTextures[7] = s.meshTextures[4];
    D3DFELoadTexture("BMP_TIRE", 0, &s.meshTextures[0]);
    D3DFELoadTexture("BMP_GROUND", 0, &s.meshTextures[2]);
    D3DFELoadTexture("BMP_ENVMAP", 0, &s.environmentMap);
    D3DFELoadTexture("BMP_ENVMAP2", 0, &s.environmentMap2);

    // Signed du in the low byte and dv in the high byte of each 16-bit texel.
    DDPIXELFORMAT bump{};
    bump.dwSize = sizeof(DDPIXELFORMAT);
    bump.dwFlags = DDPF_BUMPDUDV;
    bump.dwBumpBitCount = 16;
    // For example, du = -1 and dv = 2 are stored as the texel 0x02FF: 0xFF in the low byte, 0x02
    // in the high byte.
    bump.dwBumpDuBitMask = 0x000000FF;
    bump.dwBumpDvBitMask = 0x0000FF00;
    bump.dwBumpLuminanceBitMask = 0;
    // Slots 3, 1 and 6 are the ones CloseView releases itself; a bump map loaded into another slot
    // needs its own release there.
    D3DTTextureLoadBMP(directDraw, device, "BMP_GROUNDBUMP", nullptr, 0, 0, 0, &bump, &s.meshTextures[3]);
    D3DTTextureLoadBMP(directDraw, device, "BMP_TIREBUMP", nullptr, 0, 0, 0, &bump, &s.meshTextures[1]);
    D3DTTextureLoadBMP(directDraw, device, "BMP_LOGO", nullptr, 0, 0, 0, &bump, &s.meshTextures[6]);
}

int InitView(IDirectDraw7* directDraw, IDirect3D7*, IDirect3DDevice7* device, DWORD width, DWORD height) {
    SceneState& s = sceneState;
    DetectBumpSupport(device);
    SetSceneMaterialAndLight(device);
    DTPrint3DInit(device, directDraw, width, height);
    LoadSceneTextures(directDraw, device);

    for (DWORD stage = 0; stage < 3; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    }
    device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    // Direct3D will not clip primitives, so the geometry drawn must already lie within what the
    // device can rasterise.
    device->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
    device->SetRenderState(D3DRENDERSTATE_EXTENTS, FALSE);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    // Each channel gets 0x20 of 255, about 0.125, through the white material ambient, so faces
    // turned away from the light are not fully black.
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x20202020);

    for (int i = 0; i < kMeshCount; ++i) {
        BuildMeshInstance(s.meshInstances[i], i);
    }
    UpdateGroundTexCoords();

    // The light set above keeps the direction held until now; this one reaches the device next time.
    s.lightDirection = {std::cos(s.lightAngle), -0.5f, std::sin(s.lightAngle)};
    return 1;
}

void CloseView() {
    SceneState& s = sceneState;
    D3DTPrint3DFreeTextures();
    for (MeshInstance& instance : s.meshInstances) {
        FreeMeshInstance(instance);
    }
    // The bump maps come from the toolkit with one reference that is the scene's: give it back here, or
    // every device change would leave three textures behind. The other slots belong to the shell's list.
    ReleaseSurface(s.meshTextures[1]);
    ReleaseSurface(s.meshTextures[3]);
    ReleaseSurface(s.meshTextures[6]);
    // Runs after the releases, because it would otherwise wipe the pointers they need. Slots 5 and
    // 7 are only dropped, as they share slot 4's surface.
    for (IDirectDrawSurface7*& texture : s.meshTextures) {
        texture = nullptr;
    }
    s.environmentMap = nullptr;
    s.environmentMap2 = nullptr;
}
