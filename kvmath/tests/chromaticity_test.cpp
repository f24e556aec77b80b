/*
 * Tests conversions between XYZ tristimulus values, CIE 1931 xy, CIE 1960 uv and CIE 1976 u'v',
 * the L*a*b* and L*u*v* spaces, CIE76 and CIEDE2000 colour differences, the stored spectrum-locus
 * charts, and the angle and coordinate helpers. Functions that fill arrays return 1 on success and
 * -1 on a zero denominator, while the scalar forms return 0 in that case. The last test requires
 * every function to be exported.
 */
#include "kvmath/chromaticity.h"

#include "exports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// With X = Y = Z = 5, x = y = 1/3. Here u' = 4X / (X + 15Y + 3Z) = 20/95 = 4/19 and v' = 9Y / 95 =
// 9/19, and the 1960 v is 6/19, which is two thirds of v'.
TEST(Chromaticity, EqualEnergyPoint) {
    const float XYZ[3] = {5, 5, 5};
    float xyz[3], uv[2], uv60[2];
    ASSERT_EQ(TristimulusXYZTOCIE1931xyz(XYZ, xyz), 1);
    EXPECT_FLOAT_EQ(xyz[0], 1.0f / 3);
    EXPECT_FLOAT_EQ(xyz[1], 1.0f / 3);
    ASSERT_EQ(TristimulusXYZToUCS1976uv(XYZ, uv), 1);
    EXPECT_FLOAT_EQ(uv[0], 4.0f / 19);
    EXPECT_FLOAT_EQ(uv[1], 9.0f / 19);
    ASSERT_EQ(TristimulusXYZToCIE1960uv(XYZ, uv60), 1);
    EXPECT_FLOAT_EQ(uv60[0], 4.0f / 19);
    EXPECT_FLOAT_EQ(uv60[1], 6.0f / 19);
    EXPECT_FLOAT_EQ(TRISTIMULUSXYZ_TO_UCS1976V(5, 5, 5), 9.0f / 19);
    EXPECT_FLOAT_EQ(TRISTIMULUSXYZ_TO_CIE1960V(5, 5, 5), 6.0f / 19);
    EXPECT_FLOAT_EQ(CIE1931XY_TO_UCS1976V(1.0f / 3, 1.0f / 3), 9.0f / 19);
    EXPECT_FLOAT_EQ(CIE1931XY_TO_UCS1960U(1.0f / 3, 1.0f / 3), 4.0f / 19);
}

// XYZ to u'v' to xy must land within 1e-6 of XYZ to xy directly, and xy to u'v' must return to the
// same u'v'. The third slot of the xy output is written as 0, not as z = 1 - x - y.
TEST(Chromaticity, RoundTripsBetweenSystems) {
    const float XYZ[3] = {41.24f, 21.26f, 1.93f};
    float xyz[3], uv[2], back[3] = {-1, -1, -1}, uvFromXy[2];
    ASSERT_EQ(TristimulusXYZTOCIE1931xyz(XYZ, xyz), 1);
    ASSERT_EQ(TristimulusXYZToUCS1976uv(XYZ, uv), 1);
    ASSERT_EQ(UCS1976uvToCIE1931xy(uv, back), 1);
    EXPECT_NEAR(back[0], xyz[0], 1e-6f);
    EXPECT_NEAR(back[1], xyz[1], 1e-6f);
    EXPECT_EQ(back[2], 0.0f);
    ASSERT_EQ(CIE1931xyToUCS1976uv(xyz, uvFromXy), 1);
    EXPECT_NEAR(uvFromXy[0], uv[0], 1e-6f);
    EXPECT_NEAR(uvFromXy[1], uv[1], 1e-6f);
    EXPECT_NEAR(UCS1976UV_TO_CIE1931X(uv[0], uv[1]), xyz[0], 1e-6f);
    EXPECT_NEAR(UCS1976UV_TO_CIE1931Y(uv[0], uv[1]), xyz[1], 1e-6f);
}

// Zero XYZ makes both X + Y + Z and X + 15Y + 3Z zero. At (0, 0.75), 18u - 48v + 36 = -36 + 36 =
// 0, and at (1.5, 0), -2x + 12y + 3 = 0. out[0] staying at 7 shows that failing calls write
// nothing.
TEST(Chromaticity, ZeroDenominatorsFailWithoutWriting) {
    const float zero[3] = {0, 0, 0};
    float out[3] = {7, 7, 7};
    EXPECT_EQ(TristimulusXYZTOCIE1931xyz(zero, out), -1);
    EXPECT_EQ(TristimulusXYZToCIE1960uv(zero, out), -1);
    EXPECT_EQ(TristimulusXYZToUCS1976uv(zero, out), -1);
    const float uvPole[2] = {0, 0.75f};  // 18u - 48v + 36 = 0
    EXPECT_EQ(UCS1976uvToCIE1931xy(uvPole, out), -1);
    const float xyPole[2] = {1.5f, 0};  // -2x + 12y + 3 = 0
    EXPECT_EQ(CIE1931xyToUCS1976uv(xyPole, out), -1);
    EXPECT_EQ(CIE1931xyToUCS1960uv(xyPole, out), -1);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(TRISTIMULUSXYZ_TO_CIE1931X(0, 0, 0), 0.0f);
    EXPECT_EQ(CIE1931XY_TO_UCS1976U(1.5f, 0), 0.0f);
}

