// One frame: automatic exit, frame rate, cursor clip, clear, lost-surface recovery, the application's
// drawing, presentation, the timed capture and the frame count. Allocates nothing.
#include "shell/application.h"
#include "shell/shell_state.h"

namespace {
void ClipCursorToClient() {
    RECT client;
    GetClientRect(d3dfe.window, &client);
    POINT origin{0, 0};
    ClientToScreen(d3dfe.window, &origin);
    RECT clip{client.left + origin.x, client.top + origin.y, client.right + origin.x, client.bottom + origin.y};
    ClipCursor(&clip);
}

int PresentToWindow() {
    D3DFEState& s = d3dfe;
    RECT source;
    GetClientRect(s.window, &source);
    if (source.right > static_cast<LONG>(s.windowWidth)) source.right = static_cast<LONG>(s.windowWidth);
    if (source.bottom > static_cast<LONG>(s.windowHeight)) source.bottom = static_cast<LONG>(s.windowHeight);
    POINT origin{0, 0};
    ClientToScreen(s.window, &origin);
    RECT destination{source.left + origin.x, source.top + origin.y, source.right + origin.x, source.bottom + origin.y};
    if (source.bottom - source.top <= 0 || source.right - source.left <= 0) return 1;
    if (s.vSync && FAILED(s.directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr)))
        D3DFELog("Torlith *WARNING* : WaitForVerticalBlank() failed in D3DFERender()\n");
    if (FAILED(s.primarySurface->Blt(&destination, s.backBuffer, &source, DDBLT_WAIT, nullptr))) {
        D3DFELog("Torlith *ERROR* : Blt() failed in D3DFERender()\n");
        return 0;
    }
    return 1;
}
}  // namespace

int D3DFERender() {
    D3DFEState& s = d3dfe;
    if (s.autoKill && s.framesRendered > s.autoKillFrames) {
        D3DFELog(D3DFEFormat("Torlith AUTOKILL : %d frames elapsed, quitting application\n", s.framesRendered));
        D3DFEExit();
        return 1;
    }
    if (s.preferences & D3DFE_FRAME_RATE_EVERY_FRAME) s.framesPerSecond = D3DFECounterFrameRate();
    if (s.cursorClipPending && s.fullScreen) {
        ClipCursorToClient();
        s.cursorClipPending = 0;
    }

    DWORD flags = 0;
    if (s.clearEnabled) flags |= D3DCLEAR_TARGET;
    if (s.zBuffer && !s.noZBufferClear) flags |= D3DCLEAR_ZBUFFER;
    if (!s.fullScreen && s.clearEnabled && s.primarySurface) {
        while (s.primarySurface->GetBltStatus(DDGBS_ISBLTDONE) == DDERR_WASSTILLDRAWING) {
        }
    }
    if (flags && FAILED(s.device->Clear(0, nullptr, flags, s.clearColour, 1.0f, 0)))
        D3DFELog("Torlith *WARNING* : Viewport clear failed in D3DFERender()\n");

    if (!CheckForLostSurfaces()) {
        D3DFELog("Torlith *ERROR* : CheckForLostSurfaces() failed in D3DFERender()\n");
        return 0;
    }
    if (!RenderScene(s.device)) {
        if (!(s.preferences & D3DFE_SILENT_FAILURES))
            D3DFELog("Torlith *ERROR* : RenderScene failed in D3DFERender()\n");
        return 0;
    }

    if (s.fullScreen) {
        if (s.bufferingMode > 1) {
            DWORD flipFlags = s.vSync ? DDFLIP_WAIT : (DDFLIP_WAIT | DDFLIP_NOVSYNC);
            if (FAILED(s.primarySurface->Flip(nullptr, flipFlags))) {
                D3DFELog("Torlith *ERROR* : Flip() failed in D3DFERender()\n");
                return 0;
            }
        }
    } else if (!PresentToWindow()) {
        return 0;
    }

    if (s.captureFrame != -1 && s.captureFrame == s.framesRendered) D3DFEScreenCapture(s.captureDirectory);
    s.framesRendered += 1;
    s.framesSinceTick += 1;
    return 1;
}

int CheckForLostSurfaces() {
    D3DFEState& s = d3dfe;
    int result = 1;
    for (int i = 0; i < s.textureCount && i < D3DFE_MAX_TEXTURES; ++i) {
        IDirectDrawSurface7* texture = s.textureList[i];
        if (texture && texture->IsLost() == DDERR_SURFACELOST && FAILED(texture->Restore())) {
            D3DFELog(D3DFEFormat("Torlith *ERROR* : Failed to restore texture surface %d\n", i));
            result = 0;
        }
    }
    if (s.zBuffer && s.zBuffer->IsLost() == DDERR_SURFACELOST && FAILED(s.zBuffer->Restore())) {
        D3DFELog("Torlith *ERROR* : Failed to restore Z-Buffer surface\n");
        result = 0;
    }
    // In window mode the back buffer is a surface of its own, not part of the primary's flipping chain: a
    // lost one would make every following present fail.
    if (!s.fullScreen && s.backBuffer && s.backBuffer->IsLost() == DDERR_SURFACELOST &&
        FAILED(s.backBuffer->Restore())) {
        D3DFELog("Torlith *ERROR* : Failed to restore back buffer surface\n");
        return 0;
    }
    if (s.primarySurface && s.primarySurface->IsLost() == DDERR_SURFACELOST && FAILED(s.primarySurface->Restore())) {
        D3DFELog("Torlith *ERROR* : Failed to restore primary surface\n");
        return 0;
    }
    return result;
}
