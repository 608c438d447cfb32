// Fast Fourier transforms: a complex 2-D transform built from batched 1-D transforms, and the real 2-D
// transform that runs it at half width and untangles the result.
//
// The 1-D transforms run on several lines at once (eight with 256-bit vectors, else four) in split
// (real | imaginary) form, so each butterfly is one vector operation across the lines. Rows are gathered
// that many at a time and columns that many adjacent columns at a time (at most one cache line per matrix
// row), the bit reversal done by the gather.
#include "texture/fft.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/api/win32.h"
#include "texture/algorithm_memory.h"
#include "texture/toolkit_log.h"

namespace {

// Lines transformed at once: eight where the processor has 256-bit vectors, else four (128-bit).
constexpr int kMaxLanes = 8;
template <int Lanes>
struct LaneType;
template <>
struct LaneType<4> {
    typedef float type __attribute__((vector_size(16)));
};
template <>
struct LaneType<8> {
    typedef float type __attribute__((vector_size(32)));
};
template <int Lanes>
using LaneOf = typename LaneType<Lanes>::type;

#if defined(__GNUC__) && defined(__x86_64__)
#define FFT_WIDE_TARGET __attribute__((target("avx2,fma")))
#define FFT_HAS_WIDE 1
#else
#define FFT_WIDE_TARGET
#define FFT_HAS_WIDE 0
#endif
#define FFT_INLINE __attribute__((always_inline)) inline

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

int Log2(int n) {
    int log = 0;
    while ((1 << log) < n) ++log;
    return log;
}

// Working memory of the 1-D transforms along one dimension of length n.
struct LineWork {
    float* re;  // n points of up to kMaxLanes lines each
    float* im;
    float* twiddleRe;  // [s + j] = e^(direction i pi j / s) for the stage of half-span s
    float* twiddleIm;
    int* reversed;
    void* block;
};

bool MakeLineWork(LineWork& work, int n, int direction) {
    const std::size_t lanes = sizeof(float) * kMaxLanes * static_cast<std::size_t>(n);
    const std::size_t bytes = 2 * lanes + 2 * sizeof(float) * n + sizeof(int) * n;
    work.block = algorithm_memory::AllocateAligned(bytes);
    if (work.block == nullptr) return false;
    auto* base = static_cast<unsigned char*>(work.block);
    work.re = reinterpret_cast<float*>(base);
    work.im = reinterpret_cast<float*>(base + lanes);
    work.twiddleRe = reinterpret_cast<float*>(base + 2 * lanes);
    work.twiddleIm = work.twiddleRe + n;
    work.reversed = reinterpret_cast<int*>(work.twiddleIm + n);
    std::memset(work.re, 0, 2 * lanes);

    const double pi = 3.14159265358979323846;
    work.twiddleRe[0] = 1.0f;
    work.twiddleIm[0] = 0.0f;
    for (int s = 1; s < n; s <<= 1) {
        for (int j = 0; j < s; ++j) {
            const double angle = direction * pi * j / s;
            work.twiddleRe[s + j] = static_cast<float>(std::cos(angle));
            work.twiddleIm[s + j] = static_cast<float>(std::sin(angle));
        }
    }
    const int bits = Log2(n);
    for (int k = 0; k < n; ++k) {
        int r = 0;
        for (int b = 0; b < bits; ++b) r |= ((k >> b) & 1) << (bits - 1 - b);
        work.reversed[k] = r;
    }
    return true;
}

// Decimation-in-time butterflies over n bit-reversed points of eight lines each: one radix-2 stage when
// log2(n) is odd, then radix-4 stages (two radix-2 stages fused, the second one's odd twiddle being the
// first's times +-i).
template <int Lanes, int Direction>
FFT_INLINE void Butterflies(float* reLines, float* imLines, int n, const float* twiddleRe, const float* twiddleIm) {
    using Lane = LaneOf<Lanes>;
    Lane* __restrict re = reinterpret_cast<Lane*>(reLines);
    Lane* __restrict im = reinterpret_cast<Lane*>(imLines);
    int s = 1;
    if (Log2(n) & 1) {
        for (int g = 0; g < n; g += 2) {
            const Lane ar = re[g], ai = im[g], br = re[g + 1], bi = im[g + 1];
            re[g] = ar + br;
            im[g] = ai + bi;
            re[g + 1] = ar - br;
            im[g + 1] = ai - bi;
        }
        s = 2;
    }
    for (; s < n; s <<= 2) {
        for (int g = 0; g < n; g += 4 * s) {
            Lane* r0 = re + g;
            Lane* i0 = im + g;
            Lane* r1 = r0 + s;
            Lane* i1 = i0 + s;
            Lane* r2 = r1 + s;
            Lane* i2 = i1 + s;
            Lane* r3 = r2 + s;
            Lane* i3 = i2 + s;
            for (int j = 0; j < s; ++j) {
                const float w1r = twiddleRe[s + j], w1i = twiddleIm[s + j];
                const float w2r = twiddleRe[2 * s + j], w2i = twiddleIm[2 * s + j];
                const Lane x1r = r1[j], x1i = i1[j], x3r = r3[j], x3i = i3[j];
                const Lane t1r = w1r * x1r - w1i * x1i, t1i = w1r * x1i + w1i * x1r;
                const Lane t3r = w1r * x3r - w1i * x3i, t3i = w1r * x3i + w1i * x3r;
                const Lane x0r = r0[j], x0i = i0[j], x2r = r2[j], x2i = i2[j];
                const Lane a0r = x0r + t1r, a0i = x0i + t1i, a1r = x0r - t1r, a1i = x0i - t1i;
                const Lane a2r = x2r + t3r, a2i = x2i + t3i, a3r = x2r - t3r, a3i = x2i - t3i;
                const Lane u2r = w2r * a2r - w2i * a2i, u2i = w2r * a2i + w2i * a2r;
                const Lane u3r = w2r * a3r - w2i * a3i, u3i = w2r * a3i + w2i * a3r;
                // The odd half's twiddle is w2 times e^(direction i pi / 2) = direction i.
                const Lane v3r = Direction > 0 ? -u3i : u3i;
                const Lane v3i = Direction > 0 ? u3r : -u3r;
                r0[j] = a0r + u2r;
                i0[j] = a0i + u2i;
                r2[j] = a0r - u2r;
                i2[j] = a0i - u2i;
                r1[j] = a1r + v3r;
                i1[j] = a1i + v3i;
                r3[j] = a1r - v3r;
                i3[j] = a1i - v3i;
            }
        }
    }
}

template <int Lanes>
FFT_INLINE void RunButterflies(const LineWork& work, int n, int direction) {
    if (direction > 0)
        Butterflies<Lanes, 1>(work.re, work.im, n, work.twiddleRe, work.twiddleIm);
    else
        Butterflies<Lanes, -1>(work.re, work.im, n, work.twiddleRe, work.twiddleIm);
}

// Transforms along each row (length width), eight rows at a time.
template <int kLanes>
FFT_INLINE void TransformRows(float* data, int rows, int width, int direction, const LineWork& work) {
    float* re = work.re;
    float* im = work.im;
    const std::size_t rowFloats = 2 * static_cast<std::size_t>(width);
    for (int first = 0; first < rows; first += kLanes) {
        const int lanes = rows - first < kLanes ? rows - first : kLanes;
        const float* source[kLanes];
        float* target[kLanes];
        for (int c = 0; c < kLanes; ++c) {
            // Missing lines (fewer than eight rows) read and write the last row again.
            const int row = first + (c < lanes ? c : lanes - 1);
            target[c] = data + row * rowFloats;
            source[c] = target[c];
        }
        for (int k = 0; k < width; ++k) {
            const int at = work.reversed[k] * kLanes;
            for (int c = 0; c < kLanes; ++c) {
                re[at + c] = source[c][2 * k];
                im[at + c] = source[c][2 * k + 1];
            }
        }
        RunButterflies<kLanes>(work, width, direction);
        // Written back in reverse lane order so a repeated last row ends with its own lane's result.
        for (int k = 0; k < width; ++k) {
            const int at = k * kLanes;
            for (int c = kLanes - 1; c >= 0; --c) {
                target[c][2 * k] = re[at + c];
                target[c][2 * k + 1] = im[at + c];
            }
        }
    }
}

// Transforms along each column (length rows), eight adjacent columns at a time.
template <int kLanes>
FFT_INLINE void TransformColumns(float* data, int rows, int width, int direction, const LineWork& work) {
    float* re = work.re;
    float* im = work.im;
    const std::size_t rowFloats = 2 * static_cast<std::size_t>(width);
    for (int first = 0; first < width; first += kLanes) {
        const int lanes = width - first < kLanes ? width - first : kLanes;
        for (int a = 0; a < rows; ++a) {
            const float* source = data + a * rowFloats + 2 * first;
            const int at = work.reversed[a] * kLanes;
            for (int c = 0; c < lanes; ++c) {
                re[at + c] = source[2 * c];
                im[at + c] = source[2 * c + 1];
            }
        }
        RunButterflies<kLanes>(work, rows, direction);
        for (int a = 0; a < rows; ++a) {
            float* target = data + a * rowFloats + 2 * first;
            const int at = a * kLanes;
            for (int c = 0; c < lanes; ++c) {
                target[2 * c] = re[at + c];
                target[2 * c + 1] = im[at + c];
            }
        }
    }
}

// Turns the half-width complex transform of a real matrix into its spectrum (and back): row r pairs
// with its mirror row, column pair i with column pair Q/2 + 2 - i; the first column pair with the
// Nyquist column. The twiddle runs by the double-precision recurrence of angle direction 2 pi / Q.
void Untangle(float** data, float* nyquist, int rows, int columns, int direction, const float* wr, const float* wi) {
    const float c1 = 0.5f;
    const float c2 = -0.5f * static_cast<float>(direction);
    const int quarter = columns / 4 + 1;
    for (int r = 1; r <= rows; ++r) {
        const int mirror = r == 1 ? 1 : rows - r + 2;
        float* row = data[r];
        float* other = data[mirror];
        {
            const int j = 2 * mirror - 1;
            const float a = row[1], b = row[2], nr = nyquist[j], ni = nyquist[j + 1];
            const float h1r = c1 * (a + nr), h1i = c1 * (b - ni);
            const float h2i = c2 * (a - nr), h2r = -c2 * (b + ni);
            row[1] = h1r + h2r;
            row[2] = h1i + h2i;
            nyquist[j] = h1r - h2r;
            nyquist[j + 1] = h2i - h1i;
        }
        for (int i3 = 2; i3 <= quarter; ++i3) {
            const int ii = 2 * i3 - 1;
            const int jj = columns + 3 - 2 * i3;
            const float a = row[ii], b = row[ii + 1], c = other[jj], d = other[jj + 1];
            const float h1r = c1 * (a + c), h1i = c1 * (b - d);
            const float h2i = c2 * (a - c), h2r = -c2 * (b + d);
            const float w_r = wr[i3], w_i = wi[i3];
            row[ii] = h1r + w_r * h2r - w_i * h2i;
            row[ii + 1] = h1i + w_r * h2i + w_i * h2r;
            other[jj] = h1r - w_r * h2r + w_i * h2i;
            other[jj + 1] = -h1i + w_r * h2i + w_i * h2r;
        }
    }
}

// Both dimensions' working memory, had before anything is changed.
struct ComplexWork {
    LineWork alongRows{};
    LineWork alongColumns{};
};

void FreeComplexWork(ComplexWork& work) {
    algorithm_memory::Free(work.alongRows.block);
    algorithm_memory::Free(work.alongColumns.block);
}

bool MakeComplexWork(ComplexWork& work, int rows, int width, int direction) {
    const bool rowsMade = width <= 1 || MakeLineWork(work.alongRows, width, direction);
    const bool columnsMade = rows <= 1 || MakeLineWork(work.alongColumns, rows, direction);
    if (rowsMade && columnsMade) return true;
    FreeComplexWork(work);
    return false;
}

// The last (column) dimension first: along each row, then along each column.
template <int Lanes>
FFT_INLINE void RunComplexLanes(float* data, int rows, int width, int direction, const ComplexWork& work) {
    if (width > 1) TransformRows<Lanes>(data, rows, width, direction, work.alongRows);
    if (rows > 1) TransformColumns<Lanes>(data, rows, width, direction, work.alongColumns);
}

void RunComplexNarrow(float* data, int rows, int width, int direction, const ComplexWork& work) {
    RunComplexLanes<4>(data, rows, width, direction, work);
}

#if FFT_HAS_WIDE
FFT_WIDE_TARGET void RunComplexWide(float* data, int rows, int width, int direction, const ComplexWork& work) {
    RunComplexLanes<8>(data, rows, width, direction, work);
}
#endif

bool narrowOnly = false;  // tests run the four-line path on processors that have the wide one

void RunComplex(float* data, int rows, int width, int direction, const ComplexWork& work) {
#if FFT_HAS_WIDE
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (wide && !narrowOnly) {
        RunComplexWide(data, rows, width, direction, work);
        return;
    }
#endif
    RunComplexNarrow(data, rows, width, direction, work);
}

}  // namespace

