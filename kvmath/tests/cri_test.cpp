/*
 * Tests the CIE colour rendering calculators. CRI_DefaultCalc2 and CRI_DefaultCalc2X take sampled
 * spectra as wavelength and value arrays, while CRI_Calc and CRI_DefaultCalc take values on a
 * uniform typ_wlinfo grid. Helpers build spectra on any even grid or on the 2-nm grid. They also
 * build the references the calculator should use, from BlackBodyCurve or CriDaylightCurve, so a
 * matching reference fed back as the test light must score 100. The tests cover the sample tables,
 * the daylight coefficients, reference selection and flags at boundary CCTs, caller references and
 * replacement samples, warnings and error codes. On failure the result record is expected to be
 * all zero.
 */
#include "kvmath/cri.h"

#include "colorimetry/cie_tables.h"
#include "colorimetry/cri_internal.h"
#include "kvmath/cct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using kvmath::cie::kCriSamples2nm;

// A sampled spectrum: wavelengths (nm) and values.
struct Spectrum {
    std::vector<float> wl, v;
    int n() const { return static_cast<int>(wl.size()); }
};

template <typename F>
Spectrum sampled(float start, float end, int count, F f) {
    Spectrum s;
    for (int i = 0; i < count; ++i) {
        // Places count points evenly from start to end inclusive, so count must be at least 2. For
        // example, 471 points over 360-830 nm give a 1-nm step and 236 points a 2-nm step.
        const float w = start + (end - start) * static_cast<float>(i) / static_cast<float>(count - 1);
        s.wl.push_back(w);
        s.v.push_back(static_cast<float>(f(w)));
    }
    return s;
}

// Pairs CRI_SAMPLE_POINTS_2NM values with wavelengths 360 + 2i nm; the array passed in must hold
// at least that many values.
Spectrum grid2nm(const float* values) {
    Spectrum s;
    for (int i = 0; i < CRI_SAMPLE_POINTS_2NM; ++i) {
        s.wl.push_back(360.0f + 2.0f * static_cast<float>(i));
        s.v.push_back(values[i]);
    }
    return s;
}

// The reference the calculator should build for T, made here from the
// blackbody routine or the daylight curve directly.
Spectrum planck2nm(float T) {
    // Four floats beyond the grid are allocated for BlackBodyCurve, but grid2nm copies only the
    // first CRI_SAMPLE_POINTS_2NM of them.
    std::vector<float> v(CRI_SAMPLE_POINTS_2NM + 4);
    EXPECT_EQ(BlackBodyCurve(T, 0.36f, 0.83f, 0.002f, v.data()), 1);
    return grid2nm(v.data());
}

Spectrum daylight2nm(float T) {
    std::vector<float> v(CRI_SAMPLE_POINTS_2NM);
    // CriDaylightCurve is expected to return 1; the daylight test shows that it writes no more
    // values than the count it is given.
    EXPECT_EQ(kvmath::CriDaylightCurve(T, v.data(), CRI_SAMPLE_POINTS_2NM), 1);
    return grid2nm(v.data());
}

// A broad smooth white-ish spectrum unlike any reference.
double broad(double nm) { return 0.3 + std::exp(-std::pow((nm - 450.0) / 20.0, 2)) + std::exp(-std::pow((nm - 590.0) / 80.0, 2)); }

// With no ref, passes null arrays and count 0 so that the calculator builds its own reference for
// cct. A negative refCount means the whole of ref; otherwise a shorter count can be passed to
// probe the 50-point threshold.
int calc(const Spectrum& test, float cct, CriResult* r, const Spectrum* ref = nullptr, int refCount = -1) {
    if (!ref) return CRI_DefaultCalc2(nullptr, nullptr, 0, test.wl.data(), test.v.data(), test.n(), cct, r);
    return CRI_DefaultCalc2(ref->wl.data(), ref->v.data(), refCount < 0 ? ref->n() : refCount, test.wl.data(),
                            test.v.data(), test.n(), cct, r);
}

void expectAllHundred(const CriResult& r, float tol, const char* what) {
    // Checks all 16 indices, not only the 14 standard samples, as well as Ra.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(r.R[i], 100.0f, tol) << what << " R" << i + 1;
    EXPECT_NEAR(r.Ra, 100.0f, tol) << what;
}

CriResult garbage() {
    CriResult r;
    // Fills every byte with 0x5A so that any field the calculator leaves unwritten shows up as
    // non-zero.
    std::memset(&r, 0x5A, sizeof r);
    return r;
}

