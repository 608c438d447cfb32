// Release of everything a Direct3D set-up made, in one fixed order: the texture list, the application's
// view, the device, the surfaces, the clipper, the DirectDraw objects and the menu bar.
#include "shell/application.h"
#include "shell/direct3d_setup.h"
#include "shell/menus.h"
#include "shell/run_state.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/texture_list.h"

namespace {
// Tears the Direct3D set-up down from users to owners. D3DFEReleaseAll first marks the run
// inactive, then lets textures and view go while the device still exists, and ends with the
// DirectDraw objects. ReleaseObject nulls each shared pointer it releases, so a later pass skips
// it.
template <typename T>
void ReleaseObject(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

void D3DFEReleaseTextures() {
    // The device holds a reference to the texture bound to stage 0, so unbinding it lets the
    // release below be the last one.
    if (d3dfeObjects.device) d3dfeObjects.device->SetTexture(0, nullptr);
    // Walks every slot rather than the count; empty slots are null and are skipped.
    for (int i = 0; i < D3DFE_MAX_TEXTURES; ++i) ReleaseObject(d3dfeTextures.surfaces[i]);
    d3dfeTextures.count = 0;
    d3dfeTextures.formatCount = 0;
    d3dfeTextures.opaqueFormat = -1;
    d3dfeTextures.translucentFormat = -1;
}

void D3DFEReleaseAll() {
    // With active false, a focus change can no longer lift the suspension during the release.
    D3DFERunDeactivate();
    D3DFEReleaseTextures();
    if (d3dfeRun.viewInitialised) {
        // CloseView runs before the device goes, and clearing the flag afterwards keeps a second
        // release from calling it again.
        CloseView();
        D3DFERunViewClosed();
    }
    ReleaseObject(d3dfeObjects.device);
    if (d3dfeObjects.zBuffer) {
        // The depth buffer is detached from the back buffer when there is one, else from the
        // primary surface. A failed detach is only logged, and the release goes on.
        if (d3dfeObjects.backBuffer) {
            if (FAILED(d3dfeObjects.backBuffer->DeleteAttachedSurface(0, d3dfeObjects.zBuffer)))
                D3DFELog(
                    "Torlith *WARNING* : Failed to delete Z-Buffer surface from back buffer in D3DFEReleaseAll()\n");
        } else if (d3dfeObjects.primarySurface) {
            if (FAILED(d3dfeObjects.primarySurface->DeleteAttachedSurface(0, d3dfeObjects.zBuffer)))
                D3DFELog(
                    "Torlith *WARNING* : Failed to delete Z-Buffer surface from primary surface in "
                    "D3DFEReleaseAll()\n");
        }
        ReleaseObject(d3dfeObjects.zBuffer);
    }
    if (d3dfeObjects.clipper) {
        if (d3dfeObjects.primarySurface) d3dfeObjects.primarySurface->SetClipper(nullptr);
        ReleaseObject(d3dfeObjects.clipper);
    }
    ReleaseObject(d3dfeObjects.backBuffer);
    ReleaseObject(d3dfeObjects.primarySurface);
    if (d3dfeObjects.directDraw) d3dfeObjects.directDraw->SetCooperativeLevel(d3dfeWindow.handle, DDSCL_NORMAL);
    ReleaseObject(d3dfeObjects.direct3D);
    ReleaseObject(d3dfeObjects.directDraw);
    D3DFEReleaseMenus();
}
