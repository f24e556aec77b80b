/*
 * Tests photometric unit names and conversions, photometric and radiometric integrals, NVIS curves
 * and their computation, Beer's law helpers and the f1′ mismatch index. Test spectra come from
 * FlatSpectrum, called with start, end, step and level; n() gives the sample count, and some tests
 * overwrite the levels afterwards. Results are checked against closed forms, against one another
 * across sampling grids, and through return codes on bad ranges and arguments.
 */
#include "kvmath/cie_data.h"
#include "kvmath/f1prime.h"
#include "kvmath/nvis.h"
#include "kvmath/photometry.h"

#include "exports.h"
#include "test_spectra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Spectrum = TestSpectrum;


TEST(PhotometricUnits, NamesAndConversions) {
    char name[16];
    struct {
        int (*fn)(int, char*);
        int index;
        const char* text;
    } names[] = {{LuminanceUnitName, 7, "Candela/Inch^2"}, {LuminanceUnitName, 8, "Undefined Name"},
                 {LuminanceUnitName, 0, "Nit"},            {IlluminanceUnitName, -1, "Undefined Name"},
                 {IlluminanceUnitName, 3, "MilliPhot"}};
    for (const auto& c : names) {
        EXPECT_EQ(c.fn(c.index, name), 0);
        EXPECT_STREQ(name, c.text);
    }
    // The arguments are value, source unit and target unit; going from 0 to 5 gives the
    // reciprocal, 0.2919.
    EXPECT_FLOAT_EQ(LuminanceUnitConversion(1, 5, 0), 3.426f);
    EXPECT_FLOAT_EQ(LuminanceUnitConversion(1, 0, 5), 0.2919f);
    EXPECT_FLOAT_EQ(LuminanceUnitConversion(1, 5, 6), static_cast<float>(1 / 3.14159265358979));  // 1 fL = 1/pi cd/ft2
    // An undefined unit index gives 0.0 instead of a converted value.
    EXPECT_EQ(LuminanceUnitConversion(1, 8, 0), 0.0f);
    EXPECT_FLOAT_EQ(IlluminanceUnitConversion(2, 1, 0), 2 * 0.0929f);
    EXPECT_EQ(IlluminanceUnitConversion(2, 1, 4), 0.0f);

    float out[8];
    ASSERT_EQ(IlluminanceUnitsConvertAll(1, 1, out), 1);
    const float expect[4] = {0.0929f, 1, 0.0001f, 0.1f};
    // out[k] holds the value in unit k, so the source unit itself reads 1.
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out[k], expect[k]);
    EXPECT_EQ(IlluminanceUnitsConvertAll(1, 4, out), 0);
    // A failing conversion sets all four outputs to zero.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], 0.0f);
    ASSERT_EQ(LuminanceUnitsConvertAll(1, 0, out), 1);
    // Luminance has more units than illuminance; out[5] is unit 5 expressed from unit 0.
    EXPECT_FLOAT_EQ(out[5], 0.2919f);
    EXPECT_EQ(LuminanceUnitsConvertAll(1, -1, out), 0);
}

TEST(Photometry, FlatIrradianceGivesAbout730Lux) {
    const Spectrum s = FlatSpectrum(360, 830, 1, 1);
    float ill[4];
    // ill[1] is checked against 6.83 × 106.86, and the other slots are fixed multiples of it:
    // 0.09290304 for ill[0] and 0.1 for ill[3].
    ASSERT_EQ(IlluminanceCalc(s.wl.data(), s.v.data(), s.n(), ill), 1);
    EXPECT_NEAR(ill[1], 730.0f, 1.5f);
    EXPECT_NEAR(ill[1], 6.83f * 106.86f, 0.5f);
    EXPECT_FLOAT_EQ(ill[0], static_cast<float>(ill[1] * 0.09290304));
    EXPECT_FLOAT_EQ(ill[3], ill[1] * 0.1f);
    float lum[8];
    ASSERT_EQ(LuminanceCalc(s.wl.data(), s.v.data(), s.n(), lum), 1);
    EXPECT_FLOAT_EQ(lum[0], ill[1]);
    float cd = 0, lm = 0;
    ASSERT_EQ(LuminousIntensityCalc(s.wl.data(), s.v.data(), s.n(), &cd), 1);
    // The test expects intensity at 100 times the ill[1] value and flux at that value divided by
    // 1e4.
    EXPECT_NEAR(cd, ill[1] * 100.0f, 0.1f);
    ASSERT_EQ(LuminousFluxCalc(s.wl.data(), s.v.data(), s.n(), &lm), 1);
    EXPECT_NEAR(lm, ill[1] / 1e4f, 1e-5f);

    // Four samples are too few (-1), and a null output array gives -2.
    EXPECT_EQ(IlluminanceCalc(s.wl.data(), s.v.data(), 4, ill), -1);
    EXPECT_EQ(IlluminanceCalc(s.wl.data(), s.v.data(), s.n(), nullptr), -2);
    // A 4096-point scan: the product grid is sized from the inputs.
    const Spectrum big = FlatSpectrum(300, 1009.5f, 0.1733f, 1);
    ASSERT_GT(big.n(), 4000);
    ASSERT_EQ(IlluminanceCalc(big.wl.data(), big.v.data(), big.n(), ill), 1);
    // The same ≈730 result at the finer step shows the integral does not depend on the sampling
    // grid.
    EXPECT_NEAR(ill[1], 730.0f, 1.5f);
}

