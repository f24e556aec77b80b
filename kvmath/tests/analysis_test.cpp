/*
 * Tests the spectral-analysis entry points: argument checks, golden values for Planckian and flat
 * spectra, the peak, width and average helpers, the table of loaded files, the general analysis
 * record and the Donaldson matrix workspace. The helpers below build 1-nm spectra from 360 to 830
 * nm, a blackbody scaled at one point, and records zeroed byte by byte, so a test can see which
 * fields an entry point wrote. The loaded-file test writes its own fixture file to the temp
 * directory and calls LoadAndSave_Cleanup at its start and end, so it needs no state from another
 * test.
 */
#include "kvmath/analysis.h"
#include "kvmath/cct.h"
#include "kvmath/donaldson.h"
#include "kvmath/general_analysis.h"
#include "kvmath/loaded_files.h"
#include "kvmath/spectral_files.h"

#include "exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Wavelengths and values kept in parallel; n() gives the count as an int for the C entry points.
struct Spectrum {
    std::vector<float> wl, v;
    int n() const { return static_cast<int>(wl.size()); }
};

// Points run from `from` in steps of `step` until one passes `to` by more than 1e-3, so the float
// sum still keeps the end point: 360 to 830 by 1 gives 471 points, all with value 0.
Spectrum grid(float from, float to, float step) {
    Spectrum s;
    for (int i = 0;; ++i) {
        const float w = from + static_cast<float>(i) * step;
        if (w > to + 1e-3f) break;
        s.wl.push_back(w);
        s.v.push_back(0);
    }
    return s;
}

// Spectral irradiance of a blackbody, scaled to about 1 uW/cm2/nm.
Spectrum blackbody(float kelvin) {
    Spectrum s = grid(360, 830, 1);
    std::vector<float> um(s.wl.size());
    // The bounds 0.36 to 0.83 by 0.001 cover the same 471 points as the grid.
    BlackBodyCurve(kelvin, 0.36f, 0.83f, 0.001f, um.data());
    // Index 200 is 560 nm, so that point becomes exactly 1 and the others are relative to it.
    for (size_t i = 0; i < um.size(); ++i) s.v[i] = um[i] / um[200];
    return s;
}

template <typename Record>
std::unique_ptr<Record> zeroed() {
    auto r = std::make_unique<Record>();
    // Every byte, padding included, starts at zero, so a field left at 0 shows that the call did
    // not write it.
    std::memset(r.get(), 0, sizeof(Record));
    return r;
}

TEST(AnalysisEntryPoints, ArgumentChecksWriteNothing) {
    const Spectrum s = blackbody(3000);
    auto r = zeroed<IrradianceAnalysis>();
    r->integral = 42;
    float white[3] = {};
    // A count of 4 is refused with -1 before anything is written, as the preset integral of 42
    // shows.
    EXPECT_EQ(SpectralAnalysis_Irradiance(s.wl.data(), s.v.data(), 4, 0, white, 0, nullptr, nullptr, 0, nullptr,
                                          nullptr, 0, r.get()),
              -1);
    EXPECT_EQ(r->integral, 42.0f);
    // A valid spectrum with a null result block gives -2.
    EXPECT_EQ(SpectralAnalysis_Irradiance(s.wl.data(), s.v.data(), s.n(), 0, white, 0, nullptr, nullptr, 0, nullptr,
                                          nullptr, 0, nullptr),
              -2);
    auto c = zeroed<CountsAnalysis>();
    EXPECT_EQ(SpectralAnalysis_Counts(nullptr, s.v.data(), s.n(), c.get()), -1);
}

TEST(AnalysisEntryPoints, BlackbodyIrradianceGoldenValues) {
    const Spectrum s = blackbody(2856);
    auto r = zeroed<IrradianceAnalysis>();
    float white[3] = {};
    ASSERT_EQ(SpectralAnalysis_Irradiance(s.wl.data(), s.v.data(), s.n(), 4, white, 4, nullptr, nullptr, 0, nullptr,
                                          nullptr, 0, r.get()),
              1);
    // A Planckian spectrum on this grid must give back its own temperature to within 2 K.
    EXPECT_NEAR(r->cct.cct, 2856.0f, 2.0f);
    EXPECT_NEAR(r->cri.Ra, 100.0f, 0.05f);  // a Planckian source is its own reference
    EXPECT_NEAR(r->chromaticity[0], 0.4476f, 3e-4f);
    // lux is 683/100 x the integral of V E and Y is 6.83002 x the same integral
    EXPECT_NEAR(r->illuminance.lux, r->XYZ[1], 1e-3f * r->XYZ[1]);
    EXPECT_NEAR(white[0], 0.3127f, 2e-4f);  // option 4 writes the D65 white point
    EXPECT_GT(r->dominantWavelength, 580.0f);
    EXPECT_LT(r->dominantWavelength, 590.0f);
    EXPECT_GT(r->purity, 0.4f);
    EXPECT_GT(r->photonValue, 0.0f);
    EXPECT_FLOAT_EQ(r->peaks.peakWavelength, 830.0f);  // rises to the end of the range
    EXPECT_GT(r->integral, 0.0f);
}

