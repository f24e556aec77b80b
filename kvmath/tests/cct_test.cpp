/*
 * Tests the correlated colour temperature search, the blackbody spectral functions, the finely
 * interpolated CIE 1931 locus, dominant wavelength and purity. The Planckian table is indexed by
 * mired (1e6 / T), each row holding u, v and an isotemperature slope t; CCTCalculate searches it
 * for a CIE 1960 uv sample and fills a CctResult with temperature, mired and signed distance from
 * the locus. Failures return negative codes and reset the output record. The second anonymous
 * namespace checks blackbody chromaticity against that same search.
 */
#include "kvmath/cct.h"
#include "kvmath/chromaticity.h"

#include "colorimetry/locus.h"
#include "colorimetry/planck_tables.h"
#include "exports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Relative error of a against b; b must not be 0. It lets one tolerance cover columns whose values
// range from about 0.2 to over 100 in magnitude.
double relative(double a, double b) { return std::fabs(a / b - 1.0); }

// Row m holds the values at m mired, that is 1e6 / m kelvin, so row 100 is 10000 K and row 800 is
// 1250 K. Row 0 must match its short values exactly, unlike the tolerances on the other rows.
TEST(PlanckTables, ReproduceThePublishedRows) {
    const auto& p = kvmath::cct::planck();
    struct {
        int m;
        double u, v, t, tTolerance;
    } rows[] = {
        // u and v to six significant digits; t is formed from the derivative of
        // Planck's law and meets the published slopes to the relative error given.
        {1, 0.18012013, 0.26374984, -0.24440617, 2e-4},   {100, 0.19031876, 0.29326472, -0.47887635, 1e-6},
        {400, 0.27217710, 0.35406771, -4.36329994, 1e-6}, {600, 0.33723909, 0.36051324, -116.44678622, 1e-4},
        {700, 0.36795411, 0.36002010, 27.09539666, 3e-5}, {800, 0.39677405, 0.35855064, 15.87895967, 1e-6},
    };
    // The slope t changes sign between rows 600 (-116.4) and 700 (+27.1), where the isotemperature
    // lines pass the vertical, so the tolerances there are looser.
    for (const auto& r : rows) {
        EXPECT_LT(relative(p.u[r.m], r.u), 5e-7) << r.m;
        EXPECT_LT(relative(p.v[r.m], r.v), 5e-7) << r.m;
        EXPECT_LT(relative(p.t[r.m], r.t), r.tTolerance) << r.m;
        EXPECT_EQ(p.mired[r.m], r.m);
    }
    EXPECT_EQ(p.u[0], 0.18006);
    EXPECT_EQ(p.v[0], 0.26352);
    EXPECT_EQ(p.t[0], -0.24341);
}

TEST(Cct, IlluminantsAAndD65) {
    CctResult r{};
    const float a[2] = {0.25597f, 0.34953f};
    ASSERT_EQ(CCTCalculate(a, &r), 1);
    EXPECT_NEAR(r.cct, 2855.5f, 1.0f);
    EXPECT_NEAR(r.signedDistance, 3e-6f, 3e-6f);
    const float d65[2] = {0.19783f, 0.31222f};
    ASSERT_EQ(CCTCalculate(d65, &r), 1);
    EXPECT_NEAR(r.cct, 6504.0f, 2.0f);
    EXPECT_NEAR(r.mired, 153.76f, 0.05f);
    EXPECT_NEAR(r.signedDistance, 0.0032f, 0.0001f);
    EXPECT_NEAR(r.distanceUnits, r.signedDistance / 0.000353f, 1e-3f);
    EXPECT_NEAR(1e6f / r.cct, r.mired, 1e-3f);
}

TEST(Cct, PlanckianPointsGiveTheirOwnTemperatureDownTo1300K) {
    // Below about 1600 K the isotemperature lines have passed the vertical; the
    // search must still stop at the sample's own line, not where the slopes flip.
    const auto& p = kvmath::cct::planck();
    // Each sample is copied from table row m itself, so the search must return that mired within
    // 0.05 and a distance of zero; rows 620 to 700 straddle the sign flip of t.
    for (int m : {100, 400, 600, 620, 650, 700, 780}) {
        const float uv[2] = {static_cast<float>(p.u[m]), static_cast<float>(p.v[m])};
        CctResult r{};
        ASSERT_EQ(CCTCalculate(uv, &r), 1) << m;
        EXPECT_NEAR(r.mired, m, 0.05) << m;
        EXPECT_NEAR(r.signedDistance, 0.0f, 1e-6f) << m;
    }
}

