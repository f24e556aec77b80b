/*
 * Unit tests for the stray-light routines: the process-wide working matrix (initialize, edit,
 * copy, delete), Crout inversion and C = (I + D)^-1, and C matrix files in text and binary form.
 * They also cover LSF files, SDF matrix text, the row and diagonal filters, blue blending,
 * synthetic LSFs, tail smoothing and a single SDF column. Product and SyntheticSdf build row-major
 * n * n reference matrices. The working-matrix test deletes any matrix first, since that state
 * persists between calls.
 */
#include "kvmath/stray_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "file_fixture.h"
#include "numerics/stray_light_internal.h"
#include "platform/win/crt_rand.h"

namespace {

using Matrix = std::vector<double>;

// Row-major i-k-j product: c[i][j] is the sum over k of a[i][k] * b[k][j].
Matrix Product(const Matrix& a, const Matrix& b, size_t n) {
    Matrix c(n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < n; ++k)
            for (size_t j = 0; j < n; ++j) c[i * n + j] += a[i * n + k] * b[k * n + j];
    return c;
}

// A stray-light-like D: small positive off-diagonal values falling off with distance.
Matrix SyntheticSdf(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Matrix d(n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (i != j) d[i * n + j] = 1e-3 * u(gen) / (1.0 + std::abs(double(i) - double(j)));
    return d;
}

TEST(StrayLightMatrix, WorkingMatrixEditCopyDelete) {
    // With no matrix, Edit returns -1 and Copy writes only dst[0].
    StrayLightDeleteMatrix();
    std::vector<double> col(4, 2.5), dst(16, 7.0);
    EXPECT_EQ(StrayLightEditMatrix(0, col.data(), 4), -1);
    StrayLightCopyMatrix(dst.data());
    EXPECT_EQ(dst[0], 0.0);
    EXPECT_EQ(dst[1], 7.0);  // only the first value is touched

    // The 4 x 4 matrix starts at zero. Editing column 3 succeeds, column 4 is out of range (-2),
    // and a length of 3 does not match the side (-3).
    ASSERT_EQ(StrayLightInitializeMatrix(4), 1);
    EXPECT_EQ(StrayLightEditMatrix(3, col.data(), 4), 1);
    EXPECT_EQ(StrayLightEditMatrix(4, col.data(), 4), -2);
    EXPECT_EQ(StrayLightEditMatrix(0, col.data(), 3), -3);
    // Copy returns the destination pointer, and only column 3 holds 2.5.
    EXPECT_EQ(StrayLightCopyMatrix(dst.data()), dst.data());
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 4; ++c) EXPECT_EQ(dst[r * 4 + c], c == 3 ? 2.5 : 0.0);
    StrayLightDeleteMatrix();
    EXPECT_EQ(StrayLightEditMatrix(0, col.data(), 4), -1);
    // A side of 0 is refused with -1.
    EXPECT_EQ(StrayLightInitializeMatrix(0), -1);
}

TEST(StrayLightMatrix, CroutInversionSmallCases) {
    Matrix two{2, 1, 1, 1};
    // [[2,1],[1,1]] has determinant 1, so its inverse is [[1,-1],[-1,2]].
    ASSERT_TRUE(kvmath::InvertCroutInPlace(two.data(), 2));
    const Matrix expected{1, -1, -1, 2};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(two[i], expected[i], 1e-15);

    Matrix one{4.0};
    EXPECT_TRUE(kvmath::InvertCroutInPlace(one.data(), 1));
    EXPECT_EQ(one[0], 4.0);  // a 1 x 1 matrix is left as it is
}

TEST(StrayLightMatrix, GenerateCMatrixInvertsIPlusD) {
    const size_t n = 60;
    Matrix d = SyntheticSdf(n, 3);
    const Matrix original = d;
    Matrix c(n * n);
    // The input gains the identity in place, as the check shows, and C is its inverse, so C * (I +
    // D) is the identity within 1e-12.
    ASSERT_EQ(StrayLightGenerateCMatrix(d.data(), n, c.data()), 1);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) EXPECT_DOUBLE_EQ(d[i * n + j], original[i * n + j] + (i == j ? 1.0 : 0.0));
    const Matrix id = Product(c, d, n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) EXPECT_NEAR(id[i * n + j], i == j ? 1.0 : 0.0, 1e-12);

