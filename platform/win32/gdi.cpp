// GDI painting: device contexts, stock objects, fills and text into the desktop picture.
//
// Coordinates: a DC from GetDC(window) has its origin at the window's client area and is clipped to it;
// GetDC(nullptr) is the screen. A DC from GetWindowDC(window) takes screen coordinates (its origin is the
// desktop's corner) and is clipped to the desktop only: callers that move the client rectangle to screen
// coordinates with ClientToScreen paint exactly the client area, and a full-screen pause painting
// (0, 0, mode width, mode height) covers the screen whatever the window's placement. Memory DCs hold a bitmap for
// GetDIBColorTable; painting into them does nothing.
#include <algorithm>
#include <cstring>

#include "platform/host/desktop.h"
#include "platform/win32/win32_state.h"

namespace win32host::detail {

namespace {

// The table is filled on the first call and lives as long as the process, so the address of an
// entry serves as a lasting handle. An index outside the table gives null.
Win32GdiObject* Stock(int index) {
    static Win32GdiObject objects[SYSTEM_FONT + 1];
    static bool made = false;
    if (!made) {
        made = true;
        for (auto& o : objects) o.stock = true;
        objects[WHITE_BRUSH] = {GdiKind::Brush, true, false, RGB(255, 255, 255), {}};
        objects[1] = {GdiKind::Brush, true, false, RGB(192, 192, 192), {}};  // LTGRAY_BRUSH
        objects[2] = {GdiKind::Brush, true, false, RGB(128, 128, 128), {}};  // GRAY_BRUSH
        objects[3] = {GdiKind::Brush, true, false, RGB(64, 64, 64), {}};     // DKGRAY_BRUSH
        objects[BLACK_BRUSH] = {GdiKind::Brush, true, false, RGB(0, 0, 0), {}};
        // The third value marks a null object: Rectangle leaves out the fill for such a brush and
        // the outline for such a pen.
        objects[NULL_BRUSH] = {GdiKind::Brush, true, true, 0, {}};
        objects[WHITE_PEN] = {GdiKind::Pen, true, false, RGB(255, 255, 255), {}};
        objects[BLACK_PEN] = {GdiKind::Pen, true, false, RGB(0, 0, 0), {}};
        objects[NULL_PEN] = {GdiKind::Pen, true, true, 0, {}};
        // These entries differ only in their address; TextOutA draws the same fixed-size glyphs
        // whichever font is selected.
        for (int i = 9; i <= SYSTEM_FONT; ++i) objects[i] = {GdiKind::Font, true, false, 0, {}};
    }
    if (index < 0 || index > SYSTEM_FONT) return nullptr;
    return &objects[index];
}

// Compares addresses without reading through the handle, so a handle to a deleted object can be
// passed in.
bool IsStock(HGDIOBJ object) {
    for (int i = 0; i <= SYSTEM_FONT; ++i)
        if (Stock(i) == object) return true;
    return false;
}

// The 1 x 1 monochrome bitmap a new memory DC holds.
Win32GdiObject* DefaultBitmap() {
    // All memory DCs share this one object, and the stock mark keeps DeleteObject from removing
    // it. The stride is 4 because bitmap rows are padded to four bytes, even for a single 1-bit
    // pixel.
    static Win32GdiObject bitmap = [] {
        Win32GdiObject b;
        b.kind = GdiKind::Bitmap;
        b.stock = true;
        b.bitmap.width = 1;
        b.bitmap.height = 1;
        b.bitmap.bitsPerPixel = 1;
        b.bitmap.stride = 4;
        b.bitmap.rows.assign(4, 0);
        b.bitmap.colourTable = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        return b;
    }();
    return &bitmap;
}

HDC NewDc(DcKind kind, HWND window, LONG ox, LONG oy, RECT clip) {
    auto dc = std::make_unique<Win32Dc>();
    dc->kind = kind;
    dc->window = window;
    dc->originX = ox;
    dc->originY = oy;
    dc->clip = clip;
    dc->pen = Stock(BLACK_PEN);
    dc->brush = Stock(WHITE_BRUSH);
    dc->font = Stock(SYSTEM_FONT);
    if (kind == DcKind::Memory) dc->bitmap = DefaultBitmap();
    // The handle is the object's address. Moving the unique_ptr into the list leaves the object
    // where it is, so the handle stays good until the entry is erased.
    HDC h = dc.get();
    S().dcs.push_back(std::move(dc));
    return h;
}

RECT DesktopRect() {
    host::Desktop& d = host::Desktop::Instance();
    return RECT{0, 0, static_cast<LONG>(d.Width()), static_cast<LONG>(d.Height())};
}

// Rectangles that do not meet give a reversed result: 0..10 and 20..30 across give left 20 and
// right 10, which has to be read as empty.
RECT Intersect(RECT a, const RECT& b) {
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a;
}

}  // namespace

// Finds a handle among the stock objects, the default bitmap and the list in S(), and returns null
// for any other. The functions below look handles up here before reading the object.
Win32GdiObject* LiveGdiObject(HGDIOBJ object) {
    if (!object) return nullptr;
    if (IsStock(object) || object == DefaultBitmap()) return object;
    for (const auto& o : S().gdiObjects)
        if (o.get() == object) return o.get();
    return nullptr;
}

Win32Dc* LiveDc(HDC dc) {
    if (!dc) return nullptr;
    for (const auto& d : S().dcs)
        if (d.get() == dc) return d.get();
    return nullptr;
}

// Every DC and created object goes, and their handles with them. Stock objects and the default
// bitmap are statics outside S() and stay usable.
void ResetGdi() {
    S().dcs.clear();
    S().gdiObjects.clear();
}

}  // namespace win32host::detail

