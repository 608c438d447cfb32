// The pieces of the default machine, shared by the built-in default and the machine file parser: named
// pixel formats, default devices and the default display driver.
#pragma once

#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace host {

// A texture format by its machine-file name ("565", "8888", "DXT1", "DUDV88", ...; case ignored).
// Returns false for an unknown name.
bool TextureFormatByName(const std::string& name, DDPIXELFORMAT& out);
// The names TextureFormatByName knows, in the order of the default list.
const std::vector<std::string>& TextureFormatNames();
// True for the bump-map formats (listed only by devices with bump mapping).
bool IsBumpFormat(const DDPIXELFORMAT& format);

// The depth-buffer pixel format of a described depth format (DDPF_ZBUFFER, masks, stencil).
DDPIXELFORMAT DepthPixelFormat(const DepthFormat& format);

enum class DeviceKind { Rgb, Hal, TnlHal, Ref };
// The description of a device of that kind as the default machine has it.
DeviceDescription DefaultDevice(DeviceKind kind, bool bumpMapping, bool agp);

constexpr DWORD kMegabyte = 1024 * 1024;
// The usual modes: 640 x 480 x 8, then eight sizes from 640 x 480 to 3840 x 2160 in 16, 24 and 32 bits.
std::vector<DisplayMode> DefaultModes();
DDCAPS DriverCaps(bool windowed, bool noVsyncFlip);
// "RGB Emulation", "Direct3D HAL", "Direct3D T&L HAL".
std::vector<DeviceDescription> DefaultDevices(bool agp);
// The primary display driver of the default machine.
Driver DefaultDriver();
// Hardware devices can take textures from AGP memory exactly when the driver has some.
void SettleDevices(Driver& driver);

}  // namespace host
