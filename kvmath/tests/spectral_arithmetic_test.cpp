/*
 * Tests arithmetic between two spectra, together with trimming, appending and merging split scans.
 * The uniform-grid operations take values plus a typ_wlinfo for each operand and write the result
 * range, while the "2" variants take explicit wavelength arrays and write a point count. line()
 * fills a typ_wlinfo grid with a linear function of wavelength, and ramp() builds explicit
 * wavelength lists. The status codes are checked alongside the values, including what the outputs
 * hold after a failure.
 */
#include "kvmath/spectral_arithmetic.h"

#include "exports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The length comes from WLNumPts, so it matches the point count the library derives from the same
// range.
std::vector<float> line(const typ_wlinfo& r, float a, float b) {
    std::vector<float> v(static_cast<size_t>(WLNumPts(&r)));
    for (size_t i = 0; i < v.size(); ++i) v[i] = a + b * (r.start + static_cast<float>(i) * r.step);
    return v;
}

// The loop stops once a wavelength passes to by more than a thousandth of a step, which keeps the
// end point despite float rounding; ramp(380, 780, 5) has 81 entries.
std::vector<float> ramp(float from, float to, float step) {
    std::vector<float> v;
    for (int i = 0;; ++i) {
        const float w = from + static_cast<float>(i) * step;
        if (w > to + step * 1e-3f) break;
        v.push_back(w);
    }
    return v;
}

TEST(UniformArithmetic, OutputGridFollowsTheOperationsStepRule) {
    const typ_wlinfo a5{380, 780, 5}, b1{360, 830, 1};
    // a is 1 everywhere on a 5 nm grid; b is 0.01 × wavelength on a 1 nm grid.
    const auto a = line(a5, 1, 0), b = line(b1, 0, 0.01f);
    std::vector<float> out(600);
    typ_wlinfo r{};
    // The result covers the overlap, 380..780, at the coarser 5 nm step.
    ASSERT_EQ(MultiplySpectralFiles(a.data(), &a5, b.data(), &b1, out.data(), &r), 1);
    EXPECT_EQ(r.start, 380.0f);
    EXPECT_EQ(r.end, 780.0f);
    EXPECT_EQ(r.step, 5.0f);
    // Index 80 is 380 + 5 × 80 = 780, and 1 × 0.01 × 780 = 7.8.
    EXPECT_NEAR(out[80], 7.8f, 1e-4f);  // B resampled to 5 nm at 780

    const typ_wlinfo c1{380, 780, 1}, c2{380, 780, 1.004f};
    const auto c = line(c1, 1, 0), d = line(c2, 1, 0);
    ASSERT_EQ(MultiplySpectralFiles(c.data(), &c1, d.data(), &c2, out.data(), &r), 1);
    // The same inputs give different steps for different operations: multiply reports 1.0 and add
    // reports 1.004.
    EXPECT_EQ(r.step, 1.0f);  // the steps differ by only 0.004
    ASSERT_EQ(AddSpectralFiles(c.data(), &c1, d.data(), &c2, out.data(), &r), 1);
    EXPECT_EQ(r.step, 1.004f);
}

TEST(UniformArithmetic, OperationsAndFailures) {
    const typ_wlinfo g{400, 500, 10};
    const std::vector<float> a = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
    const std::vector<float> zero(11, 0.0f), two(11, 2.0f);
    std::vector<float> out(11);
    typ_wlinfo r{};
    ASSERT_EQ(DivideSpectralFiles(a.data(), &g, zero.data(), &g, out.data(), &r), 1);
    EXPECT_EQ(out[0], 0.0f);
    // 0 / 0 comes out as 0 and 2 / 0 as 1e14, not as infinities.
    EXPECT_EQ(out[1], 1e14f);
    ASSERT_EQ(SubtractSpectralFiles(a.data(), &g, two.data(), &g, out.data(), &r), 1);
    EXPECT_EQ(out[10], 18.0f);
    ASSERT_EQ(DivideSpectralFiles(a.data(), &g, two.data(), &g, out.data(), &r), 1);
    EXPECT_EQ(out[10], 10.0f);

    const typ_wlinfo upTo500{400, 500, 10}, from500{500, 600, 10};
    r = typ_wlinfo{};
    // 400..500 and 500..600 share only the point 500, which is refused; the result range has
    // already been written by then.
    EXPECT_EQ(MultiplySpectralFiles(a.data(), &upTo500, a.data(), &from500, out.data(), &r), -1);
    EXPECT_EQ(r.start, 500.0f);  // the range is written before the overlap test
}