    Matrix zero(9, 0.0), out(9, -1.0);
    ASSERT_EQ(StrayLightGenerateCMatrix(zero.data(), 3, out.data()), 1);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(out[i], i % 4 == 0 ? 1.0 : 0.0);
        EXPECT_EQ(zero[i], i % 4 == 0 ? 1.0 : 0.0);
    }
}

TEST(StrayLightMatrix, GenerateCMatrixRefusesZeroOrNonFinitePivots) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Matrix sdf;
    } cases[] = {
        {"first pivot zero", {-1, 1, 1, -1}},            // I + D = [[0,1],[1,0]]
        {"later pivot zero", {0, 1, 1, 0}},              // I + D = [[1,1],[1,1]]
        {"not a number", {0, nan, 0, 0}},
        {"infinite", {0, 0, std::numeric_limits<double>::infinity(), 0}},
    };
    for (auto& c : cases) {
        Matrix out(4, 9.0);
        // On a bad pivot the result is -2 and the output keeps its 9.0 fill.
        EXPECT_EQ(StrayLightGenerateCMatrix(c.sdf.data(), 2, out.data()), -2) << c.what;
        for (double v : out) EXPECT_EQ(v, 9.0) << c.what;
    }
    Matrix m(4, 0.0);
    // A side of 0 or a null input gives -1.
    EXPECT_EQ(StrayLightGenerateCMatrix(m.data(), 0, m.data()), -1);
    EXPECT_EQ(StrayLightGenerateCMatrix(nullptr, 2, m.data()), -1);
}

class StrayLightFiles : public ScratchFiles {};

TEST_F(StrayLightFiles, CmatrixTextAndBinaryForms) {
    std::vector<float> m(10);
    for (int i = 0; i < 10; ++i) m[i] = 0.5f * i - 1.0f;
    const std::string text = path("c.csv"), bin = path("c.bin");
    // Text mode (last argument 0) writes three values per line and only whole lines, so 9 of the
    // 10 values are written. Binary mode writes all 10 as 40 bytes.
    EXPECT_EQ(StrayLightWriteCmatrixFile(m.data(), 10, text.c_str(), 0), 9);
    EXPECT_EQ(read(text),
              "-1.000000,-0.500000,0.000000\r\n0.500000,1.000000,1.500000\r\n2.000000,2.500000,3.000000\r\n");
    EXPECT_EQ(StrayLightWriteCmatrixFile(m.data(), 10, bin.c_str(), 1), 10);
    EXPECT_EQ(read(bin).size(), 40u);
    EXPECT_EQ(read(bin).substr(0, 4), std::string("\x00\x00\x80\xBF", 4));  // -1.0f, little-endian

    std::vector<float> back(16, 99.0f);
    // Reads return the count read, capped by the maximum: 10 of the binary values with a cap of
    // 16, 4 with a cap of 4, and 9 from the text. With a cap of 5 the text read stops after m[4] =
    // 0.5 * 4 - 1 = 1.0.
    EXPECT_EQ(StrayLightReadCmatrixFile(back.data(), bin.c_str(), 16, 1), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(back[i], m[i]);
    EXPECT_EQ(StrayLightReadCmatrixFile(back.data(), bin.c_str(), 4, 1), 4);
    EXPECT_EQ(StrayLightReadCmatrixFile(back.data(), text.c_str(), 16, 0), 9);
    EXPECT_EQ(StrayLightReadCmatrixFile(back.data(), text.c_str(), 5, 0), 5);
    EXPECT_EQ(back[4], 1.0f);
    // A missing input file and an output that cannot be created both give -1.
    EXPECT_EQ(StrayLightReadCmatrixFile(back.data(), path("none").c_str(), 16, 1), -1);
    EXPECT_EQ(StrayLightWriteCmatrixFile(m.data(), 10, path("no/such/dir").c_str(), 1), -1);
}

TEST_F(StrayLightFiles, CmatrixTextReaderTakesAnySeparatorsAndALastNumber) {
    // Mixed commas and line ends, empty fields, a 60-character number (cut to
    // 49 characters, which still reads as the same value) and no final line end.
    const std::string longNumber = "1.25" + std::string(56, '0');
    const std::string p = write("mixed.csv", "1,2\n\n3,,4\r\n" + longNumber + ",5.5");
    std::vector<float> v(10, 0.0f);
    ASSERT_EQ(StrayLightReadCmatrixFile(v.data(), p.c_str(), 10, 0), 6);
    const float expected[] = {1, 2, 3, 4, 1.25f, 5.5f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], expected[i]);

    // Ten bytes make two whole four-byte values and two leftover bytes, so 2 values are read.
    const std::string shortBin = write("short.bin", std::string("\0\0\x80\x3F\0\0\0\x40\x01\x02", 10));
    EXPECT_EQ(StrayLightReadCmatrixFile(v.data(), shortBin.c_str(), 10, 1), 2);
    EXPECT_EQ(v[1], 2.0f);
}

