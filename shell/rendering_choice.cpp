// The choice in force and every change of it: its defaults, the steps start-up builds it in, and the
// set-up making a checked choice the one in force.
#include "shell/rendering_choice.h"

#include "shell/display_tables.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"

namespace {
// Builds the rendering choice in the one global d3dfeRendering, each start-up step writing over
// what earlier steps left. The order matters: choosing a driver resets mode and device, and the
// depth format is looked up for the driver and device chosen by then. Once running, a set-up
// replaces the whole value through D3DFEChoiceInForce.
constexpr int kDefaultBuffering = 2;
}  // namespace

RenderingChoice d3dfeRendering;

void D3DFEChoiceLoaded() { d3dfeRendering = {}; }

void D3DFEChoiceDefaults() { d3dfeRendering = RenderingChoice{-1, -1, -1, -1, kDefaultBuffering, false, false}; }

void D3DFEChoiceStartUp() {
    D3DFEChoiceDriver(0);
    RenderingChoice& c = d3dfeRendering;
    c.fullScreen = false;
    c.zBufferOn = false;
    c.zFormat = 0;
    c.buffering = kDefaultBuffering;
}

void D3DFEChoiceDeclared(DWORD p) {
    RenderingChoice& c = d3dfeRendering;
    if (p & D3DFE_ZBUFFER) c.zBufferOn = true;
    if (p & (D3DFE_FULLSCREEN | D3DFE_FULLSCREEN_ONLY)) c.fullScreen = true;
    if (p & D3DFE_NO_TNL_DEVICE) {
        // Picks the plain HAL device in place of the default; a negative result means the driver
        // has none, and device 0 is taken.
        const int hal = D3DFEFindDevice(c.driver, &IID_IDirect3DHALDevice);
        c.device = hal >= 0 ? hal : 0;
    }
}

void D3DFEChoiceScreenMode(DWORD width, DWORD height, DWORD bitsPerPixel) {
    const int mode = D3DFEFindDisplayMode(d3dfeRendering.driver, width, height, bitsPerPixel);
    // A size the driver lacks leaves the earlier mode in place.
    if (mode >= 0) d3dfeRendering.mode = mode;
}

void D3DFEChoiceBuffering(int buffering) { d3dfeRendering.buffering = buffering; }

void D3DFEChoiceDriver(int driver) {
    RenderingChoice& c = d3dfeRendering;
    c.driver = driver;
    // Mode and device are indices into this driver's own tables, so values kept from another
    // driver would name different entries.
    c.mode = d3dfeTables.drivers[driver].defaultMode;
    c.device = D3DFEDefaultDevice(driver);
}

void D3DFEChoiceFromPreferences(DWORD p) {
    RenderingChoice& c = d3dfeRendering;
    if (p & (D3DFE_FULLSCREEN | D3DFE_FULLSCREEN_ONLY)) c.fullScreen = true;
    if (p & (D3DFE_ZBUFFER | D3DFE_ZBUFFER_ALWAYS_ON)) c.zBufferOn = true;
    // Later tests win: with both D3DFE_SINGLE_BUFFER and D3DFE_TRIPLE_BUFFER set, buffering ends
    // as 3. With none of these bits the earlier value stays.
    if (p & (D3DFE_SINGLE_BUFFER | D3DFE_SINGLE_BUFFER_ONLY)) c.buffering = 1;
    if (p & D3DFE_DOUBLE_BUFFER_ONLY) c.buffering = 2;
    if (p & (D3DFE_TRIPLE_BUFFER | D3DFE_TRIPLE_BUFFER_ONLY)) c.buffering = 3;
    if (p & D3DFE_RGB_DEVICE) c.device = 0;
    // Comes after the RGB test, so the reference device wins when both are asked for.
    if (p & D3DFE_REF_DEVICE) {
        c.device = D3DFEFindDevice(c.driver, &IID_IDirect3DRefDevice);
        if (c.device < 0) {
            D3DFELog(
                "Torlith *WARNING* : Reference driver not available.\nUse the registry file enablerefrast.reg in "
                "the DirectX 7 SDK to enable it.\nUsing RGB driver.\n");
            c.device = 0;
        }
    }
}

void D3DFEChoiceDepthFormat(int zDepth, int stencilDepth) {
    RenderingChoice& c = d3dfeRendering;
    c.zFormat = D3DFEChooseZBufferFormat(c.driver, c.device, D3DFEPrefers(D3DFE_STENCIL) ? 1 : 0);
    if (zDepth == 0) return;
    const D3DFEDeviceRecord& device = d3dfeTables.devices[c.driver][c.device];
    for (int z = 0; z < device.zFormatCount; ++z) {
        const DDPIXELFORMAT& f = device.zFormats[z];
        bool match;
        if (stencilDepth)
            match = (f.dwFlags & DDPF_STENCILBUFFER) && D3DFECountBits(f.dwZBitMask) == zDepth &&
                    D3DFECountBits(f.dwStencilBitMask) == stencilDepth;
        else
            match = D3DFECountBits(f.dwZBitMask) == zDepth;
        // The loop goes on after a match, so the last one wins: for depths 16, 24, 24 and a
        // request of 24, zFormat becomes 2. Without a match the format chosen above stays.
        if (match) c.zFormat = z;
    }
}

void D3DFEChoiceInForce(const RenderingChoice& choice) { d3dfeRendering = choice; }
