/*
 * Tests reading and writing spectral files through the ScratchFiles fixture, which supplies path,
 * write, read and zeroed records. The version-1 record SpectralFile1 stores start, step and end
 * with up to 50 information lines, whereas the SpectralFile record stores explicit wavelengths and
 * a float pointCount; the two conversions between them are checked as well. Further tests cover
 * the comma-separated two-column text format, CSV rows with a chromaticity heading, a binary block
 * of 16-bit counts, and KvCalcLimits. Reader failures are checked stage by stage, each against its
 * own negative code.
 */
#include "file_fixture.h"
#include "kvmath/spectral_files.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The terminator follows every line, the last one included, and it is CRLF unless given otherwise.
std::string join(const Lines& lines, const char* end = "\r\n") {
    std::string s;
    for (const auto& l : lines) s += l + end;
    return s;
}

// Line layout: 0 tag, 1 header, 2 unit, 3 info count, 4..3+infoLines info, then start, step and
// end, then 81 values for 380..780 at 5 nm.
Lines goodV1(int infoLines = 3) {
    Lines l = {"1.0 [Orvane Spectral File]", "header", "Counts", std::to_string(infoLines)};
    for (int i = 0; i < infoLines; ++i) l.push_back("info " + std::to_string(i));
    l.insert(l.end(), {"380.00000000", "5.00000000", "780.00000000"});
    for (int i = 0; i < 81; ++i) l.push_back(std::to_string(i) + ".5e+00");
    return l;
}

Lines with(Lines l, size_t at, const std::string& text) {
    l[at] = text;
    return l;
}
Lines cut(Lines l, size_t keep) {
    l.resize(keep);
    return l;
}

class SpectralFile1Formats : public ScratchFiles {};

TEST_F(SpectralFile1Formats, VersionOneRoundTripAndFirstValueLine) {
    auto rec = zeroed<SpectralFile1>();
    // The header includes a newline, which the writer turns into a space ("hdr line" on reading).
    std::snprintf(rec->header, sizeof rec->header, "hdr\nline");
    std::snprintf(rec->unitName, sizeof rec->unitName, "Counts");
    rec->infoCount = 3;
    for (int i = 0; i < 3; ++i) std::snprintf(rec->info[i], KV_INFO_CHARS, "line %d", i);
    rec->startWavelength = 380;
    rec->stepWavelength = 5;
    rec->endWavelength = 780;
    for (int i = 0; i < 81; ++i) rec->value[i] = 0.1f * static_cast<float>(i) - 2.0f;
    const std::string p = path("v1.spc");
    ASSERT_EQ(WriteSpectralFile(p.c_str(), rec.get()), 1);
    const std::string bytes = read(p);
    EXPECT_EQ(bytes.substr(0, 42), "1.0 [Orvane Spectral File]\r\nhdr line\r\nCoun");
    EXPECT_NE(bytes.find("line 2\r\n380.00000000\r\n5.00000000\r\n780.00000000\r\n-2.00000000e+00\r\n"),
              std::string::npos);

    auto back = zeroed<SpectralFile1>();
    int first = 0;
    ASSERT_EQ(ReadSpectralFile(p.c_str(), back.get(), &first), 1);
    EXPECT_EQ(first, 11);
    EXPECT_STREQ(back->header, "hdr line");
    EXPECT_STREQ(back->info[2], "line 2") << "stored as read, not blank-filled";
    EXPECT_EQ(back->stepWavelength, 5.0f);
    for (int i = 0; i < 81; ++i) EXPECT_FLOAT_EQ(back->value[i], rec->value[i]);

    // a 2.0 tag passes this reader (version at least 1)
    ASSERT_EQ(ReadSpectralFile(write("t2.spc", join(with(goodV1(), 0, "2.0 [Orvane Spectral File]"))).c_str(),
                               back.get(), nullptr),
              1);
}

TEST_F(SpectralFile1Formats, VersionOneFailures) {
    const Lines g = goodV1();
    const struct {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"LF only", join(g, "\n"), 1},
        {"empty", "", -3},
        {"no tag", join(with(g, 0, "1.0 Spectral")), -4},
        {"version 0.5", join(with(g, 0, "0.5 [Orvane Spectral File]")), -5},
        {"no header", join(cut(g, 1)), -6},
        {"unit of 50", join(with(g, 2, std::string(50, 'u'))), -7},
        {"no count", join(cut(g, 3)), -8},
        {"count 51", join(with(g, 3, "51")), -8},
        {"count -2", join(with(g, 3, "-2")), -8},
        {"info missing", join(cut(g, 5)), -9},
        {"info empty", join(with(g, 5, "")), -9},
        {"no start", join(cut(g, 7)), -10},
        {"no step", join(cut(g, 8)), -11},
        {"no end", join(cut(g, 9)), -12},
        {"start not below end", join(with(g, 9, "380")), -13},
        {"step 0.005", join(with(g, 8, "0.005")), -13},
        {"4097 points", join(with(with(g, 8, "0.01"), 9, "420.96")), -14},
        {"value missing", join(cut(g, 90)), -15},
    };
    for (const auto& c : cases) {
        auto rec = zeroed<SpectralFile1>();
        EXPECT_EQ(ReadSpectralFile(write("c.spc", c.bytes).c_str(), rec.get(), nullptr), c.code) << c.what;
        // Even after a failed read, infoCount stays between 0 and KV_INFO_LINES.
        EXPECT_GE(rec->infoCount, 0);
        EXPECT_LE(rec->infoCount, KV_INFO_LINES);
    }
    auto rec = zeroed<SpectralFile1>();
    EXPECT_EQ(ReadSpectralFile("a", rec.get(), nullptr), -1);
    // The short name "a" gives −1, while a missing file gives −2.
    EXPECT_EQ(ReadSpectralFile(path("missing").c_str(), rec.get(), nullptr), -2);
    // an information line longer than the slot is cut to 49 characters
    ASSERT_EQ(ReadSpectralFile(write("l.spc", join(with(g, 4, std::string(80, 'i')))).c_str(), rec.get(), nullptr), 1);
    EXPECT_EQ(std::strlen(rec->info[0]), 49u);
}