bool allZero(const CriResult& r) {
    const CriResult zero{};
    // A byte comparison with a value-initialised record, so a field set to -0.0f would also fail.
    return std::memcmp(&r, &zero, sizeof r) == 0;
}

TEST(CriTables, SampleTablesHoldThePublishedValues) {
    // The 14 test-colour samples at 360 nm and the extra sample's 5-nm values.
    const float at360[14] = {0.116f, 0.053f, 0.058f, 0.057f, 0.143f, 0.079f, 0.150f,
                             0.075f, 0.069f, 0.042f, 0.074f, 0.189f, 0.071f, 0.036f};
    float v[95];
    typ_wlinfo g{};
    for (int i = 0; i < 14; ++i) {
        // The function returns the index it copied and reports the 5-nm grid from 360 to 830 nm,
        // which is 95 points.
        ASSERT_EQ(GetCRITestColorData(i, v, &g), i);
        EXPECT_EQ(v[0], at360[i]) << "TCS" << i + 1;
        EXPECT_EQ(kCriSamples2nm[i][0], at360[i]) << "TCS" << i + 1;
    }
    EXPECT_EQ(g.start, 360.0f);
    EXPECT_EQ(g.end, 830.0f);
    EXPECT_EQ(g.step, 5.0f);
    ASSERT_EQ(GetCRITestColorData(14, v, &g), 14);
    const float from380[10] = {0.131f, 0.139f, 0.147f, 0.153f, 0.158f, 0.162f, 0.164f, 0.167f, 0.170f, 0.175f};
    // On the 5-nm grid from 360 nm, index 4 is 380 nm; (580 - 360) / 5 = 44 and (780 - 360) / 5 =
    // 84.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(v[4 + k], from380[k]) << 380 + 5 * k;
    EXPECT_EQ(v[(580 - 360) / 5], 0.285f);
    EXPECT_EQ(v[(780 - 360) / 5], 0.611f);
    // The extra sample is zero below 380 nm (indices 0-3) and above 780 nm (index 85 is 785 nm and
    // index 94 is 830 nm).
    for (int k : {0, 1, 2, 3, 85, 94}) EXPECT_EQ(v[k], 0.0f) << 360 + 5 * k;
}

TEST(CriTables, TwoNanometreTablesAreLinearResamplings) {
    for (int s = 0; s < 16; ++s) {
        float v5[95];
        GetCRITestColorData(s, v5, nullptr);
        for (int i = 0; i < CRI_SAMPLE_POINTS_2NM; ++i) {
            const int nm = 360 + 2 * i;
            // For example, 362 nm gives j = 0 and frac = 0.4, so the expected value is v5[0] +
            // 0.4·(v5[1] - v5[0]). Every 10 nm from 360 lands exactly on a 5-nm point.
            const int j = (nm - 360) / 5;
            const float frac = static_cast<float>((nm - 360) % 5) / 5.0f;
            // The frac == 0 branch also stops 830 nm (j = 94) from reading v5[95], which is past
            // the end.
            float expect = frac == 0.0f ? v5[j] : v5[j] + frac * (v5[j + 1] - v5[j]);
            // Samples 15 and 16 are zero outside 380-780 nm even where interpolation would not
            // give zero. For example, 378 nm would fall on the ramp between 375 nm (0) and 380 nm.
            if (s >= 14 && (nm < 380 || nm > 780)) expect = 0.0f;
            EXPECT_NEAR(kCriSamples2nm[s][i], expect, 1e-6f) << "sample " << s + 1 << " @ " << nm;
        }
    }
    // In the 2-nm table, sample 16 is by default a copy of sample 15.
    EXPECT_EQ(0, std::memcmp(kCriSamples2nm[14], kCriSamples2nm[15], sizeof kCriSamples2nm[14]));
    // Three daylight component rows on the 2-nm grid; index 100 is 360 + 2·100 = 560 nm.
    const auto& S = kvmath::cie::kDaylightComponents2nm;
    EXPECT_FLOAT_EQ(S[0][0], 61.5f);
    EXPECT_FLOAT_EQ(S[1][0], 38.0f);
    EXPECT_FLOAT_EQ(S[2][0], 5.3f);
    EXPECT_FLOAT_EQ(S[0][100], 100.0f);  // 560 nm
    EXPECT_FLOAT_EQ(S[1][100], 0.0f);
    EXPECT_FLOAT_EQ(S[2][100], 0.0f);
}

