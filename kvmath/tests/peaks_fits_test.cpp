/*
 * Tests peak finding, line widths, edge and slit counting, the CPeakWavelength estimators,
 * CPolyFit and the free fitting functions on small hand-built data whose answers can be worked by
 * hand. Uniform grids come as typ_wlinfo {start, end, step}, so sample i sits at start + i * step.
 * Failures are checked through negative return codes, mostly in tables that pair each input with
 * its expected code. The gaussian helper samples an exact profile, so the fitted centre, sigma and
 * amplitude can be compared with known values.
 */
#include "kvmath/peaks.h"
#include "kvmath/polyfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Peaks, FirstMaximumAndInterpolatedPeak) {
    // Covers 400 to 404 nm in steps of 1, five samples, matching each five-value array below.
    const typ_wlinfo r{400, 404, 1};
    const float flat[] = {1, 5, 5, 5, 1}, round[] = {1, 3, 4, 3, 1}, first[] = {9, 3, 4, 3, 1},
                last[] = {1, 3, 4, 3, 9}, skew[] = {1, 2, 4, 3.5f, 1};
    // flat holds three equal maxima; the first, at index 1, gives 401.
    EXPECT_EQ(GetPeakWavelength(flat, &r), 401.0f);
    int at = -1;
    const float wl[] = {400, 401, 402, 403, 404};
    // This variant takes explicit wavelengths and also reports the index of the maximum through
    // at.
    EXPECT_EQ(GetPeakWavelength2(wl, round, 5, &at), 402.0f);
    EXPECT_EQ(at, 2);
    // Unlike the first-maximum search, the interpolated estimate puts the plateau's peak at its
    // middle sample, 402.
    EXPECT_EQ(GetInterpolatedPeakWavelength(flat, &r), 402.0f);
    EXPECT_NEAR(GetInterpolatedPeakWavelength(round, &r), 402.0f, 1e-3);
    // With the maximum at the first or last sample there is no neighbour on one side, and that
    // sample's own wavelength is returned.
    EXPECT_EQ(GetInterpolatedPeakWavelength(first, &r), 400.0f);
    EXPECT_EQ(GetInterpolatedPeakWavelength(last, &r), 404.0f);
    // the vertex of the parabola through (401, 2), (402, 4), (403, 3.5): 402.3
    EXPECT_NEAR(GetInterpolatedPeakWavelength(skew, &r), 402.3f, 1e-3);

    // The half-way point 402.5 maps to the lower index, 2.
    EXPECT_EQ(WLArrayPosition(&r, 402.5f), 2);
    EXPECT_EQ(WLArrayPosition(&r, 399.0f), -1);
    EXPECT_EQ(WLArrayPosition(&r, 404.5f), -1);
    // The value 3 lies between end and start, yet a grid whose start exceeds its end still yields
    // -1.
    const typ_wlinfo bad{5, 1, 1};
    EXPECT_EQ(WLArrayPosition(&bad, 3.0f), -1);
}

