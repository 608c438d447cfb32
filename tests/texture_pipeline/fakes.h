// Small stand-ins for DirectDraw surfaces, palettes, the DirectDraw object and a device, so the toolkit's
// writers, read pipeline and upload can be checked byte for byte and call for call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/d3d/d3d.h"

namespace fake {

struct Palette : IDirectDrawPalette {
    std::vector<PALETTEENTRY> entries;
    DWORD caps = 0;
    long refs = 1;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override;
    HRESULT GetCaps(DWORD* c) override { return *c = caps, DD_OK; }
    HRESULT GetEntries(DWORD, DWORD, DWORD, PALETTEENTRY*) override { return E_NOTIMPL; }
    HRESULT SetEntries(DWORD, DWORD, DWORD, PALETTEENTRY*) override { return E_NOTIMPL; }
};

struct DirectDraw;

// A surface whose pixels are plain memory. Mipmap levels and cube faces hang off `attached`.
struct Surface : IDirectDrawSurface7 {
    DDSURFACEDESC2 desc{};
    std::vector<BYTE> pixels;
    std::vector<Surface*> attached;  // next mipmap level, or the other cube faces
    Palette* palette = nullptr;
    DirectDraw* owner = nullptr;
    long refs = 1;
    int locks = 0, unlocks = 0;
    DWORD lastLockFlags = 0;
    bool failLock = false, failUnlock = false;

    Surface(const DDSURFACEDESC2& d, DirectDraw* o);
    ~Surface() override;
    // Bytes per row: (width × bits + 7) / 8 rounded up to 4; DXT rows are block rows.
    static LONG PitchOf(const DDSURFACEDESC2& d);
    BYTE* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * desc.lPitch; }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override;
    HRESULT AddAttachedSurface(IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT DeleteAttachedSurface(DWORD, IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) override;
    HRESULT EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    HRESULT Blt(RECT*, IDirectDrawSurface7* source, RECT*, DWORD, DDBLTFX*) override;
    HRESULT BltFast(DWORD, DWORD, IDirectDrawSurface7*, RECT*, DWORD) override { return E_NOTIMPL; }
    HRESULT Flip(IDirectDrawSurface7*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetBltStatus(DWORD) override { return DD_OK; }
    HRESULT GetFlipStatus(DWORD) override { return DD_OK; }
    HRESULT GetCaps(DDSCAPS2* caps) override { return *caps = desc.ddsCaps, DD_OK; }
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* out) override;
    HRESULT GetPixelFormat(DDPIXELFORMAT* f) override { return *f = desc.ddpfPixelFormat, DD_OK; }
    HRESULT Lock(RECT*, DDSURFACEDESC2* out, DWORD flags, HANDLE) override;
    HRESULT Unlock(RECT*) override;
    HRESULT IsLost() override { return DD_OK; }
    HRESULT Restore() override { return DD_OK; }
    HRESULT SetClipper(IDirectDrawClipper*) override { return E_NOTIMPL; }
    HRESULT GetClipper(IDirectDrawClipper**) override { return E_NOTIMPL; }
    HRESULT SetPalette(IDirectDrawPalette* p) override;
    HRESULT GetPalette(IDirectDrawPalette** p) override;
    HRESULT GetDDInterface(LPVOID*) override { return E_NOTIMPL; }
};

struct DirectDraw : IDirectDraw7 {
    std::vector<DDSURFACEDESC2> created;  // every description asked for, in order
    long liveSurfaces = 0, livePalettes = 0;
    DWORD freeMemory[2] = {8u << 20, 8u << 20};  // free texture memory before and after the upload
    int memoryQueries = 0;
    bool failCreate = false, failPalette = false;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetCaps(DDCAPS*, DDCAPS*) override { return E_NOTIMPL; }
    HRESULT GetAvailableVidMem(DDSCAPS2*, DWORD* total, DWORD* free) override;
    HRESULT EnumDisplayModes(DWORD, DDSURFACEDESC2*, LPVOID, LPDDENUMMODESCALLBACK2) override { return E_NOTIMPL; }
    HRESULT GetDisplayMode(DDSURFACEDESC2*) override { return E_NOTIMPL; }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DD_OK; }
    HRESULT SetDisplayMode(DWORD, DWORD, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT RestoreDisplayMode() override { return DD_OK; }
    HRESULT TestCooperativeLevel() override { return DD_OK; }
    HRESULT WaitForVerticalBlank(DWORD, HANDLE) override { return DD_OK; }
    HRESULT GetMonitorFrequency(DWORD*) override { return E_NOTIMPL; }
    HRESULT FlipToGDISurface() override { return DD_OK; }
    // Mipmapped descriptions get the full chain down to 1 in the smaller side; cube maps their faces.
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown*) override;
    HRESULT CreateClipper(DWORD, IDirectDrawClipper**, IUnknown*) override { return E_NOTIMPL; }
    HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette, IUnknown*) override;
    HRESULT RestoreAllSurfaces() override { return DD_OK; }
};

