// Enumeration of DirectDraw drivers, display modes, Direct3D devices and depth formats into the fixed
// tables of the shell state. No DirectDraw or Direct3D object survives it.
#include <cstring>

#include "shell/shell_state.h"

namespace {
void CopyName(char* out, std::size_t size, const char* text) {
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

DWORD ModeKey(const D3DFEModeRecord& m) { return m.width + m.height + 1000 * m.bitsPerPixel; }
DWORD DepthKey(const DDPIXELFORMAT& f) { return 100 * f.dwZBufferBitDepth + f.dwStencilBitDepth; }

// Bubble sorts with an early stop, as the tables are small.
void SortModes(D3DFEModeRecord* modes, int count) {
    for (int pass = 0; pass < count - 1; ++pass) {
        bool swapped = false;
        for (int i = 0; i < count - 1 - pass; ++i) {
            if (ModeKey(modes[i]) < ModeKey(modes[i + 1])) {
                D3DFEModeRecord t = modes[i];
                modes[i] = modes[i + 1];
                modes[i + 1] = t;
                swapped = true;
            }
        }
        if (!swapped) break;
    }
}

void SortDepthFormats(DDPIXELFORMAT* formats, int count) {
    for (int pass = 0; pass < count - 1; ++pass) {
        bool swapped = false;
        for (int i = 0; i < count - 1 - pass; ++i) {
            if (DepthKey(formats[i]) > DepthKey(formats[i + 1])) {
                DDPIXELFORMAT t = formats[i];
                formats[i] = formats[i + 1];
                formats[i + 1] = t;
                swapped = true;
            }
        }
        if (!swapped) break;
    }
}

bool GuidIsZero(const GUID& g) {
    static constexpr GUID zero{};
    return g == zero;
}

template <typename T>
void ReleaseObject(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}
}  // namespace

void D3DFEMeasureDriverMemory(int driver, IDirectDraw7* directDraw) {
    D3DFEDriverRecord& d = d3dfe.drivers[driver];
    DWORD primary = D3DFEFreeVideoMemoryInfo(directDraw, DDSCAPS_PRIMARYSURFACE);
    if (primary == 0) primary = D3DFEFreeVideoMemoryInfo(directDraw, DDSCAPS_OFFSCREENPLAIN);
    DWORD depth = D3DFEFreeVideoMemoryInfo(directDraw, DDSCAPS_ZBUFFER);
    if (depth == 0) depth = primary;
    if (primary > 0x8000) primary -= 0x8000;
    if (depth > 0x8000) depth -= 0x8000;
    d.freePrimaryMemory = primary;
    d.freeZBufferMemory = depth;
    d.sharedZBufferMemory = primary == depth ? 1 : 0;
}

int D3DFEGetDirectDrawConfig() {
    D3DFEState& s = d3dfe;
    std::memset(s.drivers, 0, sizeof s.drivers);
    s.driverCount = 0;
    if (FAILED(DirectDrawEnumerateExA(D3DFEEnumDriverCallback, nullptr,
                                      DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES))) {
        D3DFELog("Torlith *ERROR* : DirectDrawEnumerateEx() failed.\n");
        return 0;
    }
    std::memset(s.modes, 0, sizeof s.modes);
    std::memset(s.devices, 0, sizeof s.devices);
    for (int d = 0; d < D3DFE_MAX_DRIVERS; ++d) {
        s.drivers[d].modeCount = 0;
        s.drivers[d].deviceCount = 0;
        if (d < s.driverCount) s.drivers[d].defaultMode = -1;
    }

    for (int d = 0; d < s.driverCount; ++d) {
        D3DFEDriverRecord& driver = s.drivers[d];
        IDirectDraw7* directDraw = nullptr;
        GUID guid = driver.guid;
        if (FAILED(DirectDrawCreateEx(GuidIsZero(guid) ? nullptr : &guid, reinterpret_cast<void**>(&directDraw),
                                      IID_IDirectDraw7, nullptr))) {
            D3DFEShowCursor(1);
            D3DFELog("Torlith *ERROR* : DirectDrawCreateEx() failed.\n");
            D3DFEMessageBox(s.window, "DirectX 7.0 is not installed\nExiting program", MB_ICONERROR);
            return 0;
        }
        D3DFEMeasureDriverMemory(d, directDraw);

        s.driverIndex = d;
        if (FAILED(directDraw->EnumDisplayModes(0, nullptr, nullptr, D3DFEEnumModeCallback))) {
            D3DFELog("Torlith *ERROR* : EnumDisplayModes() failed.\n");
            ReleaseObject(directDraw);
            return 0;
        }
        if (driver.modeCount == 0) {
            D3DFELog("Torlith *ERROR* : No display modes were found for that DirectDraw device\n");
            ReleaseObject(directDraw);
            return 0;
        }
        SortModes(s.modes[d], driver.modeCount);

        DWORD total = D3DFETotalVideoMemoryInfo(directDraw, DDSCAPS_PRIMARYSURFACE);
        if (total == 0) total = D3DFETotalVideoMemoryInfo(directDraw, DDSCAPS_OFFSCREENPLAIN);
        if (d == 0) total += (s.gdiDepth * s.screenHeight * s.screenWidth) >> 3;
        driver.totalVideoMemory = total;

        driver.defaultMode = 0;
        for (int m = 0; m < driver.modeCount; ++m) {
            const D3DFEModeRecord& mode = s.modes[d][m];
            if (mode.width == 640 && mode.height == 480 && mode.bitsPerPixel == 16) driver.defaultMode = m;
        }

        IDirect3D7* direct3D = nullptr;
        if (FAILED(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D)))) {
            D3DFELog("Torlith *ERROR* : QueryInterface() failed (for IDirect3D7).\n");
            ReleaseObject(directDraw);
            return 0;
        }
        if (FAILED(direct3D->EnumDevices(D3DFEEnumDeviceCallback, nullptr))) {
            D3DFELog("Torlith *ERROR* : EnumDevices() failed.\n");
            ReleaseObject(direct3D);
            ReleaseObject(directDraw);
            return 0;
        }
        if (driver.deviceCount == 0) {
            D3DFELog("Torlith *ERROR* : No Direct3D driver was found\n");
            ReleaseObject(direct3D);
            ReleaseObject(directDraw);
            return 0;
        }
        for (int v = 0; v < driver.deviceCount; ++v) {
            D3DFEDeviceRecord& device = s.devices[d][v];
            device.zFormatCount = 0;
            s.driverIndex = d;
            s.deviceIndex = v;
            if (FAILED(direct3D->EnumZBufferFormats(device.desc.deviceGUID, D3DFEEnumZBufferCallback, nullptr))) {
                D3DFELog("Torlith *ERROR* : No ZBuffer format was found\n");
                ReleaseObject(direct3D);
                ReleaseObject(directDraw);
                return 0;
            }
            SortDepthFormats(device.zFormats, device.zFormatCount);
        }
        ReleaseObject(direct3D);
        ReleaseObject(directDraw);
    }
    return 1;
}

