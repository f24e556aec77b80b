/*
 * Tests SpectralAnalysis2, which fills one ScanAnalysis record per spectrum, together with
 * CombineRegions, the axis labels, AverageReflectance and ApplyAmplitudeCalibration. The macro F
 * records each member's offset and size. ZeroOutside then blanks the allowed members in a copy and
 * compares what is left with a value-initialised record, so a test proves which fields a unit may
 * write. Analyse prefills the record with a nonzero byte pattern before the call, so any field
 * that is not written shows up. Results are also checked exactly against the per-unit library
 * calls run on the same spectrum.
 */
#include "scan_analysis.h"
#include "spectral_data_files.h"

#include "kvmath/spectral_files.h"
#include "kvmath/unit_types.h"

#include "spectra_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using Field = std::pair<size_t, size_t>;  // offset, size
// Builds a Field from a ScanAnalysis member's byte offset and size; offsetof needs ScanAnalysis to
// stay standard-layout.
#define F(name) Field{offsetof(ScanAnalysis, name), sizeof(ScanAnalysis::name)}

// Members written for every unit, counts included; the counts test allows only these plus
// integral.
const std::vector<Field> kShapeFields = {F(valid),  F(unitType),           F(moments),
                                         F(fwhm),   F(peakWavelength),     F(centroidWavelength),
                                         F(fittedPeakWavelength), F(gaussianPeakWavelength)};
// Colorimetry members written for every unit except counts, which must leave them all zero.
const std::vector<Field> kColourFields = {
    F(XYZ),        F(XYZ10), F(xyz), F(xyz10), F(uv),          F(uvPrime),    F(Luv),       F(Luv10),   F(Lab),
    F(Lab10),      F(dominantWavelength), F(locusPoint), F(cri), F(cct), F(purity), F(photonValue), F(fidelityRf),
    F(gamutRg)};

// The bytes of the record outside the given fields, which must all be 0.
bool ZeroOutside(const ScanAnalysis& a, std::vector<Field> allowed) {
    // Works on a copy so the caller's record is untouched; a nonzero byte inside an allowed member
    // is accepted because it is blanked here.
    ScanAnalysis copy = a;
    for (const Field& f : allowed) std::memset(reinterpret_cast<char*>(&copy) + f.first, 0, f.second);
    // Value-initialised, so every member of the reference is zero.
    const ScanAnalysis zero{};
    return std::memcmp(&copy, &zero, sizeof copy) == 0;
}

