/*
 * Tests the one-dimensional interpolation routines against values that can be worked out by hand:
 * the polynomial tableau in PolInt and CPolyFit::PolynomialInt, the NearestIndex search, the
 * caching Interpolate2 and LinearInterpolation. grid and sample build evenly spaced wavelengths
 * and the float samples of a double function on them. Interpolate2 keeps a stored result and reads
 * a process-wide method flag set through InterpolationMethod, so its tests run in the Interp2
 * fixture, which puts the flag back to 0 around each test. Several tests repeat an identical
 * Interpolate2 call, so the second answer comes from the stored result and must agree with the
 * first.
 */
#include "kvmath/interpolation.h"

#include "numerics/interpolation_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

// Each wavelength is start plus i times step rather than a running sum, so no rounding builds up:
// grid(400, 5, 41) ends exactly on 600.
std::vector<float> grid(float start, float step, int n) {
    std::vector<float> wl(n);
    for (int i = 0; i < n; ++i) wl[i] = start + static_cast<float>(i) * step;
    return wl;
}

// Evaluates f in double at each wavelength and rounds the result to float, so a test can compute
// its expected values in double from the same function.
template <class F>
std::vector<float> sample(const std::vector<float>& wl, F f) {
    std::vector<float> v(wl.size());
    for (size_t i = 0; i < wl.size(); ++i) v[i] = static_cast<float>(f(static_cast<double>(wl[i])));
    return v;
}

// The method flag is process state, the stored call the thread's; every test starts polynomial.
class Interp2 : public ::testing::Test {
protected:
    void SetUp() override { InterpolationMethod(0); }
    // Reset again on the way out, so a test that switched to linear cannot leave the flag set for
    // tests outside this fixture.
    void TearDown() override { InterpolationMethod(0); }
};

TEST(PolynomialInt, ReproducesPolynomialsAndRefusesCoincidentPoints) {
    // one-based: position 0 unused
    const float xa[] = {0, 1, 2, 3, 4};
    // The samples at x = 1..4 are 0.5, -1, -0.5 and 5. Four points fix a cubic, so interpolating
    // at 2.5 must give 1 + 2.5 - 12.5 + 7.8125 = -1.1875.
    const float ya[] = {0, 1 + 1 - 2 + 0.5f, 1 + 2 - 8 + 4, 1 + 3 - 18 + 13.5f, 1 + 4 - 32 + 32};  // 1+x-2x²+x³/2
    float y = 0, dy = 0;
    EXPECT_EQ(PolInt(xa, ya, 4, 2.5f, &y, &dy), 1);
    EXPECT_NEAR(y, 1 + 2.5 - 2 * 6.25 + 0.5 * 15.625, 1e-5);
    // With a single point the result is that point's value, whatever x is asked for.
    EXPECT_EQ(PolInt(xa, ya, 1, 7.0f, &y, &dy), 1);
    EXPECT_EQ(y, ya[1]);

    CPolyFit fit;
    // A call with no points is refused with 0.
    EXPECT_EQ(fit.PolynomialInt(xa, ya, 0, 1.0f, &y, &dy), 0);
    // x[2] and x[3] are both 2. The test expects this call to be refused and y to keep its earlier
    // -7.
    const float dup[] = {0, 1, 2, 2, 3};
    y = -7;
    EXPECT_EQ(fit.PolynomialInt(dup, ya, 4, 2.5f, &y, &dy), 0);
    EXPECT_EQ(y, -7) << "a failed interpolation leaves its output unwritten";

    // more points than the routine's stack tableau
    std::vector<float> x(41), v(41);
    // Index 0 stays unused. The 40 points lie on 2x - 1 from 0.05 to 2.0, so at 1.01 the answer
    // must be 1.02 even though every point takes part.
    for (int i = 1; i <= 40; ++i) {
        x[i] = static_cast<float>(i) * 0.05f;
        v[i] = 2.0f * x[i] - 1.0f;
    }
    EXPECT_EQ(PolInt(x.data(), v.data(), 40, 1.01f, &y, &dy), 1);
    EXPECT_NEAR(y, 1.02, 1e-3);
}

