// Block compression of fourteen pictures (the eight scene pictures and six made here: two photograph-like ones
// with alpha, a drawing with hard edges, grain, a normal map and a sky) into DXT1 and DXT5 by the careful and
// the fast mode of our compressor, by stb_dxt in its normal and high-quality modes and by libsquish (its default
// cluster fit), and into BC4 and BC5 by ours, stb_dxt and libsquish; each picture is a benchmark of its own and
// "all" the whole set. items_per_second is pixels per CPU-second; PSNR the colour PSNR (BC4: red, BC5: red and
// green) decoded by our decoder, the same for every compressor; alphaPSNR, for DXT5, the alpha's.
// stb_dxt comes from Debian's libstb-dev, libsquish from libsquish-dev (left out where it is not installed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/bmp_decoder.h"
#include "platform/api/ddraw.h"
#include "platform/api/dxt_codec.h"

#define STB_DXT_IMPLEMENTATION
#include "stb_dxt.h"
#ifdef TORLITH_HAVE_SQUISH
#include <squish.h>
#endif

namespace {

// A width of 0 marks a picture that could not be loaded; BM_Compress looks for it before
// compressing anything.
struct Picture {
    std::string name;
    int width = 0, height = 0;
    std::vector<BYTE> bgra;  // rows top-down, bytes B, G, R, A
};

// Loads a 24-bit BMP from the resources directory. On a missing file, a decoding error or another
// depth it returns a picture with only its name set, so the failure can be reported by name later.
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
            // The decoder's rows run bottom-up, so y counts from the last row; in a picture 256
            // high, y = 0 reads row 255. The bytes are in B, G, R order already and only need an
            // opaque alpha.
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
    // A linear congruential step modulo 2^32, of which the top five bits are used because the low
    // bits of such a generator repeat after short periods. Results run from -16 to 15. The seed is
    // the function's own copy, so the same arguments give the same picture on every run.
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
            // The squared radius is 0.04, so the disc reaches 0.2 of the side from its centre.
            if (dx * dx + dy * dy < 0.04) r = 240, g = 200 - 100 * v, b = 30;
            if (u > 0.1 && u < 0.35 && v > 0.55 && v < 0.9) r *= 0.4, g *= 0.5, b = 90 + 60 * u;
            BYTE* q = &p.bgra[4 * (static_cast<std::size_t>(y) * side + x)];
            // The draws are sequenced blue, green, red, and a fourth is made for alpha only
            // outside the holes. Adding, dropping or reordering a draw changes all the grain after
            // it, and with it the PSNR figures.
            q[0] = clamp(b + noise()), q[1] = clamp(g + noise()), q[2] = clamp(r + noise());
            // The centre gets 255 * 1.2 = 306, clamped to 255 below; the corners fall to 255 * 0.2
            // = 51 before grain.
            const double vignette = 255 * (1.2 - 2.0 * ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)));
            // The holes are 8 x 8 tiles along diagonals, one tile in five. Their edges lie on
            // multiples of 4, so a 4 x 4 block is either wholly hole or wholly outside one.
            q[3] = (x / 8 + y / 8) % 5 == 0 ? 0 : clamp(vignette + 2 * noise());
        }
    return p;
}

