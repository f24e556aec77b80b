/*
 * Tests the C array helpers: arithmetic with constants and between arrays, extremes, sums,
 * factorials, moments and basic statistics, quicksort, histogram, distribution and percentile, the
 * normal fraction, and version, clock and delay. Most tests check a result on small arrays with
 * hand-counted answers, then the refused inputs, such as a zero count, null pointer, zero divisor
 * or too few values, with the code each returns. Some of them also check that an array or a guard
 * cell stays unchanged.
 */
#include "kvmath/array_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(ArrayArithmetic, ConstantsAndTheirFailures) {
    float v[] = {1, 2, 3};
    // 1 on success; a zero count or null array gives 0.
    EXPECT_EQ(MULTARRAYC(v, 3, 2.0f), 1);
    EXPECT_EQ(v[2], 6.0f);
    EXPECT_EQ(MULTARRAYC(v, 0, 2.0f), 0);
    EXPECT_EQ(MULTARRAYC(nullptr, 3, 2.0f), 0);

    double d[] = {1.5, -2};
    EXPECT_EQ(MultiplyArrayConst(d, 2, 2.0), 1);
    EXPECT_EQ(d[1], -4.0);

    float w[] = {2, 4};
    // A zero divisor gives 0 from DIVARRAYC and -1 from DivideArrayConst; a zero count gives 0.
    EXPECT_EQ(DIVARRAYC(w, 2, 0.0f), 0);
    EXPECT_EQ(DivideArrayConst(w, 2, 0.0f), -1);
    EXPECT_EQ(DivideArrayConst(w, 0, 2.0f), 0);
    EXPECT_EQ(w[0], 2.0f);  // unchanged by the refusals
    // 4 / 2 = 2, then 2 / 2 = 1 from the second divide.
    EXPECT_EQ(DIVARRAYC(w, 2, 2.0f), 1);
    EXPECT_EQ(w[1], 2.0f);
    EXPECT_EQ(DivideArrayConst(w, 2, 2.0f), 1);
    EXPECT_EQ(w[1], 1.0f);
}

TEST(ArrayArithmetic, InvertNormalizeExpLog) {
    float v[] = {0.0f, 4.0f, -2.0f};
    EXPECT_EQ(InvertArray(v, 3), 1);
    // 1 / 0 becomes 9.999999e15 in place of infinity.
    EXPECT_EQ(v[0], 9.999999e15f);
    EXPECT_EQ(v[1], 0.25f);
    EXPECT_EQ(v[2], -0.5f);
    EXPECT_EQ(InvertArray(v, 0), 0);

    float n[] = {1, -4, 2};
    // Each value is divided by the largest magnitude, 4, keeping its sign; an all-zero array gives
    // -1.
    EXPECT_EQ(NormalizeArray(n, 3), 1);
    EXPECT_EQ(n[0], 0.25f);
    EXPECT_EQ(n[1], -1.0f);
    EXPECT_EQ(n[2], 0.5f);
    float z[] = {0, 0};
    EXPECT_EQ(NormalizeArray(z, 2), -1);

    float e[] = {0.0f, 1.0f};
    EXPECT_EQ(ExponentialArray(e, 2), 1);
    EXPECT_EQ(e[0], 1.0f);
    EXPECT_FLOAT_EQ(e[1], std::exp(1.0f));
    float l[] = {0.0f, 1.0f, 1e-10f};
    EXPECT_EQ(LogarithmArray(l, 3), 1);
    // Values below 1e-9 are raised to 1e-9 before the log, so 0 and 1e-10 give the same result.
    EXPECT_FLOAT_EQ(l[0], std::log(1e-9f));
    EXPECT_EQ(l[1], 0.0f);
    EXPECT_FLOAT_EQ(l[2], std::log(1e-9f));
}

