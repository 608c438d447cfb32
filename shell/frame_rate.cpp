// The two frame-rate measurements: the two-second timer tick, or the high-resolution counter per frame.
#include "shell/commands.h"
#include "shell/run_state.h"
#include "shell/shell_log.h"

namespace {
constexpr DWORD kMillisecondsPerSecond = 1000;
}

void D3DFETimerProc(HWND, UINT, std::uintptr_t, DWORD) {
    if (!d3dfeRun.active || d3dfeRun.suspended || d3dfeRun.minimised) {
        d3dfeFrames.perSecond = 0;
        d3dfeFrames.sinceTick = 0;
        return;
    }
    d3dfeFrames.perSecond = (d3dfeFrames.sinceTick * kMillisecondsPerSecond) / D3DFE_TIMER_PERIOD;
    d3dfeFrames.sinceTick = 0;
}

DWORD D3DFECounterFrameRate() {
    LARGE_INTEGER value{};
    if (d3dfeFrames.counterFrequency == kCounterNotRead) {
        QueryPerformanceFrequency(&value);
        if (value.QuadPart == 0) D3DFELog("Torlith *WARNING* : High resolution performance counter not supported.\n");
        d3dfeFrames.counterFrequency = static_cast<DWORD>(value.QuadPart);
        QueryPerformanceCounter(&value);
        d3dfeFrames.lastCounter = value.QuadPart;
    }
    QueryPerformanceCounter(&value);
    DWORD delta = static_cast<DWORD>(value.QuadPart) - static_cast<DWORD>(d3dfeFrames.lastCounter);
    if (delta == 0) delta = 1;
    d3dfeFrames.lastCounter = value.QuadPart;
    return d3dfeFrames.counterFrequency / delta;
}
