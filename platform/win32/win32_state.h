// Internal state of the Win32 stand-in, shared by its files (never included above platform/win32).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/bmp_decoder.h"
#include "platform/api/win32.h"

struct Win32Window {
    std::string className;
    WNDPROC proc = nullptr;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};         // window rectangle in screen coordinates (right and bottom exclusive)
    RECT insets{};       // frame widths around the client area, as of the last placement
    RECT restoreRect{};  // where a minimised window returns to
    HMENU menu = nullptr;
    bool menuBar = false;  // the frame has room for a menu bar (kept when the menu itself is destroyed)
    bool visible = false;
    bool iconic = false;
    bool invalid = false;  // needs WM_PAINT
    bool destroying = false;
};

struct MenuItem {
    UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
    UINT id = 0;
    HMENU popup = nullptr;
    std::string text;
};

struct Win32Menu {
    bool popup = false;
    std::vector<MenuItem> items;
};

struct Win32Accel {
    std::vector<ACCEL> entries;
};

struct Win32Cursor {
    int id = 0;
};

struct Win32Icon {
    int id = 0;
};

struct Win32Module {
    int unused = 0;
};

enum class GdiKind { Pen, Brush, Font, Bitmap };

struct Win32GdiObject {
    GdiKind kind = GdiKind::Pen;
    bool stock = false;
    bool null = false;  // NULL_PEN, NULL_BRUSH
    COLORREF colour = 0;
    win32host::DecodedBitmap bitmap;  // GdiKind::Bitmap
};

enum class DcKind { Client, Window, Screen, Memory };

struct Win32Dc {
    DcKind kind = DcKind::Screen;
    HWND window = nullptr;
    LONG originX = 0, originY = 0;  // where (0, 0) of this DC lies on the desktop
    RECT clip{};                    // in desktop coordinates
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr;
    int bkMode = OPAQUE;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
};

struct Win32Key {
    std::string path;  // under HKEY_LOCAL_MACHINE, without leading or trailing backslashes
};

namespace win32host::detail {

struct WindowClass {
    WNDCLASSA wc{};
    std::string name;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
};

struct Timer {
    HWND window = nullptr;
    std::uintptr_t id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    std::int64_t dueNs = 0;
};

struct State {
    std::map<std::string, WindowClass> classes;         // by lower-case name
    std::vector<std::unique_ptr<Win32Window>> windows;  // live windows, in creation order
    std::deque<MSG> posted;
    bool quitPending = false;
    int quitCode = 0;
    bool quitPosted = false;  // PostQuitMessage was called: the program's loop was told to end
    int errorBoxes = 0;       // message boxes shown with MB_ICONERROR
    std::vector<Timer> timers;
    std::uintptr_t nextTimerId = 1;
    std::vector<std::unique_ptr<Win32Menu>> menus;
    std::vector<std::unique_ptr<Win32Accel>> accelerators;
    std::vector<std::unique_ptr<Win32GdiObject>> gdiObjects;
    std::vector<std::unique_ptr<Win32Dc>> dcs;
    std::vector<std::unique_ptr<Win32Key>> keys;
    BYTE keyState[256] = {};
    int cursorCount = 0;
    HCURSOR cursor = nullptr;
    bool cursorClipped = false;
    RECT cursorClip{};
    HWND focus = nullptr;
};

State& S();

// Handle checks: the object when the handle names a live one, else nullptr.
Win32Window* LiveWindow(HWND window);
Win32Menu* LiveMenu(HMENU menu);
Win32GdiObject* LiveGdiObject(HGDIOBJ object);
Win32Dc* LiveDc(HDC dc);

std::int64_t NowNs();  // monotonic

// Window geometry.
RECT FrameInsets(DWORD style, bool menuBar);
RECT ClientRectOnScreen(const Win32Window& w);
// Moves and/or sizes a window as SetWindowPos does, sending its messages.
// `iconic`: 1 minimises, 0 restores, -1 leaves the state (applied between the before and after pictures).
void PlaceWindow(HWND window, RECT rect, UINT flags, int iconic = -1);
void DestroyMenusOf(HWND window);
// The user drags the window's border until its client area is width x height: WM_ENTERSIZEMOVE, WM_SIZING
// (which may change the proposal), the placement, WM_EXITSIZEMOVE.
void SizeClientByUser(HWND window, LONG width, LONG height);

// Key state is updated as key messages leave the queue.
void NoteKeyMessage(const MSG& msg);

// The input script, driven by the message queue.
void ScriptBeforePoll();
void ScriptAfterPoll(bool gotMessage);
bool ScriptActive();

// The window presenter, pumped from the message polls (nothing happens until the entry point enables it).
void PumpWindow();
// Forgets the menu loop and the mouse buttons held (tests start afresh).
void ResetWindowInput();

// The font of the stand-in's GDI text.
constexpr int kGlyphWidth = 12;
constexpr int kGlyphHeight = 20;
// Draws one character cell at (x, y) on the desktop in the given colour, clipped to `clip`.
void DrawGlyph(unsigned char c, LONG x, LONG y, COLORREF colour, const RECT& clip);
// Fills a desktop rectangle (right and bottom exclusive), clipped to `clip`.
void FillDesktop(RECT r, COLORREF colour, const RECT& clip);

// The icon or cursor handed out earlier whose handle's low 32 bits are `value` (SetClassLongA).
HICON IconByLong(LONG value);
HCURSOR CursorByLong(LONG value);
// The picture of an icon the program loaded from its resources, as 0xAARRGGBB rows from the top; false for the
// system's own icons and pictures it cannot read.
bool IconPicture(HICON icon, std::vector<std::uint32_t>& pixels, int& width, int& height);
// The same from the bytes of the icon's BMP file.
bool IconPixels(const std::uint8_t* data, std::size_t size, std::vector<std::uint32_t>& pixels, int& width,
                int& height);
// The class of a window (its icon and cursor), or nullptr.
WindowClass* ClassOf(const Win32Window& w);

void ResetGdi();
void ResetResourcesState();

}  // namespace win32host::detail