// The reference white used as the sample gives L* = 100 and zero chroma. At exactly Y = 0.008856,
// L*u*v* uses the linear 903.3 Y branch and L*a*b* the cube-root branch. Since L* uses the
// sample's Y, Y = 100 gives 116 x 4.6416 - 16, about 522.4.
TEST(ColourSpaces, LuvAndLabBranchesAndTheWhite) {
    const float white[3] = {0.9505f, 1.0f, 1.089f};
    float whiteUv[2];
    ASSERT_EQ(TristimulusXYZToUCS1976uv(white, whiteUv), 1);
    float Lab[3], Luv[3];
    ASSERT_EQ(CalculateCIE1976Lab(white, whiteUv, white, whiteUv, Lab), 1);
    EXPECT_NEAR(Lab[0], 100.0f, 1e-4f);
    EXPECT_NEAR(Lab[1], 0.0f, 1e-4f);
    EXPECT_NEAR(Lab[2], 0.0f, 1e-4f);
    ASSERT_EQ(CalculateCIE1976Luv(white, whiteUv, white, whiteUv, Luv), 1);
    EXPECT_NEAR(Luv[0], 100.0f, 1e-4f);
    EXPECT_NEAR(Luv[1], 0.0f, 1e-5f);

    // Y = 0.008856 takes the linear branch of L*u*v* (strictly greater for the cube root)
    const float dark[3] = {0.008856f, 0.008856f, 0.008856f};
    ASSERT_EQ(CalculateCIE1976Luv(dark, whiteUv, white, whiteUv, Luv), 1);
    EXPECT_FLOAT_EQ(Luv[0], static_cast<float>(903.3 * 0.008856f));
    // ... and the cube-root branch of L*a*b* (greater or equal)
    const float darkY[3] = {0.0f, 0.008856f, 0.0f};
    ASSERT_EQ(CalculateCIE1976Lab(darkY, whiteUv, white, whiteUv, Lab), 1);
    EXPECT_NEAR(Lab[0], static_cast<float>(116.0 * std::cbrt(0.008856f) - 16.0), 1e-4f);

    // L* comes from the sample's own Y, not Y / Yn
    const float bright[3] = {95.05f, 100.0f, 108.9f};
    const float brightWhite[3] = {95.05f, 100.0f, 108.9f};
    ASSERT_EQ(CalculateCIE1976Lab(bright, whiteUv, brightWhite, whiteUv, Lab), 1);
    EXPECT_NEAR(Lab[0], static_cast<float>(116.0 * std::cbrt(100.0) - 16.0), 1e-3f);
}

// A white with Y = 0 (for L*u*v*) or Z = 0 (for L*a*b*) returns -1 and sets out[0] to 0 instead of
// leaving the 5.
TEST(ColourSpaces, BadWhitesZeroTheOutput) {
    const float sample[3] = {1, 1, 1};
    const float uv[2] = {0.2f, 0.4f};
    const float noY[3] = {1, 0, 1}, noZ[3] = {1, 1, 0};
    float out[3] = {5, 5, 5};
    EXPECT_EQ(CalculateCIE1976Luv(sample, uv, noY, uv, out), -1);
    EXPECT_EQ(out[0], 0.0f);
    out[0] = 5;
    EXPECT_EQ(CalculateCIE1976Lab(sample, uv, noZ, uv, out), -1);
    EXPECT_EQ(out[0], 0.0f);
}

