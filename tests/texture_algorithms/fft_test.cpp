/*
 * Checks the FFT routines against results known by other means: a direct sum in double precision,
 * a round trip with its scale factor, a single impulse and a refused size. Matrix holds the
 * 1-based storage that RealFFT2D works on, and RandomValues fills it with repeatable input. The
 * two larger tests run their sizes with the vector width left free and then with narrow vectors
 * only. That switch outlasts a test, so both set it back to false at their end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "test_support.h"
#include "texture/fft.h"

namespace {

// Owns both allocations and frees them together. The transform works in place on data, while
// nyquist holds one complex number per row, hence 2 * p floats; both are indexed from 1.
struct Matrix {
    float** data;
    float* nyquist;
    int rows, columns;
    Matrix(int p, int q) : data(AllocFloatMatrix(p, q)), nyquist(AllocFloatVector(2 * p)), rows(p), columns(q) {}
    ~Matrix() {
        FreeFloatMatrix(data);
        FreeFloatVector(nyquist);
    }
};

std::vector<float> RandomValues(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& v : values) v = value(random);
    return values;
}

// Computes each frequency as the plain sum of x * e^(+2 pi i (a k / p + b f / q)), so the sign of
// the exponent is checked along with the layout.
void CheckAgainstDirectTransform(int p, int q) {
    Matrix m(p, q);
    const std::vector<float> x = RandomValues(p * q, p * 31 + q);
    for (int a = 0; a < p; ++a)
        for (int b = 0; b < q; ++b) m.data[a + 1][b + 1] = x[a * q + b];
    ASSERT_EQ(RealFFT2D(m.data, m.nyquist, p, q, 1), 1);
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < p; ++k) {
        // Stops at q / 2 because the input is real: the remaining frequencies are complex
        // conjugates of these and are not stored.
        for (int f = 0; f <= q / 2; ++f) {
            std::complex<double> expected = 0.0;
            for (int a = 0; a < p; ++a)
                for (int b = 0; b < q; ++b)
                    expected +=
                        static_cast<double>(x[a * q + b]) *
                        std::polar(1.0, 2.0 * pi * (static_cast<double>(a) * k / p + static_cast<double>(b) * f / q));
            const int r = k + 1;  // rows above p/2 + 1 are the negative frequencies k - p
            // With q = 8, frequencies 0 to 3 fill columns 1 to 8 as pairs of real and imaginary
            // parts, which leaves no room for frequency 4; it goes to nyquist, where row r = 3
            // uses entries 5 and 6.
            const std::complex<double> got = f < q / 2
                                                 ? std::complex<double>(m.data[r][2 * f + 1], m.data[r][2 * f + 2])
                                                 : std::complex<double>(m.nyquist[2 * r - 1], m.nyquist[2 * r]);
            EXPECT_NEAR(got.real(), expected.real(), 1e-4) << "k=" << k << " m=" << f;
            EXPECT_NEAR(got.imag(), expected.imag(), 1e-4) << "k=" << k << " m=" << f;
        }
    }
}

TEST(RealFFT2D, SpectrumLayoutMatchesADirectTransform) {
    for (bool narrow : {false, true}) {
        fft_testing::UseNarrowVectorsOnly(narrow);
        for (int p = 2; p <= 16; p *= 2) {
            for (int q = 2; q <= 16; q *= 2) {
                SCOPED_TRACE(testing::Message() << p << " x " << q << (narrow ? ", 128-bit vectors" : ""));
                CheckAgainstDirectTransform(p, q);
            }
        }
    }
    fft_testing::UseNarrowVectorsOnly(false);
}

TEST(RealFFT2D, InverseOfForwardIsInputTimesHalfTheSize) {
    const int sizes[][2] = {{1, 2}, {2, 2}, {4, 8}, {8, 4}, {16, 16}, {64, 32}, {256, 256}, {2, 64}};
    // Passes 0 to 7 take the eight sizes in turn and passes 8 to 15 repeat them with narrow
    // vectors. The 8 in this loop must follow the length of the table.
    for (int pass = 0; pass < 2 * 8; ++pass) {
        const auto& size = sizes[pass % 8];
        fft_testing::UseNarrowVectorsOnly(pass >= 8);
        const int p = size[0], q = size[1];
        SCOPED_TRACE(testing::Message() << p << " x " << q);
        Matrix m(p, q);
        const std::vector<float> x = RandomValues(p * q, 7);
        for (int a = 0; a < p; ++a)
            for (int b = 0; b < q; ++b) m.data[a + 1][b + 1] = x[a * q + b];
        ASSERT_EQ(RealFFT2D(m.data, m.nyquist, p, q, 1), 1);
        ASSERT_EQ(RealFFT2D(m.data, m.nyquist, p, q, -1), 1);
        // Neither direction divides by the size, so 4 x 8 values come back 16 times as large; the
        // tolerance grows by the same factor.
        const double factor = p * q / 2.0;
        for (int a = 0; a < p; ++a)
            for (int b = 0; b < q; ++b) ASSERT_NEAR(m.data[a + 1][b + 1], x[a * q + b] * factor, 1e-4 * factor);
    }
    fft_testing::UseNarrowVectorsOnly(false);
}

TEST(ComplexFFT2D, SignConventionAndNoScaling) {
    // A single impulse at (1, 0) of a 4 x 4 complex array: forward gives e^(+2 pi i k / 4) in every column.
    std::vector<float> data(2 * 16, 0.0f);
    // Complex values lie in pairs, row by row and from index 0, unlike Matrix: row 1, column 0 is
    // pair 4, floats 8 and 9.
    data[2 * 4] = 1.0f;  // row 1, column 0, real part
    ASSERT_EQ(ComplexFFT2D(data.data(), 4, 4, 1), 1);
    const float expected[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int k = 0; k < 4; ++k)
        for (int m = 0; m < 4; ++m) {
            EXPECT_NEAR(data[2 * (k * 4 + m)], expected[k][0], 1e-6);
            EXPECT_NEAR(data[2 * (k * 4 + m) + 1], expected[k][1], 1e-6);
        }
    ASSERT_EQ(ComplexFFT2D(data.data(), 4, 4, -1), 1);
    // The round trip multiplies by the full 4 * 4 = 16, not by half the size as the real transform
    // does.
    EXPECT_NEAR(data[2 * 4], 16.0f, 1e-5);
}

TEST(RealFFT2D, RefusesAMatrixOfAnotherSize) {
    DebugCapture log;
    Matrix m(4, 4);
    // The matrix was allocated as 4 x 4 and the call claims 4 x 8; the result is 0, with a
    // message, instead of a transform.
    EXPECT_EQ(RealFFT2D(m.data, m.nyquist, 4, 8, 1), 0);
    EXPECT_EQ(log.Text(), "RealFFT2D : Data array size does not match parameters\n");
}

}  // namespace
