// The shell's menu bar (File, Devices, Buffering, Modes and the application's other popups), rebuilt on
// every set-up, and its check marks and greyed items brought up to date after it.
#include <strings.h>
#include <cstdio>

#include "shell/shell_state.h"

namespace {
constexpr DWORD kBufferOnly = D3DFE_SINGLE_BUFFER_ONLY | D3DFE_DOUBLE_BUFFER_ONLY | D3DFE_TRIPLE_BUFFER_ONLY;
constexpr DWORD kZBufferAlways = D3DFE_ZBUFFER_ALWAYS_ON | D3DFE_ZBUFFER_ALWAYS_OFF;
constexpr DWORD kClearAlways = D3DFE_CLEAR_ALWAYS_ON | D3DFE_CLEAR_ALWAYS_OFF;

bool IsFileText(const char* text) { return strcasecmp(text, "File") == 0 || strcasecmp(text, "&File") == 0; }

std::uintptr_t Popup(HMENU menu) { return reinterpret_cast<std::uintptr_t>(menu); }

void AppendSeparator(HMENU menu) { AppendMenuA(menu, MF_SEPARATOR, 0, nullptr); }

bool CurrentDriverValid() { return d3dfe.driverIndex >= 0 && d3dfe.driverIndex < d3dfe.driverCount; }
bool CurrentDeviceValid() {
    return CurrentDriverValid() && d3dfe.deviceIndex >= 0 &&
           d3dfe.deviceIndex < d3dfe.drivers[d3dfe.driverIndex].deviceCount;
}

void CopyApplicationFileItems() {
    D3DFEState& s = d3dfe;
    if (!s.applicationMenu) return;
    for (int i = 0; i < GetMenuItemCount(s.applicationMenu); ++i) {
        char text[101] = {};
        GetMenuStringA(s.applicationMenu, static_cast<UINT>(i), text, 100, MF_BYPOSITION);
        if (!IsFileText(text)) continue;
        HMENU file = GetSubMenu(s.applicationMenu, i);
        if (!file) continue;
        for (int k = 0; k < GetMenuItemCount(file); ++k) {
            char itemText[101] = {};
            GetMenuStringA(file, static_cast<UINT>(k), itemText, 100, MF_BYPOSITION);
            if (HMENU sub = GetSubMenu(file, k)) {
                AppendMenuA(s.fileMenu, MF_POPUP, Popup(sub), itemText);
            } else {
                UINT flags = GetMenuState(file, static_cast<UINT>(k), MF_BYPOSITION);
                AppendMenuA(s.fileMenu, flags, GetMenuItemID(file, k), itemText);
            }
        }
        AppendSeparator(s.fileMenu);
    }
}

void FillDevicesMenu() {
    D3DFEState& s = d3dfe;
    auto driverItem = [](int d) {
        AppendMenuA(d3dfe.devicesMenu, MF_STRING, D3DFE_CMD_DRIVER + d, d3dfe.drivers[d].description);
    };
    if (s.preferences & D3DFE_PRIMARY_DRIVER_ONLY) {
        if (s.driverCount > 0) driverItem(0);
    } else if (s.preferences & D3DFE_SECONDARY_DRIVER_ONLY) {
        if (s.driverCount > 1) driverItem(1);
    } else {
        for (int d = 0; d < s.driverCount; ++d) driverItem(d);
    }
    AppendSeparator(s.devicesMenu);
    if (!CurrentDriverValid()) return;
    for (int v = 0; v < s.drivers[s.driverIndex].deviceCount; ++v) {
        const D3DFEDeviceRecord& device = s.devices[s.driverIndex][v];
        if ((s.preferences & D3DFE_NO_TNL_DEVICE) && device.desc.deviceGUID == IID_IDirect3DTnLHalDevice) continue;
        AppendMenuA(s.devicesMenu, MF_STRING, D3DFE_CMD_DEVICE + v, device.name);
    }
}

void FillBufferingMenu() {
    D3DFEState& s = d3dfe;
    const DWORD p = s.preferences;
    if (CurrentDriverValid() && (s.drivers[s.driverIndex].caps.dwCaps2 & DDCAPS2_FLIPNOVSYNC)) {
        AppendMenuA(s.bufferingMenu, MF_STRING, D3DFE_CMD_VSYNC, "&VSync\tF4");
        AppendSeparator(s.bufferingMenu);
    }
    if (!(p & kZBufferAlways)) {
        AppendMenuA(s.bufferingMenu, MF_STRING, D3DFE_CMD_ZBUFFER, "&Z Buffer\tF5");
        if (CurrentDeviceValid()) {
            const D3DFEDeviceRecord& device = s.devices[s.driverIndex][s.deviceIndex];
            if (device.zFormatCount > 1) {
                for (int z = 0; z < device.zFormatCount; ++z) {
                    const DDPIXELFORMAT& f = device.zFormats[z];
                    char text[64];
                    if (!(f.dwFlags & DDPF_STENCILBUFFER)) {
                        std::snprintf(text, sizeof text, "ZBuffer %d bits", static_cast<int>(f.dwZBufferBitDepth));
                    } else if (p & D3DFE_STENCIL) {
                        std::snprintf(text, sizeof text, "ZBuffer Z:%d S:%d  (%s)", D3DFECountBits(f.dwZBitMask),
                                      D3DFECountBits(f.dwStencilBitMask),
                                      f.dwZBitMask > f.dwStencilBitMask ? "ZS" : "SZ");
                    } else {
                        continue;  // its identifier stays reserved for it
                    }
                    AppendMenuA(s.bufferingMenu, MF_STRING, D3DFE_CMD_ZFORMAT + z, text);
                }
            }
        }
    }
    if (!(p & kBufferOnly)) {
        AppendSeparator(s.bufferingMenu);
        if (!(p & D3DFE_NO_SINGLE_BUFFER))
            AppendMenuA(s.bufferingMenu, MF_STRING, D3DFE_CMD_BUFFERING + 0, "&Single Buffer");
        AppendMenuA(s.bufferingMenu, MF_STRING, D3DFE_CMD_BUFFERING + 1, "&Double Buffer");
        if (!(p & D3DFE_NO_TRIPLE_BUFFER))
            AppendMenuA(s.bufferingMenu, MF_STRING, D3DFE_CMD_BUFFERING + 2, "&Triple Buffer");
    }
    if (!(p & kClearAlways)) {
        AppendSeparator(s.bufferingMenu);
        AppendMenuA(s.bufferingMenu, MF_STRING, D3DFE_CMD_CLEAR, "&Clear\tF6");
    }
}

void FillModesMenu() {
    D3DFEState& s = d3dfe;
    if (!(s.preferences & D3DFE_FULLSCREEN_ONLY)) {
        AppendMenuA(s.modesMenu, MF_STRING, D3DFE_CMD_FULLSCREEN, "&Full Screen\tAlt+Enter");
        AppendSeparator(s.modesMenu);
    }
    if (!CurrentDriverValid()) return;
    for (int m = 0; m < s.drivers[s.driverIndex].modeCount; ++m) {
        const D3DFEModeRecord& mode = s.modes[s.driverIndex][m];
        if ((s.preferences & D3DFE_MODES_UP_TO_1024) && mode.width > 1024) continue;
        char text[48];
        std::snprintf(text, sizeof text, "%ux%ux%u", mode.width, mode.height, mode.bitsPerPixel);
        AppendMenuA(s.modesMenu, MF_STRING, D3DFE_CMD_MODE + m, text);
    }
}

HMENU NewPopup(const char* warning) {
    HMENU menu = CreatePopupMenu();
    if (!menu) D3DFELog(warning);
    return menu;
}

void Check(HMENU menu, UINT id, bool checked) {
    CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}
void Enable(HMENU menu, UINT id, bool enabled) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}
}  // namespace

