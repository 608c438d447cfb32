// The window presenter on SDL2: shows the view (menu bar and client area, or the whole desktop in full
// screen) in a real window and hands the window's input to sdl_events.cpp. Without SDL2 support built in
// (TORLITH_HAVE_SDL2 undefined) every entry point reports "no window", and the program stays headless.
#include "platform/host/presenter_window.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/sdl_presenter_state.h"

#ifdef TORLITH_HAVE_SDL2
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/host/desktop.h"
#endif

namespace host {

namespace {
// Starts true so that the first refresh paints. It is atomic so that threads other than the
// pumping one may mark a change.
std::atomic<bool> pictureChanged{true};
// Until AllowWindowPresenter sets this, WindowPresenterWanted says no whatever the environment
// holds.
bool allowed = false;

// A variable that is set but empty counts as no display.
[[maybe_unused]] bool DisplayNamed() {  // unused by the stubs
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}
}  // namespace

// Relaxed order is enough for a bare "repaint" flag, but it does not order the marking thread's
// other writes for the reader.
void MarkWindowPictureChanged() { pictureChanged.store(true, std::memory_order_relaxed); }
void AllowWindowPresenter() { allowed = true; }

#ifndef TORLITH_HAVE_SDL2

bool WindowPresenterWanted() { return false; }
bool WindowPresenterActive() { return false; }
void PumpWindowPresenter(const WindowView&, std::vector<WindowEvent>&) {}
void CloseWindowPresenter() {}
bool QueryDisplay(DisplayFacts&) { return false; }

#else

namespace sdl {
// The one state shared by the pump, the event translation and the message boxes, built on the
// first call.
Presenter& P() {
    static Presenter presenter;
    return presenter;
}

// SDL can start its "offscreen" and "dummy" drivers with no display at all, so a successful
// InitVideo does not prove that a window would be seen. Before video is initialised the driver is
// null and the answer is no.
bool RealVideoDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// SDL counts these initialisations, so each success needs one SDL_QuitSubSystem. The hint has to
// be set before SDL starts, as that is when SDL would install its handlers.
bool InitVideo() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the program handles its own signals
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    DropLateWakeupErrors();
    return true;
}

// Presents the existing texture again without reading the desktop, so an uncovered main window can
// be redrawn while a dialog holds the program. Before the first Refresh there is no texture and
// nothing happens.
void ShowLastPicture() {
    Presenter& p = P();
    if (!p.renderer || !p.texture) return;
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
    SDL_RenderPresent(p.renderer);
}
}  // namespace sdl

