// A mipmap chain in memory that answers the four surface calls the Fourier mipmaps make
// (GetSurfaceDesc, GetAttachedSurface, Lock, Unlock) and counts references and locks.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "platform/ddraw/ddraw.h"

class FakeSurface : public IDirectDrawSurface7 {
public:
    FakeSurface(int side, const DDPIXELFORMAT& format, int levels) : side_(side), format_(format) {
        const int bytes = static_cast<int>(format.dwRGBBitCount + 7) / 8;
        pitch_ = (side * bytes + 7) / 8 * 8 + 8;  // padded rows: the writer must use the pitch
        memory_.assign(static_cast<std::size_t>(pitch_) * side, 0xCD);
        if (levels > 1 && side > 1) next_.reset(new FakeSurface(side / 2, format, levels - 1));
    }
    ~FakeSurface() override = default;

    // Test controls and observations.
    FakeSurface* Next() { return next_.get(); }
    ULONG References() const { return references_; }
    int Locks() const { return locks_; }
    int Unlocks() const { return unlocks_; }
    bool failDesc = false;
    bool failLock = false;
    bool omitSize = false;
    int height = -1;  // a height other than the side (a rectangular texture)
    DWORD Texel(int row, int column) const {
        const int bytes = static_cast<int>(format_.dwRGBBitCount + 7) / 8;
        DWORD value = 0;
        std::memcpy(&value, memory_.data() + row * pitch_ + column * bytes, bytes);
        return value;
    }
    int Side() const { return side_; }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return --references_; }  // the test owns the chain's memory

    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override {
        if (failDesc || desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
        Describe(desc);
        return DD_OK;
    }
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** surface) override {
        if (caps == nullptr || caps->dwCaps != (DDSCAPS_TEXTURE | DDSCAPS_MIPMAP) || caps->dwCaps2 != 0)
            return DDERR_INVALIDPARAMS;
        if (!next_) return DDERR_NOTFOUND;
        next_->AddRef();
        *surface = next_.get();
        return DD_OK;
    }
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE) override {
        if (failLock || rect != nullptr || flags != 0 || desc == nullptr) return DDERR_SURFACEBUSY;
        Describe(desc);
        desc->lpSurface = memory_.data();
        ++locks_;
        return DD_OK;
    }
    HRESULT Unlock(RECT*) override {
        ++unlocks_;
        return DD_OK;
    }

    HRESULT AddAttachedSurface(IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT DeleteAttachedSurface(DWORD, IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    HRESULT Blt(RECT*, IDirectDrawSurface7*, RECT*, DWORD, DDBLTFX*) override { return E_NOTIMPL; }
    HRESULT BltFast(DWORD, DWORD, IDirectDrawSurface7*, RECT*, DWORD) override { return E_NOTIMPL; }
    HRESULT Flip(IDirectDrawSurface7*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetBltStatus(DWORD) override { return E_NOTIMPL; }
    HRESULT GetFlipStatus(DWORD) override { return E_NOTIMPL; }
    HRESULT GetCaps(DDSCAPS2*) override { return E_NOTIMPL; }
    HRESULT GetPixelFormat(DDPIXELFORMAT*) override { return E_NOTIMPL; }
    HRESULT IsLost() override { return DD_OK; }
    HRESULT Restore() override { return DD_OK; }
    HRESULT SetClipper(IDirectDrawClipper*) override { return E_NOTIMPL; }
    HRESULT GetClipper(IDirectDrawClipper**) override { return E_NOTIMPL; }
    HRESULT SetPalette(IDirectDrawPalette*) override { return E_NOTIMPL; }
    HRESULT GetPalette(IDirectDrawPalette**) override { return E_NOTIMPL; }
    HRESULT GetDDInterface(LPVOID*) override { return E_NOTIMPL; }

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
    ULONG references_ = 1;
    int locks_ = 0;
    int unlocks_ = 0;
};

inline DDPIXELFORMAT RgbFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha = 0) {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_RGB | (alpha != 0 ? DDPF_ALPHAPIXELS : 0);
    format.dwRGBBitCount = bits;
    format.dwRBitMask = red;
    format.dwGBitMask = green;
    format.dwBBitMask = blue;
    format.dwRGBAlphaBitMask = alpha;
    return format;
}
