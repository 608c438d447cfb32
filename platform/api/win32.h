// The Win32 stand-in: the types, constants and calls a program written for Windows relies on.
// Everything above platform/ includes this header instead of the real system headers.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------------------------
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using CHAR = char;
using FLOAT = float;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using HRESULT = std::int32_t;
using LONGLONG = std::int64_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = WORD;
using COLORREF = DWORD;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using PVOID = void*;

#ifndef TRUE
// A macro rather than a constant, so that the #ifndef can see a definition made earlier and keep
// it.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The two 32-bit halves overlay the 64-bit value, low half first as on a little-endian machine. A
// QuadPart of 0x0000000100000002 has LowPart 2 and HighPart 1. The halves are reached through u;
// there is no unnamed struct here, so counter.LowPart does not compile.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        // Signed while LowPart is unsigned, so the sign of the whole lives here: a QuadPart of -1
        // has HighPart -1 and LowPart 0xFFFFFFFF.
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// Handles are opaque pointers to the stand-in's own objects.
struct Win32Window;
// These structs are only declared in this header, so code above it can pass the pointers on but
// cannot look inside or take their size. As each is a type of its own, handing an HMENU to a call
// that wants an HWND fails to compile.
struct Win32Menu;
struct Win32Accel;
struct Win32Dc;
// Bitmaps, brushes, pens, fonts and regions all share this one type. SelectObject's result can
// therefore be stored in an HBITMAP without a cast, but the compiler will not notice a brush
// passed where a bitmap is meant.
struct Win32GdiObject;
struct Win32Module;
struct Win32Key;
struct Win32Cursor;
struct Win32Icon;
using HWND = Win32Window*;
using HMENU = Win32Menu*;
using HACCEL = Win32Accel*;
using HDC = Win32Dc*;
using HGDIOBJ = Win32GdiObject*;
using HBITMAP = Win32GdiObject*;
using HBRUSH = Win32GdiObject*;
using HPEN = Win32GdiObject*;
using HFONT = Win32GdiObject*;
using HRGN = Win32GdiObject*;
using HINSTANCE = Win32Module*;
using HMODULE = Win32Module*;
using HKEY = Win32Key*;
using HCURSOR = Win32Cursor*;
using HICON = Win32Icon*;
using HANDLE = void*;
using HMONITOR = void*;

// Packs a numeric resource id into a string pointer. The cast to WORD comes first and keeps the
// result below 65536, which is what IS_INTRESOURCE looks for; an id of 70000 would wrap to 4464.
// The result is a number, not an address, so it must never be read as text.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
// True when nothing is set above the low 16 bits, so a null pointer passes as id 0. Test this
// before treating a name as a string.
#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)
// Yields an unsigned 16-bit value. A coordinate of -5 packed into an LPARAM comes back as 65531,
// so signed positions need a further cast to SHORT.
#define LOWORD(l) (static_cast<WORD>(static_cast<std::uintptr_t>(l) & 0xFFFF))
// Takes bits 16 to 31; the mask drops whatever a 64-bit argument holds above them.
#define HIWORD(l) (static_cast<WORD>((static_cast<std::uintptr_t>(l) >> 16) & 0xFFFF))
// Puts lo in bits 0 to 15 and hi in bits 16 to 31: MAKELPARAM(10, 20) is 0x0014000A. Both are cut
// to 16 bits first, so a negative lo cannot spill into hi. The step through DWORD means a 64-bit
// LPARAM is filled with zeros above bit 31, even when hi has its top bit set.
#define MAKELPARAM(lo, hi) \
    (static_cast<LPARAM>(  \
        static_cast<DWORD>((static_cast<WORD>(lo)) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16))))
// Red is the lowest byte: RGB(255, 128, 0) is 0x000080FF. That is the reverse of RGBQUAD, which
// begins with blue, so a COLORREF cannot be copied over one as raw bytes. Each part is cut to a
// byte, so 256 becomes 0.
#define RGB(r, g, b)                                                                                 \
    (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))