TEST(NearestIndex, BisectionAgreesWithTheScanIncludingTies) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 2.0f);
    for (int round = 0; round < 200; ++round) {
        std::vector<float> wl(20);
        float w = 400.0f;
        for (auto& x : wl) {
            // A quarter of the steps add nothing, which repeats a wavelength. The rest add 0, 0.5
            // .. 3.5 nm, so many gaps are equal.
            w += (rng() % 4 == 0) ? 0.0f : std::floor(u(rng) * 4.0f) * 0.5f;  // duplicates and equal gaps
            x = w;
        }
        // Probes run 2 nm past both ends in 0.25 nm steps. Since the wavelengths sit on a 0.5 nm
        // lattice, many probes fall exactly halfway between two neighbours, and both settings of
        // the last argument must still pick the same index.
        for (float probe = 398.0f; probe < w + 2.0f; probe += 0.25f)
            ASSERT_EQ(kvmath::NearestIndex(wl.data(), 20, probe, true),
                      kvmath::NearestIndex(wl.data(), 20, probe, false))
                << probe;
    }
}

TEST_F(Interp2, ReproducesACubicAndCopiesCoincidentPoints) {
    const auto wlIn = grid(400, 5, 41);
    // Inputs lie every 5 nm from 400 to 600 nm. The outputs, from 402.3 to 597.33 nm, fall between
    // nodes, and the cubic must come back within 2e-5.
    auto cubic = [](double x) { double t = (x - 500) / 100; return 2 + t - 0.5 * t * t + 0.25 * t * t * t; };
    const auto valIn = sample(wlIn, cubic);
    const auto wlOut = grid(402.3f, 1.97f, 100);
    std::vector<float> out(100);
    ASSERT_EQ(Interpolate2(wlIn.data(), valIn.data(), 41, wlOut.data(), out.data(), 100), 1);
    for (int k = 0; k < 100; ++k) EXPECT_NEAR(out[k], cubic(wlOut[k]), 2e-5) << wlOut[k];

    // within 1e-4 nm of an input wavelength the input value comes back unchanged
    std::vector<float> near = {400.00005f, 455.0f, 499.99995f, 600.0f};
    // Indices 0, 11, 20 and 40 hold 400, 455, 500 and 600 nm. The first and third probes are about
    // 5e-5 nm off, which is inside the 1e-4 window.
    std::vector<float> got(4);
    ASSERT_EQ(Interpolate2(wlIn.data(), valIn.data(), 41, near.data(), got.data(), 4), 1);
    EXPECT_EQ(got[0], valIn[0]);
    EXPECT_EQ(got[1], valIn[11]);
    EXPECT_EQ(got[2], valIn[20]);
    EXPECT_EQ(got[3], valIn[40]);
}

TEST_F(Interp2, RefusesShortOrMissingArrays) {
    const auto wl = grid(400, 1, 8);
    std::vector<float> v(8, 1.0f), out(8, 0.0f);
    // A count of 3 is refused for either the input or the output array, and so is a null
    // wavelength or output pointer.
    EXPECT_EQ(Interpolate2(wl.data(), v.data(), 3, wl.data(), out.data(), 8), -1);
    EXPECT_EQ(Interpolate2(wl.data(), v.data(), 8, wl.data(), out.data(), 3), -1);
    EXPECT_EQ(Interpolate2(nullptr, v.data(), 8, wl.data(), out.data(), 8), -1);
    EXPECT_EQ(Interpolate2(wl.data(), v.data(), 8, wl.data(), nullptr, 8), -1);
}

