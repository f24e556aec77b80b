/*
 * Tests for CWavelengthPolynomial, which turns a pixel polynomial into wavelengths and checks
 * whether its coefficients are plausible, and for CResampler, which interpolates a spectrum onto
 * an evenly spaced grid. The polynomial writes into a caller's array set with SetOutput; the
 * resampler reads caller input arrays and fills caller output arrays. Return codes distinguish
 * missing arrays, bad ranges and bad settings.
 */
#include "prismel/wavelength_polynomial.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(WavelengthPolynomial, DefaultAndFallingPolynomialsAscend) {
    CWavelengthPolynomial p;
    // Compute returns -1 while no output array is set; a null output is refused with -3.
    EXPECT_EQ(p.Compute(), -1);
    std::vector<double> w(256);
    EXPECT_EQ(p.SetOutput(nullptr), -3);
    ASSERT_EQ(p.SetOutput(w.data()), 0);
    ASSERT_EQ(p.Compute(), 0);
    // The default gives 300 + 3 * pixel for pixels 1 to 256: 303 at pixel 1, 1068 at pixel 256.
    EXPECT_EQ(w[0], 303.0);
    EXPECT_EQ(w[1], 306.0);
    EXPECT_EQ(w[255], 1068.0);
    double lo = 0, hi = 0;
    ASSERT_TRUE(p.GetWavelengthRange(&lo, &hi));
    EXPECT_EQ(lo, 303.0);
    EXPECT_EQ(hi, 1068.0);

    // A falling polynomial 1100 - 3 * pixel still fills the array ascending, so index 0 holds
    // pixel 256 (332) and index 255 holds pixel 1 (1097).
    p.SetCoefficients(1100, -3, 0, 0);
    ASSERT_EQ(p.Compute(), 0);
    EXPECT_EQ(w[0], 332.0);    // pixel 256
    EXPECT_EQ(w[255], 1097.0);  // pixel 1
    ASSERT_TRUE(p.GetWavelengthRange(&lo, &hi));
    EXPECT_EQ(lo, 332.0);
    EXPECT_EQ(hi, 1097.0);

    p.SetFirstPixel(0);
    const double c[5] = {0, 1, 0.5, 0, 0};
    p.SetCoefficients(c);
    p.SetPixelCount(3);
    ASSERT_EQ(p.Compute(), 0);
    EXPECT_EQ(w[0], 0.0);
    // With pixels from 0 and c = {0, 1, 0.5}, pixel 2 gives 2 + 0.5 * 2² = 4.
    EXPECT_EQ(w[2], 2.0 + 2.0);
    p.SetFirstPixel(2);
    // Starting at pixel 2 makes Compute fail with -2, and the range is then unavailable.
    EXPECT_EQ(p.Compute(), -2);
    EXPECT_FALSE(p.GetWavelengthRange(&lo, &hi));
}

TEST(WavelengthPolynomial, Plausibility) {
    CWavelengthPolynomial p;
    EXPECT_TRUE(p.IsValid());
    p.SetCoefficients(0, 1, 0, 0, 0);
    EXPECT_TRUE(p.IsValid());
    // Implausible cases: a start below 150, a slope of 0.009 or 20.1, a quadratic term of 1, a
    // negative fifth coefficient; a negative slope of -0.5 passes.
    p.SetCoefficients(149.9, 3, 0, 0);
    EXPECT_FALSE(p.IsValid());
    p.SetCoefficients(300, 0.009, 0, 0);
    EXPECT_FALSE(p.IsValid());
    p.SetCoefficients(300, 20.1, 0, 0);
    EXPECT_FALSE(p.IsValid());
    p.SetCoefficients(300, -0.5, 0, 0);
    EXPECT_TRUE(p.IsValid());
    p.SetCoefficients(300, 1, 1, 0);
    EXPECT_FALSE(p.IsValid());
    p.SetCoefficients(300, 1, 0, 0, -1);
    EXPECT_FALSE(p.IsValid());
    // Highest wavelength exactly 150: c0 = 151, c1 = -1, one pixel numbered 1.
    p.SetCoefficients(151, -1, 0, 0);
    p.SetPixelCount(1);
    EXPECT_FALSE(p.IsValid());
    p.SetCoefficients(151.5, -1, 0, 0);
    EXPECT_TRUE(p.IsValid());
    // The pixel count is kept between cases: 3000 + pixel over 600 pixels, and later 300 + 3 *
    // pixel over pixels 5..604, are both rejected.
    p.SetCoefficients(3000, 1, 0, 0);
    p.SetPixelCount(600);
    EXPECT_FALSE(p.IsValid());
    p.SetFirstPixel(5);
    p.SetCoefficients(300, 3, 0, 0);
    EXPECT_FALSE(p.IsValid());
}

TEST(Resampler, DefaultGridAndRanges) {
    CResampler r;
    // The default grid is 350..1000 at step 1, 651 points.
    EXPECT_EQ(r.UpdateCount(), 651);
    double s = 0, e = 0;
    r.GetRange(&s, &e);
    EXPECT_EQ(s, 350.0);
    EXPECT_EQ(e, 1000.0);
    EXPECT_EQ(r.GetStep(), 1.0);
    // A range that is no whole multiple of the step (300 / 0.7) gives -2; a reversed range or a
    // non-positive step gives -1.
    EXPECT_EQ(r.SetRange(400, 700, 0.7), -2);
    EXPECT_EQ(r.SetRange(400, 700, 0.5), 601);
    EXPECT_EQ(r.SetRange(700, 400, 0.5), -1);
    EXPECT_EQ(r.SetRange(400, 700, 0), -1);
    EXPECT_EQ(r.SetRange(400, 700, -1), -1);
    EXPECT_EQ(r.outCount, 601);  // failures leave the grid
    r.SetStep(2);
    // Snapping moves both ends inward to multiples of step 2: 352..998, so (998 - 352) / 2 + 1 =
    // 324 points.
    r.SetRangeSnapped(351.1, 999.9);
    r.GetRange(&s, &e);
    EXPECT_EQ(s, 352.0);
    EXPECT_EQ(e, 998.0);
    EXPECT_EQ(r.outCount, 324);
    r.SetStep(0);
    // A zero step fails the count without changing outCount.
    EXPECT_EQ(r.UpdateCount(), -1);
    EXPECT_EQ(r.outCount, 324);
    EXPECT_EQ(r.SetInput(nullptr, &s, 1), -1);
    EXPECT_EQ(r.SetOutput(&s, nullptr), -2);
}