TEST(CriTables, OutOfRangeIndexCopiesSampleOne) {
    float first[95], v[95];
    GetCRITestColorData(0, first, nullptr);
    for (int index : {-1, 16, 1000}) {
        std::memset(v, 0, sizeof v);
        // Any index outside 0-15 returns 0 and copies sample 1; memset first clears v so that the
        // copy is really observed.
        EXPECT_EQ(GetCRITestColorData(index, v, nullptr), 0) << index;
        EXPECT_EQ(0, std::memcmp(v, first, sizeof v)) << index;
    }
    float s15[95], s16[95];
    GetCRITestColorData(14, s15, nullptr);
    // Index 15 is valid and returns 15, but its values equal those of sample 15 (index 14).
    EXPECT_EQ(GetCRITestColorData(15, s16, nullptr), 15);
    EXPECT_EQ(0, std::memcmp(s15, s16, sizeof s15));
}

TEST(CriDaylight, UsesTheRoundedCoefficientsSwitchingAbove7000K) {
    // Chromaticity x of the curve against the rounded x_D of each coefficient
    // set; the published set gives 0.3127 at 6500 K, the rounded one 0.3095.
    auto roundedXd = [](double T) {
        return T <= 7000.0 ? -4.6e9 / (T * T * T) + 3.0e6 / (T * T) + 99.0 / T + 0.24
                           : -2.0e9 / (T * T * T) + 1.9e6 / (T * T) + 247.0 / T + 0.23704;
    };
    for (float T : {5000.0f, 6500.0f, 7000.0f, 7000.5f, 25000.0f}) {
        const Spectrum d = daylight2nm(T);
        double X = 0, Y = 0, Z = 0;
        for (int i = 0; i < CRI_SAMPLE_POINTS_2NM; ++i) {
            // kCmf1931 is indexed from 360 nm at 1 nm, so 2-nm point i is index 2i.
            X += d.v[i] * kvmath::cie::kCmf1931[0][2 * i];
            Y += d.v[i] * kvmath::cie::kCmf1931[1][2 * i];
            Z += d.v[i] * kvmath::cie::kCmf1931[2][2 * i];
        }
        EXPECT_NEAR(X / (X + Y + Z), roundedXd(T), 3e-4) << T;
    }
    EXPECT_GT(roundedXd(7000.5) - roundedXd(7000.0), 3e-3);  // the two sets do not meet at 7000 K
    // Asking for 2 values into a 3-element array must leave the third at -1, so the curve writes
    // no further than the count given.
    float tail[3] = {-1, -1, -1};
    EXPECT_EQ(kvmath::CriDaylightCurve(6500.0f, tail, 2), 1);
    EXPECT_EQ(tail[2], -1.0f);
}

TEST(CriDefaultCalc2X, ReferenceSelectionAtTheBoundaryTemperatures) {
    // planck says whether the calculator should build a Planckian reference at cct; highCct is the
    // highCctFlag value expected.
    struct Case {
        float cct;
        bool planck;
        int highCct;
    } cases[] = {{1000, true, 0},  {4999, true, 0},  {5000, false, 0},    {7000, false, 0},
                 {7000.5f, false, 0}, {25000, false, 0}, {25001, true, 1}, {30000, true, 1}};
    // Together the rows expect Planck below 5000 K, daylight from 5000 to 25000 K, and Planck
    // again above 25000 K with highCctFlag set.
    for (const auto& c : cases) {
        // The matching reference given as the test spectrum reproduces itself.
        const Spectrum own = c.planck ? planck2nm(c.cct) : daylight2nm(c.cct);
        // Starting from garbage shows that a successful call writes every field, including the
        // flags and reserved words.
        CriResult r = garbage();
        ASSERT_EQ(calc(own, c.cct, &r), 1) << c.cct;
        expectAllHundred(r, 0.001f, "matching reference");
        EXPECT_EQ(r.dcFlag1, 0);
        EXPECT_EQ(r.dcFlag2, 0);
        EXPECT_EQ(r.highCctFlag, c.highCct) << c.cct;
        EXPECT_EQ(r.reserved[0], 0);
        EXPECT_EQ(r.reserved[1], 0);
        // The other kind of reference does not.
        const Spectrum other = c.planck ? daylight2nm(c.cct) : planck2nm(c.cct);
        ASSERT_EQ(calc(other, c.cct, &r), 1) << c.cct;
        // An Ra below 99.99 shows that the two references really differ at each CCT, so the first
        // check identifies which one was selected.
        EXPECT_LT(r.Ra, 99.99f) << c.cct;
    }
}

