// Palettes and clippers.
#include <cstring>

#include "platform/ddraw/objects.h"
#include "platform/host/pending_work.h"

namespace ddraw {

// --------------------------------------------------------------------------------------------
// Palette
// --------------------------------------------------------------------------------------------

Palette::Palette(DWORD caps, const PALETTEENTRY* entries) : caps_(caps), size_((caps & DDPCAPS_4BIT) ? 16 : 256) {
    // The caller's array must hold size_ entries: 16 when caps carry DDPCAPS_4BIT, otherwise 256.
    // The palette keeps its own copy, so the array may go afterwards.
    std::memcpy(entries_, entries, size_ * sizeof(PALETTEENTRY));
    ObjectCreated();
}

Palette::~Palette() {
    // Draws still held back may read entries_, so they run while the array exists.
    host::FinishPendingWork();
    ObjectDestroyed();
}

HRESULT Palette::GetCaps(DWORD* caps) {
    if (!caps) return DDERR_INVALIDPARAMS;
    *caps = caps_;
    return DD_OK;
}

HRESULT Palette::GetEntries(DWORD, DWORD base, DWORD count, PALETTEENTRY* entries) {
    // base is tested first so that size_ - base cannot wrap below zero. With 256 entries, base 250
    // takes a count of up to 6, and 7 is refused; a count of 0 passes and copies nothing.
    if (!entries || base >= size_ || count > size_ - base) return DDERR_INVALIDPARAMS;
    std::memcpy(entries, entries_ + base, count * sizeof(PALETTEENTRY));
    return DD_OK;
}

HRESULT Palette::SetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* entries) {
    if (!entries || start >= size_ || count > size_ - start) return DDERR_INVALIDPARAMS;
    host::FinishPendingWork();  // held draws read these entries
    std::memcpy(entries_ + start, entries, count * sizeof(PALETTEENTRY));
    return DD_OK;
}

// --------------------------------------------------------------------------------------------
// Clipper
// --------------------------------------------------------------------------------------------

Clipper::Clipper() { ObjectCreated(); }
Clipper::~Clipper() { ObjectDestroyed(); }

HRESULT Clipper::SetHWnd(DWORD, HWND window) {
    // Keeps the handle as given, null included; a surface reads it back through ClipWindow.
    window_ = window;
    return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND* window) {
    if (!window) return DDERR_INVALIDPARAMS;
    *window = window_;
    return DD_OK;
}

}  // namespace ddraw
