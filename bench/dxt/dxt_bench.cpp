// DXT1 and DXT5 compression of ten pictures (the eight scene pictures and two photograph-like ones) by
// the careful and the fast mode of our compressor and by stb_dxt in its normal and high-quality modes.
// items_per_second is pixels per CPU-second; PSNR is the mean over the pictures of the colour PSNR of
// each picture decoded by our decoder (the same decoder for every compressor); alphaPSNR, for DXT5, the
// mean alpha PSNR of the two photographs (the scene pictures are opaque).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/ddraw.h"
#include "platform/ddraw/dxt_encoder.h"
#include "platform/win32/bmp_decoder.h"

#define STB_DXT_IMPLEMENTATION
#include "stb_dxt.h"

namespace {

struct Picture {
    std::string name;
    int width = 0, height = 0;
    std::vector<BYTE> bgra;  // rows top-down, bytes B, G, R, A
};

Picture FromBmp(const std::string& name) {
    Picture p;
    p.name = name;
    const std::string path = std::string(TORLITH_RESOURCES_DIR) + "/" + name + ".bmp";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return p;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    win32host::DecodedBitmap bmp;
    std::string error;
    if (!win32host::DecodeBmp(bytes.data(), bytes.size(), bmp, error) || bmp.bitsPerPixel != 24) return p;
    p.width = bmp.width;
    p.height = bmp.height;
    p.bgra.resize(4 * static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* s = &bmp.rows[static_cast<std::size_t>(p.height - 1 - y) * bmp.stride + 3 * x];
            BYTE* q = &p.bgra[4 * (static_cast<std::size_t>(y) * p.width + x)];
            q[0] = s[0], q[1] = s[1], q[2] = s[2], q[3] = 255;
        }
    return p;
}

// Smooth gradients, a disc, a block and grain, as in a photograph; the alpha is a grainy vignette with
// holes cut in it.
Picture Photograph(const char* name, int side, std::uint32_t seed, double phase) {
    Picture p{name, side, side, std::vector<BYTE>(4 * static_cast<std::size_t>(side) * side)};
    auto noise = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 27) - 16;
    };
    auto clamp = [](double v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double u = static_cast<double>(x) / side, v = static_cast<double>(y) / side;
            double r = 128 + 90 * std::sin(6.0 * u + 2.0 * v + phase), g = 60 + 150 * u * v, b = 200 - 150 * v;
            const double dx = u - 0.6, dy = v - 0.4;
            if (dx * dx + dy * dy < 0.04) r = 240, g = 200 - 100 * v, b = 30;
            if (u > 0.1 && u < 0.35 && v > 0.55 && v < 0.9) r *= 0.4, g *= 0.5, b = 90 + 60 * u;
            BYTE* q = &p.bgra[4 * (static_cast<std::size_t>(y) * side + x)];
            q[0] = clamp(b + noise()), q[1] = clamp(g + noise()), q[2] = clamp(r + noise());
            const double vignette = 255 * (1.2 - 2.0 * ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)));
            q[3] = (x / 8 + y / 8) % 5 == 0 ? 0 : clamp(vignette + 2 * noise());
        }
    return p;
}

const std::vector<Picture>& Pictures() {
    static const std::vector<Picture> pictures = [] {
        std::vector<Picture> v;
        for (const char* name : {"BMP_TIRE", "BMP_TIREBUMP", "BMP_GROUND", "BMP_GROUNDBUMP", "BMP_REFLECT", "BMP_LOGO",
                                 "BMP_ENVMAP", "BMP_ENVMAP2"})
            v.push_back(FromBmp(name));
        v.push_back(Photograph("photograph A", 512, 12345, 0.0));
        v.push_back(Photograph("photograph B", 512, 777, 2.0));
        return v;
    }();
    return pictures;
}

enum class Coder { Careful, Fast, Stb, StbHigh };

