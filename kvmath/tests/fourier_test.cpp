/*
 * Checks the transforms and helpers in kvmath/fourier.h against small independent computations.
 * FFTDiscrete is compared with a double-precision direct DFT and with a float copy of the
 * bit-reversal and butterfly loop, and FFTDiscrete2 with a DFT of the zero-padded input. The
 * shift, convolution, MTF and lcf helpers are checked against hand-worked values. FFTDiscrete
 * takes 1-based arrays, so each of its buffers holds 2*nn+1 floats with slot 0 outside the
 * transform. The bit-identity test switches the vector path with kvmath::UseAvx and requests AVX
 * again before it returns.
 */
#include "kvmath/fourier.h"

#include "numerics/simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

// A fixed seed gives the same values on every run, so a failing case can be reproduced; values lie
// in [-1, 1).
std::vector<float> randomValues(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(gen);
    return v;
}

// sum_k h_k exp(sign 2 pi i j k / n), in double.
std::vector<std::complex<double>> dft(const std::vector<std::complex<double>>& h, int sign) {
    const size_t n = h.size();
    std::vector<std::complex<double>> out(n);
    // This direct sum costs n*n steps. Reducing j*k modulo n before the angle is formed keeps the
    // argument below one full turn, so large products lose no precision; for n = 64 and j = k =
    // 63, 3969 % 64 gives 1.
    for (size_t j = 0; j < n; ++j)
        for (size_t k = 0; k < n; ++k)
            out[j] += h[k] * std::polar(1.0, sign * 2.0 * std::numbers::pi * double((j * k) % n) / double(n));
    return out;
}

