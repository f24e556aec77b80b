/*
 * Tests the TM-30 style colour rendition analysis: ColorRenditionAnalysis takes a spectrum and a
 * CCT and returns fidelity Rf and gamut Rg. Test spectra come from two sources: the 81-point 5-nm
 * reference resampled to 1 nm, or an LED-like sum of two Gaussians. The tests check the sample
 * table, how the reference is chosen and normalised by temperature, and that a reference analysed
 * against itself gives the perfect scores. They also check invariance to scale, to the unused
 * arguments and to extra range, the effect of narrow lines, each failure code, and which symbols
 * are exported.
 */
#include "kvmath/colour_rendition.h"

#include "colorimetry/cie_tables.h"
#include "colorimetry/colour_rendition_internal.h"
#include "exports.h"
#include "kvmath/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using kvmath::kTm30ReferencePoints;

// Parallel arrays of wavelengths in nm and values; n() is the length of wl, so callers must keep v
// the same size.
struct Spectrum {
    std::vector<float> wl, v;
    int n() const { return static_cast<int>(wl.size()); }
};

// The reference built for T, on the 1-nm grid 380-780 nm.
Spectrum referenceSpectrum(float T) {
    // The EXPECT_EQ only records a wrong point count; the function still goes on and fills the
    // spectrum.
    double ref[kTm30ReferencePoints];
    EXPECT_EQ(kvmath::Tm30Reference(T, ref), kTm30ReferencePoints);
    float wl5[kTm30ReferencePoints], v5[kTm30ReferencePoints];
    for (int i = 0; i < kTm30ReferencePoints; ++i) {
        // Point i is at 380 + 5i nm, so with 81 points the last one lands on 780 nm.
        wl5[i] = 380.0f + 5.0f * static_cast<float>(i);
        v5[i] = static_cast<float>(ref[i]);
    }
    Spectrum s;
    // 401 points, 380 to 780 nm inclusive. The failure test shows that a spectrum starting at 381
    // nm or ending at 779 nm is rejected with -3.
    for (int i = 0; i <= 400; ++i) s.wl.push_back(380.0f + static_cast<float>(i));
    s.v.resize(s.wl.size());
    // Resamples the 5-nm reference linearly onto the 1-nm wavelengths held in s.wl.
    LinearInterpolation(wl5, v5, kTm30ReferencePoints, s.wl.data(), s.v.data(), s.n());
    return s;
}

// A cool-white LED-like spectrum, 1 nm, over the given range.
Spectrum led(int from, int to) {
    Spectrum s;
    for (int nm = from; nm <= to; ++nm) {
        s.wl.push_back(static_cast<float>(nm));
        // A blue peak plus a broad band weighted 0.7. For example, at 452 nm the value is 1 +
        // 0.7·exp(-(118/55)²) ≈ 1.007.
        s.v.push_back(static_cast<float>(std::exp(-std::pow((nm - 452.0) / 11.0, 2)) +
                                         0.7 * std::exp(-std::pow((nm - 570.0) / 55.0, 2))));
    }
    return s;
}

// Passes zeros for the three middle arguments; the scale test shows that other values there give
// identical results. Returns 1 on success, having written *rf and *rg.
int analyse(const Spectrum& s, float cct, double* rf, double* rg) {
    return ColorRenditionAnalysis(s.wl.data(), s.v.data(), s.n(), cct, 0, 0, 0, rf, rg);
}

// 10 ln(e^10 + 1): Rf of a perfect match.
const double kPerfectRf = 10.0 * std::log(std::exp(10.0) + 1.0);

// Spot-checks samples 1, 50 and 99 of the colour-evaluation table at five wavelengths, to a
// tolerance of 6e-5.
TEST(ColourRendition, SampleTableIsTheTm30_15Set) {
    const int nm[] = {380, 450, 550, 650, 780};
    struct {
        int sample;
        float values[5];
    } checks[] = {{1, {0.6195f, 0.6301f, 0.5103f, 0.8657f, 0.9151f}},
                  {50, {0.07883f, 0.14052f, 0.23937f, 0.17109f, 0.1128f}},
                  {99, {0.16958f, 0.1926f, 0.0827f, 0.6013f, 0.64652f}}};
    // kTm30Samples is indexed [sample - 1][nm - 380], that is, a 1-nm table starting at 380 nm.
    for (const auto& c : checks)
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(kvmath::cie::kTm30Samples[c.sample - 1][nm[k] - 380], c.values[k], 6e-5f)
                << "CES" << c.sample << " @ " << nm[k];
}

