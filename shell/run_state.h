// Whether the shell renders now, and the frame counters.
#pragma once

#include <cstdint>

#include "platform/api/frame_rate_meter.h"
#include "platform/api/win32.h"

// Written by the main loop, the window procedure, the checks, the set-up and release, and the capture.
struct RunFlags {
    bool suspended = false;  // no frame now (a check, a capture, a set-up under way)
    bool minimised = false;
    bool active = false;  // the device is set up and may render
    bool ignoreSizeMessages = false;
    bool displayChanged = false;   // another program changed the display
    bool viewInitialised = false;  // InitView succeeded and CloseView is owed
    bool cursorClipPending = false;
    bool cursorVisible = false;
};
extern RunFlags d3dfeRun;

constexpr DWORD kCounterNotRead = 0xFFFFFFFFu;

// Written by the frame (render.cpp) and the frame-rate tick.
struct FrameCounters {
    DWORD perSecond = 0;
    bool rateMeasured = false;  // perSecond holds a measurement (before the first, Tab shows no number)
    DWORD sinceTick = 0;
    int rendered = 0;
    DWORD counterFrequency = kCounterNotRead;
    std::uint64_t counted = 0;  // frames read by the per-frame meter
    FrameRateMeter counter;     // frames per second from one frame to the next
};
extern FrameCounters d3dfeFrames;

void D3DFETimerProc(HWND window, UINT message, std::uintptr_t identifier, DWORD time);
DWORD D3DFECounterFrameRate();