struct Device : IDirect3DDevice7 {
    D3DDEVICEDESC7 caps{};
    std::vector<DDPIXELFORMAT> textureFormats;
    bool failEnum = false, failLoad = false;
    struct LoadCall {
        IDirectDrawSurface7* target;
        IDirectDrawSurface7* source;
        DWORD flags;
    };
    std::vector<LoadCall> loads;

    // A device of the given kind: hardware (HAL) or software, mipmapping, texture sizes 1 … 2048.
    explicit Device(bool hardware);

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetCaps(D3DDEVICEDESC7* desc) override { return *desc = caps, DD_OK; }
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT BeginScene() override { return DD_OK; }
    HRESULT EndScene() override { return DD_OK; }
    HRESULT GetDirect3D(IDirect3D7**) override { return E_NOTIMPL; }
    HRESULT SetRenderTarget(IDirectDrawSurface7*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetRenderTarget(IDirectDrawSurface7**) override { return E_NOTIMPL; }
    HRESULT Clear(DWORD, D3DRECT*, DWORD, D3DCOLOR, D3DVALUE, DWORD) override { return DD_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return DD_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return DD_OK; }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return DD_OK; }
    HRESULT SetViewport(D3DVIEWPORT7*) override { return DD_OK; }
    HRESULT GetViewport(D3DVIEWPORT7*) override { return DD_OK; }
    HRESULT SetMaterial(D3DMATERIAL7*) override { return DD_OK; }
    HRESULT GetMaterial(D3DMATERIAL7*) override { return DD_OK; }
    HRESULT SetLight(DWORD, D3DLIGHT7*) override { return DD_OK; }
    HRESULT GetLight(DWORD, D3DLIGHT7*) override { return DD_OK; }
    HRESULT LightEnable(DWORD, BOOL) override { return DD_OK; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return DD_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return DD_OK; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return DD_OK; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, DWORD, LPVOID, DWORD, DWORD) override { return DD_OK; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, DWORD, LPVOID, DWORD, WORD*, DWORD, DWORD) override { return DD_OK; }
    HRESULT GetTexture(DWORD, IDirectDrawSurface7**) override { return E_NOTIMPL; }
    HRESULT SetTexture(DWORD, IDirectDrawSurface7*) override { return DD_OK; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return DD_OK; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return DD_OK; }
    HRESULT ValidateDevice(DWORD*) override { return DD_OK; }
    // Copies the pixels of every level; records the call.
    HRESULT Load(IDirectDrawSurface7* destination, POINT*, IDirectDrawSurface7* source, RECT*, DWORD flags) override;
};

// Pixel formats used across the tests.
DDPIXELFORMAT Rgb(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a = 0);
DDPIXELFORMAT FourCC(DWORD code, DWORD alphaMask = 0);
DDPIXELFORMAT Luminance(DWORD bits, DWORD lumMask, DWORD alphaMask);
DDPIXELFORMAT Bump(DWORD bits, DWORD du, DWORD dv, DWORD lum);
DDPIXELFORMAT Palettised(int bits);

// A surface of the format for direct writer tests (not owned by any DirectDraw object).
std::unique_ptr<Surface, void (*)(Surface*)> MakeSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format);

// A 24-bit toolkit image (rows bottom-up) that owns its pixels.
struct Image {
    BITMAP bmp{};
    std::vector<BYTE> bytes;
    Image(LONG width, LONG height);
    // (r, g, b) of the pixel at column x of picture row y (0 = top row).
    void Set(LONG x, LONG y, BYTE r, BYTE g, BYTE b);
    BITMAP* get() { return &bmp; }
};

// The bytes of a 24-bit BMP file (bottom-up) of `image`, or of an 8-bit one with `table`.
std::vector<BYTE> BmpFile(const Image& image);
std::vector<BYTE> Bmp8File(LONG width, LONG height, const std::vector<RGBQUAD>& table, const std::vector<BYTE>& indices);

// Captures the debugger output while alive.
struct LogCapture {
    std::string text;
    LogCapture();
    ~LogCapture();
    bool Has(const std::string& line) const { return text.find(line) != std::string::npos; }
};

}  // namespace fake