// The CIE76 difference is sqrt(3^2 + 4^2) = 5. Each CIEDE2000 pair must agree within 1e-4, and
// identical colours must give exactly 0.
TEST(ColourDifferences, Cie76AndCiede2000) {
    const typ_Lab a{50, 10, 10}, b{53, 14, 10};
    EXPECT_FLOAT_EQ(CalculateDeltaE(&a, &b), 5.0f);
    // Published CIEDE2000 test pairs (kL = kC = kH = 1)
    struct {
        float L1, a1, b1, L2, a2, b2, dE;
    } pairs[] = {
        {50, 2.6772f, -79.7751f, 50, 0, -82.7485f, 2.0425f},
        {50, 3.1571f, -77.2803f, 50, 0, -82.7485f, 2.8615f},
        {50, -1.3802f, -84.2814f, 50, 0, -82.7485f, 1.0000f},
        {50, 2.5f, 0, 50, 0, -2.5f, 4.3065f},
        {50, 2.5f, 0, 73, 25, -18, 27.1492f},
        {60.2574f, -34.0099f, 36.2677f, 60.4626f, -34.1751f, 39.4387f, 1.2644f},
        {22.7233f, 20.0904f, -46.6940f, 23.0331f, 14.9730f, -42.5619f, 2.0373f},
        {50, 0, 0, 50, -1, 2, 2.3669f},
    };
    for (const auto& p : pairs) {
        float dE = -1;
        EXPECT_EQ(GetDeltaE(p.L1, p.a1, p.b1, p.L2, p.a2, p.b2, &dE), 1);
        EXPECT_NEAR(dE, p.dE, 1e-4f) << p.L1 << " " << p.a1 << " " << p.b1;
    }
    float same = -1;
    GetDeltaE(40, 5, -3, 40, 5, -3, &same);
    EXPECT_EQ(same, 0.0f);
}

