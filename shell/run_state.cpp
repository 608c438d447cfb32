// The run flags' transitions: every change of whether the shell renders now, in one place.
#include "shell/run_state.h"

// Keeps the run flags in step through small named transitions. Two flags work together: suspended
// is the short pause, and active says whether a focus change may lift it. A check of a new choice
// starts with D3DFERunCheckBegins and ends in the refused or accepted transition, which lifts the
// pause.
void D3DFERunLoaded() {
    RunFlags& run = d3dfeRun;
    run.suspended = true;
    run.minimised = false;
    run.active = false;
    run.ignoreSizeMessages = true;
    run.displayChanged = false;
    run.viewInitialised = false;
    run.cursorClipPending = false;
    run.cursorVisible = true;
}

void D3DFERunHold() { d3dfeRun.suspended = true; }
void D3DFERunResume() { d3dfeRun.suspended = false; }

void D3DFERunStop() {
    d3dfeRun.suspended = true;
    d3dfeRun.active = false;
}

void D3DFERunDeactivate() { d3dfeRun.active = false; }

void D3DFERunViewReady() { d3dfeRun.viewInitialised = true; }

void D3DFERunRendering() {
    d3dfeRun.suspended = false;
    // A finished set-up has taken the changed display into account, so the next check need not
    // give the device up for it.
    d3dfeRun.displayChanged = false;
    d3dfeRun.active = true;
}

void D3DFERunViewClosed() { d3dfeRun.viewInitialised = false; }

void D3DFERunCheckBegins(bool fullScreenInForce) {
    d3dfeRun.suspended = true;
    // Full screen, and a display another program changed, give the device up while the user is asked.
    if (fullScreenInForce || d3dfeRun.displayChanged) d3dfeRun.active = false;
}

void D3DFERunCheckRefused() {
    d3dfeRun.suspended = false;
    d3dfeRun.active = true;
}

void D3DFERunCheckAccepted(bool fullScreenInForce) {
    // In a window, active stays as the check left it.
    if (fullScreenInForce) d3dfeRun.active = true;
    d3dfeRun.suspended = false;
}

void D3DFERunFocus(bool gained) {
    // While inactive, gaining the focus must not start frames.
    if (d3dfeRun.active) d3dfeRun.suspended = !gained;
}

void D3DFERunMinimised(bool minimised) { d3dfeRun.minimised = minimised; }
void D3DFERunDisplayChanged() { d3dfeRun.displayChanged = true; }
void D3DFERunCursorShown(bool visible) { d3dfeRun.cursorVisible = visible; }
void D3DFERunClipCursorLater(bool pending) { d3dfeRun.cursorClipPending = pending; }

SizeMessagesIgnored::SizeMessagesIgnored() { d3dfeRun.ignoreSizeMessages = true; }
// The flag is also true from program load, so the first of these to end lets size messages
// through.
SizeMessagesIgnored::~SizeMessagesIgnored() { d3dfeRun.ignoreSizeMessages = false; }
