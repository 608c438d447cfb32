/*
 * Turns 24-bit bitmaps into planes of floats, filters the smaller mipmap levels from them and
 * turns planes back into bitmaps. DecodeImages undoes the byte encoding, MakeFloatLevels fills the
 * levels below the top one, and EncodeImages applies the encoding again, so the three must be
 * given the same Encoding. The box filters build each level from the one above it, while the
 * Fourier path takes every level from a single transform of the top picture, one channel at a
 * time. Rows are top-down in a FloatImage and bottom-up in a bitmap, so decoding and encoding both
 * flip them.
 */
#include "apps/texture/float_levels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "texture/bitmap_file.h"
#include "texture/fft.h"
#include "texture/mipmap_fourier.h"
#include "texture/surface_writers.h"

namespace tool {

namespace {

constexpr double kPi = 3.14159265358979323846;

float Byte(float v) { return v / 255.0f; }

// The clamp comes before the cast because a cast to a byte wraps: 1.01 would round to 258 and be
// stored as 2.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The 256 results are worked out on the first call and kept for the life of the process, which
// saves a pow per channel and keeps the returned pointer valid.
const float* SrgbTable() {
    static const auto table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = SrgbToLinear(i / 255.0f);
        return t;
    }();
    return table.data();
}

FloatImage Blank(int width, int height, bool hasAlpha) {
    FloatImage image;
    image.width = width;
    image.height = height;
    image.hasAlpha = hasAlpha;
    for (int c = 0; c < (hasAlpha ? 4 : 3); ++c)
        image.channel[c].assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0f);
    return image;
}

// The value of a filtered pixel: colour weighted by alpha where there is alpha (a transparent pixel lends no
// colour), else the plain mean, as the toolkit's box filters make it. `weights` of the source pixels.
template <int N>
void Filtered(const FloatImage& from, const int (&xs)[N], const int (&ys)[N], const int (&weights)[N], bool byAlpha,
              FloatImage& to, int x, int y) {
    // Both means are gathered in one pass and the choice is made at the end. With equal weights,
    // one opaque pixel of 0.8 and three transparent ones of 0 give a weighted colour of 0.8 / 1 =
    // 0.8, where the plain mean would darken it to 0.2; alpha becomes 1 / 4 = 0.25 either way.
    double plain[3] = {0, 0, 0}, weighted[3] = {0, 0, 0}, alpha = 0, total = 0;
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            const double w = static_cast<double>(weights[i]) * weights[j];
            const double a = from.hasAlpha ? from.At(3, xs[i], ys[j]) : 1.0;
            total += w;
            alpha += w * a;
            for (int c = 0; c < 3; ++c) {
                plain[c] += w * from.At(c, xs[i], ys[j]);
                weighted[c] += w * a * from.At(c, xs[i], ys[j]);
            }
        }
    // Where every source pixel is transparent the alpha sum is 0 and cannot be a divisor, so the
    // plain mean supplies the colour.
    const bool useAlpha = byAlpha && from.hasAlpha && alpha > 0;
    for (int c = 0; c < 3; ++c) to.At(c, x, y) = static_cast<float>(useAlpha ? weighted[c] / alpha : plain[c] / total);
    if (from.hasAlpha) to.At(3, x, y) = static_cast<float>(alpha / total);
}

FloatImage Box2(const FloatImage& from, bool byAlpha) {
    FloatImage to = Blank(std::max(1, from.width / 2), std::max(1, from.height / 2), from.hasAlpha);
    static constexpr int kWeights[2] = {1, 1};
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x) {
            // The clamp matters when a side is already 1: the target side stays 1 and both taps
            // read index 0. From an odd side of 5 the target has 2 pixels, which read indices 0 to
            // 3.
            const int xs[2] = {std::min(2 * x, from.width - 1), std::min(2 * x + 1, from.width - 1)};
            const int ys[2] = {std::min(2 * y, from.height - 1), std::min(2 * y + 1, from.height - 1)};
            Filtered(from, xs, ys, kWeights, byAlpha, to, x, y);
        }
    return to;
}

