// Base classes for the tests' stand-ins of the DirectDraw object, its surfaces and palettes, and the
// Direct3D device. A stand-in derives from one of these and overrides only the calls its test needs;
// everything else is refused with E_NOTIMPL, so an unexpected call shows up as a failure rather than a
// silent success.
#pragma once

#include "platform/api/d3d.h"
#include "platform/api/ddraw.h"

namespace stub {

// Lifetime of a stand-in made with new and handed to the code under test: the last Release deletes it.
template <class Interface>
struct Counted : Interface {
    long refs = 1;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override {
        const long left = --refs;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
};

// Lifetime of a stand-in the test itself owns (a member or a local): references are not counted.
template <class Interface>
struct Owned : Interface {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

// A surface that is never lost and refuses everything else.
struct StubSurface : Counted<IDirectDrawSurface7> {
    HRESULT AddAttachedSurface(IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT DeleteAttachedSurface(DWORD, IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT GetAttachedSurface(DDSCAPS2*, IDirectDrawSurface7**) override { return E_NOTIMPL; }
    HRESULT EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    HRESULT Blt(RECT*, IDirectDrawSurface7*, RECT*, DWORD, DDBLTFX*) override { return E_NOTIMPL; }
    HRESULT BltFast(DWORD, DWORD, IDirectDrawSurface7*, RECT*, DWORD) override { return E_NOTIMPL; }
    HRESULT Flip(IDirectDrawSurface7*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetBltStatus(DWORD) override { return E_NOTIMPL; }
    HRESULT GetFlipStatus(DWORD) override { return E_NOTIMPL; }
    HRESULT GetCaps(DDSCAPS2*) override { return E_NOTIMPL; }
    HRESULT GetSurfaceDesc(DDSURFACEDESC2*) override { return E_NOTIMPL; }
    HRESULT GetPixelFormat(DDPIXELFORMAT*) override { return E_NOTIMPL; }
    HRESULT Lock(RECT*, DDSURFACEDESC2*, DWORD, HANDLE) override { return E_NOTIMPL; }
    HRESULT Unlock(RECT*) override { return E_NOTIMPL; }
    HRESULT IsLost() override { return DD_OK; }
    HRESULT Restore() override { return DD_OK; }
    HRESULT SetClipper(IDirectDrawClipper*) override { return E_NOTIMPL; }
    HRESULT GetClipper(IDirectDrawClipper**) override { return E_NOTIMPL; }
    HRESULT SetPalette(IDirectDrawPalette*) override { return E_NOTIMPL; }
    HRESULT GetPalette(IDirectDrawPalette**) override { return E_NOTIMPL; }
    HRESULT GetDDInterface(LPVOID*) override { return E_NOTIMPL; }
};

// A palette that refuses everything.
struct StubPalette : Counted<IDirectDrawPalette> {
    HRESULT GetCaps(DWORD*) override { return E_NOTIMPL; }
    HRESULT GetEntries(DWORD, DWORD, DWORD, PALETTEENTRY*) override { return E_NOTIMPL; }
    HRESULT SetEntries(DWORD, DWORD, DWORD, PALETTEENTRY*) override { return E_NOTIMPL; }
};

// A DirectDraw object that keeps its cooperative level and refuses everything else.
struct StubDirectDraw : Owned<IDirectDraw7> {
    HRESULT GetCaps(DDCAPS*, DDCAPS*) override { return E_NOTIMPL; }
    HRESULT GetAvailableVidMem(DDSCAPS2*, DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT EnumDisplayModes(DWORD, DDSURFACEDESC2*, LPVOID, LPDDENUMMODESCALLBACK2) override { return E_NOTIMPL; }
    HRESULT GetDisplayMode(DDSURFACEDESC2*) override { return E_NOTIMPL; }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT SetDisplayMode(DWORD, DWORD, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT RestoreDisplayMode() override { return E_NOTIMPL; }
    HRESULT TestCooperativeLevel() override { return DD_OK; }
    HRESULT WaitForVerticalBlank(DWORD, HANDLE) override { return E_NOTIMPL; }
    HRESULT GetMonitorFrequency(DWORD*) override { return E_NOTIMPL; }
    HRESULT FlipToGDISurface() override { return E_NOTIMPL; }
    HRESULT CreateSurface(DDSURFACEDESC2*, IDirectDrawSurface7**, IUnknown*) override { return E_NOTIMPL; }
    HRESULT CreateClipper(DWORD, IDirectDrawClipper**, IUnknown*) override { return E_NOTIMPL; }
    HRESULT CreatePalette(DWORD, PALETTEENTRY*, IDirectDrawPalette**, IUnknown*) override { return E_NOTIMPL; }
    HRESULT RestoreAllSurfaces() override { return E_NOTIMPL; }
};

// A device that accepts every state change and every draw without doing anything, and answers no
// question: getters, enumeration, validation and Load are refused.
struct StubDevice : Owned<IDirect3DDevice7> {
    HRESULT GetCaps(D3DDEVICEDESC7*) override { return E_NOTIMPL; }
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK, LPVOID) override { return E_NOTIMPL; }
    HRESULT BeginScene() override { return DD_OK; }
    HRESULT EndScene() override { return DD_OK; }
    HRESULT GetDirect3D(IDirect3D7**) override { return E_NOTIMPL; }
    HRESULT SetRenderTarget(IDirectDrawSurface7*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetRenderTarget(IDirectDrawSurface7**) override { return E_NOTIMPL; }
    HRESULT Clear(DWORD, D3DRECT*, DWORD, D3DCOLOR, D3DVALUE, DWORD) override { return DD_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return DD_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return E_NOTIMPL; }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return E_NOTIMPL; }
    HRESULT SetViewport(D3DVIEWPORT7*) override { return DD_OK; }
    HRESULT GetViewport(D3DVIEWPORT7*) override { return E_NOTIMPL; }
    HRESULT SetMaterial(D3DMATERIAL7*) override { return DD_OK; }
    HRESULT GetMaterial(D3DMATERIAL7*) override { return E_NOTIMPL; }
    HRESULT SetLight(DWORD, D3DLIGHT7*) override { return DD_OK; }
    HRESULT GetLight(DWORD, D3DLIGHT7*) override { return E_NOTIMPL; }
    HRESULT LightEnable(DWORD, BOOL) override { return DD_OK; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return E_NOTIMPL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return DD_OK; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return E_NOTIMPL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, DWORD, LPVOID, DWORD, DWORD) override { return DD_OK; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, DWORD, LPVOID, DWORD, WORD*, DWORD, DWORD) override { return DD_OK; }
    HRESULT GetTexture(DWORD, IDirectDrawSurface7**) override { return E_NOTIMPL; }
    HRESULT SetTexture(DWORD, IDirectDrawSurface7*) override { return DD_OK; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return E_NOTIMPL; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return DD_OK; }
    HRESULT ValidateDevice(DWORD*) override { return E_NOTIMPL; }
    HRESULT Load(IDirectDrawSurface7*, POINT*, IDirectDrawSurface7*, RECT*, DWORD) override { return E_NOTIMPL; }
};

}  // namespace stub