TEST(ColourRendition, ReferencesAreNormalisedAndSelectedByTemperature) {
    double P[81], S[81], mix[81], got[81];
    // Planck alone up to 4500 K, daylight alone from 5500 K.
    ASSERT_EQ(kvmath::Tm30PlanckianReference(4500, P), 81);
    ASSERT_EQ(kvmath::Tm30Reference(4500, got), 81);
    // memcmp demands bit-identical output, so at these temperatures the selection must hand back
    // the single reference unchanged.
    EXPECT_EQ(0, std::memcmp(P, got, sizeof P));
    ASSERT_EQ(kvmath::Tm30DaylightReference(5500, S), 81);
    ASSERT_EQ(kvmath::Tm30Reference(5500, got), 81);
    EXPECT_EQ(0, std::memcmp(S, got, sizeof S));
    // 5000 K: the equal mix of the two normalised references.
    ASSERT_EQ(kvmath::Tm30PlanckianReference(5000, P), 81);
    ASSERT_EQ(kvmath::Tm30DaylightReference(5000, S), 81);
    ASSERT_EQ(kvmath::Tm30BlendedReference(5000, mix), 81);
    ASSERT_EQ(kvmath::Tm30Reference(5000, got), 81);
    for (int i = 0; i < 81; ++i) {
        // 5000 K lies midway between 4500 and 5500 K, and each reference is expected to carry
        // weight 0.5. The blend itself only needs to match within a few ulps, but Tm30Reference
        // must equal it exactly.
        EXPECT_DOUBLE_EQ(mix[i], 0.5 * P[i] + 0.5 * S[i]) << i;
        EXPECT_EQ(got[i], mix[i]) << i;
    }
    // Each reference has the trapezoid sum of S y-bar over 5-nm steps at 100.
    for (float T : {2000.0f, 4800.0f, 6500.0f, 12000.0f}) {
        ASSERT_EQ(kvmath::Tm30Reference(T, got), 81);
        double Y = 0;
        // Trapezoid over the 80 intervals of 5 nm: the half-width 2.5 times the sum of S·ȳ at both
        // ends. kCmf1931 is indexed from 360 nm at 1 nm, so 380 nm is index 20 and each step adds
        // 5.
        for (int i = 0; i < 80; ++i)
            Y += 2.5 * (got[i] * kvmath::cie::kCmf1931[1][20 + 5 * i] +
                        got[i + 1] * kvmath::cie::kCmf1931[1][20 + 5 * i + 5]);
        EXPECT_NEAR(Y, 100.0, 1e-4) << T;
    }
}

TEST(ColourRendition, DaylightUsesThePublishedCoefficients) {
    // Chromaticity x of the daylight reference against the published x_D, first
    // set up to 7000 K, second above.
    auto xD = [](double T) {
        // The test is T <= 7000, so 7000 K takes the first coefficient set and 7000.5 K the
        // second; the list below puts one point on each side of the switch.
        return T <= 7000.0 ? -4.6070e9 / (T * T * T) + 2.9678e6 / (T * T) + 99.11 / T + 0.244063
                           : -2.0064e9 / (T * T * T) + 1.9018e6 / (T * T) + 247.48 / T + 0.237040;
    };
    for (float T : {5500.0f, 6500.0f, 7000.0f, 7000.5f, 10000.0f, 25000.0f}) {
        double S[81];
        ASSERT_EQ(kvmath::Tm30DaylightReference(T, S), 81);
        // Plain sums without the 5-nm width, because the width cancels in X/(X+Y+Z).
        double X = 0, Y = 0, Z = 0;
        for (int i = 0; i < 81; ++i) {
            X += S[i] * kvmath::cie::kCmf1931[0][20 + 5 * i];
            Y += S[i] * kvmath::cie::kCmf1931[1][20 + 5 * i];
            Z += S[i] * kvmath::cie::kCmf1931[2][20 + 5 * i];
        }
        EXPECT_NEAR(X / (X + Y + Z), xD(T), 3e-4) << T;
    }
}

TEST(ColourRendition, ReferenceAsTestSpectrumIsAPerfectMatch) {
    // The temperatures straddle the 4500 and 5500 K blend limits and the 7000 K daylight switch,
    // so every selection branch is tried.
    for (float T : {2700.0f, 4500.0f, 4800.0f, 5000.0f, 5500.0f, 6500.0f, 7000.0f, 7000.5f, 20000.0f}) {
        const Spectrum s = referenceSpectrum(T);
        double rf = 0, rg = 0;
        ASSERT_EQ(analyse(s, T, &rf, &rg), 1) << T;
        EXPECT_NEAR(rf, kPerfectRf, 1e-9) << T;
        // An exact match scores about 100.00045 on this scale rather than exactly 100, while Rg
        // comes out at exactly 100.
        EXPECT_NEAR(rf, 100.00045, 1e-5) << T;
        EXPECT_NEAR(rg, 100.0, 1e-9) << T;
    }
}