// The transform as published: stage by stage, twiddle by twiddle, block by block.
void referenceTransform(float* data, unsigned long nn, int isign) {
    // The array is 1-based: nn complex values occupy floats 1 .. n, real then imaginary, and slot
    // 0 is never touched.
    const unsigned long n = nn << 1;
    // j tracks the bit-reversed partner of the odd index i, both as 1-based float positions.
    unsigned long j = 1;
    for (unsigned long i = 1; i < n; i += 2) {
        // A pair is swapped only when j > i, so each pair is exchanged once and a self-reversed
        // index stays put.
        if (j > i) {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        // Adds one to j in reversed binary by clearing leading set bits. With nn = 8: after i = 1,
        // j goes 1 -> 9, and at i = 3 it swaps floats 9 and 3, complex 4 and 1, which are bit
        // reversals of each other.
        unsigned long m = nn;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    // mmax is the float span of half a butterfly group; it doubles each stage, and the last stage
    // runs with mmax = n/2.
    for (unsigned long mmax = 2; n > mmax; mmax <<= 1) {
        const unsigned long istep = mmax << 1;
        const double theta = isign * (6.28318530717959 / double(mmax));
        double wtemp = std::sin(0.5 * theta);
        // wpr = -2 sin^2(theta/2) = cos(theta) - 1 and wpi = sin(theta) drive the twiddle
        // recurrence below without calling cos per step.
        const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (unsigned long m = 1; m < mmax; m += 2) {
            // The twiddle is rounded to float once per offset and every butterfly runs in float.
            // The test demands identical floats from FFTDiscrete, so this rounding point and
            // operation order are part of what is checked.
            const float wrf = float(wr), wif = float(wi);
            // i visits every group at the same offset m; k is its partner mmax floats further on.
            for (unsigned long i = m; i <= n; i += istep) {
                const unsigned long k = i + mmax;
                const float tempr = wrf * data[k] - wif * data[k + 1];
                const float tempi = wrf * data[k + 1] + wif * data[k];
                data[k] = data[i] - tempr;
                data[k + 1] = data[i + 1] - tempi;
                data[i] += tempr;
                data[i + 1] += tempi;
            }
            // Multiplies w by exp(i theta) in double as w + w*(wpr + i wpi); wtemp keeps the old
            // wr because wr is overwritten before wi is updated.
            wr = (wtemp = wr) * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
    }
}

TEST(FFTDiscrete, ResultCodes) {
    // Sized for the largest nn in the table, 16, so every call stays inside the buffer.
    std::vector<float> data(2 * 16 + 1, 0.0f);
    struct Case {
        unsigned nn;
        int isign, expected;
    } cases[] = {{8, 1, 0}, {8, -1, 0}, {8, 2, 3}, {8, 0, 3}, {4, 1, 1}, {4, 2, 3}, {0, 1, 1},
                 {6, 1, 2}, {12, 1, 2}, {9, 1, 2}, {16, -1, 0}};
    // Expected codes: 0 for nn of 8 or 16 with isign of 1 or -1, 3 for any other isign, 1 for nn
    // of 4 or 0, 2 for 6, 9 and 12. The case {4, 2} expects 3, not 1, so the sign is reported
    // ahead of the small size.
    for (const Case& c : cases) EXPECT_EQ(FFTDiscrete(data.data(), c.nn, c.isign), c.expected) << c.nn << " " << c.isign;
    EXPECT_EQ(FFTDiscrete(nullptr, 8, 1), 4);
}

// With only the first element set to 1, every term of the sum is 1 * exp(0) = 1, so all outputs
// are 1 + 0i.
TEST(FFTDiscrete, ImpulseGivesOnes) {
    std::vector<float> data(2 * 8 + 1, 0.0f);
    data[0] = 42.0f;  // position 0 is not part of the array
    data[1] = 1.0f;
    ASSERT_EQ(FFTDiscrete(data.data(), 8, 1), 0);
    EXPECT_EQ(data[0], 42.0f);
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(data[1 + 2 * k], 1.0f) << k;
        EXPECT_FLOAT_EQ(data[2 + 2 * k], 0.0f) << k;
    }
}

TEST(FFTDiscrete, AgreesWithTheDefinitionForBothSigns) {
    const unsigned nn = 64;
    const std::vector<float> input = randomValues(2 * nn, 5);
    std::vector<std::complex<double>> h(nn);
    // Packs the interleaved floats into complex values; the same floats go into data from index 1
    // because FFTDiscrete is 1-based.
    for (unsigned k = 0; k < nn; ++k) h[k] = {input[2 * k], input[2 * k + 1]};
    for (int sign : {1, -1}) {
        std::vector<float> data(1 + 2 * nn);
        std::copy(input.begin(), input.end(), data.begin() + 1);
        ASSERT_EQ(FFTDiscrete(data.data(), nn, sign), 0);
        // The sign passes straight to dft, so isign = 1 is checked against exp(+2 pi i j k / n).
        const auto expected = dft(h, sign);
        for (unsigned j = 0; j < nn; ++j) {
            EXPECT_NEAR(data[1 + 2 * j], expected[j].real(), 1e-4) << sign << " " << j;
            EXPECT_NEAR(data[2 + 2 * j], expected[j].imag(), 1e-4) << sign << " " << j;
        }
    }
}

// Small, large and uncached sizes: every value identical to the published loop order.
// Both vector paths where the processor has AVX.
TEST(FFTDiscrete, BitIdenticalToThePublishedLoopOrder) {
    for (bool avx : {true, false}) {
        // UseAvx reports whether the vector path is in use, since the processor may lack AVX; that
        // value goes into the failure message.
        const bool used = kvmath::UseAvx(avx);
        for (unsigned nn : {8u, 512u, 4096u, 16384u, 131072u}) {
            for (int sign : {1, -1}) {
                // The seed differs for each size and sign; slot 0 gets a random value too but is
                // excluded from the comparison.
                std::vector<float> data = randomValues(1 + 2 * nn, nn + sign);
                std::vector<float> reference = data;
                ASSERT_EQ(FFTDiscrete(data.data(), nn, sign), 0);
                referenceTransform(reference.data(), nn, sign);
                // ASSERT stops at the first differing float instead of reporting thousands.
                for (size_t i = 1; i < data.size(); ++i)
                    ASSERT_EQ(data[i], reference[i]) << "avx " << used << " " << nn << " " << sign << " " << i;
            }
        }
    }
    // Requests AVX again so later tests run on the default path.
    kvmath::UseAvx(true);
}

// An unnormalised forward then inverse transform multiplies every value by nn. The values reach
// about 1024, so the absolute tolerance is 2e-3.
TEST(FFTDiscrete, ForwardThenInverseScalesByCount) {
    const unsigned nn = 1024;
    const std::vector<float> input = randomValues(1 + 2 * nn, 9);
    std::vector<float> data = input;
    ASSERT_EQ(FFTDiscrete(data.data(), nn, 1), 0);
    ASSERT_EQ(FFTDiscrete(data.data(), nn, -1), 0);
    for (size_t i = 1; i < data.size(); ++i) EXPECT_NEAR(data[i], input[i] * float(nn), 2e-3f) << i;
}

// FFTDiscrete2 is the forward transform of the input padded with zeros to `total`.
TEST(FFTDiscrete2, ZeroPaddedForwardTransform) {
    struct Case {
        int n, total;
    } cases[] = {{8, 8}, {8, 32}, {1, 4}, {16, 16}, {4, 64}};
    for (const Case& c : cases) {
        const std::vector<float> input = randomValues(static_cast<size_t>(c.n), 30 + c.n + c.total);
        // Unlike FFTDiscrete, out is 0-based with 2*total floats; the -7 fill would expose any
        // slot left unwritten.
        std::vector<float> out(2 * static_cast<size_t>(c.total), -7.0f);
        // A successful call returns 1 here, where FFTDiscrete returns 0.
        ASSERT_EQ(FFTDiscrete2(input.data(), c.n, out.data(), c.total), 1);
        std::vector<std::complex<double>> h(static_cast<size_t>(c.total));
        // Real input with zero imaginary parts, followed by zeros up to total, checked against the
        // exp(-...) sum.
        for (int i = 0; i < c.n; ++i) h[i] = input[i];
        const auto expected = dft(h, -1);
        for (int j = 0; j < c.total; ++j) {
            EXPECT_NEAR(out[2 * j], expected[j].real(), 1e-5) << c.n << "/" << c.total << " " << j;
            EXPECT_NEAR(out[2 * j + 1], expected[j].imag(), 1e-5) << c.n << "/" << c.total << " " << j;
        }
    }
}

TEST(FFTDiscrete2, RefusesSizesItCannotFill) {
    const float input[12] = {};
    // One slot past `total` carries a sentinel that must survive every refusal.
    std::vector<float> out(2 * 20 + 2, -7.0f);
    struct Case {
        const char* what;
        int n, total, expected;
    } cases[] = {
        {"n not a power of two", 6, 12, -2}, {"n zero", 0, 8, -2},          {"n negative", -4, 8, -2},
        {"total not a multiple", 8, 20, -3}, {"total below n", 8, 4, -3}, {"total zero", 4, 0, -3},
    };
    // Codes seen: -2 when n is not a positive power of two; -3 when total is zero, below n or not
    // a multiple of n.
    for (const Case& c : cases) EXPECT_EQ(FFTDiscrete2(input, c.n, out.data(), c.total), c.expected) << c.what;
    for (float v : out) EXPECT_EQ(v, -7.0f);
    // A null pointer on either side gives -1.
    EXPECT_EQ(FFTDiscrete2(nullptr, 4, out.data(), 4), -1);
    EXPECT_EQ(FFTDiscrete2(input, 4, nullptr, 4), -1);
}

TEST(FFTDiscreteShift, SwapsHalves) {
    struct Case {
        std::vector<float> in, out;
    } cases[] = {{{1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}}, {{1, 2, 3, 4, 5}, {3, 4, 5, 1, 2}}};
    for (Case& c : cases) {
        ASSERT_EQ(FFTDiscreteShift(c.in.data(), static_cast<int>(c.in.size())), 1);
        EXPECT_EQ(c.in, c.out);
    }
    float v[4] = {1, 2, 3, 4};
    // Length 4 gives -1, and v[0] shows the array is left as it was; a null array gives -2.
    EXPECT_EQ(FFTDiscreteShift(v, 4), -1);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(FFTDiscreteShift(nullptr, 8), -2);
}

TEST(Convolution1d, FullConvolutionInBothPrecisions) {
    const float s[] = {1, 2, 3}, k[] = {1, 1};
    float out[5] = {0, 0, 0, 0, -9};
    // Full convolution has 3 + 2 - 1 = 4 outputs; the last argument must equal that count, and
    // out[4] = -9 shows nothing is written past it.
    ASSERT_EQ(convolution_1d(s, 3, k, 2, out, 4), 1);
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{1, 3, 5, 3, -9}));
    // A kernel longer than the signal gives the same result.
    ASSERT_EQ(convolution_1d(k, 2, s, 3, out, 4), 1);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 3, 5, 3}));
    // A count of 5 gives -1; a null kernel or zero-length signal gives -2.
    EXPECT_EQ(convolution_1d(s, 3, k, 2, out, 5), -1);
    EXPECT_EQ(convolution_1d(s, 3, nullptr, 2, out, 4), -2);
    EXPECT_EQ(convolution_1d(s, 0, k, 1, out, 0), -2);

    const double sd[] = {0.5, -1, 2, 4}, kd[] = {2, 0, 1};
    double outd[6];
    ASSERT_EQ(convolution_1dD(sd, 4, kd, 3, outd, 6), 1);
    // Worked value: out[2] = 2*2 + (-1)*0 + 0.5*1 = 4.5; 4 + 3 - 1 = 6 outputs.
    EXPECT_EQ(std::vector<double>(outd, outd + 6), (std::vector<double>{1, -2, 4.5, 7, 2, 4}));
    EXPECT_EQ(convolution_1dD(sd, 4, kd, 3, outd, 7), -1);
}

