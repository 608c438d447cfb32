// Embedded resources, LoadImageA (resources and BMP files), icons, cursors and the module handle.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/win32/host_hooks.h"
#include "platform/win32/win32_state.h"

namespace win32host::detail {

namespace {

// One registered resource. The bytes are borrowed, so they must outlive the lookups. A resource is
// known either by name (id stays -1) or by identifier (name stays empty).
struct Resource {
    int type = 0;
    std::string name;  // upper case; empty for an identifier
    int id = -1;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// Function-local so that the build's static initializers can register before anything else runs.
std::vector<Resource>& Resources() {
    static std::vector<Resource> resources;
    return resources;
}

// Null becomes an empty string. The cast to unsigned char matters because toupper is undefined for
// the negative values a plain char can hold.
std::string Upper(const char* s) {
    std::string r = s ? s : "";
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Takes the first match in registration order, so a later duplicate is ignored. A name that is
// really an identifier is compared as a number and not read as text; real names match without
// regard to case because both sides are upper-cased. The result points into the vector, so a
// further registration may invalidate it.
const Resource* FindResource(int type, LPCSTR name) {
    for (const Resource& r : Resources()) {
        if (r.type != type) continue;
        if (IS_INTRESOURCE(name)) {
            if (r.id == static_cast<int>(reinterpret_cast<std::uintptr_t>(name))) return &r;
        } else if (!r.name.empty() && r.name == Upper(name)) {
            return &r;
        }
    }
    return nullptr;
}

// Icons and cursors are few and live for the whole run.
std::vector<std::unique_ptr<Win32Icon>>& Icons() {
    static std::vector<std::unique_ptr<Win32Icon>> icons;
    return icons;
}
std::vector<std::unique_ptr<Win32Cursor>>& Cursors() {
    static std::vector<std::unique_ptr<Win32Cursor>> cursors;
    return cursors;
}

// Creates the object on the first request for an id and returns the same one afterwards, so
// handles can be compared. The vector holds pointers, so its growth does not move objects already
// handed out.
template <typename T>
T* ById(std::vector<std::unique_ptr<T>>& v, int id) {
    for (const auto& p : v)
        if (p->id == id) return p.get();
    v.push_back(std::make_unique<T>());
    v.back()->id = id;
    return v.back().get();
}

// The reason of the last LoadImageA that found a bitmap it could not read.
std::string& LoadError() {
    static std::string error;
    return error;
}

HANDLE BitmapFrom(const std::uint8_t* data, std::size_t size) {
    auto o = std::make_unique<Win32GdiObject>();
    o->kind = GdiKind::Bitmap;
    // On failure the half-built object is freed on return and does not enter the object list.
    if (!win32host::DecodeBmp(data, size, o->bitmap, LoadError())) return nullptr;
    // The handle is the object's address, taken before the move empties `o`; from then on the list
    // owns the object.
    HANDLE h = o.get();
    S().gdiObjects.push_back(std::move(o));
    return h;
}

// A file that cannot be opened returns nullptr without setting LoadError, which lets a caller tell
// it from a bitmap that was found but could not be read.
HANDLE BitmapFromFile(LPCSTR path) {
    std::FILE* f = win32host::OpenFile(path, "rb");
    if (!f) return nullptr;
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kMaxFile = 256u << 20;  // no bitmap of ours comes near this
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
        // Checked before the append, so the buffer does not pass the limit; a file of exactly
        // 268435456 bytes is still accepted.
        if (bytes.size() + n > kMaxFile) {
            std::fclose(f);
            LoadError() = "file larger than 256 MB";
            return nullptr;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(f);
    return BitmapFrom(bytes.data(), bytes.size());
}

}  // namespace

// A LONG can be narrower than a pointer, so the handle is not rebuilt from the value. The list is
// searched for the icon whose address shortens to it, and a value matching no icon gives nullptr.
HICON IconByLong(LONG value) {
    for (const auto& p : Icons())
        if (static_cast<LONG>(reinterpret_cast<std::uintptr_t>(p.get())) == value) return p.get();
    return nullptr;
}

HCURSOR CursorByLong(LONG value) {
    for (const auto& p : Cursors())
        if (static_cast<LONG>(reinterpret_cast<std::uintptr_t>(p.get())) == value) return p.get();
    return nullptr;
}

// The handle is only compared with the known icons, not dereferenced, so an unknown one just
// returns false. The picture is then found through the icon's identifier.
bool IconPicture(HICON icon, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    const Win32Icon* found = nullptr;
    for (const auto& p : Icons())
        if (p.get() == icon) found = p.get();
    // LoadIconA adds 100000 to a system icon's identifier: 32512 becomes 132512. The program's own
    // identifiers fit in 16 bits, so the two ranges cannot meet.
    if (!found || found->id >= 100000) return false;  // the system's icons have no picture here
    const Resource* r = FindResource(win32host::kResourceIcon, MAKEINTRESOURCEA(found->id));
    return r && IconPixels(r->data, r->size, pixels, width, height);
}

// Produces 0xAARRGGBB pixels, top row first, from an 8, 24 or 32-bit bitmap. On false the output
// arguments are left as they were.
bool IconPixels(const std::uint8_t* data, std::size_t size, std::vector<std::uint32_t>& pixels, int& width,
                int& height) {
    win32host::DecodedBitmap bmp;
    std::string error;
    if (!win32host::DecodeBmp(data, size, bmp, error)) return false;
    if (bmp.bitsPerPixel != 8 && bmp.bitsPerPixel != 24 && bmp.bitsPerPixel != 32) return false;
    width = bmp.width;
    height = bmp.height;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        // The decoded rows are read as bottom-up: with a height of 16, y = 0 takes stored row 15.
        const std::uint8_t* row = bmp.rows.data() + static_cast<std::size_t>(height - 1 - y) * bmp.stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb = 0xFF000000u;
            if (bmp.bitsPerPixel == 8) {
                const std::size_t i = row[x];
                // An index beyond the colour table leaves the pixel opaque black.
                if (i < bmp.colourTable.size()) {
                    const RGBQUAD& q = bmp.colourTable[i];
                    argb |= (std::uint32_t{q.rgbRed} << 16) | (std::uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
                }
            } else {
                const std::uint8_t* q = row + x * (bmp.bitsPerPixel / 8);
                // The bytes lie in the order blue, green, red: 10 20 30 (hex) becomes 0xFF302010.
                argb |= (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[1]} << 8) | q[0];
                // The fourth byte counts as alpha only when the bitmap's mask says so; otherwise
                // the pixel stays opaque, whatever that byte holds.
                if (bmp.bitsPerPixel == 32 && bmp.alphaMask == 0xFF000000u)
                    argb = (argb & 0xFFFFFFu) | (std::uint32_t{q[3]} << 24);
            }
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = argb;
        }
    }
    return true;
}

// Looks the class up under its lower-cased name, so the case used at window creation does not
// matter; nullptr when no such class is registered.
WindowClass* ClassOf(const Win32Window& w) {
    std::string key = w.className;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = S().classes.find(key);
    return it == S().classes.end() ? nullptr : &it->second;
}

}  // namespace win32host::detail

using namespace win32host::detail;

namespace win32host {
void RegisterResource(int type, const char* nameOrNull, int id, const unsigned char* data, std::size_t size) {
    Resource r;
    r.type = type;
    r.name = nameOrNull ? Upper(nameOrNull) : std::string();
    // With a name the identifier is dropped for -1, a value no identifier lookup can ask for,
    // since those run from 0 to 65535.
    r.id = nameOrNull ? -1 : id;
    r.data = data;
    r.size = size;
    Resources().push_back(r);
}
}  // namespace win32host

// The address of one static object serves as the module handle. Being non-null, it makes
// LoadImageA and LoadIconA search the program's resources; a null instance means the system's.
HMODULE GetModuleHandleA(LPCSTR name) {
    static Win32Module module;
    return name ? nullptr : &module;
}

std::string win32host::LastImageLoadError() { return LoadError(); }

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int, int, UINT flags) {
    // Cleared on entry, so an earlier failure is not reported for this call.
    LoadError().clear();
    if (!name) return nullptr;
    if (type == IMAGE_ICON) return LoadIconA(instance, name);
    if (type != IMAGE_BITMAP) return nullptr;
    // Both kinds come back as device-independent bitmaps in the file's own depth.
    if (flags & LR_LOADFROMFILE) return IS_INTRESOURCE(name) ? nullptr : BitmapFromFile(name);
    // Tested after the file case, because loading from a file needs no instance.
    if (!instance) return nullptr;
    const Resource* r = FindResource(win32host::kResourceBitmap, name);
    return r ? BitmapFrom(r->data, r->size) : nullptr;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (!name) return nullptr;
    if (!instance) {
        // The system's own icons (IDI_APPLICATION and the like).
        return IS_INTRESOURCE(name) ? ById(Icons(), 100000 + static_cast<int>(reinterpret_cast<std::uintptr_t>(name)))
                                    : nullptr;
    }
    const Resource* r = FindResource(win32host::kResourceIcon, name);
    // Icons are kept by number, so one registered under a name, with id -1, cannot be returned
    // here.
    if (!r || !IS_INTRESOURCE(name)) return nullptr;
    return ById(Icons(), r->id);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (instance || !IS_INTRESOURCE(name)) return nullptr;  // the program carries no cursors of its own
    return ById(Cursors(), static_cast<int>(reinterpret_cast<std::uintptr_t>(name)));
}

// Calls add up: from a count of 0, two hides give -2, and two shows are needed to return to 0.
int ShowCursor(BOOL show) {
    S().cursorCount += show ? 1 : -1;
    return S().cursorCount;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = S().cursor;
    S().cursor = cursor;
    return old;
}

// The rectangle is copied, so the caller need not keep it. Null lifts the clip; the old rectangle
// then remains stored, but GetClipCursor looks at the flag first.
BOOL ClipCursor(const RECT* rect) {
    S().cursorClipped = rect != nullptr;
    if (rect) S().cursorClip = *rect;
    return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
    if (!rect) return FALSE;
    if (S().cursorClipped) {
        *rect = S().cursorClip;
    } else {
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return TRUE;
}
