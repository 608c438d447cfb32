// The window presenter on SDL2: shows the main window's client area of the desktop picture in a real window
// and turns the window's keyboard, focus and close events into window events. Without SDL2 support built in
// (TORLITH_HAVE_SDL2 undefined) every entry point reports "no window", and the program stays headless.
#include "platform/host/presenter_window.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef TORLITH_HAVE_SDL2
#include <SDL.h>

#include <chrono>
#include <cstdint>

#include "platform/host/desktop.h"
#endif

namespace host {

namespace {
std::atomic<bool> pictureChanged{true};

bool DisplayNamed() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}
}  // namespace

void MarkWindowPictureChanged() { pictureChanged.store(true, std::memory_order_relaxed); }

#ifndef TORLITH_HAVE_SDL2

bool WindowPresenterWanted() { return false; }
bool WindowPresenterActive() { return false; }
void PumpWindowPresenter(const RECT&, const std::string&, std::vector<WindowEvent>&) {}
void CloseWindowPresenter() {}
int ShowWindowMessageBox(const char*, const char*, UINT) { return 0; }

#else

namespace {

constexpr std::int64_t kRepaintNs = 50'000'000;  // what GDI paints while no frame comes shows within 50 ms

struct Presenter {
    bool tried = false;   // the window was tried once: success or the fallback is final
    bool open = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    std::vector<std::uint32_t> pixels;  // XRGB8888 staging of the client area
    std::string caption;
    std::int64_t lastRefreshNs = 0;
};

Presenter& P() {
    static Presenter presenter;
    return presenter;
}

std::int64_t Now() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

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

bool Open(int width, int height, const std::string& caption) {
    Presenter& p = P();
    p.tried = true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the program handles its own signals
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "No window (%s): running headless\n", SDL_GetError());
        return false;
    }
    p.open = true;
    // SDL falls back to drivers that show nothing when the display cannot be reached.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        std::fprintf(stderr, "No window (the display cannot be reached): running headless\n");
        Shutdown();
        return false;
    }
    p.window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                SDL_WINDOW_SHOWN);
    if (p.window) p.renderer = SDL_CreateRenderer(p.window, -1, 0);
    if (!p.window || !p.renderer) {
        std::fprintf(stderr, "No window (%s): running headless\n", SDL_GetError());
        Shutdown();
        return false;
    }
    p.caption = caption;
    return true;
}

// Converts the desktop picture under `client` into XRGB8888; what lies off the desktop is black.
void Convert(const RECT& client, int width, int height) {
    Presenter& p = P();
    Desktop& d = Desktop::Instance();
    p.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const BYTE* bits = d.Bits();
    const LONG dw = static_cast<LONG>(d.Width()), dh = static_cast<LONG>(d.Height());
    const DWORD bpp = d.BitsPerPixel();
    if (!bits) return;
    for (int y = 0; y < height; ++y) {
        const LONG sy = client.top + y;
        if (sy < 0 || sy >= dh) continue;
        const BYTE* src = bits + static_cast<std::ptrdiff_t>(sy) * d.Pitch();
        std::uint32_t* dst = p.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const LONG sx = client.left + x;
            if (sx < 0 || sx >= dw) continue;
            std::uint32_t r, g, b;
            if (bpp == 16) {
                std::uint16_t v;
                std::memcpy(&v, src + sx * 2, 2);
                r = ((v >> 11) & 31) * 255 / 31;
                g = ((v >> 5) & 63) * 255 / 63;
                b = (v & 31) * 255 / 31;
            } else if (bpp == 8) {
                r = g = b = src[sx];  // no palette is known here: indices show as grey
            } else {
                const BYTE* q = src + sx * static_cast<LONG>(bpp / 8);
                b = q[0];
                g = q[1];
                r = q[2];
            }
            dst[x] = (r << 16) | (g << 8) | b;
        }
    }
}

