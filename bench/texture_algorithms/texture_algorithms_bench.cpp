// Speed of the picture algorithms on pictures of the sizes textures have.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/texture_algorithms/fake_surface.h"
#include "tests/texture_algorithms/test_support.h"
#include "texture/fft.h"
#include "texture/toolkit_algorithms.h"

namespace {

// A photograph-like picture: smooth gradients, noise, and a few sharp-edged shapes.
Picture Photograph(int side) {
    Picture picture(side, side);
    // A fixed start value gives the same noise on every run, which keeps timings comparable.
    std::uint32_t seed = 12345;
    // The top five bits of each generator step give 0 to 31, so the noise runs from -16 to 15. The
    // low bits of such a generator repeat after short periods and would leave visible patterns.
    auto noise = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 27) - 16;
    };
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double u = static_cast<double>(x) / side, v = static_cast<double>(y) / side;
            double r = 128 + 90 * std::sin(6.0 * u + 2.0 * v), g = 60 + 150 * u * v, b = 200 - 150 * v;
            const double dx = u - 0.6, dy = v - 0.4;
            // 0.04 is the squared radius, so the disc reaches 0.2 of the side from its centre,
            // about 205 pixels at side 1024. It begins at u = 0.4 and so does not meet the block,
            // which ends at 0.35.
            if (dx * dx + dy * dy < 0.04) r = 240, g = 200 - 100 * v, b = 30;                     // a disc
            if (u > 0.1 && u < 0.35 && v > 0.55 && v < 0.9) r *= 0.4, g *= 0.5, b = 90 + 60 * u;  // a block
            auto clamp = [](double value) { return static_cast<BYTE>(value < 0 ? 0 : value > 255 ? 255 : value); };
            picture.Set(y, x, clamp(b + noise()), clamp(g + noise()), clamp(r + noise()));
        }
    }
    return picture;
}

// Visible discs on a transparent background (about a third visible), as a key colour leaves them.
Picture Translucency(int side) {
    Picture alpha(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Offsets run from -64 to 63 within each 128-pixel cell, so a cell holds one disc of
            // radius 40: about 5027 of its 16384 pixels, or 31 percent.
            const int cx = x % 128 - 64, cy = y % 128 - 64;
            alpha.Set(y, x, 0, 0, cx * cx + cy * cy < 40 * 40 ? 255 : 0);
        }
    return alpha;
}

// Non-null, aligned addresses with no object behind them. They may be compared or passed on, but a
// call through either would be undefined.
IDirectDraw7* const kDirectDraw = reinterpret_cast<IDirectDraw7*>(alignof(std::max_align_t));
IDirect3DDevice7* const kDevice = reinterpret_cast<IDirect3DDevice7*>(alignof(std::max_align_t));

void BM_FourierMipmaps(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const bool withAlpha = state.range(1) != 0;
    const Picture colour = Photograph(side), alpha = Translucency(side);
    // Ends as the whole part of log2(side): 256 gives 8, because 2 << 7 still fits the side and 2
    // << 8 does not. With the top picture that makes 9 sizes, from 256 down to 1.
    int levels = 0;
    while ((2 << levels) <= side) ++levels;
    FakeSurface top(side, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), levels + 1);
    win32host::SetDebugOutputEcho(false);
    for (auto _ : state) {
        const int result =
            CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), withAlpha ? alpha.get() : nullptr, &top, 6);
        benchmark::DoNotOptimize(result);
    }
    win32host::SetDebugOutputEcho(true);
    state.SetLabel(withAlpha ? "RGBA" : "RGB");
}
BENCHMARK(BM_FourierMipmaps)
    ->Args({256, 0})
    ->Args({256, 1})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Args({2048, 0})
    ->Args({2048, 1})
    ->Unit(benchmark::kMillisecond);