// Hard-edged shapes with one-pixel antialiasing on a flat ground, as in a drawing or an interface.
Picture Drawing(int side) {
    Picture p{"drawing", side, side, std::vector<BYTE>(4 * static_cast<std::size_t>(side) * side)};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = x - side * 0.4, dy = y - side * 0.45, r = std::sqrt(dx * dx + dy * dy);
            // Coverage falls from 1 to 0 over one pixel of distance: with side 256 the radius is
            // 64, so 63.5 gives 1, 64 gives 0.5 and 64.5 gives 0.
            const double disc = std::clamp(side * 0.25 - r + 0.5, 0.0, 1.0);
            // Bars are 6 rows high and start every 24 rows.
            const bool bar = (y / 6) % 4 == 0 && x > side / 10 && x < side * 9 / 10;
            const bool box = x > side * 0.6 && x < side * 0.9 && y > side * 0.6 && y < side * 0.85;
            double rgb[3] = {235, 230, 220};
            // Blends a colour over what is there by coverage a; 1 replaces it.
            auto over = [&](double a, double r0, double g0, double b0) {
                rgb[0] += a * (r0 - rgb[0]), rgb[1] += a * (g0 - rgb[1]), rgb[2] += a * (b0 - rgb[2]);
            };
            // Order decides what is on top: the box covers the disc and the bars cover both.
            over(disc, 200, 40, 30);
            if (box) over(1.0, 20, 60, 160);
            if (bar) over(1.0, 30, 30, 30);
            BYTE* q = &p.bgra[4 * (static_cast<std::size_t>(y) * side + x)];
            q[0] = static_cast<BYTE>(rgb[2]), q[1] = static_cast<BYTE>(rgb[1]), q[2] = static_cast<BYTE>(rgb[0]);
            q[3] = 255;
        }
    return p;
}

// Grain of every colour: the worst case for four colours on a line.
Picture Grain(int side, std::uint32_t seed) {
    Picture p{"grain", side, side, std::vector<BYTE>(4 * static_cast<std::size_t>(side) * side)};
    for (std::size_t i = 0; i < p.bgra.size(); ++i) {
        // The generator steps for alpha bytes too, though their draw is discarded.
        seed = seed * 1664525u + 1013904223u;
        p.bgra[i] = (i % 4 == 3) ? 255 : static_cast<BYTE>(seed >> 24);
    }
    return p;
}

// The normals of gently rolling ground, (x, y, z) * 127.5 + 127.5.
Picture Normals(int side) {
    Picture p{"normal map", side, side, std::vector<BYTE>(4 * static_cast<std::size_t>(side) * side)};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double u = 0.5 * std::sin(x * 0.11) * std::cos(y * 0.07), v = 0.4 * std::sin(y * 0.13 + x * 0.02);
            // Completes x and y to a unit vector. With |u| up to 0.5 and |v| up to 0.4 the root
            // stays above 0.76, so blue is never below 225.
            const double w = std::sqrt(std::max(0.0, 1 - u * u - v * v));
            BYTE* q = &p.bgra[4 * (static_cast<std::size_t>(y) * side + x)];
            // Red holds x, green y and blue z, which in B, G, R, A order puts z first.
            q[2] = static_cast<BYTE>(std::lround(u * 127.5 + 127.5));
            q[1] = static_cast<BYTE>(std::lround(v * 127.5 + 127.5));
            q[0] = static_cast<BYTE>(std::lround(w * 127.5 + 127.5));
            q[3] = 255;
        }
    return p;
}

// A sky: a slow gradient that bands at the slightest error, with faint clouds.
Picture Sky(int side) {
    Picture p{"sky", side, side, std::vector<BYTE>(4 * static_cast<std::size_t>(side) * side)};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double v = static_cast<double>(y) / side;
            // The clouds add at most 12 either way, so blue stays below 252 and the clamps do not
            // flatten the gradient. Red climbs by 100 over 512 rows, about one step in five rows.
            const double cloud = 12 * std::sin(x * 0.05 + 3 * v) * std::sin(y * 0.031);
            BYTE* q = &p.bgra[4 * (static_cast<std::size_t>(y) * side + x)];
            q[2] = static_cast<BYTE>(std::clamp(60 + 100 * v + cloud, 0.0, 255.0));
            q[1] = static_cast<BYTE>(std::clamp(110 + 90 * v + cloud, 0.0, 255.0));
            q[0] = static_cast<BYTE>(std::clamp(200 + 40 * v + cloud, 0.0, 255.0));
            q[3] = 255;
        }
    return p;
}