TEST(CriDefaultCalc2X, SpectrumAsItsOwnReference) {
    const Spectrum s = sampled(360, 830, 471, broad);
    CriResult r{};
    // s is passed as both reference and test; a caller reference of at least 50 points replaces
    // the built one.
    ASSERT_EQ(calc(s, 4000, &r, &s), 1);
    expectAllHundred(r, 0.001f, "own reference");
    EXPECT_EQ(r.dcFlag1 + r.dcFlag2 + r.highCctFlag, 0);

    // More points than the original work array held.
    const Spectrum fine = sampled(360, 830, 6001, broad);
    // 6001 points over 360-830 nm is a step of about 0.078 nm.
    ASSERT_EQ(calc(fine, 4000, &r, &fine), 1);
    expectAllHundred(r, 0.001f, "6001 points");
}

TEST(CriDefaultCalc2X, CallersReferenceFromFiftyPoints) {
    const Spectrum test = sampled(360, 830, 236, broad);
    const Spectrum ref50 = sampled(360, 830, 50, broad);  // the same light, coarser
    CriResult r{};
    // Passing 50 explicitly is enough for the reference to be used; the coarser sampling may cost
    // up to 0.01 on each index.
    ASSERT_EQ(calc(test, 3000, &r, &ref50, 50), 1);
    expectAllHundred(r, 0.01f, "50-point reference");
    // 49 points do not count as given: the 3000-K Planckian reference is built.
    ASSERT_EQ(calc(test, 3000, &r, &ref50, 49), 1);
    EXPECT_LT(r.Ra, 99.0f);
    CriResult built{};
    ASSERT_EQ(calc(test, 3000, &built), 1);
    // Byte-identical to the run with no reference, so a 49-point reference is ignored entirely
    // rather than used in part.
    EXPECT_EQ(0, std::memcmp(&r, &built, sizeof r));
}

TEST(CriDefaultCalc2X, FarFromTheReferenceStillComputesAndFlags) {
    const Spectrum day = daylight2nm(6500);
    for (float cct : {2700.0f, 28000.0f}) {
        CriResult r{};
        // 6500 K daylight judged at 2700 K or at 28000 K sets both dc flags, yet the indices are
        // still computed.
        ASSERT_EQ(calc(day, cct, &r), 1) << cct;
        EXPECT_EQ(r.dcFlag1, 1) << cct;
        EXPECT_EQ(r.dcFlag2, 1) << cct;
        EXPECT_EQ(r.highCctFlag, 0) << cct;
        EXPECT_NE(r.R[0], 0.0f);
        EXPECT_GT(r.Ra, 0.0f);
    }
}

TEST(CriDefaultCalc2X, NegativeIndicesKeptWhileRaStopsAtZero) {
    // A narrow sodium-like line renders most samples very badly.
    const Spectrum line = sampled(360, 830, 941, [](double nm) { return std::exp(-std::pow((nm - 589.0) / 2.0, 2)); });
    CriResult r{};
    ASSERT_EQ(calc(line, 1800, &r), 1);
    double mean = 0;
    float lowest = 100;
    // The mean of R1-R8, the eight samples Ra is defined over. While this mean is negative, Ra is
    // expected to be exactly 0, whereas individual R values keep their negative signs.
    for (int i = 0; i < 8; ++i) mean += r.R[i] / 8.0;
    for (float v : r.R) lowest = std::min(lowest, v);
    EXPECT_LT(mean, 0.0);
    EXPECT_LT(lowest, 0.0f);
    EXPECT_EQ(r.Ra, 0.0f);
}