TEST(ColourRendition, ScaleReservedArgumentsAndWideRangeDoNotMatter) {
    const Spectrum s = led(380, 780);
    double rf = 0, rg = 0;
    ASSERT_EQ(analyse(s, 6200, &rf, &rg), 1);
    // The LED is far from the reference at 6200 K, so Rf must fall strictly between 50 and 99;
    // this keeps the comparisons below meaningful.
    EXPECT_LT(rf, 99.0);
    EXPECT_GT(rf, 50.0);
    for (float factor : {1e-3f, 3.7f, 250.0f}) {
        Spectrum scaled = s;
        // Factors from 1e-3 to 250 must leave Rf and Rg within 1e-4, so only the shape of the
        // spectrum matters, not its level.
        for (float& v : scaled.v) v *= factor;
        double rf2 = 0, rg2 = 0;
        ASSERT_EQ(analyse(scaled, 6200, &rf2, &rg2), 1) << factor;
        EXPECT_NEAR(rf2, rf, 1e-4) << factor;
        EXPECT_NEAR(rg2, rg, 1e-4) << factor;
    }
    double rf2 = 0, rg2 = 0;
    // The non-zero values 7, -1 and 123456 in the three middle arguments must give bit-identical
    // results.
    ASSERT_EQ(ColorRenditionAnalysis(s.wl.data(), s.v.data(), s.n(), 6200, 7, -1, 123456, &rf2, &rg2), 1);
    EXPECT_EQ(rf2, rf);
    EXPECT_EQ(rg2, rg);
    // Only 380-780 nm of a wider spectrum is used.
    ASSERT_EQ(analyse(led(300, 1000), 6200, &rf2, &rg2), 1);
    // EXPECT_EQ rather than EXPECT_NEAR: led(300, 1000) holds the same values as led(380, 780) at
    // 380-780 nm, so the results must match exactly.
    EXPECT_EQ(rf2, rf);
    EXPECT_EQ(rg2, rg);
}

TEST(ColourRendition, NarrowBandSourceLosesFidelityAndWidensGamut) {
    // Three narrow lines (blue, green, red) saturate colours: low Rf, Rg above 100.
    Spectrum rgb;
    for (int nm = 380; nm <= 780; ++nm) {
        double v = 0;
        // Between the lines the power is nearly zero. For example, at 495 nm, 40 nm from both
        // neighbours, it is 2·exp(-25) ≈ 3e-11.
        for (double centre : {455.0, 535.0, 615.0}) v += std::exp(-std::pow((nm - centre) / 8.0, 2));
        rgb.wl.push_back(static_cast<float>(nm));
        rgb.v.push_back(static_cast<float>(v));
    }
    double rf = 0, rg = 0;
    ASSERT_EQ(analyse(rgb, 6400, &rf, &rg), 1);
    // Rf must be below 80 and Rg above 110.
    EXPECT_LT(rf, 80.0);
    EXPECT_GT(rg, 110.0);
}

TEST(ColourRendition, FailuresLeaveTheOutputsUntouched) {
    const Spectrum good = led(380, 780);
    // led(380, 381) has only two points, below the minimum count, and fails with -2.
    const Spectrum from381 = led(381, 780), to779 = led(380, 779), two = led(380, 381);
    Spectrum dark = good;
    for (float& v : dark.v) v = 0.0f;
    Spectrum withNaN = good;
    // A single NaN at index 200 (580 nm) must be rejected in the same way as an all-zero spectrum.
    withNaN.v[200] = std::nanf("");
    // Raw pointers are used so that null arrays can be passed. expect is the return code: -1 for a
    // zero, negative or NaN CCT, -2 for too few points or a null array, -3 when 380-780 nm is not
    // covered, -4 for the 10 K case, and -5 for a dark or non-finite spectrum.
    struct Case {
        const char* what;
        const float* wl;
        const float* v;
        int n;
        float cct;
        int expect;
    } cases[] = {
        {"cct 0", good.wl.data(), good.v.data(), good.n(), 0.0f, -1},
        {"cct negative", good.wl.data(), good.v.data(), good.n(), -300.0f, -1},
        {"cct NaN", good.wl.data(), good.v.data(), good.n(), std::nanf(""), -1},
        {"two points", two.wl.data(), two.v.data(), two.n(), 5000, -2},
        {"null wavelengths", nullptr, good.v.data(), good.n(), 5000, -2},
        {"null values", good.wl.data(), nullptr, good.n(), 5000, -2},
        {"starts at 381 nm", from381.wl.data(), from381.v.data(), from381.n(), 5000, -3},
        {"ends at 779 nm", to779.wl.data(), to779.v.data(), to779.n(), 5000, -3},
        {"reference of 10 K", good.wl.data(), good.v.data(), good.n(), 10.0f, -4},
        {"dark spectrum", dark.wl.data(), dark.v.data(), dark.n(), 5000, -5},
        {"value not a number", withNaN.wl.data(), withNaN.v.data(), withNaN.n(), 5000, -5},
    };
    for (const auto& c : cases) {
        // Sentinel values that must survive every failure, showing that rf and rg are written only
        // on success.
        double rf = -123.0, rg = -456.0;
        EXPECT_EQ(ColorRenditionAnalysis(c.wl, c.v, c.n, c.cct, 0, 0, 0, &rf, &rg), c.expect) << c.what;
        EXPECT_EQ(rf, -123.0) << c.what;
        EXPECT_EQ(rg, -456.0) << c.what;
    }
}

TEST(ColourRendition, Exported) {
    // Only ColorRenditionAnalysis must be visible; the three reference builders must stay hidden
    // even though the tests above call them.
    ExpectKvMathExports({"ColorRenditionAnalysis"});
    ExpectKvMathHidden({"Tm30PlanckianReference", "Tm30DaylightReference", "Tm30BlendedReference"});
}

}  // namespace