TEST(Convolution2d, ValidRegionAtTopLeft) {
    const double src[] = {1, 2, 3, 4,  //
                          5, 6, 7, 8,  //
                          9, 10, 11, 12};
    const double kernel[] = {1, 0,  //
                             0, -1};
    double dst[12];
    std::fill(dst, dst + 12, 99.0);
    // The kernel is applied without flipping: dst[0] = 1*1 + 6*(-1) = -5. The valid 2 x 3 region
    // sits at the top left, and the rest of the 99-filled buffer becomes 0.
    ASSERT_EQ(convolution_2dD(src, 3, 4, kernel, 2, 2, dst), 1);
    const double expected[] = {-5, -5, -5, 0, -5, -5, -5, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(dst[i], expected[i]) << i;

    const double image[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const double big[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    double copy[10] = {};
    // A 3 x 3 kernel on a 2 x 5 image gives -1, and the loop below shows the image copied
    // unchanged into the output.
    EXPECT_EQ(convolution_2dD(image, 2, 5, big, 3, 3, copy), -1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(copy[i], image[i]);
    // A null kernel or zero rows gives -2.
    EXPECT_EQ(convolution_2dD(image, 2, 5, nullptr, 1, 1, copy), -2);
    EXPECT_EQ(convolution_2dD(image, 0, 5, big, 1, 1, copy), -2);
}

TEST(ConvolutionPreparation, WrapsTheResponseAround) {
    // Positions 1 .. 8; response 10, 20, 30 of length 3.
    std::vector<float> respns = {-1, 10, 20, 30, 4, 5, 6, 7, 8};
    std::vector<float> ans = {-1, 1, 2, 3, 4, 5, 6, 7, 8, -5};  // a value after the end
    const std::vector<float> ansBefore = ans;
    // For a response of odd length m on an array of n, the first (m+1)/2 values stay, the last
    // (m-1)/2 move to the end, and the gap is zeroed: 10, 20 stay and 30 moves to position 8. Slot
    // 0 and ans are not touched.
    EXPECT_EQ(convolution(nullptr, 8, respns.data(), 3, 1, ans.data()), 1);
    EXPECT_EQ(respns, (std::vector<float>{-1, 10, 20, 0, 0, 0, 0, 0, 30}));
    EXPECT_EQ(ans, ansBefore);

    std::vector<float> five = {-1, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(convolution(nullptr, 8, five.data(), 5, -1, ans.data()), -1);  // rearranged all the same
    // With m = 5: 1, 2, 3 stay, 4 and 5 go to positions 7 and 8, and 4 .. 6 become 0.
    EXPECT_EQ(five, (std::vector<float>{-1, 1, 2, 3, 0, 0, 0, 4, 5}));

    std::vector<float> shortArray = {-1, 1, 2, 3};
    const std::vector<float> shortBefore = shortArray;
    // A response longer than the array, of length 0, or null gives -2 and leaves the array as it
    // was.
    EXPECT_EQ(convolution(nullptr, 3, shortArray.data(), 5, 1, ans.data()), -2);  // response longer than the array
    EXPECT_EQ(convolution(nullptr, 3, shortArray.data(), 0, 1, ans.data()), -2);
    EXPECT_EQ(convolution(nullptr, 3, nullptr, 1, 1, ans.data()), -2);
    EXPECT_EQ(shortArray, shortBefore);
}

TEST(Mtf1d, StepEdgeAndRefusals) {
    const float edge[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    float mtf[8];
    std::fill(mtf, mtf + 8, -1.0f);
    // A step edge of 8 points yields 7 MTF values, each close to 1; mtf[7] keeps its -1.
    ASSERT_EQ(MTF_1d(edge, 8, 1.0f, mtf), 1);
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(mtf[k], 1.0f, 1e-6f) << k;
    EXPECT_EQ(mtf[7], -1.0f);

    float untouched[16];
    std::fill(untouched, untouched + 16, -1.0f);
    const float longEdge[16] = {};
    struct Case {
        const char* what;
        const float* edge;
        int n;
        float dx;
        float* out;
        int expected;
    } cases[] = {
        {"edge null", nullptr, 8, 1, untouched, -1},  {"mtf null", edge, 8, 1, nullptr, -1},
        {"four points", edge, 4, 1, untouched, -2},   {"dx zero", edge, 8, 0, untouched, -3},
        {"12 points", longEdge, 12, 1, untouched, -4},
    };
    // Codes seen: -1 for a null pointer, -2 for 4 points, -3 for dx = 0, -4 for 12 points. The
    // untouched buffer shows no refusal writes output.
    for (const Case& c : cases) EXPECT_EQ(MTF_1d(c.edge, c.n, c.dx, c.out), c.expected) << c.what;
    for (float v : untouched) EXPECT_EQ(v, -1.0f);
}

TEST(Mtf1d, LargeComponentsAreLimited) {
    // One jump of 1e20 at the second point: every transform value has magnitude 1e20.
    const float edge[8] = {0, 0, 1e20f, 1e20f, 1e20f, 1e20f, 1e20f, 1e20f};
    // Seven outputs for eight points, as in the step-edge test.
    float mtf[7];
    ASSERT_EQ(MTF_1d(edge, 8, 1.0f, mtf), 1);
    EXPECT_FLOAT_EQ(mtf[0], 1e20f);  // re limited to 1e10, im 0
    EXPECT_FLOAT_EQ(mtf[1], 2e20f);  // re and im both limited
    EXPECT_FLOAT_EQ(mtf[3], 2e20f);
}

TEST(Lcf, CommonDivisors) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a, b;
        int power;
        float expected;
    } cases[] = {
        {0.5f, 0.75f, -2, 0.25f}, {0, 3, 0, 3}, {3, 0, 0, 3},   {6, 4, 0, 2},     {4, 6, 0, 2},
        {12, 18, 0, 6},           {6, 4, 11, 0}, {6, 4, -11, 0}, {1e20f, 3, 0, 0}, {nan, 3, 0, 0},
        {120, 180, 1, 60},
    };
    // A zero operand returns the other, operand order does not matter, |power| of 11 returns 0,
    // and so do 1e20 and NaN. With power -2, 0.5 and 0.75 give 0.25; with power 1, 120 and 180
    // give 60.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(lcf(c.a, c.b, c.power), c.expected) << c.a << " " << c.b << " " << c.power;
}

}  // namespace
