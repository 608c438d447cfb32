// The shell's own texture loader: 24-bit bitmaps (program resources or files) into textures of the current
// device, kept in the shell's texture list so they are restored after a loss and released with the device.
#pragma once

#include "platform/api/d3d.h"

// `translucent` non-zero takes the alpha channel from the picture named "t" + name. The texture stays owned
// by the shell's list (no extra reference). 1 on success, 0 on failure.
int D3DFELoadTexture(const char* name, int translucent, IDirectDrawSurface7** texture);
// Chooses the opaque and translucent formats of `device`; 1, or 0 when the enumeration fails.
int D3DFESelectTextureFormats(IDirect3DDevice7* device);
HRESULT D3DFEEnumTextureFormatCallback(DDPIXELFORMAT* pixelFormat, LPVOID context);
