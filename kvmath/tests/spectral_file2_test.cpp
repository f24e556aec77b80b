/*
 * Tests reading and writing the version-2 spectral text format through two interfaces: the flat C
 * record functions (WriteSpectralFile2, ReadSpectralFile2, KvReadSpectralFile,
 * ReadSpectralFileVersion) and the CKvFile class. Each test builds a file as a vector of lines,
 * usually goodFile altered with with or cut. It joins the lines with CR LF or LF, writes them into
 * the ScratchFiles folder and reads them back. The tests pin the error code each reader gives for
 * each malformed line and how keyed information lines fill SpectralFileInfo. They also cover the
 * record's size limits against the unlimited class form, Save output and copying, and the use of a
 * point as decimal separator under a comma locale.
 */
#include "file_fixture.h"
#include "kvmath/kv_file.h"
#include "kvmath/spectral_files.h"

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The terminator follows every line, the last included, so a non-empty result always ends with it
// and an empty vector gives an empty string.
std::string join(const Lines& lines, const char* end = "\r\n") {
    std::string s;
    for (const auto& l : lines) s += l + end;
    return s;
}

// A small valid version-2.0 file, line by line, for the malformed variants.
Lines goodFile() {
    // Indices used below: 0 tag line, 1 header, 2 unit, 3 info count, 4 and 5 info lines, 6 start
    // wavelength, 7 point count, 8 end wavelength, 9 to 11 the three "wavelength, value" data
    // lines.
    return {"2.0 [Orvane Spectral File]", "a header", "Irradiance", "2", "25 [AVERAGES]", "12.5 [Integration Time ms]",
            "380.00000000", "3", "382.00000000", "380.000000, 1.00000000e+00", "381.000000, 2.00000000e+00",
            "382.000000, 3.00000000e+00"};
}

// The vector is taken by value, so the caller's copy is unchanged; at must be below the size
// because operator[] does no bounds check.
Lines with(Lines l, size_t at, const std::string& text) {
    l[at] = text;
    return l;
}
// cut(g, n) ends the file just before line index n; for example cut(g, 6) keeps the tag through
// the second info line and drops the start wavelength and everything after it.
Lines cut(Lines l, size_t keep) {
    l.resize(keep);
    return l;
}

class SpectralFile2 : public ScratchFiles {};