TEST(Photometry, RadiometricSummaries) {
    const Spectrum s = FlatSpectrum(400, 700, 1, 2);
    float out[4];
    // A level of 2 over 300 nm integrates to 600 in out[0]; out[3] is compared with
    // 5.034036149932511e15 × 2 × ∫λ dλ, whose closed form is (700² − 400²) / 2.
    ASSERT_EQ(RadiometryCalc2(s.wl.data(), s.v.data(), s.n(), out), 1);
    EXPECT_FLOAT_EQ(out[0], 600.0f);
    EXPECT_EQ(out[1], out[0]);
    EXPECT_NEAR(out[3], 5.034036149932511e15 * 2 * (700.0 * 700 - 400.0 * 400) / 2, 1e15);
    EXPECT_GT(out[2], 0.0f);
    std::vector<float> v(301, 2.0f);
    const typ_wlinfo g{400, 700, 1};
    float uni[4];
    // RadiometryCalc takes a uniform grid instead of a wavelength array; the same 301 samples must
    // give the same four values to 1e-5 relative.
    ASSERT_EQ(RadiometryCalc(v.data(), &g, uni), 1);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(uni[k], out[k], std::fabs(out[k]) * 1e-5f) << k;
    const typ_wlinfo far{900, 1000, 1};
    // On a 900 to 1000 nm grid the call returns 0 and leaves uni[2] at zero, while uni[0] is still
    // a positive total.
    EXPECT_EQ(RadiometryCalc(v.data(), &far, uni), 0);
    EXPECT_EQ(uni[2], 0.0f);
    EXPECT_GT(uni[0], 0.0f);
}