TEST(LineWidth, CrossingsAndTheirFailures) {
    const std::vector<float> tri = {0, 0, 0, 2, 4, 6, 8, 6, 4, 2, 0, 0};
    float level = -1, left = -1, right = -1;
    // The 50 % level of the peak 8 is 4, and tri reaches 4 exactly at indices 4 and 8, so the
    // crossings are returned as sample positions.
    ASSERT_EQ(LineWidthCalc(tri.data(), 12, 50, &level, &left, &right), 1);
    EXPECT_EQ(level, 4.0f);
    EXPECT_EQ(left, 4.0f);
    EXPECT_EQ(right, 8.0f);
    ASSERT_EQ(FWHM(tri.data(), 12, &level, &left, &right), 1);
    // FWHM takes no percent argument; its width is 8 − 4 = 4 samples.
    EXPECT_EQ(right - left, 4.0f);
    ASSERT_EQ(OLDFWHM(tri.data(), 12, &level, &left, &right), 1);
    EXPECT_EQ(left, 4.0f);
    EXPECT_EQ(right, 8.0f) << "the extrapolated crossing of a straight flank is the same";

    const std::vector<float> early = {0, 0, 9, 4, 3, 2, 1, 0, 0, 0, 0, 0};
    const std::vector<float> late = {0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 9, 0};
    const std::vector<float> noLeft = {5, 5, 5, 6, 8, 6, 4, 2, 0, 0, 0, 0};
    const std::vector<float> edgeRight = {0, 0, 0, 2, 4, 6, 8, 7, 6, 5, 4.5f, 3};
    // code is LineWidthCalc's expected result and oldCode is OLDFWHM's. OLDFWHM has no percent
    // argument, so the 95 % and 5 % rows still succeed for it at half maximum. edgeRight crosses 4
    // between its last two samples, which LineWidthCalc accepts and OLDFWHM rejects with -5.
    const struct {
        const char* what;
        std::vector<float> v;
        float percent;
        int code;
        int oldCode;
    } cases[] = {
        {"short", std::vector<float>(9, 1.0f), 50, -1, -1},
        {"maximum at 2", early, 50, -2, -2},
        {"maximum at n - 2", late, 50, -3, -3},
        {"percent 95", tri, 95, -6, 1},
        {"percent 5", tri, 5, -6, 1},
        {"no left crossing", noLeft, 50, -6, -4},
        {"right crossing at the last point", edgeRight, 50, 1, -5},
        {"no right crossing", {0, 0, 0, 2, 4, 6, 8, 7, 6, 5, 4.5f, 4.2f}, 50, -6, -5},
    };
    for (const auto& c : cases) {
        // Both crossings start at -1, so a failing call shows whether it reset them.
        left = right = -1;
        EXPECT_EQ(LineWidthCalc(c.v.data(), static_cast<int>(c.v.size()), c.percent, &level, &left, &right), c.code)
            << c.what;
        // Every failing LineWidthCalc call must leave both crossings at 0.
        if (c.code != 1) {
            EXPECT_EQ(left, 0.0f) << c.what;
            EXPECT_EQ(right, 0.0f) << c.what;
        }
        EXPECT_EQ(OLDFWHM(c.v.data(), static_cast<int>(c.v.size()), &level, &left, &right), c.oldCode) << c.what;
    }
}

TEST(EdgeOrSlit, CountsSteepRuns) {
    const float edge[] = {0, 0, 0, 10, 10, 10}, slit[] = {0, 0, 10, 10, 0, 0};
    int t = -1;
    // edge has a single steep rise, counted as 1; slit rises and falls again, counted as 2.
    ASSERT_EQ(EdgeOrSlit(edge, 6, &t), 1);
    EXPECT_EQ(t, 1);
    ASSERT_EQ(EdgeOrSlit(slit, 6, &t), 1);
    EXPECT_EQ(t, 2);
    // Limited to four samples, 0 0 0 10, the call returns 0 even though the step is still inside
    // them.
    EXPECT_EQ(EdgeOrSlit(edge, 4, &t), 0);
}

// Samples a · exp(−(x − mu)² / (2 s²)) at every wavelength in wl.
std::vector<double> gaussian(const std::vector<double>& wl, double a, double mu, double s) {
    std::vector<double> v;
    for (double x : wl) v.push_back(a * std::exp(-(x - mu) * (x - mu) / (2 * s * s)));
    return v;
}