TEST(AnalysisEntryPoints, ReflectorAndFlatSpectra) {
    // A reflector of 100 percent at every wavelength: Y must be 100 for both observers, and x must
    // be 1/3.
    Spectrum s = grid(360, 830, 1);
    for (float& v : s.v) v = 100.0f;  // percent
    auto r = zeroed<ReflectTransmitAnalysis>();
    float white[3] = {};
    ASSERT_EQ(SpectralAnalysis_ReflectTransmit(s.wl.data(), s.v.data(), s.n(), 0, white, 5, nullptr, nullptr, 0,
                                               nullptr, nullptr, 0, r.get()),
              1);
    EXPECT_NEAR(r->meanPercent, 100.0f, 1e-4f);
    EXPECT_NEAR(r->XYZ[1], 100.0f, 1e-3f);
    EXPECT_NEAR(r->XYZ10[1], 100.0f, 1e-3f);
    EXPECT_NEAR(r->chromaticity[0], 0.3333f, 2e-4f);
    EXPECT_EQ(r->dominantWavelength, 0.0f);  // option 0: block left as it was

    Spectrum flat = grid(360, 830, 1);
    for (float& v : flat.v) v = 1.0f;
    auto irr = zeroed<IrradianceAnalysis>();
    ASSERT_EQ(SpectralAnalysis_Irradiance(flat.wl.data(), flat.v.data(), flat.n(), 0, white, 0, nullptr, nullptr, 0,
                                          nullptr, nullptr, 0, irr.get()),
              1);
    // A flat spectrum of 1 gives lux 6.83 times the integral of the luminosity curve over 360 to
    // 830 nm, about 730.
    EXPECT_NEAR(irr->illuminance.lux, 730.0f, 1.5f);
    // 470 is 1 across the 470 one-nanometre intervals from 360 to 830.
    EXPECT_FLOAT_EQ(irr->integral, 470.0f);
    EXPECT_NEAR(irr->cct.cct, 5455.0f, 10.0f);  // the equal-energy point
    EXPECT_NEAR(irr->lab[0], 116.0f * std::cbrt(irr->XYZ[1]) - 16.0f, 1e-2f);  // L* from the own Y
}

TEST(AnalysisHelpers, PeaksWidthsAndAverages) {
    // A peak at the first point: the centroid is the third wavelength and the parabola takes it.
    const float wl[8] = {400, 401, 402, 403, 404, 405, 406, 407};
    const float first[8] = {9, 1, 2, 1, 1, 1, 1, 1};
    float p, c, q, g, f;
    // p is the peak wavelength, the first point here; the outputs g and f are only written, not
    // checked.
    PeakWlAllCalculations(wl, first, 8, &p, &c, &q, &g, &f);
    EXPECT_EQ(p, 400.0f);
    EXPECT_FLOAT_EQ(c, 402.0f);
    EXPECT_FLOAT_EQ(q, c);
    // A peak at the last point reads nothing past the arrays.
    std::vector<float> wl9(wl, wl + 8), last = {1, 1, 1, 1, 2, 3, 4, 9};
    PeakWlAllCalculations(wl9.data(), last.data(), 8, &p, &c, &q, &g, &f);
    EXPECT_EQ(p, 407.0f);
    EXPECT_TRUE(std::isfinite(q));

    // Triangle 0 0 0 2 4 6 8 6 4 2 0 0 on a 2-nm grid: half maximum from index 4 to 8.
    const float tri[12] = {0, 0, 0, 2, 4, 6, 8, 6, 4, 2, 0, 0};
    float w2[12];
    for (int i = 0; i < 12; ++i) w2[i] = 500.0f + 2.0f * static_cast<float>(i);
    EXPECT_FLOAT_EQ(ComputeFWHMoptions(w2, tri, 12), 8.0f);
    const float rising[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // A rising ramp has no half-maximum crossing on its right side, which gives 0.
    EXPECT_EQ(ComputeFWHMoptions(w2, rising, 12), 0.0f);
    // A value that is not a number, as a stranger's file may hold one.
    float holed[12];
    std::copy(tri, tri + 12, holed);
    holed[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isfinite(ComputeFWHMoptions(w2, holed, 12)));
    // The second NaN replaces the maximum itself, and the result must still be finite.
    holed[6] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isfinite(ComputeFWHMoptions(w2, holed, 12)));

    // Only 380 and 780 fall in the band, so the mean is (2 + 4) / 2 = 3; 379.9 and 780.1 are left
    // out.
    const float band[4] = {379.9f, 380.0f, 780.0f, 780.1f}, vals[4] = {7, 2, 4, 7};
    EXPECT_FLOAT_EQ(SpectralAnalysis_AverageReflectance(band, vals, 4), 3.0f);
    const float outside[2] = {379.9f, 780.1f};
    // With no point in the band the average is 0, not a division by zero.
    EXPECT_EQ(SpectralAnalysis_AverageReflectance(outside, vals, 2), 0.0f);
}

