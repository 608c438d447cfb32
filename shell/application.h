// The six callbacks the hosted application defines; the shell calls them at the moments of its life.
#pragma once

#include "platform/api/d3d.h"

// Once at start-up, after enumeration: the application declares itself with D3DFESetUserPreferences.
void StartApplication(HINSTANCE instance, HWND window, const char* commandLine);
// After every successful Direct3D set-up, with the render target's size. 0 = failure.
int InitView(IDirectDraw7* directDraw, IDirect3D7* direct3D, IDirect3DDevice7* device, DWORD width, DWORD height);
// Once per frame, between the clear and the presentation; it calls BeginScene and EndScene itself. 0 = failure.
int RenderScene(IDirect3DDevice7* device);
// Before the device is released, when InitView succeeded.
void CloseView();
// Once at the end, on every way out after StartApplication ran.
void EndApplication();
// First thing for every window message.
void AppWindowHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
