// Checks of a rendering choice before it is set up: the façades that ask the user what the check
// (choice_check.h) wants to know and apply what it decided, the video-memory estimates behind the check, and
// the desktop shown while the shell waits.
#pragma once

#include "shell/rendering_choice.h"

// Whether `choice` can be set up: runs the check, asks its questions, gives the window the size it decided
// and moves the run flags. 1 with the (possibly repaired) choice written back; 0, with `choice` as it was,
// when the user refused a repair or the window mode cannot work. `modePicked`: the user picked the display
// mode from the Modes menu.
int D3DFECheckChoice(RenderingChoice& choice, bool modePicked);
// The same over the seven values one by one.
int D3DFECheckRenderingVariables(int* driver, int* fullScreen, int* mode, int* zBufferOn, int* zFormat, int* buffering,
                                 int* device, int modePicked);
int D3DFECheckWindowMemory(int driver, DWORD width, DWORD height, int zBufferOn, DWORD depthBits);
int D3DFECheckFullScreenMemory(int driver, DWORD width, DWORD height, DWORD bitsPerPixel, int zBufferOn,
                               DWORD depthBits, int buffering, DWORD totalMemory, DWORD freeDepthMemory);
void D3DFEPauseDisplay();