// Both samples share u = 0.22, one above and one below the locus, so signedDistance takes opposite
// signs; distanceUnits stays positive below the locus.
TEST(Cct, SideOfTheLocusAndFailures) {
    CctResult above{}, below{};
    const float up[2] = {0.22f, 0.34f}, down[2] = {0.22f, 0.31f};
    ASSERT_EQ(CCTCalculate(up, &above), 1);
    ASSERT_EQ(CCTCalculate(down, &below), 1);
    EXPECT_GT(above.signedDistance, 0.0f);
    EXPECT_LT(below.signedDistance, 0.0f);
    EXPECT_GT(below.distanceUnits, 0.0f);

    // A u just under the first table u (0.18006) or a v just under the first table v (0.26352)
    // fails with -1, and a sample beyond the red end fails with -5. Every failure overwrites the
    // preset 9s: cct and locusV become 0 and distanceUnits -1.
    struct {
        float u, v;
        int code;
    } cases[] = {{0.18005f, 0.3f, -1}, {0.2f, 0.26351f, -1}, {0.45f, 0.36f, -5}};
    for (const auto& c : cases) {
        CctResult r{9, 9, 9, 9, 9, 9};
        const float uv[2] = {c.u, c.v};
        EXPECT_EQ(CCTCalculate(uv, &r), c.code) << c.u << " " << c.v;
        EXPECT_EQ(r.cct, 0.0f);
        EXPECT_EQ(r.distanceUnits, -1.0f);
        EXPECT_EQ(r.locusV, 0.0f);
    }
}

// Wien at 5000 K gives about 579.4 nm, expressed in metres; temperatures of 0 and above 100000
// return -1. BlackBodyCurve works in micrometres, so 0.36 to 0.83 at 0.001 writes 471 points. Its
// codes are -1 for a reversed range, -2 for a zero step, -3 for a null buffer and -5 for zero
// temperature. A range of 0.3 to 10.3 returns -4, while 0.3 to 10.29 is accepted.
TEST(Blackbody, WienCurveAndBandExitance) {
    EXPECT_NEAR(WeinDisplacementLaw(5000), 5.794e-7f, 0.001e-7f);
    EXPECT_EQ(WeinDisplacementLaw(0), -1.0f);
    EXPECT_EQ(WeinDisplacementLaw(100001), -1.0f);

    std::vector<float> v(10001, -1.0f);
    ASSERT_EQ(BlackBodyCurve(3000, 0.36f, 0.83f, 0.001f, v.data()), 1);
    EXPECT_NE(v[470], -1.0f);
    EXPECT_EQ(v[471], -1.0f);  // 471 points
    // Planck at 1 um, 3000 K
    EXPECT_NEAR(v[0], 37418.32 / (std::pow(0.36, 5) * std::expm1(14387.86 / (0.36 * 3000))), 1e-3);
    struct {
        float t, start, end, step;
        int code;
    } bad[] = {{3000, 0.83f, 0.36f, 0.001f, -1}, {3000, 0.36f, 0.83f, 0, -2}, {0, 0.36f, 0.83f, 0.001f, -5},
               {3000, 0.3f, 10.3f, 0.001f, -4}, {3000, 0.3f, 10.29f, 0.001f, 1}};
    for (const auto& b : bad) EXPECT_EQ(BlackBodyCurve(b.t, b.start, b.end, b.step, v.data()), b.code) << b.end;
    EXPECT_EQ(BlackBodyCurve(3000, 0.36f, 0.83f, 0.001f, nullptr), -3);

    // The Stefan-Boltzmann constant per square centimetre: over 0.001 to 1000 um the band exitance
    // must reach sigma T^4 and its derivative 4 sigma T^3. A reversed band (2 to 1) gives 0.
    const float sigma = 5.6704e-12f;
    EXPECT_NEAR(WattFlux(3000, 0.001f, 1000) / (sigma * std::pow(3000.0f, 4)), 1.0f, 1e-3f);
    EXPECT_EQ(WattFlux(3000, 2, 1), 0.0f);
    EXPECT_NEAR(WattDerivative(3000, 0.001f, 1000) / (4 * sigma * std::pow(3000.0f, 3)), 1.0f, 1e-3f);
    EXPECT_EQ(WattDerivative(3000, 2, 1), 0.0f);
    // The derivative matches a difference quotient of the band exitance.
    const float dT = 1.0f;
    const float numeric = (WattFlux(3000 + dT, 0.4f, 0.7f) - WattFlux(3000 - dT, 0.4f, 0.7f)) / (2 * dT);
    EXPECT_NEAR(WattDerivative(3000, 0.4f, 0.7f) / numeric, 1.0f, 1e-3f);
}

