// The writers' common frame: lock the whole surface, fill the locked memory, unlock. Each writer keeps
// its own texts for a failed lock and a failed unlock, as its callers read them in the log.
#pragma once

#include "platform/api/ddraw.h"
#include "platform/api/surface_lock.h"
#include "texture/toolkit_log.h"

struct SurfaceLockTexts {
    const char* lockFailure;
    const char* unlockFailure;
};

// `write`(const DDSURFACEDESC2& locked) returns false after logging its own reason; the surface is then
// unlocked and the result is 0. A failed unlock is logged and gives 0 too.
template <typename Write>
int WriteLockedSurface(IDirectDrawSurface7* surface, DWORD lockFlags, const SurfaceLockTexts& texts, Write&& write) {
    SurfaceLock locked(surface, lockFlags);
    if (!locked.Locked()) {
        ToolkitLog("%s", texts.lockFailure);
        return 0;
    }
    if (!write(locked.Desc())) return 0;  // the holder unlocks
    if (FAILED(locked.Unlock())) {
        ToolkitLog("%s", texts.unlockFailure);
        return 0;
    }
    return 1;
}

// Calls `writeRow`(BYTE* out, LONG row) for every row of the locked surface, top first, with the image row it
// receives: a toolkit image is stored bottom-up, so surface row k takes image row `height` − 1 − k.
template <typename WriteRow>
void ForEachUprightRow(const DDSURFACEDESC2& locked, LONG height, WriteRow&& writeRow) {
    BYTE* base = static_cast<BYTE*>(locked.lpSurface);
    for (LONG k = 0; k < height; ++k) writeRow(base + static_cast<std::ptrdiff_t>(k) * locked.lPitch, height - 1 - k);
}
