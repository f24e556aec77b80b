/*
 * Exercises four statistics classes: per-point means and sample standard deviations across
 * spectra, a fixed-size block variant, Pearson correlation of paired arrays, and the stitching of
 * two spectral channels onto one grid. The statistics objects run SetData, then Compute, then the
 * getters; Compute fails without data, and the getters fail once results are cleared. Clear drops
 * results and data by separate flags. CSpectrumMerge takes both channels, then SetRange with
 * start, end and crossover, then Merge into arrays sized by the grid count, and reports each
 * outcome as an integer code.
 */
#include "prismel/sample_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(SampleStatistics, MeansAndSampleDeviations) {
    // Three spectra of two points: point 0 holds 1, 2, 3; point 1 is constant.
    const double data[] = {1, 5, 2, 5, 3, 5};
    for (bool copy : {true, false}) {
        CSampleStatistics s;
        EXPECT_FALSE(s.Compute());
        ASSERT_TRUE(s.SetData(data, 2, 3, copy));
        // ownsData mirrors the copy flag, and every result below must be the same either way.
        EXPECT_EQ(s.ownsData, copy);
        ASSERT_TRUE(s.Compute());
        double means[2], devs[2], mean = 0, lo = 0, hi = 0;
        int loAt = -1, hiAt = -1;
        ASSERT_TRUE(s.GetMeans(means));
        ASSERT_TRUE(s.GetStdDevs(devs));
        EXPECT_EQ(means[0], 2.0);
        EXPECT_EQ(devs[0], 1.0);
        EXPECT_EQ(means[1], 5.0);
        EXPECT_EQ(devs[1], 0.0);
        ASSERT_TRUE(s.GetMeanStdDev(&mean));
        // The mean of the two deviations, (1 + 0) / 2.
        EXPECT_EQ(mean, 0.5);
        ASSERT_TRUE(s.GetStdDevRange(&lo, &hi));
        ASSERT_TRUE(s.GetStdDevRangeIndex(&loAt, &hiAt));
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 1.0);
        EXPECT_EQ(loAt, 1);
        // loAt is the point with the smallest deviation (point 1, 0.0), hiAt the one with the
        // largest (point 0, 1.0).
        EXPECT_EQ(hiAt, 0);
        EXPECT_EQ(s.GetPointCount(), 2);
        s.Clear(CSampleStatistics::kResults);
        EXPECT_FALSE(s.GetMeans(means));
        // After kData the object holds no points and Compute fails again.
        s.Clear(CSampleStatistics::kData);
        EXPECT_EQ(s.GetPointCount(), 0);
        EXPECT_FALSE(s.Compute());
    }
}

