/*
 * Tests the reading and saving of spectral files. `ReadSpectralFileIn` tries each stored kind's
 * reader in turn and falls back to the simple reader, and `GenerateFileName` builds a
 * prefix-plus-timestamp file name. `SaveSpectralDataToDisk` fills an output record with
 * information lines chosen by format, unit and result selection, and writes the file only when
 * asked. The fixture pins the time zone to UTC and a stepped clock fixes the time, so generated
 * names are exact. Dialog tests answer popups from a script queue, and any popup left unanswered
 * fails the test.
 */
#include "spectral_data_files.h"

#include "kvmath/spectral_files.h"
#include "kvmath/unit_types.h"

#include "platform/ui/script.h"
#include "platform/ui/ui.h"


#include "spectra_fixture.h"
#include "test_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// `TESSARY_TEST_DATA` is the folder of checked-in sample files.
std::string Fixture(const char* name) { return std::string(TESSARY_TEST_DATA) + "/" + name; }

// UTC 2026-03-04 05:06:07.250: the clock of the names below.
struct NameClock : SteppedClock {
    NameClock() : SteppedClock(2026, 3, 4, 5, 6, 7, 250) {}
};

class SpectralFiles : public StationScratch {
protected:
    // TZ is saved, then set to UTC; `tzset` makes the C library pick the change up, so local-time
    // formatting in file names gives the same digits on any machine.
    void SetUp() override {
        StationScratch::SetUp();
        const char* tz = std::getenv("TZ");
        if (tz) oldTz_ = tz, hadTz_ = true;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Restores TZ exactly: reset if it existed, removed if it did not, then `tzset` again.
    void TearDown() override {
        if (hadTz_)
            ::setenv("TZ", oldTz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        StationScratch::TearDown();
    }
    // The `error_code` overload makes a missing folder yield an empty list instead of throwing.
    std::vector<std::string> filesIn(const std::string& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::string oldTz_;
    bool hadTz_ = false;
};

// Without the blanks the version-2.0 format pads its lines with.
std::vector<std::string> InfoLinesOf(const SpectralFile& s) {
    std::vector<std::string> lines;
    for (int i = 0; i < s.infoCount; ++i) {
        std::string line(s.info[i]);
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

// `result` is what the reader returns: 1 read, -9999 for the NaN file, 0 when a nonzero format is
// asked of a version-2 file. For the failed cases no unit, no points and a zero first value are
// expected.
TEST_F(SpectralFiles, EveryStoredKindIsReadByItsOwnReader) {
    struct Case {
        const char* file;
        bool withInfo;
        int format;
        int result;
        const char* unit;
        float points;
        float firstValue;
        std::vector<std::string> info;
    };
    const std::vector<Case> cases = {
        {"version1.spc", true, 0, 1, "Counts", 4, 1.0f, {"25 [Averages]"}},
        {"version2.spc", true, 0, 1, "Irradiance (\xB5W/cm\xB2)", 3, 1.5f,
         {"2026-12-16 10:11:12 [Timestamp]", "12.500 [Integration Time ms]", "25 [Averages]"}},
        {"version2.spc", false, 0, 1, "Irradiance (\xB5W/cm\xB2)", 3, 1.5f, {}},
        {"feathra_irradiance.dat", true, 0, 1, "Irradiance", 3, 0.5f,
         {"03/04/2025 09:08:07 [Timestamp]", "0.125 [Exposure Time]"}},
        {"simple.txt", true, 0, 1, "", 4, 0.25f, {}},
        {"version_nan.spc", true, 0, -9999, "", 0, 0.0f, {}},
        {"version2.spc", true, 1, 0, "", 0, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " info " << c.withInfo << " format " << c.format);
        auto spec = zeroed<SpectralFile>();
        SpectralFileInfo info;
        // The info record is filled with a byte pattern, so the test can tell a record the reader
        // never wrote from one it zeroed.
        std::memset(&info, 0x33, sizeof info);
        const SpectralFileInfo untouched = info;
        EXPECT_EQ(ReadSpectralFileIn(Fixture(c.file).c_str(), spec.get(), c.withInfo ? &info : nullptr, c.format),
                  c.result);
        EXPECT_STREQ(spec->unitName, c.unit);
        EXPECT_EQ(spec->pointCount, c.points);
        EXPECT_EQ(spec->value[0], c.firstValue);
        if (!c.info.empty()) {
            EXPECT_EQ(InfoLinesOf(*spec), c.info);
        }
        // Only a version-2 file read with an info record and format 0 decodes averages and
        // integration time; every other case must leave the pattern intact.
        const bool decoded = std::string(c.file) == "version2.spc" && c.withInfo && c.format == 0;
        if (decoded) {
            EXPECT_EQ(info.averages, 25);
            EXPECT_FLOAT_EQ(info.integrationTimeMs, 12.5f);
        } else {
            EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
        }
    }
}

// The fallback is checked by result only: the combined reader must return exactly what the simple
// reader returns for the same unknown file. A missing file gets -2, the simple reader's open
// failure, because every reader before it fails too.
TEST_F(SpectralFiles, AFileOfNoKnownKindEndsWithTheSimpleReader) {
    auto spec = zeroed<SpectralFile>();
    auto simple = zeroed<SpectralFile>();
    const std::string garbage = Fixture("garbage.bin");
    EXPECT_EQ(ReadSpectralFileIn(garbage.c_str(), spec.get(), nullptr, 0),
              ReadSimpleSpectralFileIn(garbage.c_str(), simple.get()));
    EXPECT_EQ(spec->pointCount, 0.0f);
    // Missing: the simple reader's open failure.
    EXPECT_EQ(ReadSpectralFileIn(path("missing.spc").c_str(), spec.get(), nullptr, 0), -2);
}

// The record is first filled from a version-2 file, then stale values and ten info lines are
// planted. After the Feathra read, the info count, the slot past it and the value past its three
// points must show none of them.
TEST_F(SpectralFiles, AFeathraFileLeavesNothingOfAnEarlierSpectrum) {
    auto spec = zeroed<SpectralFile>();
    ASSERT_EQ(ReadSpectralFileIn(Fixture("version2.spc").c_str(), spec.get(), nullptr, 0), 1);
    for (int i = 0; i < 10; ++i) spec->value[i] = 99.0f, std::strcpy(spec->info[i], "stale");
    spec->infoCount = 10;
    EXPECT_EQ(ReadFeathraFileIn(Fixture("feathra_irradiance.dat").c_str(), spec.get()), 1);
    EXPECT_EQ(spec->infoCount, 2);
    EXPECT_STREQ(spec->info[2], "");
    EXPECT_EQ(spec->value[3], 0.0f);
    EXPECT_EQ(spec->wavelength[2], 420.0f);
    EXPECT_STREQ(spec->header, "Lamp scan");
    // Not a Feathra file: the reader's own code.
    EXPECT_EQ(ReadFeathraFileIn(Fixture("simple.txt").c_str(), spec.get()), -2);
    // A 600-character path is refused with -1 before any read.
    const std::string tooLong(600, 'x');
    EXPECT_EQ(ReadFeathraFileIn(tooLong.c_str(), spec.get()), -1);
}

// Names take the form prefix_YYYYMMDD_HHMMSS_mmm.ext. Path separators in the prefix become
// underscores, and a trailing slash on the folder is not doubled. A full path too long for its
// buffer returns nonzero and leaves `full` empty.
TEST_F(SpectralFiles, GeneratedNamesCarryDateTimeAndMilliseconds) {
    NameClock clock;
    char name[SPECTRAL_FILE_NAME_CHARS], full[SPECTRAL_FILE_PATH_CHARS];
    EXPECT_EQ(GenerateFileName("Scan", "/data/run", "csv", name, full), 0);
    EXPECT_STREQ(name, "Scan_20260304_050607_250.csv");
    EXPECT_STREQ(full, "/data/run/Scan_20260304_050607_250.csv");
    // A prefix is a file-name part: it cannot lead the name out of its folder.
    EXPECT_EQ(GenerateFileName("../up/a\\b", "/data/run/", "csv", name, full), 0);
    EXPECT_STREQ(name, ".._up_a_b_20260304_050607_250.csv");
    EXPECT_STREQ(full, "/data/run/.._up_a_b_20260304_050607_250.csv");
    EXPECT_EQ(fs::path(full).parent_path(), "/data/run");
    // A path that does not fit its buffer.
    const std::string deep(600, 'd');
    EXPECT_NE(GenerateFileName("Scan", deep.c_str(), "csv", name, full), 0);
    EXPECT_STREQ(full, "");
}

// The clock moves three milliseconds: the first 20 characters ("Scan_" plus date and time) match,
// and only the millisecond part differs.
TEST_F(SpectralFiles, TwoNamesWithinOneSecondDiffer) {
    NameClock clock;
    char a[SPECTRAL_FILE_NAME_CHARS], b[SPECTRAL_FILE_NAME_CHARS], full[SPECTRAL_FILE_PATH_CHARS];
    GenerateFileName("Scan", "/d", "csv", a, full);
    clock.Advance(3);
    GenerateFileName("Scan", "/d", "csv", b, full);
    EXPECT_NE(std::string(a), std::string(b));
    EXPECT_EQ(std::string(a).substr(0, 20), std::string(b).substr(0, 20));  // the same second
}

// A scan with distinct values in every field the information lines read.
ScanAnalysis SampleAnalysis(int unit) {
    ScanAnalysis a{};
    a.valid = 1;
    a.unitType = unit;
    a.irradianceIntegral = 12.5f;
    a.radianceIntegral = 7.25f;
    a.integral = 3.5f;
    a.photometricTotal = 44.0f;
    a.luminousIntensity = 55.0f;
    a.illuminance[1] = 1000.0f;
    a.luminance[5] = 29.1875f;
    const float XYZ[3] = {95.047f, 100.0f, 108.883f};
    for (int k = 0; k < 3; ++k) a.XYZ[k] = XYZ[k];
    a.xyz[0] = 0.3127f, a.xyz[1] = 0.329f;
    a.xyz10[0] = 0.3138f, a.xyz10[1] = 0.331f;
    a.uvPrime[0] = 0.1978f, a.uvPrime[1] = 0.4683f;
    a.Luv[0] = 100, a.Luv[1] = 1, a.Luv[2] = 2;
    a.Luv10[0] = 99, a.Luv10[1] = 3, a.Luv10[2] = 4;
    a.Lab[0] = 98, a.Lab[1] = 5, a.Lab[2] = 6;
    a.Lab10[0] = 97, a.Lab10[1] = 7, a.Lab10[2] = 8;
    a.fittedPeakWavelength = 555.25f;
    a.peakWavelength = 1.0f;
    a.dominantWavelength = 580.5f;
    a.cct.cct = 6504.25f;
    a.cct.signedDistance = 0.0032f;
    a.gamutRg = 101.25f;
    a.fidelityRf = 92.5f;
    a.cri.Ra = 95.5f;
    for (int k = 0; k < 16; ++k) a.cri.R[k] = 80.0f + static_cast<float>(k);
    a.purity = 0.125f;
    a.fwhm = 110.5f;
    return a;
}

// Sets each listed flag through a pointer to member. `criExtended` and `observer10Deg` stay 0, so
// the default is 14 CRI lines and the 2-degree forms.
AnalysisSelection AllResults() {
    AnalysisSelection s{};
    for (int32_t AnalysisSelection::*on :
         {&AnalysisSelection::tristimulusXYZ, &AnalysisSelection::cie1931Deg2, &AnalysisSelection::cie1931Deg10,
          &AnalysisSelection::cie1976Ucs, &AnalysisSelection::cie1976Luv, &AnalysisSelection::cie1976Lab,
          &AnalysisSelection::peakWavelength, &AnalysisSelection::dominantWavelength, &AnalysisSelection::cct,
          &AnalysisSelection::duv, &AnalysisSelection::gamutAreaIndex, &AnalysisSelection::colorFidelity,
          &AnalysisSelection::cri, &AnalysisSelection::colorPurity, &AnalysisSelection::fwhm,
          &AnalysisSelection::temperature})
        s.*on = 1;
    return s;
}

struct Saved {
    int result;
    std::unique_ptr<SpectralFile> out;
};

// Saves a flat five-point spectrum (400 to 404 nm, value 2) with a 12.5 ms integration time, 25
// averages and a 23.456 temperature. `doNotWrite` defaults to 1, so only the output record is
// filled and nothing reaches disk.
Saved Save(int format, const AnalysisSelection* sel, const ScanAnalysis& a, int doNotWrite = 1,
           const char* path = nullptr, const char* timestamp = "2026-03-04 05:06:07", float pulseMs = 0.0f) {
    const Spectrum s = FlatSpectrum(400, 404, 1, 2.0f);
    Saved r{0, zeroed<SpectralFile>()};
    r.result = SaveSpectralDataToDisk(path, nullptr, "", format, sel, s.wl.data(), s.v.data(), s.n(), timestamp,
                                      12.5f, 1, 25, 0, a, doNotWrite, 23.456f, pulseMs, r.out.get());
    return r;
}

// The temperature is printed with two decimals, 23.456 as "23.46", and it comes last, after the
// background line.
const std::vector<std::string> kOwnIrradianceLines = {
    "2026-03-04 05:06:07 [Timestamp]",
    "12.500000   Irradiance (\xB5W/cm\xB2)",
    "1000.000000   Lux",
    "12.500 [Integration Time ms]",
    "True [Integration Time Compensation]",
    "25 [Averages]",
    "False [Background Subtract]",
    "23.46 [Temperature (\xB0" "C)]",
};

// Format 0 ignores the result selection and writes only the scan's own lines. The stored unit name
// carries a CRLF, and the header is "Spectral Scan".
TEST_F(SpectralFiles, FormatZeroWritesOnlyTheScansOwnLines) {
    const AnalysisSelection sel = AllResults();
    const Saved s = Save(0, &sel, SampleAnalysis(UNIT_IRRADIANCE));
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(InfoLinesOf(*s.out), kOwnIrradianceLines);
    EXPECT_STREQ(s.out->unitName, "Irradiance (\xB5W/cm\xB2)\r\n");
    EXPECT_STREQ(s.out->header, "Spectral Scan");
    EXPECT_EQ(s.out->pointCount, 5.0f);
    EXPECT_EQ(s.out->startWavelength, 400.0f);
    EXPECT_EQ(s.out->endWavelength, 404.0f);
    EXPECT_EQ(s.out->value[4], 2.0f);
}

// With no selection there is no temperature line. A nonzero pulse width adds its line after the
// compensation line. Each unit picks its own pair of fields: radiance with `luminance[5]`, flux
// with `photometricTotal`, intensity with `luminousIntensity`. Counts and transmittance get no
// unit lines.
TEST_F(SpectralFiles, UnitLinesFollowTheUnit) {
    struct Case {
        int unit;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {UNIT_RADIANCE, {"7.250000   Radiance (\xB5W/cm\xB2/sr)", "29.187500   fL"}},
        {UNIT_RADIANT_FLUX, {"3.500000   Radiant Flux (\xB5W)", "44.000000   Lumens"}},
        {UNIT_RADIANT_INTENSITY, {"3.500000   Radiant Intensity (W/sr)", "55.000000   Candelas"}},
        {UNIT_COUNTS, {}},
        {UNIT_TRANSMITTANCE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const Saved s = Save(0, nullptr, SampleAnalysis(c.unit), 1, nullptr, "t", 2.5f);
        std::vector<std::string> expected = {"t [Timestamp]"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        for (const char* line : {"12.500 [Integration Time ms]", "True [Integration Time Compensation]",
                                 "2.500000 [Power Supply Pulse Width ms]", "25 [Averages]",
                                 "False [Background Subtract]"})
            expected.emplace_back(line);
        EXPECT_EQ(InfoLinesOf(*s.out), expected);
    }
}

TEST_F(SpectralFiles, FormatOneAddsTheChosenResultsInTheirOrder) {
    const std::vector<std::string> analysis = {
        "95.0470,100.0000,108.8830, Tristimulus (X.Y.Z)",
        "0.3127,0.3290,CIE1931-2\xB0 (x.y)",
        "0.3138,0.3310,CIE1931-10\xB0 (x.y)",
        "0.1978,0.4683, (u'.v')",
        "100.0000,1.0000,2.0000,L*u*v*",
        "98.0000,5.0000,6.0000,L*a*b*)",
        "555.2, Peak Wavelength",
        "580.5, Dominant Wavelength",
        "6504.2, CCT",
        "0.0032, Duv",
        "101.2, Gamut Area Index",
        "92.5, Fidelity Index",
        "95.5000, CRI Ra",
    };
    std::vector<std::string> cri;
    // `R[k]` holds 80 + k for k from 0, so "CRI R1" reads 80 and "CRI R16" reads 95.
    for (int k = 1; k <= 16; ++k) cri.push_back(std::to_string(79 + k) + ".0000, CRI R" + std::to_string(k));
    const std::vector<std::string> tail = {"0.1250, Color Purity", "110.5000, FWHM"};

    AnalysisSelection sel = AllResults();
    for (int extended : {0, 1}) {
        SCOPED_TRACE(extended);
        sel.criExtended = extended;
        std::vector<std::string> expected = kOwnIrradianceLines;
        expected.insert(expected.end(), analysis.begin(), analysis.end());
        // `criExtended` chooses between 14 and 16 CRI lines.
        expected.insert(expected.end(), cri.begin(), cri.begin() + (extended ? 16 : 14));
        expected.insert(expected.end(), tail.begin(), tail.end());
        const Saved s = Save(1, &sel, SampleAnalysis(UNIT_IRRADIANCE));
        EXPECT_EQ(InfoLinesOf(*s.out), expected);
    }

    // The 10-degree forms, and a selection of only a few results.
    AnalysisSelection few{};
    few.cie1976Luv = few.cie1976Lab = few.observer10Deg = few.fwhm = 1;
    const Saved s = Save(1, &few, SampleAnalysis(UNIT_REFLECTANCE));
    const std::vector<std::string> lines = InfoLinesOf(*s.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], "99.0000,3.0000,4.0000,L*u*v*(10))");
    EXPECT_EQ(lines[6], "97.0000,7.0000,8.0000,L*a*b*(10))");
    EXPECT_EQ(lines[7], "110.5000, FWHM");
}

// Counts keep the five own lines plus the temperature line (six in all), with no results. No
// selection on an irradiance scan gives the seven lines of `kOwnIrradianceLines` without its last.
TEST_F(SpectralFiles, NoResultLinesForCountsOrWithoutASelection) {
    const AnalysisSelection sel = AllResults();
    const Saved counts = Save(1, &sel, SampleAnalysis(UNIT_COUNTS));
    EXPECT_EQ(counts.out->infoCount, 6);
    EXPECT_STREQ(counts.out->info[5], "23.46 [Temperature (\xB0" "C)]");
    const Saved none = Save(1, nullptr, SampleAnalysis(UNIT_IRRADIANCE));
    EXPECT_EQ(none.out->infoCount, 7);  // no temperature line either
}

TEST_F(SpectralFiles, AValueTooLongIsCutWithinItsOwnLine) {
    const std::string stamp(80, '7');
    ScanAnalysis a = SampleAnalysis(UNIT_IRRADIANCE);
    a.irradianceIntegral = 3e38f;  // "%f" of it is 46 characters before the unit name
    const Saved s = Save(0, nullptr, a, 1, nullptr, stamp.c_str());
    EXPECT_EQ(std::string(s.out->info[0]), stamp.substr(0, 49));
    EXPECT_EQ(std::strlen(s.out->info[1]), 49u);
    EXPECT_EQ(std::string(s.out->info[1]).substr(46), "   ");
    EXPECT_STREQ(s.out->info[2], "1000.000000   Lux");
}

// Unit 9 is not a known unit: the save still succeeds and the unit name is only the CRLF.
TEST_F(SpectralFiles, AnUnknownUnitHasAnEmptyName) {
    const Saved s = Save(1, nullptr, SampleAnalysis(9));
    EXPECT_EQ(s.result, 1);
    EXPECT_STREQ(s.out->unitName, "\r\n");
}

// Two points and 4097 points are both refused with -999. A missing output record returns 0. None
// of the three writes a file, though `doNotWrite` is 0.
TEST_F(SpectralFiles, RefusedScansTouchNoDisk) {
    const Spectrum s = FlatSpectrum(400, 401, 1, 1.0f);
    auto out = zeroed<SpectralFile>();
    const ScanAnalysis a = SampleAnalysis(UNIT_IRRADIANCE);
    EXPECT_EQ(SaveSpectralDataToDisk(nullptr, "Scan", "", 0, nullptr, s.wl.data(), s.v.data(), 2, "t", 1, 0, 1, 0, a,
                                     0, 0, 0, out.get()),
              -999);
    const Spectrum big = FlatSpectrum(0, 4096, 1, 1.0f);  // 4097 points
    EXPECT_EQ(SaveSpectralDataToDisk(nullptr, "Scan", "", 0, nullptr, big.wl.data(), big.v.data(), big.n(), "t", 1, 0,
                                     1, 0, a, 0, 0, 0, out.get()),
              -999);
    const Spectrum ok = FlatSpectrum(400, 410, 1, 1.0f);
    EXPECT_EQ(SaveSpectralDataToDisk(nullptr, "Scan", "", 0, nullptr, ok.wl.data(), ok.v.data(), ok.n(), "t", 1, 0, 1,
                                     0, a, 0, 0, 0, nullptr),
              0);
    EXPECT_TRUE(filesIn(programFolder()).empty());
}

// With a null path and `doNotWrite` 0, the file goes to the program folder under a generated
// "SpectralScan" name. Reading it back gives the unit name with two trailing blanks and no
// temperature line, since no selection was given.
TEST_F(SpectralFiles, AScanWithoutAPathGoesToTheProgramsFolder) {
    NameClock clock;
    const Saved s = Save(0, nullptr, SampleAnalysis(UNIT_IRRADIANCE), 0);
    EXPECT_EQ(s.result, 1);
    const std::string file = programFolder() + "/SpectralScan_20260304_050607_250.csv";
    ASSERT_TRUE(fs::exists(file));
    auto back = zeroed<SpectralFile>();
    SpectralFileInfo info{};
    ASSERT_EQ(ReadSpectralFileIn(file.c_str(), back.get(), &info, 0), 1);
    EXPECT_STREQ(back->unitName, "Irradiance (\xB5W/cm\xB2)  ");
    const std::vector<std::string> withoutTemperature(kOwnIrradianceLines.begin(), kOwnIrradianceLines.end() - 1);
    EXPECT_EQ(InfoLinesOf(*back), withoutTemperature);
    EXPECT_EQ(info.averages, 25);
    EXPECT_EQ(back->value[2], 2.0f);

    const std::string given = path("given.spc");
    EXPECT_EQ(Save(0, nullptr, SampleAnalysis(UNIT_IRRADIANCE), 0, given.c_str()).result, 1);
    EXPECT_TRUE(fs::exists(given));
}

// An empty folder means the program folder, and the prefix is made safe the same way as in
// `GenerateFileName`. Format 1 writes comma-separated rows. Format 2 and a path in a missing
// folder both return -1, and format 2 leaves no file.
TEST_F(SpectralFiles, SaveSpectralScanToDisk2NamesAndWritesByFormat) {
    NameClock clock;
    auto spec = zeroed<SpectralFile>();
    ASSERT_EQ(ReadSpectralFileIn(Fixture("version2.spc").c_str(), spec.get(), nullptr, 0), 1);
    const char emptyFolder[] = "";
    EXPECT_EQ(SaveSpectralScanToDisk2(nullptr, "", emptyFolder, *spec, 0), 1);
    EXPECT_EQ(filesIn(programFolder()), std::vector<std::string>{"SpectralScan_20260304_050607_250.csv"});

    const std::string folder = path("out");
    fs::create_directories(folder);
    EXPECT_EQ(SaveSpectralScanToDisk2(nullptr, "Lamp/../x", folder.c_str(), *spec, 1), 1);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"Lamp_.._x_20260304_050607_250.csv"});
    EXPECT_EQ(read(folder + "/Lamp_.._x_20260304_050607_250.csv").substr(0, 12), "400.000000, ");

    const std::string other = path("other.spc");
    EXPECT_EQ(SaveSpectralScanToDisk2(other.c_str(), nullptr, nullptr, *spec, 2), -1);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(SaveSpectralScanToDisk2(path("no/such/folder.spc").c_str(), nullptr, nullptr, *spec, 0), -1);
}

// Popups are answered from a queue filled by `answer`; the handler fails the test for any popup
// the queue does not cover, such as an unexpected overwrite prompt.
class FileDialogs : public SpectralFiles {
protected:
    void SetUp() override {
        SpectralFiles::SetUp();
        ui::InstallPopupScript({});
        ui::SetUnansweredPopupHandler([](const ui::PopupRecord& p) {
            ADD_FAILURE() << "popup nobody answered: \"" << p.title << "\": " << p.text;
        });
    }
    void TearDown() override {
        ui::RemovePopupScript();
        ui::SetUnansweredPopupHandler(nullptr);
        SpectralFiles::TearDown();
    }
    // An empty path queues an answer that carries no file.
    static void answer(int button, const std::string& path = "") {
        ui::AppendPopupAnswer({button, "", path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path}});
    }
};

// An empty or unusable caller folder makes the dialog start in the program folder, which the popup
// log records as each dialog's text. Choosing an existing file still returns 1 with no further
// popup, and a cancel returns 0.
TEST_F(FileDialogs, SaveStartsInTheProgramsFolderWithoutWritingTheCallersText) {
    const std::string existing = path("old.csv");
    WriteFile(existing, "1, 2\n");
    // The caller's folder is an empty literal: a write into it would be past its end.
    static const char empty[] = "";
    char out[SPECTRAL_FILE_PATH_CHARS] = "";
    answer(1, path("new.csv"));
    answer(1, existing);
    answer(0);
    EXPECT_EQ(SaveFileSelect(empty, "scan.csv", "*.csv", "Save Spectral Scan", out), 1);
    EXPECT_EQ(std::string(out), path("new.csv"));
    EXPECT_EQ(SaveFileSelect("ab", "scan.csv", "*.csv", "Save Spectral Scan", out), 1);
    EXPECT_EQ(std::string(out), existing);
    EXPECT_EQ(SaveFileSelect(path("").c_str(), "scan.csv", "*.csv", "Save Spectral Scan", out), 0);
    const auto& log = ui::PopupLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].text, programFolder());
    EXPECT_EQ(log[1].text, programFolder());
    EXPECT_EQ(log[2].text, path(""));
    EXPECT_EQ(log[0].title, "Save Spectral Scan");
}

// The title is cut to 49 characters. A cancel and a chosen file that does not exist both return 0
// and leave `out` as the last successful choice.
TEST_F(FileDialogs, LoadGivesTheDialogsResult) {
    const std::string existing = path("old.csv");
    WriteFile(existing, "1, 2\n");
    char out[SPECTRAL_FILE_PATH_CHARS] = "untouched";
    const std::string longTitle(70, 'T');
    answer(1, existing);
    answer(0);
    answer(1, path("missing.csv"));
    EXPECT_EQ(LoadFileSelect(path("").c_str(), "*.csv", "*.csv", longTitle.c_str(), out), 1);
    EXPECT_EQ(std::string(out), existing);
    EXPECT_EQ(LoadFileSelect(path("").c_str(), "*.csv", "*.csv", "Load", out), 0);
    EXPECT_EQ(LoadFileSelect(path("").c_str(), "*.csv", "*.csv", "Load", out), 0);
    EXPECT_EQ(std::string(out), existing);
    EXPECT_EQ(ui::PopupLog()[0].title, longTitle.substr(0, 49));
}

// A chosen file is read into the record and info; a cancelled dialog returns 0, and the record's
// point count is already 0, since it is cleared before the dialog opens.
TEST_F(FileDialogs, PromptReadsTheChosenFile) {
    auto spec = zeroed<SpectralFile>();
    SpectralFileInfo info{};
    EXPECT_EQ(ReadSpectralFileInPrompt(nullptr, "*.spc", "Open", spec.get(), nullptr), 0);
    EXPECT_TRUE(ui::PopupLog().empty());  // no dialog without both records

    answer(1, Fixture("version2.spc"));
    answer(0);
    EXPECT_EQ(ReadSpectralFileInPrompt("", "*.spc", "Open Spectral File", spec.get(), &info), 1);
    EXPECT_EQ(spec->pointCount, 3.0f);
    EXPECT_EQ(info.averages, 25);
    EXPECT_EQ(ReadSpectralFileInPrompt("", "*.spc", "Open Spectral File", spec.get(), &info), 0);
    EXPECT_EQ(spec->pointCount, 0.0f);  // cleared before the dialog
    EXPECT_EQ(ui::PopupLog()[0].text, programFolder());
}

}  // namespace