// Built on the first call, which Register makes, so loading and drawing stay out of the timed
// loops. The order matters: a benchmark refers to its picture by its index here.
const std::vector<Picture>& Pictures() {
    static const std::vector<Picture> pictures = [] {
        std::vector<Picture> v;
        for (const char* name : {"BMP_TIRE", "BMP_TIREBUMP", "BMP_GROUND", "BMP_GROUNDBUMP", "BMP_REFLECT", "BMP_LOGO",
                                 "BMP_ENVMAP", "BMP_ENVMAP2"})
            v.push_back(FromBmp(name));
        v.push_back(Photograph("photograph A", 512, 12345, 0.0));
        v.push_back(Photograph("photograph B", 512, 777, 2.0));
        v.push_back(Drawing(256));
        v.push_back(Grain(128, 99));
        v.push_back(Normals(256));
        v.push_back(Sky(512));
        return v;
    }();
    return pictures;
}

// Careful and Fast are our compressor, Stb and StbHigh the two modes of stb_dxt.
enum class Coder { Careful, Fast, Stb, StbHigh, Squish };
enum class Target { DXT1, DXT5, BC4, BC5 };

int BlockBytes(Target t) { return t == Target::DXT1 || t == Target::BC4 ? 8 : 16; }

// The 16 pixels of block (bx, by) as R, G, B, A; the edges repeat the last column and row, as ours do.
void BlockRgba(const Picture& p, int bx, int by, bool alpha, unsigned char rgba[64]) {
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // In a picture 6 pixels wide, block 1 takes columns 4, 5, 5, 5.
            const int sx = std::min(bx * 4 + x, p.width - 1), sy = std::min(by * 4 + y, p.height - 1);
            const BYTE* s = &p.bgra[4 * (static_cast<std::size_t>(sy) * p.width + sx)];
            unsigned char* q = &rgba[4 * (4 * y + x)];
            // Targets without alpha see an opaque picture, so holes in the source cannot affect
            // their colours.
            q[0] = s[2], q[1] = s[1], q[2] = s[0], q[3] = alpha ? s[3] : 255;
        }
}

// Compresses the whole picture.
std::vector<BYTE> Compress(Coder coder, const Picture& p, Target target) {
    const int bw = (p.width + 3) / 4, bh = (p.height + 3) / 4, bytes = BlockBytes(target);
    // Blocks are packed row by row: 512 x 512 in DXT1 makes 128 * 128 * 8 = 131072 bytes.
    std::vector<BYTE> out(static_cast<std::size_t>(bw) * bh * bytes);
    const bool alpha = target == Target::DXT5;
    // Our DXT compressor takes the whole picture in its own byte order. Its BC4 and BC5 coding
    // works block by block and is reached in the loop further down.
    if ((coder == Coder::Careful || coder == Coder::Fast) && (target == Target::DXT1 || target == Target::DXT5)) {
        ddraw::CompressDXT(alpha ? FOURCC_DXT5 : FOURCC_DXT1, p.bgra.data(), 4 * p.width, static_cast<DWORD>(p.width),
                           static_cast<DWORD>(p.height), alpha, out.data(), bw * bytes,
                           coder == Coder::Fast ? ddraw::DXTMode::Fast : ddraw::DXTMode::Careful);
        return out;
    }
#ifdef TORLITH_HAVE_SQUISH
    if (coder == Coder::Squish) {
        std::vector<unsigned char> rgba(4 * static_cast<std::size_t>(p.width) * p.height);
        // squish wants R, G, B, A. This copy is made on each call, so it counts in the measured
        // time, as BlockRgba does for stb_dxt.
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = p.bgra[i + 2], rgba[i + 1] = p.bgra[i + 1], rgba[i + 2] = p.bgra[i];
            rgba[i + 3] = alpha ? p.bgra[i + 3] : 255;
        }
        const int flags = target == Target::DXT1   ? squish::kDxt1
                          : target == Target::DXT5 ? squish::kDxt5
                          : target == Target::BC4  ? squish::kBc4
                                                   : squish::kBc5;
        squish::CompressImage(rgba.data(), p.width, p.height, out.data(), flags | squish::kColourClusterFit);
        return out;
    }
