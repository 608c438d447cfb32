// The two frame-rate measurements: the two-second timer tick, or the high-resolution counter per frame.
#include "shell/shell_state.h"

void D3DFETimerProc(HWND, UINT, std::uintptr_t, DWORD) {
    D3DFEState& s = d3dfe;
    if (!s.active || s.suspended || s.minimised) {
        s.framesPerSecond = 0;
        s.framesSinceTick = 0;
        return;
    }
    s.framesPerSecond = (s.framesSinceTick * 1000u) / D3DFE_TIMER_PERIOD;
    s.framesSinceTick = 0;
}

DWORD D3DFECounterFrameRate() {
    D3DFEState& s = d3dfe;
    LARGE_INTEGER value{};
    if (s.counterFrequency == 0xFFFFFFFFu) {
        QueryPerformanceFrequency(&value);
        if (value.QuadPart == 0) D3DFELog("Torlith *WARNING* : High resolution performance counter not supported.\n");
        s.counterFrequency = static_cast<DWORD>(value.QuadPart);
        QueryPerformanceCounter(&value);
        s.lastCounter = value.QuadPart;
    }
    QueryPerformanceCounter(&value);
    DWORD delta = static_cast<DWORD>(value.QuadPart) - static_cast<DWORD>(s.lastCounter);
    if (delta == 0) delta = 1;
    s.lastCounter = value.QuadPart;
    return s.counterFrequency / delta;
}