// Looks at the sign alone, so S_FALSE (1) counts as success. Comparing with S_OK instead would
// treat S_FALSE as a failure.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The codes are written as unsigned literals because they do not fit a signed 32-bit number. The
// cast turns 0x80004005 into -2147467259, and that negative sign is what FAILED tests.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
// Codes of the form 0x8007xxxx carry a Win32 error in their low 16 bits: 0x0057 is 87, the value
// of ERROR_INVALID_PARAMETER below.
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
// The comparison below reads 16 raw bytes. 4 + 2 + 2 + 8 leaves no room for padding, whose
// undefined contents could make equal GUIDs look different.
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using LPGUID = GUID*;
// Compares the object bytes rather than member by member, which is allowed through a pointer to
// unsigned char. It stops at the first difference.
inline bool operator==(const GUID& a, const GUID& b) {
    const BYTE* x = reinterpret_cast<const BYTE*>(&a);
    const BYTE* y = reinterpret_cast<const BYTE*>(&b);
    for (int i = 0; i < 16; ++i)
        if (x[i] != y[i]) return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};
// By the Windows convention right and bottom lie just outside the area, so the width is right -
// left: a left of 10 and a right of 110 make 100 pixels.
struct RECT {
    LONG left, top, right, bottom;
};
using LPRECT = RECT*;

struct MSG {
    HWND hwnd;
    UINT message;
    // Both parameters are as wide as a pointer, because some messages carry an address in them.
    // Storing one in a DWORD or LONG would cut it on a 64-bit build.
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// lParam of WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x, y, cx, cy;
    // SWP_ bits. They say which of the other fields count: with SWP_NOSIZE set, cx and cy are not
    // to be taken as a new size.
    UINT flags;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, std::uintptr_t, DWORD);

// The A in the name marks the byte-string form: lpszMenuName and lpszClassName are char pointers.
// The structure holds just the pointers, so the text has to live at least until RegisterClassA
// returns.
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// fVirt holds the F... bits defined below. With FVIRTKEY set, key is a VK_ code, otherwise a
// character code. Ctrl+F4 is fVirt 0x09 (FVIRTKEY | FCONTROL) with key 0x73, and cmd is the
// command id it stands for.
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

struct OSVERSIONINFOA {
    // By the Windows convention the caller stores sizeof(OSVERSIONINFOA) here before calling
    // GetVersionExA.
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
// Five DWORDs make 20 bytes and the text 128, with no padding between them.
static_assert(sizeof(OSVERSIONINFOA) == 148);

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // The distance in bytes from one row to the next, padding included. Step through rows with
    // this and not with bmWidth times the pixel size, which falls short whenever rows are padded.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    // A pointer, so the structure is 24 bytes on a 32-bit build and 32 on a 64-bit one. Pass
    // sizeof(BITMAP) to GetObjectA, never a fixed number.
    LPVOID bmBits;
};

// Blue comes first, the order of the colour table in a BMP file.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// Red comes first here, unlike RGBQUAD. Converting between the two has to go member by member; a
// memcpy would swap red and blue.
struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

#pragma pack(push, 2)
// The packing of 2 puts bfSize at offset 2, where a BMP file has it. With natural alignment it
// would move to offset 4 and the structure would grow from 14 to 16 bytes, shifting the fields
// that follow.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    // Counted from the start of the file, not from the end of the headers, so a colour table of
    // any length may lie in between.
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

// Follows the 14-byte file header directly in a BMP file.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive for rows stored bottom up, negative for rows stored top down. Take the absolute
    // value before using it as a count.
    LONG biHeight;
    WORD biPlanes;
    // Bits for one pixel. Rows of an uncompressed bitmap are padded to a multiple of four bytes: 5
    // pixels at 24 bits need 15 bytes and take 16.
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for BI_RGB, in which case the size follows from the width, height and bit count.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // 0 stands for the full table at 8 bits or fewer, so an 8-bit bitmap with 0 here has 256
    // entries.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
// The pixel layout comes from colour masks rather than from a fixed order.
constexpr DWORD BI_BITFIELDS = 3;

// ---------------------------------------------------------------------------------------------
// Window messages
// ---------------------------------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
// wParam is one of the SIZE_ values below; lParam carries the client width in its low word and the
// height in its high word.
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// Not meant for a window procedure: it is the message that ends a GetMessageA loop, by making that
// call return 0.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
// On Windows the non-client pair encloses the other two: WM_NCCREATE comes before WM_CREATE and
// WM_NCDESTROY after WM_DESTROY. State tied to a window is best freed at the last of them.
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
// The SYS forms are sent for keys pressed while Alt is down, and for F10. A handler that looks at
// WM_KEYDOWN alone misses these.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
// Bits in the wParam of the mouse messages, so several can be set at once; test them with & and
// not with ==.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
// Message numbers from here up to 0x7FFF are free for a window class's own use.
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Which edge or corner is dragged, in the wParam of WM_SIZING. These are plain values and not
// bits: 3 is the top edge, not left and right together.
constexpr WPARAM WMSZ_LEFT = 1;
constexpr WPARAM WMSZ_RIGHT = 2;
constexpr WPARAM WMSZ_TOP = 3;
constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;