void Refresh(const RECT& client, int width, int height) {
    Presenter& p = P();
    if (!p.texture || p.textureWidth != width || p.textureHeight != height) {
        if (p.texture) SDL_DestroyTexture(p.texture);
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        p.textureWidth = width;
        p.textureHeight = height;
        if (!p.texture) return;
    }
    Convert(client, width, height);
    SDL_UpdateTexture(p.texture, nullptr, p.pixels.data(), width * 4);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
    SDL_RenderPresent(p.renderer);
}

int VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    switch (key) {
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_TAB: return VK_TAB;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    default: return 0;
    }
}

void Translate(const SDL_Event& e, std::vector<WindowEvent>& events) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            events.push_back(WindowEvent{WindowEventKind::Activate, 0, true, false});
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            events.push_back(WindowEvent{WindowEventKind::Activate, 0, false, false});
        else if (e.window.event == SDL_WINDOWEVENT_CLOSE)  // (SDL_QUIT follows it: not a second close)
            events.push_back(WindowEvent{WindowEventKind::Close, 0, false, false});
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
            MarkWindowPictureChanged();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int vk = VirtualKey(e.key.keysym.sym);
        if (vk == 0) break;
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
        events.push_back(WindowEvent{WindowEventKind::Key, vk, e.type == SDL_KEYDOWN, alt});
        break;
    }
    default:
        break;
    }
}

}  // namespace

bool WindowPresenterWanted() {
    const char* choice = std::getenv("TORLITH_PRESENTER");
    if (choice && std::strcmp(choice, "headless") == 0) return false;
    if (choice && std::strcmp(choice, "window") == 0) return true;
    return DisplayNamed();
}

bool WindowPresenterActive() { return P().window != nullptr; }

void PumpWindowPresenter(const RECT& client, const std::string& caption, std::vector<WindowEvent>& events) {
    Presenter& p = P();
    const int width = static_cast<int>(client.right - client.left);
    const int height = static_cast<int>(client.bottom - client.top);
    if (width <= 0 || height <= 0) return;
    if (!p.tried) {
        if (!WindowPresenterWanted() || !Open(width, height, caption)) {
            p.tried = true;
            return;
        }
        MarkWindowPictureChanged();
    }
    if (!p.window) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    if (w != width || h != height) {
        SDL_SetWindowSize(p.window, width, height);
        MarkWindowPictureChanged();
    }
    if (caption != p.caption) {
        SDL_SetWindowTitle(p.window, caption.c_str());
        p.caption = caption;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e, events);
    const std::int64_t now = Now();
    if (pictureChanged.exchange(false, std::memory_order_relaxed) || now - p.lastRefreshNs >= kRepaintNs) {
        p.lastRefreshNs = now;
        Refresh(client, width, height);
    }
}

void CloseWindowPresenter() { Shutdown(); }

int ShowWindowMessageBox(const char* text, const char* caption, UINT type) {
    Presenter& p = P();
    if (!p.window) return 0;
    const UINT buttons = type & 0xF;
    const UINT icon = type & 0xF0;
    SDL_MessageBoxButtonData data[2] = {};
    int count = 1;
    if (buttons == MB_OKCANCEL || buttons == MB_YESNO) {
        const bool yesNo = buttons == MB_YESNO;
        data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, yesNo ? IDYES : IDOK, yesNo ? "Yes" : "OK"};
        data[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, yesNo ? IDNO : IDCANCEL, yesNo ? "No" : "Cancel"};
        count = 2;
    } else {
        data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"};
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if (icon == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData box{};
    box.flags = flags;
    box.window = p.window;
    box.title = caption;
    box.message = text;
    box.numbuttons = count;
    box.buttons = data;
    int answer = 0;
    if (SDL_ShowMessageBox(&box, &answer) != 0) {
        std::fprintf(stderr, "No dialog (%s): the box is answered without one\n", SDL_GetError());
        return 0;
    }
    if (answer == -1) answer = data[count - 1].buttonid;  // closed without a button: the negative answer
    return answer;
}

#endif

}  // namespace host