BOOL D3DFEEnumDriverCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID, HMONITOR) {
    D3DFEState& s = d3dfe;
    if (s.driverCount >= D3DFE_MAX_DRIVERS) {
        D3DFELog("Torlith *WARNING* : Reached maximum number of DirectDraw drivers.\n\n");
        return 0;
    }
    IDirectDraw7* directDraw = nullptr;
    if (FAILED(DirectDrawCreateEx(guid, reinterpret_cast<void**>(&directDraw), IID_IDirectDraw7, nullptr))) return 1;
    DDCAPS driverCaps{}, emulationCaps{};
    driverCaps.dwSize = sizeof driverCaps;
    emulationCaps.dwSize = sizeof emulationCaps;
    if (FAILED(directDraw->GetCaps(&driverCaps, &emulationCaps))) {
        directDraw->Release();
        return 1;
    }
    D3DFEDriverRecord& record = s.drivers[s.driverCount];
    record.guid = guid ? *guid : GUID{};
    CopyName(record.name, sizeof record.name, name);
    CopyName(record.description, sizeof record.description, description);
    record.caps = driverCaps;
    record.canRenderWindowed = (!guid && (driverCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED)) ? 1 : 0;
    s.driverCount += 1;
    directDraw->Release();
    return 1;
}

HRESULT D3DFEEnumModeCallback(DDSURFACEDESC2* desc, LPVOID) {
    D3DFEState& s = d3dfe;
    D3DFEDriverRecord& driver = s.drivers[s.driverIndex];
    if (driver.modeCount >= D3DFE_MAX_MODES) {
        D3DFELog("Torlith *WARNING* : Reached maximum number of display modes.\n\n");
        return DDENUMRET_CANCEL;
    }
    if (!desc || desc->ddpfPixelFormat.dwRGBBitCount < 16) return DDENUMRET_OK;
    D3DFEModeRecord& mode = s.modes[s.driverIndex][driver.modeCount++];
    mode.width = desc->dwWidth;
    mode.height = desc->dwHeight;
    mode.bitsPerPixel = desc->ddpfPixelFormat.dwRGBBitCount;
    mode.supportedByDevice = 0;
    return DDENUMRET_OK;
}

HRESULT D3DFEEnumDeviceCallback(LPSTR description, LPSTR name, D3DDEVICEDESC7* desc, LPVOID) {
    D3DFEState& s = d3dfe;
    D3DFEDriverRecord& driver = s.drivers[s.driverIndex];
    if (driver.deviceCount >= D3DFE_MAX_DEVICES) {
        D3DFELog("Torlith *WARNING* : Reached maximum number of D3D drivers.\n\n");
        return DDENUMRET_CANCEL;
    }
    if (!desc || desc->deviceGUID == IID_IDirect3DNullDevice) return DDENUMRET_OK;
    D3DFEDeviceRecord& device = s.devices[s.driverIndex][driver.deviceCount++];
    CopyName(device.description, sizeof device.description, description);
    CopyName(device.name, sizeof device.name, name);
    device.desc = *desc;
    device.isHardware =
        (desc->deviceGUID == IID_IDirect3DHALDevice || desc->deviceGUID == IID_IDirect3DTnLHalDevice) ? 1 : 0;
    if (desc->deviceGUID == IID_IDirect3DTnLHalDevice) {
        if (char* amp = std::strchr(device.name, '&')) *amp = 'n';
    }
    return DDENUMRET_OK;
}

HRESULT D3DFEEnumZBufferCallback(DDPIXELFORMAT* format, LPVOID) {
    D3DFEState& s = d3dfe;
    D3DFEDeviceRecord& device = s.devices[s.driverIndex][s.deviceIndex];
    if (device.zFormatCount >= D3DFE_MAX_ZFORMATS) {
        D3DFELog("Torlith *WARNING* : Reached maximum number of ZBuffer formats.\n\n");
        return DDENUMRET_CANCEL;
    }
    if (!format) return DDENUMRET_CANCEL;
    if (format->dwFlags & DDPF_ZBUFFER) device.zFormats[device.zFormatCount++] = *format;
    return DDENUMRET_OK;
}