// The arrays count from 1: this many floats in front of row 1 put element [1][1] (and a vector's element 1)
// on the block's 64-byte boundary.
constexpr std::size_t kLeadingFloats = 15;

float** AllocFloatMatrix(int rows, int columns) {
    if (rows < 1 || columns < 1) {
        ToolkitLog("AllocFloatMatrix : Bad parameters\n");
        return nullptr;
    }
    const std::size_t count = static_cast<std::size_t>(rows) * columns + kLeadingFloats;
    auto* index = static_cast<float**>(algorithm_memory::Allocate(sizeof(float*) * (rows + 1)));
    auto* block = static_cast<float*>(algorithm_memory::AllocateAligned(sizeof(float) * count));
    if (index == nullptr || block == nullptr) {
        algorithm_memory::Free(index);
        algorithm_memory::Free(block);
        ToolkitLog("AllocFloatMatrix : Not enough memory\n");
        return nullptr;
    }
    index[0] = block;
    for (int r = 1; r <= rows; ++r) index[r] = block + kLeadingFloats + static_cast<std::size_t>(r - 1) * columns;
    return index;
}

void FreeFloatMatrix(float** matrix) {
    if (matrix == nullptr) return;
    algorithm_memory::Free(matrix[0]);
    algorithm_memory::Free(matrix);
}

