/*
 * Tests the text data-file record: initialising it, saving and reading it through the file name
 * the record holds, the type-0 extra block, and conversions to and from the version-one spectral
 * record. It also covers the legacy export from the version-two record, the diffuse correction,
 * and ReadStoredSpectrum over three kinds of stored file. The fixture writes scratch files, points
 * a record's fileName at them and reads them back. Results are 1 on success and negative codes
 * otherwise.
 */
#include "file_fixture.h"
#include "files/stored_spectrum.h"
#include "kvmath/spectral_files.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Every line, the last included, ends in CR LF, as in the files the saver writes.
std::string join(const Lines& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

class FeathraFile : public ScratchFiles {
protected:
    // Returns a record holding the initialiser's defaults and fileName set to the scratch path,
    // which snprintf cuts to the field's size.
    std::unique_ptr<FeathraData> record(const std::string& file) {
        auto r = zeroed<FeathraData>();
        KvInitializeFeathraData(r.get());
        std::snprintf(r->fileName, sizeof r->fileName, "%s", path(file).c_str());
        return r;
    }
    // Writes the bytes, points r at the file and returns the reader's code; r keeps that name, so
    // a later save of r goes to the same file.
    int readFile(FeathraData* r, const std::string& file, const std::string& bytes) {
        write(file, bytes);
        std::snprintf(r->fileName, sizeof r->fileName, "%s", path(file).c_str());
        return KvReadFeathraDataFile(r);
    }
};

TEST_F(FeathraFile, ClearingSetsTheDefaults) {
    auto r = zeroed<FeathraData>();
    // Filling with a pattern first shows which fields the initialiser writes: any it skips keep
    // the pattern.
    std::memset(r.get(), 0x5A, sizeof *r);
    EXPECT_EQ(KvInitializeFeathraData(r.get()), 1);
    // The unary plus hands each field to the macros as a value rather than as a reference to the
    // record member.
    EXPECT_FLOAT_EQ(+r->exposureTime, 0.03f);
    EXPECT_EQ(+r->type0IntsB[5], 300);
    EXPECT_EQ(+r->type0IntsB[6], 300);
    EXPECT_EQ(+r->type0IntsB[4], 0);
    EXPECT_EQ(r->fileName[0], 0);

    std::memset(r.get(), 0x5A, sizeof *r);
    // The narrower initialiser sets the same exposure default and clears the extended fields, the
    // extended text and the values, but not the type-0 block.
    EXPECT_EQ(KvInitializeFeathraDataZentrelOnly(r.get()), 1);
    EXPECT_FLOAT_EQ(+r->exposureTime, 0.03f);
    EXPECT_EQ(+r->extInts[8], 0);
    EXPECT_EQ(r->extText[0], 0);
    EXPECT_EQ(+r->value[4095], 0.0f);
    EXPECT_EQ(+r->type0IntA, 0x5A5A5A5A) << "the type-0 block is left as it was";
}

TEST_F(FeathraFile, ExtendedFileRoundTrip) {
    auto r = record("ext.dat");
    std::snprintf(r->text[0], KV_FEATHRA_TEXT_CHARS, "title\nsecond part");
    std::snprintf(r->text[3], KV_FEATHRA_TEXT_CHARS, "12/16/2026");
    std::snprintf(r->text[4], KV_FEATHRA_TEXT_CHARS, "10:11:12");
    std::snprintf(r->extText, sizeof r->extText, "lamp");
    r->fileType = 1;
    r->unitType = 5;
    r->start = 380;
    r->end = 400;
    r->step = 5;
    for (int i = 0; i < 5; ++i) r->value[i] = 0.125f * static_cast<float>(i) + 1e-5f;
    r->averages = 12;
    r->ext05 = 2.5f;
    r->ext01 = -7;
    r->ext14 = 3;
    r->integrationTimeCompensation = 1;
    r->exposureTime = 0.25f;
    r->extRealsA[0] = 1.5f;
    r->extRealsC[8] = -2.25f;
    r->extInts[8] = 99;
    r->ext11 = 5;  // not in the file
    ASSERT_EQ(KvSaveFeathraDataFile(r.get()), 1);
    EXPECT_STREQ(r->text[0], "title") << "cut at the LF in the caller's record too";
    const std::string bytes = read(path("ext.dat"));
    // The file opens with the maker line, the format line, the version, the file type and then the
    // text lines, the title already cut at its LF.
    EXPECT_EQ(bytes.substr(0, 61), "Orvane\r\nFeathra Software Data File\r\n2.3a\r\n1\r\ntitle\r\n\r\n\r\n12/16");
    // Unit type 5, the grid with six decimals and the values with eight, so the 1e-5 offset
    // survives as 0.00001000.
    EXPECT_NE(bytes.find("\r\n5\r\n380.000000\r\n400.000000\r\n5.000000\r\n0.00001000\r\n0.12501000\r\n"),
              std::string::npos);

    auto back = zeroed<FeathraData>();
    // A second record reads the same bytes written to a fresh name.
    ASSERT_EQ(readFile(back.get(), "ext.dat", bytes), 1);
    EXPECT_STREQ(back->text[0], "title");
    EXPECT_STREQ(back->text[3], "12/16/2026");
    EXPECT_STREQ(back->extText, "lamp");
    EXPECT_EQ(+back->unitType, 5);
    // Eight decimals keep each value within 1e-8 of the saved one.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(+back->value[i], +r->value[i], 1e-8);
    EXPECT_EQ(+back->averages, 12);
    EXPECT_EQ(+back->ext01, -7);
    EXPECT_EQ(+back->ext14, 3);
    EXPECT_FLOAT_EQ(+back->ext05, 2.5f);
    EXPECT_EQ(+back->integrationTimeCompensation, 1);
    EXPECT_FLOAT_EQ(+back->exposureTime, 0.25f);
    EXPECT_FLOAT_EQ(+back->extRealsA[0], 1.5f);
    EXPECT_FLOAT_EQ(+back->extRealsC[8], -2.25f);
    EXPECT_EQ(+back->extInts[8], 99);
    // ext11 is not in the file, so the read-back holds 0.
    EXPECT_EQ(+back->ext11, 0);

    // type 4 is read with the extended block but written without it
    std::string four = bytes;
    // Only the file-type line changes, from 1 to 4; the extended block stays in the bytes.
    four.replace(four.find("2.3a\r\n1\r\n"), 9, "2.3a\r\n4\r\n");
    ASSERT_EQ(readFile(back.get(), "four.dat", four), 1);
    EXPECT_EQ(+back->averages, 12);
    // The save goes to four.dat, the name readFile left in back, and the check shows the extended
    // text is gone from it.
    ASSERT_EQ(KvSaveFeathraDataFile(back.get()), 1);
    EXPECT_EQ(read(path("four.dat")).find("lamp"), std::string::npos);
}

TEST_F(FeathraFile, ReaderChecksAndTruncatedFiles) {
    // Index 3 is the file type, 10 the unit type, and 11 to 13 the grid 380 to 390 in steps of 5:
    // three points, so three values follow.
    const Lines good = {"Orvane Inc. and more", "Feathra Software Data File", "2.3a", "2", "t", "", "", "", "",
                        "", "1", "380", "390", "5", "1.5", "2.5", "3.5"};
    auto r = zeroed<FeathraData>();
    EXPECT_EQ(readFile(r.get(), "g", join(good)), 1);
    EXPECT_FLOAT_EQ(+r->value[2], 3.5f);
    Lines noMaker = good;
    // The maker line in good has extra text after the expected name and still passes; a different
    // name gives -2.
    noMaker[0] = "Someone";
    EXPECT_EQ(readFile(r.get(), "m", join(noMaker)), -2);
    Lines noFormat = good;
    noFormat[1] = "Data File";
    EXPECT_EQ(readFile(r.get(), "f", join(noFormat)), -3);
    Lines wide = good;
    // (390 - 380) / 0.001 + 1 = 10001 points, too many for the reader, so it returns -4.
    wide[13] = "0.001";  // 10001 points
    EXPECT_EQ(readFile(r.get(), "w", join(wide)), -4);

    // the last lines missing read as empty: zero values, no failure
    auto t = zeroed<FeathraData>();
    t->value[2] = 9;
    // With only 15 lines, value[0] is read and the two missing values read as 0, overwriting the 9
    // in value[2].
    EXPECT_EQ(readFile(t.get(), "t", join(Lines(good.begin(), good.begin() + 15))), 1);
    EXPECT_FLOAT_EQ(+t->value[0], 1.5f);
    EXPECT_EQ(+t->value[2], 0.0f);
    // Two header lines ending in LF alone still read with code 1.
    EXPECT_EQ(readFile(t.get(), "t1", "Orvane\nFeathra Software Data File\n"), 1);

    // A short relative name, an unterminated name and a missing file all give -1; so does saving
    // into a missing directory.
    std::snprintf(r->fileName, sizeof r->fileName, "a");
    EXPECT_EQ(KvReadFeathraDataFile(r.get()), -1);
    std::memset(r->fileName, 'a', sizeof r->fileName);  // no terminator in the field
    EXPECT_EQ(KvReadFeathraDataFile(r.get()), -1);
    std::snprintf(r->fileName, sizeof r->fileName, "%s", path("missing").c_str());
    EXPECT_EQ(KvReadFeathraDataFile(r.get()), -1);
    std::snprintf(r->fileName, sizeof r->fileName, "%s", path("no/dir/x").c_str());
    EXPECT_EQ(KvSaveFeathraDataFile(r.get()), -1);
}

TEST_F(FeathraFile, TypeZeroBlockInItsOrder) {
    Lines l = {"Orvane", "Feathra Software Data File", "2.3a", "0", "", "", "", "", "", "", "0", "1", "2", "1",
               "10", "20", "2", "3"};  // grid 1..2 step 1: 2 values; a 2 x 3 block follows
    // Six block values, 1.5 to 6.5, fill the 2 × 3 block.
    for (int i = 0; i < 6; ++i) l.push_back(std::to_string(i + 1) + ".5");
    // The first five go to type0RealsA and the next five to type0RealsB, so type0RealsB[4] is 109.
    for (int i = 0; i < 10; ++i) l.push_back(std::to_string(100 + i));  // realsA, realsB
    l.insert(l.end(), {"7", "8.5", "9.5", "text A", "text B", "11", "12"});
    for (int i = 0; i < 6; ++i) l.push_back(std::to_string(20 + i));  // intsA
    // These ten fill type0IntsB[1..10]; element 0 is set from type0IntsA[5] rather than from the
    // file.
    for (int i = 1; i <= 10; ++i) l.push_back(std::to_string(30 + i));  // intsB[1..10]
    // The line after the last field is not read.
    l.insert(l.end(), {"4.25", "5.25", "41", "42", "43", "44", "45", "46", "ignored"});
    auto r = zeroed<FeathraData>();
    ASSERT_EQ(readFile(r.get(), "t0", join(l)), 1);
    EXPECT_EQ(+r->type0Rows, 2);
    EXPECT_EQ(+r->type0Columns, 3);
    EXPECT_FLOAT_EQ(+r->type0Block[5], 6.5f);
    EXPECT_FLOAT_EQ(+r->type0RealsA[0], 100);
    EXPECT_FLOAT_EQ(+r->type0RealsB[4], 109);
    EXPECT_EQ(+r->type0IntA, 7);
    EXPECT_FLOAT_EQ(+r->type0RealD, 8.5f);
    EXPECT_FLOAT_EQ(+r->type0RealA, 9.5f);
    EXPECT_STREQ(r->type0TextA, "text A");
    EXPECT_STREQ(r->type0TextB, "text B");
    EXPECT_EQ(+r->type0IntE, 11);
    EXPECT_EQ(+r->type0IntF, 12);
    EXPECT_EQ(+r->type0IntsA[5], 25);
    EXPECT_EQ(+r->type0IntsB[0], 25) << "element 0 repeats the sixth of the first list";
    EXPECT_EQ(+r->type0IntsB[10], 40);
    EXPECT_FLOAT_EQ(+r->type0RealB, 4.25f);
    EXPECT_FLOAT_EQ(+r->type0RealC, 5.25f);
    EXPECT_EQ(+r->type0IntB, 41);
    EXPECT_EQ(+r->type0IntG, 42);
    EXPECT_EQ(+r->type0IntH, 43);
    EXPECT_EQ(+r->type0IntC, 44);
    EXPECT_EQ(+r->type0IntI, 45);
    EXPECT_EQ(+r->type0IntD, 46);

    l[16] = "12";
    l[17] = "11";  // 132 elements: more than the block holds
    EXPECT_EQ(readFile(r.get(), "big", join(l)), -5);
    // Both factors negative: the product, 4e18, is positive but far past 32 bits, and it gets the
    // same -5.
    l[16] = "-2000000000";
    l[17] = "-2000000000";  // a product that overflows 32 bits
    EXPECT_EQ(readFile(r.get(), "neg", join(l)), -5);
}

// Converting to the version-one record takes the header from text[0] and the unit name from
// unitType, and builds four info lines, each a value then a bracketed key.
TEST_F(FeathraFile, ConversionsWithTheVersionOneRecord) {
    auto f = zeroed<FeathraData>();
    KvInitializeFeathraData(f.get());
    std::snprintf(f->text[0], KV_FEATHRA_TEXT_CHARS, "title");
    std::snprintf(f->text[3], KV_FEATHRA_TEXT_CHARS, "12/16/2026");
    std::snprintf(f->text[4], KV_FEATHRA_TEXT_CHARS, "10:11:12");
    f->unitType = 5;
    f->start = 380;
    f->end = 390;
    f->step = 5;
    f->value[2] = 4;
    f->averages = 9;
    f->integrationTimeCompensation = 1;
    auto v1 = zeroed<SpectralFile1>();
    ASSERT_EQ(ConvertFeathraToSpectralFormat(f.get(), v1.get()), 1);
    EXPECT_STREQ(v1->header, "title");
    EXPECT_STREQ(v1->unitName, "Irradiance");
    EXPECT_EQ(v1->infoCount, 4);
    // The timestamp joins text[3] and text[4] with one blank; the exposure time has six decimals.
    EXPECT_STREQ(v1->info[0], "12/16/2026 10:11:12 [Timestamp]");
    EXPECT_STREQ(v1->info[1], "0.030000 [Exposure Time]");
    EXPECT_STREQ(v1->info[2], "9 [Averages]");
    EXPECT_STREQ(v1->info[3], "True [Integration Time Compensation]");
    EXPECT_EQ(v1->value[2], 4.0f);

    // a date too long for the line keeps its key
    std::memset(f->text[3], 'd', 100);
    ASSERT_EQ(ConvertFeathraToSpectralFormat(f.get(), v1.get()), 1);
    EXPECT_EQ(std::strlen(v1->info[0]), 49u);
    EXPECT_NE(std::strstr(v1->info[0], " [Timestamp]"), nullptr);

    // Reading back takes two blanks between date and time, reads 250 ms as 0.25 s of exposure and
    // False as 0, and maps Radiant Flux to unit type 3.
    std::snprintf(v1->info[0], KV_INFO_CHARS, "12/16/2026  10:11:12 [Timestamp]");
    std::snprintf(v1->info[1], KV_INFO_CHARS, "250 [Integration Time ms]");
    std::snprintf(v1->info[3], KV_INFO_CHARS, "False [Integration Time Compensation]");
    std::snprintf(v1->unitName, sizeof v1->unitName, "Radiant Flux");
    auto back = zeroed<FeathraData>();
    ASSERT_EQ(ConvertSpectralFormatToFeathra(v1.get(), back.get()), 1);
    EXPECT_EQ(+back->fileType, 1);
    EXPECT_STREQ(back->text[3], "12/16/2026");
    EXPECT_STREQ(back->text[4], "10:11:12");
    EXPECT_FLOAT_EQ(+back->exposureTime, 0.25f);
    EXPECT_EQ(+back->averages, 9);
    EXPECT_EQ(+back->integrationTimeCompensation, 0);
    EXPECT_EQ(+back->unitType, 3);
    EXPECT_EQ(+back->value[2], 4.0f);
}

// An 81-point version-two record, 380 to 780 in steps of 5, is exported and read back by the
// data-file reader.
TEST_F(FeathraFile, LegacyExport) {
    auto rec = zeroed<SpectralFile>();
    rec->pointCount = 81;
    for (int i = 0; i < 81; ++i) {
        rec->wavelength[i] = 380.0f + 5.0f * static_cast<float>(i);
        rec->value[i] = static_cast<float>(i);
    }
    std::snprintf(rec->header, sizeof rec->header, "hdr");
    const std::string p = path("legacy.dat");
    auto readBack = [&] {
        auto back = zeroed<FeathraData>();
        std::snprintf(back->fileName, sizeof back->fileName, "%s", p.c_str());
        EXPECT_EQ(KvReadFeathraDataFile(back.get()), 1);
        return back;
    };
    rec->infoCount = 2;
    std::snprintf(rec->info[0], KV_INFO_CHARS, "2026-12-16 10:11:12 [Timestamp]");
    // The key in capitals still sets averages to 4.
    std::snprintf(rec->info[1], KV_INFO_CHARS, "4 [AVERAGES]");
    const struct {
        const char* unit;
        int type;
    } units[] = {{"Irradiance", 5}, {"Radiance", 4}, {"Counts", 1}, {"Reflectance", 10}, {"other", 0}};
    for (const auto& u : units) {
        std::snprintf(rec->unitName, sizeof rec->unitName, "%s", u.unit);
        ASSERT_EQ(WriteSpectralFileInLegacyFeathra2x(p.c_str(), rec.get()), 1);
        auto back = readBack();
        EXPECT_EQ(+back->unitType, u.type) << u.unit;
        EXPECT_EQ(+back->start, 380.0f);
        EXPECT_EQ(+back->end, 780.0f);
        EXPECT_EQ(+back->value[80], 80.0f);
        EXPECT_STREQ(back->text[1], "4 [AVERAGES]");
        // text[2] carries the export's fixed conversion note.
        EXPECT_STREQ(back->text[2], "Conversion from Feathra3.x to Feathra2.x File Format");
        EXPECT_STREQ(back->text[4], "2026-12-16 10:11:12 [Timestamp]");
        EXPECT_EQ(+back->averages, 4);
        EXPECT_EQ(+back->exposureTime, 0.03f);  // no integration time given
    }

    // Integration time and averages as the system writes them keep their values in
    // the numeric fields; the text lines stay where the older software reads them.
    rec->infoCount = 3;
    std::snprintf(rec->info[1], KV_INFO_CHARS, "250.000 [Integration Time ms]");
    std::snprintf(rec->info[2], KV_INFO_CHARS, "17 [Averages]");
    ASSERT_EQ(WriteSpectralFileInLegacyFeathra2x(p.c_str(), rec.get()), 1);
    auto back = readBack();
    EXPECT_STREQ(back->text[1], "250.000 [Integration Time ms]");
    EXPECT_STREQ(back->text[3], "2026-12-16 10:11:12 [Timestamp]");
    // 250 ms becomes 0.25 s.
    EXPECT_EQ(+back->exposureTime, 0.25f);
    EXPECT_EQ(+back->averages, 17);
    auto v1 = zeroed<SpectralFile1>();
    ASSERT_EQ(ConvertFeathraToSpectralFormat(back.get(), v1.get()), 1);
    // The value read back is printed again with six decimals when converted to the version-one
    // record.
    EXPECT_STREQ(v1->info[1], "0.250000 [Exposure Time]");
    EXPECT_STREQ(v1->info[2], "17 [Averages]");
    // A null record gives -100.
    EXPECT_EQ(WriteSpectralFileInLegacyFeathra2x(path("x").c_str(), nullptr), -100);
    rec->wavelength[1] = 380.0005f;
    // An uneven grid, with index 1 at 380.0005 instead of 385, gives -101.
    EXPECT_EQ(WriteSpectralFileInLegacyFeathra2x(path("x").c_str(), rec.get()), -101);
    rec->pointCount = 4;
    rec->wavelength[1] = 385;
    // Four points give -102, and so does a single point.
    EXPECT_EQ(WriteSpectralFileInLegacyFeathra2x(path("x").c_str(), rec.get()), -102);
    rec->pointCount = 1;
    EXPECT_EQ(WriteSpectralFileInLegacyFeathra2x(path("x").c_str(), rec.get()), -102);
}

TEST(FeathraDiffuseCorrection, BothKinds) {
    float v[] = {0.5f, 0.0f, 0.99f};
    ASSERT_EQ(FeathraDiffuseCorrection(v, 3, 0), 1);
    EXPECT_NEAR(v[0], 0.585974, 1e-6);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_NEAR(v[2], 0.99, 1e-6);
    float w[] = {0.99f};
    ASSERT_EQ(FeathraDiffuseCorrection(w, 1, 1), 1);
    EXPECT_NEAR(w[0], 0.99, 1e-6);
    EXPECT_EQ(FeathraDiffuseCorrection(w, 1, 2), -2);
    EXPECT_NEAR(w[0], 0.99, 1e-6);
    EXPECT_EQ(FeathraDiffuseCorrection(w, 0, 0), -1);
}

// One spectrum of nine points, 380 to 420 in steps of 5, is written as a version-one file, a
// version-two file and a data file. ReadStoredSpectrum must return the same grid, values and unit
// from each.
TEST_F(FeathraFile, StoredSpectrumOfEveryKindReadsTheSame) {
    auto v1 = zeroed<SpectralFile1>();
    v1->startWavelength = 380;
    v1->endWavelength = 420;
    v1->stepWavelength = 5;
    std::snprintf(v1->unitName, sizeof v1->unitName, "Radiance");
    for (int i = 0; i < 9; ++i) v1->value[i] = 0.5f * static_cast<float>(i * i);
    ASSERT_EQ(WriteSpectralFile(path("a.spc").c_str(), v1.get()), 1);
    auto v2 = zeroed<SpectralFile>();
    ASSERT_EQ(FileConvertSpectralVersion1toVersion2(v1.get(), v2.get()), 1);
    ASSERT_EQ(WriteSpectralFile2(path("b.spc").c_str(), v2.get()), 1);
    auto f = zeroed<FeathraData>();
    ASSERT_EQ(ConvertSpectralFormatToFeathra(v1.get(), f.get()), 1);
    // Unit type 4 is what the legacy export gives Radiance, so the data file reads back as
    // Radiance like the other two.
    f->unitType = 4;
    std::snprintf(f->fileName, sizeof f->fileName, "%s", path("c.dat").c_str());
    ASSERT_EQ(KvSaveFeathraDataFile(f.get()), 1);

    for (const char* name : {"a.spc", "b.spc", "c.dat"}) {
        auto got = zeroed<SpectralFile>();
        SpectralFileInfo info{};
        ASSERT_EQ(kvmath::ReadStoredSpectrum(path(name).c_str(), got.get(), &info), 1) << name;
        ASSERT_EQ(got->pointCount, 9.0f) << name;
        EXPECT_EQ(got->startWavelength, 380.0f);
        EXPECT_EQ(got->endWavelength, 420.0f);
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(got->wavelength[i], 380.0f + 5.0f * static_cast<float>(i), 1e-5) << name;
            EXPECT_FLOAT_EQ(got->value[i], v1->value[i]) << name;
        }
        EXPECT_STREQ(got->unitName, "Radiance") << name;
    }
    auto got = zeroed<SpectralFile>();
    // A tagged first line with nan before the tag gives -9999, and one with 1.0 gives -6; a
    // missing file gives -2.
    EXPECT_EQ(kvmath::ReadStoredSpectrum(write("nan.spc", "nan [Orvane Spectral File]\r\n").c_str(), got.get(), nullptr),
              -9999);
    EXPECT_EQ(kvmath::ReadStoredSpectrum(write("bad1.spc", "1.0 [Orvane Spectral File]\r\n").c_str(), got.get(), nullptr),
              -6);
    EXPECT_EQ(kvmath::ReadStoredSpectrum(write("junk", "no tag at all\r\n").c_str(), got.get(), nullptr), -4)
        << "neither tagged nor Feathra: the probe's result";
    EXPECT_EQ(kvmath::ReadStoredSpectrum(path("missing").c_str(), got.get(), nullptr), -2);
}

}  // namespace
