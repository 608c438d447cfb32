// The accelerator table: the application's own accelerators followed by the shell's seven.
#include "shell/shell_state.h"

namespace {
constexpr int kShellAccelerators = 7;
}

void D3DFEBuildAccelerators() {
    D3DFEState& s = d3dfe;
    int n = 0;
    if (s.accelerators) {
        n = CopyAcceleratorTableA(s.accelerators, nullptr, 0);
        if (n < 0) n = 0;
        if (n + kShellAccelerators > D3DFE_MAX_ACCELERATORS) {
            D3DFELog("Torlith *WARNING* : Number of accelerators is too high : disabling user accelerators\n");
            n = 0;
        } else if (n > 0) {
            n = CopyAcceleratorTableA(s.accelerators, s.acceleratorEntries, n);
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
    for (int i = 0; i < kShellAccelerators; ++i) s.acceleratorEntries[n + i] = shell[i];
    s.accelerators = CreateAcceleratorTableA(s.acceleratorEntries, n + kShellAccelerators);
}
