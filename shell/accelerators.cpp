// The accelerator table: the application's own accelerators followed by the shell's seven.
#include "shell/commands.h"
#include "shell/menus.h"
#include "shell/shell_log.h"

namespace {
constexpr int kShellAccelerators = 7;
}

void D3DFEBuildAccelerators() {
    int n = 0;
    if (d3dfeMenus.accelerators) {
        // With a null buffer the call only counts the entries, so the size can be checked before
        // anything is copied.
        n = CopyAcceleratorTableA(d3dfeMenus.accelerators, nullptr, 0);
        if (n < 0) n = 0;
        if (n + kShellAccelerators > D3DFE_MAX_ACCELERATORS) {
            D3DFELog("Torlith *WARNING* : Number of accelerators is too high : disabling user accelerators\n");
            // The shell's entries then start at index 0, and the new table holds those seven
            // alone.
            n = 0;
        } else if (n > 0) {
            n = CopyAcceleratorTableA(d3dfeMenus.accelerators, d3dfeMenus.acceleratorEntries, n);
            if (n < 0) n = 0;
        }
    }
    const ACCEL shell[kShellAccelerators] = {
        {FALT | FVIRTKEY, VK_RETURN, D3DFE_CMD_FULLSCREEN},
        {FVIRTKEY, VK_ESCAPE, D3DFE_CMD_EXIT},
        {FVIRTKEY, VK_TAB, D3DFE_CMD_SHOW_INFO},
        {FVIRTKEY, VK_F4, D3DFE_CMD_VSYNC},
        {FVIRTKEY, VK_F5, D3DFE_CMD_ZBUFFER},
        {FVIRTKEY, VK_F6, D3DFE_CMD_CLEAR},
        {FVIRTKEY, VK_F12, D3DFE_CMD_SCREEN_CAPTURE},
    };
    // With three application entries, n is 3: the shell's go to indexes 3 to 9 and the table is
    // created from ten. The size check above keeps the last index inside the array.
    for (int i = 0; i < kShellAccelerators; ++i) d3dfeMenus.acceleratorEntries[n + i] = shell[i];
    d3dfeMenus.accelerators = CreateAcceleratorTableA(d3dfeMenus.acceleratorEntries, n + kShellAccelerators);
}