TEST_F(StrayLightFiles, ConversionKeepsTheValueCountAndTextPrecision) {
    std::vector<float> m(9);
    // Values run from -0.4938268 to 0.4938268. The text's six decimals lose precision, hence the
    // 5e-7 tolerance after the binary round trip. Converting the binary back then reproduces the
    // same text exactly.
    for (int i = 0; i < 9; ++i) m[i] = 0.1234567f * static_cast<float>(i - 4);
    const std::string text = path("m.csv"), bin = path("m.bin"), again = path("again.csv");
    ASSERT_EQ(StrayLightWriteCmatrixFile(m.data(), 9, text.c_str(), 0), 9);
    EXPECT_EQ(StrayLightCSVfileToBinary(text.c_str(), bin.c_str()), 1);
    EXPECT_EQ(read(bin).size(), 36u);
    std::vector<float> v(9);
    ASSERT_EQ(StrayLightReadCmatrixFile(v.data(), bin.c_str(), 9, 1), 9);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(v[i], m[i], 5e-7);
    EXPECT_EQ(StrayLightBinaryfileToCSV(bin.c_str(), again.c_str()), 1);
    EXPECT_EQ(read(again), read(text));

    // A missing text file or an empty binary gives -1, and an output that cannot be created gives
    // -2.
    EXPECT_EQ(StrayLightCSVfileToBinary(path("missing.csv").c_str(), bin.c_str()), -1);
    EXPECT_EQ(StrayLightBinaryfileToCSV(write("empty.bin", "").c_str(), again.c_str()), -1);
    EXPECT_EQ(StrayLightCSVfileToBinary(text.c_str(), path("no/dir.bin").c_str()), -2);
}

