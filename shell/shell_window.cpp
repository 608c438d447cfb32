// The desktop and window records and every change of them: what start-up, the declaration, the command
// line, the checks and the window's own messages do to the window has a name and one home here.
#include "shell/shell_window.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr DWORD kDefaultWindowWidth = 640, kDefaultWindowHeight = 480;
constexpr DWORD kMaxWindowWidth = 1024, kMaxWindowHeight = 768;
constexpr DWORD kMinWindowSide = 128;
constexpr DWORD kMediumDesktopWidth = 800, kMediumWindowWidth = 512, kMediumWindowHeight = 384;
constexpr DWORD kSmallDesktopWidth = 640, kSmallWindowWidth = 320, kSmallWindowHeight = 240;
constexpr DWORD kLowestClientTop = 38;  // the client area starts below a caption and a menu bar
}  // namespace

GdiDesktop d3dfeDesktop;
ShellWindow d3dfeWindow;

void D3DFEDesktopLoaded() { d3dfeDesktop = {}; }

void D3DFEDesktopChanged(DWORD width, DWORD height, DWORD depth) { d3dfeDesktop = GdiDesktop{width, height, depth}; }

void D3DFEWindowLoaded() { d3dfeWindow = {}; }

void D3DFEWindowDefaults() {
    ShellWindow& w = d3dfeWindow;
    w.style = 0;
    w.width = kDefaultWindowWidth;
    w.height = kDefaultWindowHeight;
    w.maxWidth = kMaxWindowWidth;
    w.maxHeight = kMaxWindowHeight;
    w.minWidth = w.minHeight = kMinWindowSide;
    w.geometrySet = false;
}

void D3DFEWindowOfInstances(HINSTANCE instance, HINSTANCE previousInstance) {
    d3dfeWindow.instance = instance;
    d3dfeWindow.previousInstance = previousInstance;
}

void D3DFEWindowClassRegistered(const WNDCLASSA& windowClass) { d3dfeWindow.windowClass = windowClass; }

void D3DFEWindowStyled(DWORD style) { d3dfeWindow.style = style; }

void D3DFEWindowFitToDesktop() {
    ShellWindow& w = d3dfeWindow;
    const GdiDesktop& desktop = d3dfeDesktop;
    if (w.maxWidth > desktop.width) w.maxWidth = desktop.width;
    if (w.maxHeight > desktop.height) w.maxHeight = desktop.height;
    if (desktop.width < kMediumDesktopWidth) {
        w.width = kMediumWindowWidth;
        w.height = kMediumWindowHeight;
    }
    if (desktop.width < kSmallDesktopWidth) {
        w.width = kSmallWindowWidth;
        w.height = kSmallWindowHeight;
    }
    if (w.width > w.maxWidth) w.width = w.maxWidth;
    if (w.height > w.maxHeight) w.height = w.maxHeight;
}

void D3DFEWindowCreated(HWND handle) { d3dfeWindow.handle = handle; }

void D3DFEWindowAskedFor(std::optional<DWORD> width, std::optional<DWORD> height) {
    if (width) d3dfeWindow.width = *width;
    if (height) d3dfeWindow.height = *height;
    d3dfeWindow.geometrySet = true;
}

void D3DFEWindowFixedSize() { d3dfeWindow.style &= ~WS_THICKFRAME; }

void D3DFEComputeWindowRect() {
    ShellWindow& w = d3dfeWindow;
    // Signed: a window larger than the desktop goes to its left edge (and the client top to the lowest) instead
    // of wrapping round to the far end of the coordinate space.
    const std::int64_t left = std::max<std::int64_t>((std::int64_t{d3dfeDesktop.width} - w.width) / 2, 0);
    const std::int64_t top =
        std::max<std::int64_t>((std::int64_t{d3dfeDesktop.height} - w.height) / 2, kLowestClientTop);
    w.clientLeft = static_cast<DWORD>(left);
    w.clientTop = static_cast<DWORD>(top);
    // A client size from the command line may be any number until the checks lower it to the screen; the
    // rectangle holds ints, so it is cut at a size far beyond any desktop.
    constexpr std::int64_t kLargestClient = 65536;
    const std::int64_t width = std::min<std::int64_t>(w.width, kLargestClient);
    const std::int64_t height = std::min<std::int64_t>(w.height, kLargestClient);
    RECT r;
    SetRect(&r, static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width - 1),
            static_cast<int>(top + height - 1));
    AdjustWindowRect(&r, w.style, TRUE);
    w.x = r.left;
    w.y = r.top;
    w.outerWidth = r.right - r.left + 1;
    w.outerHeight = r.bottom - r.top + 1;
    w.frameExtraWidth = w.outerWidth - static_cast<int>(width);
    w.frameExtraHeight = w.outerHeight - static_cast<int>(height);
}

void D3DFEWindowResized(DWORD width, DWORD height) {
    d3dfeWindow.width = width;
    d3dfeWindow.height = height;
    D3DFEComputeWindowRect();
}

void D3DFEWindowSized(DWORD width, DWORD height, const RECT& outer) {
    ShellWindow& w = d3dfeWindow;
    w.width = width;
    w.height = height;
    w.x = outer.left;
    w.y = outer.top;
    w.outerWidth = outer.right - outer.left;
    w.outerHeight = outer.bottom - outer.top;
}

void D3DFEWindowMoved(int x, int y) {
    d3dfeWindow.x = x;
    d3dfeWindow.y = y;
}

void D3DFEWindowDraggedFrom(DWORD left, DWORD top) {
    d3dfeWindow.clientLeft = left;
    d3dfeWindow.clientTop = top;
}
