// IDirect3D7: the devices, their depth formats, and device creation on a render target.
#include "platform/d3d/direct3d.h"

#include <string>

#include "platform/ddraw/direct3d_hook.h"
#include "platform/ddraw/pixel_layout.h"
#include "platform/host/machine_formats.h"
#include "platform/host/pending_work.h"

namespace d3d {

namespace {

HRESULT CreateDirect3D(ddraw::DirectDraw* owner, void** object) {
    if (!object) return DDERR_INVALIDPARAMS;
    *object = static_cast<IDirect3D7*>(new Direct3D(owner));
    return DD_OK;
}

// Before anyone else touches display memory: the rasterizer's held draws are drawn, and what the GPU drew is
// read back.
void FinishDrawing() {
    raster::Rasterizer::FlushAll();
    gl::ReadBack();
}

bool RegisterWithDirectDraw() {
    ddraw::SetDirect3DFactory(&CreateDirect3D);
    host::SetPendingWorkHook(&FinishDrawing);
    return true;
}

}  // namespace

// Set before main runs. The library's link options name this symbol, so every program that links
// platform_d3d keeps this file, although nothing calls into it directly.
extern "C" const bool torlith_direct3d_registered = RegisterWithDirectDraw();

Direct3D::Direct3D(ddraw::DirectDraw* owner) : owner_(owner) {
    owner_->AddRef();
    ddraw::ObjectCreated();
}

Direct3D::~Direct3D() {
    ddraw::ObjectDestroyed();
    owner_->Release();
}

HRESULT Direct3D::QueryOtherInterface(REFIID iid, void** object) {
    if (iid == IID_IDirectDraw7) return owner_->QueryInterface(iid, object);
    return E_NOINTERFACE;
}

const host::DeviceDescription* Direct3D::FindDevice(const GUID& guid) const {
    for (const host::DeviceDescription& d : owner_->Description().devices)
        if (d.caps.deviceGUID == guid) return &d;
    return nullptr;
}

HRESULT Direct3D::EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    const std::vector<host::DeviceDescription> devices = owner_->Description().devices;
    for (const host::DeviceDescription& d : devices) {
        std::string description = d.description;
        std::string name = d.name;
        D3DDEVICEDESC7 caps = d.caps;
        if (callback(description.data(), name.data(), &caps, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

HRESULT Direct3D::EnumZBufferFormats(REFGUID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    const host::DeviceDescription* device = FindDevice(deviceGuid);
    if (!device) return DDERR_INVALIDPARAMS;
    const std::vector<host::DepthFormat> formats = device->depthFormats;
    for (const host::DepthFormat& z : formats) {
        DDPIXELFORMAT f = host::DepthPixelFormat(z);
        if (callback(&f, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

HRESULT Direct3D::CreateDevice(REFGUID deviceGuid, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** device) {
    if (!device) return DDERR_INVALIDPARAMS;
    *device = nullptr;
    const host::DeviceDescription* description = FindDevice(deviceGuid);
    ddraw::Surface* target = ddraw::AsSurface(renderTarget);
    if (!description || !target) return DDERR_INVALIDPARAMS;
    if (!(target->Caps().dwCaps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    // The device renders into 16- and 32-bit RGB targets of the depths it lists.
    const DDPIXELFORMAT& f = target->Format();
    DWORD depthFlag = 0;
    if (ddraw::IsPlainRgb(f))
        depthFlag = f.dwRGBBitCount == 16   ? DDBD_16
                    : f.dwRGBBitCount == 24 ? DDBD_24
                    : f.dwRGBBitCount == 32 ? DDBD_32
                                            : 0;
    if (!(description->caps.dwDeviceRenderBitDepth & depthFlag)) return DDERR_INVALIDPIXELFORMAT;
    if (target->Lost()) return DDERR_SURFACELOST;
    if (FAILED(target->EnsureMemory())) return DDERR_OUTOFVIDEOMEMORY;
    *device = new Device(this, *description, target);
    return DD_OK;
}

HRESULT Direct3D::EvictManagedTextures() { return DD_OK; }

}  // namespace d3d
