// A mipmap chain in memory that answers the four surface calls the Fourier mipmaps make
// (GetSurfaceDesc, GetAttachedSurface, Lock, Unlock) and counts references and locks.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "platform/api/ddraw.h"
#include "tests/common/pixel_formats.h"
#include "tests/common/stub_interfaces.h"

using ddtest::Rgb;

// Each level owns the next one through next_, so destroying the top surface frees the whole chain
// whatever the reference counts say. AddRef and Release just move a number that the tests can
// compare.
class FakeSurface : public stub::StubSurface {
public:
    // Builds the smaller levels by recursion, halving the side until the levels run out or the
    // side is 1: side 8 with 3 levels gives 8, 4 and 2, and side 4 with 10 levels stops after 4, 2
    // and 1.
    FakeSurface(int side, const DDPIXELFORMAT& format, int levels) : side_(side), format_(format) {
        const int bytes = static_cast<int>(format.dwRGBBitCount + 7) / 8;
        // Rounds the row up to 8 bytes and adds 8 more: 4 texels of 3 bytes take 12, rounded to
        // 16, so the pitch is 24.
        pitch_ = (side * bytes + 7) / 8 * 8 + 8;  // padded rows: the writer must use the pitch
        // A filler other than zero, so that texels nobody wrote do not pass for black.
        memory_.assign(static_cast<std::size_t>(pitch_) * side, 0xCD);
        if (levels > 1 && side > 1) next_.reset(new FakeSurface(side / 2, format, levels - 1));
    }
    ~FakeSurface() override = default;

    // Test controls and observations.
    FakeSurface* Next() { return next_.get(); }
    ULONG References() const { return static_cast<ULONG>(refs); }
    int Locks() const { return locks_; }
    int Unlocks() const { return unlocks_; }
    bool failDesc = false;
    bool failLock = false;
    // Clears the width and height flags in the description while the two fields are still filled
    // in, so a caller that skips the flags gets caught.
    bool omitSize = false;
    int height = -1;  // a height other than the side (a rectangular texture)
    // Reads the memory directly, without a lock. Formats under 32 bits fill the low bytes of the
    // value on a little-endian machine, and the rest stays 0.
    DWORD Texel(int row, int column) const {
        const int bytes = static_cast<int>(format_.dwRGBBitCount + 7) / 8;
        DWORD value = 0;
        std::memcpy(&value, memory_.data() + row * pitch_ + column * bytes, bytes);
        return value;
    }
    int Side() const { return side_; }

    ULONG Release() override { return static_cast<ULONG>(--refs); }  // the test owns the chain's memory

    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override {
        // The caller must set dwSize before the call, as DirectDraw demands.
        if (failDesc || desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
        Describe(desc);
        return DD_OK;
    }
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** surface) override {
        if (caps == nullptr || caps->dwCaps != (DDSCAPS_TEXTURE | DDSCAPS_MIPMAP) || caps->dwCaps2 != 0)
            return DDERR_INVALIDPARAMS;
        if (!next_) return DDERR_NOTFOUND;
        // The caller receives a reference of its own and has to release it; a forgotten Release
        // shows in References().
        next_->AddRef();
        *surface = next_.get();
        return DD_OK;
    }
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE) override {
        if (failLock || rect != nullptr || flags != 0 || desc == nullptr) return DDERR_SURFACEBUSY;
        // Describe clears the whole structure, so the pointer must be stored after it.
        Describe(desc);
        desc->lpSurface = memory_.data();
        ++locks_;
        return DD_OK;
    }
    HRESULT Unlock(RECT*) override {
        ++unlocks_;
        return DD_OK;
    }

private:
    void Describe(DDSURFACEDESC2* desc) const {
        std::memset(desc, 0, sizeof *desc);
        desc->dwSize = sizeof *desc;
        desc->dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT | DDSD_PITCH | (omitSize ? 0 : DDSD_WIDTH | DDSD_HEIGHT);
        desc->dwWidth = static_cast<DWORD>(side_);
        desc->dwHeight = static_cast<DWORD>(height >= 0 ? height : side_);
        desc->lPitch = pitch_;
        desc->ddpfPixelFormat = format_;
        desc->ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    }

    int side_;
    DDPIXELFORMAT format_;
    int pitch_ = 0;
    std::vector<BYTE> memory_;
    std::unique_ptr<FakeSurface> next_;
    int locks_ = 0;
    int unlocks_ = 0;
};