TEST(PeakWavelengthClass, EstimatorsAndTheirCodes) {
    CPeakWavelength p;
    double w, v;
    // Four points are too few (-1), unequal lengths give -2 either way round, and of the two 7s
    // the first, at wavelength 2, wins.
    EXPECT_EQ(p.Maximum({1, 2, 3, 4}, {1, 2, 3, 4}, w, v), -1);
    EXPECT_EQ(p.Maximum({1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}, w, v), -2);
    EXPECT_EQ(p.Maximum({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5}, w, v), -2);
    EXPECT_EQ(p.Maximum({1, 2, 3, 4, 5}, {1, 7, 3, 7, 5}, w, v), 1);
    EXPECT_EQ(w, 2.0);

    std::vector<double> wl;
    // 41 samples from 500 to 520 nm in 0.5 nm steps; the centre 510.2 falls between samples.
    for (int i = 0; i < 41; ++i) wl.push_back(500 + 0.5 * i);
    const auto g = gaussian(wl, 3.0, 510.2, 2.0);
    double maxValue, amplitude, centre, sigma, width, residual, parabolaPeak;
    ASSERT_EQ(p.Gaussian(wl, g, maxValue, amplitude, centre, sigma, width, residual, parabolaPeak), 1);
    EXPECT_NEAR(centre, 510.2, 1e-6);
    EXPECT_NEAR(sigma, 2.0, 1e-6);
    EXPECT_NEAR(amplitude, 3.0, 1e-6);
    // width is the full width at half maximum, 2√(2 ln 2) · sigma ≈ 2.35482 · 2 = 4.70964.
    EXPECT_NEAR(width, 2.35482 * 2.0, 1e-5);
    EXPECT_LT(residual, 1e-6);
    EXPECT_NEAR(parabolaPeak, 510.2, 0.2);

    double c = 0;
    ASSERT_EQ(p.Centroid(wl, g, c), 1);
    // The centroid is held only to 0.3 and the polynomial fit to 0.05.
    EXPECT_NEAR(c, 510.2, 0.3);
    ASSERT_EQ(p.PolyFit(wl, g, c), 1);
    EXPECT_NEAR(c, 510.2, 0.05);
    std::vector<double> atEnd = g;
    atEnd.back() = 10;  // maximum at the last point: no right neighbour to fit
    // PolyFit still returns 1 here and reports a centre of 0.0 instead of an error code.
    ASSERT_EQ(p.PolyFit(wl, atEnd, c), 1);
    EXPECT_EQ(c, 0.0);

    // Gaussian's failures, each in its order
    const std::vector<double> w9 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Half of the maximum 9 is 4.5. In "no half point below" the left side only falls to 6; in
    // "half point only at 0" the only value under 4.5 on the left is index 0, which is still -12.
    // On the right, 5 never reaches 4.5, giving -13, and a zero sample, which has no logarithm,
    // gives -14.
    const struct {
        const char* what;
        std::vector<double> v;
        int code;
    } cases[] = {
        {"maximum at 1", {1, 9, 8, 7, 6, 5, 4, 3, 2}, -10},
        {"maximum at n - 2", {1, 2, 3, 4, 5, 6, 7, 9, 8}, -11},
        {"no half point below", {6, 7, 8, 9, 8, 4, 3, 2, 1}, -12},
        {"half point only at 0", {1, 7, 8, 9, 8, 4, 3, 2, 1}, -12},
        {"no half point above", {1, 2, 3, 9, 8, 7, 6, 5, 5}, -13},
        {"a zero inside", {1, 2, 0, 9, 8, 4, 3, 2, 1}, -14},
    };
    for (const auto& t : cases)
        EXPECT_EQ(p.Gaussian(w9, t.v, maxValue, amplitude, centre, sigma, width, residual, parabolaPeak), t.code)
            << t.what;
    // two horns over a trough just above half: the logarithm opens upwards, no Gaussian
    const std::vector<double> w11 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The maxima of 9 sit at indices 2 and 8, not 1 or n − 2, and the 4.49 samples at indices 1
    // and 9 are the first below half on each side, so only the shape of the trough can fail.
    EXPECT_EQ(p.Gaussian(w11, {1, 4.49, 9, 4.5, 4.5, 4.5, 4.5, 4.5, 9, 4.49, 1}, maxValue, amplitude, centre, sigma,
                         width, residual, parabolaPeak),
              -15);
}