TEST_F(StrayLightFiles, LsfFileReportsTheValuesReallyRead) {
    const double lsf[] = {0.5, 1.25, -3.0};
    const std::string p = path("line.lsf");
    // The file holds the centre, then the count, then each value with six decimals.
    ASSERT_EQ(StrayLightSaveLSFFile(lsf, 3, 512, p.c_str()), 1);
    EXPECT_EQ(read(p), "512\r\n3\r\n0.500000\r\n1.250000\r\n-3.000000\r\n");

    double back[8] = {};
    int count = -1, centre = -1;
    ASSERT_EQ(StrayLightReadLSFFile(back, &count, &centre, p.c_str(), 8), 1);
    EXPECT_EQ(centre, 512);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(back[1], 1.25);
    // A maximum of 2 caps the reported count at 2.
    EXPECT_EQ(StrayLightReadLSFFile(back, &count, &centre, p.c_str(), 2), 1);
    EXPECT_EQ(count, 2);

    // The head claims 5 values, the file holds 2 (and the last has no line end).
    const std::string claim = write("claim.lsf", "10\n5\n1.5\n2.5");
    // The count reported is the number of values actually present, not the 5 the head claims.
    ASSERT_EQ(StrayLightReadLSFFile(back, &count, &centre, claim.c_str(), 8), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(back[1], 2.5);

    EXPECT_EQ(StrayLightReadLSFFile(back, &count, &centre, path("none").c_str(), 8), -1);
    // Codes: -1 missing file, -2 empty file, -3 a centre line with no count line.
    EXPECT_EQ(StrayLightReadLSFFile(back, &count, &centre, write("e", "").c_str(), 8), -2);
    EXPECT_EQ(StrayLightReadLSFFile(back, &count, &centre, write("h", "7\n").c_str(), 8), -3);
    EXPECT_EQ(StrayLightSaveLSFFile(lsf, 3, 1, path("no/dir").c_str()), -1);
}

TEST_F(StrayLightFiles, SdfMatrixTextRoundTrip) {
    const double m[] = {1.5e-3, -2.0, 0.0, 123456.789};
    const std::string p = path("sdf.csv");
    // Values are printed in scientific form with six decimals, so 123456.789 is stored as
    // 1.234568e+05 and read back as that rounded value.
    ASSERT_EQ(StrayLightSaveSDFMatrixFile(m, 2, p.c_str()), 1);
    EXPECT_EQ(read(p), "1.500000e-03,-2.000000e+00\r\n0.000000e+00,1.234568e+05\r\n");
    double back[4];
    unsigned n = 0;
    ASSERT_EQ(StrayLightReadSDFMatrixFile(back, &n, p.c_str(), 2), 1);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(back[0], 1.5e-3);
    EXPECT_EQ(back[3], 1.234568e+05);

    // A missing file gives -1.
    EXPECT_EQ(StrayLightReadSDFMatrixFile(back, &n, path("none").c_str(), 2), -1);
}

TEST_F(StrayLightFiles, SdfMatrixLineEndsAndFilesTooShort) {
    // Every line end is a row end; values past the side and lines past it are ignored.
    for (const char* text : {"1,2\r3,4\r", "1,2\n3,4\n", "1,2\r\n3,4\r\n", "1,2,9\r\n3, 4\r\n5,6", "1,2\n3,4"}) {
        double m[4] = {};
        unsigned n = 0;
        ASSERT_EQ(StrayLightReadSDFMatrixFile(m, &n, write("m.csv", text).c_str(), 2), 1) << text;
        EXPECT_EQ(n, 2u);
        EXPECT_EQ(std::vector<double>(m, m + 4), (std::vector<double>{1, 2, 3, 4})) << text;
    }
    // Fewer values than the matrix needs: refused, the matrix and the side untouched.
    for (const char* text : {"", "\r\n", "1,2\r\n", "1,2\r\n3\r\n", "1,2\r\n\r\n3,4\r\n", "1,2\r\n3,\r\n",
                             "1,2\r\nx,4\r\n"}) {
        double m[4] = {7, 7, 7, 7};
        unsigned n = 99;
        EXPECT_EQ(StrayLightReadSDFMatrixFile(m, &n, write("m.csv", text).c_str(), 2), -1) << text;
        EXPECT_EQ(n, 99u);
        EXPECT_EQ(std::vector<double>(m, m + 4), (std::vector<double>(4, 7.0))) << text;
    }
}

TEST(StrayLightFilters, RowFilterZeroesNegativesAndSetsTheDiagonal) {
    const int n = 12;
    std::vector<float> m(n * n);
    for (int i = 0; i < n * n; ++i) m[i] = (i % 5 == 0) ? -0.1f : 0.25f;
    // Negative values become 0, the diagonal becomes 1 and the rest stay positive. The diagonal
    // test comes first because rows 0, 5 and 10 start with a negative diagonal value.
    ASSERT_EQ(StrayLightFilter(m.data(), n, 3), 1);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const float v = m[r * n + c];
            if (r == c)
                EXPECT_EQ(v, 1.0f);
            else if ((r * n + c) % 5 == 0)
                EXPECT_EQ(v, 0.0f);
            else
                EXPECT_GT(v, 0.0f);
        }
}

