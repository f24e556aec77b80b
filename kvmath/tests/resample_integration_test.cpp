/*
 * Checks the kvmath resampling, interpolation, integration, centroid, differentiation and
 * zero-padding routines against small synthetic spectra whose answers can be worked by hand. A
 * grid is given either as a typ_wlinfo {start, end, step} or as an explicit wavelength array built
 * by grid(). Each test checks the numbers and also the integer status codes returned on bad input.
 * Some routines rewrite the destination range they are handed, so the tests read that range back
 * after the call.
 */
#include "kvmath/integration.h"
#include "kvmath/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Each wavelength is computed from its index rather than by adding step repeatedly, so float
// rounding does not build up; grid(380, 5, 60) runs from 380 to 675.
std::vector<float> grid(float start, float step, int n) {
    std::vector<float> wl(n);
    for (int i = 0; i < n; ++i) wl[i] = start + static_cast<float>(i) * step;
    return wl;
}

TEST(Interpolate, CopiesOnCoincidingGridsAndInterpolatesBetween) {
    const typ_wlinfo src{400, 700, 1};
    std::vector<float> s(301);
    // The quadratic 0.5i + 0.001i² sits on a 1 nm grid from 400 to 700, so source index i is
    // wavelength 400 + i.
    for (int i = 0; i < 301; ++i) s[i] = 0.5f * static_cast<float>(i) + 0.001f * static_cast<float>(i * i);
    std::vector<float> d(201, -1.0f);
    const typ_wlinfo on{450, 650, 1};
    ASSERT_EQ(Interpolate(s.data(), &src, d.data(), &on), 1);
    // 450..650 at the same step lands exactly on source samples 50..250, so the copy must match
    // bit for bit.
    for (int k = 0; k < 201; ++k) ASSERT_EQ(d[k], s[50 + k]);
    const typ_wlinfo between{450.5f, 650.5f, 1};
    ASSERT_EQ(Interpolate(s.data(), &src, d.data(), &between), 1);
    for (int k = 0; k < 201; ++k) {
        // A 0.5 nm shift puts every target midway between two samples, at fractional index 50.5 +
        // k; the 1e-3 tolerance covers interpolation and rounding error.
        const double x = 50.5 + k;
        EXPECT_NEAR(d[k], 0.5 * x + 0.001 * x * x, 1e-3) << k;
    }
}

TEST(InterpolateVB, NewtonDifferencesAndTheRewrittenEnd) {
    const typ_wlinfo src{380, 780, 5};
    std::vector<float> s(81);
    // A cubic in the normalised variable t, so Newton differences up to third order should
    // reproduce it to within float error.
    auto cubic = [](double x) { double t = (x - 580) / 200; return 3 + t - 2 * t * t + t * t * t; };
    for (int i = 0; i < 81; ++i) s[i] = static_cast<float>(cubic(380 + 5 * i));
    // 381 + 1.5 × 265 = 778.5, the last grid point not beyond 778.6, so the call moves end to
    // 778.5 and fills 266 points.
    typ_wlinfo dst{381, 778.6f, 1.5f};  // 266 points, the end rewritten onto the grid
    std::vector<float> d(300);
    ASSERT_EQ(InterpolateVB(s.data(), &src, d.data(), &dst), 1);
    EXPECT_FLOAT_EQ(dst.end, 778.5f);
    for (int k = 0; k < 266; ++k) EXPECT_NEAR(d[k], cubic(381 + 1.5 * k), 3e-4) << k;

    // (400 − 380) / 5 = 4, so this destination coincides with source indices 4..24 and the values
    // are copied exactly.
    typ_wlinfo same{400, 500, 5};
    ASSERT_EQ(InterpolateVB(s.data(), &src, d.data(), &same), 1);
    EXPECT_EQ(d[0], s[4]);
    EXPECT_EQ(d[20], s[24]);

    // 61 points from 300 to 900, reaching 80 nm below and 120 nm above the 380..780 source.
    typ_wlinfo outside{300, 900, 10};  // far outside: finite values, nothing read beyond the source
    ASSERT_EQ(InterpolateVB(s.data(), &src, d.data(), &outside), 1);
    for (int k = 0; k < 61; ++k) EXPECT_TRUE(std::isfinite(d[k]));

    // A 5-point destination and a 4-point source are both refused with −1, while the 11-point
    // destination ok passes the destination check.
    typ_wlinfo five{400, 404, 1}, ok{400, 410, 1};
    const typ_wlinfo small{380, 395, 5};
    EXPECT_EQ(InterpolateVB(s.data(), &src, d.data(), &five), -1);
    EXPECT_EQ(InterpolateVB(s.data(), &small, d.data(), &ok), -1);
}