TEST(PolyFit, CoefficientsValuesAndDerivatives) {
    CPolyFit fit;
    const float x[] = {-1, 2, 3}, y[] = {2, 17, 34};  // 1 + 2x + 3x² passes (−1, 2)
    float yCopy[] = {2, 17, 34};
    float cof[3];
    // Three points fix a degree-2 polynomial exactly; cof[k] is the coefficient of x^k, and 1 +
    // 2·3 + 3·9 = 34 checks the last point.
    ASSERT_EQ(fit.PolynomialCof(x, yCopy, 2, cof), 1);
    EXPECT_NEAR(cof[0], 1, 1e-5);
    EXPECT_NEAR(cof[1], 2, 1e-5);
    EXPECT_NEAR(cof[2], 3, 1e-5);
    EXPECT_EQ(std::vector<float>(yCopy, yCopy + 3), std::vector<float>(y, y + 3)) << "the caller's y stay as they were";
    ASSERT_EQ(PolCof(x, y, 2, cof), 1);
    EXPECT_NEAR(cof[2], 3, 1e-5);
    const float same[] = {2, 2, 3};
    // Two equal x values make the system singular, which gives 0.
    EXPECT_EQ(fit.PolynomialCof(same, y, 2, cof), 0);

    const float c[] = {1, 1, 1};
    float pd[3], v;
    // For 1 + x + x² at x = 2, pd holds the value 7, the first derivative 1 + 2x = 5 and the
    // second derivative 2.
    ASSERT_EQ(fit.ddpoly(c, 2, 2.0f, pd, 2), 1);
    EXPECT_EQ(std::vector<float>(pd, pd + 3), (std::vector<float>{7, 5, 2}));
    // Two derivatives of a degree-1 polynomial are refused with 0.
    EXPECT_EQ(fit.ddpoly(c, 1, 2.0f, pd, 2), 0);
    // PolyVal takes the degree (2), while PolynomialValue takes the coefficient count (3); both
    // give 1 + 2 + 4 = 7.
    ASSERT_EQ(fit.PolyVal(c, 2, 2.0f, &v), 1);
    EXPECT_EQ(v, 7.0f);
    ASSERT_EQ(PolynomialValue(c, 3, 2.0f, &v), 1);
    EXPECT_EQ(v, 7.0f);
    EXPECT_EQ(PolynomialValue(c, 0, 2.0f, &v), 0);
    // Counts of 0 and 21 are both rejected, as is a null coefficient array.
    EXPECT_EQ(PolynomialValue(c, 21, 2.0f, &v), 0);
    EXPECT_EQ(PolynomialValue(nullptr, 3, 2.0f, &v), 0);

    double q[3];
    // q[k] multiplies x^k: 1 + 2 + 3 = 6 at x = 1 and 1 + 4 + 12 = 17 at x = 2.
    ASSERT_EQ(fit.PolyFit2ndOrder({0, 1, 2}, {1, 6, 17}, q), 1);
    EXPECT_NEAR(q[0], 1, 1e-9);
    EXPECT_NEAR(q[1], 2, 1e-9);
    EXPECT_NEAR(q[2], 3, 1e-9);
    // Identical x give -3, fewer than three points -1, unequal lengths -2.
    EXPECT_EQ(fit.PolyFit2ndOrder({1, 1, 1}, {1, 2, 3}, q), -3);
    EXPECT_EQ(fit.PolyFit2ndOrder({1, 2}, {1, 2}, q), -1);
    EXPECT_EQ(fit.PolyFit2ndOrder({1, 2, 3}, {1, 2, 3, 4}, q), -2);
}

