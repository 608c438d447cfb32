// The application's callbacks for a program that links the shell library but starts no application: each
// does nothing and reports success. Include from exactly one source file of the program (these are the
// definitions the shell library links against).
#pragma once

#include "shell/application.h"

void StartApplication(HINSTANCE, HWND, const char*) {}
int InitView(IDirectDraw7*, IDirect3D7*, IDirect3DDevice7*, DWORD, DWORD) { return 1; }
int RenderScene(IDirect3DDevice7*) { return 1; }
void CloseView() {}
void EndApplication() {}
void AppWindowHook(HWND, UINT, WPARAM, LPARAM) {}
