// Release of everything a Direct3D set-up made: the texture list, the application's view, the device,
// the surfaces, the clipper, the DirectDraw objects and the menu bar (handing the application's menus back).
#include <strings.h>

#include "shell/application.h"
#include "shell/shell_state.h"

namespace {
template <typename T>
void ReleaseObject(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

bool IsFileText(const char* text) { return strcasecmp(text, "File") == 0 || strcasecmp(text, "&File") == 0; }

void GiveApplicationMenusBack() {
    D3DFEState& s = d3dfe;
    if (s.applicationMenu && s.menuBar) {
        for (int i = 0; i < GetMenuItemCount(s.applicationMenu); ++i) {
            char text[101] = {};
            GetMenuStringA(s.applicationMenu, static_cast<UINT>(i), text, 100, MF_BYPOSITION);
            if (!IsFileText(text)) {
                HMENU popup = GetSubMenu(s.applicationMenu, i);
                // By the popup's position in the bar: a handle does not fit a 32-bit item identifier here.
                for (int k = GetMenuItemCount(s.menuBar) - 1; popup && k >= 0; --k)
                    if (GetSubMenu(s.menuBar, k) == popup) RemoveMenu(s.menuBar, static_cast<UINT>(k), MF_BYPOSITION);
            } else if (s.fileMenu) {
                for (int k = GetMenuItemCount(s.fileMenu) - 1; k >= 0; --k)
                    if (GetSubMenu(s.fileMenu, k)) RemoveMenu(s.fileMenu, static_cast<UINT>(k), MF_BYPOSITION);
            }
        }
    }
    if (s.menuBar) {
        DestroyMenu(s.menuBar);
        s.menuBar = nullptr;
        s.fileMenu = s.devicesMenu = s.bufferingMenu = s.modesMenu = nullptr;
    }
}
}  // namespace

void D3DFEReleaseTextures() {
    D3DFEState& s = d3dfe;
    if (s.device) s.device->SetTexture(0, nullptr);
    for (int i = 0; i < D3DFE_MAX_TEXTURES; ++i) ReleaseObject(s.textureList[i]);
    s.textureCount = 0;
    s.textureFormatCount = 0;
    s.opaqueTextureFormat = -1;
    s.translucentTextureFormat = -1;
}

void D3DFEReleaseAll() {
    D3DFEState& s = d3dfe;
    s.active = 0;
    D3DFEReleaseTextures();
    if (s.viewInitialised) {
        CloseView();
        s.viewInitialised = 0;
    }
    ReleaseObject(s.device);
    if (s.zBuffer) {
        if (s.backBuffer) {
            if (FAILED(s.backBuffer->DeleteAttachedSurface(0, s.zBuffer)))
                D3DFELog(
                    "Torlith *WARNING* : Failed to delete Z-Buffer surface from back buffer in D3DFEReleaseAll()\n");
        } else if (s.primarySurface) {
            if (FAILED(s.primarySurface->DeleteAttachedSurface(0, s.zBuffer)))
                D3DFELog(
                    "Torlith *WARNING* : Failed to delete Z-Buffer surface from primary surface in "
                    "D3DFEReleaseAll()\n");
        }
        ReleaseObject(s.zBuffer);
    }
    if (s.clipper) {
        if (s.primarySurface) s.primarySurface->SetClipper(nullptr);
        ReleaseObject(s.clipper);
    }
    ReleaseObject(s.backBuffer);
    ReleaseObject(s.primarySurface);
    if (s.directDraw) s.directDraw->SetCooperativeLevel(s.window, DDSCL_NORMAL);
    ReleaseObject(s.direct3D);
    ReleaseObject(s.directDraw);
    GiveApplicationMenusBack();
}