TEST(Fits, LinesAndRegression) {
    const float x[] = {1, 2, 3, 4}, y[] = {3, 5, 7, 9};
    float b = 0, m = 0;
    // The fitted line is y = b + m x: 3, 5, 7, 9 gives m = 2 and b = 1.
    ASSERT_EQ(fitLinear(x, y, 4, &b, &m), 1);
    EXPECT_FLOAT_EQ(m, 2.0f);
    EXPECT_FLOAT_EQ(b, 1.0f);
    const float same[] = {2, 2, 2, 2};
    // Equal x values give -2; fewer than two points give -1.
    EXPECT_EQ(fitLinear(same, y, 4, &b, &m), -2);
    EXPECT_EQ(fitLinear(x, y, 1, &b, &m), -1);
    EXPECT_EQ(fitLinear(x, y, 0, &b, &m), -1);

    float slope = 0, intercept = 0;
    // The arguments are x1, x2, y1, y2, so the points are (1, 2) and (3, 6): slope 4 / 2 = 2 and
    // intercept 0.
    ASSERT_EQ(LineEquationCalc(1, 3, 2, 6, &slope, &intercept), 1);
    EXPECT_EQ(slope, 2.0f);
    EXPECT_EQ(intercept, 0.0f);
    EXPECT_EQ(LineEquation(slope, intercept, 3), 6.0f);
    // x1 = x2 = 1 describes a vertical line, which returns 0.
    EXPECT_EQ(LineEquationCalc(1, 1, 2, 6, &slope, &intercept), 0);

    const float px[] = {0, 1, 2, 3, 4, 5}, py[] = {1, 0.5f, 3, 11.5f, 27, 50.5f};
    float coef[26];
    int degree = -1;
    std::vector<float> qy;
    // qy follows the exact cubic 1 − x + 0.5x² + 0.25x³, so degree 3 on six points recovers its
    // ascending coefficients.
    for (float xv : px) qy.push_back(1 - xv + 0.5f * xv * xv + 0.25f * xv * xv * xv);
    ASSERT_EQ(RegressionPolyFit(px, qy.data(), 6, 3, coef, &degree), 1);
    EXPECT_EQ(degree, 3);
    EXPECT_NEAR(coef[0], 1, 1e-4);
    EXPECT_NEAR(coef[1], -1, 1e-4);
    EXPECT_NEAR(coef[2], 0.5, 1e-4);
    EXPECT_NEAR(coef[3], 0.25, 1e-4);
    float yv = 0;
    // At x = 2, 1 − 2 + 0.5·4 + 0.25·8 = 3; the value is returned, and also written through the
    // pointer when one is given.
    EXPECT_NEAR(RegressionGetY(coef, 3, 2.0f, &yv), 1 - 2 + 2 + 2, 1e-4);
    EXPECT_EQ(yv, RegressionGetY(coef, 3, 2.0f, nullptr));
    // Only three points are passed, so the requested degree 3 drops to 2 and the used degree is
    // reported.
    ASSERT_EQ(RegressionPolyFit(px, py, 3, 3, coef, &degree), 1);
    EXPECT_EQ(degree, 2) << "three points fit degree 2";
    const float flatX[] = {2, 2, 2, 2};
    // Constant x gives -2 and reports degree 0; zero points give -1.
    EXPECT_EQ(RegressionPolyFit(flatX, y, 4, 2, coef, &degree), -2);
    EXPECT_EQ(degree, 0);
    EXPECT_EQ(RegressionPolyFit(px, py, 0, 2, coef, &degree), -1);

    // wavelength calibration inverse: line and parabola
    const float line[] = {300, 0.5f, 0};
    float xo = -1;
    // The second argument counts coefficients: 300 + 0.5x = 400 gives x = (400 − 300) / 0.5 = 200,
    // also written to xo.
    EXPECT_FLOAT_EQ(RegressionGetXWLCal(line, 2, 400, &xo), 200.0f);
    EXPECT_FLOAT_EQ(xo, 200.0f);
    const float para[] = {300, 0.5f, 1e-4f};
    const float got = RegressionGetXWLCal(para, 3, 400, &xo);
    // The parabola's result is checked by substituting it back, not against a fixed value.
    EXPECT_NEAR(para[0] + para[1] * got + para[2] * got * got, 400, 1e-2);
    // Coefficient counts of 0 and 1 return 0.
    EXPECT_EQ(RegressionGetXWLCal(para, 0, 400, &xo), 0.0f);
    EXPECT_EQ(RegressionGetXWLCal(para, 1, 400, &xo), 0.0f);
    const float noRoot[] = {500, 0, 1e-4f};
    // 500 + 1e-4 x² = 400 would need a negative x², so there is no real root and the result is 0.
    EXPECT_EQ(RegressionGetXWLCal(noRoot, 3, 400, &xo), 0.0f);
}

}  // namespace