// A side × side matrix (rows and columns from 1) of a fixed pattern and its Nyquist column, for the transforms.
struct FFTInput {
    // Fill reads side and data, so it runs in the body, after both are initialised in declaration
    // order. The nyquist vector has two floats, one complex value, for each row.
    explicit FFTInput(int n) : side(n), data(AllocFloatMatrix(n)), nyquist(AllocFloatVector(2 * n)) { Fill(); }
    ~FFTInput() {
        FreeFloatMatrix(data);
        FreeFloatVector(nyquist);
    }
    // The destructor frees both arrays, so a copied object would free them a second time.
    FFTInput(const FFTInput&) = delete;
    FFTInput& operator=(const FFTInput&) = delete;
    void Fill() {
        for (int r = 1; r <= side; ++r)
            for (int c = 1; c <= side; ++c) data[r][c] = static_cast<float>((r * 7 + c * 13) % 256);
    }
    int side;
    float** data;
    float* nyquist;
};

void BM_RealFFT2D(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    FFTInput input(side);
    float** data = input.data;
    float* nyquist = input.nyquist;
    for (auto _ : state) {
        // Forward, then inverse, so the values stay bounded run after run; reported per transform.
        RealFFT2D(data, nyquist, side, side, 1);
        RealFFT2D(data, nyquist, side, side, -1);
        // Undoes the gain of a round trip, side × side / 2, which is 524288 for a side of 1024.
        // Without it the values would grow from one iteration to the next until they overflowed.
        // This scaling is inside the timed region.
        const float scale = 2.0f / (static_cast<float>(side) * side);
        for (int r = 1; r <= side; ++r)
            for (int c = 1; c <= side; ++c) data[r][c] *= scale;
    }
    // Two transforms per iteration, so items per second counts single transforms while the
    // reported time still covers the pair.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RealFFT2D)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// The forward transform alone (what a comparison with other FFT libraries measures).
void BM_RealFFT2DForward(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    FFTInput input(side);
    float** data = input.data;
    float* nyquist = input.nyquist;
    for (auto _ : state) {
        // The transform overwrites its input, so the pattern is written afresh for each iteration,
        // with the clock stopped.
        state.PauseTiming();
        input.Fill();
        state.ResumeTiming();
        RealFFT2D(data, nyquist, side, side, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RealFFT2DForward)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ColourQuantizer(benchmark::State& state) {
    const Picture picture = Photograph(1024);
    PALETTEENTRY palette[256];
    for (auto _ : state)
        benchmark::DoNotOptimize(ColourQuantizer(picture.get(), static_cast<int>(state.range(0)), palette));
}
BENCHMARK(BM_ColourQuantizer)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_MapBitmapToPalette(benchmark::State& state) {
    const Picture picture = Photograph(1024);
    PALETTEENTRY palette[256];
    // The palette is built once, ahead of the loop, so only the mapping is timed. The mapping gets
    // the count the quantizer returned, not the number asked for.
    const int count = ColourQuantizer(picture.get(), static_cast<int>(state.range(0)), palette);
    std::vector<BYTE> indices(1024 * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(MapBitmapToPalette(picture.get(), palette, count, indices.data()));
}
BENCHMARK(BM_MapBitmapToPalette)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_DitherBitmap(benchmark::State& state) {
    const Picture original = Photograph(1024);
    // A working copy: its pixels are put back from the original before each pass, outside the
    // timing, so that no pass starts from the result of the one before.
    Picture picture(original);
    const DDPIXELFORMAT format = Rgb(16, 0xF800, 0x07E0, 0x001F);
    for (auto _ : state) {
        state.PauseTiming();
        picture.bytes = original.bytes;
        state.ResumeTiming();
        DitherBitmap(1024, 1024, &format, picture.get(), nullptr);
    }
}
BENCHMARK(BM_DitherBitmap)->Unit(benchmark::kMillisecond);

void BM_ComputeTransparentPixels(benchmark::State& state) {
    const Picture original = Photograph(1024), alpha = Translucency(1024);
    Picture picture(original);
    for (auto _ : state) {
        state.PauseTiming();
        // Restored untimed, so each pass meets the same transparent pixels with their original
        // colours.
        picture.bytes = original.bytes;
        state.ResumeTiming();
        ComputeTransparentPixels(picture.get(), alpha.get());
    }
}
BENCHMARK(BM_ComputeTransparentPixels)->Unit(benchmark::kMillisecond);

}  // namespace
