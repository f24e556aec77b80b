// Macro files: the reader on small fixture files (LF and CR LF, short and
// garbled headers, the point rows' pattern, the 60,000-point limit), the
// writer's bytes, and round trips of what a measurement's background run and
// the editor leave in a record.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "tessary_common.h"
#include "tessary_macro.h"
#include "test_folder.h"

namespace {

// Builds the six header lines the reader expects: the fixed "Tessary" line, then description,
// date, time, calibration code and unit code, each followed by eol. Passing "\r\n" gives a CR LF
// header for the same fields.
std::string Header(const std::string& description, const std::string& date, const std::string& time,
                   const std::string& calibration, const std::string& unit, const char* eol = "\n") {
    std::string out;
    for (const std::string& line : {std::string("Tessary"), description, date, time, calibration, unit})
        out += line + eol;
    return out;
}

// Puts a CR before every LF, so "a\nb" becomes "a\r\nb". A CR already in the text is kept as it
// stands, so text that already has CR LF would come out with two CRs.
std::string CrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class MacroFiles : public ::testing::Test {
protected:
    // Records are never on the stack.
    std::unique_ptr<MacroRecord> rec = std::make_unique<MacroRecord>();
    // Path places every file of a test in this folder. The failed-save test counts the folder's
    // entries, so a test must create nothing else there.
    TestFolder folder;

    std::string Path(const std::string& name) const { return folder.path() + "/" + name; }
    // The field's last byte is never written, so the name stays terminated only while that byte is
    // zero. A name as long as the field is cut to one character less. strncpy pads the rest with
    // zeros, so a shorter name fully replaces a longer one left from before.
    void Name(MacroRecord* r, const std::string& path) const {
        std::strncpy(r->fileName, path.c_str(), sizeof r->fileName - 1);
    }
    // Writes the bytes, points the record at the file and returns ReadMacroFile's result. The
    // record is not reset first, so a caller that needs clean fields calls MacroInitialize before
    // this.
    int Read(const std::string& bytes, const std::string& name = "macro.csv") {
        WriteFile(Path(name), bytes);
        Name(rec.get(), Path(name));
        return ReadMacroFile(rec.get());
    }
    // A record as a background run leaves it: backgrounds, and the date and
    // time as the program formats them (the date ends in its line feed).
    void FillMeasured(MacroRecord* r, int points) const {
        // Initializing first keeps fields from an earlier case out of this one. Point i gets alpha
        // 0.2 + 0.1·i (i = 3 gives 0.5) and background 0.001·(i + 1). No background is 0, so a
        // round trip can tell a read background from a cleared one.
        MacroInitialize(r);
        r->count = points;
        r->calibration = 2;
        r->unit = 1;
        std::strcpy(r->description, "Sheeting, white");
        DateTodaysFormatted(r->backgroundDate);
        TimeFormatted(r->backgroundTime);
        for (int i = 0; i < points; ++i)
            r->points[i] = MacroPoint{{0.2f + 0.1f * static_cast<float>(i), 5, -4.5f, 90}, 1e-3f * static_cast<float>(i + 1)};
    }
};

// result is ReadMacroFile's return: the number of rows read, or -1 when none were. calibration and
// unit are the codes expected after the read, and points are the rows expected, in order.
struct ReadCase {
    const char* name;
    std::string bytes;
    int result;
    int calibration, unit;
    std::vector<MacroPoint> points;
};

TEST_F(MacroFiles, ReadsTheHeaderAndThePointRows) {
    // Calibration 1 and unit 3. The cases show calibration codes above 2, and unit codes above 3
    // or below 0, reading as 0.
    const std::string road = Header("Road signs", "2024-01-15", "10:11:12", "1", "3");
    const std::vector<MacroPoint> two = {{{0.2f, -4, 0, 0}, 0}, {{0.33f, 5, 0, 0}, 1.5f}};
    const ReadCase cases[] = {
        {"line 6 holding 3 keeps Lamp", road + "0.2, -4, 0, 0, 0\n0.33, 5, 0, 0, 1.5\n", 2, 1, 3, two},
        {"CR LF lines", CrLf(road + "0.2, -4, 0, 0, 0\n0.33, 5, 0, 0, 1.5\n"), 2, 1, 3, two},
        {"no line end after the last row", road + "0.2, -4, 0, 0, 0\n0.33, 5, 0, 0, 1.5", 2, 1, 3, two},
        {"blanks after the commas and before the first value",
         road + "  0.2,-4,   0,\t0, 0\n0.33,5,0,0,1.5\n", 2, 1, 3, two},
        {"a blank before a comma ends the rows", road + "0.2, -4, 0, 0, 0\n0.33 , 5, 0, 0, 1.5\n", 1, 1, 3,
         {two[0]}},
        {"six decimals", road + "0.123456, -12.654321, 45.000001, 359.999999, 0.000123\n", 1, 1, 3,
         {{{0.123456f, -12.654321f, 45.000001f, 359.999999f}, 0.000123f}}},
        {"a row of four numbers ends the rows", road + "1, 2, 3, 4\n5, 6, 7, 8, 9\n", -1, 1, 3, {}},
        {"codes outside their ranges are 0", Header("d", "", "", "3", "4") + "1, 2, 3, 4, 5\n", 1, 0, 0,
         {{{1, 2, 3, 4}, 5}}},
        {"codes that are no numbers are 0", Header("d", "", "", "x", "-1") + "1, 2, 3, 4, 5\n", 1, 0, 0,
         {{{1, 2, 3, 4}, 5}}},
        {"codes beyond an int are 0", Header("d", "", "", "99999999999", "2") + "1, 2, 3, 4, 5\n", 1, 0, 2,
         {{{1, 2, 3, 4}, 5}}},
        {"rows stop at a text line", road + "1, 2, 3, 4, 5\nend\n6, 7, 8, 9, 10\n", 1, 1, 3, {{{1, 2, 3, 4}, 5}}},
        // "%f" reads nan and inf too; they are no angles, and end the rows as text does.
        {"nan and inf are no numbers of a row", road + "nan, nan, inf, -inf, 0\n", -1, 1, 3, {}},
        {"a row with one infinity ends the rows", road + "1, 2, 3, 4, 5\n0, 0, INF, 0, 0\n6, 7, 8, 9, 10\n", 1, 1, 3,
         {{{1, 2, 3, 4}, 5}}},
        {"a background that is no number ends the rows", road + "1, 2, 3, 4, nan\n", -1, 1, 3, {}},
        {"a finite angle beyond every limit is read", road + "95, -400, 1e30, 0, 0\n", 1, 1, 3,
         {{{95, -400, 1e30f, 0}, 0}}},
    };
    // Each case starts from an initialized record, so count and codes come from this read alone.
    // The expected floats use the same digits as the rows, so they are compared exactly.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        MacroInitialize(rec.get());
        EXPECT_EQ(Read(c.bytes), c.result);
        EXPECT_EQ(rec->count, static_cast<int>(c.points.size()));
        EXPECT_EQ(rec->calibration, c.calibration);
        EXPECT_EQ(rec->unit, c.unit);
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(rec->points[i].alpha, c.points[i].alpha) << i;
            EXPECT_EQ(rec->points[i].beta1, c.points[i].beta1) << i;
            EXPECT_EQ(rec->points[i].beta2, c.points[i].beta2) << i;
            EXPECT_EQ(rec->points[i].epsilon, c.points[i].epsilon) << i;
            EXPECT_EQ(rec->points[i].background, c.points[i].background) << i;
        }
    }
}

