// Named pixel formats of the described machine: the texture formats a device can list and the depth
// formats, built the same way for the default machine and for machine files.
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

}  // namespace host