using namespace win32host::detail;

// Each call makes a new DC, which stays in the list until ReleaseDC, DeleteDC or ResetGdi removes
// it.
HDC GetDC(HWND window) {
    if (!window) return NewDc(DcKind::Screen, nullptr, 0, 0, DesktopRect());
    Win32Window* w = LiveWindow(window);
    if (!w) return nullptr;
    const RECT c = ClientRectOnScreen(*w);
    // The origin is not clipped: with a client area starting at screen column -20, x = 20 lands on
    // column 0 and anything left of that is cut off.
    return NewDc(DcKind::Client, window, c.left, c.top, Intersect(c, DesktopRect()));
}

HDC GetWindowDC(HWND window) {
    if (!window) return GetDC(nullptr);
    Win32Window* w = LiveWindow(window);
    if (!w) return nullptr;
    (void)w;
    return NewDc(DcKind::Window, window, 0, 0, DesktopRect());
}

// The window is ignored. A memory DC is refused with 0 and has to go through DeleteDC.
int ReleaseDC(HWND, HDC dc) {
    Win32Dc* d = LiveDc(dc);
    if (!d || d->kind == DcKind::Memory) return 0;
    auto& v = S().dcs;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == dc; }), v.end());
    return 1;
}

// A null DC is accepted, and any live one, even a memory DC, gets the desktop's figures.
int GetDeviceCaps(HDC dc, int index) {
    if (dc && !LiveDc(dc)) return 0;
    host::Desktop& d = host::Desktop::Instance();
    switch (index) {
        case BITSPIXEL: return static_cast<int>(d.BitsPerPixel());
        case HORZRES: return static_cast<int>(d.Width());
        case VERTRES: return static_cast<int>(d.Height());
        default: return 0;
    }
}

HGDIOBJ GetStockObject(int index) { return Stock(index); }

// The object's kind picks the slot, and the previous object is returned so the caller can select
// it back.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Win32Dc* d = LiveDc(dc);
    Win32GdiObject* o = LiveGdiObject(object);
    if (!d || !o) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
        case GdiKind::Pen: slot = &d->pen; break;
        case GdiKind::Brush: slot = &d->brush; break;
        case GdiKind::Font: slot = &d->font; break;
        case GdiKind::Bitmap:
            if (d->kind != DcKind::Memory) return nullptr;  // only memory DCs take bitmaps
            slot = &d->bitmap;
            break;
    }
    HGDIOBJ old = *slot;
    *slot = object;
    return old;
}

// 0 means failure and cannot be mistaken for an earlier mode, as neither TRANSPARENT nor OPAQUE is
// 0.
int SetBkMode(HDC dc, int mode) {
    Win32Dc* d = LiveDc(dc);
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int old = d->bkMode;
    d->bkMode = mode;
    return old;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    Win32Dc* d = LiveDc(dc);
    if (!d) return 0xFFFFFFFFu;  // CLR_INVALID
    const COLORREF old = d->textColour;
    // Only the three colour bytes are kept, so a colour stored here never comes back looking like
    // the failure value.
    d->textColour = colour & 0xFFFFFF;
    return old;
}