// Chart 0 runs from 360 to 700 nm at 1 nm (341 points, index 160 = 520 nm) and must leave slot 341
// untouched. Chart 1 runs to 830 nm (471 points), and code 2 is rejected. GetCIE1931ChartValue
// gives z = 0 for a valid index and an x of 0 for index 341, one past the end.
TEST(LocusCharts, PublishedPointsAndRanges) {
    std::vector<float> x(CIE1964_CHART_POINTS + 1, -1), y(CIE1964_CHART_POINTS + 1, -1);
    typ_wlinfo range{};
    ASSERT_EQ(GetCIEUCSChartData(0, x.data(), y.data(), &range), 1);
    EXPECT_EQ(range.end, 700.0f);
    EXPECT_EQ(x[0], 0.17556f);
    EXPECT_EQ(y[0], 0.00529f);
    EXPECT_EQ(x[160], 0.07430f);
    EXPECT_EQ(y[160], 0.83380f);
    EXPECT_EQ(x[340], 0.73469f);
    EXPECT_EQ(y[340], 0.26531f);
    EXPECT_EQ(x[341], -1.0f);
    ASSERT_EQ(GetCIEUCSChartData(1, x.data(), y.data(), &range), 1);
    EXPECT_EQ(range.end, 830.0f);
    EXPECT_EQ(x[0], 0.18222f);
    EXPECT_EQ(y[0], 0.01998f);
    EXPECT_EQ(x[160], 0.12524f);
    EXPECT_EQ(y[160], 0.81019f);
    EXPECT_EQ(x[470], 0.71152f);
    EXPECT_EQ(y[470], 0.28848f);
    EXPECT_EQ(GetCIEUCSChartData(2, x.data(), y.data(), &range), -1);

    const typ_wlinfo wl = GetCIE1931ChartWL();
    EXPECT_EQ(wl.start, 360.0f);
    EXPECT_EQ(wl.end, 700.0f);
    EXPECT_EQ(wl.step, 1.0f);
    const CIEChartPoint p = GetCIE1931ChartValue(160);
    EXPECT_EQ(p.x, 0.07430f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(GetCIE1931ChartValue(341).x, 0.0f);
}

// CartesianToPolar uses atan2, so (0, -2) gives an angle of -pi/2. A zero radius forces z to 0,
// and a radius of 1e9 fails with 0 and writes nothing. Spherical theta is measured from the z
// axis, so a point on that axis gives 0 for both angles and (1, -1, 0) gives phi = -pi/4 and theta
// = pi/2. The origin fails with 0 but still sets r to 0.
TEST(Coordinates, PolarAndSpherical) {
    float r, t, z;
    EXPECT_EQ(CartesianToPolar(0, -2, 3, &r, &t, &z), 1);
    EXPECT_FLOAT_EQ(r, 2);
    EXPECT_FLOAT_EQ(t, -kPi / 2);
    float x, y;
    EXPECT_EQ(POLARTOCARTESIAN(2, kPi / 2, 1, &x, &y, &z), 1);
    EXPECT_NEAR(x, 0, 1e-6f);
    EXPECT_FLOAT_EQ(y, 2);
    EXPECT_EQ(POLARTOCARTESIAN(0, 1, 5, &x, &y, &z), 1);
    EXPECT_EQ(z, 0.0f);
    x = 9;
    EXPECT_EQ(POLARTOCARTESIAN(1e9f, 1, 5, &x, &y, &z), 0);
    EXPECT_EQ(x, 9.0f);

    float phi, theta;
    EXPECT_EQ(CARTESIANTOSPHERICAL(0, 0, 0, &r, &phi, &theta), 0);
    EXPECT_EQ(r, 0.0f);
    // On the z axis the azimuth is 0, and a negative y keeps its sign.
    EXPECT_EQ(CARTESIANTOSPHERICAL(0, 0, 2, &r, &phi, &theta), 1);
    EXPECT_EQ(phi, 0.0f);
    EXPECT_EQ(theta, 0.0f);
    EXPECT_EQ(CARTESIANTOSPHERICAL(1, -1, 0, &r, &phi, &theta), 1);
    EXPECT_FLOAT_EQ(phi, -kPi / 4);
    EXPECT_FLOAT_EQ(theta, kPi / 2);
    float bx, by, bz;
    EXPECT_EQ(SPHERICALTOCARTESIAN(r, phi, theta, &bx, &by, &bz), 1);
    EXPECT_NEAR(bx, 1, 1e-6f);
    EXPECT_NEAR(by, -1, 1e-6f);
    EXPECT_NEAR(bz, 0, 1e-6f);

    float a = 4, b = 4, c = 4;
    EXPECT_EQ(SPHERICALTOPOLAR(5, 1, 1, &a, &b, &c), 1);
    EXPECT_EQ(a, 4.0f);  // converts nothing
    EXPECT_EQ(POLARTOSPHERICAL(0, 1, 1, &a, &b, &c), 1);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(SPHERICALTOPOLAR(1e9f, 1, 1, &a, &b, &c), 0);
}

// Angles wrap into one turn and keep their sign: -370 degrees becomes -10 degrees, and 7 rad
// becomes 7 - 2 pi, about 0.717 rad. For degree-minute-second output, 12.5 gives 12 degrees 30
// minutes, and a negative angle makes the minutes negative too.
TEST(Coordinates, AnglesAndTheirFormat) {
    EXPECT_FLOAT_EQ(DEGREETORADIAN(-370), -10 * kPi / 180);
    EXPECT_FLOAT_EQ(DEGREETORADIAN(90), kPi / 2);
    EXPECT_NEAR(RADIANTODEGREE(7), (7 - 2 * kPi) * 180 / kPi, 1e-4f);
    struct {
        float degrees;
        int d, m, s;
    } cases[] = {{12.5f, 12, 30, 0}, {10.2525f, 10, 15, 8}, {-12.5f, -12, -30, 0}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        int d = -9, m = -9, s = -9;
        EXPECT_EQ(FORMATDEGREEMINUTESEC(c.degrees, &d, &m, &s), 1);
        EXPECT_EQ(d, c.d) << c.degrees;
        EXPECT_EQ(m, c.m) << c.degrees;
        EXPECT_EQ(s, c.s) << c.degrees;  // 10.2525 is 10.2524996 as a float: 8.9985 s truncates to 8
    }
}

TEST(Chromaticity, Exported) {
    ExpectKvMathExports({"TristimulusXYZTOCIE1931xyz", "TristimulusXYZToCIE1960uv", "TristimulusXYZToUCS1976uv",
                         "UCS1976uvToCIE1931xy", "CIE1931xyToUCS1976uv", "CIE1931xyToUCS1960uv",
                         "TRISTIMULUSXYZ_TO_CIE1931X", "TRISTIMULUSXYZ_TO_CIE1931Y", "TRISTIMULUSXYZ_TO_CIE1931Z",
                         "TRISTIMULUSXYZ_TO_CIE1960U", "TRISTIMULUSXYZ_TO_UCS1976U", "TRISTIMULUSXYZ_TO_CIE1960V",
                         "TRISTIMULUSXYZ_TO_UCS1976V", "UCS1976UV_TO_CIE1931X", "UCS1976UV_TO_CIE1931Y",
                         "CIE1931XY_TO_UCS1960U", "CIE1931XY_TO_UCS1976U", "CIE1931XY_TO_UCS1960V",
                         "CIE1931XY_TO_UCS1976V", "CalculateCIE1976Luv", "CalculateCIE1976Lab", "CalculateDeltaE",
                         "GetDeltaE", "GetCIEUCSChartData", "GetCIE1931ChartWL", "GetCIE1931ChartValue",
                         "CartesianToPolar", "POLARTOCARTESIAN", "CARTESIANTOSPHERICAL", "SPHERICALTOCARTESIAN",
                         "SPHERICALTOPOLAR", "POLARTOSPHERICAL", "DEGREETORADIAN", "RADIANTODEGREE",
                         "FORMATDEGREEMINUTESEC"});
}

}  // namespace