TEST(Nvis, CurvesAndTheCopyOrResamplePath) {
    float wl[97], a[97];
    EXPECT_EQ(NVIS_GetData(3, wl, a), -1);
    // Curve index 3 does not exist (-1); curve 0 has 97 points from 450 to 930 nm in 5 nm steps,
    // with 1.0 at index 60, 450 + 60 · 5 = 750 nm.
    ASSERT_EQ(NVIS_GetData(0, wl, a), 1);
    EXPECT_EQ(wl[0], 450.0f);
    EXPECT_EQ(wl[96], 930.0f);
    EXPECT_EQ(a[0], 0.0001f);
    EXPECT_EQ(a[60], 1.0f);
    EXPECT_EQ(a[96], 0.0069f);

    // The same smooth radiance on 5-nm (copied from its 450-nm point) and 1-nm (resampled) grids.
    auto radiance = [](float w) { return 1.0f + 0.001f * (w - 400.0f); };
    Spectrum five = FlatSpectrum(400, 1000, 5, 0), one = FlatSpectrum(400, 1000, 1, 0);
    for (size_t i = 0; i < five.wl.size(); ++i) five.v[i] = radiance(five.wl[i]);
    for (size_t i = 0; i < one.wl.size(); ++i) one.v[i] = radiance(one.wl[i]);
    // Only the last field is non-zero; it scales scaledRatio as 0.1 / luminanceFl × nvisRadiance.
    const NvisClassSpec spec{0, 0, 0, 0.1f};
    NvisResult r5{}, r1{};
    ASSERT_EQ(NVIS_Compute(five.wl.data(), five.v.data(), five.n(), &spec, &r5, 1), 1);
    ASSERT_EQ(NVIS_Compute(one.wl.data(), one.v.data(), one.n(), &spec, &r1, 1), 1);
    EXPECT_GT(r5.nvisRadiance, 0.0f);
    // The 5-nm and 1-nm grids must agree to 1e-6 relative.
    EXPECT_NEAR(r5.nvisRadiance, r1.nvisRadiance, 1e-6f * r1.nvisRadiance + 1e-12f);
    EXPECT_GT(r5.luminanceFl, 0.0f);
    EXPECT_NEAR(r5.scaledRatio, 0.1f / r5.luminanceFl * r5.nvisRadiance, 1e-6f * r5.scaledRatio);

    // Only a spectrum that reaches both ends of the grid (within half its 5-nm step)
    // gives values; any other would be extrapolated, and leaves the result alone.
    const struct {
        float start, end, step;
        int result;
    } ranges[] = {{452.5f, 927.5f, 0.5f, 1}, {440, 930, 5, 1}, {300, 1100, 1, 1}, {453, 1000, 1, -4},
                  {400, 927, 1, -4},         {450, 900, 5, -4}, {400, 700, 1, -4}, {400, 600, 1, -4},
                  {935, 1000, 1, -4}};
    for (const auto& c : ranges) {
        Spectrum s = FlatSpectrum(c.start, c.end, c.step, 0);
        for (size_t i = 0; i < s.wl.size(); ++i) s.v[i] = radiance(s.wl[i]);
        // Every field starts at 9, so a rejected call can be seen to leave the record untouched.
        NvisResult r{9, 9, 9, 9, 9};
        ASSERT_EQ(NVIS_Compute(s.wl.data(), s.v.data(), s.n(), &spec, &r, 1), c.result) << c.start << ".." << c.end;
        if (c.result == 1)
            EXPECT_NEAR(r.nvisRadiance, r1.nvisRadiance, 2e-3f * r1.nvisRadiance) << c.start << ".." << c.end;
        else
            EXPECT_EQ(r.nvisRadiance, 9.0f) << c.start << ".." << c.end;
    }

    // A zero spectrum: zeros, nothing stale left in the record.
    Spectrum zero = FlatSpectrum(400, 1000, 5, 0);
    NvisResult rz{9, 9, 9, 9, 9};
    ASSERT_EQ(NVIS_Compute(zero.wl.data(), zero.v.data(), zero.n(), &spec, &rz, 1), 1);
    EXPECT_EQ(rz.nvisRadiance, 0.0f);
    EXPECT_EQ(rz.luminanceFl, 0.0f);
    EXPECT_EQ(rz.scaledRatio, 0.0f);
    EXPECT_EQ(rz.u, 0.0f);
    const NvisClassSpec bad{0, 0, 5, 0.1f};
    // A third field of 5 is rejected with -3 even for a valid zero spectrum.
    EXPECT_EQ(NVIS_Compute(zero.wl.data(), zero.v.data(), zero.n(), &bad, &rz, 1), -3);
}