// The fine locus runs from 360 to 700 nm at 0.1 nm, which is 3401 points, and every tenth point is
// the 1 nm chart value. Points in between continue the slope of the preceding interval: x[1605] is
// chart[160] plus half the step from 159 to 160. Neighbours may differ by less than 0.005 and must
// stay within 0.002 of the enclosing chart values.
TEST(FineLocus, WholeNanometresAreTheChartAndTheRestIsSmooth) {
    std::vector<float> x(3401), y(3401), w(3401), chartX(341), chartY(341);
    typ_wlinfo range{};
    ASSERT_EQ(GetCIE1931InterpolatedData(x.data(), y.data(), &range), 1);
    EXPECT_FLOAT_EQ(range.step, 0.1f);
    ASSERT_EQ(GetCIEUCSChartData(0, chartX.data(), chartY.data(), nullptr), 1);
    for (int k = 0; k <= 340; ++k) {
        EXPECT_EQ(x[10 * k], chartX[k]);
        EXPECT_EQ(y[10 * k], chartY[k]);
    }
    EXPECT_FLOAT_EQ(x[1], 0.17556f - 8.000434e-6f);
    EXPECT_FLOAT_EQ(x[10 * 160 + 5], chartX[160] + 5 * (chartX[160] - chartX[159]) / 10);
    for (int i = 0; i < 3400; ++i) {
        EXPECT_LT(std::fabs(y[i + 1] - y[i]), 0.005f) << i;  // no jumps between neighbours
        const int k = i / 10;
        EXPECT_GE(y[i], std::min(chartY[k], chartY[std::min(k + 1, 340)]) - 0.002f) << i;
        EXPECT_LE(y[i], std::max(chartY[k], chartY[std::min(k + 1, 340)]) + 0.002f) << i;
    }
    int count = 0;
    ASSERT_EQ(GetCIE1931InterpolatedData2(x.data(), y.data(), w.data(), &count), 1);
    EXPECT_EQ(count, 3401);
    EXPECT_FLOAT_EQ(w[3400], 700.0f);
}

// The function allocates all three arrays and hands them back through the pointers; the caller
// releases them with free. Index 15 is 360 + 15 x 0.1 = 361.5 nm.
TEST(FineLocus, DiagramInterpolatedAllocatesAndFillsTheRedEnd) {
    float *w = nullptr, *x = nullptr, *y = nullptr;
    typ_wlinfo range{};
    ASSERT_EQ(CIE1931DiagramInterpolated(&w, &x, &y, &range), 1);
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w[15], 361.5f);
    EXPECT_EQ(x[0], 0.17556f);
    EXPECT_NEAR(y[1], 0.00529f, 1e-5f);
    EXPECT_EQ(x[3400], 0.73469f);
    EXPECT_NEAR(y[3395], 0.26531f, 1e-4f);
    EXPECT_EQ(range.end, 700.0f);
    std::free(w), std::free(x), std::free(y);
}

// Chart index 160 is 520 nm, so the sample lies on the line from D65 to that point and must return
// 520 along with the locus point where the line meets the chart. For the magenta sample the line
// meets the purple boundary, and the complementary wavelength comes back negated, between -570 and
// -490.
TEST(DominantWavelength, TowardsTheLocusAndComplementary) {
    float x[341], y[341];
    GetCIEUCSChartData(0, x, y, nullptr);
    const float white[2] = {0.3127f, 0.329f};
    // A point two thirds of the way from D65 to the 520 nm locus point.
    float sample[2] = {white[0] + (x[160] - white[0]) * 0.66f, white[1] + (y[160] - white[1]) * 0.66f};
    float w2[2] = {white[0], white[1]};
    float locus[3] = {9, 9, 9}, wavelength = 0;
    ASSERT_EQ(DominantWavelength(sample, w2, locus, &wavelength), 1);
    EXPECT_NEAR(wavelength, 520.0f, 0.3f);
    EXPECT_NEAR(locus[0], x[160], 2e-4f);
    EXPECT_NEAR(locus[1], y[160], 2e-4f);
    EXPECT_EQ(locus[2], 0.0f);

    float magenta[2] = {0.35f, 0.15f};
    ASSERT_EQ(DominantWavelength(magenta, w2, locus, &wavelength), 1);
    EXPECT_LT(wavelength, -490.0f);
    EXPECT_GT(wavelength, -570.0f);

    // A sample straight above the white: both x move apart inside, not in the caller's arrays.
    float above[2] = {0.3127f, 0.5f};
    ASSERT_EQ(DominantWavelengthExtended(above, w2, locus, &wavelength), 1);
    EXPECT_EQ(above[0], 0.3127f);
    EXPECT_EQ(w2[0], 0.3127f);
    EXPECT_GT(wavelength, 540.0f);
    EXPECT_LT(wavelength, 575.0f);
}