TEST_F(Interp2, NegativeOvershootIsClampedUnlessTheInputHasNegatives) {
    // a sharp line on a zero floor rings below 0 between the samples
    const auto wlIn = grid(400, 1, 20);
    std::vector<float> valIn(20, 0.0f);
    // A single 100-count sample at 410 nm sits on zeros. The outputs fall halfway between samples,
    // where the fitted polynomial swings below zero near the spike.
    valIn[10] = 100.0f;
    const auto wlOut = grid(400.5f, 1, 19);
    std::vector<float> out(19);
    ASSERT_EQ(Interpolate2(wlIn.data(), valIn.data(), 20, wlOut.data(), out.data(), 19), 1);
    for (float v : out) EXPECT_GE(v, 0.0f);
    // the same call again is a hit and must return the clamped values too
    std::vector<float> again(19, -1.0f);
    ASSERT_EQ(Interpolate2(wlIn.data(), valIn.data(), 20, wlOut.data(), again.data(), 19), 1);
    EXPECT_EQ(again, out);

    // One slightly negative input at 400 nm turns the clamp off, so ringing below zero from output
    // 5 (405.5 nm) onward is expected to survive.
    valIn[0] = -1e-3f;
    ASSERT_EQ(Interpolate2(wlIn.data(), valIn.data(), 20, wlOut.data(), out.data(), 19), 1);
    EXPECT_LT(*std::min_element(out.begin() + 5, out.end()), 0.0f);
}

TEST_F(Interp2, CacheIsKeyedOnEveryInputAndTheMethod) {
    const auto wlIn = grid(400, 10, 11);
    // (x - 400)² / 100 is sampled every 10 nm. The polynomial reproduces a quadratic, so at 405 nm
    // the result is 25 / 100 = 0.25.
    const auto valIn = sample(wlIn, [](double x) { return (x - 400) * (x - 400) / 100; });
    const auto wlOut = grid(405, 10, 10);
    std::vector<float> poly(10), second(10), lin(10), ref(10);
    ASSERT_EQ(Interpolate2(wlIn.data(), valIn.data(), 11, wlOut.data(), poly.data(), 10), 1);
    EXPECT_NEAR(poly[0], 0.25f, 1e-4);

    // input wavelengths shifted by 1 nm: a miss, computed anew
    auto shifted = wlIn;
    // The same values on wavelengths shifted by 1 nm describe (x - 401)² / 100, which gives 16 /
    // 100 = 0.16 at 405 nm.
    for (auto& w : shifted) w += 1.0f;
    ASSERT_EQ(Interpolate2(shifted.data(), valIn.data(), 11, wlOut.data(), second.data(), 10), 1);
    EXPECT_NE(second, poly);
    EXPECT_NEAR(second[0], 0.16f, 1e-4);

    // the same inputs after a switch of method give the linear result, not the cached one
    ASSERT_EQ(Interpolate2(wlIn.data(), valIn.data(), 11, wlOut.data(), poly.data(), 10), 1);
    // The test expects setting method 5 to report 1, and setting 0 to report 0.
    EXPECT_EQ(InterpolationMethod(5), 1);
    ASSERT_EQ(Interpolate2(wlIn.data(), valIn.data(), 11, wlOut.data(), lin.data(), 10), 1);
    // The linear result must match a direct LinearInterpolation bit for bit.
    LinearInterpolation(wlIn.data(), valIn.data(), 11, wlOut.data(), ref.data(), 10);
    EXPECT_EQ(lin, ref);
    EXPECT_NE(lin, poly);
    EXPECT_EQ(InterpolationMethod(0), 0);
}