// Takes the first list by value, so the constant tables are never changed; order is irrelevant
// because ZeroOutside only blanks.
std::vector<Field> Join(std::vector<Field> a, const std::vector<Field>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The return code is dropped when result is null.
ScanAnalysis Analyse(const Spectrum& s, int unit, int* result = nullptr) {
    ScanAnalysis a;
    // With a nonzero fill, a field the function skips keeps this pattern and fails ZeroOutside or
    // an equality check.
    std::memset(&a, 0x5A, sizeof a);  // every field must be written
    const int r = SpectralAnalysis2(s.wl.data(), s.v.data(), s.n(), 4, unit, 0.3333f, 0.3333f, 0, 4, 0, &a);
    if (result) *result = r;
    return a;
}

// The shape fields must match SpectralAnalysis_Counts bit for bit, since EXPECT_EQ compares floats
// exactly.
TEST(ScanAnalysis, CountsFillOnlyTheShapeOfTheSpectrum) {
    const Spectrum s = Blackbody(3000, 1000.0f);
    int r = 0;
    const ScanAnalysis a = Analyse(s, UNIT_COUNTS, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(a.valid, 1);
    EXPECT_EQ(a.unitType, 0);
    auto lib = zeroed<CountsAnalysis>();
    ASSERT_EQ(SpectralAnalysis_Counts(s.wl.data(), s.v.data(), s.n(), lib.get()), 1);
    EXPECT_EQ(a.integral, lib->integral);
    EXPECT_GT(a.integral, 0.0f);
    EXPECT_EQ(a.moments.standardDeviation, lib->moments.standardDeviation);
    EXPECT_EQ(a.peakWavelength, lib->peaks.peakWavelength);
    EXPECT_EQ(a.centroidWavelength, lib->peaks.centroidWavelength);
    EXPECT_EQ(a.fittedPeakWavelength, lib->peaks.parabolaWavelength);
    EXPECT_EQ(a.gaussianPeakWavelength, lib->peaks.gaussianWavelength);
    EXPECT_EQ(a.fwhm, lib->fwhm);
    // No colorimetry for counts, and so no TM-30 indices either.
    EXPECT_TRUE(ZeroOutside(a, Join(kShapeFields, {F(integral)})));
}

// The first run measures illuminance for the unscaled spectrum; rescaling by 1000 / lux1 then
// targets 1000 (if lux1 were 250, the scale is 4). This relies on illuminance scaling linearly
// with the second Blackbody argument.
TEST(ScanAnalysis, IrradianceIsReadAsIntensityAtThreeDistances) {
    const Spectrum unit = Blackbody(3000);
    const float lux1 = Analyse(unit, UNIT_IRRADIANCE).illuminance[1];
    ASSERT_GT(lux1, 0.0f);
    const Spectrum s = Blackbody(3000, 1000.0f / lux1);
    const ScanAnalysis a = Analyse(s, UNIT_IRRADIANCE);
    const float lux = a.illuminance[1];
    EXPECT_NEAR(lux, 1000.0f, 0.05f);
    EXPECT_EQ(a.luminousIntensity, lux);
    // Both distance values are exact multiples of illuminance[1]: with lux 1000, 0.099856 gives
    // 99.856 and 0.01 gives 10.
    EXPECT_EQ(a.intensityAt316mm, lux * 0.099856f);
    EXPECT_EQ(a.intensityAt100mm, lux * 0.01f);
    EXPECT_NEAR(a.intensityAt316mm, 99.856f, 0.01f);
    EXPECT_NEAR(a.intensityAt100mm, 10.0f, 0.001f);
    EXPECT_EQ(a.integral, a.irradianceIntegral);
    EXPECT_GT(a.integral, 0.0f);
    EXPECT_NEAR(a.cct.cct, 3000.0f, 15.0f);
    EXPECT_GT(a.cri.Ra, 95.0f);
    // A Planckian source is its own TM-30 reference.
    EXPECT_GT(a.fidelityRf, 95.0f);
    EXPECT_NEAR(a.gamutRg, 100.0f, 3.0f);
}

// For example, transmittance lists meanPercent but not integral, so it must leave integral zero.
struct UnitCase {
    int unit;
    std::vector<Field> own;  // fields of the unit beyond the shape and the colour
};

// Every unit gets the same 4000 K spectrum. ZeroOutside then proves that a unit writes nothing
// beyond shape, colour and its own list; for example, radiant flux must leave luminousIntensity
// zero.
TEST(ScanAnalysis, EachUnitFillsItsOwnFieldsAndLeavesTheRestZero) {
    const std::vector<UnitCase> cases = {
        {UNIT_IRRADIANCE,
         {F(integral), F(irradianceIntegral), F(illuminance), F(luminousIntensity), F(intensityAt316mm),
          F(intensityAt100mm)}},
        {UNIT_RADIANT_INTENSITY, {F(integral), F(photometricTotal), F(luminousIntensity)}},
        {UNIT_RADIANT_FLUX, {F(integral), F(photometricTotal)}},
        {UNIT_RADIANCE, {F(integral), F(radianceIntegral), F(luminance)}},
        {UNIT_TRANSMITTANCE, {F(meanPercent)}},
        {UNIT_REFLECTANCE, {F(meanPercent)}},
    };
    const Spectrum s = Blackbody(4000, 50.0f);
    for (const UnitCase& c : cases) {
        // Tags any failure inside the loop with the unit number.
        SCOPED_TRACE(c.unit);
        int r = 0;
        const ScanAnalysis a = Analyse(s, c.unit, &r);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(a.valid, 1);
        EXPECT_EQ(a.unitType, c.unit);
        EXPECT_GT(a.XYZ[1], 0.0f);
        EXPECT_GT(a.cct.cct, 3900.0f);
        EXPECT_GT(a.fidelityRf, 0.0f);
        EXPECT_TRUE(ZeroOutside(a, Join(Join(kShapeFields, kColourFields), c.own)));
    }
}

// Intensity writes the library's luminousIntensity into both photometricTotal and
// luminousIntensity but leaves the two distance fields zero. Flux writes only photometricTotal.
TEST(ScanAnalysis, PhotometricValuesLandInTheirUnitsFields) {
    const Spectrum s = Blackbody(4000, 50.0f);
    float white[3] = {};

    const ScanAnalysis intensity = Analyse(s, UNIT_RADIANT_INTENSITY);
    auto ri = zeroed<RadiantIntensityAnalysis>();
    SpectralAnalysis_RadiantIntensity(s.wl.data(), s.v.data(), s.n(), 4, white, 4, nullptr, nullptr, 0, nullptr,
                                      nullptr, 0, ri.get());
    EXPECT_GT(ri->luminousIntensity, 0.0f);
    EXPECT_EQ(intensity.photometricTotal, ri->luminousIntensity);
    EXPECT_EQ(intensity.luminousIntensity, ri->luminousIntensity);
    EXPECT_EQ(intensity.intensityAt316mm, 0.0f);
    EXPECT_EQ(intensity.intensityAt100mm, 0.0f);

    const ScanAnalysis flux = Analyse(s, UNIT_RADIANT_FLUX);
    auto rf = zeroed<RadiantFluxAnalysis>();
    SpectralAnalysis_RadiantFlux(s.wl.data(), s.v.data(), s.n(), 4, white, 4, nullptr, nullptr, 0, nullptr, nullptr,
                                 0, rf.get());
    EXPECT_GT(rf->luminousFlux, 0.0f);
    EXPECT_EQ(flux.photometricTotal, rf->luminousFlux);
    EXPECT_EQ(flux.luminousIntensity, 0.0f);

    const ScanAnalysis radiance = Analyse(s, UNIT_RADIANCE);
    EXPECT_EQ(radiance.radianceIntegral, radiance.integral);
    EXPECT_GT(radiance.luminance[5], 0.0f);  // footlambert
}

// A flat spectrum at 40 gives meanPercent 40, and transmittance never fills integral.
TEST(ScanAnalysis, TransmittanceHasItsMeanAndNoIntegral) {
    const Spectrum s = FlatSpectrum(360, 830, 1, 40.0f);
    const ScanAnalysis a = Analyse(s, UNIT_TRANSMITTANCE);
    EXPECT_EQ(a.valid, 1);
    EXPECT_EQ(a.integral, 0.0f);
    EXPECT_NEAR(a.meanPercent, 40.0f, 1e-3f);
}

// Unit 7 matches no case, yet the call still succeeds and marks the record valid. Only unitType is
// stored.
TEST(ScanAnalysis, AnUnknownUnitGivesAValidEmptyRecord) {
    const Spectrum s = Blackbody(3000);
    int r = 0;
    const ScanAnalysis a = Analyse(s, 7, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(a.valid, 1);
    EXPECT_EQ(a.unitType, 7);
    EXPECT_TRUE(ZeroOutside(a, {F(valid), F(unitType)}));
}

// A count of 4 points and a null wavelength pointer are both refused with -1. The record is then
// cleared to zero apart from unitType, overwriting the prefill.
TEST(ScanAnalysis, ASpectrumTheLibraryRefusesIsNotMarkedValid) {
    const Spectrum s = Blackbody(3000);
    for (int unit : {UNIT_COUNTS, UNIT_IRRADIANCE, UNIT_REFLECTANCE}) {
        SCOPED_TRACE(unit);
        int r = 0;
        ScanAnalysis a;
        std::memset(&a, 0x5A, sizeof a);
        r = SpectralAnalysis2(s.wl.data(), s.v.data(), 4, 4, unit, 0, 0, 0, 4, 0, &a);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(a.valid, 0);
        EXPECT_EQ(a.unitType, unit);
        EXPECT_TRUE(ZeroOutside(a, {F(unitType)}));

        // Reuses the record from the first call without refilling it, so only valid is checked.
        r = SpectralAnalysis2(nullptr, s.v.data(), s.n(), 4, unit, 0, 0, 0, 4, 0, &a);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(a.valid, 0);
    }
}

TEST(ScanAnalysis, NoColourRenditionWithoutACorrelatedColourTemperature) {
    // A line at 520 nm lies far outside the range of the CCT computation.
    Spectrum s = FlatSpectrum(360, 830, 1, 0.0f);
    // Sets a narrow band from 518 to 522 nm; XYZ is still positive, but CCT, Rf and Rg stay zero.
    for (size_t i = 0; i < s.wl.size(); ++i)
        if (s.wl[i] >= 518 && s.wl[i] <= 522) s.v[i] = 1.0f;
    const ScanAnalysis a = Analyse(s, UNIT_IRRADIANCE);
    EXPECT_EQ(a.valid, 1);
    EXPECT_GT(a.XYZ[1], 0.0f);
    EXPECT_EQ(a.cct.cct, 0.0f);
    EXPECT_EQ(a.fidelityRf, 0.0f);
    EXPECT_EQ(a.gamutRg, 0.0f);
}

// The cases fix the order of the checks. A first count outside 0..maxCount gives -1, then the
// second count gives -2, unequal counts give -3, and a crossover outside 0..count gives -4. {101,
// 99, -5} yields -1, and {100, 99, -5} yields -3.
TEST(CombineRegions, ChecksInOrderAndWritesNothingOnAFailure) {
    std::vector<float> wl1(100), v1(100), wl2(100), v2(100);
    for (int i = 0; i < 100; ++i) {
        wl1[i] = 300.0f + i, v1[i] = 1.0f + i;
        wl2[i] = 700.0f + i, v2[i] = -1.0f - i;
    }
    struct Case {
        int count1, count2, maxCount, crossover, result, fromFirst;
    };
    const Case cases[] = {
        {100, 100, 100, 40, 1, 40},  {100, 100, 100, 0, 1, 0},   {100, 100, 100, 100, 1, 100},
        {100, 99, 100, 40, -3, 0},   {-1, 100, 100, 40, -1, 0},  {101, 101, 100, 40, -1, 0},
        {100, 101, 100, 40, -2, 0},  {100, -1, 100, 40, -2, 0},  {100, 100, 100, -1, -4, 0},
        {100, 100, 100, 101, -4, 0}, {101, 99, 100, -5, -1, 0},  {100, 99, 100, -5, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count1 << "/" << c.count2 << " crossover " << c.crossover);
        // A sentinel of -7 over 101 slots shows any write on failure or past the count.
        std::vector<float> wl(101, -7.0f), v(101, -7.0f);
        EXPECT_EQ(CombineRegions(wl1.data(), v1.data(), c.count1, wl2.data(), v2.data(), c.count2, c.maxCount,
                                 c.crossover, wl.data(), v.data()),
                  c.result);
        if (c.result != 1) {
            EXPECT_EQ(wl, std::vector<float>(101, -7.0f));
            EXPECT_EQ(v, std::vector<float>(101, -7.0f));
            continue;
        }
        for (int i = 0; i < 100; ++i) {
            // With crossover 40, indices 0-39 come from the first region (300-339 nm) and 40-99
            // from the second (740-799 nm).
            const bool first = i < c.fromFirst;
            ASSERT_EQ(wl[i], first ? wl1[i] : wl2[i]) << i;
            ASSERT_EQ(v[i], first ? v1[i] : v2[i]) << i;
        }
        EXPECT_EQ(wl[100], -7.0f);
    }
}

TEST(ScanAnalysis, AxisCaptions) {
    EXPECT_STREQ(SpectralAnalysis_GetXAxisLabel(0), "pixel");
    EXPECT_STREQ(SpectralAnalysis_GetXAxisLabel(1), "wavelength (nm)");
    EXPECT_STREQ(SpectralAnalysis_GetYAxisLabel(0), "Counts/nm");
    EXPECT_STREQ(SpectralAnalysis_GetYAxisLabel(1), "Irradiance (\xB5W/cm\xB2/nm)");
    EXPECT_STREQ(SpectralAnalysis_GetYAxisLabel(3), "Radiant Flux (\xB5W/nm)");
    EXPECT_STREQ(SpectralAnalysis_GetYAxisLabel(4), "Radiance (\xB5W/cm\xB2/sr/nm)");
    EXPECT_STREQ(SpectralAnalysis_GetYAxisLabel(6), "Reflectance");
    // Indices with no caption return an empty string, not null, so EXPECT_STREQ can compare them.
    for (int bad : {-1, 2, 1000}) EXPECT_STREQ(SpectralAnalysis_GetXAxisLabel(bad), "") << bad;
    for (int bad : {-1, 7}) EXPECT_STREQ(SpectralAnalysis_GetYAxisLabel(bad), "") << bad;
}

// Only the points from 380 to 780 are averaged: (10 + 20 + 30) / 3 = 20, and both 100 values are
// ignored. With one point only 370 is seen, which is outside the range, so the result is 0.
TEST(ScanAnalysis, AverageReflectanceOverTheVisibleRange) {
    const std::vector<float> wl = {370, 380, 500, 780, 790};
    const std::vector<float> v = {100, 10, 20, 30, 100};
    EXPECT_FLOAT_EQ(AverageReflectance(wl.data(), v.data(), 5), 20.0f);
    EXPECT_EQ(AverageReflectance(wl.data(), v.data(), 1), 0.0f);
    EXPECT_EQ(AverageReflectance(wl.data(), v.data(), 0), 0.0f);
}

// Each call writes a 101-point factor-2 file to the same scratch path, so a second call replaces
// the first calibration.
class AmplitudeCalibration : public StationScratch {
protected:
    // A calibration of factor 2 at 400-500 nm.
    std::string calibration(const char* unitName, const char* infoLine) {
        auto cal = zeroed<SpectralFile>();
        for (int i = 0; i < 101; ++i) cal->wavelength[i] = 400.0f + i, cal->value[i] = 2.0f;
        cal->startWavelength = 400, cal->endWavelength = 500, cal->pointCount = 101;
        std::strcpy(cal->unitName, unitName);
        std::strcpy(cal->header, "cal");
        // The info line goes into slot 0, and infoCount becomes 1.
        if (infoLine) std::strcpy(cal->info[cal->infoCount++], infoLine);
        const std::string p = path("amplitude.cal");
        EXPECT_EQ(WriteSpectralFile2(p.c_str(), cal.get()), 1);
        return p;
    }
};

TEST_F(AmplitudeCalibration, CalibratesClipsSpikesAndTakesTheUnit) {
    const std::string cal = calibration("Irradiance (\xB5W/cm\xB2/nm)", "100.000 [Integration Time ms]");
    std::vector<float> wl, v;
    for (int i = 0; i < 11; ++i) wl.push_back(410.0f + 5.0f * i), v.push_back(1.0f);
    v[3] = -4.0f;  // negative raw value
    v[6] = 9.0f;   // a spike
    int unit = -3, applied = -3;
    // Unit 1 is taken from the calibration's unit name. applied reports that the integration time
    // was scaled.
    EXPECT_EQ(ApplyAmplitudeCalibration(wl.data(), v.data(), 11, cal.c_str(), 1, 50.0f, &unit, &applied), 1);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(applied, 1);
    // 1 x 2 x (100 / 50); the negative one is 0; the spike the mean of its neighbours.
    EXPECT_FLOAT_EQ(v[0], 4.0f);
    EXPECT_FLOAT_EQ(v[3], 0.0f);
    EXPECT_FLOAT_EQ(v[6], 4.0f);

    // With the flag at 0 there is no time ratio: 1 x 2 = 2, and applied is 0.
    std::vector<float> plain(11, 1.0f);
    EXPECT_EQ(ApplyAmplitudeCalibration(wl.data(), plain.data(), 11, cal.c_str(), 0, 50.0f, &unit, &applied), 1);
    EXPECT_EQ(applied, 0);
    EXPECT_FLOAT_EQ(plain[5], 2.0f);
}

TEST_F(AmplitudeCalibration, UnitNameByItsLastMatchAndAMissingFile) {
    const std::string cal = calibration("Radiant Flux Transmittance", nullptr);
    std::vector<float> wl = {410, 420, 430, 440, 450}, v(5, 1.0f);
    int unit = -3, applied = -3;
    // A name containing both "Radiant Flux" and "Transmittance" yields 5, not 3, the index the
    // label table gives to radiant flux.
    EXPECT_EQ(ApplyAmplitudeCalibration(wl.data(), v.data(), 5, cal.c_str(), 1, 50.0f, &unit, &applied), 1);
    EXPECT_EQ(unit, 5);
    EXPECT_EQ(applied, 0);  // no integration time in the calibration

    const std::string other = calibration("Counts", nullptr);
    unit = -3;
    // A "Counts" unit name leaves the caller's unit untouched at -3.
    EXPECT_EQ(ApplyAmplitudeCalibration(wl.data(), v.data(), 5, other.c_str(), 0, 50.0f, &unit, &applied), 1);
    EXPECT_EQ(unit, -3);

    // A calibration file that does not exist returns -2.
    EXPECT_EQ(ApplyAmplitudeCalibration(wl.data(), v.data(), 5, path("none.cal").c_str(), 0, 50.0f, &unit, &applied),
              -2);
}

}  // namespace
