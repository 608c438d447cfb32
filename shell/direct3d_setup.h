// The DirectDraw and Direct3D objects of the choice in force: made by the set-up, released only by
// D3DFEReleaseAll, and a change of choice as the one sequence check, release, set up.
#pragma once

#include "shell/rendering_choice.h"

struct ShellObjects {
    IDirectDraw7* directDraw = nullptr;
    IDirectDrawSurface7* primarySurface = nullptr;
    IDirectDrawSurface7* backBuffer = nullptr;
    IDirectDrawSurface7* zBuffer = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    IDirect3D7* direct3D = nullptr;
    IDirect3DDevice7* device = nullptr;

    // The surface the device renders into.
    IDirectDrawSurface7* RenderTarget() const { return backBuffer != nullptr ? backBuffer : primarySurface; }
};
extern ShellObjects d3dfeObjects;

// Turns a checked choice into live objects and calls InitView; 1, or 0 after the failure was reported
// (what was made stays for D3DFEReleaseAll).
int D3DFESetUp(const RenderingChoice& choice);
// The same over the seven values one by one.
int D3DFEInitialiseDirect3D(int driver, int fullScreen, int mode, int zBufferOn, int buffering, int device,
                            int zFormat);
void D3DFEReleaseAll();
void D3DFEReleaseTextures();
// Check, release, set up: every change of choice while running. A refused check leaves the choice in
// force; after a failed set-up the caller ends the program.
enum class RenderingChange { Refused, Made, SetUpFailed };
RenderingChange D3DFEChangeRendering(RenderingChoice choice, bool modePicked);
