// A WinMain for testing the entry point: prints the command line it got, then runs a message loop that
// "presents" a frame per pass until the window is closed, and returns the quit code.
// PROBE_START_FAILS leaves before the loop, as a refused start-up does; PROBE_ERROR_BOX shows an error box
// and PROBE_CAPTURE_FAILS logs a capture's warning before the loop.
#include <cstdio>
#include <cstdlib>

#include "platform/api/win32.h"
#include "platform/host/presenter.h"

namespace {
int frames = 0;
LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DESTROY) {
        PostQuitMessage(7);
        return 0;
    }
    if (m == WM_KEYDOWN) std::printf("key %u at frame %d\n", static_cast<unsigned>(wp), frames);
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR line, int show) {
    std::printf("line=[%s]\n", line);
    std::fflush(stdout);
    if (std::getenv("PROBE_START_FAILS")) return 0;
    if (std::getenv("PROBE_ERROR_BOX")) MessageBoxA(nullptr, "Probe failure\nExiting program", "Probe", MB_ICONERROR);
    if (std::getenv("PROBE_CAPTURE_FAILS"))
        OutputDebugStringA("Torlith *WARNING* : Unable to write SHOTS\\Screen00.bmp.\n");
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "Probe";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "Probe", "Probe", 0x80CE0000, 0, 0, 300, 200, nullptr, nullptr, instance, nullptr);
    ShowWindow(w, show);
    MSG msg{};
    for (bool quit = false; !quit;) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!quit && IsWindow(w)) {
            host::NotifyPresented();
            ++frames;
        }
    }
    std::printf("end\n");
    return static_cast<int>(msg.wParam);
}
