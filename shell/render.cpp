// One frame: automatic exit, frame rate, cursor clip, clear, lost-surface recovery, the application's
// drawing, presentation, the timed capture and the frame count. Allocates nothing.
#include "shell/render.h"
#include "shell/application.h"
#include "shell/capture.h"
#include "shell/direct3d_setup.h"
#include "shell/options.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/texture_list.h"

namespace {
// A lost surface that could not be restored.
bool RestoreFailed(IDirectDrawSurface7* surface) {
    // A null surface or one that is not lost counts as fine; Restore is tried only on a lost one.
    return surface && surface->IsLost() == DDERR_SURFACELOST && FAILED(surface->Restore());
}

// Copies the back buffer to the client area on the screen. Returns 0 only when the blit fails; a
// failed wait for the vertical blank is just logged.
int PresentToWindow() {
    RECT source;
    GetClientRect(d3dfeWindow.handle, &source);
    // The source never reaches past the recorded window size, so a client area that is larger for
    // a moment does not read outside it.
    if (source.right > static_cast<LONG>(d3dfeWindow.width)) source.right = static_cast<LONG>(d3dfeWindow.width);
    if (source.bottom > static_cast<LONG>(d3dfeWindow.height)) source.bottom = static_cast<LONG>(d3dfeWindow.height);
    POINT origin{0, 0};
    ClientToScreen(d3dfeWindow.handle, &origin);
    // The primary surface is addressed in screen coordinates, so the client rectangle is shifted
    // by its origin: a 640 x 480 client area at (100, 50) gives 100, 50, 740, 530.
    RECT destination{source.left + origin.x, source.top + origin.y, source.right + origin.x, source.bottom + origin.y};
    // An empty client area has nothing to show and counts as success, so the frame is still
    // counted.
    if (source.bottom - source.top <= 0 || source.right - source.left <= 0) return 1;
    if (d3dfePresentation.vSync && FAILED(d3dfeObjects.directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr)))
        D3DFELog("Torlith *WARNING* : WaitForVerticalBlank() failed in D3DFERender()\n");
    if (FAILED(d3dfeObjects.primarySurface->Blt(&destination, d3dfeObjects.backBuffer, &source, DDBLT_WAIT, nullptr))) {
        D3DFELog("Torlith *ERROR* : Blt() failed in D3DFERender()\n");
        return 0;
    }
    return 1;
}
}  // namespace

int D3DFERender() {
    // The test runs before drawing and uses a strict comparison: with a limit of 10, frames are
    // drawn while the count is 0 to 10, and the call that finds 11 quits. It returns 1 because
    // this is no failure.
    if (d3dfeAutomation.autoKill && d3dfeFrames.rendered > d3dfeAutomation.autoKillFrames) {
        D3DFELog(D3DFEFormat("Torlith AUTOKILL : %d frames elapsed, quitting application\n", d3dfeFrames.rendered));
        D3DFEExit();
        return 1;
    }
    if (D3DFEPrefers(D3DFE_FRAME_RATE_EVERY_FRAME)) d3dfeFrames.perSecond = D3DFECounterFrameRate();
    if (d3dfeRun.cursorClipPending && d3dfeRendering.fullScreen) {
        const RECT clip = D3DFEClientRectOnScreen(d3dfeWindow.handle);
        ClipCursor(&clip);
        // The request is used up here, so the clip is set once and not on every frame.
        D3DFERunClipCursorLater(false);
    }

    DWORD flags = 0;
    if (d3dfePresentation.clearEnabled) flags |= D3DCLEAR_TARGET;
    if (d3dfeObjects.zBuffer && !d3dfePresentation.noZBufferClear) flags |= D3DCLEAR_ZBUFFER;
    if (!d3dfeRendering.fullScreen && d3dfePresentation.clearEnabled && d3dfeObjects.primarySurface) {
        // Waits until the blits on the primary surface, such as the last window present, are done
        // before clearing. Any other status, an error included, ends the wait.
        while (d3dfeObjects.primarySurface->GetBltStatus(DDGBS_ISBLTDONE) == DDERR_WASSTILLDRAWING) {
        }
    }
    // With no flag set the clear is skipped altogether. Depth is cleared to 1.0, the far end of
    // the range, and a failed clear does not stop the frame.
    if (flags && FAILED(d3dfeObjects.device->Clear(0, nullptr, flags, d3dfePresentation.clearColour, 1.0f, 0)))
        D3DFELog("Torlith *WARNING* : Viewport clear failed in D3DFERender()\n");

    if (!CheckForLostSurfaces()) {
        D3DFELog("Torlith *ERROR* : CheckForLostSurfaces() failed in D3DFERender()\n");
        return 0;
    }
    if (!RenderScene(d3dfeObjects.device)) {
        // The preference silences only the log line; the frame still fails.
        if (!D3DFEPrefers(D3DFE_SILENT_FAILURES)) D3DFELog("Torlith *ERROR* : RenderScene failed in D3DFERender()\n");
        return 0;
    }

    if (d3dfeRendering.fullScreen) {
        // With a single buffer in full screen there is no chain to flip, so nothing is presented
        // here.
        if (d3dfeRendering.buffering > 1) {
            // Without vSync the flip does not wait for the vertical blank, but DDFLIP_WAIT still
            // retries while the hardware is busy.
            DWORD flipFlags = d3dfePresentation.vSync ? DDFLIP_WAIT : (DDFLIP_WAIT | DDFLIP_NOVSYNC);
            if (FAILED(d3dfeObjects.primarySurface->Flip(nullptr, flipFlags))) {
                D3DFELog("Torlith *ERROR* : Flip() failed in D3DFERender()\n");
                return 0;
            }
        }
    } else if (!PresentToWindow()) {
        return 0;
    }

    // Compared before the count goes up, so frame 0 is the first one drawn, and -1 means no
    // capture.
    if (d3dfeAutomation.captureFrame != -1 && d3dfeAutomation.captureFrame == d3dfeFrames.rendered)
        D3DFEScreenCapture(d3dfeAutomation.captureDirectory);
    // Reached only by a presented frame; each failure above returns before the counters move.
    d3dfeFrames.rendered += 1;
    d3dfeFrames.sinceTick += 1;
    return 1;
}

int CheckForLostSurfaces() {
    int result = 1;
    // A failure does not end the loop, so every lost texture gets its attempt and its own log
    // line.
    for (int i = 0; i < d3dfeTextures.count && i < D3DFE_MAX_TEXTURES; ++i) {
        if (RestoreFailed(d3dfeTextures.surfaces[i])) {
            D3DFELog(D3DFEFormat("Torlith *ERROR* : Failed to restore texture surface %d\n", i));
            result = 0;
        }
    }
    const ShellObjects& o = d3dfeObjects;
    if (RestoreFailed(o.zBuffer)) {
        D3DFELog("Torlith *ERROR* : Failed to restore Z-Buffer surface\n");
        result = 0;
    }
    // In window mode the back buffer is a surface of its own, not part of the primary's flipping chain: a
    // lost one would make every following present fail.
    if (!d3dfeRendering.fullScreen && RestoreFailed(o.backBuffer)) {
        D3DFELog("Torlith *ERROR* : Failed to restore back buffer surface\n");
        return 0;
    }
    // In full screen, restoring the primary surface also restores the back buffers of its flipping
    // chain, which is why the back buffer is tested separately only in a window.
    if (RestoreFailed(o.primarySurface)) {
        D3DFELog("Torlith *ERROR* : Failed to restore primary surface\n");
        return 0;
    }
    return result;
}
