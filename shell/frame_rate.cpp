// The two frame-rate measurements: the two-second timer tick, or the high-resolution counter per frame
// (the frame-rate meter over one frame: no rate before the second frame).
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
    d3dfeFrames.rateMeasured = true;
    d3dfeFrames.sinceTick = 0;
}

DWORD D3DFECounterFrameRate() {
    FrameCounters& f = d3dfeFrames;
    if (f.counterFrequency == kCounterNotRead) {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        if (frequency.QuadPart == 0)
            D3DFELog("Torlith *WARNING* : High resolution performance counter not supported.\n");
        f.counterFrequency = static_cast<DWORD>(frequency.QuadPart);
    }
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    if (f.counter.Read(now.QuadPart, f.counterFrequency, ++f.counted)) f.rateMeasured = true;
    return static_cast<DWORD>(f.counter.Rate());
}