TEST(SpectralResample, BandAveragesAndTheRangedGrid) {
    // 1000 input samples at 0.5 nm, from 360 to 859.5.
    const auto wlIn = grid(360, 0.5f, 1000);
    std::vector<float> line(1000), flat(1000, 2.5f);
    for (int i = 0; i < 1000; ++i) line[i] = 0.25f * wlIn[i];
    // 60 output bands centred on 380..675 at a 5 nm spacing, all inside the input.
    const auto wlOut = grid(380, 5, 60);
    std::vector<float> out(60);
    // The first argument is a mode: 0 is accepted, and 1 is refused further down.
    ASSERT_EQ(KvMathSpectralResample(0, wlIn.data(), flat.data(), 1000, wlOut.data(), out.data(), 60), 1);
    for (float v : out) EXPECT_NEAR(v, 2.5f, 1e-5);
    ASSERT_EQ(KvMathSpectralResample(0, wlIn.data(), line.data(), 1000, wlOut.data(), out.data(), 60), 1);
    // each input sample weighs as the unit bin from it to the next, so the average
    // of a line sits half an input step below the band's centre
    for (int i = 0; i < 60; ++i) EXPECT_NEAR(out[i], 0.25 * (wlOut[i] - 0.25), 1e-3) << i;

    // a band narrower than one input step interpolates at its middle
    const auto fine = grid(400.1f, 0.1f, 10);
    // The target bands are 0.1 nm apart, narrower than the 0.5 nm input step; out[3] is centred on
    // 400.4.
    ASSERT_EQ(KvMathSpectralResample(0, wlIn.data(), line.data(), 1000, fine.data(), out.data(), 10), 1);
    EXPECT_NEAR(out[3], 0.25 * 400.4, 1e-3);
    // bands reaching outside the input average to 0
    const auto wide = grid(300, 100, 6);
    // The first band, centred on 300 with a 100 nm spacing, extends below the input start at 360.
    ASSERT_EQ(KvMathSpectralResample(0, wlIn.data(), flat.data(), 1000, wide.data(), out.data(), 6), 1);
    EXPECT_EQ(out[0], 0.0f);

    EXPECT_EQ(KvMathSpectralResample(1, wlIn.data(), flat.data(), 1000, wlOut.data(), out.data(), 60), -1);
    // Counts of 4 and 2049 are refused while 1000 is accepted, and a null value array is refused
    // as well.
    EXPECT_EQ(KvMathSpectralResample(0, wlIn.data(), flat.data(), 4, wlOut.data(), out.data(), 60), -1);
    EXPECT_EQ(KvMathSpectralResample(0, wlIn.data(), flat.data(), 2049, wlOut.data(), out.data(), 60), -1);
    EXPECT_EQ(KvMathSpectralResample(0, wlIn.data(), nullptr, 1000, wlOut.data(), out.data(), 60), -1);

    std::vector<float> g(200), v(200);
    int n = 0;
    ASSERT_EQ(KvMathSpectralResampleRangedInterval(0, wlIn.data(), flat.data(), 1000, g.data(), v.data(), 200, &n,
                                                   370, 928.5f, 5),
              1);
    // 370 + 5 × 112 = 930, so the generated grid ends at the first step at or past 928.5 and holds
    // 113 points.
    EXPECT_EQ(n, 113);
    EXPECT_EQ(g[112], 930.0f);
    // A capacity of 112 is one short of the 113 points required, which gives −2.
    EXPECT_EQ(KvMathSpectralResampleRangedInterval(0, wlIn.data(), flat.data(), 1000, g.data(), v.data(), 112, &n,
                                                   370, 928.5f, 5),
              -2);
    const struct {
        float start, end, step;
    } refused[] = {{0, 900, 5}, {500, 400, 5}, {370, 900, 0}};
    for (const auto& r : refused)
        EXPECT_EQ(KvMathSpectralResampleRangedInterval(0, wlIn.data(), flat.data(), 1000, g.data(), v.data(), 200,
                                                       &n, r.start, r.end, r.step),
                  -1)
            << r.start << " " << r.end << " " << r.step;
}

