// Fuzz target: a picture file through every path the program reads pictures by: the toolkit's
// GetRGBBitmapFromBMP at the stored size and resampled, the shell's texture loader (opaque and translucent,
// into the stand-in's surfaces), and the window icon's picture. Any file is read consistently or refused.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ddraw/ddraw_control.h"
#include "platform/host/machine.h"
#include "platform/win32/host_hooks.h"
#include "platform/win32/win32_state.h"
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/shell_identity.h"
#include "shell/shell_window.h"
#include "shell/texture_loader.h"
#include "tests/common/no_application.h"
#include "texture/bitmap_file.h"

namespace {
void Require(bool condition) {
    if (!condition) std::abort();
}

bool WriteAll(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Reads every byte of a toolkit image, so that a short buffer shows under the address sanitizer.
void Touch(const BITMAP& image) {
    Require(image.bmBitsPixel == 24 && image.bmWidthBytes == AlignedStride(image.bmWidth) && image.bmBits);
    volatile BYTE sink = 0;
    const BYTE* bits = static_cast<const BYTE*>(image.bmBits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(image.bmWidthBytes) * image.bmHeight; ++i)
        sink = sink ^ bits[i];
}

void ReadThroughTheToolkit(LONG width, LONG height) {
    BITMAP image{};
    image.bmWidth = width;
    image.bmHeight = height;
    PALETTEENTRY palette[256];
    int count = 0;
    if (!GetRGBBitmapFromBMP("FUZZ.BMP", &image, palette, &count)) return;
    if (width) Require(image.bmWidth == width && image.bmHeight == height);
    Require(count >= 0 && count <= 256);
    Touch(image);
    FreeBitmapBits(&image);
}

// The shell's state with a live DirectDraw object and a hardware device of the default machine.
void SetUpDevice() {
    D3DFEInitialiseVariables();
    d3dfeDesktop = GdiDesktop{1024, 768, 32};
    Require(D3DFEGetDirectDrawConfig() == 1);
    RenderingChoice& choice = d3dfeRendering;
    choice.driver = 0;
    choice.device = D3DFEDefaultDevice(0);
    ShellObjects& o = d3dfeObjects;
    Require(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&o.directDraw), IID_IDirectDraw7, nullptr) == DD_OK);
    Require(o.directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&o.direct3D)) == DD_OK);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = desc.dwHeight = 64;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    Require(o.directDraw->CreateSurface(&desc, &o.backBuffer, nullptr) == DD_OK);
    Require(o.direct3D->CreateDevice(d3dfeTables.devices[0][choice.device].desc.deviceGUID, o.backBuffer, &o.device) ==
            DD_OK);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    win32host::SetDebugOutputEcho(false);
    host::SetCurrentMachine(host::DefaultMachine());
    // The picture files live in a folder of their own, removed at the end.
    static char folder[] = "/tmp/torlith-fuzz-picture-XXXXXX";
    Require(::mkdtemp(folder) != nullptr && ::chdir(folder) == 0);
    std::atexit([] {
        std::remove("FUZZ.BMP");
        std::remove("tFUZZ.BMP");
        ::rmdir(folder);
    });
    SetUpDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteAll("FUZZ.BMP", data, size) || !WriteAll("tFUZZ.BMP", data, size)) return 0;

    // The stored size, and a resampling to powers of two chosen by the last byte (1 ... 128 a side).
    ReadThroughTheToolkit(0, 0);
    const unsigned choice = size ? data[size - 1] : 0;
    ReadThroughTheToolkit(1 << (choice & 7), 1 << ((choice >> 3) & 7));

    for (int translucent = 0; translucent < 2; ++translucent) {
        IDirectDrawSurface7* texture = nullptr;
        if (D3DFELoadTexture("FUZZ.BMP", translucent, &texture)) {
            DDSURFACEDESC2 desc{};
            desc.dwSize = sizeof desc;
            Require(texture && texture->GetSurfaceDesc(&desc) == DD_OK && desc.dwWidth >= 1 && desc.dwHeight >= 1);
        }
        D3DFEReleaseTextures();
    }

    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (win32host::detail::IconPixels(data, size, pixels, width, height))
        Require(width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height);
    return 0;
}
