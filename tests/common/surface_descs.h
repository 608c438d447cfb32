// Descriptions of surfaces to create, as the tests ask for them.
#pragma once

#include "platform/api/ddraw.h"

namespace ddtest {

// A surface of the given size, format and capabilities.
inline DDSURFACEDESC2 SurfaceDesc(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps, DWORD caps2 = 0) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = width;
    d.dwHeight = height;
    d.ddpfPixelFormat = format;
    d.ddsCaps.dwCaps = caps;
    d.ddsCaps.dwCaps2 = caps2;
    return d;
}

}  // namespace ddtest