TEST(Resampler, ReproducesLinesAndClips) {
    std::vector<double> x, y;
    // Input spaced 0.73 over 340..1010 with y = 2x, covering the whole default grid.
    for (double v = 340; v <= 1010; v += 0.73) {
        x.push_back(v);
        y.push_back(2 * v);
    }
    for (int order : {3, 2}) {
        CResampler r;
        r.SetOrder(order);
        ASSERT_EQ(r.SetInput(x.data(), y.data(), static_cast<int>(x.size())), 0);
        std::vector<double> xo(651), yo(651);
        ASSERT_EQ(r.SetOutput(xo.data(), yo.data()), 0);
        ASSERT_EQ(r.Resample(), 0);
        for (int i = 0; i < 651; ++i) {
            EXPECT_EQ(xo[i], 350.0 + i);
            // Interpolation of order 3 and order 2 reproduces a straight line to rounding error.
            EXPECT_NEAR(yo[i], 2 * xo[i], 1e-9) << order << " " << i;
        }
        // With a maximum of 1000, values up to grid point 500 (y = 1000) pass and every later one
        // is clipped to exactly 1000.
        r.SetMaxValue(1000);
        ASSERT_EQ(r.Resample(), 0);
        EXPECT_NEAR(yo[0], 700, 1e-9);
        EXPECT_NEAR(yo[150], 1000.0, 1e-9);
        EXPECT_EQ(yo[151], 1000.0);
        EXPECT_EQ(yo[650], 1000.0);
    }
}

// Lagrange through the points lo..hi of (x, y) at t.
double lagrange(const double* x, const double* y, int lo, int hi, double t) {
    // Sums each y[l] times the product over the other points of (t - x[k]) / (x[l] - x[k]), the
    // polynomial through those points.
    double sum = 0;
    for (int l = lo; l <= hi; ++l) {
        double term = y[l];
        for (int k = lo; k <= hi; ++k)
            if (k != l) term *= (t - x[k]) / (x[l] - x[k]);
        sum += term;
    }
    return sum;
}

TEST(Resampler, NearestPointIsChosenInWholeUnits) {
    // Spacing below one unit: both distances truncate to 0, so the upper point
    // is the centre of the window, not the nearer lower one.
    double x[] = {0, 0.4, 0.8, 1.2, 1.6, 2.0};
    double y[] = {0, 1, 0, 1, 0, 1};
    CResampler r;
    r.SetOrder(2);
    r.SetInput(x, y, 6);
    // A one-point grid at 0.5, so the single output shows which three points the order-2 window
    // used.
    r.SetRange(0.5, 0.5, 1);
    double xo[1], yo[1];
    r.SetOutput(xo, yo);
    ASSERT_EQ(r.Resample(), 0);
    EXPECT_DOUBLE_EQ(yo[0], lagrange(x, y, 1, 3, 0.5));
    EXPECT_NE(yo[0], lagrange(x, y, 0, 2, 0.5));

    // Wider spacing: the whole-unit distances decide.
    double xw[] = {0, 3, 6, 9, 12};
    double yw[] = {1, 5, 2, 7, 3};
    r.SetInput(xw, yw, 5);
    r.SetRange(4, 4, 1);
    ASSERT_EQ(r.Resample(), 0);
    EXPECT_DOUBLE_EQ(yo[0], lagrange(xw, yw, 0, 2, 4));  // |1| < |-2|: the point at 3
    r.SetRange(14, 14, 1);                              // past the end: the last point
    ASSERT_EQ(r.Resample(), 0);
    // Past the end the window shrinks to the last two points, 9 and 12.
    EXPECT_DOUBLE_EQ(yo[0], lagrange(xw, yw, 3, 4, 14));
}

TEST(Resampler, DegenerateInputs) {
    CResampler r;
    r.SetRange(0, 2, 1);
    double xo[3] = {9, 9, 9}, yo[3] = {9, 9, 9};
    // Without output arrays Resample fails; without input it still fills the abscissae and writes
    // zero values.
    EXPECT_EQ(r.Resample(), -1);  // no output arrays
    r.SetOutput(xo, yo);
    ASSERT_EQ(r.Resample(), 0);  // no input: zeros
    EXPECT_EQ(xo[2], 2.0);
    EXPECT_EQ(yo[0], 0.0);
    EXPECT_EQ(yo[2], 0.0);
    // Repeated abscissae divide by zero; a result that does not compare is clipped.
    double x[] = {1, 1, 1}, y[] = {1, 2, 3};
    r.SetInput(x, y, 3);
    r.SetMaxValue(5);
    ASSERT_EQ(r.Resample(), 0);
    EXPECT_EQ(yo[0], 5.0);
    // An unsupported method makes Resample fail with -1.
    r.method = 2;
    EXPECT_EQ(r.Resample(), -1);
}

}  // namespace