TEST(SampleStatistics, TiesAndSingleSpectrum) {
    // Read as 3 points by 2 spectra the pairs are (1,3), (2,4) and (3,5), each with deviation
    // sqrt(2); on such ties both indices report the first point, 0.
    const double equal[] = {1, 2, 3, 3, 4, 5};  // every point deviates by the same
    CSampleStatistics s;
    ASSERT_TRUE(s.SetData(equal, 3, 2, false));
    ASSERT_TRUE(s.Compute());
    int lo = -1, hi = -1;
    ASSERT_TRUE(s.GetStdDevRangeIndex(&lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);

    // Calling SetData again replaces the earlier data; with a single spectrum the n - 1 divisor is
    // 0 and each deviation comes out NaN.
    ASSERT_TRUE(s.SetData(equal, 6, 1, true));
    ASSERT_TRUE(s.Compute());
    double devs[6];
    ASSERT_TRUE(s.GetStdDevs(devs));
    EXPECT_TRUE(std::isnan(devs[0]));
    // Null data, zero points and a null output array are refused.
    EXPECT_FALSE(s.SetData(nullptr, 1, 1, true));
    EXPECT_FALSE(s.SetData(equal, 0, 1, true));
    EXPECT_FALSE(s.GetMeans(nullptr));
}

TEST(BlockStatistics, TwentySpectraOfAFixedBlock) {
    std::vector<double> block(20 * 2048);
    for (int k = 0; k < 20; ++k)
        for (int i = 0; i < 2048; ++i) block[k * 2048 + i] = i + (k % 2 ? 1.0 : -1.0) * (i == 7 ? 3 : 1);
    CBlockStatistics b;
    ASSERT_TRUE(b.Compute(2048, block.data()));
    EXPECT_EQ(b.means[7], 7.0);
    // A deviation of 1 from the mean in all 20 spectra gives sqrt(20 / 19); point 7 deviates by 3
    // and so gets three times that.
    const double sd = std::sqrt(20.0 / 19.0);
    EXPECT_NEAR(b.stdDevs[0], sd, 1e-12);
    EXPECT_NEAR(b.stdDevs[7], 3 * sd, 1e-12);
    double lo = 0, hi = 0;
    int loAt = -1, hiAt = -1;
    b.GetStdDevRange(&lo, &hi);
    b.GetStdDevRangeIndex(&loAt, &hiAt);
    EXPECT_EQ(hiAt, 7);
    // Point 7 alone is the largest; all other points tie as smallest, and the first of them, 0, is
    // reported.
    EXPECT_EQ(loAt, 0);
    EXPECT_NEAR(hi, 3 * sd, 1e-12);
    // A spectrum of the block has 2048 values: more points are refused.
    EXPECT_FALSE(b.Compute(2049, block.data()));
    // Zero points and null data are refused; Allocate refuses 0 and accepts a small positive size.
    EXPECT_FALSE(b.Compute(0, block.data()));
    EXPECT_FALSE(b.Compute(10, nullptr));
    EXPECT_FALSE(b.Allocate(0));
    EXPECT_TRUE(b.Allocate(5));
}

TEST(PairedData, Correlation) {
    const double x[] = {1, 2, 3}, y[] = {2, 4, 6}, flat[] = {5, 5, 5}, down[] = {3, 2, 1};
    CPairedData p;
    double r = 0;
    // Without data there is nothing to correlate.
    EXPECT_FALSE(p.Correlation(&r));
    ASSERT_TRUE(p.SetData(x, y, 3, true));
    ASSERT_TRUE(p.Correlation(&r));
    // y = 2x gives exactly 1, and the reversed series gives -1.
    EXPECT_DOUBLE_EQ(r, 1.0);
    ASSERT_TRUE(p.SetData(x, down, 3, false));
    ASSERT_TRUE(p.Correlation(&r));
    EXPECT_DOUBLE_EQ(r, -1.0);
    ASSERT_TRUE(p.SetData(x, flat, 3, true));
    // A constant series has zero variance, so r would divide by 0; the call fails instead.
    EXPECT_FALSE(p.Correlation(&r));
    EXPECT_FALSE(p.Correlation(nullptr));
    EXPECT_FALSE(p.SetData(nullptr, y, 3, true));
}

TEST(PairedData, EveryPointCountsBeyond65535) {
    // The points past 65535 reverse the trend: a count kept in 16 bits would miss them.
    const int n = 70000;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = i;
        // The first 65535 points rise with x, the rest fall steeply.
        y[i] = i < 65535 ? i : -10.0 * i;
    }
    double mx = 0, my = 0;
    for (int i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    CPairedData p;
    ASSERT_TRUE(p.SetData(x.data(), y.data(), n, false));
    double r = 0;
    ASSERT_TRUE(p.Correlation(&r));
    // The reference is the two-pass Pearson r, sxy / sqrt(sxx · syy); the check r < 0.5 below
    // shows the tail was counted.
    EXPECT_NEAR(r, sxy / std::sqrt(sxx * syy), 1e-12);
    EXPECT_LT(r, 0.5);
}

TEST(PairedData, FreedArraysAreNotReadAgain) {
    const double x[] = {1, 2, 3}, y[] = {2, 4, 7};
    CPairedData p;
    ASSERT_TRUE(p.SetData(x, y, 3, true));
    // Free(false) after a copying SetData drops the arrays but keeps count at 3, and Correlation
    // then fails; Free(true) also zeroes the count.
    p.Free(false);
    double r = 0;
    EXPECT_FALSE(p.Correlation(&r));
    EXPECT_EQ(p.count, 3);
    p.Free(true);
    EXPECT_EQ(p.count, 0);
    ASSERT_TRUE(p.SetData(x, y, 3, false));
    p.Free(false);  // the caller's arrays stay in use
    EXPECT_TRUE(p.Correlation(&r));
}

// Channel A covers 300 to 600 at value 1 (301 points), B 550 to 1000 at value 2 (451 points); they
// overlap from 550 to 600, and both setters return 0 on success.
class Merge : public ::testing::Test {
protected:
    void SetUp() override {
        for (double w = 300; w <= 600; ++w) {
            xa.push_back(w);
            ya.push_back(1.0);
        }
        for (double w = 550; w <= 1000; ++w) {
            xb.push_back(w);
            yb.push_back(2.0);
        }
        ASSERT_EQ(m.SetChannelA(xa.data(), ya.data(), static_cast<int>(xa.size()), 1.0), 0);
        ASSERT_EQ(m.SetChannelB(xb.data(), yb.data(), static_cast<int>(xb.size()), 1.0), 0);
    }
    std::vector<double> xa, ya, xb, yb;
    CSpectrumMerge m;
};

TEST_F(Merge, ChannelAUpToTheCrossoverThenB) {
    EXPECT_EQ(m.GetStep(), 1.0);  // from the resolutions
    // SetRange takes start, end and crossover; the grid holds (1000 - 300) / 1 + 1 = 701 points.
    ASSERT_EQ(m.SetRange(300, 1000, 580), 0);
    ASSERT_EQ(m.GetGridCount(), 701);
    std::vector<double> x(701), y(701);
    int n = 0;
    EXPECT_EQ(m.Merge(x.data(), y.data(), &n), 0);
    ASSERT_EQ(n, 701);
    EXPECT_EQ(x[0], 300.0);
    // Index 279 is 300 + 279 = 579, below the crossover, so it reads A's 1.0; index 280 is 580 and
    // reads B's 2.0.
    EXPECT_EQ(x[279], 579.0);
    EXPECT_EQ(y[279], 1.0);
    EXPECT_EQ(x[280], 580.0);
    EXPECT_EQ(y[280], 2.0);
    EXPECT_EQ(x[700], 1000.0);
    for (int i = 1; i < n; ++i) EXPECT_EQ(x[i] - x[i - 1], 1.0) << i;
}

TEST_F(Merge, FillBeforeChannelA) {
    m.SetFillValue(-7);
    // Starting at 250, before A's first 300, adds 50 grid points, 751 in all; those 50 take the
    // fill value and Merge returns 1 instead of 0.
    ASSERT_EQ(m.SetRange(250, 1000, 580), 0);
    ASSERT_EQ(m.GetGridCount(), 751);
    std::vector<double> x(751), y(751);
    int n = 0;
    EXPECT_EQ(m.Merge(x.data(), y.data(), &n), 1);
    ASSERT_EQ(n, 751);
    EXPECT_EQ(x[0], 250.0);
    EXPECT_EQ(y[49], -7.0);
    EXPECT_EQ(x[49], 299.0);
    EXPECT_EQ(x[50], 300.0);
    EXPECT_EQ(y[50], 1.0);
    EXPECT_EQ(x[750], 1000.0);
}

TEST_F(Merge, GapBetweenTheChannelsIsFilled) {
    xa.resize(201);  // A now ends at 500
    ya.resize(201);
    // Return codes are ignored here; A's arrays now end at 500 and B starts at 560.
    m.SetChannelA(xa.data(), ya.data(), 201, 1.0);
    std::vector<double> xc, yc;
    for (double w = 560; w <= 1000; ++w) {
        xc.push_back(w);
        yc.push_back(2.0);
    }
    m.SetChannelB(xc.data(), yc.data(), static_cast<int>(xc.size()), 1.0);
    ASSERT_EQ(m.SetRange(300, 1000, 520), 0);
    std::vector<double> x(701), y(701);
    int n = 0;
    // Points 501 to 559 belong to neither channel, so they take the fill value, 0.0 on this object
    // that never set one, and Merge again returns 1.
    EXPECT_EQ(m.Merge(x.data(), y.data(), &n), 1);
    ASSERT_EQ(n, 701);
    EXPECT_EQ(x[200], 500.0);
    EXPECT_EQ(y[201], 0.0);
    EXPECT_EQ(x[259], 559.0);
    EXPECT_EQ(x[260], 560.0);
    EXPECT_EQ(y[260], 2.0);
}

TEST_F(Merge, RefusalsAndBounds) {
    // A crossover outside the range, a reversed range and a zero-width range each return 1 and set
    // no grid.
    EXPECT_EQ(m.SetRange(300, 1000, 1200), 1);
    EXPECT_EQ(m.SetRange(600, 500, 550), 1);
    EXPECT_EQ(m.SetRange(300, 300, 300), 1);
    EXPECT_EQ(m.GetGridCount(), 0);  // nothing was set
    ASSERT_EQ(m.SetRange(300, 1000, 580), 0);
    std::vector<double> x(701), y(701);
    int n = 0;
    // Output arrays sized by the grid count are never written past.
    m.gridCount = 700;
    EXPECT_EQ(m.Merge(x.data(), y.data(), &n), -11);
    m.gridCount = 701;
    EXPECT_EQ(m.Merge(nullptr, y.data(), &n), -11);
    // A negative resolution gives -1 and null arrays for A give -2, while null arrays for B return
    // 1.
    EXPECT_EQ(m.SetChannelA(xa.data(), ya.data(), 10, -1), -1);
    EXPECT_EQ(m.SetChannelA(nullptr, ya.data(), 10, 1), -2);
    EXPECT_EQ(m.SetChannelB(nullptr, yb.data(), 10, 1), 1);
    // A resolution of 0 gives the channel no range of its own.
    ASSERT_EQ(m.SetChannelB(xb.data(), yb.data(), static_cast<int>(xb.size()), 0.0), 0);
    EXPECT_EQ(m.Merge(x.data(), y.data(), &n), -3);
    CSpectrumMerge empty;
    // A merger with no channels set returns -1.
    EXPECT_EQ(empty.Merge(x.data(), y.data(), &n), -1);
    m.SetChannelB(xb.data(), yb.data(), static_cast<int>(xb.size()), 1.0);
    m.SetStep(0);
    // A step of 0 is refused with -2; a step of 2 recomputes the grid at once to (1000 - 300) / 2
    // + 1 = 351 without another SetRange.
    EXPECT_EQ(m.Merge(x.data(), y.data(), &n), -2);
    m.SetStep(2);
    EXPECT_EQ(m.GetGridCount(), 351);
}

}  // namespace