TEST_F(SpectralFile1Formats, ConversionsBetweenTheRecords) {
    auto v1 = zeroed<SpectralFile1>();
    v1->startWavelength = 380;
    v1->endWavelength = 780;
    v1->stepWavelength = 5;
    v1->infoCount = 1;
    std::snprintf(v1->info[0], KV_INFO_CHARS, "25 [Averages]");
    std::snprintf(v1->unitName, sizeof v1->unitName, "Radiance");
    for (int i = 0; i < 81; ++i) v1->value[i] = static_cast<float>(i);
    auto v2 = zeroed<SpectralFile>();
    ASSERT_EQ(FileConvertSpectralVersion1toVersion2(v1.get(), v2.get()), 1);
    EXPECT_EQ(v2->pointCount, 81.0f);
    EXPECT_EQ(v2->wavelength[1], 385.0f);
    // Version 2 spells the grid out point by point: 380 + 5 × 80 = 780.
    EXPECT_EQ(v2->wavelength[80], 780.0f);
    EXPECT_EQ(v2->value[80], 80.0f);
    EXPECT_STREQ(v2->unitName, "Radiance");

    auto back = zeroed<SpectralFile1>();
    ASSERT_EQ(FileConvertSpectralVersion2toVersion1(v2.get(), back.get()), 1);
    EXPECT_EQ(back->stepWavelength, 5.0f);
    EXPECT_EQ(back->value[80], 80.0f);
    EXPECT_STREQ(back->info[0], "25 [Averages]");

    v1->endWavelength = 385;  // 2 points
    auto other = zeroed<SpectralFile>();
    EXPECT_EQ(FileConvertSpectralVersion1toVersion2(v1.get(), other.get()), -1);
    // The texts and the count are written before the count is checked, so a refused conversion
    // leaves them behind.
    EXPECT_STREQ(other->unitName, "Radiance") << "the texts are copied first";
    EXPECT_EQ(other->pointCount, 2.0f);
    v1->endWavelength = 380 + 5 * 4096;  // 4097 points
    EXPECT_EQ(FileConvertSpectralVersion1toVersion2(v1.get(), other.get()), -1);
    // With 4097 points, more than the arrays hold, pointCount is set to 0.
    EXPECT_EQ(other->pointCount, 0.0f) << "no count beyond the arrays";
    v2->pointCount = 2;
    EXPECT_EQ(FileConvertSpectralVersion2toVersion1(v2.get(), back.get()), -1);
    v2->pointCount = 4097;
    EXPECT_EQ(FileConvertSpectralVersion2toVersion1(v2.get(), back.get()), -1);
}

TEST_F(SpectralFile1Formats, SimpleFormat) {
    auto rec = zeroed<SpectralFile>();
    rec->pointCount = 3;
    for (int i = 0; i < 3; ++i) {
        rec->wavelength[i] = 400.0f + static_cast<float>(i);
        rec->value[i] = 1.5f * static_cast<float>(i);
    }
    const std::string p = path("s.txt");
    ASSERT_EQ(WriteSpectralFile3(p.c_str(), rec.get()), 1);
    // Each line is wavelength "%f", a comma and space, then value "%.8e", ending in CRLF.
    EXPECT_EQ(read(p), "400.000000, 0.00000000e+00\r\n401.000000, 1.50000000e+00\r\n402.000000, 3.00000000e+00\r\n");

    auto back = zeroed<SpectralFile>();
    std::snprintf(back->unitName, sizeof back->unitName, "kept");
    ASSERT_EQ(ReadSimpleSpectralFileIn(p.c_str(), back.get()), 1);
    EXPECT_EQ(back->pointCount, 3.0f);
    EXPECT_EQ(back->startWavelength, 400.0f);
    EXPECT_EQ(back->endWavelength, 402.0f);
    EXPECT_EQ(back->value[2], 3.0f);
    // The reader fills the count, the start and end wavelengths and the values, and leaves
    // unitName as it was.
    EXPECT_STREQ(back->unitName, "kept");

    std::string ten;
    for (int i = 0; i < 10; ++i) ten += std::to_string(500 + i) + ",1\n";
    // A blank line stops reading, so the point 600 after it is never read.
    ASSERT_EQ(ReadSimpleSpectralFileIn(write("ten", ten + "\n600,2\n").c_str(), back.get()), 1);
    EXPECT_EQ(back->pointCount, 10.0f);
    // A line with no comma also stops reading, after the single point before it.
    ASSERT_EQ(ReadSimpleSpectralFileIn(write("nocomma", "500,1\n501 2\n502,3\n").c_str(), back.get()), 1);
    EXPECT_EQ(back->pointCount, 1.0f);
    std::string many;
    for (int i = 0; i < 5000; ++i) many += std::to_string(i) + ", 1\r\n";
    ASSERT_EQ(ReadSimpleSpectralFileIn(write("many", many).c_str(), back.get()), 1);
    // 5000 lines are capped at 4096 points, which makes the end wavelength 4095.
    EXPECT_EQ(back->pointCount, 4096.0f);
    EXPECT_EQ(back->endWavelength, 4095.0f);
    // An empty file counts as success with 0 points.
    ASSERT_EQ(ReadSimpleSpectralFileIn(write("empty", "").c_str(), back.get()), 1);
    EXPECT_EQ(back->pointCount, 0.0f);
    EXPECT_EQ(ReadSimpleSpectralFileIn("a", back.get()), -1);
    EXPECT_EQ(ReadSimpleSpectralFileIn(path("missing").c_str(), back.get()), -2);
}

