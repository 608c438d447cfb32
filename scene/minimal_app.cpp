// The application the shell hosts until the demo scene is in place: it declares itself as the scene
// does and draws nothing between BeginScene and EndScene.
#include "shell/application.h"
#include "shell/shell_state.h"

void StartApplication(HINSTANCE instance, HWND, const char*) {
    D3DFESetUserPreferences("D3DMarivo", nullptr, nullptr, LoadIconA(instance, MAKEINTRESOURCEA(102)), 0x01000068);
}

int InitView(IDirectDraw7*, IDirect3D7*, IDirect3DDevice7*, DWORD, DWORD) { return 1; }

int RenderScene(IDirect3DDevice7* device) {
    if (FAILED(device->BeginScene())) return 0;
    return SUCCEEDED(device->EndScene()) ? 1 : 0;
}

void CloseView() {}

void EndApplication() {}

void AppWindowHook(HWND, UINT, WPARAM, LPARAM) {}