TEST_F(MacroFiles, TextFieldsKeepTheirLineFeedWhicheverLineEndsTheFileUses) {
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        // The file is rewritten on every pass. In the CR LF pass the fields still end in "\n"
        // alone, so the CR before each line feed is dropped.
        ASSERT_EQ(Read(Header("Road signs", "2024-01-15", "10:11:12", "0", "0", eol) + "1, 2, 3, 4, 5" + eol), 1);
        EXPECT_STREQ(rec->firstLine, "Tessary\n");
        EXPECT_STREQ(rec->description, "Road signs\n");
        EXPECT_STREQ(rec->backgroundDate, "2024-01-15\n");
        EXPECT_STREQ(rec->backgroundTime, "10:11:12\n");
    }
}

TEST_F(MacroFiles, AHeaderLineLongerThanItsFieldContinuesAsTheNextItem) {
    const std::string date = "2024-01-15 and a note";  // 21 characters: 19 fit
    // The date field takes 19 characters. The remaining "te\n" becomes the time, the time line
    // "10:11:12" is read as calibration (no number, so 0), and "1" is read as the unit. The unit
    // line "2" is then no five-number row, so no point is read and the result is -1.
    ASSERT_EQ(Read(Header("d", date, "10:11:12", "1", "2") + "1, 2, 3, 4, 5\n"), -1);
    EXPECT_STREQ(rec->backgroundDate, "2024-01-15 and a no");
    EXPECT_STREQ(rec->backgroundTime, "te\n");
    EXPECT_EQ(rec->calibration, 0) << "the time line is read as the calibration";
    EXPECT_EQ(rec->unit, 1) << "and the calibration line as the unit";
}