TEST(CriDefaultCalc2X, ReplacementSamples) {
    const Spectrum test = sampled(360, 830, 471, broad);
    CriResult plain{}, r{};
    ASSERT_EQ(calc(test, 3500, &plain), 1);

    // TCS01 in place of sample 16 gives R16 = R1; the built-in table handed in
    // as sample 15 changes nothing.
    const Spectrum tcs1 = grid2nm(kCriSamples2nm[0]);
    const Spectrum s15 = grid2nm(kCriSamples2nm[14]);
    // After the CCT come two replacement triples (wavelengths, values, count), the first for
    // sample 15 and the second for sample 16.
    ASSERT_EQ(CRI_DefaultCalc2X(nullptr, nullptr, 0, test.wl.data(), test.v.data(), test.n(), 3500, s15.wl.data(),
                                s15.v.data(), s15.n(), tcs1.wl.data(), tcs1.v.data(), tcs1.n(), &r),
              1);
    EXPECT_EQ(r.R[15], plain.R[0]);
    EXPECT_EQ(r.R[14], plain.R[14]);
    // By default R16 differs from R1, so the equality above comes from the replacement.
    EXPECT_NE(plain.R[15], plain.R[0]);

    // Triples with a null array or a count of 0 are ignored.
    const float* none = nullptr;
    struct {
        const float* wl;
        const float* v;
        int n;
    } ignored[] = {{none, tcs1.v.data(), tcs1.n()}, {tcs1.wl.data(), none, tcs1.n()}, {tcs1.wl.data(), tcs1.v.data(), 0}};
    for (const auto& t : ignored) {
        ASSERT_EQ(CRI_DefaultCalc2X(nullptr, nullptr, 0, test.wl.data(), test.v.data(), test.n(), 3500, t.wl, t.v,
                                    t.n, t.wl, t.v, t.n, &r),
                  1);
        // Each triple with a null array or a zero count must give a record bit-identical to the
        // plain run.
        EXPECT_EQ(0, std::memcmp(&r, &plain, sizeof r));
    }
    // The short form is the long one without replacements.
    ASSERT_EQ(CRI_DefaultCalc2X(nullptr, nullptr, 0, test.wl.data(), test.v.data(), test.n(), 3500, nullptr, nullptr,
                                0, nullptr, nullptr, 0, &r),
              1);
    EXPECT_EQ(0, std::memcmp(&r, &plain, sizeof r));
}

TEST(CriDefaultCalc2X, FailuresLeaveTheRecordZero) {
    const Spectrum test = sampled(360, 830, 471, broad);
    // This sample stops at 829 nm, short of 830 nm, and is rejected with -3.
    Spectrum shortSample = sampled(360, 829, 236, [](double) { return 0.5; });
    // Two points do span 360-830 nm, but the count is too small and gives -801.
    Spectrum twoPoints = sampled(360, 830, 2, [](double) { return 0.5; });
    Spectrum backwards = test;
    // Swapping 100 adjacent pairs among the first 200 wavelengths breaks the increasing order,
    // which gives -799.
    for (int i = 0; i < 100; ++i) std::swap(backwards.wl[2 * i], backwards.wl[2 * i + 1]);
    Spectrum nine = sampled(360, 830, 9, broad);

    // refWl and refCount describe the caller reference, whose values are always passed as null. A
    // count of 60 with null arrays gives -701.
    struct Case {
        const char* what;
        const Spectrum* test;
        bool nullValues;
        float cct;
        const Spectrum* replacement;
        const float* refWl;
        int refCount;
        int expect;
    } cases[] = {
        {"999 K", &test, false, 999, nullptr, nullptr, 0, -1},
        {"30001 K", &test, false, 30001, nullptr, nullptr, 0, -1},
        {"NaN K", &test, false, std::nanf(""), nullptr, nullptr, 0, -1},
        {"9 points", &nine, false, 3000, nullptr, nullptr, 0, -2},
        {"null values", &test, true, 3000, nullptr, nullptr, 0, -2},
        {"sample ends at 829 nm", &test, false, 3000, &shortSample, nullptr, 0, -3},
        {"two-point sample", &test, false, 3000, &twoPoints, nullptr, 0, -801},
        {"wavelengths not increasing", &backwards, false, 3000, nullptr, nullptr, 0, -799},
        {"null reference arrays", &test, false, 3000, nullptr, nullptr, 60, -701},
    };
    for (const auto& c : cases) {
        CriResult r = garbage();
        const float* values = c.nullValues ? nullptr : c.test->v.data();
        // The sample-16 replacement is always empty here; only the sample-15 triple varies.
        const int got = CRI_DefaultCalc2X(c.refWl, nullptr, c.refCount, c.test->wl.data(), values, c.test->n(), c.cct,
                                          c.replacement ? c.replacement->wl.data() : nullptr,
                                          c.replacement ? c.replacement->v.data() : nullptr,
                                          c.replacement ? c.replacement->n() : 0, nullptr, nullptr, 0, &r);
        EXPECT_EQ(got, c.expect) << c.what;
        // Every failure must zero the record, not leave the garbage fill in place.
        EXPECT_TRUE(allZero(r)) << c.what;
    }
    // A null result pointer is rejected with -2.
    EXPECT_EQ(CRI_DefaultCalc2(nullptr, nullptr, 0, test.wl.data(), test.v.data(), test.n(), 3000, nullptr), -2);
}