// The 1-2-2-1 window of target index `i`, its outer taps falling back on their inner neighbours at the edges.
void Window4(int i, int last, int size, int (&out)[4]) {
    // For a side of 8 (last = 3), index 0 gives 0 0 1 2, index 1 gives 1 2 3 4 and index 3 gives 5
    // 6 7 7. Repeating a neighbour keeps the weight total the same at the edges as inside.
    out[0] = i == 0 ? 0 : 2 * i - 1;
    out[1] = 2 * i;
    out[2] = 2 * i + 1;
    out[3] = i == last ? 2 * i + 1 : 2 * i + 2;
    // A source side of 1 gives 0 0 1 1 above, which this brings back to 0 0 0 0.
    for (int& o : out) o = std::clamp(o, 0, size - 1);
}

FloatImage Box4(const FloatImage& from, bool byAlpha) {
    FloatImage to = Blank(std::max(1, from.width / 2), std::max(1, from.height / 2), from.hasAlpha);
    static constexpr int kWeights[4] = {1, 2, 2, 1};
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x) {
            int xs[4], ys[4];
            Window4(x, to.width - 1, from.width, xs);
            Window4(y, to.height - 1, from.height, ys);
            Filtered(from, xs, ys, kWeights, byAlpha, to, x, y);
        }
    return to;
}

void Renormalise(FloatImage& image) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            float& nx = image.At(0, x, y);
            float& ny = image.At(1, x, y);
            float& nz = image.At(2, x, y);
            // Averaging unit vectors that differ gives a shorter one, so the length has to be
            // restored at each level.
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (length < 1e-6f) {  // opposite normals cancelled: the surface's own direction
                nx = ny = 0.0f;
                nz = 1.0f;
            } else {
                nx /= length, ny /= length, nz /= length;
            }
        }
}

// Owns the two buffers a real 2D transform works on: the matrix and the separate column of Nyquist
// values. Copying is forbidden because two owners would free the same memory, and the destructor
// covers the early returns of FourierChannel.
struct Matrix {
    float** data = nullptr;
    float* nyquist = nullptr;
    Matrix() = default;
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;
    ~Matrix() {
        FreeFloatMatrix(data);
        FreeFloatVector(nyquist);
    }
    bool Allocate(int side) {
        data = AllocFloatMatrix(side);
        // Each row has one complex Nyquist value, a real and an imaginary float, hence twice the
        // side.
        nyquist = AllocFloatVector(2 * side);
        return data != nullptr && nyquist != nullptr;
    }
};