TEST(ArrayArithmetic, PairwiseOperations) {
    const float b[] = {2, 4, 8};
    struct {
        int (*op)(float*, const float*, int);
        float expect[3];
    } cases[] = {{ADDARRAYS, {3, 5, 9}}, {SUBARRAYS, {-1, -3, -7}}, {MULTARRAYS, {2, 4, 8}}};
    for (const auto& c : cases) {
        float a[] = {1, 1, 1};
        EXPECT_EQ(c.op(a, b, 3), 1);
        EXPECT_EQ(std::memcmp(a, c.expect, sizeof a), 0);
        EXPECT_EQ(c.op(a, nullptr, 3), 0);
        EXPECT_EQ(c.op(a, b, 0), 0);
    }
    float a[] = {8, 8, 8};
    EXPECT_EQ(DIVARRAYS(a, b, 3, 0), 1);
    EXPECT_EQ(a[2], 1.0f);
    EXPECT_EQ(DIVARRAYS(a, b, 3, 1), 1);  // a non-zero skip leaves the array alone
    // a[0] stays at 8 / 2 = 4 from the first divide.
    EXPECT_EQ(a[0], 4.0f);

    float r0[] = {1, 2, 3}, r1[] = {4, 5, 6};
    float* rows[] = {r0, r1};
    float out[2] = {};
    // Each row is summed into out: 1 + 2 + 3 = 6 and 4 + 5 + 6 = 15; a null row or zero length
    // gives 0.
    EXPECT_EQ(_ADDARRAYS(rows, out, 2, 3), 1);
    EXPECT_EQ(out[0], 6.0f);
    EXPECT_EQ(out[1], 15.0f);
    float* withNull[] = {r0, nullptr};
    EXPECT_EQ(_ADDARRAYS(withNull, out, 2, 3), 0);
    EXPECT_EQ(_ADDARRAYS(rows, out, 2, 0), 0);
}

TEST(Reductions, ExtremesTakeTheLastOfEqualValues) {
    struct {
        std::vector<float> v;
        int maxAt;
        float max;
        int minAt;
        float min;
    } cases[] = {{{5, 3, 5}, 2, 5, 1, 3}, {{7, 1, 2}, 0, 7, 1, 1}, {{4}, 0, 4, 0, 4}, {{1, 1}, 1, 1, 1, 1}};
    for (const auto& c : cases) {
        float m = 0;
        EXPECT_EQ(MaxArray(c.v.data(), static_cast<int>(c.v.size()), &m), c.maxAt);
        EXPECT_EQ(m, c.max);
        EXPECT_EQ(MinArray(c.v.data(), static_cast<int>(c.v.size()), &m), c.minAt);
        EXPECT_EQ(m, c.min);
    }
    float m = 0;
    EXPECT_EQ(MaxArray(nullptr, 3, &m), -1);
    EXPECT_EQ(MinArray(cases[0].v.data(), 0, &m), -1);
}

TEST(Reductions, SumsMeansAndFactorials) {
    std::vector<float> many(100000, 0.1f);
    EXPECT_NEAR(SumArray(many.data(), 100000), 10000.0f, 0.01f);  // double accumulator
    EXPECT_EQ(SumArray(many.data(), 0), 0.0f);

    const float two[] = {1, 3};
    EXPECT_EQ(MEANARRAY(two, 2), 2.0f);
    // A single value or a null array gives 1.39393e-16 instead of a mean.
    EXPECT_EQ(MEANARRAY(two, 1), 1.39393e-16f);
    EXPECT_EQ(MEANARRAY(nullptr, 5), 1.39393e-16f);

    struct {
        int n, result;
    } facts[] = {{0, 1}, {1, 1}, {5, 120}, {12, 479001600}, {13, 1932053504}, {-1, -1}, {40, 0}};
    for (const auto& f : facts) EXPECT_EQ(factorial(f.n), f.result) << f.n;
}

TEST(Statistics, MomentsOfTheTextbookSample) {
    const float v[] = {2, 4, 4, 4, 5, 5, 7, 9};
    SpectralMoments m{};
    ASSERT_EQ(Moments(v, 8, &m), 1);
    EXPECT_FLOAT_EQ(m.mean, 5.0f);
    // The squared deviations from 5 sum to 32, divided by n - 1 = 7.
    EXPECT_FLOAT_EQ(m.variance, 32.0f / 7.0f);
    EXPECT_FLOAT_EQ(m.standardDeviation, std::sqrt(32.0f / 7.0f));
    // The absolute deviations 3+1+1+1+0+0+2+4 = 12, divided by 8.
    EXPECT_FLOAT_EQ(m.averageDeviation, 1.5f);
    // third central moment sum is 42, fourth 356
    EXPECT_FLOAT_EQ(m.skewness, 42.0f / (m.variance * 8.0f * m.standardDeviation));
    EXPECT_FLOAT_EQ(m.kurtosis, 356.0f / (m.variance * 8.0f * m.variance) - 3.0f);

    // The double variant rounds to float as it goes and gives the same result here.
    const double dv[] = {2, 4, 4, 4, 5, 5, 7, 9};
    SpectralMoments dm{};
    ASSERT_EQ(dMoments(dv, 8, &dm), 1);
    EXPECT_EQ(std::memcmp(&m, &dm, sizeof m), 0);
}

