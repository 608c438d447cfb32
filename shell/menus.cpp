// The shell's menu bar (File, Devices, Buffering, Modes and the application's other popups), rebuilt on
// every set-up and taken down by the release, handing the application's popups back.
#include "shell/menus.h"

#include <strings.h>

#include <cstdio>

#include "shell/commands.h"
#include "shell/display_tables.h"
#include "shell/rendering_choice.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"

namespace {
constexpr DWORD kBufferOnly = D3DFE_SINGLE_BUFFER_ONLY | D3DFE_DOUBLE_BUFFER_ONLY | D3DFE_TRIPLE_BUFFER_ONLY;
constexpr DWORD kZBufferAlways = D3DFE_ZBUFFER_ALWAYS_ON | D3DFE_ZBUFFER_ALWAYS_OFF;
constexpr DWORD kClearAlways = D3DFE_CLEAR_ALWAYS_ON | D3DFE_CLEAR_ALWAYS_OFF;
constexpr int kMenuTextLength = 100;  // characters of an item's text read back
constexpr DWORD kWidestListedMode = 1024;

// The text of item `index` of a menu, read by position.
struct MenuText {
    char text[kMenuTextLength + 1] = {};
    MenuText(HMENU menu, int index) {
        GetMenuStringA(menu, static_cast<UINT>(index), text, kMenuTextLength, MF_BYPOSITION);
    }
    bool IsFile() const { return strcasecmp(text, "File") == 0 || strcasecmp(text, "&File") == 0; }
};

std::uintptr_t Popup(HMENU menu) { return reinterpret_cast<std::uintptr_t>(menu); }

void AppendSeparator(HMENU menu) { AppendMenuA(menu, MF_SEPARATOR, 0, nullptr); }

void CopyApplicationFileItems() {
    HMENU application = d3dfeMenus.application;
    if (!application) return;
    for (int i = 0; i < GetMenuItemCount(application); ++i) {
        HMENU file = GetSubMenu(application, i);
        if (!MenuText(application, i).IsFile() || !file) continue;
        for (int k = 0; k < GetMenuItemCount(file); ++k) {
            const MenuText item(file, k);
            // A nested popup is attached by handle, not copied, so it then hangs in both File
            // menus, and D3DFEReleaseMenus must take it out of the shell's before that one is
            // destroyed.
            if (HMENU sub = GetSubMenu(file, k)) {
                AppendMenuA(d3dfeMenus.file, MF_POPUP, Popup(sub), item.text);
            } else {
                // A plain item is copied with its identifier, so it sends the application's own
                // command, and with its state flags, which carry over greying, check marks and
                // separators.
                UINT flags = GetMenuState(file, static_cast<UINT>(k), MF_BYPOSITION);
                AppendMenuA(d3dfeMenus.file, flags, GetMenuItemID(file, k), item.text);
            }
        }
        AppendSeparator(d3dfeMenus.file);
    }
}

void FillDevicesMenu() {
    const DisplayTables& t = d3dfeTables;
    // The identifier is the base plus the table index, not the position in the menu, so leaving
    // out a driver does not shift the commands of the others.
    auto driverItem = [](int d) {
        AppendMenuA(d3dfeMenus.devices, MF_STRING, D3DFE_CMD_DRIVER + d, d3dfeTables.drivers[d].description);
    };
    if (D3DFEPrefers(D3DFE_PRIMARY_DRIVER_ONLY)) {
        if (t.driverCount > 0) driverItem(0);
    } else if (D3DFEPrefers(D3DFE_SECONDARY_DRIVER_ONLY)) {
        if (t.driverCount > 1) driverItem(1);
    } else {
        for (int d = 0; d < t.driverCount; ++d) driverItem(d);
    }
    AppendSeparator(d3dfeMenus.devices);
    const int driver = d3dfeRendering.driver;
    if (!t.HasDriver(driver)) return;
    // Only the devices of the driver in force are listed, so a change of driver needs the menu
    // rebuilt.
    for (int v = 0; v < t.drivers[driver].deviceCount; ++v) {
        const D3DFEDeviceRecord& device = t.devices[driver][v];
        if (D3DFEPrefers(D3DFE_NO_TNL_DEVICE) && device.desc.deviceGUID == IID_IDirect3DTnLHalDevice) continue;
        AppendMenuA(d3dfeMenus.devices, MF_STRING, D3DFE_CMD_DEVICE + v, device.name);
    }
}

// One item per depth format of the current device when it has more than one; a stencil format only when
// stencil formats are wanted, though its identifier stays reserved for it.
void AppendDepthFormatItems() {
    const RenderingChoice& c = d3dfeRendering;
    if (!d3dfeTables.HasDevice(c.driver, c.device)) return;
    const D3DFEDeviceRecord& device = d3dfeTables.devices[c.driver][c.device];
    if (device.zFormatCount <= 1) return;
    for (int z = 0; z < device.zFormatCount; ++z) {
        const DDPIXELFORMAT& f = device.zFormats[z];
        char text[64];
        if (!(f.dwFlags & DDPF_STENCILBUFFER)) {
            std::snprintf(text, sizeof text, "ZBuffer %d bits", static_cast<int>(f.dwZBufferBitDepth));
        } else if (D3DFEPrefers(D3DFE_STENCIL)) {
            // The bits are counted from the masks because dwZBufferBitDepth includes the stencil
            // bits. A depth mask of 0x00FFFFFF with a stencil mask of 0xFF000000 gives Z:24 S:8
            // and SZ, the part in the higher bits being named first.
            std::snprintf(text, sizeof text, "ZBuffer Z:%d S:%d  (%s)", D3DFECountBits(f.dwZBitMask),
                          D3DFECountBits(f.dwStencilBitMask), f.dwZBitMask > f.dwStencilBitMask ? "ZS" : "SZ");
        } else {
            continue;
        }
        AppendMenuA(d3dfeMenus.buffering, MF_STRING, D3DFE_CMD_ZFORMAT + z, text);
    }
}

void FillBufferingMenu() {
    HMENU menu = d3dfeMenus.buffering;
    const int driver = d3dfeRendering.driver;
    // Without this capability the driver cannot flip free of the vertical retrace, so there is
    // nothing to toggle.
    if (d3dfeTables.HasDriver(driver) && (d3dfeTables.drivers[driver].caps.dwCaps2 & DDCAPS2_FLIPNOVSYNC)) {
        AppendMenuA(menu, MF_STRING, D3DFE_CMD_VSYNC, "&VSync\tF4");
        AppendSeparator(menu);
    }
    if (!D3DFEPrefers(kZBufferAlways)) {
        AppendMenuA(menu, MF_STRING, D3DFE_CMD_ZBUFFER, "&Z Buffer\tF5");
        AppendDepthFormatItems();
    }
    if (!D3DFEPrefers(kBufferOnly)) {
        AppendSeparator(menu);
        if (!D3DFEPrefers(D3DFE_NO_SINGLE_BUFFER))
            AppendMenuA(menu, MF_STRING, D3DFE_CMD_BUFFERING + 0, "&Single Buffer");
        AppendMenuA(menu, MF_STRING, D3DFE_CMD_BUFFERING + 1, "&Double Buffer");
        if (!D3DFEPrefers(D3DFE_NO_TRIPLE_BUFFER))
            AppendMenuA(menu, MF_STRING, D3DFE_CMD_BUFFERING + 2, "&Triple Buffer");
    }
    if (!D3DFEPrefers(kClearAlways)) {
        AppendSeparator(menu);
        AppendMenuA(menu, MF_STRING, D3DFE_CMD_CLEAR, "&Clear\tF6");
    }
}

// With a bit of each group nothing is left to choose from the Buffering menu: it leaves the bar.
void DropBufferingMenuWhenEmpty() {
    ShellMenus& m = d3dfeMenus;
    if (!D3DFEPrefers(kBufferOnly) || !D3DFEPrefers(kZBufferAlways) || !D3DFEPrefers(kClearAlways) || !m.buffering)
        return;
    // RemoveMenu only detaches, so the popup is taken off the bar first and destroyed afterwards;
    // the other order would leave the bar holding a dead handle. Positions run downwards because a
    // removal shifts the later ones.
    for (int k = GetMenuItemCount(m.bar) - 1; k >= 0; --k)
        if (GetSubMenu(m.bar, k) == m.buffering) RemoveMenu(m.bar, static_cast<UINT>(k), MF_BYPOSITION);
    DestroyMenu(m.buffering);
    // Null tells D3DFEUpdateMenus to leave the Buffering items alone.
    m.buffering = nullptr;
}

void FillModesMenu() {
    if (!D3DFEPrefers(D3DFE_FULLSCREEN_ONLY)) {
        AppendMenuA(d3dfeMenus.modes, MF_STRING, D3DFE_CMD_FULLSCREEN, "&Full Screen\tAlt+Enter");
        AppendSeparator(d3dfeMenus.modes);
    }
    const int driver = d3dfeRendering.driver;
    if (!d3dfeTables.HasDriver(driver)) return;
    for (int m = 0; m < d3dfeTables.drivers[driver].modeCount; ++m) {
        const D3DFEModeRecord& mode = d3dfeTables.modes[driver][m];
        // Only the width is tested: 1024 x 768 stays and 1280 x 720 goes, while the modes kept
        // retain their table index in the identifier.
        if (D3DFEPrefers(D3DFE_MODES_UP_TO_1024) && mode.width > kWidestListedMode) continue;
        char text[48];
        std::snprintf(text, sizeof text, "%ux%ux%u", mode.width, mode.height, mode.bitsPerPixel);
        AppendMenuA(d3dfeMenus.modes, MF_STRING, D3DFE_CMD_MODE + m, text);
    }
}

// A new popup appended to the bar (logged when it cannot be made; later appends to it then fail quietly).
HMENU AppendPopup(const char* text, const char* warning) {
    HMENU menu = CreatePopupMenu();
    if (!menu) D3DFELog(warning);
    // The popup goes on the bar while still empty and is filled afterwards through the returned
    // handle, so the order of the calls to this function sets the order on the bar.
    AppendMenuA(d3dfeMenus.bar, MF_POPUP, Popup(menu), text);
    return menu;
}

void AppendApplicationPopups() {
    HMENU application = d3dfeMenus.application;
    if (!application) return;
    for (int i = 0; i < GetMenuItemCount(application); ++i) {
        const MenuText text(application, i);
        // File is skipped because CopyApplicationFileItems has already merged its items. An item
        // that opens no popup is not carried over.
        if (text.IsFile()) continue;
        if (HMENU popup = GetSubMenu(application, i)) AppendMenuA(d3dfeMenus.bar, MF_POPUP, Popup(popup), text.text);
    }
}
}  // namespace

