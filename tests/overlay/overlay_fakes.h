// Recording stand-ins for the DirectDraw object, its surfaces and the Direct3D device, so the overlay can
// be tested without the platform: every call the overlay makes is kept for the test to look at.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "overlay/overlay_state.h"
#include "overlay/text_overlay.h"
#include "tests/common/stub_interfaces.h"

namespace fakes {

// Everything written with OutputDebugStringA since the last Clear.
std::string& Log();

// A 16-bit surface backed by a plain byte vector. It counts itself in and out of a counter owned
// by its creator, so that counter must outlive the surface.
class FakeSurface : public stub::StubSurface {
public:
    FakeSurface(const DDSURFACEDESC2& desc, int* live, bool failLock) : desc_(desc), live_(live), failLock_(failLock) {
        // A 16-texel row takes 32 bytes but the pitch is 38, so a writer that assumes width times
        // 2 puts the second row in the wrong place.
        pitch_ = static_cast<LONG>(desc.dwWidth * 2 + 6);  // padded rows: the pitch must be honoured
        // The non-zero fill makes a texel nobody wrote read as 0xCDCD instead of passing for a
        // transparent black one.
        memory_.assign(static_cast<std::size_t>(pitch_) * desc.dwHeight, 0xCD);
        ++*live_;
    }
    ~FakeSurface() override { --*live_; }
    const DDSURFACEDESC2& Desc() const { return desc_; }
    // Row and column are not range-checked. On a 16-wide surface, row 2, column 3 starts at byte 2
    // * 38 + 6 = 82.
    WORD Pixel(unsigned row, unsigned column) const {
        WORD p;
        std::memcpy(&p, &memory_[static_cast<std::size_t>(row) * pitch_ + column * 2], 2);
        return p;
    }
    // Set by RecordingDevice::Load on the destination, and null until a load succeeds.
    FakeSurface* loadedFrom = nullptr;

    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) override {
        // Only a lock of the whole surface succeeds; one with a rectangle fails just like the
        // failure a test asks for.
        if (failLock_ || rect != nullptr || desc == nullptr) return DDERR_SURFACEBUSY;
        *desc = desc_;
        // Pointer and pitch go in after the stored description has been copied, because that copy
        // would overwrite them.
        desc->lpSurface = memory_.data();
        desc->lPitch = pitch_;
        return DD_OK;
    }
    HRESULT Unlock(RECT*) override { return DD_OK; }
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override {
        *desc = desc_;
        return DD_OK;
    }

private:
    DDSURFACEDESC2 desc_;
    int* live_;
    bool failLock_;
    LONG pitch_;
    std::vector<std::uint8_t> memory_;
};

// Both vectors gain one entry per CreateSurface call, failed calls included, so the same index
// means the same call in each. The surface pointers are not owned and dangle once a surface is
// destroyed.
class FakeDirectDraw : public stub::StubDirectDraw {
public:
    int live = 0;           // surfaces not yet released
    int failCreateAt = -1;  // number of the CreateSurface call that fails (0 = first)
    int failLockAt = -1;    // number of the created surface whose Lock fails
    std::vector<DDSURFACEDESC2> created;
    std::vector<FakeSurface*> surfaces;

    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown*) override {
        // Taken before the push, so the first call is number 0 and the default of -1 matches no
        // call.
        const int call = static_cast<int>(created.size());
        created.push_back(*desc);
        if (call == failCreateAt) {
            surfaces.push_back(nullptr);
            return DDERR_OUTOFMEMORY;
        }
        auto* s = new FakeSurface(*desc, &live, call == failLockAt);
        surfaces.push_back(s);
        *surface = s;
        return DD_OK;
    }
};

// One DrawIndexedPrimitive as the device saw it.
struct Draw {
    D3DPRIMITIVETYPE type;
    DWORD fvf;
    std::vector<D3DTLVERTEX> vertices;
    std::vector<WORD> indices;
    IDirectDrawSurface7* texture;  // stage 0 at the time of the draw
    DWORD alphaBlend;
};

class RecordingDevice : public stub::StubDevice {
public:
    GUID deviceGuid = IID_IDirect3DHALDevice;
    DWORD zCompareCaps = D3DPCMPCAPS_ALWAYS | D3DPCMPCAPS_LESSEQUAL;
    bool failLoad = false;
    std::map<DWORD, DWORD> renderStates;
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;
    IDirectDrawSurface7* stageTexture[8] = {};
    std::vector<Draw> draws;
    int loads = 0;

    HRESULT GetCaps(D3DDEVICEDESC7* desc) override {
        std::memset(desc, 0, sizeof *desc);
        desc->deviceGUID = deviceGuid;
        desc->dpcTriCaps.dwZCmpCaps = zCompareCaps;
        return DD_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        renderStates[state] = value;
        return DD_OK;
    }
    // Looks the state up with count first, so reading a state that was never set gives 0 without
    // adding it to the map.
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        *value = renderStates.count(state) ? renderStates[state] : 0;
        return DD_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override {
        stageStates[{stage, state}] = value;
        return DD_OK;
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override {
        *value = stageStates.count({stage, state}) ? stageStates[{stage, state}] : 0;
        return DD_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) override {
        stageTexture[stage] = texture;
        return DD_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** texture) override {
        *texture = stageTexture[stage];
        // The caller receives a reference of its own and has to release it, as with the real
        // interface.
        if (*texture) (*texture)->AddRef();
        return DD_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, WORD* indices,
                                 DWORD indexCount, DWORD) override {
        const auto* v = static_cast<const D3DTLVERTEX*>(vertices);
        // Vertices and indices are copied, so a record stays valid when the caller reuses its
        // buffers for the next draw. The vertices are taken as D3DTLVERTEX whatever the format
        // flags say.
        draws.push_back({type, fvf, std::vector<D3DTLVERTEX>(v, v + vertexCount),
                         std::vector<WORD>(indices, indices + indexCount), stageTexture[0],
                         renderStates[D3DRENDERSTATE_ALPHABLENDENABLE]});
        return DD_OK;
    }
    HRESULT Load(IDirectDrawSurface7* destination, POINT*, IDirectDrawSurface7* source, RECT*, DWORD) override {
        // Counted before the failure check, so a failed load counts too.
        ++loads;
        if (failLoad) return DDERR_GENERIC;
        static_cast<FakeSurface*>(destination)->loadedFrom = static_cast<FakeSurface*>(source);
        return DD_OK;
    }
};

// A fresh overlay on a fake device: nothing left of an earlier test, window counter back at 1.
class OverlayFixture {
public:
    FakeDirectDraw directDraw;
    RecordingDevice device;

    OverlayFixture() { Reset(); }
    // The destructor body runs before the members are destroyed, so surfaces released by Reset can
    // still decrement directDraw.live.
    ~OverlayFixture() { Reset(); }
    static void Reset() {
        D3DTPrint3DFreeTextures();
        D3DTPrint3DRemoveAllWindows();
        print3dWindowCounter = 1;
        Log().clear();
    }
    int Init(unsigned width = 640, unsigned height = 480) { return DTPrint3DInit(&device, &directDraw, width, height); }
};

}  // namespace fakes
