/*
 * Checks the tristimulus routines against flat spectra whose integrals are known, comparing Y with
 * a trapezoid sum of the 1931 y-bar table taken from GetCIEData. Sampled-spectrum and uniform-grid
 * variants are probed for their result values and for the negative codes they return on short,
 * out-of-range, null or repeated-wavelength input. Chromaticity checks pin the equal-energy and
 * D65 points, and one test carries illuminant A through xyz, uv and CCTCalculate to a colour
 * temperature. The last test hands the public names to ExpectKvMathExports.
 */
#include "kvmath/cct.h"
#include "kvmath/chromaticity.h"
#include "kvmath/cie_data.h"
#include "kvmath/tristimulus.h"

#include "exports.h"
#include "test_spectra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Spectrum = TestSpectrum;


// Sums adjacent pairs of the y-bar table with unit width and ignores the range written to r; the
// fixed 471 is the 360 to 830 nm span at 1 nm (830 - 360 + 1), the same grid the uniform tests
// below integrate over.
double integralOfYbar() {
    float y[CIE_TABLE_MAX_POINTS];
    typ_wlinfo r{};
    GetCIEData(CIE_1931_Y, y, &r);
    double sum = 0;
    for (int i = 0; i + 1 < 471; ++i) sum += (y[i] + y[i + 1]) / 2.0;
    return sum;
}

// Return codes expected here are 1 for a full spectrum, -2 for four points, -1 for code 6 or a
// null wavelength array, -3 for spectra ending at 370 nm or starting at 820 nm, and -6 for a
// repeated wavelength.
TEST(Tristimulus, SampledComponentChecks) {
    // Starts at 7 so the later zero checks show that the failing calls wrote the result.
    float r = 7;
    const Spectrum four = FlatSpectrum(400, 403, 1, 1), ok = FlatSpectrum(400, 700, 1, 1);
    struct {
        const Spectrum* s;
        int code, result;
    } cases[] = {{&four, 1, -2}, {&ok, 1, 1}, {&ok, 6, -1}};
    for (const auto& c : cases) EXPECT_EQ(CalcTristimulusXYZ(c.s->wl.data(), c.s->v.data(), c.s->n(), c.code, &r), c.result);
    const Spectrum low = FlatSpectrum(300, 370, 1, 1), high = FlatSpectrum(820, 900, 1, 1);
    EXPECT_EQ(CalcTristimulusXYZ(low.wl.data(), low.v.data(), low.n(), 1, &r), -3);
    EXPECT_EQ(CalcTristimulusXYZ(high.wl.data(), high.v.data(), high.n(), 1, &r), -3);
    // The last -3 call is what left r at zero, even though the earlier call with ok had set it.
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(CalcTristimulusXYZ(nullptr, ok.v.data(), ok.n(), 1, &r), -1);
    // A repeated wavelength: the trapezoid rule cannot integrate it, and says so.
    Spectrum repeated = ok;
    // wl[9] and wl[10] both become 409, so one interval has zero width.
    repeated.wl[10] = repeated.wl[9];
    EXPECT_EQ(CalcTristimulusXYZ(repeated.wl.data(), repeated.v.data(), repeated.n(), 1, &r), -6);
    EXPECT_EQ(r, 0.0f);
}

// Samples outside 360 to 830 nm must change each component by under 0.1%, and a spectrum of -1
// must give the same Y as one of +1.
TEST(Tristimulus, OutsideTheTablesCountsNothingAndSignsDoNotMatter) {
    const Spectrum wide = FlatSpectrum(300, 900, 1, 1), inside = FlatSpectrum(360, 830, 1, 1);
    float a[3], b[3];
    ASSERT_EQ(CalcTristimulusXYZ1931_2(wide.wl.data(), wide.v.data(), wide.n(), a), 1);
    ASSERT_EQ(CalcTristimulusXYZ1931_2(inside.wl.data(), inside.v.data(), inside.n(), b), 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-3f * b[k]);
    // A flat spectrum of 1 at 1 nm must give exactly the unnormalised y-bar integral.
    EXPECT_NEAR(b[1], integralOfYbar(), 1e-3);
    const Spectrum negative = FlatSpectrum(360, 830, 1, -1);
    ASSERT_EQ(CalcTristimulusXYZ1931_2(negative.wl.data(), negative.v.data(), negative.n(), a), 1);
    EXPECT_NEAR(a[1], b[1], 1e-4f);
}