TEST(AnalysisEntryPoints, DecreasingWavelengthsGiveZeroIntegrals) {
    Spectrum s = blackbody(3000);
    // One swapped pair makes the wavelengths fall once; the call still returns 1 but writes zero
    // integrals.
    std::swap(s.wl[100], s.wl[101]);
    auto r = zeroed<RadiantIntensityAnalysis>();
    float white[3] = {};
    ASSERT_EQ(SpectralAnalysis_RadiantIntensity(s.wl.data(), s.v.data(), s.n(), 0, white, 0, nullptr, nullptr, 0,
                                                nullptr, nullptr, 0, r.get()),
              1);
    EXPECT_EQ(r->integral, 0.0f);
    EXPECT_EQ(r->photonValue, 0.0f);
}

std::string tempFile(const char* name) {
    // The process id in the name keeps test runs that share a temp directory from writing the same
    // file.
    return (std::filesystem::temp_directory_path() /
            (std::string("kvload_") + name + "_" + std::to_string(::getpid()) + ".spc"))
        .string();
}

std::string writeIrradianceFixture() {
    // A 471-point blackbody file with the unit name "Irradiance", written to the temp directory.
    auto f = zeroed<SpectralFile>();
    const Spectrum s = blackbody(2856);
    for (int i = 0; i < s.n(); ++i) f->wavelength[i] = s.wl[static_cast<size_t>(i)], f->value[i] = s.v[static_cast<size_t>(i)];
    f->startWavelength = 360;
    f->endWavelength = 830;
    f->pointCount = static_cast<float>(s.n());
    std::snprintf(f->unitName, sizeof f->unitName, "Irradiance");
    std::snprintf(f->header, sizeof f->header, "blackbody 2856 K");
    const std::string path = tempFile("irr");
    EXPECT_EQ(WriteSpectralFile2(path.c_str(), f.get()), 1);
    return path;
}