// Compresses the whole picture; `alpha` selects DXT5 (else DXT1 without alpha).
std::vector<BYTE> Compress(Coder coder, const Picture& p, bool alpha) {
    const DWORD fourCC = alpha ? FOURCC_DXT5 : FOURCC_DXT1;
    const int bw = (p.width + 3) / 4, bh = (p.height + 3) / 4, bytes = alpha ? 16 : 8;
    std::vector<BYTE> out(static_cast<std::size_t>(bw) * bh * bytes);
    if (coder == Coder::Careful || coder == Coder::Fast) {
        ddraw::CompressDXT(fourCC, p.bgra.data(), 4 * p.width, static_cast<DWORD>(p.width),
                           static_cast<DWORD>(p.height), alpha, out.data(), bw * bytes,
                           coder == Coder::Fast ? ddraw::DXTMode::Fast : ddraw::DXTMode::Careful);
        return out;
    }
    // stb_dxt takes one block of R, G, B, A at a time; the edges repeat as ours do.
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            unsigned char rgba[64];
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const int sx = std::min(bx * 4 + x, p.width - 1), sy = std::min(by * 4 + y, p.height - 1);
                    const BYTE* s = &p.bgra[4 * (static_cast<std::size_t>(sy) * p.width + sx)];
                    unsigned char* q = &rgba[4 * (4 * y + x)];
                    q[0] = s[2], q[1] = s[1], q[2] = s[0], q[3] = alpha ? s[3] : 255;
                }
            stb_compress_dxt_block(&out[(static_cast<std::size_t>(by) * bw + bx) * bytes], rgba, alpha ? 1 : 0,
                                   coder == Coder::StbHigh ? STB_DXT_HIGHQUAL : STB_DXT_NORMAL);
        }
    return out;
}

// PSNR of the colour (and, for DXT5, of the alpha) decoded by our decoder.
double Psnr(const Picture& p, const std::vector<BYTE>& blocks, bool alpha, bool alphaChannel) {
    const int bw = (p.width + 3) / 4, bytes = alpha ? 16 : 8;
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            BYTE px[64];
            ddraw::DecompressDXTBlock(alpha ? FOURCC_DXT5 : FOURCC_DXT1,
                                      &blocks[(static_cast<std::size_t>(y / 4) * bw + x / 4) * bytes], px);
            const BYTE* got = &px[4 * (4 * (y % 4) + x % 4)];
            const BYTE* want = &p.bgra[4 * (static_cast<std::size_t>(y) * p.width + x)];
            for (int c = alphaChannel ? 3 : 0; c < (alphaChannel ? 4 : 3); ++c)
                sum += (got[c] - want[c]) * (got[c] - want[c]);
        }
    const double mse = sum / ((alphaChannel ? 1.0 : 3.0) * p.width * p.height);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void BM_Dxt(benchmark::State& state, Coder coder, bool alpha) {
    const std::vector<Picture>& pictures = Pictures();
    for (const Picture& p : pictures)
        if (p.width == 0) {
            state.SkipWithError(("cannot read " + p.name).c_str());
            return;
        }
    std::int64_t pixels = 0;
    for (auto _ : state)
        for (const Picture& p : pictures) {
            std::vector<BYTE> out = Compress(coder, p, alpha);
            benchmark::DoNotOptimize(out.data());
            pixels += static_cast<std::int64_t>(p.width) * p.height;
        }
    state.SetItemsProcessed(pixels);
    double colour = 0, transparency = 0;
    int translucent = 0;
    for (const Picture& p : pictures) {
        const std::vector<BYTE> out = Compress(coder, p, alpha);
        colour += Psnr(p, out, alpha, false);
        if (alpha && p.name.starts_with("photograph")) transparency += Psnr(p, out, alpha, true), ++translucent;
    }
    state.counters["PSNR"] = colour / static_cast<double>(pictures.size());
    if (translucent > 0) state.counters["alphaPSNR"] = transparency / translucent;
}

BENCHMARK_CAPTURE(BM_Dxt, DXT1_careful, Coder::Careful, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dxt, DXT1_fast, Coder::Fast, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dxt, DXT1_stb, Coder::Stb, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dxt, DXT1_stb_highqual, Coder::StbHigh, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dxt, DXT5_careful, Coder::Careful, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dxt, DXT5_fast, Coder::Fast, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dxt, DXT5_stb, Coder::Stb, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dxt, DXT5_stb_highqual, Coder::StbHigh, true)->Unit(benchmark::kMillisecond);

}  // namespace