TEST(Statistics, DegenerateMoments) {
    const float same[] = {3, 3, 3};
    SpectralMoments m{};
    ASSERT_EQ(Moments(same, 3, &m), 1);
    EXPECT_EQ(m.mean, 3.0f);
    EXPECT_EQ(m.variance, 0.0f);
    // With zero variance, skewness and kurtosis are 0 rather than the result of a division by
    // zero.
    EXPECT_EQ(m.skewness, 0.0f);
    EXPECT_EQ(m.kurtosis, 0.0f);

    const float one[] = {7};
    float lo = 0, hi = 0;
    // One value gives zero deviations and 7 as both the low and the high.
    ASSERT_EQ(MomentsPlus(one, 1, &m, &lo, &hi), 1);
    EXPECT_EQ(m.mean, 7.0f);
    EXPECT_EQ(m.averageDeviation, 0.0f);
    EXPECT_EQ(m.standardDeviation, 0.0f);
    EXPECT_EQ(lo, 7.0f);
    EXPECT_EQ(hi, 7.0f);

    EXPECT_EQ(Moments(one, 0, &m), 0);
    EXPECT_EQ(Moments(nullptr, 3, &m), 0);
    EXPECT_EQ(dMoments(nullptr, 0, &m), 0);
}

TEST(Statistics, MomentsPlus2LeavesTheInputAndFindsTheMedian) {
    float v[] = {3, 1, 2, 4};
    SpectralMoments m{};
    float lo, hi, range, median;
    ASSERT_EQ(MomentsPlus2(v, 4, &m, &lo, &hi, &range, &median), 1);
    // An even count takes the mean of the middle two, (2 + 3) / 2; the input order is kept.
    EXPECT_EQ(median, 2.5f);
    EXPECT_EQ(range, 3.0f);
    EXPECT_EQ(lo, 1.0f);
    EXPECT_EQ(hi, 4.0f);
    const float original[] = {3, 1, 2, 4};
    EXPECT_EQ(std::memcmp(v, original, sizeof v), 0);

    float odd[] = {9, 1, 5};
    ASSERT_EQ(MomentsPlus2(odd, 3, &m, &lo, &hi, &range, &median), 1);
    EXPECT_EQ(median, 5.0f);
    float single[] = {6};
    ASSERT_EQ(MomentsPlus2(single, 1, &m, &lo, &hi, &range, &median), 1);
    EXPECT_EQ(median, 6.0f);
    EXPECT_EQ(range, 0.0f);
}

TEST(Statistics, BasicStats) {
    const float v[] = {3, -1, 10, 4};
    ArrayStats s{};
    ASSERT_EQ(ArrayStatsBasic(v, 4, &s), 1);
    EXPECT_EQ(s.minimum, -1.0f);
    EXPECT_EQ(s.maximum, 10.0f);
    EXPECT_EQ(s.mean, 4.0f);
    const double d[] = {3, -1, 10, 4};
    ArrayStats ds{};
    ASSERT_EQ(dArrayStatsBasic(d, 4, &ds), 1);
    EXPECT_EQ(std::memcmp(&s, &ds, sizeof s), 0);
    EXPECT_EQ(ArrayStatsBasic(v, 0, &s), 0);
    EXPECT_EQ(dArrayStatsBasic(nullptr, 4, &s), 0);
}

TEST(Sorting, QSortSortsAnyRangeInPlace) {
    std::mt19937 rng(7);
    for (int n : {1, 2, 3, 10, 257, 4096}) {
        std::vector<float> v(n);
        // Sizes from 1 up, with values modulo 50 so that runs of equal keys are sorted too.
        for (auto& x : v) x = static_cast<float>(rng() % 50);  // many duplicates
        std::vector<float> expect = v;
        std::sort(expect.begin(), expect.end());
        QSort(v.data(), 0, n - 1);
        EXPECT_EQ(v, expect) << n;
    }
    // Sorted and reverse-sorted input, and a sub-range only.
    std::vector<float> up(5000), down(5000);
    for (int i = 0; i < 5000; ++i) up[i] = static_cast<float>(i), down[i] = static_cast<float>(5000 - i);
    QSort(down.data(), 0, 4999);
    EXPECT_EQ(down.front(), 1.0f);
    EXPECT_TRUE(std::is_sorted(down.begin(), down.end()));
    float part[] = {9, 3, 2, 1, 0};
    // The bounds are inclusive indices: only 3, 2, 1 at indices 1 to 3 are sorted.
    QSort(part, 1, 3);
    const float expect[] = {9, 1, 2, 3, 0};
    EXPECT_EQ(std::memcmp(part, expect, sizeof part), 0);
}