TEST(LoadedFiles, LoadAnalyseQueryAndSlots) {
    LoadAndSave_Cleanup();
    const std::string path = writeIrradianceFixture();
    // After the cleanup the table is empty, so the first load takes slot 0.
    const int slot = LoadAndSave_SpectralFile(path.c_str());
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(LoadAndSave_GetUnits(slot), 1);
    char unit[50];
    // This unit string differs from the stored name "Irradiance", which GetSpectralData returns
    // below.
    ASSERT_EQ(LoadAndSave_GetSpectralDataUnit(slot, unit), 1);
    EXPECT_STREQ(unit, "\xB5W/cm\xB2/nm");
    IrradianceAnalysis irr;
    ASSERT_EQ(LoadAndSave_GetIrradianceAnalysis(slot, &irr), 1);
    EXPECT_NEAR(irr.cct.cct, 2856.0f, 2.0f);
    EXPECT_NEAR(irr.cri.Ra, 100.0f, 0.05f);
    EXPECT_GT(irr.illuminance.lux, 0.0f);
    EXPECT_GT(irr.XYZ[1], 0.0f);
    CountsAnalysis counts;
    // An irradiance slot has no counts analysis, giving -2; slot 100 gives 0 and a null block
    // gives -1.
    EXPECT_EQ(LoadAndSave_GetCountAnalysis(slot, &counts), -2);
    EXPECT_EQ(LoadAndSave_GetIrradianceAnalysis(100, &irr), 0);
    EXPECT_EQ(LoadAndSave_GetIrradianceAnalysis(slot, nullptr), -1);

    // Pointers stay valid across an update and a re-analysis.
    const float* wlPtr = LoadAndSave_GetWavelengthPtr(slot);
    const float* dataPtr = LoadAndSave_GetDataPtr(slot);
    // 471 values of 1 replace the blackbody; a count of 4 is refused with -2 first.
    std::vector<float> wl(wlPtr, wlPtr + 471), v(471, 1.0f);
    EXPECT_EQ(LoadAndSave_UpdateSpectralData(slot, wl.data(), v.data(), 4), -2);
    ASSERT_EQ(LoadAndSave_UpdateSpectralData(slot, wl.data(), v.data(), 471), 1);
    ASSERT_EQ(LoadAndSave_DoAnalysis(slot), 1);
    EXPECT_EQ(LoadAndSave_GetWavelengthPtr(slot), wlPtr);
    EXPECT_EQ(LoadAndSave_GetDataPtr(slot), dataPtr);
    EXPECT_EQ(dataPtr[10], 1.0f);
    ASSERT_EQ(LoadAndSave_GetIrradianceAnalysis(slot, &irr), 1);
    // After the update the slot analyses as the flat spectrum above, about 730 lux.
    EXPECT_NEAR(irr.illuminance.lux, 730.0f, 1.5f);

    std::vector<float> wo(5000), vo(5000);
    int room = 100;
    // room below the 471 points gives -3, room above them gives -2, and exactly 471 succeeds.
    EXPECT_EQ(LoadAndSave_GetSpectralData(slot, wo.data(), vo.data(), &room, unit), -3);
    room = 5000;
    EXPECT_EQ(LoadAndSave_GetSpectralData(slot, wo.data(), vo.data(), &room, unit), -2);
    room = 471;
    ASSERT_EQ(LoadAndSave_GetSpectralData(slot, wo.data(), vo.data(), &room, unit), 1);
    EXPECT_STREQ(unit, "Irradiance");

    // Fill the table: the 101st load is refused; a freed slot is reused.
    for (int i = 1; i < KV_LOADED_SLOTS; ++i) ASSERT_EQ(LoadAndSave_SpectralFile(path.c_str()), i);
    EXPECT_EQ(LoadAndSave_SpectralFile(path.c_str()), KV_TABLE_FULL);
    // Removing slot 7 empties it, and the next load takes that lowest free slot.
    LoadAndSave_Remove(7);
    EXPECT_EQ(LoadAndSave_GetArrayLength(7), 0);
    EXPECT_EQ(LoadAndSave_SpectralFile(path.c_str()), 7);
    EXPECT_EQ(LoadAndSave_GetUnits(-1), -1);
    EXPECT_EQ(LoadAndSave_GetUnits(100), -1);
    EXPECT_EQ(LoadAndSave_GetArrayLength(100), 0);
    LoadAndSave_Cleanup();
    // After the cleanup a missing file gives a negative code and slot 0 stays empty.
    EXPECT_LT(LoadAndSave_SpectralFile("/nonexistent/file.spc"), 0);
    EXPECT_EQ(LoadAndSave_GetArrayLength(0), 0);
    std::filesystem::remove(path);
}