TEST(Nvis, BandWeightingAndOpticalDensity) {
    const Spectrum s = FlatSpectrum(400, 1000, 1, 2);
    float wl[97], out[97];
    // A first argument of 1 asks for unweighted band averages; 0 weights each of the 97 bands by
    // the NVIS curve.
    ASSERT_EQ(KvMathNVISFromSpectralData(1, 0, 97, wl, out, s.n(), s.wl.data(), s.v.data()), 1);
    for (float v : out) EXPECT_NEAR(v, 2.0f, 1e-5f);  // unweighted band averages of a flat spectrum
    ASSERT_EQ(KvMathNVISFromSpectralData(0, 0, 97, wl, out, s.n(), s.wl.data(), s.v.data()), 1);
    EXPECT_NEAR(out[60], 2.0f, 1e-5f);
    // Weighted values are the level times the curve: 2 × 1.0 at index 60 and 2 × 0.0001 at index
    // 0.
    EXPECT_NEAR(out[0], 2.0f * 0.0001f, 1e-8f);
    // The output band count must be 97; 96 gives -1.
    EXPECT_EQ(KvMathNVISFromSpectralData(0, 0, 96, wl, out, s.n(), s.wl.data(), s.v.data()), -1);
    EXPECT_EQ(KvMathNVISFromSpectralData(0, 0, 97, wl, out, 2049, s.wl.data(), s.v.data()), -1);

    EXPECT_EQ(BeersLaw_TransmissionValue(1, 0), 1.0f);
    // Zero transmission would need an infinite k; 10000 is returned instead.
    EXPECT_EQ(BeersLaw_KValue(0, 1), 10000.0f);
    // The k value is −ln(T) / L: −ln 0.5 / 2 ≈ 0.6931 / 2 = 0.3466, and exp(−0.3466 · 2) returns
    // 0.5.
    EXPECT_NEAR(BeersLaw_KValue(0.5f, 2), 0.3466f, 1e-4f);
    EXPECT_NEAR(BeersLaw_TransmissionValue(0.3466f, 2), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(BeersLaw_TransmissionValue(1e-9f, 1e-6f), 1.0f);  // a vanishing k*L transmits, never -1
    // Optical density 2 transmits 10^−2 = 0.01.
    EXPECT_FLOAT_EQ(NDFilterToTransmission(2), 0.01f);
}

TEST(F1Prime, VLambdaItselfAndTheRangeRules) {
    float y[471];
    typ_wlinfo r{};
    // Fills the 471-point curve and its range, which the checks below show spans 360 to 830 nm in
    // 1 nm steps.
    GetCIEData(1, y, &r);
    float f = -1;
    typ_wlinfo common{};
    int warning = -1;
    const typ_wlinfo none{0, 0, 0};
    // The curve compared with itself has f1′ = 0 and no warning; mode 2 uses the whole common
    // range.
    ASSERT_EQ(f1primeCalculate(y, &r, 2, nullptr, &none, &f, &common, &warning), 1);
    EXPECT_NEAR(f, 0.0f, 1e-6f);
    EXPECT_EQ(warning, 0);
    EXPECT_EQ(common.start, 360.0f);
    EXPECT_EQ(common.end, 830.0f);
    EXPECT_EQ(common.step, 1.0f);

    const typ_wlinfo part{380, 780, 1};
    // Starting 20 samples in gives 360 + 20 = 380 nm; the partial 380 to 780 coverage raises
    // warning 2.
    ASSERT_EQ(f1primeCalculate(y + 20, &part, 2, nullptr, &none, &f, &common, &warning), 1);
    EXPECT_EQ(warning, 2);
    EXPECT_EQ(common.start, 380.0f);
    EXPECT_EQ(common.end, 780.0f);
    EXPECT_LT(f, 0.01f);

    // A detector with a 10 nm shifted response has a clear mismatch.
    std::vector<float> shifted(471);
    // Sample i takes the curve value 10 nm earlier, moving the response 10 nm to longer
    // wavelengths; the first ten samples repeat y[0].
    for (int i = 0; i < 471; ++i) shifted[static_cast<size_t>(i)] = y[std::max(0, i - 10)];
    ASSERT_EQ(f1primeCalculate(shifted.data(), &r, 2, nullptr, &none, &f, &common, &warning), 1);
    EXPECT_GT(f, 0.05f);

    // Mode 4 is invalid (-1), and a source grid starting at 400 instead of 360 gives -20 and sets
    // f to 0.
    EXPECT_EQ(f1primeCalculate(y, &r, 4, nullptr, &none, &f, &common, &warning), -1);
    const typ_wlinfo lateSource{400, 830, 1};
    std::vector<float> src(431, 1.0f);
    EXPECT_EQ(f1primeCalculate(y, &r, 2, src.data(), &lateSource, &f, &common, &warning), -20);
    EXPECT_EQ(f, 0.0f);
    // Mode 0 ends the common range at 505 nm, and mode 1 starts it there.
    ASSERT_EQ(f1primeCalculate(y, &r, 0, nullptr, &none, &f, &common, &warning), 1);
    EXPECT_EQ(common.end, 505.0f);
    ASSERT_EQ(f1primeCalculate(y, &r, 1, nullptr, &none, &f, &common, &warning), 1);
    EXPECT_EQ(common.start, 505.0f);
}

TEST(Photometry, Exported) {
    // Each photometry, NVIS, Beer's law and f1′ entry point must be exported under its plain name.
    ExpectKvMathExports({"LuminanceUnitName", "IlluminanceUnitName", "LuminanceUnitConversion",
                         "IlluminanceUnitConversion", "LuminanceUnitsConvertAll", "IlluminanceUnitsConvertAll",
                         "RadiometryCalc2", "RadiometryCalc", "IlluminanceCalc", "LuminanceCalc",
                         "LuminousIntensityCalc", "LuminousFluxCalc", "NVIS_GetData", "NVIS_Compute",
                         "KvMathNVISFromSpectralData", "BeersLaw_KValue", "BeersLaw_TransmissionValue",
                         "NDFilterToTransmission", "f1primeCalculate"});
}

}  // namespace