TEST(Integrals, RulesOnSmallSpectra) {
    const float v[] = {1, 2, 3, -4};
    float r = 0;
    ASSERT_EQ(Integrate(v, 4, 2.0f, &r), 1);
    // For {1, 2, 3, −4} at step 2, the trapezoid areas (1.5 + 2.5 − 0.5) × 2 give 7.
    EXPECT_FLOAT_EQ(r, (2 - 0.5f + 2) * 2);
    ASSERT_EQ(IntegrateKv(v, 4, 2.0f, &r), 1);
    EXPECT_FLOAT_EQ(r, 7.0f);
    EXPECT_EQ(Integrate(v, 1, 2.0f, &r), 0);
    EXPECT_EQ(Integrate(nullptr, 4, 2.0f, &r), 0);
    EXPECT_FLOAT_EQ(IntegrateKv_(v, 4, 2.0f, 0), 2 * (1.5f + 2.5f - 0.5f));
    // Mode 1 differs from mode 0 only in the last interval, counted as +0.5 instead of −0.5, which
    // gives 9.
    EXPECT_FLOAT_EQ(IntegrateKv_(v, 4, 2.0f, 1), 2 * (1.5f + 2.5f + 0.5f));
    EXPECT_EQ(IntegrateKv_(v, 1, 2.0f, 0), 0.0f);
    const typ_wlinfo range{400, 406, 2}, bad{400, 300, 2}, one{500, 500, 1};
    // 400..406 at step 2 covers the 4 values, and 4 = 2 × (1 + 2 + 3 − 4); the absolute version
    // gives 2 × 10 = 20.
    EXPECT_FLOAT_EQ(Integrate_CIE(v, &range), 4.0f);
    EXPECT_FLOAT_EQ(IntegrateAbsolute_CIE(v, &range), 20.0f);
    EXPECT_FLOAT_EQ(IntegrateFeathra(v, &range), 7.0f);
    // A range running backwards, a one-point range and a null array each produce 0.
    EXPECT_EQ(Integrate_CIE(v, &bad), 0.0f);
    EXPECT_EQ(IntegrateFeathra(v, &one), 0.0f);
    EXPECT_EQ(IntegrateAbsolute_CIE(nullptr, &range), 0.0f);
}

TEST(Centroids, ByIndexWavelengthAndHalfArea) {
    const float v[] = {0, 0, 1, 0, 0};
    const double dv[] = {0, 0, 1, 0, 0};
    const float wl[] = {400, 401, 402, 403, 404};
    EXPECT_EQ(Centroid(v, 5), 2.0f);
    EXPECT_EQ(dCentroid(dv, 5), 2.0);
    EXPECT_EQ(Centroid2(wl, v, 5), 402.0f);
    // The weights sum to zero, so there is no centroid and −1 comes back.
    const float zero[] = {1, -1, 0, 0, 0};
    EXPECT_EQ(Centroid(zero, 5), -1.0f);
    EXPECT_EQ(Centroid2(wl, zero, 5), -1.0f);

    const float ones[] = {1, 1, 1, 1, 1};
    int index = -5;
    // Half-area centroid: the fractional position where the cumulative area reaches half the
    // total, with index set to the nearest sample.
    EXPECT_EQ(CentroidFeathra(ones, 5, &index), 2.0f);
    EXPECT_EQ(index, 2);
    const float ramp[] = {0, 0, 0, 4};
    EXPECT_FLOAT_EQ(CentroidFeathra(ramp, 4, &index), 2.5f);
    EXPECT_EQ(index, 3) << "halfway between two samples: the upper one";
    const float none[] = {0, 0, 0};
    EXPECT_TRUE(std::isfinite(CentroidFeathra(none, 3, &index)));
    // A single point gives −2; an all-zero spectrum must still return a finite number.
    EXPECT_EQ(CentroidFeathra(ones, 1, &index), -2.0f);
}

TEST(DifferentiateAndPad, Examples) {
    float v[] = {1, 2, 4, 7, 11};
    ASSERT_EQ(Differentiate(v, 5), 1);
    // Done in place: the forward differences 1, 2, 3, 4 fill the first four slots, and the last
    // slot repeats 4.
    EXPECT_EQ(std::vector<float>(v, v + 5), (std::vector<float>{1, 2, 3, 4, 4}));
    EXPECT_EQ(Differentiate(v, 4), -1);

    std::vector<float> src(11);
    for (int i = 0; i < 11; ++i) src[i] = static_cast<float>(i + 1);
    const typ_wlinfo srcRange{400, 500, 10};
    // Step 0 in the destination range means the source step is taken over, and start is snapped
    // onto the source grid.
    typ_wlinfo dstRange{375, 520, 0};
    std::vector<float> dst(16, -1.0f);
    ASSERT_EQ(ZeroPadSpectralData(src.data(), &srcRange, dst.data(), &dstRange), 1);
    EXPECT_EQ(dstRange.start, 370.0f);
    EXPECT_EQ(dstRange.end, 520.0f);
    EXPECT_EQ(dstRange.step, 10.0f);
    EXPECT_EQ(dst[2], 0.0f);
    // (400 − 370) / 10 = 3, so source value 1 lands at index 3; indices 14 and 15 (510, 520) are
    // padding.
    EXPECT_EQ(dst[3], 1.0f);
    EXPECT_EQ(dst[13], 11.0f);
    EXPECT_EQ(dst[14], 0.0f);
    EXPECT_EQ(dst[15], 0.0f);

    typ_wlinfo inside{420, 520, 0};  // would start inside the source: a negative pad
    // A start inside the source would need a negative pad, which gives −2; a source with step 0
    // gives −1.
    EXPECT_EQ(ZeroPadSpectralData(src.data(), &srcRange, dst.data(), &inside), -2);
    const typ_wlinfo noStep{400, 500, 0};
    EXPECT_EQ(ZeroPadSpectralData(src.data(), &noStep, dst.data(), &dstRange), -1);
}

}  // namespace
