// The shell's empty frame (clear, lost-surface check, an empty scene, present) at two window sizes, and
// start-up to the first presented frame (enumeration, set-up, one frame, release), on a machine without
// vertical-blank pacing.
#include <benchmark/benchmark.h>

#include "platform/host/machine.h"
#include "platform/win32/host_hooks.h"
#include "shell/application.h"
#include "shell/capture.h"
#include "shell/checks.h"
#include "shell/commands.h"
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/menus.h"
#include "shell/options.h"
#include "shell/render.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/texture_list.h"
#include "tests/common/shell_main_window.h"

// Measures the shell's frame and start-up with an application that does next to nothing. The
// functions here are the hooks the shell links against; they report success, and RenderScene opens
// and closes an empty scene. Prepare resets the simulated machine and the shell's global state,
// SetUp chooses a device and starts Direct3D, and D3DFERender draws a frame. That order is needed,
// and each benchmark releases everything before the next Prepare.
void StartApplication(HINSTANCE, HWND, const char*) {}
int InitView(IDirectDraw7*, IDirect3D7*, IDirect3DDevice7*, DWORD, DWORD) { return 1; }
int RenderScene(IDirect3DDevice7* device) {
    device->BeginScene();
    device->EndScene();
    return 1;
}
void CloseView() {}
void EndApplication() {}
void AppWindowHook(HWND, UINT, WPARAM, LPARAM) {}

namespace {
void Prepare(DWORD width, DWORD height) {
    host::Machine machine = host::DefaultMachine();
    machine.desktopWidth = 1280;
    machine.desktopHeight = 1024;
    machine.refreshRate = 0;
    host::SetCurrentMachine(machine);
    win32host::ResetForTests();
    win32host::SetDebugOutputEcho(false);
    D3DFEResetLoadState();
    D3DFEInitialiseVariables();
    // Written after D3DFEInitialiseVariables, so that these sizes are the ones that stand.
    d3dfeDesktop.width = machine.desktopWidth;
    d3dfeDesktop.height = machine.desktopHeight;
    d3dfeDesktop.depth = machine.desktopBitsPerPixel;
    d3dfeWindow.maxWidth = 1280;
    d3dfeWindow.maxHeight = 1024;
    d3dfeWindow.width = width;
    d3dfeWindow.height = height;
    d3dfePresentation.clearEnabled = true;
    CreateShellMainWindow("bench");
}

int SetUp() {
    // Driver 0 and its default mode are read below, so a failed enumeration has to stop here.
    if (!D3DFEGetDirectDrawConfig()) return 0;
    const int device = D3DFEDefaultDevice(0);
    return D3DFEInitialiseDirect3D(0, 0, d3dfeTables.drivers[0].defaultMode, 1, 2, device, 0);
}

void BM_EmptyFrame(benchmark::State& state) {
    Prepare(static_cast<DWORD>(state.range(0)), static_cast<DWORD>(state.range(1)));
    if (!SetUp()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        if (!D3DFERender()) {
            state.SkipWithError("frame failed");
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    D3DFEReleaseAll();
    DestroyWindow(d3dfeWindow.handle);
}
BENCHMARK(BM_EmptyFrame)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

void BM_StartUpToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        // The clock stands still while the machine is reset and, further down, while everything is
        // released, so only SetUp and the first frame are timed.
        state.PauseTiming();
        Prepare(640, 480);
        state.ResumeTiming();
        if (!SetUp() || !D3DFERender()) {
            state.SkipWithError("start-up failed");
            break;
        }
        state.PauseTiming();
        // Each pass has to end without devices or a window, because the next Prepare creates a new
        // window and starts from reset state.
        D3DFEReleaseAll();
        DestroyWindow(d3dfeWindow.handle);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond);
}  // namespace