// Windows keeps the low four bits of WM_SYSCOMMAND's wParam for itself, so mask with 0xFFF0 before
// comparing: 0xF012 is still SC_MOVE.
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

// Window and class styles
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr DWORD WS_OVERLAPPED = 0x00000000;
// The top bit of the style. GetWindowLongA returns a signed LONG, so a popup window's style reads
// as negative; cast it to DWORD before working on the bits.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
// WS_BORDER and WS_DLGFRAME together. A plain & is also nonzero for a window with just a border,
// so a test for a caption has to compare the masked value with WS_CAPTION.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Negative indices name the built-in window values; on Windows, indices from 0 up address the
// extra bytes asked for in cbWndExtra.
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GCL_HICON = -14;
constexpr int GCL_HCURSOR = -12;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// The SWP_NO bits switch things off. Flags of 0 therefore ask for a move, a resize, a new place in
// the stacking order and activation, all at once.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Zero, so it cannot be tested with &; look for PM_REMOVE instead.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CYMENU = 15;

constexpr int BITSPIXEL = 12;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;

// Message boxes
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
// Shares its value with MB_ICONERROR, as MB_ICONWARNING does with MB_ICONEXCLAMATION. A switch
// that lists both names of a pair does not compile.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
// The buttons are one number in the low four bits, not separate flags. MB_YESNO | MB_ICONQUESTION
// is 0x24: this mask gives 0x04 and MB_ICONMASK gives 0x20.
constexpr UINT MB_TYPEMASK = 0x0000000F;  // the buttons
constexpr UINT MB_ICONMASK = 0x000000F0;  // the icon
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Menus
constexpr UINT MF_STRING = 0x0000;
// Enabled, unchecked, by command and string are all 0: each is the absence of another bit, such as
// MF_GRAYED or MF_CHECKED, and has to be tested that way.
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
// Chooses how an item number is read. Without this bit it is a command id; with it, a position
// counted from 0.
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

// Accelerators
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

// Virtual keys
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
// The Alt key.
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
// The function keys are consecutive, so key n is VK_F1 + n - 1; F12 is 0x70 + 11 = 0x7B.
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;

// GDI
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_UPDATENOW = 0x0100;

// Images and resources
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
// An id in pointer form, not a name; it is the number 32512 and has no text behind it.
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Registry
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))
// The root keys are fixed numbers dressed as handles. They point at no Win32Key object, so
// whatever takes an HKEY must recognise them before following the pointer.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
// Already contains the KEY_QUERY_VALUE bit.
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;
constexpr LONG ERROR_SUCCESS = 0;
// The codes in this group are LONG, the type the registry calls return directly. The file error
// codes further down are DWORD, the type of GetLastError.
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_MORE_DATA = 234;

// Versions
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// ---------------------------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------------------------

// Entry point the application shell defines; our main() builds the command line and calls it.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

// Windows and classes
ATOM RegisterClassA(const WNDCLASSA* wc);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR text, int max);
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
DWORD SetClassLongA(HWND window, int index, LONG value);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL IsIconic(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL RedrawWindow(HWND window, const RECT* update, HRGN region, UINT flags);
HWND GetActiveWindow();
HWND SetFocus(HWND window);

// Messages
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Timers
std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, std::uintptr_t id);

// Keyboard
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// Cursor
int ShowCursor(BOOL show);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* rect);

// Icons, bitmaps and resources
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HMODULE GetModuleHandleA(LPCSTR name);
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
int GetObjectA(HGDIOBJ object, int size, LPVOID out);
BOOL DeleteObject(HGDIOBJ object);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// object or the DC.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours);

// Menus
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
// idOrPopup is as wide as a pointer because with MF_POPUP it carries an HMENU cast to an integer;
// otherwise it is the command id.
BOOL AppendMenuA(HMENU menu, UINT flags, std::uintptr_t idOrPopup, LPCSTR text);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DrawMenuBar(HWND window);
int GetMenuItemCount(HMENU menu);
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int max, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuItemID(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);