// The fill functions read d3dfeRendering, so the new choice must be in force before the call. A
// menu that cannot be made is only logged, and the result is still 1.
int D3DFEBuildMenus() {
    ShellMenus& m = d3dfeMenus;
    // DestroyMenu takes every attached popup with it. A bar that holds the application's popups
    // must therefore go through D3DFEReleaseMenus first, or they are lost to this build.
    if (m.bar) DestroyMenu(m.bar);
    m.bar = CreateMenu();
    if (!m.bar) D3DFELog("Torlith *WARNING* : Failed to create main menu in BuildMenus().\n");

    m.file = AppendPopup("&File", "Torlith *WARNING* : Failed to create System menu in BuildMenus().\n");
    CopyApplicationFileItems();
    AppendMenuA(m.file, MF_STRING, D3DFE_CMD_SCREEN_CAPTURE, "&Screen capture\tF12");
    AppendSeparator(m.file);
    AppendMenuA(m.file, MF_STRING, D3DFE_CMD_EXIT, "&Exit\tAlt+F4");

    m.devices = AppendPopup("&Devices", "Torlith *WARNING* : Failed to create Devices menu in D3DFEBuildMenus().\n");
    FillDevicesMenu();
    m.buffering =
        AppendPopup("&Buffering", "Torlith *WARNING* : Failed to create Buffering menu in D3DFEBuildMenus().\n");
    FillBufferingMenu();
    DropBufferingMenuWhenEmpty();
    m.modes = AppendPopup("&Modes", "Torlith *WARNING* : Failed to create Modes menu in D3DFEBuildMenus().\n");
    FillModesMenu();
    AppendApplicationPopups();

    // SetMenu changes the client area and so can send size messages; this object lives to the end
    // of the function and spans both calls below.
    SizeMessagesIgnored ignored;
    SetMenu(d3dfeWindow.handle, m.bar);
    DrawMenuBar(d3dfeWindow.handle);
    return 1;
}

