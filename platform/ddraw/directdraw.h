// The IDirectDraw7 object of one described driver.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ddraw/objects.h"
#include "platform/host/machine.h"

namespace ddraw {

// Implements IDirectDraw7 for one driver, chosen by its index at construction. SetCooperativeLevel
// has to grant exclusive mode before SetDisplayMode will work, and destruction gives up both the
// mode and the ownership. SurfaceCreated and SurfaceDestroyed maintain the list that
// RestoreAllSurfaces and FlipToGDISurface walk.
class DirectDraw final : public RefCounted<IDirectDraw7, IID_IDirectDraw7> {
public:
    explicit DirectDraw(size_t driverIndex);
    ~DirectDraw() override;

    HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) override;
    HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override;
    HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context,
                             LPDDENUMMODESCALLBACK2 callback) override;
    HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT TestCooperativeLevel() override;
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;
    HRESULT GetMonitorFrequency(DWORD* frequency) override;
    HRESULT FlipToGDISurface() override;
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) override;
    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
    HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette, IUnknown* outer) override;
    HRESULT RestoreAllSurfaces() override;

    size_t DriverIndex() const { return driver_; }
    const host::Driver& Description() const;
    // Stores the bare pointer, so SurfaceDestroyed must be called before the surface goes away.
    void SurfaceCreated(Surface* surface) { surfaces_.push_back(surface); }
    void SurfaceDestroyed(Surface* surface);
    bool Exclusive() const;

private:
    HRESULT QueryOtherInterface(REFIID iid, void** object) override;
    HRESULT CreatePrimary(const DDSURFACEDESC2& desc, Surface** out);
    HRESULT CreateOther(const DDSURFACEDESC2& desc, Surface** out);
    HRESULT CreateLevels(const DDSURFACEDESC2& desc, Pool pool, DWORD faceBit, Surface** out);
    void LeaveExclusive();

    size_t driver_;
    HWND window_ = nullptr;
    DWORD level_ = 0;
    // True from a SetDisplayMode that altered the desktop until RestoreDisplayMode; the saved size
    // and depth mean something only while it is set.
    bool modeChanged_ = false;
    DWORD savedWidth_ = 0, savedHeight_ = 0, savedBits_ = 0;
    // Desktop mode generation this object last accepted; a different current value yields
    // DDERR_WRONGMODE.
    std::uint64_t knownGeneration_ = 0;
    // Holds no references to the surfaces listed.
    std::vector<Surface*> surfaces_;
};

}  // namespace ddraw