#endif
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            unsigned char rgba[64];
            BlockRgba(p, bx, by, alpha, rgba);
            BYTE* block = &out[(static_cast<std::size_t>(by) * bw + bx) * bytes];
            if (target == Target::DXT1 || target == Target::DXT5) {
                stb_compress_dxt_block(block, rgba, alpha ? 1 : 0,
                                       coder == Coder::StbHigh ? STB_DXT_HIGHQUAL : STB_DXT_NORMAL);
                continue;
            }
            const int channels = target == Target::BC4 ? 1 : 2;
            // The same red and green in two layouts: a plane per channel for our coder and
            // stb_dxt's BC4, interleaved pairs for its BC5.
            unsigned char values[2][16], pairs[32];
            for (int i = 0; i < 16; ++i) {
                values[0][i] = pairs[2 * i] = rgba[4 * i];
                values[1][i] = pairs[2 * i + 1] = rgba[4 * i + 1];
            }
            // Any coder but Careful ends up in stb_dxt here, Fast included; Register therefore
            // must not offer Fast for BC4 and BC5.
            if (coder == Coder::Careful) {
                for (int c = 0; c < channels; ++c) ddraw::CompressChannelBlock(values[c], block + 8 * c);
            } else if (channels == 1) {
                stb_compress_bc4_block(block, values[0]);
            } else {
                stb_compress_bc5_block(block, pairs);
            }
        }
    return out;
}

// PSNR of the colour channels the target holds (or of alpha), decoded by our decoder.
double Psnr(const Picture& p, const std::vector<BYTE>& blocks, Target target, bool alphaChannel) {
    const int bw = (p.width + 3) / 4, bytes = BlockBytes(target);
    const int channels = target == Target::BC4 ? 1 : target == Target::BC5 ? 2 : 3;
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Finds the block that holds the pixel: in a picture 512 wide, (5, 9) lies in block 2
            // * 128 + 1 = 257, at place 4 * 1 + 1 = 5. The block is decoded anew for each of its
            // pixels, which is slow but happens outside the timed loop.
            const BYTE* block = &blocks[(static_cast<std::size_t>(y / 4) * bw + x / 4) * bytes];
            const BYTE* want = &p.bgra[4 * (static_cast<std::size_t>(y) * p.width + x)];
            const int i = 4 * (y % 4) + x % 4;
            if (target == Target::BC4 || target == Target::BC5) {
                for (int c = 0; c < channels; ++c) {
                    BYTE values[16];
                    ddraw::DecompressChannelBlock(block + 8 * c, values);
                    // Channel 0 is red and 1 is green, which are bytes 2 and 1 of the source
                    // pixel.
                    sum += (values[i] - want[2 - c]) * (values[i] - want[2 - c]);
                }
                continue;
            }
            BYTE px[64];
            ddraw::DecompressDXTBlock(target == Target::DXT5 ? FOURCC_DXT5 : FOURCC_DXT1, block, px);
            const BYTE* got = &px[4 * i];
            // Decoded and source pixels are both B, G, R, A, so the indices match; alpha is index
            // 3 alone. Colour errors count the same under transparent pixels as under opaque ones.
            for (int c = alphaChannel ? 3 : 0; c < (alphaChannel ? 4 : 3); ++c)
                sum += (got[c] - want[c]) * (got[c] - want[c]);
        }
    // The mean is over samples, not pixels: three a pixel for DXT colour, one for alpha or BC4,
    // two for BC5.
    const double mse = sum / ((alphaChannel ? 1.0 : channels) * p.width * p.height);
    // An exact match would divide by zero, so it is given as 99 dB. A mean squared error of 65.025
    // gives 10 * log10(1000) = 30 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// One picture, or the whole set when `picture` is below 0.