TEST_F(Interp2, AnyFailedPointFailsTheCallAlsoOnAHit) {
    // two equal wavelengths near the start; the last output point interpolates fine
    std::vector<float> wlIn = {400, 401, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411, 412};
    std::vector<float> valIn(wlIn.size());
    for (size_t i = 0; i < wlIn.size(); ++i) valIn[i] = wlIn[i] - 390;
    const std::vector<float> wlOut = {400.5f, 405.5f, 409.5f, 411.5f};
    // NaN never compares equal, so any output the call leaves unwritten fails its check.
    const float sentinel = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> out(4, sentinel);
    const int n = static_cast<int>(wlIn.size());
    EXPECT_EQ(Interpolate2(wlIn.data(), valIn.data(), n, wlOut.data(), out.data(), 4), 0);
    EXPECT_EQ(out[0], valIn[0]) << "the failed point takes its nearest input value";
    EXPECT_NEAR(out[3], 21.5f, 1e-4);
    std::vector<float> hit(4, sentinel);
    // The stored result keeps the failure: the repeated call must return 0 again, not 1.
    EXPECT_EQ(Interpolate2(wlIn.data(), valIn.data(), n, wlOut.data(), hit.data(), 4), 0);
    EXPECT_EQ(hit[0], out[0]);
    EXPECT_EQ(hit[3], out[3]);
}

// Callers on several threads, alternating between two inputs so that a call is
// stored, hit and replaced over and over, each get what one caller gets.
TEST_F(Interp2, ConcurrentCallersGetTheirOwnResults) {
    // The two inputs differ in a 0.1 nm offset and in the sine's period. Each one's expected
    // output is computed on this thread before any worker starts.
    constexpr int kThreads = 6, kIn = 200, kOut = 300;
    const auto wlOut = grid(401.5f, 3.1f, kOut);
    std::vector<std::vector<float>> wl, values, expected;
    for (int k = 0; k < 2; ++k) {
        wl.push_back(grid(400.0f + 0.1f * static_cast<float>(k), 5.0f, kIn));
        values.push_back(sample(wl.back(), [k](double x) { return std::sin(x / (20.0 + k)) + 2.0; }));
        expected.emplace_back(wlOut.size());
        ASSERT_EQ(Interpolate2(wl[k].data(), values[k].data(), kIn, wlOut.data(), expected[k].data(), kOut), 1);
    }
    std::atomic<int> ready{0};
    // Each thread increments only its own element, so the counts need no lock.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<float> out(wlOut.size());
            // Each thread counts itself in and spins until all six have done so, so their calls
            // overlap.
            for (++ready; ready < kThreads;) std::this_thread::yield();
            for (int round = 0; round < 1000; ++round) {
                // k changes every third round and is offset by the thread number, so at any moment
                // threads are asking for both inputs.
                const int k = (t + round / 3) % 2;
                if (Interpolate2(wl[k].data(), values[k].data(), kIn, wlOut.data(), out.data(), kOut) != 1 ||
                    out != expected[k])
                    ++wrong[t];
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(LinearInterpolation, LinesEndsAndUnorderedInput) {
    const std::vector<float> wl = {400, 410, 420, 430};
    const std::vector<float> v = {1, 3, 3, 7};
    // Below 400 and above 430 the end values are held. 405 is halfway from 1 to 3, giving 2; 425
    // is halfway from 3 to 7, giving 5. Points between 410 and 420 stay at 3 because both ends of
    // that segment are 3.
    struct {
        float w, expected;
    } cases[] = {{405, 2}, {399, 1}, {400, 1}, {410.00005f, 3}, {425, 5}, {430, 7}, {431, 7}, {419.99999f, 3}};
    for (const auto& c : cases) {
        float out = 0;
        ASSERT_EQ(LinearInterpolation(wl.data(), v.data(), 4, &c.w, &out, 1), 1);
        EXPECT_FLOAT_EQ(out, c.expected) << c.w;
    }
    // no pair brackets 405 when the inner wavelengths are not numbers: the last value
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> holes = {400, nan, nan, 430};
    float out = 0, w = 405;
    ASSERT_EQ(LinearInterpolation(holes.data(), v.data(), 4, &w, &out, 1), 1);
    EXPECT_EQ(out, 7);
    // Zero input points are refused with -1.
    EXPECT_EQ(LinearInterpolation(wl.data(), v.data(), 0, &w, &out, 1), -1);
}

}  // namespace
