// Small stand-ins for DirectDraw surfaces, palettes, the DirectDraw object and a device, so the toolkit's
// writers, read pipeline and upload can be checked byte for byte and call for call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/api/d3d.h"
#include "tests/common/pixel_formats.h"
#include "tests/common/stub_interfaces.h"

namespace fake {

struct Palette : stub::StubPalette {
    std::vector<PALETTEENTRY> entries;
    DWORD caps = 0;
    HRESULT GetCaps(DWORD* c) override { return *c = caps, DD_OK; }
};

struct DirectDraw;

// A surface whose pixels are plain memory. Mipmap levels and cube faces hang off `attached`.
struct Surface : stub::StubSurface {
    DDSURFACEDESC2 desc{};
    std::vector<BYTE> pixels;
    std::vector<Surface*> attached;  // next mipmap level, or the other cube faces
    Palette* palette = nullptr;
    DirectDraw* owner = nullptr;
    int locks = 0, unlocks = 0;
    DWORD lastLockFlags = 0;
    bool failLock = false, failUnlock = false;

    Surface(const DDSURFACEDESC2& d, DirectDraw* o);
    ~Surface() override;
    // Bytes per row: (width × bits + 7) / 8 rounded up to 4; DXT rows are block rows.
    static LONG PitchOf(const DDSURFACEDESC2& d);
    BYTE* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * desc.lPitch; }

    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) override;
    HRESULT Blt(RECT*, IDirectDrawSurface7* source, RECT*, DWORD, DDBLTFX*) override;
    HRESULT GetCaps(DDSCAPS2* caps) override { return *caps = desc.ddsCaps, DD_OK; }
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* out) override;
    HRESULT GetPixelFormat(DDPIXELFORMAT* f) override { return *f = desc.ddpfPixelFormat, DD_OK; }
    HRESULT Lock(RECT*, DDSURFACEDESC2* out, DWORD flags, HANDLE) override;
    HRESULT Unlock(RECT*) override;
    HRESULT SetPalette(IDirectDrawPalette* p) override;
    HRESULT GetPalette(IDirectDrawPalette** p) override;
};

struct DirectDraw : stub::StubDirectDraw {
    std::vector<DDSURFACEDESC2> created;  // every description asked for, in order
    long liveSurfaces = 0, livePalettes = 0;
    DWORD freeMemory[2] = {8u << 20, 8u << 20};  // free texture memory before and after the upload
    int memoryQueries = 0;
    bool failCreate = false, failPalette = false;

    HRESULT GetAvailableVidMem(DDSCAPS2*, DWORD* total, DWORD* free) override;
    // Mipmapped descriptions get the full chain down to 1 in the smaller side; cube maps their faces.
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown*) override;
    HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette, IUnknown*) override;
};

struct Device : stub::StubDevice {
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

    HRESULT GetCaps(D3DDEVICEDESC7* desc) override { return *desc = caps, DD_OK; }
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    // Copies the pixels of every level; records the call.
    HRESULT Load(IDirectDrawSurface7* destination, POINT*, IDirectDrawSurface7* source, RECT*, DWORD flags) override;
};

// Pixel formats used across the tests.
using ddtest::Bump;
using ddtest::FourCC;
using ddtest::Luminance;
using ddtest::Palettised;
using ddtest::Rgb;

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
std::vector<BYTE> Bmp8File(LONG width, LONG height, const std::vector<RGBQUAD>& table,
                           const std::vector<BYTE>& indices);

// Registers a picture file as a bitmap resource of the program; the bytes are kept for the whole run.
void RegisterBitmap(const char* name, std::vector<BYTE> file);

// Captures the debugger output while alive.
struct LogCapture {
    std::string text;
    LogCapture();
    ~LogCapture();
    bool Has(const std::string& line) const { return text.find(line) != std::string::npos; }
};

}  // namespace fake