void BM_Compress(benchmark::State& state, Coder coder, Target target, int picture) {
    const std::vector<Picture>& all = Pictures();
    std::vector<const Picture*> pictures;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (picture < 0 || static_cast<std::size_t>(picture) == i) pictures.push_back(&all[i]);
    // One unreadable picture stops the benchmark, the whole-set one included, since an average
    // over fewer pictures could not be compared.
    for (const Picture* p : pictures)
        if (p->width == 0) {
            state.SkipWithError(("cannot read " + p->name).c_str());
            return;
        }
    std::int64_t pixels = 0;
    for (auto _ : state)
        for (const Picture* p : pictures) {
            std::vector<BYTE> out = Compress(coder, *p, target);
            // Keeps the optimiser from dropping a compression whose result is otherwise unused.
            benchmark::DoNotOptimize(out.data());
            pixels += static_cast<std::int64_t>(p->width) * p->height;
        }
    state.SetItemsProcessed(pixels);
    double colour = 0, transparency = 0;
    int translucent = 0;
    for (const Picture* p : pictures) {
        // Compressed once more after timing, so that measuring the quality costs no benchmark
        // time.
        const std::vector<BYTE> out = Compress(coder, *p, target);
        colour += Psnr(*p, out, target, false);
        // Only the photographs have varying alpha; the other pictures are opaque throughout and
        // would hide the differences in the average.
        if (target == Target::DXT5 && p->name.starts_with("photograph"))
            transparency += Psnr(*p, out, target, true), ++translucent;
    }
    // The mean of the pictures' decibel figures, not the PSNR of their pooled error: 30 and 40 dB
    // give 35.
    state.counters["PSNR"] = colour / static_cast<double>(pictures.size());
    if (translucent > 0) state.counters["alphaPSNR"] = transparency / translucent;
}

// Registers a benchmark for each pairing of target and coder that applies, for the whole set and
// for each picture, under names such as "DXT1/careful/all".
void Register() {
    const struct {
        const char* name;
        Target target;
    } targets[] = {{"DXT1", Target::DXT1}, {"DXT5", Target::DXT5}, {"BC4", Target::BC4}, {"BC5", Target::BC5}};
    const struct {
        const char* name;
        Coder coder;
        bool channels;  // also for BC4 and BC5
    } coders[] = {{"careful", Coder::Careful, true},
                  {"fast", Coder::Fast, false},
                  {"stb", Coder::Stb, true},
                  {"stb_highqual", Coder::StbHigh, false},
#ifdef TORLITH_HAVE_SQUISH
                  {"squish", Coder::Squish, true}
#endif
    };
    const std::vector<Picture>& pictures = Pictures();
    for (const auto& t : targets)
        for (const auto& c : coders) {
            // Leaves out the pairings with no code of their own: stb_dxt's high-quality flag is
            // not used for BC4 and BC5, so that mode would only repeat the normal one.
            if ((t.target == Target::BC4 || t.target == Target::BC5) && !c.channels) continue;
            // Index -1 stands for the whole set, as BM_Compress reads it. The fourteen pictures
            // thus give fifteen benchmarks for each pairing.
            for (int i = -1; i < static_cast<int>(pictures.size()); ++i) {
                const std::string name = std::string(t.name) + "/" + c.name + "/" +
                                         (i < 0 ? "all" : pictures[static_cast<std::size_t>(i)].name);
                benchmark::RegisterBenchmark(name.c_str(), BM_Compress, c.coder, t.target, i)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(i < 0 ? 0.5 : 0.05);
            }
        }
}

}  // namespace

int main(int argc, char** argv) {
    // Registration has to come before the run, which only sees benchmarks that exist by then.
    Register();
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is a mistake on the command
    // line and ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
