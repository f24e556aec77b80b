/*
 * Tests for a JCAMP-DX spectrum library, covering label tables and their normalisation, pattern
 * matching of data types and units, digit encoding, copies of data sets, the writer's output,
 * refusals and line building, round trips through each compressed form, and the reader's error
 * codes, decoding and memory use. File tests use the JcampFiles fixture, which forces UTC and
 * gives each test a fresh temporary directory that is removed afterwards. Its helpers write one
 * set per file (open, Write, Close) and read one set per file (open, Read with flag 0, Close).
 * Several tests copy the writer's scaledY integers before closing and compare decoded values
 * exactly against the scaled values times the Y factor.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "prismel/jcamp.h"

namespace {

// Marks missing Y values. Leading and trailing NaN points are left out of a written file (257
// points with three NaNs at the ends read back as 254), while NaNs inside read back as NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns the whole file as raw bytes, or an empty string when the file cannot be opened. The
// golden test relies on this to fail on an absent fixture, and the refusal test relies on it to
// check that nothing was written.
std::string Slurp(const std::string& path) {
    // Binary mode keeps the CR LF line ends, which the golden and title-wrapping comparisons check
    // byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class JcampFiles : public ::testing::Test {
protected:
    // TZ is forced to UTC so the fixed stamp 1614834367 turns into the 2021 date and time that the
    // files expect, and so DATE/TIME labels parse back to that same epoch value. tzset makes the C
    // library take up the new TZ.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // mkdtemp fills in the XXXXXX in place, so the template has to be a writable array. If no
        // directory can be made, the ASSERT stops the test before any file is used.
        char tmpl[] = "/tmp/prismel_jcamp_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Deletes the directory together with every file the test wrote into it.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // The temporary ofstream is flushed and closed at the end of this statement, so the file is
    // complete before the returned path is read.
    std::string Put(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }

    // An external set over the caller's arrays, stamped 2021-03-04 05:06:07 UTC.
    CJCAMPDataSet External(std::vector<double>& x, std::vector<double>& y) {
        // An external set points at the caller's strings and arrays. The const_casts are only
        // there because the fields are plain char*; nothing may write through them into the
        // literals.
        CJCAMPDataSet set(false);
        set.title = const_cast<char*>("Test spectrum");
        set.origin = const_cast<char*>("Lab origin");
        set.owner = const_cast<char*>("Lab");
        set.time = 1614834367;
        // These values are table indices. X unit 3 is the one "nm" parses to, and data type 9 is
        // the one "uv-vis" parses to. The round trips check that all three come back unchanged.
        set.dataType = 9;
        set.xUnits = 3;
        set.yUnits = 5;
        // The point count comes from x, so y must be at least as long. Both vectors must outlive
        // the set because the set keeps only their data pointers.
        set.pointCount = static_cast<int>(x.size());
        set.x = x.data();
        set.y = y.data();
        return set;
    }

    // The open uses EXPECT rather than ASSERT so the helper can still return a value. Note that
    // Write takes maxValues before flags, the reverse of this helper's parameter order.
    bool WriteFile(const std::string& path, CJCAMPDataSet& set, int form, int flags, int maxValues = 0,
                   int* error = nullptr) {
        CJCAMPExport writer;
        EXPECT_TRUE(writer.OpenForWriting(path.c_str()));
        const bool ok = writer.Write(&set, form, maxValues, flags);
        // The error is read before Close so that it reports the Write call.
        if (error) *error = writer.GetLastError();
        writer.Close();
        return ok;
    }

    // Reads a file; the error code of the failing step, 0 on success.
    int ReadFile(const std::string& path, CJCAMPDataSet& set) {
        CJCAMPImport reader;
        if (!reader.OpenForReading(path.c_str())) return reader.GetLastError();
        // Every read in this file passes 0 as Read's second argument.
        const bool ok = reader.Read(&set, 0);
        const int error = reader.GetLastError();
        reader.Close();
        // A failed Read that left no error code still gives -1, so a failure can never look like
        // success.
        return ok ? 0 : (error ? error : -1);
    }

    std::string dir_;
};

// Labels normalise by dropping separators and folding case, so the four spellings of Data Type all
// find index 2. The empty name has its own entry at 24. "Spektrometer Data System" and
// "Spectrometer/Data System" both find 45, but "Spektrometer/Datensystem" finds nothing.
TEST(JcampLabels, NormalisedNamesFindTheirIndex) {
    CJCAMPImport reader;
    const struct {
        const char* name;
        int index;  // -1: no entry
    } cases[] = {{"Data_Type", 2},
                 {"data-type", 2},
                 {"DATATYPE", 2},
                 {"datatype", 2},
                 {"", 24},
                 {"Spektrometer Data System", 45},
                 {"Instrument Parameters", 46},
                 {"Spectrometer/Data System", 45},
                 {"block_id", 4},
                 {"Spektrometer/Datensystem", -1}};
    for (const auto& c : cases) {
        // The longest name here normalises to the 22 characters shown below, well within 64.
        char normalised[64];
        ASSERT_TRUE(CJCAMPCommon::NormalizeLabel(c.name, normalised));
        int index = -1;
        EXPECT_EQ(reader.FindLabel(normalised, &index), c.index >= 0) << c.name;
        if (c.index >= 0) {
            EXPECT_EQ(index, c.index) << c.name;
        }
    }
    // The in-place form only removes spaces and folds case; it keeps the "K" spelling. Matching
    // that spelling to entry 45 happens in FindLabel.
    char spelt[] = "Spektrometer Data System";
    ASSERT_TRUE(CJCAMPCommon::NormalizeLabelInPlace(spelt));
    EXPECT_STREQ(spelt, "SPEKTROMETERDATASYSTEM");
}

// The label table covers indices 0 to 67. Out-of-range indices give nullptr, which differs from
// entry 24, a real entry whose name is empty. Valid X units run from 0 to 11 and Y units from 0 to
// 7, as the parse test shows.
TEST(JcampLabels, TablesAreRangeChecked) {
    EXPECT_STREQ(CJCAMPCommon::GetLabelName(0), "TITLE");
    EXPECT_STREQ(CJCAMPCommon::GetLabelName(24), "");
    EXPECT_STREQ(CJCAMPCommon::GetLabelName(67), "RADATA");
    EXPECT_STREQ(CJCAMPCommon::GetNormalizedLabel(45), "SPECTROMETERDATASYSTEM");
    for (int bad : {-1, 68, 1000}) {
        EXPECT_EQ(CJCAMPCommon::GetLabelName(bad), nullptr);
        EXPECT_EQ(CJCAMPCommon::GetNormalizedLabel(bad), nullptr);
    }
    EXPECT_EQ(CJCAMPCommon::GetXUnitName(12), nullptr);
    EXPECT_EQ(CJCAMPCommon::GetYUnitName(-1), nullptr);
    EXPECT_STREQ(CJCAMPCommon::GetVersionText(), "4.24");
    EXPECT_TRUE(std::isnan(CJCAMPCommon::GetMissingValue()));
}

// The tables are shared by all objects and released when the last one is destroyed. The static
// getter and FindLabel on a new object both work afterwards, so the tables are rebuilt when
// needed.
TEST(JcampLabels, LastObjectReleasesTablesWhichAreRebuilt) {
    { CJCAMPImport reader; }
    // No object left: the tables were released; both come back on use.
    EXPECT_STREQ(CJCAMPCommon::GetNormalizedLabel(2), "DATATYPE");
    CJCAMPImport again;
    int index = -1;
    EXPECT_TRUE(again.FindLabel("NPOINTS", &index));
    EXPECT_EQ(index, 13);
}

// MatchPatterns returns the 1-based position of the first pattern in a null-terminated list that
// matches, 0 when none does, and -1 on error with the code in GetLastError. The match need not
// start at the beginning of the text: "ABC" matches "xx abc" when folding.
TEST(JcampPatterns, CaseFoldingStopsAtBrackets) {
    CJCAMPCommon common;
    const char* const upper[] = {"ABC", nullptr};
    EXPECT_EQ(common.MatchPatterns(upper, "xx abc", true), 1);
    EXPECT_EQ(common.MatchPatterns(upper, "xx abc", false), 0);
    // Letters inside a bracket keep their case even when folding.
    const char* const bracket[] = {"[A-C]x", nullptr};
    EXPECT_EQ(common.MatchPatterns(bracket, "BX", true), 1);
    EXPECT_EQ(common.MatchPatterns(bracket, "bx", true), 0);
    // Escaped parentheses match literally and the unescaped ones group. The lowercase b fails only
    // because it falls inside the bracket, which is never folded.
    const char* const escaped[] = {"\\(([1-4]) *, *([A-C])\\)", nullptr};
    EXPECT_EQ(common.MatchPatterns(escaped, "(2, B)", true), 1);
    EXPECT_EQ(common.MatchPatterns(escaped, "(2, b)", true), 0);
    // The result 3 shows that the empty first entry matched nothing, and that "|" separates
    // alternatives within one pattern.
    const char* const list[] = {"", "nope", "IR|UV", nullptr};
    EXPECT_EQ(common.MatchPatterns(list, "uv", true), 3);
    // An unbalanced pattern gives kJcampBadPattern, and a null list gives kJcampMissingValue; both
    // return -1.
    const char* const broken[] = {"(unclosed", nullptr};
    EXPECT_EQ(common.MatchPatterns(broken, "x", true), -1);
    EXPECT_EQ(common.GetLastError(), kJcampBadPattern);
    EXPECT_EQ(common.MatchPatterns(nullptr, "x", true), -1);
    EXPECT_EQ(common.GetLastError(), kJcampMissingValue);
}

// Each name in the tables parses back to its own index: data types 1 to 11, X units 0 to 11 and Y
// units 0 to 7.
TEST(JcampPatterns, WrittenNamesReadBackAsTheirOwnIndex) {
    CJCAMPCommon common;
    int index = -2;
    for (int i = 1; i <= 11; ++i) {
        ASSERT_TRUE(common.ParseDataType(CJCAMPCommon::GetDataTypeName(i), &index));
        EXPECT_EQ(index, i) << CJCAMPCommon::GetDataTypeName(i);
    }
    for (int i = 0; i <= 11; ++i) {
        ASSERT_TRUE(common.ParseXUnits(CJCAMPCommon::GetXUnitName(i), &index));
        EXPECT_EQ(index, i) << CJCAMPCommon::GetXUnitName(i);
    }
    for (int i = 0; i <= 7; ++i) {
        ASSERT_TRUE(common.ParseYUnits(CJCAMPCommon::GetYUnitName(i), &index));
        EXPECT_EQ(index, i) << CJCAMPCommon::GetYUnitName(i);
    }
    // Other spellings go through whole-value patterns.
    const struct {
        // A kind selects which parser the case goes through.
        int kind;  // 0 type, 1 X, 2 Y
        const char* text;
        int index;
    } others[] = {{1, "nm", 3},           {1, "MIN", 9},          {1, "Hertz", 11},    {1, "cm-1", 1},
                  {1, "M", 6},            {1, "furlongs", -1},    {2, "mV", 6},        {2, "V", 7},
                  {0, "NIR SPECTRUM", 3}, {0, "IR PEAK TABLE", 5}, {0, "uv-vis", 9}, {0, "calibration", 2},
                  {0, "mass spectrum", -1}};
    // Text that matches no pattern still returns true but sets the index to -1, as "furlongs" and
    // "mass spectrum" show.
    for (const auto& o : others) {
        index = -2;
        // Index is reset to -2 before each call so a stale value cannot pass the check.
        const bool ok = o.kind == 0   ? common.ParseDataType(o.text, &index)
                        : o.kind == 1 ? common.ParseXUnits(o.text, &index)
                                      : common.ParseYUnits(o.text, &index);
        ASSERT_TRUE(ok);
        EXPECT_EQ(index, o.index) << o.text;
    }
    // Data-form matching is case sensitive. The lowercase form is accepted as a call but yields
    // index -1.
    EXPECT_TRUE(common.ParseDataForm("(XY..XY)", &index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(common.ParseDataForm("(xy..xy)", &index));
    EXPECT_EQ(index, -1);
}

// EncodeDigit picks a character set by form. Form 1 gives squeezed digits ('@' for 0, 'e' for -5),
// form 3 gives differences ('%' for 0, 'P' for +7) and form 5 gives repeat counts ('s' for 9).
// Form 0 returns the digit value itself, not its character. Form 2, or a digit of 10, gives '?'.
TEST(JcampDataSet, DigitsClassesAndModes) {
    const struct {
        int form, digit;
        bool positive;
        char expected;
    } digits[] = {{3, 0, false, '%'}, {1, 5, false, 'e'}, {5, 9, true, 's'}, {1, 0, true, '@'},
                  {3, 7, true, 'P'},  {2, 1, true, '?'},  {1, 10, true, '?'}, {0, 4, true, 4}};
    for (const auto& d : digits)
        EXPECT_EQ(CJCAMPCommon::EncodeDigit(d.form, d.digit, d.positive), d.expected) << d.form << " " << d.digit;

    CJCAMPDataSet set(false);
    char coblentz = 0, iupac = 0;
    // GetClass fails while no class has been set.
    EXPECT_FALSE(set.GetClass(&coblentz, &iupac));
    // Coblentz class 5 is accepted by the call but ignored, leaving spectrumClass at 0.
    EXPECT_TRUE(set.SetClass(5, 'A'));
    EXPECT_EQ(set.spectrumClass, 0);
    // spectrumClass packs the Coblentz number in the low four bits and the IUPAC letter's position
    // above them. (2, 'B') is 2 + (2 << 4) = 34, and the header test checks (3, 'C') as 3 + (3 <<
    // 4) = 51.
    EXPECT_TRUE(set.SetClass(2, 'B'));
    ASSERT_TRUE(set.GetClass(&coblentz, &iupac));
    EXPECT_EQ(coblentz, 2);
    EXPECT_EQ(iupac, 'B');
    // External mode: the data doubles stay 0, the molecular ones are absent.
    EXPECT_EQ(set.firstX, 0.0);
    EXPECT_TRUE(std::isnan(set.meltingPoint));
    // Init with (true, false) fails. With (true, true) it gives the set a pool and resets its data
    // doubles to NaN.
    EXPECT_FALSE(set.Init(true, false));
    ASSERT_TRUE(set.Init(true, true));
    EXPECT_TRUE(std::isnan(set.firstX));
    EXPECT_NE(set.pool, nullptr);
}

// Copy construction and assignment of an owning set give the copy its own pool, strings and arrays
// with the same contents. Destroying the copies therefore leaves the source's title readable.
TEST_F(JcampFiles, OwningCopiesHaveTheirOwnTextsAndArrays) {
    std::vector<double> x = {1, 2, 3}, y = {4, 5, 6};
    CJCAMPDataSet out = External(x, y);
    ASSERT_TRUE(WriteFile(Path("a.dx"), out, kFormAffn, 0));
    CJCAMPDataSet read(true);
    ASSERT_EQ(ReadFile(Path("a.dx"), read), 0);
    {
        CJCAMPDataSet copy(read);
        EXPECT_NE(copy.pool, read.pool);
        EXPECT_NE(copy.y, read.y);
        EXPECT_NE(copy.title, read.title);
        EXPECT_STREQ(copy.title, "Test spectrum");
        EXPECT_EQ(copy.y[2], read.y[2]);
        // The default-constructed set is then overwritten by assignment from the owning set that
        // was read.
        CJCAMPDataSet assigned;
        assigned = read;
        EXPECT_NE(assigned.x, read.x);
        EXPECT_STREQ(assigned.origin, "Lab origin");
    }
    EXPECT_STREQ(read.title, "Test spectrum");  // still valid after the copies are gone
}

// ---- writer ----------------------------------------------------------------

struct GoldenCase {
    // Names a fixture file under PRISMEL_FIXTURES/jcamp that this case's output must equal byte
    // for byte.
    const char* file;
    int form;
    int flags;
    int maxValues;
};
// Lets gtest print the fixture file name instead of the struct's raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.file; }

class JcampGolden : public JcampFiles, public ::testing::WithParamInterface<GoldenCase> {};

// Five points with a missing one inside; each form against its checked-in file.
TEST_P(JcampGolden, MatchesFile) {
    // Seven X values, with NaN at the start and at position 5, leave five finite points and one
    // missing point inside them.
    const GoldenCase& c = GetParam();
    std::vector<double> x = {400, 401, 402, 403, 404, 405, 406};
    std::vector<double> y = {kNaN, 10, 10, 10, 12, kNaN, 16};
    // The DIFDUP example case writes six values with only a trailing NaN, which is left out.
    if (c.form == kFormDifDup && std::string(c.file).find("example") != std::string::npos) y = {10, 10, 10, 12, 14, 16, kNaN};
    CJCAMPDataSet set = External(x, y);
    set.SetClass(2, 'B');
    set.comment = const_cast<char*>("small golden file");
    // Private labels are kept as one string with entries separated by '|'.
    set.privateLabels = const_cast<char*>("$nanpoints=1|skipped|");
    ASSERT_TRUE(WriteFile(Path("out.dx"), set, c.form, c.flags, c.maxValues));
    // PRISMEL_FIXTURES has to be defined as the fixture directory when the test is built.
    const std::string golden = Slurp(std::string(PRISMEL_FIXTURES) + "/jcamp/" + c.file);
    ASSERT_FALSE(golden.empty()) << c.file;
    EXPECT_EQ(Slurp(Path("out.dx")), golden) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Forms, JcampGolden,
                         ::testing::Values(GoldenCase{"affn.dx", kFormAffn, 0, 3},
                                           GoldenCase{"sqz.dx", kFormSqz, kWriteDecreasing, 0},
                                           GoldenCase{"pac.dx", kFormPac, kWriteCopyright, 0},
                                           GoldenCase{"difdup.dx", kFormDifDup, kWriteIntegerX, 0},
                                           GoldenCase{"difdup_example.dx", kFormDifDup, kWritePublicDomain, 0}),
                         [](const auto& info) {
                             // The test name is the file name up to its first dot, for example
                             // "difdup_example".
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

// FormatValue builds one Y token. SQZ puts a signed leading digit before the rest ("A23" for 123,
// "d5" for -45). DIF does the same with its own set ("P" for 7, "j0" for -10, "%" for 0). DUP
// gives a repeat count ("T" for 2, "S2" for 12). AFFN puts a space before the number, PAC writes
// an explicit sign, and a missing value is "?".
TEST(JcampWriter, ValueTokens) {
    CJCAMPExport w;
    const struct {
        int value, form;
        const char* token;
    } cases[] = {{123, kFormSqz, "A23"},  {-45, kFormSqz, "d5"},    {7, kFormDif, "P"},
                 {-10, kFormDif, "j0"},   {2, kFormDup, "T"},       {12, kFormDup, "S2"},
                 {123, kFormAffn, " 123"}, {-45, kFormAffn, " -45"}, {0, kFormAffn, " -0"},
                 {123, kFormPac, "+123"}, {-45, kFormPac, "-45"},   {0, kFormDif, "%"},
                 {CJCAMPExport::kMissing, kFormSqz, "?"}, {CJCAMPExport::kMissing, kFormAffn, " ?"}};
    for (const auto& c : cases) {
        char token[16];
        ASSERT_TRUE(w.FormatValue(c.value, token, c.form)) << c.token;
        EXPECT_STREQ(token, c.token);
    }
    char token[16];
    // Form 2 is not a value form, so FormatValue refuses it.
    EXPECT_FALSE(w.FormatValue(1, token, 2));
}

// DIFDUP lines of given scaled values, each line as its Y tokens.
TEST(JcampWriter, DifDupLinesRepeatTheLastValue) {
    // The kMissing sentinel stands in the scaled array wherever a Y value was NaN.
    const int M = CJCAMPExport::kMissing;
    const struct {
        std::vector<int> values;
        std::vector<std::string> lines;
    } cases[] = {
        {{10, 10, 10, 12, 14, 16}, {"A0UKU", "A6"}},
        // A missing value is "?", and the value after it starts again absolute.
        {{10, M, 12, 14, 14}, {"A0?A2K%", "A4"}},
        {{M, M, 5, 5}, {"??ET"}},
        {{-3, -3, -3}, {"cU"}},
    };
    for (const auto& c : cases) {
        CJCAMPExport w;
        // Each case uses a fresh writer with form and scaled values set directly, skipping Write's
        // scaling.
        w.form = kFormDifDup;
        w.scaledCount = static_cast<int>(c.values.size());
        w.scaledY = static_cast<int*>(std::malloc(c.values.size() * sizeof(int)));
        std::memcpy(w.scaledY, c.values.data(), c.values.size() * sizeof(int));
        int remaining = w.scaledCount, index = 0;
        std::vector<std::string> lines;
        // The cap of ten lines stops the loop if the two calls ever leave remaining unchanged.
        while (remaining > 0 && lines.size() < 10) {
            std::string line;
            ASSERT_TRUE(w.AppendFirstValue(line, 1, remaining, index));
            ASSERT_TRUE(w.AppendDifferences(line, 1, remaining, index));
            lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << c.lines[0];
    }
}

// A 200-character title is split into 69, 75 and 56 characters. Every line but the last ends with
// "=", and each continuation starts with two spaces, so every broken line is 78 characters before
// its CR LF. The reader joins the pieces with nothing in between, unlike a plain continuation
// line, which is joined with a space.
TEST_F(JcampFiles, LongTitleWrapsAtSeventyNineCharacters) {
    std::vector<double> x = {1, 2}, y = {1, 2};
    CJCAMPDataSet set = External(x, y);
    std::string title;
    // The title cycles through a to z so that any misplaced split shows up as a mismatch.
    for (int i = 0; i < 200; ++i) title += static_cast<char>('a' + i % 26);
    set.title = title.data();
    ASSERT_TRUE(WriteFile(Path("t.dx"), set, kFormAffn, 0));
    const std::string text = Slurp(Path("t.dx"));
    const std::string expected = "##TITLE=" + title.substr(0, 69) + "=\r\n  " + title.substr(69, 75) + "=\r\n  " +
                                 title.substr(144) + "\r\n##JCAMP-DX=";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    CJCAMPDataSet read(true);
    ASSERT_EQ(ReadFile(Path("t.dx"), read), 0);
    EXPECT_EQ(std::string(read.title), title);
}

// Each case changes one thing in a valid set. Forms 2 and 9 are bad arguments. A missing title or
// owner, a time of -1 or Y unit 8 make the set invalid. Data type 1 is refused as a link. A NaN X,
// or Y values with nothing finite, have their own codes.
TEST_F(JcampFiles, WriterRefusals) {
    std::vector<double> x = {1, 2, 3}, y = {1, 2, 3};
    struct Case {
        const char* what;
        int form;
        int error;
        void (*spoil)(CJCAMPDataSet&, std::vector<double>&, std::vector<double>&);
    } cases[] = {
        {"form 2", 2, kJcampBadArgument, [](CJCAMPDataSet&, std::vector<double>&, std::vector<double>&) {}},
        {"form 9", 9, kJcampBadArgument, [](CJCAMPDataSet&, std::vector<double>&, std::vector<double>&) {}},
        {"no title", 0, kJcampInvalidSet, [](CJCAMPDataSet& s, auto&, auto&) { s.title = nullptr; }},
        {"no owner", 0, kJcampInvalidSet, [](CJCAMPDataSet& s, auto&, auto&) { s.owner = nullptr; }},
        {"time -1", 0, kJcampInvalidSet, [](CJCAMPDataSet& s, auto&, auto&) { s.time = -1; }},
        {"y units 8", 0, kJcampInvalidSet, [](CJCAMPDataSet& s, auto&, auto&) { s.yUnits = 8; }},
        {"link", 0, kJcampLink, [](CJCAMPDataSet& s, auto&, auto&) { s.dataType = 1; }},
        {"x NaN", 0, kJcampXNotFinite, [](CJCAMPDataSet&, auto& xs, auto&) { xs[2] = kNaN; }},
        {"no finite y", 0, kJcampNoFiniteY,
         [](CJCAMPDataSet&, auto&, auto& ys) { ys = {kNaN, INFINITY, kNaN}; }},
    };
    for (const Case& c : cases) {
        std::vector<double> cx = x, cy = y;
        CJCAMPDataSet set = External(cx, cy);
        c.spoil(set, cx, cy);
        // The pointers are taken again after spoil, in case the lambda replaced a vector's
        // storage.
        set.x = cx.data();
        set.y = cy.data();
        int error = 0;
        EXPECT_FALSE(WriteFile(Path("r.dx"), set, c.form, 0, 0, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // Only for codes below kJcampXNotFinite must the file be empty afterwards, so those checks
        // happen before anything is written.
        if (c.error < kJcampXNotFinite) {
            EXPECT_EQ(Slurp(Path("r.dx")), "") << c.what;
        }
    }
    CJCAMPExport closed;
    CJCAMPDataSet set = External(x, y);
    // Without an open file, Write fails with kJcampNotOpen. A null set is refused too, and once a
    // file is open the same call reports kJcampBadArgument instead, so the open check comes first.
    EXPECT_FALSE(closed.Write(&set, 0, 0, 0));
    EXPECT_EQ(closed.GetLastError(), kJcampNotOpen);
    EXPECT_FALSE(closed.Write(nullptr, 0, 0, 0));
    EXPECT_TRUE(closed.OpenForWriting(Path("n.dx").c_str()));
    EXPECT_FALSE(closed.Write(nullptr, 0, 0, 0));
    EXPECT_EQ(closed.GetLastError(), kJcampBadArgument);
    // Public domain needs no owner.
    set.owner = nullptr;
    EXPECT_TRUE(closed.Write(&set, 0, 0, kWritePublicDomain));
}

TEST_F(JcampFiles, FactorsAndOwnerLine) {
    std::vector<double> x(4001), y(4001, 0.0);
    // Each X is computed from i rather than by adding the step repeatedly, so rounding error does
    // not build up.
    for (int i = 0; i < 4001; ++i) x[i] = 380 + i * 0.1;
    CJCAMPDataSet set = External(x, y);
    ASSERT_TRUE(WriteFile(Path("f.dx"), set, kFormDifDup, kWriteIntegerX | kWriteCopyright));
    EXPECT_DOUBLE_EQ(set.xFactor, 0.1);
    EXPECT_EQ(set.yFactor, 1.0);  // all Y zero
    const std::string text = Slurp(Path("f.dx"));
    EXPECT_NE(text.find("##OWNER=COPYRIGHT (C) 2021 by Lab\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n3800@"), std::string::npos);
    // Every line start is rounded, so the reader finds each point where it belongs.
    CJCAMPDataSet read(true);
    ASSERT_EQ(ReadFile(Path("f.dx"), read), 0);
    EXPECT_EQ(read.pointCount, 4001);
}

// ---- round trips -------------------------------------------------------------

TEST_F(JcampFiles, EveryFormReadsBack) {
    // The sine, the spike every seventh point and the step every 40 points give both large and
    // small differences, so DIF, DUP and SQZ tokens all occur.
    const int n = 257;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = 300.0 + 0.5 * i;
        y[i] = 1000.0 * std::sin(i * 0.05) + (i % 7 == 0 ? 3 : 0) + (i / 40) * 17.0;
    }
    y[0] = y[1] = kNaN;  // left out at the start
    y[n - 1] = kNaN;     // and at the end
    y[100] = y[101] = kNaN;  // missing inside
    y[150] = y[151] = y[152] = 42;  // a repeat
    const struct {
        int form, flags, maxValues;
    } cases[] = {{kFormAffn, 0, 0},      {kFormAffn, kWriteIntegerX, 5},         {kFormSqz, kWriteDecreasing, 0},
                 {kFormPac, kWrite27Bit, 0}, {kFormDifDup, 0, 0}, {kFormDifDup, kWriteIntegerX | kWrite27Bit, 0},
                 {kFormDifDup, kWriteDecreasing, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "form " << c.form << " flags " << c.flags);
        CJCAMPDataSet set = External(x, y);
        CJCAMPExport writer;
        ASSERT_TRUE(writer.OpenForWriting(Path("rt.dx").c_str()));
        ASSERT_TRUE(writer.Write(&set, c.form, c.maxValues, c.flags)) << writer.GetLastError();
        // The scaled integers are copied out of the writer while it is still open and are the
        // exact values the file must decode to.
        std::vector<int> scaled(writer.scaledY, writer.scaledY + n);
        writer.Close();
        CJCAMPDataSet read(true);
        ASSERT_EQ(ReadFile(Path("rt.dx"), read), 0);
        // Two leading NaNs and one trailing NaN are left out, so 257 points read back as 254.
        ASSERT_EQ(read.pointCount, n - 3);
        EXPECT_EQ(read.firstX, set.firstX);
        EXPECT_EQ(read.lastX, set.lastX);
        EXPECT_EQ(read.dataType, 9);
        EXPECT_EQ(read.xUnits, 3);
        EXPECT_EQ(read.yUnits, 5);
        EXPECT_EQ(read.yFactor, set.yFactor);
        const double factor = set.yFactor;
        // With kWriteDecreasing the file starts at the highest finite X, so firstX differs from
        // x[2] and read point k maps to input n - 2 - k. For example, k = 0 is input 255, the last
        // finite point.
        const bool reversed = set.firstX != x[2];
        for (int k = 0; k < read.pointCount; ++k) {
            const int i = reversed ? n - 2 - k : 2 + k;
            if (scaled[i] == CJCAMPExport::kMissing)
                EXPECT_TRUE(std::isnan(read.y[k])) << k;
            else
                EXPECT_EQ(read.y[k], factor * scaled[i]) << k;
            // X is summed from the step rather than stored per point, hence the tolerance.
            EXPECT_NEAR(read.x[k], x[i], 1e-9) << k;
        }
    }
}

TEST_F(JcampFiles, LargeXAndSinglePointReadBack) {
    // X of a million and more: an exponent would be read as a squeezed digit.
    std::vector<double> x = {2.5e6, 2.5e6 + 1000, 2.5e6 + 2000}, y = {1, 2, 3};
    CJCAMPDataSet set = External(x, y);
    set.xUnits = 11;
    // X unit 11 is the one "Hertz" parses to.
    ASSERT_TRUE(WriteFile(Path("big.dx"), set, kFormSqz, 0));
    // X is written as plain digits, never with an exponent.
    EXPECT_NE(Slurp(Path("big.dx")).find("\r\n2500000"), std::string::npos);
    CJCAMPDataSet read(true);
    ASSERT_EQ(ReadFile(Path("big.dx"), read), 0);
    EXPECT_EQ(read.pointCount, 3);
    EXPECT_EQ(read.xUnits, 11);

    // One finite point: no step, and the file still reads.
    std::vector<double> x1 = {500, 501}, y1 = {7, kNaN};
    // The trailing NaN is dropped, leaving one point, so Write sets deltaX to 0.
    CJCAMPDataSet one = External(x1, y1);
    ASSERT_TRUE(WriteFile(Path("one.dx"), one, kFormDifDup, 0));
    EXPECT_EQ(one.deltaX, 0.0);
    CJCAMPDataSet readOne(true);
    ASSERT_EQ(ReadFile(Path("one.dx"), readOne), 0);
    ASSERT_EQ(readOne.pointCount, 1);
    EXPECT_EQ(readOne.x[0], 500);
    // Y comes back through the Y factor, so it is only near 7.
    EXPECT_NEAR(readOne.y[0], 7, 1e-3);
}

// Grids that six-digit header numbers, six-digit line starts or an X factor
// taken from the range alone could not hold.
TEST_F(JcampFiles, FineAndLargeGridsReadBackExactly) {
    const struct {
        const char* what;
        double first, step;
        int points;
        int flags;
    } grids[] = {
        {"0.05 nm, integer X", 380, 0.05, 8001, kWriteIntegerX},
        {"0.05 nm, real X", 380, 0.05, 8001, 0},
        {"0.1 nm from 380.05, integer X", 380.05, 0.1, 4000, kWriteIntegerX},
        {"X near 1e6, step 2", 999000, 2, 1000, 0},
        {"X near 1e6, step 2, integer X", 999000, 2, 1000, kWriteIntegerX},
        {"1e5 points of step 1e-4", 400, 1e-4, 100000, 0},
        {"1e5 points of step 1e-4, integer X", 400, 1e-4, 100000, kWriteIntegerX},
        {"27-bit data, integer X", 380, 1, 401, kWriteIntegerX | kWrite27Bit},
        {"27-bit data, decreasing", 380, 0.5, 801, kWrite27Bit | kWriteDecreasing},
    };
    for (const auto& g : grids) {
        // Each grid is written both compressed and as plain numbers, since the two forms start
        // their lines differently.
        for (int form : {kFormDifDup, kFormAffn}) {
            SCOPED_TRACE(testing::Message() << g.what << ", form " << form);
            std::vector<double> x(g.points), y(g.points);
            for (int i = 0; i < g.points; ++i) {
                x[i] = g.first + i * g.step;
                y[i] = 5000.0 + 4000.0 * std::sin(i * 0.003) + 0.001 * i;
            }
            CJCAMPDataSet set = External(x, y);
            CJCAMPExport writer;
            ASSERT_TRUE(writer.OpenForWriting(Path("grid.dx").c_str()));
            ASSERT_TRUE(writer.Write(&set, form, 0, g.flags)) << writer.GetLastError();
            // These are the exact integers the reader must reproduce.
            const std::vector<int> scaled(writer.scaledY, writer.scaledY + g.points);
            writer.Close();

            CJCAMPDataSet read(true);
            ASSERT_EQ(ReadFile(Path("grid.dx"), read), 0);
            ASSERT_EQ(read.pointCount, g.points);
            EXPECT_EQ(read.firstX, set.firstX);
            EXPECT_EQ(read.lastX, set.lastX);
            EXPECT_EQ(read.yFactor, set.yFactor);
            // A decreasing file starts at the input's last point.
            const bool reversed = set.firstX != x[0];
            for (int k = 0; k < g.points; ++k) {
                const int i = reversed ? g.points - 1 - k : k;
                // The tolerance scales with the step because each X is found by summing the step
                // from the first X.
                ASSERT_NEAR(read.x[k], x[i], 1e-3 * g.step) << k;  // the reader sums the step
                ASSERT_EQ(read.y[k], set.yFactor * scaled[i]) << k;
                // Truncation to the Y factor is all that is lost.
                ASSERT_LE(std::fabs(read.y[k] - y[i]), set.yFactor) << k;
            }
        }
    }
}

TEST_F(JcampFiles, HeaderFieldsReadBack) {
    std::vector<double> x = {1, 2, 3}, y = {1, 2, 3};
    CJCAMPDataSet set = External(x, y);
    set.SetClass(3, 'C');
    set.sampleDescription = const_cast<char*>("white tile");
    set.meltingPoint = 12.5;
    // On reading, the private label name is folded to uppercase while its value keeps its case.
    set.privateLabels = const_cast<char*>("$NANPOINTS=1|$Other=two words");
    set.comment = const_cast<char*>("line one");
    ASSERT_TRUE(WriteFile(Path("h.dx"), set, kFormPac, 0));
    CJCAMPDataSet read(true);
    ASSERT_EQ(ReadFile(Path("h.dx"), read), 0);
    EXPECT_STREQ(read.sampleDescription, "white tile");
    EXPECT_STREQ(read.comment, "line one");
    EXPECT_STREQ(read.owner, "Lab");
    EXPECT_STREQ(read.privateLabels, "$NANPOINTS=1|$OTHER=two words");
    EXPECT_EQ(read.meltingPoint, 12.5);
    // (3, 'C') packs to 3 + (3 << 4) = 51.
    EXPECT_EQ(read.spectrumClass, 3 + (3 << 4));
    EXPECT_EQ(read.time, 1614834367);
    // "4.24" comes back one digit per byte as 4, 2, 4, 0.
    EXPECT_EQ(read.version, 0x04020400u);
}

// ---- reader ------------------------------------------------------------------

std::string Header(const std::string& extra = "", const std::string& points = "6") {
    return "##TITLE=t\r\n##JCAMP-DX=4.24\r\n" + extra + "##FIRSTX=400\r\n##LASTX=405\r\n##FIRSTY=10\r\n##NPOINTS=" +
           points + "\r\n##XYDATA=(X++(Y..Y))\r\n";
}

// Each file is built so that exactly one check fails and yields its own code. The checks include
// TITLE not being first, a version 5 file, a LINK type, a missing NPOINTS, an XYDATA form other
// than (X++(Y..Y)), and unsupported labels. They also include a line over the length limit (9 +
// 189 characters, with or without a line end, or with a NUL inside), and a table that disagrees
// with its header.
TEST_F(JcampFiles, ReaderErrorCodes) {
    const std::string end = "##END=\r\n";
    // The table cases assume a point step of 1 from 400. "404A6" names the wrong X for the seventh
    // value and "405A7" gives the wrong check value, where 16 was last. "A0UK" holds only four of
    // six values. NPOINTS 5 is overrun by six values. A line may not open with a difference or
    // hold an X alone. ".5" without a sign is a bad character, although "+.5" decodes.
    const struct {
        const char* what;
        std::string text;
        int error;
    } cases[] = {
        {"no title first", "##JCAMP-DX=4.24\r\n##TITLE=t\r\n", kJcampNoTitle},
        {"version 5", "##TITLE=t\r\n##JCAMP-DX=5.01\r\n##FIRSTX=1\r\n##LASTX=2\r\n##FIRSTY=1\r\n##NPOINTS=2\r\n"
                      "##XYDATA=(X++(Y..Y))\r\n1 1 1\r\n##END=\r\n",
         kJcampBadVersion},
        {"xypoints", "##TITLE=t\r\n##XYPOINTS=(XY..XY)\r\n1 1\r\n##END=\r\n", kJcampXYPoints},
        {"link", "##TITLE=t\r\n##DATA TYPE=LINK\r\n##XYDATA=(X++(Y..Y))\r\n##END=\r\n", kJcampLink},
        {"no npoints", "##TITLE=t\r\n##FIRSTX=1\r\n##LASTX=2\r\n##FIRSTY=1\r\n##XYDATA=(X++(Y..Y))\r\n1 1 1\r\n##END=\r\n",
         kJcampMissingLabel},
        {"no xydata", "##TITLE=t\r\n##END=\r\n", kJcampNoXYData},
        {"no end", Header() + "400 1\r\n", kJcampNoEnd},
        {"single hash", "##TITLE=t\r\n#DATE=1\r\n", kJcampNotALabel},
        {"bad class", "##TITLE=t\r\n##CLASS=(7, X)\r\n##XYDATA=(X++(Y..Y))\r\n##END=\r\n", kJcampNotALabel},
        {"xydata form", "##TITLE=t\r\n##XYDATA=(XY..XY)\r\n", kJcampBadDataForm},
        {"peak table", "##TITLE=t\r\n##PEAK TABLE=(XY..XY)\r\n", kJcampUnsupportedLabel},
        {"runits", "##TITLE=t\r\n##RUNITS=MICROMETERS\r\n##XYDATA=(X++(Y..Y))\r\n##END=\r\n", kJcampUnsupportedLabel},
        {"long line", "##TITLE=t\r\n##ORIGIN=" + std::string(189, 'a') + "\r\n##END=\r\n", kJcampLineTooLong},
        {"long last line without a line end", "##TITLE=t\r\n##ORIGIN=" + std::string(189, 'a'),
         kJcampLineTooLong},
        {"null byte inside a line", std::string("##TITLE=t\r\n##ORIGIN=a\0b\r\n##END=\r\n", 33),
         kJcampLineTooLong},
        {"x check", Header() + "400A0UKU\r\n404A6\r\n" + end, kJcampXCheck},
        {"y check", Header() + "400A0UKU\r\n405A7\r\n" + end, kJcampYCheck},
        {"too few", Header() + "400A0UK\r\n" + end, kJcampPointCount},
        {"beyond", Header("", "5") + "400A0UKU\r\n405A6\r\n" + end, kJcampBeyondNPoints},
        {"dif first", Header() + "400K\r\n" + end, kJcampFirstYIsDif},
        {"x alone", Header() + "400\r\n" + end, kJcampXWithoutData},
        {"two points", Header() + "400 1.2.3\r\n" + end, kJcampBadNumber},
        {"bare sign", Header() + "400 -x\r\n" + end, kJcampBadNumber},
        {"leading dot", Header() + "400 .5\r\n" + end, kJcampBadCharacter},
        {"far x", Header() + "4000000000000 1\r\n" + end, kJcampXCheck},
        {"equal ends", "##TITLE=t\r\n##FIRSTX=1\r\n##LASTX=1\r\n##FIRSTY=1\r\n##NPOINTS=2\r\n##XYDATA=(X++(Y..Y))\r\n"
                       "1 1 1\r\n##END=\r\n",
         kJcampXCheck},
        {"huge npoints", Header("", "99999999999") + "400 1\r\n" + end, kJcampNoMemory},
        {"negative npoints", Header("", "-3") + "400 1\r\n" + end, kJcampMissingLabel},
    };
    // The NUL case passes an explicit length of 33 so the string keeps the NUL byte and the text
    // after it.
    for (const auto& c : cases) {
        CJCAMPDataSet set(true);
        // Each case reuses e.dx, which Put overwrites.
        EXPECT_EQ(ReadFile(Put("e.dx", c.text), set), c.error) << c.what;
    }
}

// "+.5-.5 3" shows that a sign starts a new value without a space. "?T" is a missing value
// repeated to two points. "$$" text is cut from a line, and lines left empty are skipped. In
// "1E+06", E is squeezed 5 and +06 is 6, giving 1, 5, 6. YFACTOR 2 doubles each value. LF-only
// line ends and a last line without CR LF both decode.
TEST_F(JcampFiles, ReaderDecodesTheTable) {
    const struct {
        const char* what;
        std::string text;
        std::vector<double> y;
    } cases[] = {
        {"difdup with y check", Header() + "400A0UKU\r\n405A6\r\n##END=\r\n", {10, 10, 10, 12, 14, 16}},
        {"affn, pac, signs", Header() + "400 +.5-.5 3\r\n403+4 5 -6\r\n##END=\r\n", {0.5, -0.5, 3, 4, 5, -6}},
        {"missing and dup", Header() + "400?T 1 2\r\n$$ skipped\r\n\r\n404 3 4 $$ comment\r\n##END=\r\n",
         {kNaN, kNaN, 1, 2, 3, 4}},
        // The "E" after the digits is a squeezed 5 of its own.
        {"exponent", Header() + "400 1E+06\r\n403 7 8 9\r\n##END=\r\n", {1, 5, 6, 7, 8, 9}},
        {"lf only", "##TITLE=t\n##FIRSTX=400\n##LASTX=405\n##FIRSTY=1\n##YFACTOR=2\n##NPOINTS=6\n"
                    "##XYDATA=(X++(Y..Y))\n400 1 2 3 4 5 6\n##END=\n",
         {2, 4, 6, 8, 10, 12}},
        {"last line without a line end", Header() + "400 1 2 3 4 5 6\r\n##END=", {1, 2, 3, 4, 5, 6}},
        {"last line ended by CR alone", Header() + "400 1 2 3 4 5 6\r\n##END=\r", {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        CJCAMPDataSet set(true);
        // Each case reuses d.dx, which Put overwrites.
        ASSERT_EQ(ReadFile(Put("d.dx", c.text), set), 0) << c.what;
        ASSERT_EQ(set.pointCount, static_cast<int>(c.y.size())) << c.what;
        for (size_t i = 0; i < c.y.size(); ++i) {
            if (std::isnan(c.y[i]))
                EXPECT_TRUE(std::isnan(set.y[i])) << c.what << " " << i;
            else
                EXPECT_DOUBLE_EQ(set.y[i], c.y[i]) << c.what << " " << i;
            // FIRSTX 400 with step 1 puts point i at 400 + i.
            EXPECT_DOUBLE_EQ(set.x[i], 400 + static_cast<double>(i)) << c.what;
        }
    }
}

// Peak resident memory of this process in KiB since the peak was last reset;
// -1 where the kernel does not offer it.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
bool ResetPeak() {
    // On Linux, writing "5" to clear_refs resets the peak resident size. Where that is not
    // allowed, the stream fails and the caller skips the test.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// Announcing 2^24 points while giving six must fail with kJcampPointCount without raising the peak
// by 32 MiB. That holds only if the arrays grow with the values read instead of being sized from
// NPOINTS.
TEST_F(JcampFiles, PointCountTakesMemoryOnlyAsValuesArrive) {
    // A file of some 150 bytes that announces 2^24 points (256 MiB of X and Y).
    const std::string small = Put("small.dx", Header("", "16777216") + "400 1 2 3 4 5 6\r\n##END=\r\n");
    if (!ResetPeak() || PeakKiB() < 0) GTEST_SKIP() << "no resettable peak memory figure";
    const long before = PeakKiB();
    CJCAMPDataSet refused(true);
    EXPECT_EQ(ReadFile(small, refused), kJcampPointCount);
    EXPECT_LT(PeakKiB() - before, 32 * 1024);
    // No array is left in the set after the failed read.
    EXPECT_EQ(refused.y, nullptr) << "no array shorter than the point count is left";

    // Repeat counts let a short table hold many points: the arrays grow to them.
    const std::string repeated = "##TITLE=t\r\n##FIRSTX=1\r\n##LASTX=100000\r\n##FIRSTY=7\r\n##NPOINTS=100000\r\n"
                                 "##XYDATA=(X++(Y..Y))\r\n1 7S00000\r\n##END=\r\n";
    CJCAMPDataSet read(true);
    // "7S00000" is Y 7 followed by repeat count S00000 = 100000, so one short line fills all
    // 100000 points.
    ASSERT_EQ(ReadFile(Put("repeated.dx", repeated), read), 0);
    ASSERT_EQ(read.pointCount, 100000);
    EXPECT_EQ(read.y[0], 7);
    EXPECT_EQ(read.y[99999], 7);
    EXPECT_DOUBLE_EQ(read.x[99999], 100000);
}

TEST_F(JcampFiles, ReaderHeaderRules) {
    // Only the first TITLE counts. Its continuation line "second" is joined with a space, and the
    // "$$" line in between is skipped. Labels starting with "." and unknown labels are ignored.
    // "##$private" becomes a private label. Of the two "##=" remarks, only the first becomes the
    // comment.
    const std::string text =
        "##TITLE=first\r\n$$ a comment line\r\nsecond\r\n##TITLE=other\r\n##JCAMP-DX=4.24  $$ any comment\r\n"
        "##DATA TYPE=INFRARED PEAK TABLE\r\n##XUNITS=MINUTES\r\n##YUNITS=MILLIVOLT\r\n##.ignored=1\r\n"
        "##UNKNOWN LABEL=1\r\n$$ between labels\r\n##CLASS=(4, A)\r\n##DATE=49/01/01\r\n##TIME=10:11:12\r\n"
        "##$private=a\r\n##=remark\r\n##=second remark\r\n" +
        Header().substr(Header().find("##FIRSTX")) + "400 1 1 1 1 1 1\r\n##END=\r\n";
    CJCAMPDataSet set(true);
    ASSERT_EQ(ReadFile(Put("h.dx", text), set), 0);
    EXPECT_STREQ(set.title, "first second");
    EXPECT_EQ(set.dataType, 5);
    EXPECT_EQ(set.xUnits, 9);
    EXPECT_EQ(set.yUnits, 6);
    EXPECT_EQ(set.spectrumClass, 4 + (1 << 4));
    EXPECT_STREQ(set.comment, "remark");
    EXPECT_STREQ(set.privateLabels, "$private=a");
    // The 49/01/01 date with 10:11:12 gives 2493108672 seconds.
    EXPECT_EQ(set.time, 2493108672);  // 2049-01-01 10:11:12 UTC

    const struct {
        const char* date;
        int year;
    } years[] = {{"15/09/25", 2015}, {"49/01/01", 2049}, {"50/01/01", 1950}, {"2015/09/25", 2015}};
    CJCAMPImport reader;
    for (const auto& y : years) {
        struct tm when {};
        ASSERT_TRUE(reader.ParseDateTime(kLabelDate, y.date, &when)) << y.date;
        EXPECT_EQ(when.tm_year + 1900, y.year) << y.date;
    }
    struct tm when {};
    // Month 13 and hour 24 are both out of range and rejected.
    EXPECT_FALSE(reader.ParseDateTime(kLabelDate, "15/13/01", &when));
    EXPECT_FALSE(reader.ParseDateTime(kLabelTime, "24:00:00", &when));
}

TEST_F(JcampFiles, ReaderStateChecks) {
    CJCAMPImport reader;
    CJCAMPDataSet owning(true), external(false);
    // Read before any open fails with kJcampNotOpen.
    EXPECT_FALSE(reader.Read(&owning, 0));
    EXPECT_EQ(reader.GetLastError(), kJcampNotOpen);
    EXPECT_FALSE(reader.OpenForReading(Path("missing.dx").c_str()));
    EXPECT_EQ(reader.GetLastError(), kJcampOpenFailed);
    ASSERT_TRUE(reader.OpenForReading(Put("ok.dx", Header() + "400 1 2 3 4 5 6\r\n##END=\r\n").c_str()));
    // A second open on an open reader is refused with kJcampAlreadyOpen.
    EXPECT_FALSE(reader.OpenForReading(Path("ok.dx").c_str()));
    EXPECT_EQ(reader.GetLastError(), kJcampAlreadyOpen);
    // Reading needs an owning set, so an external one is refused. These failures leave the file
    // open, since the later Read on the same reader succeeds.
    EXPECT_FALSE(reader.Read(&external, 0));
    EXPECT_EQ(reader.GetLastError(), kJcampInvalidSet);
    EXPECT_FALSE(reader.Read(nullptr, 0));
    EXPECT_EQ(reader.GetLastError(), kJcampBadArgument);
    EXPECT_TRUE(reader.Read(&owning, 0));
    // A copy does not take the file; closing both closes it once.
    CJCAMPImport copy(reader);
    EXPECT_EQ(copy.file, nullptr);
    EXPECT_FALSE(copy.Close());
    EXPECT_EQ(copy.GetLastError(), kJcampNotOpen);
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.Close());

    // A failed read leaves real pointers (or none) in the text fields.
    CJCAMPDataSet partial(true);
    // The title read before the failure stays in the set as a readable string.
    EXPECT_EQ(ReadFile(Put("p.dx", "##TITLE=kept\r\n##XYDATA=(X++(Y..Y))\r\n##END=\r\n"), partial),
              kJcampMissingLabel);
    EXPECT_STREQ(partial.title, "kept");
}

}  // namespace