TEST(StrayLightFilters, DiagonalFiltersOn1024) {
    constexpr int N = 1024;
    std::vector<double> m(size_t(N) * N, 0.0);
    auto at = [&](int r, int c) -> double& { return m[size_t(r) * N + c]; };
    for (int k = 0; k < N; ++k) at(k, k) = 3.0;
    at(0, 5) = 9.0;

    std::vector<double> small(16);
    // A 4 x 4 matrix is refused with -1 by all three filters.
    EXPECT_EQ(StrayLightSmoothColumns(small.data(), 4), -1);
    EXPECT_EQ(StrayLightFillInBlankColumns(small.data(), 4), -1);
    EXPECT_EQ(StrayLightAverageAdjacentColumns(small.data(), 4), -1);

    std::vector<double> s = m;
    // Smoothing zeroes the border rows and columns, while the uniform interior diagonal of 3 stays
    // 3.
    ASSERT_EQ(StrayLightSmoothColumns(s.data(), N), 1);
    for (int k = 0; k < N; ++k) {
        EXPECT_EQ(s[k], 0.0);
        EXPECT_EQ(s[size_t(N - 1) * N + k], 0.0);
        EXPECT_EQ(s[size_t(k) * N], 0.0);
        EXPECT_EQ(s[size_t(k) * N + N - 1], 0.0);
    }
    EXPECT_EQ(s[size_t(500) * N + 500], 3.0);
    EXPECT_EQ(s[size_t(1) * N + 6], 3.0);  // (9 + 0 + 0) / 3 moved one step down the diagonal

    // Column 10 blank while its diagonal neighbours hold values: it is filled.
    std::vector<double> f(size_t(N) * N, 0.0);
    // Column 9 holds 2 at row 20 and column 11 holds 4 at row 22. The blank column 10 gets their
    // mean, (2 + 4) / 2 = 3, at row 21.
    for (int r = 0; r < N; ++r) {
        f[size_t(r) * N + 9] = (r == 20) ? 2.0 : 0.0;
        f[size_t(r) * N + 11] = (r == 22) ? 4.0 : 0.0;
    }
    ASSERT_EQ(StrayLightFillInBlankColumns(f.data(), N), 1);
    EXPECT_EQ(f[size_t(21) * N + 10], 3.0);

    std::vector<double> a(size_t(N) * N, 0.0);
    a[size_t(1) * N + 1] = 3.0;
    ASSERT_EQ(StrayLightAverageAdjacentColumns(a.data(), N), 1);
    // a[1][1] = 3 averaged with two zeros gives 1.
    EXPECT_EQ(a[size_t(1) * N + 1], 1.0);
    EXPECT_NEAR(a[size_t(2) * N + 2], 1.0 / 3.0, 1e-15);  // takes the already averaged up-left value
}

TEST(StrayLightFilters, BlueBlend) {
    const float wl[] = {480, 485, 490, 495, 500, 505};
    const float first[] = {1, 1, 1, 1, 1, 1};
    const float second[] = {3, 3, 3, 3, 3, 3};
    float out[6] = {};
    // Below 485 the output is the first input and above 495 the second, with a linear blend
    // between. At 490 that gives (1 + 3) / 2 = 2.
    StrayLightBlueBlend(0, out, 6, first, second, wl, 485, 495);
    const float expected[] = {1, 1, 2, 3, 3, 3};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]);
    // Equal bounds make a step: up to 490 the first input, from 495 the second.
    StrayLightBlueBlend(0, out, 6, first, second, wl, 490, 490);
    const float step[] = {1, 1, 1, 3, 3, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], step[i]);
    float untouched[6] = {7, 7, 7, 7, 7, 7};
    // Reversed bounds leave the output untouched.
    StrayLightBlueBlend(0, untouched, 6, first, second, wl, 495, 485);
    EXPECT_EQ(untouched[0], 7.0f);
    double buf[4] = {1, 2, 3, 4};
    // With these arguments buf[2] becomes 0 and buf[3] is left alone.
    EXPECT_EQ(StrayLightSingleLine(buf, 3, 0, 0), 1);
    EXPECT_EQ(buf[2], 0.0);
    EXPECT_EQ(buf[3], 4.0);
}