TEST_F(MacroFiles, AFileEndingInsideTheHeaderKeepsTheLaterFields) {
    // A file that ends after the calibration line sets count to 0 and calibration to 1, while unit
    // keeps 2. Fields after the end of the file keep their values.
    rec->count = 7;
    rec->unit = 2;
    std::strcpy(rec->backgroundTime, "kept");
    Name(rec.get(), Path("short.csv"));
    WriteFile(Path("short.csv"), "Tessary\nd\n2024-01-15\n10:11:12\n1\n");
    EXPECT_EQ(ReadMacroFile(rec.get()), -1);
    EXPECT_EQ(rec->count, 0);
    EXPECT_EQ(rec->calibration, 1);
    EXPECT_EQ(rec->unit, 2);

    std::strcpy(rec->backgroundTime, "kept");
    // Here the file ends inside the date: the date holds the partial "2024" and the time is not
    // touched.
    WriteFile(Path("short.csv"), "Tessary\nd\n2024");
    EXPECT_EQ(ReadMacroFile(rec.get()), -1);
    EXPECT_STREQ(rec->backgroundDate, "2024");
    EXPECT_STREQ(rec->backgroundTime, "kept");
}

TEST_F(MacroFiles, AFileThatCannotBeReadLeavesTheRecordAlone) {
    std::filesystem::create_directory(Path("folder.csv"));
    // Four names the reader fails on: "a.c", a missing file, a directory and an empty name. Unlike
    // a file that ends early, these leave count and description as they were.
    for (const std::string& name : {std::string("a.c"), Path("missing.csv"), Path("folder.csv"), std::string()}) {
        SCOPED_TRACE(name);
        MacroInitialize(rec.get());
        rec->count = 3;
        std::strcpy(rec->description, "before");
        Name(rec.get(), name);
        EXPECT_EQ(ReadMacroFile(rec.get()), -1);
        EXPECT_EQ(rec->count, 3);
        EXPECT_STREQ(rec->description, "before");
    }
    // A name that fills the field without its terminator names no file.
    std::memset(rec->fileName, 'a', sizeof rec->fileName);
    // Both the reader and the writer return -1 for the unterminated name.
    EXPECT_EQ(ReadMacroFile(rec.get()), -1);
    EXPECT_EQ(WriteMacroFile(rec.get()), -1);
}

TEST_F(MacroFiles, ReadsAtMost60000Points) {
    std::string bytes = Header("big", "", "", "0", "0");
    // kMacroMaxPoints + 1 rows are written, because i runs up to and including the limit. Reading
    // stops at the limit, and the last stored alpha of kMacroMaxPoints - 1 shows the rows are kept
    // in order with only the extra one dropped.
    for (int i = 0; i <= kMacroMaxPoints; ++i) bytes += std::to_string(i) + ", 1, 2, 3, 0\n";
    EXPECT_EQ(Read(bytes), kMacroMaxPoints);
    EXPECT_EQ(rec->count, kMacroMaxPoints);
    EXPECT_EQ(rec->points[kMacroMaxPoints - 1].alpha, static_cast<float>(kMacroMaxPoints - 1));
}

