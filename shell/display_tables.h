// The machine as enumerated at start-up: DirectDraw drivers, their display modes, their Direct3D devices
// and each device's depth formats, in fixed tables filled once (enumeration.cpp) and read for the whole
// run, and the look-ups over them (display_tables.cpp). Only a driver's free-memory figures are measured
// again at each set-up (D3DFEMeasureDriverMemory); what the menus offer lives with the menus.
#pragma once

#include "platform/api/d3d.h"

constexpr int D3DFE_MAX_DRIVERS = 5;
constexpr int D3DFE_MAX_MODES = 52;
constexpr int D3DFE_MAX_DEVICES = 10;
constexpr int D3DFE_MAX_ZFORMATS = 8;

struct D3DFEDriverRecord {
    GUID guid;  // all zero for the driver enumerated without a GUID
    char name[50];
    char description[258];  // the Devices menu text
    DDCAPS caps;            // hardware capabilities (dwSize 380)
    int canRenderWindowed;
    int sharedZBufferMemory;
    DWORD totalVideoMemory;
    DWORD freeZBufferMemory;
    DWORD freePrimaryMemory;
    int modeCount;
    int deviceCount;
    int defaultMode;  // the 640 x 480 x 16 mode, else 0
};

struct D3DFEModeRecord {
    DWORD width;
    DWORD height;
    DWORD bitsPerPixel;  // 16, 24 or 32
};

struct D3DFEDeviceRecord {
    int isHardware;  // HAL or T&L HAL
    D3DDEVICEDESC7 desc;
    int zFormatCount;
    DDPIXELFORMAT zFormats[D3DFE_MAX_ZFORMATS];
    char name[50];  // the Devices menu text; "T&L" becomes "TnL"
    char description[258];
};

struct DisplayTables {
    int driverCount = 0;
    D3DFEDriverRecord drivers[D3DFE_MAX_DRIVERS] = {};
    D3DFEModeRecord modes[D3DFE_MAX_DRIVERS][D3DFE_MAX_MODES] = {};
    D3DFEDeviceRecord devices[D3DFE_MAX_DRIVERS][D3DFE_MAX_DEVICES] = {};
    // The record the enumeration callbacks fill (they take no context).
    int enumeratedDriver = 0;
    int enumeratedDevice = 0;

    bool HasDriver(int driver) const { return driver >= 0 && driver < driverCount; }
    bool HasDevice(int driver, int device) const {
        return HasDriver(driver) && device >= 0 && device < drivers[driver].deviceCount;
    }
    bool HasMode(int driver, int mode) const {
        return HasDriver(driver) && mode >= 0 && mode < drivers[driver].modeCount;
    }
    // A mode, or an empty record for an index outside the table.
    const D3DFEModeRecord& Mode(int driver, int mode) const;
    // The depth bits of depth format `zFormat` of a device; 0 outside the tables.
    DWORD DepthBits(int driver, int device, int zFormat) const;
};
extern DisplayTables d3dfeTables;

int D3DFEGetDirectDrawConfig();
BOOL D3DFEEnumDriverCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor);
HRESULT D3DFEEnumModeCallback(DDSURFACEDESC2* desc, LPVOID context);
HRESULT D3DFEEnumDeviceCallback(LPSTR description, LPSTR name, D3DDEVICEDESC7* desc, LPVOID context);
HRESULT D3DFEEnumZBufferCallback(DDPIXELFORMAT* format, LPVOID context);
// Measures a driver's free primary and depth memory with the given object (enumeration and set-up).
void D3DFEMeasureDriverMemory(int driver, IDirectDraw7* directDraw);
int D3DFEFindDevice(int driver, const GUID* deviceGuid);
int D3DFEFindDisplayMode(int driver, DWORD width, DWORD height, DWORD bitsPerPixel);
int D3DFEChooseZBufferFormat(int driver, int device, int wantStencil);
DWORD D3DFEBitDepthFlag(DWORD bitsPerPixel);
// The usual device choice: T&L HAL, else HAL, else device 0.
int D3DFEDefaultDevice(int driver);
int D3DFECountBits(DWORD mask);
