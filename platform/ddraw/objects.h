// The DirectDraw stand-in's objects behind the interfaces. Shared with the Direct3D stand-in, which reads
// surface memory directly.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/api/ddraw.h"
#include "platform/ddraw/ref_counted.h"

namespace ddraw {

// Live-object bookkeeping (LiveObjectCount in ddraw_control.h).
void ObjectCreated();
void ObjectDestroyed();

// Where a surface's memory lives.
enum class Pool {
    System,   // heap; never lost, never counted
    Managed,  // texture management: heap, never lost
    Video,    // local video memory of the driver
    Depth,    // the driver's separate depth memory
    Agp,      // non-local video memory
    Desktop,  // the primary surface: the desktop picture
};

class DirectDraw;
class Palette;
class Clipper;

class Surface final : public RefCounted<IDirectDrawSurface7, IID_IDirectDrawSurface7> {
public:
    Surface(DirectDraw* owner, const DDSURFACEDESC2& desc, Pool pool);
    ~Surface() override;

    // IDirectDrawSurface7
    HRESULT AddAttachedSurface(IDirectDrawSurface7* surface) override;
    HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) override;
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** surface) override;
    HRESULT EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK7 callback) override;
    HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* effects) override;
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags) override;
    HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) override;
    HRESULT GetBltStatus(DWORD flags) override;
    HRESULT GetFlipStatus(DWORD flags) override;
    HRESULT GetCaps(DDSCAPS2* caps) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override;
    HRESULT GetPixelFormat(DDPIXELFORMAT* format) override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) override;
    HRESULT Unlock(RECT* rect) override;
    HRESULT IsLost() override;
    HRESULT Restore() override;
    HRESULT SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT GetClipper(IDirectDrawClipper** clipper) override;
    HRESULT SetPalette(IDirectDrawPalette* palette) override;
    HRESULT GetPalette(IDirectDrawPalette** palette) override;
    HRESULT GetDDInterface(LPVOID* directDraw) override;

    // The stand-in's own access.
    DWORD Width() const { return desc_.dwWidth; }
    DWORD Height() const { return desc_.dwHeight; }
    // Samples a pixel side: a supersampled render target or depth buffer holds Width() x SampleScale() by
    // Height() x SampleScale() samples in Bits(); Lock, Blt and Flip give the resolved picture.
    int SampleScale() const { return scale_; }
    const DDPIXELFORMAT& Format() const { return desc_.ddpfPixelFormat; }
    const DDSCAPS2& Caps() const { return desc_.ddsCaps; }
    Pool MemoryPool() const { return pool_; }
    bool Lost() const;
    // Memory of the surface (its samples, when supersampled), or null (lost primary, memory not allocated yet).
    BYTE* Bits();
    LONG Pitch() const;
    // Allocates the memory of an ALLOCONLOAD surface (charging its pool): DD_OK, DDERR_OUTOFVIDEOMEMORY or
    // DDERR_OUTOFMEMORY.
    HRESULT EnsureMemory();
    // The next smaller mipmap level, or null.
    Surface* NextMipLevel() const;
    // The cube face with that DDSCAPS2_CUBEMAP_* bit attached to this root face, or null.
    Surface* CubeFace(DWORD faceBit);
    // The explicitly attached depth buffer, or null.
    Surface* AttachedDepth() const;
    const PALETTEENTRY* PaletteEntries() const;
    Palette* AttachedPalette() const { return palette_; }
    DirectDraw* Owner() const { return owner_; }
    // Adds an implicit member of a complex surface (this surface keeps one reference).
    void AdoptChild(Surface* child) { children_.push_back(child); }
    // Memory size in bytes.
    size_t Bytes() const;
    // Bytes after the end of the memory that may be read (not written): spare bytes the allocation keeps
    // so that wide reads near the end need no bounds check.
    size_t ReadSlack() const { return desktopMemory_ ? 0 : kReadSlack; }
    // Sets up the memory of a new surface: DD_OK or an out-of-memory result.
    HRESULT Allocate();
    // Marks the surface as made in the present display generation.
    void Stamp();
    // The present clipping window of the surface's clipper (null without one).
    HWND ClipWindow() const;
    // A frame reached the screen through this primary surface.
    void Presented();
    bool IsPrimary() const { return pool_ == Pool::Desktop; }
    // The primary of a flipping chain: flips until the desktop's own picture (the one GDI paints) is the front.
    void FlipToDesktopPicture();

private:
    HRESULT Copy(RECT dest, Surface* source, RECT src, bool toScreen);
    // Decides the samples of a new render target or depth buffer from the machine's setting.
    void ChooseSampleScale();
    // A depth buffer takes the samples of the target it is attached to (its contents start over).
    HRESULT MatchSampleScale(int scale);
    size_t SampleBytes() const;
    HRESULT Fill(RECT dest, DWORD colour);
    void FreeMemory();
    HRESULT RestoreTree();
    // The buffers of the flipping chain below this primary, front first.
    std::vector<Surface*> FlipChain();
    void ExchangeMemory(Surface& other);
    void ShowAsFront();

    DirectDraw* owner_;
    DDSURFACEDESC2 desc_;
    Pool pool_;
    static constexpr size_t kReadSlack = 8;
    std::unique_ptr<BYTE[]> memory_;
    bool desktopMemory_ = false;        // draws into the desktop's own picture (the primary's, until a flip moves it)
    int scale_ = 1;                     // samples a pixel side
    LONG samplePitch_ = 0;              // bytes a row of samples, when scale_ > 1
    std::unique_ptr<BYTE[]> resolved_;  // the picture Lock hands out when scale_ > 1
    RECT lockRect_{};
    bool lockWrites_ = false;
    size_t charged_ = 0;
    bool allocated_ = false;
    int locks_ = 0;
    std::uint64_t modeGeneration_ = 0;
    std::uint64_t loseGeneration_ = 0;
    std::vector<Surface*> children_;  // implicit members of a complex surface (one reference each)
    std::vector<Surface*> attached_;  // explicit attachments (one reference each)
    Palette* palette_ = nullptr;
    Clipper* clipper_ = nullptr;
};

class Palette final : public RefCounted<IDirectDrawPalette, IID_IDirectDrawPalette> {
public:
    Palette(DWORD caps, const PALETTEENTRY* entries);
    ~Palette() override;
    HRESULT GetCaps(DWORD* caps) override;
    HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* entries) override;
    HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* entries) override;

    const PALETTEENTRY* Entries() const { return entries_; }
    DWORD Size() const { return size_; }

private:
    DWORD caps_;
    DWORD size_;
    PALETTEENTRY entries_[256] = {};
};

class Clipper final : public RefCounted<IDirectDrawClipper, IID_IDirectDrawClipper> {
public:
    Clipper();
    ~Clipper() override;
    HRESULT SetHWnd(DWORD flags, HWND window) override;
    HRESULT GetHWnd(HWND* window) override;

    HWND Window() const { return window_; }

private:
    HWND window_ = nullptr;
};

// The surface object behind an interface pointer of this stand-in, or null.
Surface* AsSurface(IDirectDrawSurface7* surface);

// Memory pools of the described drivers.
// Charges `bytes` to the pool of the driver; false when it does not fit.
bool ChargeMemory(size_t driver, Pool pool, size_t bytes);
void RefundMemory(size_t driver, Pool pool, size_t bytes);
DWORD PoolTotal(size_t driver, Pool pool);
DWORD PoolFree(size_t driver, Pool pool);
// Generation of LoseAllSurfaces.
std::uint64_t LoseGeneration();

}  // namespace ddraw