TEST(Histogram, CountsBordersInTheLowerBinAndTheMaximumInTheLast) {
    // Range 0 to 10 in ten bins of width 1: bin 0 holds 0 and 1, bins 1 to 8 hold 2 to 9, and bin
    // 9 holds only the maximum 10.
    float v[] = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
    int counts[10];
    float centres[10];
    ASSERT_EQ(Histogram_(v, 11, counts, 10, centres), 1);
    // width 1: the value on each border falls into the bin below it
    const int expect[] = {2, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(std::memcmp(counts, expect, sizeof counts), 0);
    EXPECT_EQ(centres[0], 0.5f);
    EXPECT_EQ(centres[9], 9.5f);
}

TEST(Histogram, WritesOnlyTheCallersBinsAndRefusesBadInput) {
    float v[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    int counts[4 + 1];
    float centres[4 + 1];
    // A guard cell past the four bins must keep its -99.
    counts[4] = -99;
    centres[4] = -99.0f;
    ASSERT_EQ(Histogram_(v, 12, counts, 4, centres), 1);
    EXPECT_EQ(counts[4], -99);
    EXPECT_EQ(centres[4], -99.0f);
    EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], 12);

    float nine[9] = {};
    // Nine values give -1, ten equal values give -2 (zero range), and zero bins or null counts
    // give -3.
    EXPECT_EQ(Histogram_(nine, 9, counts, 4, centres), -1);
    float equal[10] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    EXPECT_EQ(Histogram_(equal, 10, counts, 4, centres), -2);
    EXPECT_EQ(Histogram_(v, 12, counts, 0, centres), -3);
    EXPECT_EQ(Histogram_(v, 12, nullptr, 4, centres), -3);
}

TEST(Distribution, NormalisedRunningSumOfMagnitudes) {
    float v[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, -1};
    // Running sum of magnitudes over the total of 10: v[0] = 0.1 and v[9] = 1; nine values give
    // -1.
    ASSERT_EQ(DistributionFunction(v, 10), 1);
    EXPECT_FLOAT_EQ(v[0], 0.1f);
    EXPECT_FLOAT_EQ(v[9], 1.0f);
    EXPECT_EQ(DistributionFunction(v, 9), -1);
}

TEST(Distribution, PercentileAndCumulativeSum) {
    const float odd[] = {1, 2, 3, 4, 5};
    const float even[] = {1, 2, 3, 4};
    struct {
        const float* v;
        int n;
        float p, result, pAfter;
    } cases[] = {{odd, 5, 50, 3, 50},  {odd, 5, 150, 5, 100}, {odd, 5, -5, 1, 0},
                 {even, 4, 50, 2.5f, 50}, {even, 4, 100, 4, 100}, {even, 2, 50, 0, 50}};
    for (const auto& c : cases) {
        float p = c.p;
        EXPECT_EQ(Percentile(c.v, c.n, &p), c.result) << c.n << " " << c.p;
        EXPECT_EQ(p, c.pAfter);
    }
    float out[5];
    // 1 + 2 + 3 + 4 + 5 = 15 in the last cell; a count of 1 gives -1.
    ASSERT_EQ(CumulativeSum(odd, 5, out), 1);
    EXPECT_EQ(out[4], 15.0f);
    EXPECT_EQ(CumulativeSum(odd, 1, out), -1);
}

TEST(Distribution, StdDevToFractionOfTheNormalDistribution) {
    // The fraction of a normal distribution within k standard deviations; a negative k gives the
    // negative fraction.
    EXPECT_NEAR(StdDevToPercent(1.0f), 0.682689f, 1e-6f);
    EXPECT_NEAR(StdDevToPercent(2.0f), 0.954500f, 1e-5f);
    EXPECT_EQ(StdDevToPercent(0.0f), 0.0f);
    EXPECT_NEAR(StdDevToPercent(-1.0f), -0.682689f, 1e-6f);
}

TEST(Housekeeping, VersionBuildInfoAndClock) {
    EXPECT_STREQ(GetKvMathDLLversion(), "1.7.6");
    char version[25], date[25], time[25];
    // 8 is returned; the date and time strings have the shapes checked below.
    EXPECT_EQ(GetDllBuildInfo(version, date, time), 8);
    EXPECT_STREQ(version, "1.7.6");
    EXPECT_EQ(std::strlen(date), 11u);  // "Mmm dd yyyy"
    EXPECT_EQ(std::strlen(time), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(MATHDLLCHECK(), 1.0);
    // The clock value must lie within the seconds of one day.
    const double t = GetCurrentSystemTime();
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 86401.0);
}

TEST(Housekeeping, DelaysWaitAtLeastTheirTimeAndNegativeReturns) {
    // Each delay lasts at least its time; zero and negative delays return within 50 ms in total.
    for (int ms : {5, 250}) {
        const auto t0 = std::chrono::steady_clock::now();
        MathDelayMilliSeconds(ms);
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(ms));
    }
    const auto t0 = std::chrono::steady_clock::now();
    MathDelayMilliSeconds(-1);
    MathDelayMilliSeconds(0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
}

}  // namespace