// One channel of the levels by the Fourier method: the picture mirrored on its sides (2n x 2n, so that its
// edges do not wrap), transformed once; each level keeps the frequencies it can hold, is moved by a phase factor
// so that its samples fall on the centres of the blocks of base pixels they stand for, is low-pass filtered and
// transformed back at its own size.
bool FourierChannel(const FloatImage& top, int c, int order, std::vector<FloatImage>& levels) {
    // Only the width is read, so the picture must be square, and its side a power of two for the
    // halvings below to come out even.
    const int n = top.width, side = 2 * n;
    Matrix full;
    if (!full.Allocate(side)) return false;
    for (int u = 0; u < side; ++u) {
        // The second half runs backwards: with n = 4, positions 0 to 7 read rows 0 1 2 3 3 2 1 0.
        // The matrices count from 1, which is why 1 is added to both indices.
        const int y = u < n ? u : side - 1 - u;
        for (int v = 0; v < side; ++v) full.data[u + 1][v + 1] = top.At(c, v < n ? v : side - 1 - v, y);
    }
    if (!RealFFT2D(full.data, full.nyquist, side, side, 1)) return false;
    // The scale follows the full side at every level, not the level's own, because the
    // coefficients are sums over the whole mirrored picture.
    const float scale = 2.0f / (static_cast<float>(side) * static_cast<float>(side));
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const int level = static_cast<int>(k) + 1;
        // With n = 8, levels 1, 2 and 3 have a half of 4, 2 and 1. The number of levels must not
        // go past the 1 x 1 one, where half would become 0.
        const int half = n >> level, levelSide = 2 * half;
        FloatImage& out = levels[k];
        Matrix part;
        if (!part.Allocate(levelSide)) return false;
        // Sample a of the level is base pixel a 2^level + shift: the centre of its block.
        const double shift = ((1 << level) - 1) / 2.0;
        // Moving the samples by `shift` base pixels multiplies each frequency by a phase; the
        // shift is 0.5 at level 1 and 1.5 at level 2. A product of `side` is a whole turn, so fmod
        // drops whole turns and keeps the angle small. The sign of the angle has to agree with
        // that of the inverse transform.
        auto factor = [&](int ky, int kx, double& re, double& im) {
            const double angle = -2.0 * kPi * std::fmod(shift * (ky + kx), side) / side;
            re = std::cos(angle);
            im = std::sin(angle);
        };
        for (int r = 1; r <= levelSide; ++r) {
            // Cleared ahead of the test below, so that the row skipped there has its Nyquist value
            // cleared as well.
            part.nyquist[2 * r - 1] = part.nyquist[2 * r] = 0.0f;
            // Rows hold the frequencies from 0 up, then the negative ones: with levelSide = 8,
            // rows 1 to 4 are 0 to 3, row 5 is -4 and row 8 is -1.
            const int ky = r <= half ? r - 1 : r - 1 - levelSide;
            if (ky == -half) {  // the level's own Nyquist row: dropped, as is its Nyquist column
                std::memset(&part.data[r][1], 0, sizeof(float) * static_cast<std::size_t>(levelSide));
                continue;
            }
            // Negative frequencies sit at the end of the large matrix too, so they are counted
            // back from its own side: with side = 16, frequency -1 is row 16 and frequency 2 is
            // row 3.
            const int source = ky >= 0 ? ky + 1 : ky + side + 1;
            // Only frequencies from 0 up are stored across a row, as real and imaginary pairs; for
            // a real picture the negative ones are their conjugates.
            for (int m = 0; m < half; ++m) {
                double fr = 0, fi = 0;
                factor(ky, m, fr, fi);
                const double re = full.data[source][2 * m + 1], im = full.data[source][2 * m + 2];
                part.data[r][2 * m + 1] = static_cast<float>(re * fr - im * fi);
                part.data[r][2 * m + 2] = static_cast<float>(re * fi + im * fr);
            }
        }
        // With order 0 the cut to the level's own frequencies is the only filtering.
        if (order != 0) ApplyLowPassFilter(part.data, part.nyquist, levelSide, 0.5f, order);
        if (!RealFFT2D(part.data, part.nyquist, levelSide, levelSide, -1)) return false;
        // The result is mirrored like the input, so its first quarter is the level and the rest is
        // dropped.
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < half; ++x) out.At(c, x, y) = part.data[y + 1][x + 1] * scale;
    }
    return true;
}

}  // namespace

float SrgbToLinear(float v) {
    return v <= 0.04045f ? v / 12.92f : static_cast<float>(std::pow((v + 0.055) / 1.055, 2.4));
}

