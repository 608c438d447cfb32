// The rendering choice: driver, device, display mode, depth format, buffering, full screen and depth
// buffer on, checked (checks.cpp), set up (direct3d_setup.cpp) and shown in the menus as one value; and
// the presentation settings that change without a new set-up.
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

// The choice in force: written by a successful check and by the set-up, read by everything else.
extern RenderingChoice d3dfeRendering;

// Toggled from the menus and keys without a new set-up.
struct PresentationSettings {
    bool vSync = false;
    bool clearEnabled = false;
    bool noZBufferClear = false;  // the frame clear never includes the depth buffer
    D3DCOLOR clearColour = 0;
};
extern PresentationSettings d3dfePresentation;
