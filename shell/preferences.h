// What the application declares to the shell and reads back from it: the user-preferences bits, the
// variable identifiers, and the calls that set and read them.
#pragma once

#include <cstdint>

#include "platform/api/d3d.h"

// ---------------------------------------------------------------------------------------------
// User-preferences bits
// ---------------------------------------------------------------------------------------------
constexpr DWORD D3DFE_SECONDARY_DEVICE = 0x00000001;
constexpr DWORD D3DFE_RGB_DEVICE = 0x00000002;
constexpr DWORD D3DFE_REF_DEVICE = 0x00000004;
constexpr DWORD D3DFE_ZBUFFER = 0x00000008;
constexpr DWORD D3DFE_SINGLE_BUFFER = 0x00000010;
constexpr DWORD D3DFE_TRIPLE_BUFFER = 0x00000020;
constexpr DWORD D3DFE_CLEAR = 0x00000040;
constexpr DWORD D3DFE_FULLSCREEN = 0x00000080;
constexpr DWORD D3DFE_PRIMARY_DRIVER_ONLY = 0x00000100;
constexpr DWORD D3DFE_SECONDARY_DRIVER_ONLY = 0x00000200;
constexpr DWORD D3DFE_ZBUFFER_ALWAYS_ON = 0x00000400;
constexpr DWORD D3DFE_ZBUFFER_ALWAYS_OFF = 0x00000800;
constexpr DWORD D3DFE_SINGLE_BUFFER_ONLY = 0x00001000;
constexpr DWORD D3DFE_DOUBLE_BUFFER_ONLY = 0x00002000;
constexpr DWORD D3DFE_TRIPLE_BUFFER_ONLY = 0x00004000;
constexpr DWORD D3DFE_CLEAR_ALWAYS_ON = 0x00008000;
constexpr DWORD D3DFE_CLEAR_ALWAYS_OFF = 0x00010000;
constexpr DWORD D3DFE_FULLSCREEN_ONLY = 0x00020000;
constexpr DWORD D3DFE_NO_SINGLE_BUFFER = 0x00040000;
constexpr DWORD D3DFE_NO_TRIPLE_BUFFER = 0x00080000;
constexpr DWORD D3DFE_MODES_UP_TO_1024 = 0x00100000;
constexpr DWORD D3DFE_FIXED_WINDOW_SIZE = 0x00200000;
constexpr DWORD D3DFE_NO_ZBUFFER_CLEAR = 0x00400000;
constexpr DWORD D3DFE_SMALL_WINDOW = 0x00800000;
constexpr DWORD D3DFE_FRAME_RATE_EVERY_FRAME = 0x01000000;
constexpr DWORD D3DFE_STENCIL = 0x02000000;
constexpr DWORD D3DFE_NO_VSYNC = 0x04000000;
constexpr DWORD D3DFE_NO_TNL_DEVICE = 0x08000000;
constexpr DWORD D3DFE_SILENT_FAILURES = 0x10000000;
constexpr DWORD D3DFE_NO_MEMORY_CHECK = 0x80000000;

// The bits a buffering option on the command line takes away, so that every buffering mode can be had.
constexpr DWORD D3DFE_BUFFERING_RESTRICTIONS = D3DFE_SINGLE_BUFFER_ONLY | D3DFE_DOUBLE_BUFFER_ONLY |
                                               D3DFE_TRIPLE_BUFFER_ONLY | D3DFE_NO_SINGLE_BUFFER |
                                               D3DFE_NO_TRIPLE_BUFFER;
static_assert(~D3DFE_BUFFERING_RESTRICTIONS == 0xFFF38FFFu);

// ---------------------------------------------------------------------------------------------
// Variable identifiers of D3DFEGetVariable
// ---------------------------------------------------------------------------------------------
constexpr int D3DFEVAR_INSTANCE = 1;
constexpr int D3DFEVAR_PREVIOUS_INSTANCE = 2;
constexpr int D3DFEVAR_WINDOW = 3;
constexpr int D3DFEVAR_FULLSCREEN = 4;
constexpr int D3DFEVAR_PRIMARY_SURFACE = 5;
constexpr int D3DFEVAR_BACK_BUFFER = 6;
constexpr int D3DFEVAR_ZBUFFER = 7;
constexpr int D3DFEVAR_DEVICE_GUID = 8;
constexpr int D3DFEVAR_COLOUR_DEPTH = 9;
constexpr int D3DFEVAR_BUFFERING = 10;
constexpr int D3DFEVAR_FRAME_RATE = 11;

// `value` is an integer, a colour or (for "_DefaultPausedMessage") a text pointer.
void D3DFESetUserPreferences(const char* name, HMENU menu, HACCEL accelerators, HICON icon, std::uintptr_t value);
// Writes the variable into `out`: handles, interfaces and the GUID address as a pointer-sized value,
// every other variable as a 32-bit value.
void D3DFEGetVariable(int id, void* out);
DWORD D3DFEFloatBits(float value);