// A sample outside the chart returns -1 and resets wavelength to 0, a sample below the purple line
// also returns -1, and a white outside the chart returns -2.
TEST(DominantWavelength, OffTheChart) {
    float white[2] = {0.3127f, 0.329f}, locus[3], wavelength = 5;
    float outside[2] = {0.9f, 0.1f}, belowPurple[2] = {0.5f, 0.1f};
    EXPECT_EQ(DominantWavelength2(outside, white, locus, &wavelength), -1);
    EXPECT_EQ(wavelength, 0.0f);
    EXPECT_EQ(DominantWavelength2(belowPurple, white, locus, &wavelength), -1);
    EXPECT_EQ(DominantWavelength2(white, outside, locus, &wavelength), -2);
}

TEST(Purity, ExcitationAndColorimetric) {
    // Half way from the white to the locus point along x and y
    PurityRecord r{0.5f, 0.3f, 0.7f, 0.2f, 0.3f, 0.1f, 0, 0};
    ASSERT_EQ(ExcitationColorimetricPurity(&r), 1);
    EXPECT_FLOAT_EQ(r.excitationPurity, 0.5f);
    EXPECT_FLOAT_EQ(r.colorimetricPurity, 0.5f * 0.7f / 0.5f);
    // Straight above the white: only the y ratio is defined.
    PurityRecord vertical{0.5f, 0.3f, 0.7f, 0.3f, 0.3f, 0.3f, 0, 0};
    ASSERT_EQ(ExcitationColorimetricPurity(&vertical), 1);
    EXPECT_FLOAT_EQ(vertical.excitationPurity, 0.5f);
    PurityRecord same{0.5f, 0.3f, 0.3f, 0.2f, 0.3f, 0.3f, 0, 7};
    EXPECT_EQ(ExcitationColorimetricPurity(&same), 0);
    EXPECT_EQ(same.colorimetricPurity, 0.0f);
}

TEST(Cct, Exported) {
    ExpectKvMathExports({"CCTCalculate", "WeinDisplacementLaw", "BlackBodyCurve", "WattFlux", "WattDerivative",
                         "DominantWavelength", "DominantWavelengthExtended", "DominantWavelength2",
                         "ExcitationColorimetricPurity", "GetCIE1931InterpolatedData", "GetCIE1931InterpolatedData2",
                         "CIE1931DiagramInterpolated"});
}

}  // namespace

namespace {

// Illuminant A is 2856 K, so BlackBodyToCIEUCS must give its xy, and uvp[1] is 1.5 times the 1960
// v. Passing uv back through CCTCalculate must return 2856 K within 1.5 K. With mode 1 the first
// output falls from 2000 K to 6500 K; with mode 0, 6500 K gives a first output of about 0.3135. A
// count of zero returns -99 and a negative temperature returns -1.
TEST(BlackbodyColour, PlanckianChromaticityAndLocus) {
    float XYZ[3], xyz[3], uv[2], uvp[2];
    ASSERT_EQ(BlackBodyToCIEUCS(2856, XYZ, xyz, uv, uvp), 1);
    EXPECT_NEAR(xyz[0], 0.4476f, 2e-4f);  // illuminant A
    EXPECT_NEAR(xyz[1], 0.4074f, 2e-4f);
    EXPECT_NEAR(uvp[1], uv[1] * 1.5f, 1e-6f);
    CctResult r{};
    ASSERT_EQ(CCTCalculate(uv, &r), 1);
    EXPECT_NEAR(r.cct, 2856.0f, 1.5f);  // the locus and the Planckian tables agree
    EXPECT_EQ(BlackBodyToCIEUCS(0, XYZ, xyz, uv, uvp), -1);

    const float t[3] = {2000, 4000, 6500};
    float a[3] = {}, b[3] = {};
    ASSERT_EQ(BlackBodyLocus(1, t, 3, a, b), 1);
    EXPECT_GT(a[0], a[2]);
    ASSERT_EQ(BlackBodyLocus(0, t, 3, a, b), 1);
    EXPECT_NEAR(a[2], 0.3135f, 5e-4f);
    EXPECT_EQ(BlackBodyLocus(0, t, 0, a, b), -99);
    const float bad[2] = {3000, -1};
    EXPECT_EQ(BlackBodyLocus(2, bad, 2, a, b), -1);
    ExpectKvMathExports({"BlackBodyToCIEUCS", "BlackBodyLocus"});
}

}  // namespace