float LinearToSrgb(float v) {
    // A Fourier level can overshoot the range of its source near sharp edges, so values are
    // brought back to 0 ... 1 before the curve is applied.
    v = std::clamp(v, 0.0f, 1.0f);
    return v <= 0.0031308f ? v * 12.92f : static_cast<float>(1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
}

FloatImage DecodeImages(const BITMAP& colour, const BITMAP* alpha, Encoding encoding) {
    FloatImage image = Blank(colour.bmWidth, colour.bmHeight, alpha != nullptr);
    const float* linear = SrgbTable();
    for (int y = 0; y < image.height; ++y) {
        // The same flipped row serves both bitmaps, so the alpha image must cover the size of the
        // colour image.
        const LONG row = colour.bmHeight - 1 - y;
        for (int x = 0; x < image.width; ++x) {
            const BYTE* p = ImagePixel(&colour, x, row);
            for (int c = 0; c < 3; ++c) {
                // Bytes are stored blue, green, red, while channel 0 is red.
                const BYTE v = p[2 - c];
                image.At(c, x, y) = encoding == Encoding::Srgb     ? linear[v]
                                    : encoding == Encoding::Normal ? Byte(v) * 2.0f - 1.0f
                                                                   : Byte(v);
            }
            if (alpha != nullptr) image.At(3, x, y) = Byte(ImagePixel(alpha, x, row)[2]);
        }
    }
    return image;
}

// On success the caller owns the bits of both bitmaps. If the second allocation fails, the first
// is freed here, so a false return leaves nothing to release.
bool EncodeImages(const FloatImage& image, Encoding encoding, BITMAP& colour, BITMAP* alpha) {
    auto make = [&](BITMAP& b) {
        b = BITMAP{0, image.width, image.height, AlignedStride(image.width), 1, 24, nullptr};
        b.bmBits = AllocateBitmapBits(b.bmWidthBytes, image.height);
        // Rows are padded to an aligned stride and the loops below write pixels only, so clearing
        // gives the padding bytes a fixed value.
        if (b.bmBits != nullptr)
            std::memset(b.bmBits, 0, static_cast<std::size_t>(b.bmWidthBytes) * static_cast<std::size_t>(image.height));
        return b.bmBits != nullptr;
    };
    if (!make(colour)) return false;
    if (alpha != nullptr && !make(*alpha)) {
        FreeBitmapBits(&colour);
        return false;
    }
    for (int y = 0; y < image.height; ++y) {
        const LONG row = image.height - 1 - y;
        for (int x = 0; x < image.width; ++x) {
            auto* p = const_cast<BYTE*>(ImagePixel(&colour, x, row));
            for (int c = 0; c < 3; ++c) {
                const float v = image.At(c, x, y);
                // A normal's component of 0 becomes 0.5, then 127.5, which rounds to byte 128.
                p[2 - c] = ToByte(encoding == Encoding::Srgb     ? LinearToSrgb(v)
                                  : encoding == Encoding::Normal ? v * 0.5f + 0.5f
                                                                 : v);
            }
            if (alpha != nullptr) {
                auto* a = const_cast<BYTE*>(ImagePixel(alpha, x, row));
                // Alpha goes into all three bytes as a grey, or as opaque when the caller wants an
                // alpha bitmap from an image that has none.
                a[0] = a[1] = a[2] = image.hasAlpha ? ToByte(image.At(3, x, y)) : 255;
            }
        }
    }
    return true;
}

bool MakeFloatLevels(const FloatImage& top, Encoding encoding, FloatFilter filter, int order, int levels,
                     std::vector<FloatImage>& out) {
    // `top` must not be an element of `out`, which is emptied here. `levels` counts the top one,
    // so 4 yields three images and 1 yields none. After a false return the contents of `out` are
    // incomplete.
    out.clear();
    // Normals are averaged as vectors; colour is weighted by alpha.
    const bool byAlpha = encoding != Encoding::Normal;
    if (filter == FloatFilter::Fourier) {
        for (int k = 1; k < levels; ++k)
            out.push_back(Blank(std::max(1, top.width >> k), std::max(1, top.height >> k), top.hasAlpha));
        // Each channel is filtered by itself, alpha included, so `byAlpha` has no part in this
        // method.
        for (int c = 0; c < (top.hasAlpha ? 4 : 3); ++c)
            if (!FourierChannel(top, c, order, out)) return false;
    } else {
        // Each level from the one above it (renormalised first, for a normal map).
        out.reserve(static_cast<std::size_t>(std::max(levels - 1, 0)));
        for (int k = 1; k < levels; ++k) {
            const FloatImage& above = k == 1 ? top : out.back();
            out.push_back(filter == FloatFilter::Box4 ? Box4(above, byAlpha) : Box2(above, byAlpha));
            if (encoding == Encoding::Normal) Renormalise(out.back());
        }
        return true;
    }
    // Normals can be rescaled only now, when the x, y and z planes of every Fourier level are
    // filled.
    if (encoding == Encoding::Normal)
        for (FloatImage& level : out) Renormalise(level);
    return true;
}

}  // namespace tool
