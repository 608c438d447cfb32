// The shell's menu bar and accelerators: built from the tables and the choice in force, their check marks
// and greyed items brought up to date after every set-up and toggle.
#pragma once

#include "platform/api/win32.h"
#include "shell/display_tables.h"

constexpr int D3DFE_MAX_ACCELERATORS = 50;

// Written by the menu build and release, and by the declaration (the application's menu and accelerators).
struct ShellMenus {
    HMENU bar = nullptr;
    HMENU file = nullptr, devices = nullptr, buffering = nullptr, modes = nullptr;
    HMENU application = nullptr;
    HACCEL accelerators = nullptr;
    ACCEL acceleratorEntries[D3DFE_MAX_ACCELERATORS] = {};
    // The Modes menu's items offered (enabled) for the driver in force: the device renders at the mode's
    // depth and, on hardware, the mode fits in video memory. Kept here, not in the fixed display tables.
    bool modeOffered[D3DFE_MAX_MODES] = {};
};
extern ShellMenus d3dfeMenus;

int D3DFEBuildMenus();
void D3DFEBuildAccelerators();
void D3DFEUpdateMenus();
// Takes the application's popups out of the bar and destroys the shell's menus.
void D3DFEReleaseMenus();
