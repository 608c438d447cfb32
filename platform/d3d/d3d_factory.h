// How a DirectDraw object hands out its IDirect3D7 interface (QueryInterface(IID_IDirect3D7)).
#pragma once

#include "platform/ddraw/ddraw.h"

namespace ddraw {
class DirectDraw;
}

namespace d3d {

// A new IDirect3D7 of the DirectDraw object's driver, holding a reference on the DirectDraw object.
HRESULT CreateDirect3D(ddraw::DirectDraw* owner, void** object);

}  // namespace d3d
