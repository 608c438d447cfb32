// Command-line options: the application's command line without the shell's options, and the options
// applied to the shell; what they ask of the run and of the start-up choice.
#pragma once

#include "platform/api/win32.h"

constexpr int D3DFE_CAPTURE_DIRECTORY_SIZE = 256;
constexpr int D3DFE_COMMAND_LINE_SIZE = 512;

// Unattended runs: written by the command line, read by the frame.
struct Automation {
    bool autoKill = false;
    int autoKillFrames = 0;  // frames before the automatic exit
    int captureFrame = 0;    // the frame captured, -1 for none
    char captureDirectory[D3DFE_CAPTURE_DIRECTORY_SIZE] = {};
};
extern Automation d3dfeAutomation;

// What the command line and the named variables ask of the start-up choice; 0 when not given.
struct StartupRequest {
    DWORD optionWidth = 0, optionHeight = 0, optionBpp = 0;
    DWORD defaultScreenWidth = 0, defaultScreenHeight = 0, defaultScreenBpp = 0;
    int zDepth = 0;        // DEPTH=
    int stencilDepth = 0;  // STENCIL=
};
extern StartupRequest d3dfeRequest;

void D3DFEBuildApplicationCommandLine(const char* commandLine, char* out /* 512 */);
void D3DFERemoveOption(char* line, const char* option);
void D3DFEReadCommandLine(char* commandLine);