int D3DFEBuildMenus() {
    D3DFEState& s = d3dfe;
    if (s.menuBar) DestroyMenu(s.menuBar);
    s.menuBar = CreateMenu();
    if (!s.menuBar) D3DFELog("Torlith *WARNING* : Failed to create main menu in BuildMenus().\n");

    s.fileMenu = NewPopup("Torlith *WARNING* : Failed to create System menu in BuildMenus().\n");
    AppendMenuA(s.menuBar, MF_POPUP, Popup(s.fileMenu), "&File");
    CopyApplicationFileItems();
    AppendMenuA(s.fileMenu, MF_STRING, D3DFE_CMD_SCREEN_CAPTURE, "&Screen capture\tF12");
    AppendSeparator(s.fileMenu);
    AppendMenuA(s.fileMenu, MF_STRING, D3DFE_CMD_EXIT, "&Exit\tAlt+F4");

    s.devicesMenu = NewPopup("Torlith *WARNING* : Failed to create Devices menu in D3DFEBuildMenus().\n");
    AppendMenuA(s.menuBar, MF_POPUP, Popup(s.devicesMenu), "&Devices");
    FillDevicesMenu();

    s.bufferingMenu = NewPopup("Torlith *WARNING* : Failed to create Buffering menu in D3DFEBuildMenus().\n");
    AppendMenuA(s.menuBar, MF_POPUP, Popup(s.bufferingMenu), "&Buffering");
    FillBufferingMenu();
    const DWORD p = s.preferences;
    if ((p & kBufferOnly) && (p & kZBufferAlways) && (p & kClearAlways) && s.bufferingMenu) {
        for (int k = GetMenuItemCount(s.menuBar) - 1; k >= 0; --k)
            if (GetSubMenu(s.menuBar, k) == s.bufferingMenu) RemoveMenu(s.menuBar, static_cast<UINT>(k), MF_BYPOSITION);
        DestroyMenu(s.bufferingMenu);
        s.bufferingMenu = nullptr;
    }

    s.modesMenu = NewPopup("Torlith *WARNING* : Failed to create Modes menu in D3DFEBuildMenus().\n");
    AppendMenuA(s.menuBar, MF_POPUP, Popup(s.modesMenu), "&Modes");
    FillModesMenu();

    if (s.applicationMenu) {
        for (int i = 0; i < GetMenuItemCount(s.applicationMenu); ++i) {
            char text[101] = {};
            GetMenuStringA(s.applicationMenu, static_cast<UINT>(i), text, 100, MF_BYPOSITION);
            if (IsFileText(text)) continue;
            if (HMENU popup = GetSubMenu(s.applicationMenu, i)) AppendMenuA(s.menuBar, MF_POPUP, Popup(popup), text);
        }
    }

    s.ignoreSizeMessages = 1;
    SetMenu(s.window, s.menuBar);
    DrawMenuBar(s.window);
    s.ignoreSizeMessages = 0;
    return 1;
}

