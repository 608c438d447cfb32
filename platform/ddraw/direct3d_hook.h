// How QueryInterface(IID_IDirect3D7) reaches the Direct3D stand-in, which sits above DirectDraw: platform_d3d
// registers its factory here, so DirectDraw never refers to it (the surface-loss hook works the same way).
#pragma once

#include "platform/api/ddraw.h"

namespace ddraw {

class DirectDraw;

// Makes a new IDirect3D7 of the DirectDraw object's driver, holding a reference on the DirectDraw object.
using Direct3DFactory = HRESULT (*)(DirectDraw* owner, void** object);

// Without a registered factory (Direct3D not linked in), QueryInterface(IID_IDirect3D7) answers E_NOINTERFACE.
void SetDirect3DFactory(Direct3DFactory factory);

}  // namespace ddraw
