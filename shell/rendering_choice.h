// The rendering choice: driver, device, display mode, depth format, buffering, full screen and depth
// buffer on, checked (checks.cpp), set up (direct3d_setup.cpp) and shown in the menus as one value, with
// every change of the choice in force named; and the presentation settings that change without a new
// set-up.
#pragma once

#include "platform/api/d3d.h"

struct RenderingChoice {
    int driver = 0;     // index into the driver table (-1: none yet)
    int device = 0;     // index into the driver's devices
    int mode = 0;       // index into the driver's display modes (full screen)
    int zFormat = 0;    // index into the device's depth formats
    int buffering = 0;  // 1 single, 2 double, 3 triple (full screen)
    bool fullScreen = false;
    bool zBufferOn = false;
};

// The choice in force: read everywhere, written only through the operations below (rendering_choice.cpp).
// A change of choice while running builds a candidate from it, has it checked and set up; the set-up makes
// the checked choice the one in force.
extern RenderingChoice d3dfeRendering;

// --- The changes of the choice in force ----------------------------------------------------------------
// Program load, and the defaults: no driver, device, mode or depth format yet; a window, no depth buffer,
// double buffering.
void D3DFEChoiceLoaded();
void D3DFEChoiceDefaults();
// Start-up builds the first choice in these steps: driver 0's defaults in a window without a depth buffer;
// what the application declares (its preferences, its screen mode) and the command line asks (a screen
// mode, the buffering); a secondary driver; what the preferences ask; the depth format asked for.
void D3DFEChoiceStartUp();
void D3DFEChoiceDeclared(DWORD preferences);
// The driver's display mode of that size, when it has one.
void D3DFEChoiceScreenMode(DWORD width, DWORD height, DWORD bitsPerPixel);
void D3DFEChoiceBuffering(int buffering);
// A driver with its default mode and device.
void D3DFEChoiceDriver(int driver);
void D3DFEChoiceFromPreferences(DWORD preferences);
// The first depth format with stencil bits as the preferences want, then the last one with `zDepth` depth
// bits (and `stencilDepth` stencil bits, when given), if any (0: no depth asked for).
void D3DFEChoiceDepthFormat(int zDepth, int stencilDepth);
// A set-up makes a checked choice the one in force.
void D3DFEChoiceInForce(const RenderingChoice& choice);

// Toggled from the menus and keys without a new set-up.
struct PresentationSettings {
    bool vSync = false;
    bool clearEnabled = false;
    bool noZBufferClear = false;  // the frame clear never includes the depth buffer
    D3DCOLOR clearColour = 0;
};
extern PresentationSettings d3dfePresentation;