TEST(GeneralRecord, UnitTypesAndKeptFields) {
    const Spectrum s = blackbody(3000);
    SpectralAnalysisRecord r;
    // The 0x11 fill shows which fields unit type 5 leaves alone: reserved2 must keep it.
    std::memset(&r, 0x11, sizeof r);
    const float keptCopy = r.reserved2;
    ASSERT_EQ(SpectralAnalysis(s.wl.data(), s.v.data(), s.n(), 5, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr,
                               0, &r),
              1);
    EXPECT_EQ(r.valid, 0);
    EXPECT_EQ(r.fwhm, 0.0f);
    EXPECT_EQ(r.cri.Ra, 0.0f);
    EXPECT_GT(r.integral, 0.0f);
    EXPECT_EQ(r.reserved2, keptCopy);

    std::memset(&r, 0, sizeof r);
    ASSERT_EQ(SpectralAnalysis(s.wl.data(), s.v.data(), s.n(), 2, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr,
                               0, &r),
              1);
    EXPECT_EQ(r.valid, 1);
    // Unit type 2 sets valid and the unit text.
    EXPECT_STREQ(r.unitText, "W/sr/nm");
    float lux = 0, intensity[2];
    // The float 4 bytes into the illuminance block and the second float of intensityBlock are read
    // as raw bytes; both must hold the same luminous value.
    std::memcpy(&lux, reinterpret_cast<const char*>(&r) + offsetof(SpectralAnalysisRecord, illuminance) + 4, 4);
    std::memcpy(intensity, reinterpret_cast<const char*>(&r) + offsetof(SpectralAnalysisRecord, intensityBlock), 8);
    EXPECT_NEAR(lux, intensity[1], 1e-3f * lux);  // candela: 683.002 x integral of y-bar S
    EXPECT_GT(lux, 0.0f);

    std::memset(&r, 0, sizeof r);
    ASSERT_EQ(SpectralAnalysis(s.wl.data(), s.v.data(), s.n(), 7, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr,
                               0, &r),
              1);
    EXPECT_EQ(r.valid, 1);
    // Unit type 7 is analysed, but its unit text stays empty.
    EXPECT_EQ(r.unitText[0], '\0');
    std::memset(&r, 0x22, sizeof r);
    const SpectralAnalysisRecord before = r;
    // Two points make the call fail, and the 0x22 fill must then be unchanged byte for byte.
    EXPECT_NE(SpectralAnalysis(s.wl.data(), s.v.data(), 2, 1, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, 0,
                               &r),
              1);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

TEST(DonaldsonAnalysis, DiagonalOnlyMatrixHasNoFluorescence) {
    auto w = zeroed<DonaldsonWorkspace>();
    const int n = 97;
    w->D.excitationCount = w->D.viewingCount = n;
    // 97 points from 300 to 780 nm in steps of 5 nm, with reflectance 0.5 only on the diagonal.
    for (int i = 0; i < n; ++i) w->D.excitation[i] = w->D.viewing[i] = 300.0f + 5.0f * static_cast<float>(i);
    for (int i = 0; i < n; ++i) w->D.values[i][i] = 0.5f;
    w->S3.count = n;
    w->illuminant.count = n;
    for (int i = 0; i < n; ++i) {
        w->S3.wavelengths[i] = w->illuminant.wavelengths[i] = w->D.viewing[i];
        w->S3.values[i] = 0.5f;
        w->illuminant.values[i] = 1.0f;
    }
    ASSERT_EQ(DonaldsonMatrix_ComputeAnalysis(w.get()), 1);
    EXPECT_NEAR(w->stimulus[0].tail[1], 50.0f, 0.05f);  // Y of the whole matrix
    EXPECT_NEAR(w->stimulus[1].tail[1], 50.0f, 0.05f);  // its reflected part
    EXPECT_NEAR(w->stimulus[2].tail[1], 0.0f, 1e-4f);   // no fluorescent part
    // Index 40 is 500 nm; a diagonal-only matrix gives its 0.5 back.
    EXPECT_NEAR(w->radianceFactor[0].values[40], 0.5f, 1e-4f);
    EXPECT_NEAR(w->radianceFactor[0].tail[1], 0.5f, 1e-3f);
}

TEST(Analysis, Exported) {
    // Each named symbol must be exported by the library.
    ExpectKvMathExports({"SpectralAnalysis_Counts", "SpectralAnalysis_Irradiance", "SpectralAnalysis_Radiance",
                         "SpectralAnalysis_RadiantIntensity", "SpectralAnalysis_RadiantFlux",
                         "SpectralAnalysis_ReflectTransmit", "SpectralAnalysis_AverageReflectance",
                         "ComputeFWHMoptions", "ComputeDominantWLoptions", "PeakWlAllCalculations",
                         "SpectralAnalysis", "LoadAndSave_SpectralFile", "LoadAndSave_UpdateSpectralData",
                         "LoadAndSave_DoAnalysis", "LoadAndSave_GetSpectralData", "LoadAndSave_GetArrayLength",
                         "LoadAndSave_GetWavelengthPtr", "LoadAndSave_GetDataPtr", "LoadAndSave_GetUnits",
                         "LoadAndSave_GetSpectralDataUnit", "LoadAndSave_GetCountAnalysis",
                         "LoadAndSave_GetIrradianceAnalysis", "LoadAndSave_GetRadianceAnalysis",
                         "LoadAndSave_GetRadiantIntensityAnalysis", "LoadAndSave_GetRadiantFluxAnalysis",
                         "LoadAndSave_GetTransmittanceAnalysis", "LoadAndSave_GetReflectanceAnalysis",
                         "LoadAndSave_Remove", "LoadAndSave_Cleanup", "DonaldsonMatrix_ComputeStimulusFunction_Betax",
                         "DonaldsonMatrix_ComputeAnalysis"});
}

}  // namespace