// Accelerators
HACCEL CreateAcceleratorTableA(ACCEL* entries, int count);
int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// A nonzero result means the key was turned into a command. The message loop should then skip
// TranslateMessage and DispatchMessageA, or the key would act twice.
int TranslateAcceleratorA(HWND window, HACCEL table, MSG* msg);

// Message boxes and sounds
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL MessageBeep(UINT type);

// GDI painting
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
// Pairs with GetDC and GetWindowDC; a DC made by CreateCompatibleDC goes to DeleteDC instead.
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);
HGDIOBJ GetStockObject(int index);
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF colour);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);

// System
int GetSystemMetrics(int index);
BOOL GetVersionExA(OSVERSIONINFOA* info);
void OutputDebugStringA(LPCSTR text);
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
DWORD GetLastError();
void SetLastError(DWORD error);
DWORD GetCurrentProcessId();

// Registry (read only)
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD access, HKEY* result);
LONG RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegCloseKey(HKEY key);

// Files, with Windows-style paths (backslashes; components matched without regard to case)
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001u;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002u;
// The dispositions are values from 1 to 5, not bits, and exactly one is passed: 3 is
// OPEN_EXISTING, not CREATE_NEW with CREATE_ALWAYS.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
// The same bit as GENERIC_READ, but for the flags argument of CreateFileA. Both arguments are
// DWORDs, so the compiler cannot tell when they are swapped.
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001u;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008u;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
// All bits set, and so not null: a check such as if (!file) lets a failed CreateFileA through.
// Compare with this value.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
// Declared but given no members here, so callers can name the pointer type and pass null, but
// cannot create one.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// CREATE_NEW never opens (nor follows a link at) an existing name; FILE_FLAG_WRITE_THROUGH makes every write
// reach the disk before it returns. The security attributes, the template and overlapped writes are not
// supported (they must be none).
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written, LPOVERLAPPED overlapped);
BOOL FlushFileBuffers(HANDLE file);
// HANDLE is void*, so any object pointer, an HWND included, converts to it without a warning. The
// compiler gives no help in choosing the right closing call.
BOOL CloseHandle(HANDLE object);
// Renames a file. Without MOVEFILE_REPLACE_EXISTING an existing name is never replaced (ERROR_ALREADY_EXISTS);
// with it the name's entry is replaced in one step, and a link at the name is replaced, never followed.
// MOVEFILE_WRITE_THROUGH returns only once the new name is on the disk.
BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags);
BOOL DeleteFileA(LPCSTR path);
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

// ---------------------------------------------------------------------------------------------
// Stand-in extras: not Windows calls, but what our own main, tests and tools need of the stand-in.
// ---------------------------------------------------------------------------------------------
#include <cstdio>
#include <string>

namespace win32host {
// Turns a Windows-style path into a host path: backslashes become '/', a drive prefix "C:" is
// dropped, and each component that does not exist as written is matched without regard to case.
std::string HostPath(const char* windowsPath);
// fopen on a Windows-style path. Mode "wbx" creates exclusively (fails when the file exists).
std::FILE* OpenFile(const char* windowsPath, const char* mode);
// Tests capture the debugger output; the hook sees every OutputDebugStringA text, whole.
using DebugOutputHook = void (*)(const char* text, void* context);
// The hook is a plain function pointer and cannot capture anything, so its state travels through
// context. Whatever context points at has to live as long as the hook is set.
void SetDebugOutputHook(DebugOutputHook hook, void* context);
// Quiet debugger output on standard error (tests that only want the hook).
void SetDebugOutputEcho(bool echo);
// Asks the main loop to close the program as the system Close command does (SIGINT, SIGTERM).
void RequestClose();
// Clears every window, class, timer, menu, key state and queued message (between tests).
void ResetForTests();
}  // namespace win32host

namespace win32host {
// Embedded resources (the build embeds resources/ and registers them before WinMain runs).
constexpr int kResourceBitmap = 2;  // a named bitmap: the bytes of a BMP file
// The data is a BMP file here as well, not the icon format Windows uses.
constexpr int kResourceIcon = 3;    // an icon: the bytes of a BMP file
void RegisterResource(int type, const char* nameOrNull, int id, const unsigned char* data, std::size_t size);
// Why the last LoadImageA call found its bitmap but could not read it (the BMP decoder's one-line reason,
// e.g. "row too long (70000 pixels)"); empty when that call read its bitmap or found nothing to read.
std::string LastImageLoadError();
}  // namespace win32host