TEST_F(MacroFiles, WritesTheFileAsOneItemALine) {
    MacroInitialize(rec.get());
    Name(rec.get(), Path("out.csv"));
    rec->count = 2;
    rec->calibration = 1;
    rec->unit = 2;
    std::strcpy(rec->description, "Plate 7");
    std::strcpy(rec->backgroundDate, "2024-01-15");
    std::strcpy(rec->backgroundTime, "10:11:12");
    rec->points[0] = MacroPoint{{0.2f, -4, 0, 90}, 0.5f};
    rec->points[1] = MacroPoint{{1.5f, 30.25f, -0.125f, 0}, 0};
    // The writer returns the point count. Lines end in CR LF, codes are written as integers, and
    // every value uses "%f" with six decimals, separated by ", ".
    EXPECT_EQ(WriteMacroFile(rec.get()), 2);
    EXPECT_EQ(ReadFile(Path("out.csv")),
              "Tessary\r\nPlate 7\r\n2024-01-15\r\n10:11:12\r\n1\r\n2\r\n"
              "0.200000, -4.000000, 0.000000, 90.000000, 0.500000\r\n"
              "1.500000, 30.250000, -0.125000, 0.000000, 0.000000\r\n");
    // An empty name and a path into a folder that does not exist both make the write fail with -1.
    rec->fileName[0] = '\0';
    EXPECT_EQ(WriteMacroFile(rec.get()), -1);
    Name(rec.get(), Path("no such folder/out.csv"));
    EXPECT_EQ(WriteMacroFile(rec.get()), -1);
}

TEST_F(MacroFiles, ADescriptionWithLineBreaksIsWrittenAsOneLine) {
    MacroInitialize(rec.get());
    Name(rec.get(), Path("out.csv"));
    rec->count = 1;
    std::strcpy(rec->description, "two\nlines\r\nhere\n");
    // The write changes the record: the final line feed is dropped, and every other CR or LF
    // becomes one blank, so CR LF leaves two blanks. The read then adds the usual "\n".
    EXPECT_EQ(WriteMacroFile(rec.get()), 1);
    EXPECT_STREQ(rec->description, "two lines  here");
    EXPECT_EQ(ReadMacroFile(rec.get()), 1);
    EXPECT_STREQ(rec->description, "two lines  here\n");
}

TEST_F(MacroFiles, A255CharacterDescriptionSurvivesAWriteAndARead) {
    const std::string description(255, 'd');
    FillMeasured(rec.get(), 3);
    Name(rec.get(), Path("long.csv"));
    // 255 characters plus the terminator fill the 256 copied bytes. On reading back, the
    // description has no line feed, yet unit and calibration still come back right.
    std::memcpy(rec->description, description.c_str(), 256);
    ASSERT_EQ(WriteMacroFile(rec.get()), 3);
    auto back = std::make_unique<MacroRecord>();
    Name(back.get(), Path("long.csv"));
    EXPECT_EQ(ReadMacroFile(back.get()), 3);
    EXPECT_EQ(std::string(back->description), description);
    EXPECT_EQ(back->unit, 1);
    EXPECT_EQ(back->calibration, 2);
}