float* AllocFloatVector(int n) {
    if (n < 1) {
        ToolkitLog("AllocFloatVector : Bad parameters\n");
        return nullptr;
    }
    auto* block = static_cast<float*>(algorithm_memory::AllocateAligned(sizeof(float) * (n + kLeadingFloats + 1)));
    if (block == nullptr) {
        ToolkitLog("AllocFloatVector : Not enough memory\n");
        return nullptr;
    }
    return block + kLeadingFloats;
}

void FreeFloatVector(float* vector) {
    if (vector != nullptr) algorithm_memory::Free(vector - kLeadingFloats);
}

int ComplexFFT2D(float* data, int rows, int width, int direction) {
    if (data == nullptr || !IsPowerOfTwo(rows) || !IsPowerOfTwo(width) || (direction != 1 && direction != -1)) {
        ToolkitLog("ComplexFFT2D : Bad parameters\n");
        return 0;
    }
    ComplexWork work;
    if (!MakeComplexWork(work, rows, width, direction)) {
        ToolkitLog("ComplexFFT2D : Not enough memory\n");
        return 0;
    }
    RunComplex(data, rows, width, direction, work);
    FreeComplexWork(work);
    return 1;
}

int RealFFT2D(float** data, float* nyquist, int rows, int columns, int direction) {
    if (data == nullptr || nyquist == nullptr || !IsPowerOfTwo(rows) || !IsPowerOfTwo(columns) || columns < 2 ||
        (direction != 1 && direction != -1)) {
        ToolkitLog("RealFFT2D : Bad parameters\n");
        return 0;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(&data[1][1]);
    const auto last = reinterpret_cast<std::uintptr_t>(&data[rows][columns]);
    if (last < first || (last - first) / sizeof(float) + 1 != static_cast<std::uintptr_t>(rows) * columns) {
        ToolkitLog("RealFFT2D : Data array size does not match parameters\n");
        return 0;
    }
    const int quarter = columns / 4 + 1;
    auto* twiddles = static_cast<float*>(algorithm_memory::Allocate(sizeof(float) * 2 * (quarter + 1)));
    ComplexWork work;
    if (twiddles == nullptr || !MakeComplexWork(work, rows, columns / 2, direction)) {
        algorithm_memory::Free(twiddles);
        ToolkitLog("RealFFT2D : Not enough memory\n");
        return 0;
    }
    float* wr = twiddles;
    float* wi = twiddles + quarter + 1;
    {
        const double theta = direction * (6.28318530717959 / columns);
        const double s = std::sin(0.5 * theta);
        const double wpr = -2.0 * s * s;
        const double wpi = std::sin(theta);
        double r = 1.0, i = 0.0;
        for (int i3 = 1; i3 <= quarter; ++i3) {
            wr[i3] = static_cast<float>(r);
            wi[i3] = static_cast<float>(i);
            const double t = r;
            r = t * wpr - i * wpi + t;
            i = i * wpr + t * wpi + i;
        }
    }
    if (direction > 0) {
        RunComplex(&data[1][1], rows, columns / 2, 1, work);
        for (int r = 1; r <= rows; ++r) {
            nyquist[2 * r - 1] = data[r][1];
            nyquist[2 * r] = data[r][2];
        }
        Untangle(data, nyquist, rows, columns, 1, wr, wi);
    } else {
        Untangle(data, nyquist, rows, columns, -1, wr, wi);
        RunComplex(&data[1][1], rows, columns / 2, -1, work);
    }
    FreeComplexWork(work);
    algorithm_memory::Free(twiddles);
    return 1;
}

namespace fft_testing {
void UseNarrowVectorsOnly(bool narrow) { narrowOnly = narrow; }
}  // namespace fft_testing