// The equal-energy point sits within 2e-5 of 0.33331 and 0.33329 rather than at 1/3; illuminant
// code 11 returns -1.
TEST(Tristimulus, EqualEnergyAndD65Chromaticities) {
    const Spectrum e = FlatSpectrum(360, 830, 1, 1);
    float XYZ[3], xyz[3];
    ASSERT_EQ(CalcTristimulusXYZ1931_2(e.wl.data(), e.v.data(), e.n(), XYZ), 1);
    ASSERT_EQ(TristimulusXYZTOCIE1931xyz(XYZ, xyz), 1);
    EXPECT_NEAR(xyz[0], 0.33331f, 2e-5f);
    EXPECT_NEAR(xyz[1], 0.33329f, 2e-5f);
    ASSERT_EQ(GetCIEDataTristimulus(CIE_ILLUMINANT_D65, XYZ), 1);
    ASSERT_EQ(TristimulusXYZTOCIE1931xyz(XYZ, xyz), 1);
    EXPECT_NEAR(xyz[0], 0.3127f, 1e-4f);
    EXPECT_NEAR(xyz[1], 0.3290f, 1e-4f);
    EXPECT_EQ(GetCIEDataTristimulus(11, XYZ), -1);
}

// Illuminant A must come out within 2 K of 2856 and with signedDistance under 1e-4 in magnitude.
TEST(Tristimulus, IlluminantAThroughTheWholeChainIsAbout2856K) {
    float XYZ[3], uv[2];
    ASSERT_EQ(GetCIEDataTristimulus(CIE_ILLUMINANT_A, XYZ), 1);
    ASSERT_EQ(TristimulusXYZToCIE1960uv(XYZ, uv), 1);
    CctResult r{};
    ASSERT_EQ(CCTCalculate(uv, &r), 1);
    EXPECT_NEAR(r.cct, 2856.0f, 2.0f);
    EXPECT_LT(std::fabs(r.signedDistance), 1e-4f);
}

// Unlike the sampled form, a grid lying wholly outside the tables returns -4 here, while four
// points still give -2 and a null value array -1.
TEST(Tristimulus, UniformGrids) {
    std::vector<float> ones(471, 1.0f);
    const typ_wlinfo g{360, 830, 1};
    float a[3];
    ASSERT_EQ(CalcTristimulusXYZ1931(ones.data(), &g, a), 1);
    EXPECT_NEAR(a[1], integralOfYbar(), 1e-3);
    float ten[3];
    ASSERT_EQ(CalcTristimulusXYZ1964(ones.data(), &g, ten), 1);
    // Only a lower bound is checked for the 1964 observer's Y.
    EXPECT_GT(ten[1], 100.0f);
    const typ_wlinfo far{900, 1000, 1};
    EXPECT_EQ(CalcTristimulusXYZ1931(ones.data(), &far, a), -4);
    const typ_wlinfo tiny{400, 403, 1};
    EXPECT_EQ(CalcTristimulusXYZ1931(ones.data(), &tiny, a), -2);
    EXPECT_EQ(CalcTristimulusXYZ1931(nullptr, &g, a), -1);

    float k = 0;
    float d65[CIE_TABLE_MAX_POINTS];
    typ_wlinfo rd{};
    GetCIEData(CIE_ILLUMINANT_D65, d65, &rd);
    // The D65 table is passed with its own range from GetCIEData, and the tolerance of 5e-6 on k
    // allows an integral from about 10561 to 10573.
    ASSERT_EQ(CalcTristimulusK(d65, &rd, 1, &k), 1);
    EXPECT_NEAR(k, 100.0f / 10567.0f, 0.0005f / 100.0f);  // 100 / integral of y-bar times D65
}

