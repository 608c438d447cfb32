// Reading a 1024 × 1024 24-bit BMP file, alone and converted into each texture format family.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/texture_pipeline/fakes.h"
#include "texture/bitmap_file.h"
#include "texture/texture_toolkit.h"

namespace {

// Large picture buffers would otherwise be fresh mappings each time, and the first touch of their pages
// would outweigh the work measured here (and vary with what ran before).
[[maybe_unused]] const int kSteadyHeap = mallopt(M_MMAP_THRESHOLD, 64 << 20) + mallopt(M_TRIM_THRESHOLD, 256 << 20);

// The file is written on the first call only, when the static path is initialised; later calls
// just return the path, so the benchmarks share one picture.
const std::string& PictureFile() {
    static const std::string path = [] {
        fake::Image image(1024, 1024);
        // The casts keep the low eight bits, so the channels wrap instead of saturating: at x = y
        // = 1000 the second one is 250 + 125 = 375, stored as 119. The largest product, 1023 ×
        // 1023, fits a LONG.
        for (LONG y = 0; y < 1024; ++y)
            for (LONG x = 0; x < 1024; ++x)
                image.Set(x, y, static_cast<BYTE>(x ^ y), static_cast<BYTE>(x / 4 + y / 8),
                          static_cast<BYTE>((x * y) >> 10));
        const std::vector<BYTE> bytes = fake::BmpFile(image);
        const std::string file = "/tmp/torlith_bench_1024.bmp";
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return file;
    }();
    return path;
}

void BM_LoadBmp(benchmark::State& state) {
    win32host::SetDebugOutputEcho(false);
    for (auto _ : state) {
        // The record is set up anew for each load, with one plane of 24 bits filled in before the
        // call.
        BITMAP image{};
        image.bmPlanes = 1;
        image.bmBitsPixel = 24;
        if (!GetRGBBitmapFromBMP(PictureFile().c_str(), &image, nullptr, nullptr)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.bmBits);
        // Freed in each iteration, so that the pixel buffers do not pile up over the run.
        FreeBitmapBits(&image);
    }
}
BENCHMARK(BM_LoadBmp)->Unit(benchmark::kMillisecond);

// Load plus conversion into a system-memory texture of the format (no mipmaps, no options).
void BM_ReadInto(benchmark::State& state, DDPIXELFORMAT format) {
    // The echo is on whenever BENCH_ECHO exists in the environment, even with an empty value.
    win32host::SetDebugOutputEcho(std::getenv("BENCH_ECHO") != nullptr);
    fake::DirectDraw dd;
    fake::Device device(false);
    double written = 0;
    for (auto _ : state) {
        IDirectDrawSurface7* texture = nullptr;
        if (!D3DTTextureReadBMP(&dd, &device, PictureFile().c_str(), nullptr, 0, 0, 0, &format, &texture))
            state.SkipWithError("read failed");
        if (texture != nullptr) {
            // Counts the iterations whose first pixel byte differs from 0xEE. Divided by the
            // iterations below, it reads 1 when all of them do and 0.75 for three out of four; an
            // iteration without a texture adds nothing.
            written += static_cast<fake::Surface*>(texture)->pixels[0] != 0xEE;
            texture->Release();
        }
    }
    state.counters["written"] = written / static_cast<double>(state.iterations());
}
// The capture binds the format as the extra argument and adds the given name, so this one is
// listed as BM_ReadInto/565.
BENCHMARK_CAPTURE(BM_ReadInto, 565, fake::Rgb(16, 0xF800, 0x07E0, 0x001F))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadInto, 4444, fake::Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadInto, 8888, fake::Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadInto, PAL8, fake::Palettised(8))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadInto, L8, fake::Luminance(8, 0xFF, 0))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadInto, YUY2, fake::FourCC(FOURCC_YUY2))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadInto, DXT1, fake::FourCC(FOURCC_DXT1))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadInto, DuDv88, fake::Bump(16, 0xFF, 0xFF00, 0))->Unit(benchmark::kMillisecond);

}  // namespace
