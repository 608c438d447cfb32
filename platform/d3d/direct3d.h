// The IDirect3D7 object of one DirectDraw object, and its devices.
#pragma once

#include <memory>
#include <vector>

#include "platform/api/d3d.h"
#include "platform/d3d/backend_choice.h"
#include "platform/ddraw/directdraw.h"
#include "platform/gl/gl_backend.h"
#include "platform/host/machine.h"
#include "platform/raster/raster.h"

namespace d3d {

class Direct3D final : public ddraw::RefCounted<IDirect3D7, IID_IDirect3D7> {
public:
    explicit Direct3D(ddraw::DirectDraw* owner);
    ~Direct3D() override;

    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) override;
    HRESULT CreateDevice(REFGUID deviceGuid, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** device) override;
    HRESULT EnumZBufferFormats(REFGUID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT EvictManagedTextures() override;

    const host::DeviceDescription* FindDevice(const GUID& guid) const;

private:
    HRESULT QueryOtherInterface(REFIID iid, void** object) override;

    ddraw::DirectDraw* owner_;
};

class Device final : public ddraw::RefCounted<IDirect3DDevice7, IID_IDirect3DDevice7> {
public:
    Device(Direct3D* direct3D, const host::DeviceDescription& description, ddraw::Surface* target);
    ~Device() override;

    HRESULT GetCaps(D3DDEVICEDESC7* desc) override;
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT GetDirect3D(IDirect3D7** direct3D) override;
    HRESULT SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags) override;
    HRESULT GetRenderTarget(IDirectDrawSurface7** surface) override;
    HRESULT Clear(DWORD rectCount, D3DRECT* rects, DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(D3DVIEWPORT7* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT7* viewport) override;
    HRESULT SetMaterial(D3DMATERIAL7* material) override;
    HRESULT GetMaterial(D3DMATERIAL7* material) override;
    HRESULT SetLight(DWORD index, D3DLIGHT7* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT7* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, DWORD flags) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, WORD* indices,
                                 DWORD indexCount, DWORD flags) override;
    HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** texture) override;
    HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
    HRESULT ValidateDevice(DWORD* passes) override;
    HRESULT Load(IDirectDrawSurface7* destination, POINT* destPoint, IDirectDrawSurface7* source, RECT* sourceRect,
                 DWORD flags) override;

    // For tests: how often the device derived its states and took its texture views, and how often its
    // rasterizer compiled a span program.
    struct Counters {
        long long derivations = 0, textureViews = 0, programs = 0;
    };
    Counters CountersForTests() const;
    raster::SpanPath LastSpanPathForTests() const;
    Backend BackendForTests() const { return backend_; }

private:
    struct Light {
        D3DLIGHT7 light{};
        bool set = false;
        bool enabled = false;
    };
    // The device's rasterizer, made on first use, holding opaque depth-tested draws back until a flush.
    raster::Rasterizer& Raster();
    // Surface views of the target for one draw; false when the target is lost.
    bool Prepare(raster::RenderTarget& target, raster::SurfaceView& depth);
    // The same for the GPU, with the textures the stages sample.
    bool PrepareGpu(gl::Target& target, gl::ImageView& depth);
    void GpuTextures(const gl::TextureChain* chains[D3DMAX_TEXTURE_STAGES]);
    // Brings the texture views, the packed lights and the derived states up to date with what changed.
    void Refresh();
    // The views of the textures bound to the stages, taken again when SetTexture marked them or when a bound
    // surface's memory moved (allocated by a load, restored after a loss); a new version when any changed.
    void RefreshTextures();
    HRESULT Draw(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount, const WORD* indices,
                 DWORD indexCount);
    D3DMATRIX* Transform(D3DTRANSFORMSTATETYPE state);

    Direct3D* direct3D_;
    host::DeviceDescription description_;
    ddraw::Surface* target_;
    pipeline::DeviceStates states_{};
    // What changed since the last draw: the states (key and values), the lights, the textures bound.
    bool statesChanged_ = true, lightsChanged_ = true, texturesChanged_ = true;
    pipeline::FixedFunction derived_;
    raster::BoundTextures bound_;
    pipeline::TextureClass classes_[D3DMAX_TEXTURE_STAGES] = {};
    Counters counters_;
    std::vector<Light> lights_;
    ddraw::Surface* textures_[D3DMAX_TEXTURE_STAGES] = {};
    raster::TextureView views_[D3DMAX_TEXTURE_STAGES];
    std::unique_ptr<raster::Rasterizer> rasterizer_;
    Backend backend_ = Backend::Software;
    std::unique_ptr<gl::Renderer> gpu_;  // with the OpenGL back end
    gl::TextureChain chains_[D3DMAX_TEXTURE_STAGES];
    bool inScene_ = false;
};

}  // namespace d3d