// What a background run leaves in the measurement's record, written and read
// back: every point with its background, whatever the date and time hold.
TEST_F(MacroFiles, MeasuredBackgroundsRoundTripWithEveryPoint) {
    struct Stamps {
        const char* name;
        std::string date, time;
    };
    // An empty date keeps the stamps FillMeasured wrote. Nineteen characters fill each stamp field
    // to its last character.
    const Stamps cases[] = {
        {"the date as DateTodaysFormatted writes it", "", ""},
        {"date and time ending in CR LF", "2024-01-15\r\n", "10:11:12\r\n"},
        {"a line feed inside the time", "2024-01-15", "10:11\n12"},
        {"fields filled to their last character", std::string(19, '9'), std::string(19, '8')},
    };
    for (const Stamps& c : cases) {
        SCOPED_TRACE(c.name);
        FillMeasured(rec.get(), 40);
        if (!c.date.empty()) {
            // The copies include the terminator, size + 1 bytes each.
            std::memcpy(rec->backgroundDate, c.date.c_str(), c.date.size() + 1);
            std::memcpy(rec->backgroundTime, c.time.c_str(), c.time.size() + 1);
        }
        Name(rec.get(), Path("measured.csv"));
        ASSERT_EQ(WriteMacroFile(rec.get()), 40);
        auto back = std::make_unique<MacroRecord>();
        Name(back.get(), Path("measured.csv"));
        ASSERT_EQ(ReadMacroFile(back.get()), 40);
        EXPECT_EQ(back->unit, 1);
        EXPECT_EQ(back->calibration, 2);
        for (int i = 0; i < 40; ++i) {
            // Six written decimals limit the precision, so the values are compared within 1e-6
            // rather than exactly.
            EXPECT_NEAR(back->points[i].alpha, rec->points[i].alpha, 1e-6) << i;
            EXPECT_NEAR(back->points[i].background, rec->points[i].background, 1e-6) << i;
        }
    }
    // Read from a CR LF file (the date keeps its line feed), then written again.
    FillMeasured(rec.get(), 5);
    std::string bytes = CrLf(Header("from CR LF", "2024-01-15", "10:11:12", "2", "1"));
    for (int i = 0; i < 5; ++i) bytes += "1, 2, 3, 4, 0.25\r\n";
    // Five rows are read from a CR LF file. The date keeps only a line feed, and the writer must
    // accept that before the second read.
    ASSERT_EQ(Read(bytes), 5);
    ASSERT_STREQ(rec->backgroundDate, "2024-01-15\n");
    ASSERT_EQ(WriteMacroFile(rec.get()), 5);
    EXPECT_EQ(ReadMacroFile(rec.get()), 5);
    EXPECT_EQ(rec->points[4].background, 0.25f);
    EXPECT_STREQ(rec->backgroundTime, "10:11:12\n");
}

// A point's five floats in file order, and back.
using Fields = std::array<float, 5>;
// bit_cast compiles only if MacroPoint has the size of five floats. The array order is alpha,
// beta1, beta2, epsilon, background, the column order of a row.
Fields FieldsOf(const MacroPoint& p) { return std::bit_cast<Fields>(p); }
MacroPoint PointOf(const Fields& f) { return std::bit_cast<MacroPoint>(f); }

