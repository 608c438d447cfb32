// One owner for one lock of a whole DirectDraw surface, beside InterfacePtr: the surface is unlocked when the
// holder goes, so every way out of a function gives the lock back without an Unlock written on each path.
// A caller that must know whether the unlock failed unlocks itself.
#pragma once

#include <cstring>
#include <utility>

#include "platform/api/ddraw.h"

class SurfaceLock {
public:
    // Locks all of `surface` (none: nothing is locked).
    SurfaceLock(IDirectDrawSurface7* surface, DWORD flags) {
        std::memset(&desc_, 0, sizeof desc_);
        desc_.dwSize = sizeof desc_;
        if (surface != nullptr && SUCCEEDED(surface->Lock(nullptr, &desc_, flags, nullptr))) surface_ = surface;
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;
    ~SurfaceLock() { Unlock(); }

    // Whether the lock was granted (its memory is Desc().lpSurface, which a caller may still find empty).
    bool Locked() const { return surface_ != nullptr; }
    const DDSURFACEDESC2& Desc() const { return desc_; }

    // Gives the lock back now: the surface's answer, or DD_OK when nothing was locked.
    HRESULT Unlock() {
        IDirectDrawSurface7* surface = std::exchange(surface_, nullptr);
        return surface != nullptr ? surface->Unlock(nullptr) : DD_OK;
    }

private:
    IDirectDrawSurface7* surface_ = nullptr;
    DDSURFACEDESC2 desc_;
};
