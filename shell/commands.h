// Command identifiers shared by the menus, the accelerators and the window procedure, and the timer of the
// two-second frame-rate tick.
#pragma once

#include "platform/api/win32.h"

constexpr WORD D3DFE_CMD_EXIT = 19802;
constexpr WORD D3DFE_CMD_SCREEN_CAPTURE = 19803;
constexpr WORD D3DFE_CMD_SHOW_INFO = 19804;
constexpr WORD D3DFE_CMD_DRIVER = 29810;  // + driver 0 ... 4
constexpr WORD D3DFE_CMD_DEVICE = 29820;  // + device 0 ... 4
constexpr WORD D3DFE_CMD_VSYNC = 39805;
constexpr WORD D3DFE_CMD_ZBUFFER = 39810;
constexpr WORD D3DFE_CMD_ZFORMAT = 39811;    // + depth format 0 ... 7
constexpr WORD D3DFE_CMD_BUFFERING = 39820;  // + buffering mode - 1 (0 ... 2)
constexpr WORD D3DFE_CMD_CLEAR = 39823;
constexpr WORD D3DFE_CMD_FULLSCREEN = 49809;
constexpr WORD D3DFE_CMD_MODE = 49810;  // + display mode 0 ... 51

// How many drivers and devices the commands can name (the tables may hold more).
constexpr int D3DFE_COMMAND_DRIVERS = 5;
constexpr int D3DFE_COMMAND_DEVICES = 5;

constexpr UINT D3DFE_TIMER_ID = 99;
constexpr UINT D3DFE_TIMER_PERIOD = 2000;  // milliseconds