// "%f" writes a float of 1e12 or more with 13 or more digits before its six
// decimals: a row of five of them (the longest, five times -FLT_MAX, is 248
// characters) is still one point, and every value the writer wrote reads back.
TEST_F(MacroFiles, TheExtremesOfEveryFieldReadBack) {
    const float extremes[] = {FLT_MAX, -FLT_MAX, 1e14f, -1e12f, 123456.789f, 0.5f, 0.0f};
    for (int field = 0; field < 5; ++field) {
        for (const float value : extremes) {
            SCOPED_TRACE(::testing::Message() << "field " << field << " value " << value);
            MacroInitialize(rec.get());
            Name(rec.get(), Path("extremes.csv"));
            rec->count = 3;
            for (int i = 0; i < 3; ++i) {
                Fields f = {1, 2, 3, 4, 5};
                // Point 0 gets -value, point 1 gets value, and point 2 is all -FLT_MAX, the
                // longest possible row. With value 0, point 0 holds -0, which compares equal to 0.
                f[static_cast<size_t>(field)] = i == 1 ? value : -value;
                if (i == 2) f.fill(-FLT_MAX);
                rec->points[i] = PointOf(f);
            }
            ASSERT_EQ(WriteMacroFile(rec.get()), 3);
            auto back = std::make_unique<MacroRecord>();
            Name(back.get(), Path("extremes.csv"));
            ASSERT_EQ(ReadMacroFile(back.get()), 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(FieldsOf(back->points[i]), FieldsOf(rec->points[i])) << i;
        }
    }
}

// An infinity or a NaN would be written as a word that ends the points there:
// such a record is not written, and the file keeps what it held.
TEST_F(MacroFiles, APointTheFileCannotCarryIsNotWritten) {
    FillMeasured(rec.get(), 4);
    Name(rec.get(), Path("kept.csv"));
    // The first write of four plain points gives the bytes that every refused write below must
    // leave untouched.
    ASSERT_EQ(WriteMacroFile(rec.get()), 4);
    const std::string before = ReadFile(Path("kept.csv"));
    const float words[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    for (int field = 0; field < 5; ++field) {
        for (const float word : words) {
            SCOPED_TRACE(::testing::Message() << "field " << field << " value " << word);
            FillMeasured(rec.get(), 4);
            Name(rec.get(), Path("kept.csv"));
            Fields f = FieldsOf(rec->points[3]);
            f[static_cast<size_t>(field)] = word;
            rec->points[3] = PointOf(f);
            // Each field of the last point in turn gets an infinity or a NaN. The write returns
            // -1, and the file stays byte for byte what it was.
            EXPECT_EQ(WriteMacroFile(rec.get()), -1);
            EXPECT_EQ(ReadFile(Path("kept.csv")), before);
        }
    }
}

// A save that fails part-way (a full disk: a limit on the size of the files
// a child process writes) leaves the operator's macro whole and readable.
TEST_F(MacroFiles, AFailedSaveLeavesTheMacroAsItWas) {
    FillMeasured(rec.get(), 40);
    Name(rec.get(), Path("operator.csv"));
    ASSERT_EQ(WriteMacroFile(rec.get()), 40);
    const std::string before = ReadFile(Path("operator.csv"));
    // The limits are 0 bytes, 64 bytes and the old file's size. A 3000-point file is larger than
    // each of them, so every save hits the limit.
    for (const long limit : {0L, 64L, static_cast<long>(before.size())}) {
        SCOPED_TRACE(limit);
        const int written = InChildProcess(
            [&] {
                FillMeasured(rec.get(), 3000);
                Name(rec.get(), Path("operator.csv"));
                return WriteMacroFile(rec.get());
            },
            {.fileBytes = limit});
        // The child returns -1, the old file keeps its bytes and still reads as 40 points, and the
        // folder holds only that file.
        EXPECT_EQ(written, -1);
        EXPECT_EQ(ReadFile(Path("operator.csv")), before);
        auto back = std::make_unique<MacroRecord>();
        Name(back.get(), Path("operator.csv"));
        EXPECT_EQ(ReadMacroFile(back.get()), 40);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "no temporary file left";
    }
}

TEST_F(MacroFiles, RecordHelpers) {
    FillMeasured(rec.get(), 4);
    std::strcpy(rec->fileName, "/m/a.csv");
    // Clearing backgrounds zeroes each background and both stamps but keeps the positions: alpha
    // of point 3 is still 0.5.
    MacroBackgroundClear(rec.get());
    EXPECT_EQ(rec->points[3].background, 0);
    EXPECT_EQ(rec->points[3].alpha, 0.2f + 0.1f * 3.0f);
    EXPECT_EQ(rec->backgroundDate[0], '\0');
    EXPECT_EQ(rec->backgroundTime[0], '\0');
    // MacroClear empties count, file name and description, but leaves the unit from FillMeasured.
    MacroClear(rec.get());
    EXPECT_EQ(rec->count, 0);
    EXPECT_EQ(rec->fileName[0], '\0');
    EXPECT_EQ(rec->description[0], '\0');
    EXPECT_EQ(rec->unit, 1) << "the rest stays";

    // A macro point is its position.
    GonioPosition* position = &rec->points[2];
    // The 90 that FillMeasured gave epsilon outlasts both clears.
    EXPECT_EQ(position->epsilon, 90);

    char text[] = "2024-01-15\r\n10\n";
    // Each CR and LF becomes one blank and the length stays the same, so the trailing line feed
    // leaves a trailing blank.
    StripCRLF(text);
    EXPECT_STREQ(text, "2024-01-15  10 ");
    char name[kMaxFileName];
    // The name is taken after the last '/' or '\\', so both path styles give the bare file name.
    GetFileNameFromPath("/data/macros/Road signs.csv", name);
    EXPECT_STREQ(name, "Road signs.csv");
    GetFileNameFromPath("C:\\Tessary\\Macros\\A.csv", name);
    EXPECT_STREQ(name, "A.csv");
}

}  // namespace