// Like the system: the pen outlines [left, right) x [top, bottom) and the brush fills the inside; with the
// null pen the fill covers [left, right - 1) x [top, bottom - 1).
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    Win32Dc* d = LiveDc(dc);
    if (!d) return FALSE;
    if (d->kind == DcKind::Memory) return TRUE;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const LONG x0 = left + d->originX, y0 = top + d->originY, x1 = right + d->originX, y1 = bottom + d->originY;
    const Win32GdiObject* pen = LiveGdiObject(d->pen);
    const Win32GdiObject* brush = LiveGdiObject(d->brush);
    const bool hasPen = pen && !pen->null;
    if (brush && !brush->null) {
        // For corners 10 and 20 on the screen DC, the pen draws pixels 10 and 19 and the brush
        // fills 11 to 18; with the null pen the brush fills 10 to 18.
        if (hasPen)
            FillDesktop(RECT{x0 + 1, y0 + 1, x1 - 1, y1 - 1}, brush->colour, d->clip);
        else
            FillDesktop(RECT{x0, y0, x1 - 1, y1 - 1}, brush->colour, d->clip);
    }
    if (hasPen) {
        FillDesktop(RECT{x0, y0, x1, y0 + 1}, pen->colour, d->clip);
        FillDesktop(RECT{x0, y1 - 1, x1, y1}, pen->colour, d->clip);
        FillDesktop(RECT{x0, y0, x0 + 1, y1}, pen->colour, d->clip);
        FillDesktop(RECT{x1 - 1, y0, x1, y1}, pen->colour, d->clip);
    }
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size) {
    if (!LiveDc(dc) || !size || length < 0 || (length > 0 && !text)) return FALSE;
    // Uses the same fixed cell that TextOutA advances by, so the measured width matches what is
    // drawn. Empty text still has the full height.
    size->cx = static_cast<LONG>(length) * kGlyphWidth;
    size->cy = kGlyphHeight;
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    Win32Dc* d = LiveDc(dc);
    if (!d || length < 0 || (length > 0 && !text)) return FALSE;
    if (d->kind == DcKind::Memory) return TRUE;
    LONG px = x + d->originX;
    const LONG py = y + d->originY;
    for (int i = 0; i < length; ++i, px += kGlyphWidth) {
        // The background goes down before the glyph, or it would cover it.
        if (d->bkMode == OPAQUE) FillDesktop(RECT{px, py, px + kGlyphWidth, py + kGlyphHeight}, d->bkColour, d->clip);
        // The cast keeps characters above 127 from turning into negative codes.
        DrawGlyph(static_cast<unsigned char>(text[i]), px, py, d->textColour, d->clip);
    }
    return TRUE;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

// The given DC is only checked, not copied from. The new one starts with an empty clip and the
// default bitmap.
HDC CreateCompatibleDC(HDC dc) {
    if (dc && !LiveDc(dc)) return nullptr;
    return NewDc(DcKind::Memory, nullptr, 0, 0, RECT{});
}

// Takes DCs of every kind. The objects selected into it are not deleted, but they no longer count
// as in use for DeleteObject.
BOOL DeleteDC(HDC dc) {
    Win32Dc* d = LiveDc(dc);
    if (!d) return FALSE;
    auto& v = S().dcs;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == dc; }), v.end());
    return TRUE;
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours) {
    Win32Dc* d = LiveDc(dc);
    if (!d || !colours) return 0;
    Win32GdiObject* b = LiveGdiObject(d->bitmap);
    if (!b || b->kind != GdiKind::Bitmap || b->bitmap.bitsPerPixel > 8) return 0;
    const auto& table = b->bitmap.colourTable;
    if (start >= table.size()) return 0;
    // The check on start above keeps this subtraction from wrapping. With the default bitmap's two
    // colours, start 1 and count 256 copy one entry.
    const UINT n = std::min<UINT>(count, static_cast<UINT>(table.size()) - start);
    std::copy_n(table.begin() + start, n, colours);
    return n;
}

BOOL DeleteObject(HGDIOBJ object) {
    Win32GdiObject* o = LiveGdiObject(object);
    if (!o) return FALSE;
    if (o->stock) return TRUE;
    // A DC holds plain pointers, so erasing a selected object would leave them dangling. Select
    // the earlier object back, or delete the DC, before deleting.
    for (const auto& d : S().dcs)  // an object selected into a DC stays
        if (d->pen == object || d->brush == object || d->font == object || d->bitmap == object) return FALSE;
    auto& v = S().gdiObjects;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == object; }), v.end());
    return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    Win32GdiObject* o = LiveGdiObject(object);
    if (!o || o->kind != GdiKind::Bitmap) return 0;
    // Without a buffer the call only tells how many bytes are needed.
    if (!out) return static_cast<int>(sizeof(BITMAP));
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = o->bitmap.width;
    bm.bmHeight = o->bitmap.height;
    bm.bmWidthBytes = o->bitmap.stride;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(o->bitmap.bitsPerPixel);
    // Points at the object's own rows, not a copy, so it must not be used after the bitmap is
    // deleted.
    bm.bmBits = o->bitmap.rows.empty() ? nullptr : o->bitmap.rows.data();
    // Never more than the caller's buffer holds.
    const int n = std::max(0, std::min(size, static_cast<int>(sizeof(BITMAP))));
    // A negative size has become 0 by now; cast directly to size_t it would be a huge length.
    std::memcpy(out, &bm, static_cast<std::size_t>(n));
    return n;
}
