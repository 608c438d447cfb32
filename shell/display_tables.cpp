// Look-ups over the enumeration tables: modes, devices, depth formats, bit depths.
#include "shell/display_tables.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"

namespace {
// The second bound keeps the index inside the arrays even if driverCount were larger.
bool ValidDriver(int driver) { return driver >= 0 && driver < d3dfeTables.driverCount && driver < D3DFE_MAX_DRIVERS; }
}  // namespace

// The index is tested against the table's capacity, not modeCount: a slot past the enumerated
// modes comes back as it was cleared, all zero. The static record lets the returned reference
// outlive the call.
const D3DFEModeRecord& DisplayTables::Mode(int driver, int mode) const {
    static const D3DFEModeRecord none{};
    if (driver < 0 || driver >= D3DFE_MAX_DRIVERS || mode < 0 || mode >= D3DFE_MAX_MODES) return none;
    return modes[driver][mode];
}

DWORD DisplayTables::DepthBits(int driver, int device, int zFormat) const {
    if (driver < 0 || driver >= D3DFE_MAX_DRIVERS || device < 0 || device >= D3DFE_MAX_DEVICES || zFormat < 0 ||
        zFormat >= D3DFE_MAX_ZFORMATS)
        return 0;
    return devices[driver][device].zFormats[zFormat].dwZBufferBitDepth;
}

int D3DFEFindDevice(int driver, const GUID* deviceGuid) {
    if (!deviceGuid || !ValidDriver(driver)) return -1;
    // Refused even when the driver has it, so that D3DFEDefaultDevice moves on to the plain HAL
    // device.
    if (D3DFEPrefers(D3DFE_NO_TNL_DEVICE) && *deviceGuid == IID_IDirect3DTnLHalDevice) return -1;
    for (int v = 0; v < d3dfeTables.drivers[driver].deviceCount; ++v) {
        const D3DDEVICEDESC7& desc = d3dfeTables.devices[driver][v].desc;
        if (desc.deviceGUID == *deviceGuid) {
            if (desc.dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) D3DFELog("Torlith : 3D Device has T&L capabilities\n");
            return v;
        }
    }
    return -1;
}

// With a software device, HAL and T&L HAL in slots 0, 1 and 2 this gives 2, or 1 under
// D3DFE_NO_TNL_DEVICE. A driver index that is not valid also gives 0, so the result does not prove
// that a device exists.
int D3DFEDefaultDevice(int driver) {
    int v = D3DFEFindDevice(driver, &IID_IDirect3DTnLHalDevice);
    if (v < 0) v = D3DFEFindDevice(driver, &IID_IDirect3DHALDevice);
    return v < 0 ? 0 : v;
}

int D3DFEFindDisplayMode(int driver, DWORD width, DWORD height, DWORD bitsPerPixel) {
    if (!ValidDriver(driver)) return -1;
    for (int m = 0; m < d3dfeTables.drivers[driver].modeCount; ++m) {
        const D3DFEModeRecord& mode = d3dfeTables.modes[driver][m];
        if (mode.width == width && mode.height == height && mode.bitsPerPixel == bitsPerPixel) return m;
    }
    return -1;
}

int D3DFEChooseZBufferFormat(int driver, int device, int wantStencil) {
    if (!d3dfeTables.HasDevice(driver, device)) return 0;
    const D3DFEDeviceRecord& record = d3dfeTables.devices[driver][device];
    // The formats are sorted shallowest first, so the first match is the shallowest of its kind.
    // The 0 after the loop is a fallback that may not match the stencil request.
    for (int z = 0; z < record.zFormatCount; ++z) {
        bool stencil = (record.zFormats[z].dwFlags & DDPF_STENCILBUFFER) != 0;
        if (stencil == (wantStencil != 0)) return z;
    }
    return 0;
}

DWORD D3DFEBitDepthFlag(DWORD bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return DDBD_1;
        case 2: return DDBD_2;
        case 4: return DDBD_4;
        case 8: return DDBD_8;
        case 16: return DDBD_16;
        case 24: return DDBD_24;
        case 32: return DDBD_32;
        default: return 0;
    }
}

int D3DFECountBits(DWORD mask) {
    int n = 0;
    // Each pass clears the lowest set bit: 0xC becomes 0x8, then 0, which counts 2.
    for (; mask; mask &= mask - 1) ++n;
    return n;
}
