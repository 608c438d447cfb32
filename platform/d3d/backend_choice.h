// Which back end draws for a device: the hardware devices (HAL, T&L HAL) run on the GPU when the OpenGL renderer
// is hardware, and on the software rasterizer on a software OpenGL (llvmpipe, softpipe) or without OpenGL; the
// RGB Emulation and Reference devices always run on the rasterizer. TORLITH_RENDERER=software|opengl, or a
// machine file's `renderer` line, forces the choice for the hardware devices.
#pragma once

#include <string>

#include "platform/host/machine.h"

namespace d3d {

enum class Backend { Software, OpenGL };

struct BackendChoice {
    Backend backend = Backend::Software;
    std::string why;  // for the start-up log
};

BackendChoice ChooseBackend(const host::DeviceDescription& device);

// The device's caps as its back end draws them (what OpenGL ES lacks is taken away).
D3DDEVICEDESC7 CapsOf(const D3DDEVICEDESC7& described, Backend backend);

}  // namespace d3d