TEST_F(SpectralFile2, WriteThenReadKeepsEverythingWithinThePrecisionWritten) {
    auto rec = zeroed<SpectralFile>();
    // The header holds a CR LF, which the writer turns into two spaces, as the check after the
    // write shows, so the header stays on one line.
    std::snprintf(rec->header, sizeof rec->header, "first\r\nsecond");
    std::snprintf(rec->unitName, sizeof rec->unitName, "Irradiance");
    rec->infoCount = 2;
    std::snprintf(rec->info[0], KV_INFO_CHARS, "25 [Averages]");
    std::memset(rec->info[1], 'x', KV_INFO_CHARS);  // 60 characters would not fit either: cut at 49
    rec->startWavelength = 380.0f;
    rec->endWavelength = 780.0f;
    rec->pointCount = 81;
    for (int i = 0; i < 81; ++i) {
        rec->wavelength[i] = 380.0f + 5.0f * static_cast<float>(i);
        // For i = 0 the value is 0.123456789f, which the writer prints with nine significant
        // digits as 1.23456791e-01.
        rec->value[i] = 1.0e-6f * static_cast<float>(i * i) + 0.123456789f;
    }
    const std::string p = path("out.spc");
    // Writing returns 1 and also changes the caller's record: the header line break becomes spaces
    // and the unterminated 'x' info line is cut to 49 characters.
    ASSERT_EQ(WriteSpectralFile2(p.c_str(), rec.get()), 1);
    EXPECT_STREQ(rec->header, "first  second") << "the caller's record is cleaned too";
    EXPECT_EQ(std::strlen(rec->info[1]), 49u);

    const std::string bytes = read(p);
    // The first 64 bytes cover the tag, the cleaned header, the unit, the count "2" and the start
    // of the first info line.
    EXPECT_EQ(bytes.substr(0, 64), "2.0 [Orvane Spectral File]\r\nfirst  second\r\nIrradiance\r\n2\r\n25 [Av");
    // After the info lines come the start wavelength, the point count and the end wavelength, then
    // each data line with six decimals for the wavelength and a scientific value.
    EXPECT_NE(bytes.find("\r\n380.00000000\r\n81\r\n780.00000000\r\n380.000000, 1.23456791e-01\r\n"),
              std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    auto back = zeroed<SpectralFile>();
    SpectralFileInfo info;
    ASSERT_EQ(ReadSpectralFile2(p.c_str(), back.get(), &info), 1);
    EXPECT_STREQ(back->header, "first  second");
    EXPECT_STREQ(back->unitName, "Irradiance");
    EXPECT_EQ(back->infoCount, 2);
    // Read-back info lines are padded with spaces to 49 characters: 13 characters of text plus 36
    // spaces.
    EXPECT_EQ(std::string(back->info[0]), "25 [Averages]" + std::string(36, ' '));
    EXPECT_EQ(std::string(back->info[1]), std::string(49, 'x'));
    EXPECT_EQ(back->pointCount, 81.0f);
    EXPECT_EQ(back->startWavelength, 380.0f);
    EXPECT_EQ(back->endWavelength, 780.0f);
    for (int i = 0; i < 81; ++i) {
        // Wavelengths are compared within 1e-6 because they pass through printed decimals. Values
        // must match to float precision, which the nine significant digits keep.
        EXPECT_NEAR(back->wavelength[i], rec->wavelength[i], 1e-6);
        EXPECT_FLOAT_EQ(back->value[i], rec->value[i]);
    }
    // With the unit named Irradiance the reader reports unit type 1, and averages come from the
    // "[Averages]" key of the first info line.
    EXPECT_EQ(info.unitType, 1);
    EXPECT_EQ(info.averages, 25);

    // no information lines: the count line "0"
    rec->infoCount = 0;
    ASSERT_EQ(WriteSpectralFile2(p.c_str(), rec.get()), 1);
    // With no information lines the count line "0" is followed directly by the start wavelength.
    EXPECT_NE(read(p).find("Irradiance\r\n0\r\n380.00000000\r\n"), std::string::npos);
    // A file in a folder that does not exist cannot be created, and the writer returns -1.
    EXPECT_EQ(WriteSpectralFile2(path("no/such/folder/x").c_str(), rec.get()), -1);
}

// The cases follow the order of the readers' checks, from -3 for an empty or overlong first line
// to -15 for a bad data line. Both readers see the same bytes.
TEST_F(SpectralFile2, EveryFailingCheckHasItsCode) {
    struct Case {
        const char* what;
        std::string bytes;
        int readerCode;  // ReadSpectralFile2
        // The class accepts some inputs the flat reader refuses, such as a 50-character unit,
        // start not below end and a data line without a comma. From the point count on, its codes
        // are one lower: -13 for a bad count and -14 for a missing data line.
        int classCode;   // CKvFile::Load
    };
    const Lines g = goodFile();
    // For the class, "4097 points" gives -14, the missing-data-line code, because it has no point
    // limit and runs out of lines.
    const Case cases[] = {
        {"good, CR LF", join(g), 1, 1},
        {"good, LF only", join(g, "\n"), 1, 1},
        {"empty file", "", -3, -3},
        {"first line too long", std::string(300, '2') + "\r\n", -3, -3},
        {"no tag", join(with(g, 0, "2.0 [Other File]")), -4, -4},
        {"version 1.0", join(with(g, 0, "1.0 [Orvane Spectral File]")), -5, -5},
        {"no header", join(cut(g, 1)), -6, -6},
        {"no unit", join(cut(g, 2)), -7, -7},
        {"unit of 50 characters", join(with(g, 2, std::string(50, 'u'))), -7, 1},
        {"no count", join(cut(g, 3)), -8, -8},
        {"count 51", join(with(g, 3, "51")), -8, -9},
        {"count -1", join(with(g, 3, "-1")), -8, -8},
        {"info missing", join(cut(g, 4)), -9, -9},
        {"info empty", join(with(g, 4, "")), -9, 1},
        {"no start", join(cut(g, 6)), -10, -10},
        {"no point count", join(cut(g, 7)), -11, -11},
        {"no end", join(cut(g, 8)), -12, -12},
        {"start not below end", join(with(g, 8, "380")), -13, 1},
        {"one point", join(with(g, 7, "1")), -14, -13},
        {"4097 points", join(with(g, 7, "4097")), -14, -14},
        {"negative points", join(with(g, 7, "-3")), -14, -13},
        {"data line missing", join(cut(g, 11)), -15, -14},
        {"data line without a comma", join(with(g, 10, "381.0 2.0")), -15, 1},
    };
    // Each case overwrites the same case.spc, so only that case's bytes are read.
    for (const auto& c : cases) {
        const std::string p = write("case.spc", c.bytes);
        auto rec = zeroed<SpectralFile>();
        EXPECT_EQ(ReadSpectralFile2(p.c_str(), rec.get(), nullptr), c.readerCode) << c.what;
        // Whatever the failure, the flat record's counts stay in range: infoCount within
        // 0..KV_INFO_LINES and pointCount at most 4096.
        EXPECT_GE(rec->infoCount, 0) << c.what;
        EXPECT_LE(rec->infoCount, KV_INFO_LINES) << c.what;
        EXPECT_LE(rec->pointCount, 4096.0f) << c.what;
        CKvFile f;
        EXPECT_EQ(f.Load(p.c_str()), c.classCode) << c.what;
    }
    auto rec = zeroed<SpectralFile>();
    // A one-character path and one of 513 characters are refused with -1 before any file is
    // opened, as is a null path.
    EXPECT_EQ(ReadSpectralFile2("x", rec.get(), nullptr), -1);
    EXPECT_EQ(ReadSpectralFile2(std::string(513, 'a').c_str(), rec.get(), nullptr), -1);
    EXPECT_EQ(ReadSpectralFile2("ab", rec.get(), nullptr), -2) << "two characters pass the length check";
    EXPECT_EQ(ReadSpectralFile2(nullptr, rec.get(), nullptr), -1);
    CKvFile f;
    // The class refuses "ab" with -1 where ReadSpectralFile2 passes it on to the open, and a
    // missing file gives -2.
    EXPECT_EQ(f.Load("ab"), -1);
    EXPECT_EQ(f.Load(path("missing").c_str()), -2);
    float v = 0;
    // ReadSpectralFileVersion codes: -1 bad path, -2 file cannot be opened, -3 empty file, -4
    // first line without the tag.
    EXPECT_EQ(ReadSpectralFileVersion("x", &v), -1);
    EXPECT_EQ(ReadSpectralFileVersion(path("missing").c_str(), &v), -2);
    EXPECT_EQ(ReadSpectralFileVersion(write("e", "").c_str(), &v), -3);
    EXPECT_EQ(ReadSpectralFileVersion(write("t", "1.0 no tag\r\n").c_str(), &v), -4);
}

// A version above 2.0 is read with the same full layout. ReadSpectralFileVersion reports 1.0 from
// a version-1.0 file as well, which ReadSpectralFile2 refuses with -5.
TEST_F(SpectralFile2, EveryVersionFromTwoOnIsReadInFull) {
    const std::string p = write("v25.spc", join(with(goodFile(), 0, "2.5 [Orvane Spectral File]")));
    auto rec = zeroed<SpectralFile>();
    ASSERT_EQ(ReadSpectralFile2(p.c_str(), rec.get(), nullptr), 1);
    EXPECT_EQ(rec->pointCount, 3.0f);
    EXPECT_EQ(rec->value[2], 3.0f);
    CKvFile f;
    ASSERT_EQ(f.Load(p.c_str()), 1);
    // GetSpectral returns the value column as doubles.
    EXPECT_EQ(f.GetSpectral(), (std::vector<double>{1, 2, 3}));
    float version = 0;
    EXPECT_EQ(ReadSpectralFileVersion(p.c_str(), &version), 1);
    EXPECT_EQ(version, 2.5f);
    EXPECT_EQ(ReadSpectralFileVersion(write("v1", "1.0 [Orvane Spectral File]\r\n").c_str(), &version), 1);
    EXPECT_EQ(version, 1.0f);
}

TEST_F(SpectralFile2, InformationKeys) {
    Lines l = goodFile();
    const Lines info = {"2026-12-16 10:11:12 [Timestamp]", "25 [Averages]", "0.9731 [Sablometer Reference]",
                        "21.50 [Temperature (\xB0" "C)]", "1.5 [Current (A)] 12 [Voltage (V)]", "3.25 [Power (W)]",
                        "4.5 [THD-V (%)]", "0.98 [Power Factor]", "7.5 [Integration Time]"};
    // The count line and the two info lines, indices 3 to 5, are replaced by the nine keyed lines
    // and their count. The rest of goodFile is kept.
    l.erase(l.begin() + 3, l.begin() + 6);
    l.insert(l.begin() + 3, std::to_string(info.size()));
    l.insert(l.begin() + 4, info.begin(), info.end());
    auto rec = zeroed<SpectralFile>();
    SpectralFileInfo fi;
    // Filling fi with 0x55 bytes makes any field the reader left unset show up. Every field
    // checked below, reserved and pulseWidthValid included, is overwritten.
    std::memset(&fi, 0x55, sizeof fi);
    ASSERT_EQ(ReadSpectralFile2(write("i.spc", join(l)).c_str(), rec.get(), &fi), 1);
    // The timestamp keeps the text before the key, including the space before the bracket.
    EXPECT_STREQ(fi.timestamp, "2026-12-16 10:11:12 ");
    EXPECT_EQ(fi.averages, 25);
    // The reference line sets both the value and its valid flag, and temperature, power, THD and
    // power factor each set their own flag.
    EXPECT_DOUBLE_EQ(fi.optometerReference, 0.9731);
    EXPECT_EQ(fi.referenceValid, 1);
    EXPECT_EQ(fi.temperatureValid, 1);
    EXPECT_FLOAT_EQ(fi.temperatureC, 21.5f);
    EXPECT_EQ(fi.powerValid, 1);
    EXPECT_FLOAT_EQ(fi.currentA, 1.5f);
    EXPECT_EQ(fi.voltageV, 0.0f) << "only the first key of a line counts";
    EXPECT_FLOAT_EQ(fi.powerW, 3.25f);
    EXPECT_EQ(fi.thdValid, 1);
    EXPECT_FLOAT_EQ(fi.thdVoltagePercent, 4.5f);
    EXPECT_EQ(fi.powerFactorValid, 1);
    EXPECT_FLOAT_EQ(fi.integrationTimeMs, 7.5f);
    EXPECT_EQ(fi.pulseWidthValid, 0);
    EXPECT_EQ(fi.reserved, 0u);

    // no reference line: 1.0 and not valid
    ASSERT_EQ(ReadSpectralFile2(write("g.spc", join(goodFile())).c_str(), rec.get(), &fi), 1);
    // Without a reference line the reference is 1.0 with its flag 0. The integration time comes
    // from goodFile's "[Integration Time ms]" line as 12.5.
    EXPECT_EQ(fi.optometerReference, 1.0);
    EXPECT_EQ(fi.referenceValid, 0);
    EXPECT_FLOAT_EQ(fi.integrationTimeMs, 12.5f);

    // the class form matches three keys as stored
    CKvFile f;
    ASSERT_EQ(f.Load(write("i.spc", join(l)).c_str()), 1);
    // The class form trims the space before the key from the timestamp.
    EXPECT_EQ(f.GetTimeStamp(), "2026-12-16 10:11:12");
    EXPECT_EQ(f.GetAverages(), 0u) << "[Averages] is not [AVERAGES]";
    EXPECT_EQ(f.GetAdditionalInfoCount(), info.size());
    EXPECT_STREQ(f.GetAdditionLineInfo(0), info[0].c_str());
    // An index equal to the count is past the end and returns nullptr.
    EXPECT_EQ(f.GetAdditionLineInfo(static_cast<unsigned>(info.size())), nullptr);
    ASSERT_EQ(f.Load(write("g.spc", join(with(goodFile(), 4, "2026-12-16 10:11:12[Timestamp]"))).c_str()), 1);
    EXPECT_EQ(f.GetTimeStamp(), "2026-12-16 10:11:1") << "the character before the key is dropped";
    EXPECT_EQ(f.GetAverages(), 0u);
    ASSERT_EQ(f.Load(write("g.spc", join(goodFile())).c_str()), 1);
    // goodFile spells the key "[AVERAGES]" in upper case, which the class matches.
    EXPECT_EQ(f.GetAverages(), 25u);
    EXPECT_EQ(f.GetIntegrationTime_ms(), 12.5);
}

TEST_F(SpectralFile2, ClassFormReadsWithoutLimitsAndTheFlatCopyRefusesWhatDoesNotFit) {
    // Info count 1 with one 60-character info line, start 1, 4097 points, end 4097, then 4097 data
    // lines "i,0.5" with no space after the comma.
    Lines big = {"2.0 [Orvane Spectral File]", "h", "Counts", "1", std::string(60, 'i'), "1", "4097", "4097"};
    for (int i = 0; i < 4097; ++i) big.push_back(std::to_string(i + 1) + ",0.5");
    const std::string p = write("big.spc", join(big));
    CKvFile f;
    ASSERT_EQ(f.Load(p.c_str()), 1);
    EXPECT_EQ(f.GetDataLength(), 4097u);
    EXPECT_EQ(f.GetWavelengthLength(), 4097u);

    auto rec = zeroed<SpectralFile>();
    rec->pointCount = 7;
    // KvReadSpectralFile refuses more than 4096 points with -15 before anything is written to the
    // record.
    EXPECT_EQ(KvReadSpectralFile(p.c_str(), rec.get(), nullptr), -15);
    EXPECT_EQ(rec->pointCount, 7.0f) << "the record is untouched";

    Lines many = goodFile();
    many[3] = "51";
    many.erase(many.begin() + 4, many.begin() + 6);
    // Fifty-one "line" entries replace the two info lines, so the count 51 matches the lines
    // present and only the limit of 50 fails, with -16.
    for (int i = 0; i < 51; ++i) many.insert(many.begin() + 4, "line");
    EXPECT_EQ(KvReadSpectralFile(write("many.spc", join(many)).c_str(), rec.get(), nullptr), -16);

    // This file has a 74-character info line and an 80-character unit. KvReadSpectralFile accepts
    // both and cuts each to 49 characters.
    Lines wide = with(goodFile(), 4, "25 [AVERAGES] " + std::string(60, 'w'));
    wide[2] = std::string(80, 'u');
    // Setting temperatureC to 99 shows that the reader writes only the fields it finds keys for.
    SpectralFileInfo fi{};
    fi.temperatureC = 99;
    ASSERT_EQ(KvReadSpectralFile(write("w.spc", join(wide)).c_str(), rec.get(), &fi), 1);
    EXPECT_EQ(std::strlen(rec->info[0]), 49u);
    EXPECT_EQ(std::strlen(rec->unitName), 49u);
    EXPECT_EQ(rec->pointCount, 3.0f);
    EXPECT_EQ(rec->startWavelength, 380.0f);
    EXPECT_EQ(rec->endWavelength, 382.0f);
    EXPECT_EQ(fi.averages, 25);
    EXPECT_EQ(fi.temperatureC, 99.0f) << "other fields are left as they were";
    EXPECT_EQ(KvReadSpectralFile(path("missing").c_str(), rec.get(), nullptr), -2);

    // a count far beyond the file's lines claims no memory and fails on the missing line
    EXPECT_EQ(f.Load(write("huge.spc", join(with(goodFile(), 7, "2000000000"))).c_str()), -14);
    // An info count far beyond the lines present fails with -9, the missing-info-line code.
    EXPECT_EQ(f.Load(write("hugeinfo.spc", join(with(goodFile(), 3, "2000000000"))).c_str()), -9);
}

TEST_F(SpectralFile2, ClassSaveWritesGeneralNotationAndCopiesDeeply) {
    CKvFile f;
    const std::string p = path("save.spc");
    // Save takes the path, header, unit, wavelengths, values and info lines. Numbers use
    // six-significant-digit general form, so 0.001234567 becomes 0.00123457 and 3e-9 becomes
    // 3e-09. Start and end are the first and last wavelength, the count is 3, and data lines have
    // no space after the comma.
    ASSERT_EQ(f.Save(p.c_str(), "hdr", "Counts", {380, 380.5, 381}, {0.001234567, 2, 3e-9}, {"1 [AVERAGES]"}), 1);
    EXPECT_EQ(read(p), "2.0 [Orvane Spectral File]\r\nhdr\r\nCounts\r\n1\r\n1 [AVERAGES]\r\n380\r\n3\r\n381\r\n"
                       "380,0.00123457\r\n380.5,2\r\n381,3e-09\r\n");
    ASSERT_EQ(f.Load(p.c_str()), 1);
    EXPECT_EQ(f.GetAverages(), 1u);
    // After f.Init() clears the source, the copy still holds its wavelengths, so the copy owns its
    // own data.
    CKvFile copy(f);
    f.Init();
    EXPECT_EQ(copy.GetWavelength(), (std::vector<double>{380, 380.5, 381}));
    // Self-assignment must leave the contents intact.
    copy = copy;
    EXPECT_EQ(copy.GetHeader(), "hdr");
    f = copy;
    EXPECT_EQ(f.GetSpectral().size(), 3u);

    // Save codes: -1 for a two-character path, -2 for empty arrays or arrays of unequal length, -7
    // when the file cannot be created.
    EXPECT_EQ(f.Save("ab", "h", "u", {1}, {1}, {}), -1);
    EXPECT_EQ(f.Save(p.c_str(), "h", "u", {}, {}, {}), -2);
    EXPECT_EQ(f.Save(p.c_str(), "h", "u", {1, 2}, {1}, {}), -2);
    EXPECT_EQ(f.Save(path("no/folder/x").c_str(), "h", "u", {1}, {1}, {}), -7);
}

TEST_F(SpectralFile2, NumbersUseAPointWhateverTheLocale) {
    // The name is copied into a string before any change because the buffer setlocale returns may
    // be overwritten by later calls.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // Two common spellings of the German locale are tried, and the test is skipped when neither is
    // installed.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no locale with a decimal comma here";
    auto rec = zeroed<SpectralFile>();
    rec->pointCount = 2;
    rec->startWavelength = 380.5f;
    rec->endWavelength = 381.5f;
    rec->wavelength[0] = 380.5f;
    rec->wavelength[1] = 381.5f;
    rec->value[0] = 0.25f;
    rec->value[1] = 1.5f;
    const std::string p = path("locale.spc");
    const int written = WriteSpectralFile2(p.c_str(), rec.get());
    auto back = zeroed<SpectralFile>();
    const int r = ReadSpectralFile2(p.c_str(), back.get(), nullptr);
    // The locale is restored before any ASSERT, since a failing ASSERT returns and would leave the
    // process in the comma locale.
    std::setlocale(LC_ALL, before.c_str());
    ASSERT_EQ(written, 1);
    ASSERT_EQ(r, 1);
    // The point survives the comma locale: 380.5 is printed with six decimals and 0.25 as
    // 2.50000000e-01.
    EXPECT_NE(read(p).find("380.500000, 2.50000000e-01\r\n"), std::string::npos);
    EXPECT_EQ(back->value[1], 1.5f);
    EXPECT_EQ(back->startWavelength, 380.5f);
}

}  // namespace