// With illuminant -1 Y is the y-bar integral scaled by 6.83002, while illuminants 5 and 0
// normalise both r[1] and r[4] to 1 for a flat spectrum.
TEST(Colorimetric, NormalisationsOfBothRoutines) {
    const Spectrum s = FlatSpectrum(360, 830, 1, 1);
    float r[6];
    ASSERT_EQ(ColorimetricCalc2(s.wl.data(), s.v.data(), s.n(), -1, 0, 0, r), 1);
    EXPECT_NEAR(r[1], 6.83002 * integralOfYbar(), 1e-2);
    for (int ill : {5, 0}) {
        ASSERT_EQ(ColorimetricCalc2(s.wl.data(), s.v.data(), s.n(), ill, 0, 0, r), 1) << ill;
        EXPECT_NEAR(r[1], 1.0f, 1e-5f) << ill;
        EXPECT_NEAR(r[4], 1.0f, 1e-5f) << ill;
    }
    ASSERT_EQ(ColorimetricCalc2(s.wl.data(), s.v.data(), s.n(), 4, 0, 0, r), 1);  // white under D65
    EXPECT_NEAR(r[1], 1.0f, 1e-4f);
    float xyz[3];
    TristimulusXYZTOCIE1931xyz(r, xyz);
    EXPECT_NEAR(xyz[0], 0.3127f, 2e-4f);
    // r[0] is set to 9 before each call so the zero check proves that a rejected illuminant clears
    // the output.
    for (int bad : {-2, 6}) {
        r[0] = 9;
        EXPECT_EQ(ColorimetricCalc2(s.wl.data(), s.v.data(), s.n(), bad, 0, 0, r), -1);
        EXPECT_EQ(r[0], 0.0f);
    }
    const Spectrum four = FlatSpectrum(400, 403, 1, 1);
    // The four-point spectrum fails with -102 here, not the -2 that CalcTristimulusXYZ returns for
    // the same input.
    EXPECT_EQ(ColorimetricCalc2(four.wl.data(), four.v.data(), four.n(), -1, 0, 0, r), -102);

    std::vector<float> ones(471, 1.0f);
    const typ_wlinfo g{360, 830, 1};
    // The uniform-grid routine scales to 100 where ColorimetricCalc2 scales to 1.
    ASSERT_EQ(ColorimetricCalc(ones.data(), &g, 0, 0, nullptr, r), 1);
    EXPECT_NEAR(r[1], 100.0f, 1e-3f);
    EXPECT_NEAR(r[4], 100.0f, 1e-3f);
    ASSERT_EQ(ColorimetricCalc(ones.data(), &g, 5, 0, &g, r), 1);  // the reserved range changes nothing
    // The expression reduces to 100, so Y must be unchanged by passing a range in the fifth
    // argument.
    EXPECT_NEAR(r[1], 100.0f * integralOfYbar() / integralOfYbar(), 0.1f);
    EXPECT_GT(r[4], 0.0f);
    // Illuminant code 7 is rejected with -1, and a grid outside the tables with -5.
    EXPECT_EQ(ColorimetricCalc(ones.data(), &g, 7, 0, nullptr, r), -1);
    const typ_wlinfo far{900, 1000, 1};
    EXPECT_EQ(ColorimetricCalc(ones.data(), &far, -1, 0, nullptr, r), -5);
}

// Passes the nine tristimulus and colorimetric names to ExpectKvMathExports.
TEST(Tristimulus, Exported) {
    ExpectKvMathExports({"CalcTristimulusXYZ", "CalcTristimulusXYZ1931_2", "CalcTristimulusXYZ1964_2",
                         "CalcTristimulusXYZ1931", "CalcTristimulusXYZ1964", "GetCIEDataTristimulus",
                         "CalcTristimulusK", "ColorimetricCalc", "ColorimetricCalc2"});
}

}  // namespace