TEST(StrayLightLsf, SyntheticLineFollowsTheSeededGenerator) {
    std::vector<double> lsf(1024, 5.0);
    // Seeding the CRT-style generator with 1 fixes its first outputs, 41, 18467 and 6334. Each
    // output, divided by 32767000, is added to one pixel.
    win::srand(1);
    ASSERT_EQ(StrayLightGenerateSyntheticLSF(lsf.data(), 1024, 400, 2.0, 8.0), 1);
    const double pi = 3.14159265358979323846;
    const int firstRand[] = {41, 18467, 6334};
    for (int i = 0; i < 3; ++i) {
        const double h = double(i - 400) * double(i - 400);
        // The expected value is a unit Gaussian of sigma 2 plus twice a unit Gaussian of sigma 8,
        // both centred at 400, plus the scaled random term.
        const double expected = std::exp(-h / 8.0) / std::sqrt(2 * pi * 4.0) +
                                2.0 * std::exp(-h / 128.0) / std::sqrt(2 * pi * 64.0) + firstRand[i] / 32767000.0;
        EXPECT_DOUBLE_EQ(lsf[i], expected);
    }
    auto peak = std::max_element(lsf.begin(), lsf.end()) - lsf.begin();
    // The noise is at most about 1e-3, so the maximum stays at the centre pixel.
    EXPECT_EQ(peak, 400);
}

TEST(StrayLightLsf, TailSmoothing) {
    std::vector<double> v(40);
    for (int i = 0; i < 40; ++i) v[i] = i * i;
    std::vector<double> s = v;
    // Flag 0 leaves the data unchanged, and widths 1 and 21 are refused with -1, also unchanged.
    EXPECT_EQ(LSFsmoothConvolution(s.data(), 40, 0, 5, 0.0), 1);
    EXPECT_EQ(s, v);
    EXPECT_EQ(LSFsmoothConvolution(s.data(), 40, 1, 1, 0.0), -1);
    EXPECT_EQ(LSFsmoothConvolution(s.data(), 40, 1, 21, 0.0), -1);
    EXPECT_EQ(s, v);

    // With width 5 and threshold 500, values above 500 (i * i from i = 23 on) are kept. Values at
    // or below it become the five-point mean.
    ASSERT_EQ(LSFsmoothConvolution(s.data(), 40, 1, 5, 500.0), 1);
    for (int i = 3; i <= 37; ++i) {
        if (v[i] > 500.0) {
            EXPECT_EQ(s[i], v[i]);
        } else {
            const double mean = (v[i - 2] + v[i - 1] + v[i] + v[i + 1] + v[i + 2]) / 5.0;
            EXPECT_NEAR(s[i], mean, 1e-9) << i;
        }
    }
    // Pixel 0 never enters a window.
    EXPECT_NEAR(s[1], (v[1] + v[2] + v[3]) / 5.0, 1e-12);
}

TEST(StrayLightLsf, SdfColumnNormalisesByTheInBandSum) {
    const int n = 64;
    std::vector<double> lsf(n, 1.0), col(n, 7.0);
    lsf[30] = 100.0;
    // Window 20 .. 40, in-band 28 .. 31 (b = 2).
    ASSERT_EQ(StrayLightGenerateSDF(lsf.data(), n, 30, 2, 10, 10, 0.0, 0, 0, 0, 0, 0, 0, 0, 0.0, col.data()), 1);
    const double sum = 1 + 1 + 100 + 1;
    for (int j = 0; j < n; ++j) {
        if (j < 20 || j > 40 || (j >= 28 && j < 32))
            EXPECT_EQ(col[j], 0.0) << j;
        else
            EXPECT_DOUBLE_EQ(col[j], 1.0 / sum) << j;
    }
    // The noise floor removes the whole in-band signal except the peak; below it all.
    std::vector<double> flat(n, 1.0);
    // A flat signal of 1.0 under a noise floor of 5 leaves nothing, so the result is -2 and every
    // column entry is 0.
    EXPECT_EQ(StrayLightGenerateSDF(flat.data(), n, 30, 2, 10, 10, 5.0, 0, 0, 0, 0, 0, 0, 0, 0.0, col.data()), -2);
    for (double c : col) EXPECT_EQ(c, 0.0);
}

}  // namespace