namespace {

using sdl::InitVideo;
using sdl::P;
using sdl::Presenter;
using sdl::RealVideoDriver;

constexpr std::int64_t kRepaintNs = 50'000'000;  // what GDI paints while no frame comes shows within 50 ms
constexpr int kIconicWaitMs = 10;

// The steady clock does not jump when the system time is set, so the repaint interval holds.
std::int64_t Now() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Releases in order of dependence: the texture belongs to the renderer, and the renderer draws
// into the window. The cleared pointers and `open` make a second call harmless, and `tried` stays
// set, so the pump does not open a window again.
void Shutdown() {
    Presenter& p = P();
    if (p.texture) SDL_DestroyTexture(p.texture);
    if (p.renderer) SDL_DestroyRenderer(p.renderer);
    if (p.window) SDL_DestroyWindow(p.window);
    p.texture = nullptr;
    p.renderer = nullptr;
    p.window = nullptr;
    if (p.open) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    p.open = false;
}

bool Open(int width, int height, const WindowView& view) {
    Presenter& p = P();
    // Set before anything can fail: there is one attempt, and after a failure the program stays
    // headless. ShowWindowMessageBox reads it too and then shows no box of its own.
    p.tried = true;
    if (!InitVideo()) {
        std::fprintf(stderr, "No window (%s): running headless\n", SDL_GetError());
        return false;
    }
    // Must come before the driver check, because Shutdown gives the video subsystem back only when
    // `open` is set.
    p.open = true;
    if (!RealVideoDriver()) {
        std::fprintf(stderr, "No window (the display cannot be reached): running headless\n");
        Shutdown();
        return false;
    }
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (view.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // Follow compares later views with this requested size, not with the window's actual one.
    p.requestedWidth = width;
    p.requestedHeight = height;
    p.window =
        SDL_CreateWindow(view.caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (p.window) p.renderer = SDL_CreateRenderer(p.window, -1, 0);
    if (!p.window || !p.renderer) {
        std::fprintf(stderr, "No window (%s): running headless\n", SDL_GetError());
        Shutdown();
        return false;
    }
    p.caption = view.caption;
    return true;
}

// The display mode of exactly this size, if the display has one.
bool ExactMode(int width, int height, SDL_DisplayMode& mode) {
    const int display = SDL_GetWindowDisplayIndex(P().window);
    const int count = SDL_GetNumDisplayModes(display < 0 ? 0 : display);
    // `mode` is overwritten by each candidate, so it means something to the caller only when the
    // result is true.
    for (int i = 0; i < count; ++i)
        if (SDL_GetDisplayMode(display < 0 ? 0 : display, i, &mode) == 0 && mode.w == width && mode.h == height)
            return true;
    return false;
}

// Also runs when the picture's size changes while already in full screen.
void EnterFullScreen(int width, int height) {
    Presenter& p = P();
    // Only the first entry picks the method and saves the position. On a later size change the
    // window already covers the display, and saving again would lose the place to return to.
    if (!p.fullScreen) {
        p.selfCovered = !sdl::WindowManagerTakesFullScreen(p.window);
        if (p.selfCovered) SDL_GetWindowPosition(p.window, &p.windowedX, &p.windowedY);
    }
    p.fullScreen = true;
    p.fullWidth = width;
    p.fullHeight = height;
    SDL_DisplayMode mode{};
    // Starts as the picture's own size, so if the bounds query fails no mode switch is tried and
    // no scaling is reported.
    SDL_Rect bounds{0, 0, width, height};
    const int display = SDL_GetWindowDisplayIndex(p.window);
    SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds);
    if (p.selfCovered) {
        // No window manager: a borderless window covers the display, which keeps its mode (there is no one to
        // switch it back should the program end).
        p.modeSwitched = false;
        SDL_SetWindowBordered(p.window, SDL_FALSE);
        SDL_SetWindowResizable(p.window, SDL_FALSE);
        SDL_SetWindowPosition(p.window, bounds.x, bounds.y);
        SDL_SetWindowSize(p.window, bounds.w, bounds.h);
    } else {
        // The window manager takes the frame away, covers the display and puts the window back where it was
        // afterwards. A display mode of the picture's own size is switched to when the display has one.
        p.modeSwitched = (width != bounds.w || height != bounds.h) && ExactMode(width, height, mode) &&
                         SDL_SetWindowDisplayMode(p.window, &mode) == 0 &&
                         SDL_SetWindowFullscreen(p.window, SDL_WINDOW_FULLSCREEN) == 0;
        // Reached when the sizes already match, no exact mode exists or a step of the switch
        // failed. The desktop variant covers the display without changing its mode.
        if (!p.modeSwitched && SDL_SetWindowFullscreen(p.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            std::fprintf(stderr, "Full screen was refused (%s)\n", SDL_GetError());
    }
    SDL_RaiseWindow(p.window);
    // Otherwise the picture is scaled to the display with its aspect kept.
    if (!p.modeSwitched && (width != bounds.w || height != bounds.h))
        std::fprintf(stderr, "Full screen %dx%d shown scaled on the %dx%d display\n", width, height, bounds.w,
                     bounds.h);
    // From here SDL scales and centres the drawing itself. A 640x480 picture on a 1920x1080 output
    // is scaled by 2.25 to 1440x1080, with 240 black pixels on each side.
    SDL_RenderSetLogicalSize(p.renderer, width, height);
    MarkWindowPictureChanged();
}

void LeaveFullScreen(const WindowView& view, int width, int height) {
    Presenter& p = P();
    // `selfCovered` says which way full screen was entered, so it is cleared only after the
    // position has been restored below.
    if (p.selfCovered)
        SDL_SetWindowBordered(p.window, SDL_TRUE);
    else
        SDL_SetWindowFullscreen(p.window, 0);
    p.fullScreen = false;
    p.modeSwitched = false;
    // A logical size of 0 x 0 turns SDL's scaling off again.
    SDL_RenderSetLogicalSize(p.renderer, 0, 0);
    SDL_SetWindowResizable(p.window, view.resizable ? SDL_TRUE : SDL_FALSE);
    p.requestedWidth = width;
    p.requestedHeight = height;
    SDL_SetWindowSize(p.window, width, height);
    if (p.selfCovered) SDL_SetWindowPosition(p.window, p.windowedX, p.windowedY);
    p.selfCovered = false;
    MarkWindowPictureChanged();
}

// Brings the window in line with the view: full screen or not, size, caption, cursor.
void Follow(const WindowView& view, int width, int height) {
    Presenter& p = P();
    // Refresh takes this as the first row of the picture, so it is set before any painting; full
    // screen has no bar.
    p.barHeight = view.fullScreen ? 0 : view.barHeight;
    if (view.fullScreen) {
        // A new size within full screen enters again, to choose the mode and the scaling afresh.
        if (!p.fullScreen || p.fullWidth != width || p.fullHeight != height) EnterFullScreen(width, height);
    } else if (p.fullScreen) {
        LeaveFullScreen(view, width, height);
    } else if (width != p.requestedWidth || height != p.requestedHeight) {
        p.requestedWidth = width;
        p.requestedHeight = height;
        SDL_SetWindowSize(p.window, width, height);
        MarkWindowPictureChanged();
    }
    // Left alone in full screen, where a window covering the display by itself was made fixed in
    // size.
    if (!p.fullScreen) SDL_SetWindowResizable(p.window, view.resizable ? SDL_TRUE : SDL_FALSE);
    // The icon is compared by address, so an unchanged one costs nothing per pump. A view without
    // an icon leaves the window's last one in place.
    if (view.icon != p.icon && view.icon && view.iconWidth > 0 && view.iconHeight > 0) {
        // The surface borrows the view's pixels instead of copying them; freeing it leaves them
        // alone.
        SDL_Surface* icon =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(view.icon), view.iconWidth, view.iconHeight,
                                               32, view.iconWidth * 4, SDL_PIXELFORMAT_ARGB8888);
        if (icon) {
            SDL_SetWindowIcon(p.window, icon);  // (SDL copies the picture)
            SDL_FreeSurface(icon);
        }
    }
    p.icon = view.icon;
    if (view.cursorVisible != p.cursorVisible) {
        p.cursorVisible = view.cursorVisible;
        SDL_ShowCursor(view.cursorVisible ? SDL_ENABLE : SDL_DISABLE);
    }
}

// Converts the desktop picture under `picture` into XRGB8888 rows starting at row `top`.
void Convert(const RECT& picture, int width, int top, int rows) {
    Presenter& p = P();
    const Desktop& d = Desktop::Instance();
    // Needs `pixels` already sized by Refresh. With a bar of 20 rows and a width of 640, the first
    // picture row starts at index 20 * 640 = 12800.
    for (int y = 0; y < rows; ++y)
        d.ReadRow(picture.left, picture.top + y, width,
                  p.pixels.data() + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(width));
}

void Refresh(const WindowView& view, int width, int pictureHeight) {
    Presenter& p = P();
    const int top = p.barHeight;
    const int height = top + pictureHeight;
    // The texture holds bar and picture together and is remade only when their size changes. If
    // creation fails the null pointer makes the next refresh try again.
    if (!p.texture || p.textureWidth != width || p.textureHeight != height) {
        if (p.texture) SDL_DestroyTexture(p.texture);
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        p.textureWidth = width;
        p.textureHeight = height;
        if (!p.texture) return;
    }
    // Whole-number scales keep sharp pixels; any other scale is smoothed so rows and columns stay even.
    int outWidth = width, outHeight = height;
    // If this fails the sizes set above remain, and the scale is 1.
    SDL_GetRendererOutputSize(p.renderer, &outWidth, &outHeight);
    // The tighter direction decides: 640x480 in 1920x1080 gives min(3, 2.25) = 2.25, which is
    // smoothed, while 1280x960 gives 2, which stays sharp.
    const double scale = std::min(static_cast<double>(outWidth) / width, static_cast<double>(outHeight) / height);
    const bool whole = std::abs(scale - std::round(scale)) < 1e-6;
    SDL_SetTextureScaleMode(p.texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // Zeroing every pixel leaves the bar's rows black, as Convert fills only those below them.
    p.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    Convert(view.picture, width, top, pictureHeight);
    // Runs after Convert, so what it draws lies over the desktop picture and is not overwritten.
    if (view.paintOverlay) view.paintOverlay(p.pixels.data(), width, height);
    SDL_UpdateTexture(p.texture, nullptr, p.pixels.data(), width * 4);
    // Black also fills the borders that scaling leaves beside the picture.
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
    SDL_RenderPresent(p.renderer);
}

}  // namespace

// "headless" and "window" decide outright, the latter even with no display named. Any other value,
// or none, leaves it to the display variables.
bool WindowPresenterWanted() {
    if (!allowed) return false;
    const char* choice = std::getenv("TORLITH_PRESENTER");
    if (choice && std::strcmp(choice, "headless") == 0) return false;
    if (choice && std::strcmp(choice, "window") == 0) return true;
    return DisplayNamed();
}

bool WindowPresenterActive() { return P().window != nullptr; }

// One turn of the presenter: open the window on first use, bring it in line with the view, hand
// over its input, then repaint if something changed or the last refresh is too old.
void PumpWindowPresenter(const WindowView& view, std::vector<WindowEvent>& events) {
    Presenter& p = P();
    const int width = static_cast<int>(view.picture.right - view.picture.left);
    const int pictureHeight = static_cast<int>(view.picture.bottom - view.picture.top);
    const int barHeight = view.fullScreen ? 0 : view.barHeight;
    if (!p.tried) {
        // Returning without setting `tried` puts the opening off until a view has something to
        // show.
        if (view.iconic || width <= 0 || pictureHeight <= 0) return;
        if (!WindowPresenterWanted() || !Open(width, barHeight + pictureHeight, view)) {
            // Open sets this itself, but it is not reached when no window is wanted; setting it
            // here settles that case for good too.
            p.tried = true;
            return;
        }
        MarkWindowPictureChanged();
    }
    if (!p.window) return;
    if (view.iconic) {
        // `iconic` remembers the last request, so each change asks the window system once instead
        // of on every pump.
        if (!p.iconic) SDL_MinimizeWindow(p.window);
        p.iconic = true;
    } else if (p.iconic) {
        SDL_RestoreWindow(p.window);
        p.iconic = false;
    }
    // The title follows even while minimised (a task bar shows it; its frame rate goes when frames stop).
    if (view.caption != p.caption) {
        SDL_SetWindowTitle(p.window, view.caption.c_str());
        p.caption = view.caption;
    }
    if (!view.iconic && width > 0 && pictureHeight > 0) Follow(view, width, barHeight + pictureHeight);
    // Events held back while a dialog waited are older than those still in SDL's queue, so they go
    // first.
    events.insert(events.end(), p.pending.begin(), p.pending.end());
    p.pending.clear();
    SDL_Event e;
    // Minimised, nothing is shown: the program's loop waits a little for the user instead of spinning.
    if (view.iconic && SDL_WaitEventTimeout(&e, kIconicWaitMs)) sdl::Translate(e, events);
    while (SDL_PollEvent(&e)) sdl::Translate(e, events);
    // Input has been collected by now, so a minimised window still reports it. The change flag is
    // not yet consumed, so a mark made meanwhile causes a repaint after restoring.
    if (view.iconic || width <= 0 || pictureHeight <= 0) return;
    const std::int64_t now = Now();
    // The flag is cleared before painting, so a mark arriving during Refresh is kept for the next
    // pump. The exchange stands first in the "or" so that it runs even when the overlay has
    // changed.
    const bool changed = pictureChanged.exchange(false, std::memory_order_relaxed) || view.overlayChanged;
    // With pumps 16 ms apart, an unmarked picture is repainted on the fourth, at 64 ms.
    if (changed || now - p.lastRefreshNs >= kRepaintNs) {
        p.lastRefreshNs = now;
        Refresh(view, width, pictureHeight);
    }
}

void CloseWindowPresenter() { Shutdown(); }

// Brings video up just for the question and gives it back at the end, so it works before any
// window exists. When the result is false `facts` is left as it was.
bool QueryDisplay(DisplayFacts& facts) {
    if (!WindowPresenterWanted() || !InitVideo()) return false;
    bool ok = false;
    SDL_DisplayMode desktop{};
    if (RealVideoDriver() && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        ok = true;
        facts = DisplayFacts{};
        facts.width = static_cast<DWORD>(desktop.w);
        facts.height = static_cast<DWORD>(desktop.h);
        // Two bytes per pixel count as 16 bits; every other format is reported as 32.
        facts.bitsPerPixel = SDL_BYTESPERPIXEL(desktop.format) == 2 ? 16 : 32;
        facts.refreshRate = desktop.refresh_rate > 0 ? static_cast<DWORD>(desktop.refresh_rate) : 0;
        const int count = SDL_GetNumDisplayModes(0);
        // SDL lists modes that differ only in refresh rate or pixel format separately, so a size
        // can appear more than once.
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
                facts.sizes.emplace_back(static_cast<DWORD>(mode.w), static_cast<DWORD>(mode.h));
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

#endif

}  // namespace host