TEST(SampledArithmetic, CommonGridAndQuotientRule) {
    const auto wa = ramp(300, 800, 1), wb = ramp(380, 780, 5);
    // wa is 501 points from 300 to 800 at 1 nm; wb is 81 points from 380 to 780 at 5 nm.
    std::vector<float> va(wa.size(), 3.0f), vb(wb.size(), 0.0f);
    vb[1] = 2.0f;
    std::vector<float> wo(wa.size()), vo(wa.size());
    int n = 0;
    ASSERT_EQ(DivideSpectralFiles2(wa.data(), va.data(), static_cast<int>(wa.size()), wb.data(), vb.data(),
                                   static_cast<int>(wb.size()), wo.data(), vo.data(), &n),
              1);
    // The common grid is B's 81-point 5 nm grid, the overlap of the two.
    EXPECT_EQ(n, 81);
    EXPECT_EQ(vo[0], 0.0f);  // B below 1e-9
    // 3 / 2 = 1.5 at B's second point, 385.
    EXPECT_FLOAT_EQ(vo[1], 1.5f);
    ASSERT_EQ(MultiplySpectralFiles2(wa.data(), va.data(), static_cast<int>(wa.size()), wb.data(), vb.data(),
                                     static_cast<int>(wb.size()), wo.data(), vo.data(), &n),
              1);
    EXPECT_FLOAT_EQ(vo[1], 6.0f);
    const auto far = ramp(900, 1000, 1);
    // 900..1000 does not overlap 300..800, so the sum is refused with −1.
    EXPECT_EQ(AddSpectralFiles2(wa.data(), va.data(), static_cast<int>(wa.size()), far.data(), va.data(),
                                static_cast<int>(far.size()), wo.data(), vo.data(), &n),
              -1);
}

TEST(Trim, SnapsToTheGridAndMovesTheValues) {
    const typ_wlinfo g{380, 780, 5};
    auto v = line(g, 0, 1);
    float s = 402, e = 700;
    // 402 snaps to the grid point 400; the values are shifted down so that the old element 4
    // becomes element 0.
    ASSERT_EQ(TrimSpectralFile(v.data(), &g, &s, &e), 1);
    EXPECT_EQ(s, 400.0f);
    EXPECT_EQ(e, 700.0f);
    EXPECT_EQ(v[0], 400.0f);  // the old element 4
    auto w = line(g, 0, 1);
    s = 300, e = 900;
    // Bounds outside 380..780 are clamped to the range.
    ASSERT_EQ(TrimSpectralFile(w.data(), &g, &s, &e), 1);
    EXPECT_EQ(s, 380.0f);
    EXPECT_EQ(e, 780.0f);
    EXPECT_EQ(w[0], 380.0f);
    s = 500, e = 500;
    // Equal start and end give −2; a range running backwards gives −1.
    EXPECT_EQ(TrimSpectralFile(w.data(), &g, &s, &e), -2);
    const typ_wlinfo backwards{780, 380, 5};
    EXPECT_EQ(TrimSpectralFile(w.data(), &backwards, &s, &e), -1);
}

// Where the grid rules give no count for {start, bound, step} (a range starting
// at 0, a bound less than a step above it) the bound still snaps onto the range.
TEST(Trim, BoundsWithinTheFirstStepOfAZeroStart) {
    const typ_wlinfo g{0, 100, 5};
    struct Case {
        float start, end, snappedStart, snappedEnd;
    } cases[] = {{3, 50, 0, 50}, {0.5f, 3, 0, 0}, {-1, 4, 0, 0}};
    for (const Case& c : cases) {
        auto v = line(g, 1, 1);
        float s = c.start, e = c.end;
        ASSERT_EQ(TrimSpectralFile(v.data(), &g, &s, &e), 1) << c.start;
        EXPECT_EQ(s, c.snappedStart) << c.start;
        EXPECT_EQ(e, c.snappedEnd) << c.start;
        // line(g, 1, 1) makes element 0 equal to 1, so it stays 1 when nothing is shifted.
        EXPECT_EQ(v[0], 1.0f) << c.start;  // the first point stays first
    }
    const typ_wlinfo noStep{380, 780, 0};
    auto v = line(g, 1, 1);
    float s = 400, e = 500;
    // A zero step is refused before the bounds are touched, so s keeps 400.
    EXPECT_EQ(TrimSpectralFile(v.data(), &noStep, &s, &e), -1);
    EXPECT_EQ(s, 400.0f);
}

