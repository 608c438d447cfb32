// What the application declared about itself (preferences word, caption, paused message, icon), the
// shell's defaults and program-load contents, the balanced cursor and the Windows version check.
#pragma once

#include "shell/preferences.h"

constexpr int D3DFE_CAPTION_SIZE = 128;
constexpr int D3DFE_PAUSED_MESSAGE_SIZE = 64;

// Written by the declaration (D3DFESetUserPreferences) and the command line; read everywhere.
struct ShellIdentity {
    DWORD preferences = 0;
    char caption[D3DFE_CAPTION_SIZE] = {};
    char pausedMessage[D3DFE_PAUSED_MESSAGE_SIZE] = {};
    HICON icon = nullptr;
};
extern ShellIdentity d3dfeIdentity;

inline bool D3DFEPrefers(DWORD bits) { return (d3dfeIdentity.preferences & bits) != 0; }

// Puts every record of the shell back to its program-load contents (tests; the program starts from them).
void D3DFEResetLoadState();
// The defaults of every record; first thing at start-up.
void D3DFEInitialiseVariables();
void D3DFEShowCursor(int show);
int D3DFECheckWindowsVersion(DWORD major, DWORD minor, DWORD servicePack);
