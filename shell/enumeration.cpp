// Enumeration of DirectDraw drivers, display modes, Direct3D devices and depth formats into the fixed
// tables of the shell state. No DirectDraw or Direct3D object survives it.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/api/interface_ptr.h"
#include "shell/display_tables.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/video_memory_queries.h"

namespace {

// Sort keys: the depth outweighs any size (deepest modes first), the depth bits outweigh the stencil bits.
constexpr DWORD kModeDepthWeight = 1000;
constexpr DWORD kZBitsWeight = 100;
constexpr DWORD kShallowestMode = 16;  // bits per pixel of the shallowest mode kept
// 640 x 480 x 16 gives 640 + 480 + 16000 = 17120 and 1024 x 768 x 16 gives 17792, while 640 x 480
// x 32 gives 33120 and sorts before both. Modes of equal depth and equal width plus height tie and
// keep their enumerated order.
DWORD ModeKey(const D3DFEModeRecord& m) { return m.width + m.height + kModeDepthWeight * m.bitsPerPixel; }
// 24 depth bits with 8 stencil bits give 2408, just above the 2400 of the same depth without
// stencil.
DWORD DepthKey(const DDPIXELFORMAT& f) { return kZBitsWeight * f.dwZBufferBitDepth + f.dwStencilBitDepth; }

// Bubble sorts with an early stop, as the tables are small.
void SortModes(D3DFEModeRecord* modes, int count) {
    for (int pass = 0; pass < count - 1; ++pass) {
        bool swapped = false;
        // Each pass carries the smallest key to the back, so the next pass can stop one entry
        // earlier.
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

// Ascending, the reverse of SortModes: format 0 becomes the shallowest, which
// D3DFEChooseZBufferFormat and the menu greying count on. The order must be final before a format
// index is kept, since the menu commands and RenderingChoice name a format by its index.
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

constexpr DWORD kMemoryReserve = 0x8000;  // kept back from each free figure
constexpr DWORD kDefaultModeWidth = 640, kDefaultModeHeight = 480, kDefaultModeBits = 16;

// The modes of driver d, sorted, with its memory total and default mode. False after a logged failure.
bool EnumerateModes(int d, IDirectDraw7* directDraw) {
    DisplayTables& t = d3dfeTables;
    D3DFEDriverRecord& driver = t.drivers[d];
    // The callbacks make no use of a context and find their record through this index.
    t.enumeratedDriver = d;
    if (FAILED(directDraw->EnumDisplayModes(0, nullptr, nullptr, D3DFEEnumModeCallback))) {
        D3DFELog("Torlith *ERROR* : EnumDisplayModes() failed.\n");
        return false;
    }
    if (driver.modeCount == 0) {
        D3DFELog("Torlith *ERROR* : No display modes were found for that DirectDraw device\n");
        return false;
    }
    // Sorting comes before the search for the default mode, since defaultMode is an index into the
    // sorted table.
    SortModes(t.modes[d], driver.modeCount);

    DWORD total = D3DFETotalVideoMemoryInfo(directDraw, DDSCAPS_PRIMARYSURFACE);
    if (total == 0) total = D3DFETotalVideoMemoryInfo(directDraw, DDSCAPS_OFFSCREENPLAIN);
    // The primary driver's figure leaves out the desktop's own surface.
    // In 64 bits, held to what a DWORD counts: a large desktop at 32 bits is past 32-bit arithmetic.
    std::uint64_t withDesktop = total;
    // Depth x height x width counts bits and the shift by 3 makes bytes: a 1024 x 768 desktop at
    // 32 bits adds 3145728.
    if (d == 0) withDesktop += (std::uint64_t{d3dfeDesktop.depth} * d3dfeDesktop.height * d3dfeDesktop.width) >> 3;
    driver.totalVideoMemory = static_cast<DWORD>(std::min<std::uint64_t>(withDesktop, 0xFFFFFFFFu));

    driver.defaultMode = 0;
    for (int m = 0; m < driver.modeCount; ++m) {
        const D3DFEModeRecord& mode = t.modes[d][m];
        if (mode.width == kDefaultModeWidth && mode.height == kDefaultModeHeight &&
            mode.bitsPerPixel == kDefaultModeBits)
            driver.defaultMode = m;
    }
    return true;
}

// The devices of driver d and their depth formats. False after a logged failure.
bool EnumerateDevices(int d, IDirectDraw7* directDraw) {
    DisplayTables& t = d3dfeTables;
    D3DFEDriverRecord& driver = t.drivers[d];
    InterfacePtr<IDirect3D7> direct3D;
    if (FAILED(directDraw->QueryInterface(IID_IDirect3D7, direct3D.ReceiveUntyped()))) {
        D3DFELog("Torlith *ERROR* : QueryInterface() failed (for IDirect3D7).\n");
        return false;
    }
    if (FAILED(direct3D->EnumDevices(D3DFEEnumDeviceCallback, nullptr))) {
        D3DFELog("Torlith *ERROR* : EnumDevices() failed.\n");
        return false;
    }
    if (driver.deviceCount == 0) {
        D3DFELog("Torlith *ERROR* : No Direct3D driver was found\n");
        return false;
    }
    for (int v = 0; v < driver.deviceCount; ++v) {
        D3DFEDeviceRecord& device = t.devices[d][v];
        device.zFormatCount = 0;
        // The callback is handed only a format, so both indices must name the receiving record
        // before the call.
        t.enumeratedDriver = d;
        t.enumeratedDevice = v;
        // A device whose formats cannot be listed fails the whole driver, whereas a call that
        // succeeds without delivering a depth format leaves zFormatCount at 0 and the loop goes
        // on.
        if (FAILED(direct3D->EnumZBufferFormats(device.desc.deviceGUID, D3DFEEnumZBufferCallback, nullptr))) {
            D3DFELog("Torlith *ERROR* : No ZBuffer format was found\n");
            return false;
        }
        SortDepthFormats(device.zFormats, device.zFormatCount);
    }
    return true;
}

bool EnumerateDriver(int d) {
    InterfacePtr<IDirectDraw7> directDraw;
    // The creation call takes a GUID pointer that is not const, so a local copy is passed. An
    // all-zero record stands for the driver enumerated without a GUID and goes in as null.
    GUID guid = d3dfeTables.drivers[d].guid;
    if (FAILED(DirectDrawCreateEx(GuidIsZero(guid) ? nullptr : &guid, directDraw.ReceiveUntyped(), IID_IDirectDraw7,
                                  nullptr))) {
        D3DFEShowCursor(1);
        D3DFELog("Torlith *ERROR* : DirectDrawCreateEx() failed.\n");
        D3DFEMessageBox(d3dfeWindow.handle, "DirectX 7.0 is not installed\nExiting program", MB_ICONERROR);
        return false;
    }
    D3DFEMeasureDriverMemory(d, directDraw.Get());
    // Modes go first: EnumerateModes leaves enumeratedDriver at d, and the device callback already
    // needs it before EnumerateDevices sets it again for the depth formats.
    return EnumerateModes(d, directDraw.Get()) && EnumerateDevices(d, directDraw.Get());
}
}  // namespace

// Primary-surface memory is asked for first, then off-screen memory if that gives 0. A driver that
// reports no depth memory of its own gets the primary figure, which marks the pool as shared at
// the end.
void D3DFEMeasureDriverMemory(int driver, IDirectDraw7* directDraw) {
    D3DFEDriverRecord& d = d3dfeTables.drivers[driver];
    DWORD primary = D3DFEFreeVideoMemoryInfo(directDraw, DDSCAPS_PRIMARYSURFACE);
    if (primary == 0) primary = D3DFEFreeVideoMemoryInfo(directDraw, DDSCAPS_OFFSCREENPLAIN);
    DWORD depth = D3DFEFreeVideoMemoryInfo(directDraw, DDSCAPS_ZBUFFER);
    if (depth == 0) depth = primary;
    // The test guards the unsigned subtraction: 0x9000 becomes 0x1000, while a figure of 0x8000 or
    // less is kept whole instead of wrapping round.
    if (primary > kMemoryReserve) primary -= kMemoryReserve;
    if (depth > kMemoryReserve) depth -= kMemoryReserve;
    d.freePrimaryMemory = primary;
    d.freeZBufferMemory = depth;
    d.sharedZBufferMemory = primary == depth ? 1 : 0;
}

int D3DFEGetDirectDrawConfig() {
    DisplayTables& t = d3dfeTables;
    // The records and the count must be cleared before DirectDrawEnumerateExA, since the callback
    // appends at driverCount during that call.
    std::memset(t.drivers, 0, sizeof t.drivers);
    t.driverCount = 0;
    if (FAILED(DirectDrawEnumerateExA(D3DFEEnumDriverCallback, nullptr,
                                      DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES))) {
        D3DFELog("Torlith *ERROR* : DirectDrawEnumerateEx() failed.\n");
        return 0;
    }
    std::memset(t.modes, 0, sizeof t.modes);
    std::memset(t.devices, 0, sizeof t.devices);
    for (int d = 0; d < D3DFE_MAX_DRIVERS; ++d) {
        t.drivers[d].modeCount = 0;
        t.drivers[d].deviceCount = 0;
        // -1 marks a driver whose modes are not enumerated yet; EnumerateModes replaces it with a
        // real index.
        if (d < t.driverCount) t.drivers[d].defaultMode = -1;
    }
    // One failing driver ends the enumeration with 0, even when the drivers before it were
    // complete.
    for (int d = 0; d < t.driverCount; ++d)
        if (!EnumerateDriver(d)) return 0;
    return 1;
}

BOOL D3DFEEnumDriverCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID, HMONITOR) {
    DisplayTables& t = d3dfeTables;
    if (t.driverCount >= D3DFE_MAX_DRIVERS) {
        D3DFELog("Torlith *WARNING* : Reached maximum number of DirectDraw drivers.\n\n");
        return 0;
    }
    InterfacePtr<IDirectDraw7> directDraw;
    // A driver that cannot be created, or below cannot report its capabilities, is passed over: 1
    // asks for the next driver and the count is unchanged, so no empty slot is left between
    // records.
    if (FAILED(DirectDrawCreateEx(guid, directDraw.ReceiveUntyped(), IID_IDirectDraw7, nullptr))) return 1;
    DDCAPS driverCaps{}, emulationCaps{};
    driverCaps.dwSize = sizeof driverCaps;
    emulationCaps.dwSize = sizeof emulationCaps;
    if (FAILED(directDraw->GetCaps(&driverCaps, &emulationCaps))) return 1;
    D3DFEDriverRecord& record = t.drivers[t.driverCount];
    record.guid = guid ? *guid : GUID{};
    D3DFECopyText(record.name, sizeof record.name, name);
    D3DFECopyText(record.description, sizeof record.description, description);
    record.caps = driverCaps;
    // Only the driver enumerated without a GUID can count as able to render in a window, and then
    // only if it reports the capability.
    record.canRenderWindowed = (!guid && (driverCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED)) ? 1 : 0;
    t.driverCount += 1;
    return 1;
}

HRESULT D3DFEEnumModeCallback(DDSURFACEDESC2* desc, LPVOID) {
    DisplayTables& t = d3dfeTables;
    D3DFEDriverRecord& driver = t.drivers[t.enumeratedDriver];
    // The limit is tested before the depth filter, so once 52 modes are kept the next one offered
    // ends the enumeration, whatever its depth.
    if (driver.modeCount >= D3DFE_MAX_MODES) {
        D3DFELog("Torlith *WARNING* : Reached maximum number of display modes.\n\n");
        return DDENUMRET_CANCEL;
    }
    if (!desc || desc->ddpfPixelFormat.dwRGBBitCount < kShallowestMode) return DDENUMRET_OK;
    D3DFEModeRecord& mode = t.modes[t.enumeratedDriver][driver.modeCount++];
    mode.width = desc->dwWidth;
    mode.height = desc->dwHeight;
    mode.bitsPerPixel = desc->ddpfPixelFormat.dwRGBBitCount;
    return DDENUMRET_OK;
}

HRESULT D3DFEEnumDeviceCallback(LPSTR description, LPSTR name, D3DDEVICEDESC7* desc, LPVOID) {
    DisplayTables& t = d3dfeTables;
    D3DFEDriverRecord& driver = t.drivers[t.enumeratedDriver];
    if (driver.deviceCount >= D3DFE_MAX_DEVICES) {
        D3DFELog("Torlith *WARNING* : Reached maximum number of D3D drivers.\n\n");
        return DDENUMRET_CANCEL;
    }
    if (!desc || desc->deviceGUID == IID_IDirect3DNullDevice) return DDENUMRET_OK;
    D3DFEDeviceRecord& device = t.devices[t.enumeratedDriver][driver.deviceCount++];
    D3DFECopyText(device.description, sizeof device.description, description);
    D3DFECopyText(device.name, sizeof device.name, name);
    device.desc = *desc;
    device.isHardware =
        (desc->deviceGUID == IID_IDirect3DHALDevice || desc->deviceGUID == IID_IDirect3DTnLHalDevice) ? 1 : 0;
    if (desc->deviceGUID == IID_IDirect3DTnLHalDevice) {
        // In menu text an ampersand underlines the next letter and is not shown itself, so it is
        // replaced. Only the first one is changed.
        if (char* amp = std::strchr(device.name, '&')) *amp = 'n';
    }
    return DDENUMRET_OK;
}

HRESULT D3DFEEnumZBufferCallback(DDPIXELFORMAT* format, LPVOID) {
    DisplayTables& t = d3dfeTables;
    D3DFEDeviceRecord& device = t.devices[t.enumeratedDriver][t.enumeratedDevice];
    if (device.zFormatCount >= D3DFE_MAX_ZFORMATS) {
        D3DFELog("Torlith *WARNING* : Reached maximum number of ZBuffer formats.\n\n");
        return DDENUMRET_CANCEL;
    }
    if (!format) return DDENUMRET_CANCEL;
    if (format->dwFlags & DDPF_ZBUFFER) device.zFormats[device.zFormatCount++] = *format;
    return DDENUMRET_OK;
}