void D3DFEUpdateMenus() {
    D3DFEState& s = d3dfe;
    if (!CurrentDeviceValid()) return;
    const D3DFEDriverRecord& driver = s.drivers[s.driverIndex];
    const D3DFEDeviceRecord& device = s.devices[s.driverIndex][s.deviceIndex];

    for (int d = 0; d < s.driverCount; ++d) Check(s.devicesMenu, D3DFE_CMD_DRIVER + d, false);
    Check(s.devicesMenu, D3DFE_CMD_DRIVER + s.driverIndex, true);
    for (int v = 0; v < driver.deviceCount; ++v) Check(s.devicesMenu, D3DFE_CMD_DEVICE + v, false);
    Check(s.devicesMenu, D3DFE_CMD_DEVICE + s.deviceIndex, true);

    if (s.bufferingMenu) {
        HMENU b = s.bufferingMenu;
        Check(b, D3DFE_CMD_VSYNC, s.vSync != 0);
        Enable(b, D3DFE_CMD_ZBUFFER, true);
        Check(b, D3DFE_CMD_ZBUFFER, s.zBufferEnabled != 0);
        for (int z = 0; z < device.zFormatCount; ++z) {
            Check(b, D3DFE_CMD_ZFORMAT + z, false);
            Enable(b, D3DFE_CMD_ZFORMAT + z, s.zBufferEnabled != 0);
        }
        if (s.zBufferEnabled) Check(b, D3DFE_CMD_ZFORMAT + s.zFormatIndex, true);
        for (int k = 0; k < 3; ++k) {
            Check(b, D3DFE_CMD_BUFFERING + k, false);
            Enable(b, D3DFE_CMD_BUFFERING + k, s.fullScreen != 0);
        }
        if (s.fullScreen) {
            if (s.bufferingMode >= 1 && s.bufferingMode <= 3)
                Check(b, D3DFE_CMD_BUFFERING + (s.bufferingMode - 1), true);
            else
                D3DFELog("Torlith *WARNING* : Incorrect value for Buffering Mode\n");
        }
        Check(b, D3DFE_CMD_CLEAR, s.clearEnabled != 0);
    }

    for (int m = 0; m < driver.modeCount; ++m) Check(s.modesMenu, D3DFE_CMD_MODE + m, false);
    Check(s.modesMenu, D3DFE_CMD_FULLSCREEN, s.fullScreen != 0);
    if (s.fullScreen) Check(s.modesMenu, D3DFE_CMD_MODE + s.modeIndex, true);

    for (int m = 0; m < driver.modeCount; ++m) {
        D3DFEModeRecord& mode = s.modes[s.driverIndex][m];
        mode.supportedByDevice = (D3DFEBitDepthFlag(mode.bitsPerPixel) & device.desc.dwDeviceRenderBitDepth) ? 1 : 0;
        Enable(s.modesMenu, D3DFE_CMD_MODE + m, mode.supportedByDevice != 0);
    }

    if (!device.isHardware || (s.preferences & D3DFE_NO_MEMORY_CHECK)) return;

    DWORD W, H, D, B, M;
    if (s.fullScreen && s.modeIndex >= 0 && s.modeIndex < driver.modeCount) {
        const D3DFEModeRecord& mode = s.modes[s.driverIndex][s.modeIndex];
        W = mode.width;
        H = mode.height;
        D = mode.bitsPerPixel;
        B = static_cast<DWORD>(s.bufferingMode);
        M = driver.totalVideoMemory;
    } else {
        W = s.windowWidth;
        H = s.windowHeight;
        D = s.gdiDepth;
        B = 1;
        M = driver.freePrimaryMemory;
    }
    auto depthBits = [&device](int z) -> DWORD {
        return (z >= 0 && z < device.zFormatCount) ? device.zFormats[z].dwZBufferBitDepth : 0;
    };
    const DWORD frames = (B * D * H * W) >> 3;
    auto depthDoesNotFit = [&](DWORD z) {
        const DWORD depth = (z * H * W) >> 3;
        return driver.sharedZBufferMemory ? depth + frames > M : depth > driver.freeZBufferMemory;
    };

    if (s.bufferingMenu) {
        if (!s.zBufferEnabled) {
            if (depthDoesNotFit(depthBits(0))) Enable(s.bufferingMenu, D3DFE_CMD_ZBUFFER, false);
        } else {
            for (int z = 0; z < device.zFormatCount; ++z) {
                if ((device.zFormats[z].dwFlags & DDPF_STENCILBUFFER) && !(s.preferences & D3DFE_STENCIL)) continue;
                if (depthDoesNotFit(depthBits(z))) Enable(s.bufferingMenu, D3DFE_CMD_ZFORMAT + z, false);
            }
        }
        if (s.fullScreen) {
            DWORD A = M;
            if (s.zBufferEnabled && driver.sharedZBufferMemory) {
                const DWORD depth = (depthBits(s.zFormatIndex) * H * W) >> 3;
                A = depth > M ? 0 : M - depth;
            }
            if (((2 * D * H * W) >> 3) > A) Enable(s.bufferingMenu, D3DFE_CMD_BUFFERING + 1, false);
            if (((3 * D * H * W) >> 3) > A) Enable(s.bufferingMenu, D3DFE_CMD_BUFFERING + 2, false);
        }
    }

    const DWORD T = driver.totalVideoMemory;
    const DWORD Bm = static_cast<DWORD>(s.bufferingMode);
    const DWORD Zc = depthBits(s.zFormatIndex);
    for (int m = 0; m < driver.modeCount; ++m) {
        D3DFEModeRecord& mode = s.modes[s.driverIndex][m];
        const DWORD w = mode.width, h = mode.height, bpp = mode.bitsPerPixel;
        const DWORD frameBytes = (bpp * w * h * Bm) >> 3;
        const DWORD depthBytes = (Zc * w * h) >> 3;
        bool grey;
        if (s.zBufferEnabled && driver.sharedZBufferMemory)
            grey = depthBytes + frameBytes > T;
        else if (s.zBufferEnabled)
            grey = frameBytes > T || depthBytes > driver.freeZBufferMemory;
        else
            grey = frameBytes > T;
        if (grey) {
            Enable(s.modesMenu, D3DFE_CMD_MODE + m, false);
            mode.supportedByDevice = 0;
        }
    }
}
