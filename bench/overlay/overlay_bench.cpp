// Cost of laying out text on the processor: one string per draw, written straight into the shared vertex
// buffer. The device takes the draws and does nothing with them, so only the overlay is measured.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/overlay/overlay_fakes.h"

namespace {

// Times three overlay paths: showing a prepared window, drawing one long string, and creating,
// filling and removing a window. The first two start the overlay on a fake DirectDraw and this
// device, whose draw call only reports success, and free the textures at the end. The overlay is
// reached through global functions, so each benchmark has to remove what it created before the
// next one runs.
struct NullDevice : fakes::RecordingDevice {
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, DWORD, LPVOID, DWORD vertexCount, WORD*, DWORD, DWORD) override {
        benchmark::DoNotOptimize(vertexCount);
        return DD_OK;
    }
};

const char* const kInfoText =
    "The bump-mapping technique is based in a 2D map that stores information about the roughness of a "
    "surface. \n\nThe render engine scans this map pixel by pixel and calculates the corresponding pertubation "
    "value that will be applied on the reflection map, creating high-definition shading over a flat surface. \n\n";

void BM_DisplayInfoWindow(benchmark::State& state) {
    fakes::FakeDirectDraw directDraw;
    NullDevice device;
    DTPrint3DInit(&device, &directDraw, 640, 480);
    // Created outside the loop, so only displaying it is timed.
    const int window = D3DTPrint3DCreateStandardWindow(1.0f, 1.0f, 45, "MARIVO Bump-mapping (1 of 2) ", kInfoText);
    for (auto _ : state) D3DTPrint3DDisplayWindow(static_cast<unsigned>(window));
    D3DTPrint3DRemoveAllWindows();
    D3DTPrint3DFreeTextures();
}
BENCHMARK(BM_DisplayInfoWindow);

void BM_DrawFullString(benchmark::State& state) {
    fakes::FakeDirectDraw directDraw;
    NullDevice device;
    DTPrint3DInit(&device, &directDraw, 1024, 768);
    std::string text;
    while (text.size() < 5000) text += "Quick brown fox 0123 ";
    for (auto _ : state) D3DTPrint3DDrawString(0, 0.0f, 0.0f, 0.0f, 0.5f, 0xFFFFFFFF, text.c_str());
    state.SetItemsProcessed(state.iterations() * 5000);
    D3DTPrint3DFreeTextures();
}
BENCHMARK(BM_DrawFullString);

void BM_WindowWrite(benchmark::State& state) {
    for (auto _ : state) {
        const unsigned window = D3DTPrint3DCreateWindow(45, 50);
        // The text goes in as an argument of "%s", so a percent sign in it would not be read as a
        // format.
        D3DTPrint3DWindowWrite(window, "%s", kInfoText);
        // Removing the window in each pass keeps windows from piling up over the iterations.
        D3DTPrint3DRemoveWindow(window);
    }
}
BENCHMARK(BM_WindowWrite);

}  // namespace