// Everything borrowed from the application is detached first and the bar destroyed last, since
// DestroyMenu would destroy the attached popups too. The application's own menu is kept for the
// next build, and a second call finds no bar and does nothing.
void D3DFEReleaseMenus() {
    ShellMenus& m = d3dfeMenus;
    if (m.application && m.bar) {
        for (int i = 0; i < GetMenuItemCount(m.application); ++i) {
            if (!MenuText(m.application, i).IsFile()) {
                // Null for an item that opens no popup, which the loop below then passes over.
                HMENU popup = GetSubMenu(m.application, i);
                // By the popup's position in the bar: a handle does not fit a 32-bit item identifier here.
                for (int k = GetMenuItemCount(m.bar) - 1; popup && k >= 0; --k)
                    if (GetSubMenu(m.bar, k) == popup) RemoveMenu(m.bar, static_cast<UINT>(k), MF_BYPOSITION);
            } else if (m.file) {
                // The shell itself adds only plain items and separators to its File menu, so each
                // popup found there is the application's.
                for (int k = GetMenuItemCount(m.file) - 1; k >= 0; --k)
                    if (GetSubMenu(m.file, k)) RemoveMenu(m.file, static_cast<UINT>(k), MF_BYPOSITION);
            }
        }
    }
    if (m.bar) {
        DestroyMenu(m.bar);
        m.bar = nullptr;
        // These popups hung on the bar and went with it, so their handles are only cleared, not
        // destroyed again.
        m.file = m.devices = m.buffering = m.modes = nullptr;
    }
}