TEST_F(SpectralFile1Formats, CsvRowsAndTheirHeading) {
    auto rec = zeroed<SpectralFile>();
    rec->pointCount = 2;
    rec->wavelength[0] = 380;
    rec->wavelength[1] = 385.5f;
    rec->value[0] = 0.25f;
    rec->value[1] = 1e-3f;
    const SpectralChromaticity c{0.31271f, 0.32902f, 0.31382f, 0.331f};
    const std::string p = path("scan.csv");
    // With append set on a new file, the first write puts out the heading line and then the row.
    ASSERT_EQ(WriteSpectralFile2X(p.c_str(), rec.get(), &c, 1), 1);
    ASSERT_EQ(WriteSpectralFile2X(p.c_str(), rec.get(), &c, 1), 1);
    // The chromaticity values appear rounded to four decimals and the spectral values in "%.8e".
    const std::string row = "DATE,HEADER,UNIT,0.3127,0.3290,0.3138,0.3310,2.50000000e-01,1.00000005e-03,\r\n";
    EXPECT_EQ(read(p),
              "Date,Header,Units,CIE1931_2deg_x,CIE1931y_2deg_y,CIE1931_10deg_x,CIE1931_10deg_y,380.000000,"
              "385.500000,\r\n" +
                  row + row);
    ASSERT_EQ(WriteSpectralFile2X(p.c_str(), rec.get(), &c, 0), 1);
    EXPECT_EQ(read(p), row) << "an existing file without append is replaced by the row alone";
    // A path in a directory that does not exist gives −1.
    EXPECT_EQ(WriteSpectralFile2X(path("no/dir.csv").c_str(), rec.get(), &c, 0), -1);
}

TEST_F(SpectralFile1Formats, BlockOfCountsMatchesGoldenBytes) {
    // Counts beyond the 16 bits stay the brightest value; NaN and negatives are 0.
    const float values[] = {-3.5f, 12.9f, 65535.7f, 65536.0f, 258.0f, 1e9f,
                            std::numeric_limits<float>::infinity(), std::nanf(""), 0.0f};
    const std::string p = path("b.das");
    ASSERT_EQ(WriteDASBin(p.c_str(), values, 3, 3), 1);
    // The explicit length of 34 is required because the literal holds zero bytes, which would
    // otherwise end the string early.
    const std::string golden("\x03\0\0\0\x03\0\0\0\x01\0\0\0\x10\0\0\0"
                             "\0\0\x0C\0\xFF\xFF\xFF\xFF\x02\x01\xFF\xFF\xFF\xFF\0\0\0\0",
                             34);
    EXPECT_EQ(read(p), golden);
    // A negative dimension gives −1; a file that cannot be opened gives −2.
    EXPECT_EQ(WriteDASBin(p.c_str(), values, -1, 3), -1);
    EXPECT_EQ(WriteDASBin(path("no/dir.das").c_str(), values, 2, 3), -2);
}

TEST(KvCalcLimits, MinimumAndMaximum) {
    const float v[] = {3, -1, 7, 7};
    float lo = 99, hi = 99;
    ASSERT_EQ(KvCalcLimits(v, 4, &lo, &hi), 1);
    EXPECT_EQ(lo, -1.0f);
    EXPECT_EQ(hi, 7.0f);
    lo = hi = 99;
    // A count of 0 gives −1 and leaves both outputs untouched.
    EXPECT_EQ(KvCalcLimits(v, 0, &lo, &hi), -1);
    EXPECT_EQ(lo, 99.0f);
    // A null record makes ReadSpectralFile3 return 0.
    EXPECT_EQ(ReadSpectralFile3("x", nullptr), 0);
}

}  // namespace