TEST(CriDefaultCalc2X, ZeroReferenceSide) {
    const Spectrum test = sampled(360, 830, 471, broad);
    const Spectrum dark = sampled(360, 830, 471, [](double) { return 0.0; });
    CriResult r = garbage();
    // A dark caller reference gives -899 and zeroes the record; a dark test light gives -799.
    EXPECT_EQ(calc(test, 3000, &r, &dark), -899);
    EXPECT_TRUE(allZero(r));
    EXPECT_EQ(calc(dark, 3000, &r), -799);
}

}  // namespace

namespace {

// A uniformly sampled spectrum.
struct Uniform {
    std::vector<float> v;
    // The grid is given as start, end and step, with one value per point that WLNumPts counts.
    typ_wlinfo grid;
};

template <typename F>
Uniform uniform(float start, float end, float step, F f) {
    Uniform u{{}, {start, end, step}};
    // Value i is f at start + step·i, for each point WLNumPts reports.
    for (int i = 0; i < WLNumPts(&u.grid); ++i) u.v.push_back(static_cast<float>(f(start + step * i)));
    return u;
}

TEST(CriCalc, OwnReferenceAndAgreementWithTheSampledCalculator) {
    const Uniform test = uniform(360, 830, 1, broad);
    float R[16];
    int warnings[3] = {7, 7, 7};  // left over from an earlier call
    // CRI_Calc takes the reference before the test light, each as values plus a grid. It writes 16
    // indices into R and three warning codes. The same light on both sides gives 100 everywhere
    // and sets every warning to 0.
    ASSERT_EQ(CRI_Calc(test.v.data(), &test.grid, test.v.data(), &test.grid, R, warnings), 1);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(R[i], 100.0f, 0.001f) << "R" << i + 1;
    for (int w : warnings) EXPECT_EQ(w, 0);

    // Against a 3000-K Planckian reference both calculators agree closely.
    const Spectrum planck = planck2nm(3000);
    const typ_wlinfo planckGrid{360, 830, 2};
    // The reference is on the 2-nm grid and the test light on the 1-nm grid; the two grids need
    // not match.
    ASSERT_EQ(CRI_Calc(planck.v.data(), &planckGrid, test.v.data(), &test.grid, R, warnings), 1);
    CriResult r{};
    const Spectrum sampledTest = sampled(360, 830, 471, broad);
    ASSERT_EQ(calc(sampledTest, 3000, &r, &planck), 1);
    // Within 0.25 of the sampled calculator given the same 3000 K Planckian reference.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(R[i], r.R[i], 0.25f) << "R" << i + 1;
    EXPECT_LT(r.Ra, 99.0f);
}

TEST(CriCalc, WarningsInOrder) {
    const Uniform fine = uniform(360, 830, 1, broad);
    const Uniform coarse = uniform(360, 830, 10, broad);
    const Uniform bluish = uniform(360, 830, 1, [](double nm) { return broad(nm) * (1.0 + (600.0 - nm) / 300.0); });
    // Codes seen: 1 for a 10-nm reference, 2 for a 10-nm test light, and 3 when the test light is
    // tilted toward blue (a factor of 1.67 at 400 nm, 0.67 at 700 nm). The codes fill the array
    // from index 0 in that order, so {2, 0, 0} means only the test was coarse.
    struct {
        const Uniform* ref;
        const Uniform* test;
        int expect[3];
    } cases[] = {
        {&fine, &fine, {0, 0, 0}},       {&coarse, &fine, {1, 0, 0}},   {&fine, &coarse, {2, 0, 0}},
        {&coarse, &coarse, {1, 2, 0}},   {&fine, &bluish, {3, 0, 0}},   {&coarse, &bluish, {1, 3, 0}},
    };
    for (const auto& c : cases) {
        float R[16];
        int warnings[3] = {9, 9, 9};
        ASSERT_EQ(CRI_Calc(c.ref->v.data(), &c.ref->grid, c.test->v.data(), &c.test->grid, R, warnings), 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(warnings[k], c.expect[k]) << k;
    }
    Uniform coarseBluish = uniform(360, 830, 10, [](double nm) { return broad(nm) * (1.0 + (600.0 - nm) / 300.0); });
    float R[16];
    int warnings[3] = {};
    ASSERT_EQ(CRI_Calc(coarse.v.data(), &coarse.grid, coarseBluish.v.data(), &coarseBluish.grid, R, warnings), 1);
    EXPECT_EQ(warnings[0], 1);
    EXPECT_EQ(warnings[1], 2);
    EXPECT_EQ(warnings[2], 3);
    // A null warnings pointer is accepted.
    ASSERT_EQ(CRI_Calc(fine.v.data(), &fine.grid, fine.v.data(), &fine.grid, R, nullptr), 1);
}

TEST(CriCalc, Failures) {
    const Uniform good = uniform(360, 830, 1, broad);
    const Uniform dark = uniform(360, 830, 1, [](double) { return 0.0; });
    const Uniform red = uniform(900, 1000, 1, broad);          // no overlap with the tables
    const Uniform edge = uniform(826, 900, 1, [](double) { return 1.0; });  // too little overlap with the samples
    struct {
        const char* what;
        const float* refValues;
        const typ_wlinfo* refGrid;
        const float* testValues;
        const typ_wlinfo* testGrid;
        int expect;
    } cases[] = {
        {"reference null", nullptr, &good.grid, good.v.data(), &good.grid, -2},
        {"reference grid null", good.v.data(), nullptr, good.v.data(), &good.grid, -2},
        {"reference outside the tables", red.v.data(), &red.grid, good.v.data(), &good.grid, -2},
        {"test null", good.v.data(), &good.grid, nullptr, &good.grid, -3},
        {"test outside the tables", good.v.data(), &good.grid, red.v.data(), &red.grid, -3},
        {"dark test", good.v.data(), &good.grid, dark.v.data(), &dark.grid, -3},
        {"dark reference", dark.v.data(), &dark.grid, good.v.data(), &good.grid, -3},
        {"sample product", edge.v.data(), &edge.grid, good.v.data(), &good.grid, -1},
    };
    for (const auto& c : cases) {
        float R[16];
        for (float& r : R) r = -55.0f;
        EXPECT_EQ(CRI_Calc(c.refValues, c.refGrid, c.testValues, c.testGrid, R, nullptr), c.expect) << c.what;
        // R[0] staying at -55 shows that nothing is written to R on failure.
        EXPECT_EQ(R[0], -55.0f) << c.what;
    }
    // A null R pointer is rejected with -1, the same code as the sample-product case.
    EXPECT_EQ(CRI_Calc(good.v.data(), &good.grid, good.v.data(), &good.grid, nullptr, nullptr), -1);
}

}  // namespace

namespace {

// Reuses a 2-nm Spectrum's values on the uniform 360-830 nm grid at 2 nm; the wavelength array is
// dropped.
Uniform onGrid2nm(const Spectrum& s) { return Uniform{s.v, {360, 830, 2}}; }

// CRI_DefaultCalc takes the CCT through a pointer. With no ref, null values and a null grid are
// passed so that the reference is built.
int defaultCalc(const Uniform& test, float cct, CriResult* r, const Uniform* ref = nullptr) {
    return CRI_DefaultCalc(ref ? ref->v.data() : nullptr, ref ? &ref->grid : nullptr, test.v.data(), &test.grid, &cct,
                           r);
}

TEST(CriDefaultCalc, BuiltReferencesAndAgreementWithTheSampledCalculator) {
    struct {
        float cct;
        bool planck;
        int highCct;
    } cases[] = {{4999, true, 0}, {5000, false, 0}, {25000, false, 0}, {25001, true, 1}, {40000, true, 1}};
    // The same selection limits as the sampled calculator, with highCctFlag set from 25001 K up to
    // at least 40000 K.
    for (const auto& c : cases) {
        const Uniform own = onGrid2nm(c.planck ? planck2nm(c.cct) : daylight2nm(c.cct));
        CriResult r = garbage();
        ASSERT_EQ(defaultCalc(own, c.cct, &r), 1) << c.cct;
        expectAllHundred(r, 0.001f, "matching reference");
        EXPECT_EQ(r.highCctFlag, c.highCct) << c.cct;
        EXPECT_EQ(r.dcFlag1, 0);
    }
    const Spectrum test = sampled(360, 830, 236, broad);
    for (float cct : {3000.0f, 6500.0f}) {
        CriResult uniformResult{}, sampledResult{};
        ASSERT_EQ(defaultCalc(onGrid2nm(test), cct, &uniformResult), 1);
        ASSERT_EQ(calc(test, cct, &sampledResult), 1);
        // The uniform and sampled calculators must agree within 0.05 on the same 2-nm light.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(uniformResult.R[i], sampledResult.R[i], 0.05f) << cct << " R" << i + 1;
        EXPECT_NEAR(uniformResult.Ra, sampledResult.Ra, 0.05f);
    }
}

TEST(CriDefaultCalc, CallersReferenceFromFiftyValidPoints) {
    const Uniform test = uniform(360, 830, 1, broad);
    CriResult own{}, built{}, r{};
    ASSERT_EQ(defaultCalc(test, 3000, &own, &test), 1);
    expectAllHundred(own, 0.01f, "own reference");
    ASSERT_EQ(defaultCalc(test, 3000, &built), 1);
    EXPECT_LT(built.Ra, 99.0f);

    // Over 360-830 nm, a step of 470/49 gives 50 points and a step of 470/48 gives 49.
    const Uniform fifty = uniform(360, 830, 470.0f / 49.0f, broad);
    const Uniform fortyNine = uniform(360, 830, 470.0f / 48.0f, broad);
    Uniform negativeStartCopy = test;
    // A start of -1 disqualifies a reference that otherwise has plenty of points.
    negativeStartCopy.grid.start = -1;
    const Uniform& negativeStart = negativeStartCopy;
    ASSERT_EQ(WLNumPts(&fifty.grid), 50);
    ASSERT_EQ(defaultCalc(test, 3000, &r, &fifty), 1);
    expectAllHundred(r, 0.05f, "50-point reference");
    for (const Uniform* notGiven : {&fortyNine, &negativeStart}) {
        ASSERT_EQ(defaultCalc(test, 3000, &r, notGiven), 1);
        // Both cases fall back to the built reference, byte for byte.
        EXPECT_EQ(0, std::memcmp(&r, &built, sizeof r));
    }
}

TEST(CriDefaultCalc, FailuresLeaveTheRecordZero) {
    const Uniform test = uniform(360, 830, 1, broad);
    const Uniform dark = uniform(360, 830, 1, [](double) { return 0.0; });
    const Uniform infrared = uniform(900, 1000, 1, broad);
    struct {
        const char* what;
        const Uniform* test;
        const Uniform* ref;
        float cct;
        int expect;
    } cases[] = {
        {"0 K", &test, nullptr, 0.0f, -5},
        {"100001 K", &test, nullptr, 100001.0f, -5},
        {"NaN K", &test, nullptr, std::nanf(""), -5},
        {"dark test", &dark, nullptr, 3000, -799},
        {"dark reference", &test, &dark, 3000, -899},
    };
    for (const auto& c : cases) {
        CriResult r = garbage();
        EXPECT_EQ(defaultCalc(*c.test, c.cct, &r, c.ref), c.expect) << c.what;
        EXPECT_TRUE(allZero(r)) << c.what;
    }
    CriResult r = garbage();
    // Light entirely above the tables fails with some non-positive code and a zeroed record.
    EXPECT_LE(defaultCalc(infrared, 3000, &r), 0);
    EXPECT_TRUE(allZero(r));
    r = garbage();
    // A null CCT pointer gives -5.
    EXPECT_EQ(CRI_DefaultCalc(nullptr, nullptr, test.v.data(), &test.grid, nullptr, &r), -5);
    EXPECT_TRUE(allZero(r));
    // Null test values, or null values and a null grid together, fail with a non-positive code.
    EXPECT_LE(CRI_DefaultCalc(nullptr, nullptr, nullptr, &test.grid, nullptr, &r), 0);
    const float cct = 3000;
    EXPECT_LE(CRI_DefaultCalc(nullptr, nullptr, nullptr, nullptr, &cct, &r), 0);
    EXPECT_TRUE(allZero(r));
    // A null result pointer gives -1.
    EXPECT_EQ(CRI_DefaultCalc(nullptr, nullptr, test.v.data(), &test.grid, &cct, nullptr), -1);
}

}  // namespace
