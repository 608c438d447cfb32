// Whether the shell renders now, and the frame counters.
#pragma once

#include <cstdint>

#include "platform/api/frame_rate_meter.h"
#include "platform/api/win32.h"

// Read everywhere, written only by the named transitions below (run_state.cpp), so each change of the run's
// state has a name and one home.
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

// --- The transitions of the run flags ----------------------------------------------------------------
// Program load: nothing renders, the cursor is shown, size messages wait for the window.
void D3DFERunLoaded();
// No frame for a while (a check, a capture, a size change) and frames again; the device stays as it is.
void D3DFERunHold();
void D3DFERunResume();
// The device is not to be drawn with: a set-up, a release, the exit, a failed frame.
void D3DFERunStop();
void D3DFERunDeactivate();
// A set-up made everything: the application's view is owed its CloseView, and frames go on.
void D3DFERunViewReady();
void D3DFERunRendering();
// CloseView was called.
void D3DFERunViewClosed();
// A check of a new choice begins; it ends refused (the choice in force goes on) or accepted.
void D3DFERunCheckBegins(bool fullScreenInForce);
void D3DFERunCheckRefused();
void D3DFERunCheckAccepted(bool fullScreenInForce);
// The application gained or lost the focus (frames stop without it, while the device is active).
void D3DFERunFocus(bool gained);
void D3DFERunMinimised(bool minimised);
// Another program changed the display.
void D3DFERunDisplayChanged();
void D3DFERunCursorShown(bool visible);
// The cursor is to be held in the full-screen window at the next frame, or it has been.
void D3DFERunClipCursorLater(bool pending);

// The size messages the shell's own calls cause are ignored while one of these lives.
class SizeMessagesIgnored {
public:
    SizeMessagesIgnored();
    ~SizeMessagesIgnored();
    SizeMessagesIgnored(const SizeMessagesIgnored&) = delete;
    SizeMessagesIgnored& operator=(const SizeMessagesIgnored&) = delete;
};
// No frame while one of these lives.
class RunHeld {
public:
    RunHeld() { D3DFERunHold(); }
    ~RunHeld() { D3DFERunResume(); }
    RunHeld(const RunHeld&) = delete;
    RunHeld& operator=(const RunHeld&) = delete;
};

void D3DFETimerProc(HWND window, UINT message, std::uintptr_t identifier, DWORD time);
DWORD D3DFECounterFrameRate();