TEST(Append, OrdersMergesAndChecksCapacity) {
    // w1 is 380..780 and w2 is 782.5..897.5, so the second list lies entirely above the first.
    const auto w1 = ramp(380, 780, 5), w2 = ramp(782.5f, 900, 5);
    const std::vector<float> v1(w1.size(), 1.0f), v2(w2.size(), 2.0f);
    std::vector<float> wo(200), vo(200);
    // n carries the output capacity in and the resulting count out, so it has to be reset before
    // every call.
    int n = 200;
    ASSERT_EQ(AppendSpectralFiles(w1.data(), v1.data(), static_cast<int>(w1.size()), w2.data(), v2.data(),
                                  static_cast<int>(w2.size()), wo.data(), vo.data(), &n),
              1);
    EXPECT_EQ(n, static_cast<int>(w1.size() + w2.size()));
    // Index 81 is just past w1's 81 points, where w2 starts.
    EXPECT_EQ(wo[81], 782.5f);
    n = 200;
    const std::vector<float> v1b(w1.size(), 3.0f);
    ASSERT_EQ(AppendSpectralFiles(w1.data(), v1.data(), static_cast<int>(w1.size()), w1.data(), v1b.data(),
                                  static_cast<int>(w1.size()), wo.data(), vo.data(), &n),
              1);
    EXPECT_EQ(n, static_cast<int>(w1.size()));
    // Appending a list to itself yields one point per wavelength, each merged to 2, the mean of 1
    // and 3.
    EXPECT_EQ(vo[10], 2.0f);
    // One short of the combined length gives −5.
    n = static_cast<int>(w1.size() + w2.size()) - 1;
    EXPECT_EQ(AppendSpectralFiles(w1.data(), v1.data(), static_cast<int>(w1.size()), w2.data(), v2.data(),
                                  static_cast<int>(w2.size()), wo.data(), vo.data(), &n),
              -5);
    n = 200;
    EXPECT_EQ(AppendSpectralFiles(nullptr, v1.data(), 5, w2.data(), v2.data(), 5, wo.data(), vo.data(), &n), -1);
    EXPECT_EQ(AppendSpectralFiles(w1.data(), nullptr, 5, w2.data(), v2.data(), 5, wo.data(), vo.data(), &n), -2);
    // A null first wavelength or value array gives −1 or −2, a count of 4 gives −3, and a null
    // output wavelength array gives −4; a count of 5 gets past the count check.
    EXPECT_EQ(AppendSpectralFiles(w1.data(), v1.data(), 4, w2.data(), v2.data(), 5, wo.data(), vo.data(), &n), -3);
    EXPECT_EQ(AppendSpectralFiles(w1.data(), v1.data(), 5, w2.data(), v2.data(), 5, nullptr, vo.data(), &n), -4);
}

TEST(MergeSplitScans, JoinedRangeAndItsFailures) {
    struct {
        typ_wlinfo r1, r2;
        int result;
    } cases[] = {
        {{300, 600, 1}, {500, 900, 1}, 1},  {{500, 900, 1}, {300, 600, 1}, 1}, {{300, 600, 1}, {300, 900, 1}, -3},
        {{300, 600, 1}, {500, 900, 2}, -4}, {{300, 600, 1}, {700, 900, 1}, -7}, {{300, 302, 1}, {500, 900, 1}, -1},
        {{300, 600, 1}, {400, 500, 1}, -5}, {{400, 500, 1}, {300, 600, 1}, -6},
    };
    for (const auto& c : cases) {
        typ_wlinfo out{};
        // The arrays are null, so only the range checks run: overlapping scans in either order
        // join to 300..900.
        EXPECT_EQ(MergeSplitScans(nullptr, &c.r1, nullptr, &c.r2, nullptr, &out), c.result) << c.r1.start;
        if (c.result == 1) {
            EXPECT_EQ(out.start, 300.0f);
            EXPECT_EQ(out.end, 900.0f);
        }
    }
    const typ_wlinfo ok{0, 2, 1}, two{0, 1, 1};
    EXPECT_EQ(InterpolateLinearArrayToPolyArray(nullptr, &ok), 1);
    // With null data, a 3-point range is accepted and a 2-point range is refused.
    EXPECT_EQ(InterpolateLinearArrayToPolyArray(nullptr, &two), -1);
    ExpectKvMathExports({"MultiplySpectralFiles", "DivideSpectralFiles", "SubtractSpectralFiles", "AddSpectralFiles",
                         "MultiplySpectralFiles2", "DivideSpectralFiles2", "SubtractSpectralFiles2",
                         "AddSpectralFiles2", "TrimSpectralFile", "AppendSpectralFiles", "MergeSplitScans",
                         "InterpolateLinearArrayToPolyArray"});
}

}  // namespace
