/*
 * Tests the text-table helpers. CCoefficientFile finds a C0=, C0'=, A0= or A0'= line and reads the
 * values that follow. CAsciiExport writes a dated header, a title, column names and tab-separated
 * rows, and CAsciiImport reads such tables back. Files are written byte for byte under the test
 * root, and some cases switch LC_NUMERIC to a comma locale to show that numbers still use a point.
 */
#include "prismel/ascii_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_env.h"

namespace {

class AsciiFiles : public PrismelUserFolders {
protected:
    std::string file(const std::string& name, const std::string& content) {
        const std::string path = root_ + "/" + name;
        // Binary mode keeps CR LF and a missing final line end exactly as given.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(AsciiFiles, CoefficientBlocks) {
    struct Case {
        const char* what;
        std::string content;
        bool ok;
    };
    const Case cases[] = {
        {"plain", "C0=1\nC1=2\nC2=3\nC3=4\n", true},
        {"no final line end", "C0=1\nC1=2\nC2=3\nC3=4", true},
        {"CR LF and other lines first", "[Calibration]\r\nA0=7\r\nC0=1\r\nC1=2\r\nC2=3\r\nC3=4\r\n", true},
        {"names after the first do not matter", "C0=1\nX=2\nfoo=3\nC3 = 4\n", true},
        {"a long value line stays one line",
         "C0=1\nC1=2      ; a remark that makes this line longer than forty-nine characters C0=9\nC2=3\nC3=4\n",
         true},
        {"primed key is another key", "C0'=1\nC1'=2\nC2'=3\nC3'=4\n", false},
        {"file ends early", "C0=1\nC1=2\nC2=3\n", false},
        {"value line without =", "C0=1\nC1 2\nC2=3\nC3=4\n", false},
        {"value that is no number", "C0=1\nC1=abc\nC2=3\nC3=4\n", false},
    };
    for (const auto& c : cases) {
        CCoefficientFile f;
        // The same file is rewritten for every case and opened by a new reader.
        ASSERT_TRUE(f.Open(file("coef.txt", c.content).c_str())) << c.what;
        double v[4] = {-1, -1, -1, -1};
        // A block is found by its first key. The following lines supply the remaining values from
        // after their '=', whatever their names, and a remark on a long line does not start a new
        // block.
        EXPECT_EQ(f.ReadC4(&v[0], &v[1], &v[2], &v[3]), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(v[0], 1.0) << c.what;
            EXPECT_EQ(v[1], 2.0) << c.what;
            EXPECT_EQ(v[3], 4.0) << c.what;
        } else {
            EXPECT_EQ(v[0], -1.0) << c.what;  // outputs only on success
        }
    }
}

TEST_F(AsciiFiles, CoefficientKeysAndLocale) {
    // The result tells whether a comma-decimal locale was set, so it can be put back to "C" at the
    // end.
    const bool comma = UseCommaLocale();
    CCoefficientFile f;
    EXPECT_FALSE(f.ReadBlock(0, 1, nullptr));
    EXPECT_FALSE(f.Open(nullptr));
    ASSERT_TRUE(f.Open(file("coef.txt", "A0'=0.25\nA1'=-1.5e-3\nA2'=2\nA0=1.5\nA1=2.5\nA2=3.5\n"
                                        "C0'=1\nC1'=2\nC2'=3\nC3'=4\nC4'=5\n")
                           .c_str()));
    ASSERT_NE(f.GetFile(), nullptr);
    double a[3];
    // ReadA skips the earlier A0' line: primed and unprimed keys are separate blocks.
    ASSERT_TRUE(f.ReadA(&a[0], &a[1], &a[2]));
    EXPECT_EQ(a[0], 1.5);
    EXPECT_EQ(a[2], 3.5);
    ASSERT_TRUE(f.ReadAPrime(&a[0], &a[1], &a[2]));
    EXPECT_EQ(a[0], 0.25);
    EXPECT_EQ(a[1], -1.5e-3);
    double c[5];
    ASSERT_TRUE(f.ReadCPrime5(&c[0], &c[1], &c[2], &c[3], &c[4]));
    EXPECT_EQ(c[4], 5.0);
    // Only primed C keys exist, so ReadC5 fails; block index 4 and a count of 0 are refused.
    EXPECT_FALSE(f.ReadC5(&c[0], &c[1], &c[2], &c[3], &c[4]));
    EXPECT_FALSE(f.ReadBlock(4, 1, c));
    EXPECT_FALSE(f.ReadBlock(0, 0, c));
    if (comma) std::setlocale(LC_NUMERIC, "C");
}

TEST_F(AsciiFiles, ExportHeaderAndNames) {
    CAsciiExport e;
    double a[2] = {1, 2}, b[2] = {0.000123456789, 1e10};
    const std::string path = root_ + "/t.txt";
    // Nothing is written until a format is chosen, and column names stop at index 31.
    EXPECT_FALSE(CAsciiExport::WriteFile(&e, path.c_str(), 2, 2, a, b));  // format not chosen
    EXPECT_TRUE(e.SetFormat(0));
    EXPECT_FALSE(e.SetColumnName(32, "x"));
    ASSERT_TRUE(CAsciiExport::WriteFile(&e, path.c_str(), 2, 2, a, b));
    const std::string text = read(path);
    // The file holds "#ASCII", the date, time and GMT offset, an empty title line, column names
    // defaulting to N/A, and rows of %G-style numbers, every line ended by CR LF.
    EXPECT_TRUE(std::regex_search(
        text, std::regex("^#ASCII\t[0-3][0-9]\\.[01][0-9]\\.20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
                         "GMT [+-][0-9][0-9]:[0-9][0-9]\r\n#\r\nN/A\tN/A\r\n1\t0.000123457\r\n2\t1E\\+10\r\n$")))
        << text;
    EXPECT_STREQ(e.columnNames[1], "N/A");

    e.SetTitle("Scan 5");
    e.SetColumnName(0, "nm");
    e.SetColumnName(1, "counts");
    ASSERT_TRUE(CAsciiExport::WriteFile(&e, path.c_str(), 1, 2, a, b));
    EXPECT_NE(read(path).find("\r\n#Scan 5\r\nnm\tcounts\r\n1\t0.000123457\r\n"), std::string::npos);

    // Zero rows, a null path, a missing folder and a null column are each refused.
    EXPECT_FALSE(CAsciiExport::WriteFile(&e, path.c_str(), 0, 2, a, b));
    EXPECT_FALSE(CAsciiExport::WriteFile(&e, nullptr, 1, 2, a, b));
    EXPECT_FALSE(CAsciiExport::WriteFile(&e, (root_ + "/no/dir/t.txt").c_str(), 1, 2, a, b));
    EXPECT_FALSE(CAsciiExport::WriteFile(&e, path.c_str(), 1, 2, a, static_cast<double*>(nullptr)));
    std::vector<double*> many(33, a);
    // More columns than can be named are refused rather than read past the names.
    EXPECT_FALSE(CAsciiExport::WriteFile(&e, path.c_str(), 1, 33, many[0], many[1], many[2], many[3], many[4],
                                         many[5], many[6], many[7], many[8], many[9], many[10], many[11], many[12],
                                         many[13], many[14], many[15], many[16], many[17], many[18], many[19],
                                         many[20], many[21], many[22], many[23], many[24], many[25], many[26],
                                         many[27], many[28], many[29], many[30], many[31], many[32]));
    // Once format 1 is chosen, format 0 can no longer be set and writing fails.
    EXPECT_TRUE(e.SetFormat(1));
    EXPECT_FALSE(e.SetFormat(0));
    EXPECT_FALSE(CAsciiExport::WriteFile(&e, path.c_str(), 1, 2, a, b));  // no such format
}

TEST_F(AsciiFiles, ExportImportRoundTripUnderCommaLocale) {
    if (!UseCommaLocale()) GTEST_SKIP() << "no comma-decimal locale installed";
    double c0[10], c1[10], c2[10];
    for (int i = 0; i < 10; ++i) {
        c0[i] = 380 + 0.5 * i;
        c1[i] = 1.0 / (i + 3);
        c2[i] = -12345.678 * i;
    }
    CAsciiExport e;
    e.SetFormat(0);
    const std::string path = root_ + "/table.txt";
    ASSERT_TRUE(CAsciiExport::WriteFile(&e, path.c_str(), 10, 3, c0, c1, c2));
    // Even under the comma locale, no comma reaches the file.
    EXPECT_EQ(read(path).find(','), std::string::npos);

    CAsciiImport in;
    double r0[10], r1[10], r2[10];
    EXPECT_FALSE(in.ReadFile(path.c_str(), 10, 3, r0, r1, r2));  // format not chosen
    ASSERT_TRUE(in.SetFormat(0));
    ASSERT_TRUE(in.ReadFile(path.c_str(), 10, 3, r0, r1, r2));
    for (int i = 0; i < 10; ++i) {
        // Six significant digits written, read back in single precision.
        char six[32];
        std::snprintf(six, sizeof six, "%G", c1[i]);
        // Values come back in single precision: the first column exactly as its float, the second
        // as the float of its six-digit %G text.
        EXPECT_EQ(r0[i], static_cast<double>(static_cast<float>(c0[i])));
        EXPECT_EQ(r1[i], static_cast<double>(std::strtof(six, nullptr)));
        EXPECT_NEAR(r2[i], c2[i], std::fabs(c2[i]) * 1e-5);
    }
    std::setlocale(LC_NUMERIC, "C");
}

TEST_F(AsciiFiles, ImportShortAndDamagedTables) {
    CAsciiImport in;
    in.SetFormat(0);
    double a[4] = {-1, -1, -1, -1}, b[4] = {-1, -1, -1, -1};
    // Fewer rows than asked: only those present are filled.
    ASSERT_TRUE(in.ReadFile(file("a.txt", "#ASCII\n#\nx\ty\n1\t2\n3\t4\n").c_str(), 4, 2, a, b));
    EXPECT_EQ(a[1], 3.0);
    EXPECT_EQ(b[1], 4.0);
    // Rows the file lacks stay untouched.
    EXPECT_EQ(a[2], -1.0);
    // Without a column-name line the first data row is taken for it.
    ASSERT_TRUE(in.ReadFile(file("b.txt", "#ASCII\n5\t6\n7\t8\n").c_str(), 4, 2, a, b));
    // The line "5 6" was taken as the names, so 7 is the first row.
    EXPECT_EQ(a[0], 7.0);
    // A short row loses its missing values only; the next row starts a row.
    double c[3] = {-1, -1, -1};
    // After "#" and the names line "n", the first row has only two values for three columns.
    ASSERT_TRUE(in.ReadFile(file("c.txt", "#\nn\n1\t2\n4\t5\t6\n").c_str(), 2, 3, a, b, c));
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(b[0], 2.0);
    EXPECT_EQ(c[0], -1.0);
    EXPECT_EQ(a[1], 4.0);
    EXPECT_EQ(c[1], 6.0);
    // A row whose first value is no number ends the reading.
    a[1] = -1;
    ASSERT_TRUE(in.ReadFile(file("d.txt", "#\nn\n1\t2\t3\nend\n9\t9\t9\n").c_str(), 3, 3, a, b, c));
    // The "end" row stops reading, so the row after it is never stored.
    EXPECT_EQ(a[1], -1.0);

    EXPECT_FALSE(in.ReadFile(file("e.txt", "#only header\n").c_str(), 1, 2, a, b));
    // A header line of 255 characters is refused while 254 is accepted; 255 header lines, a
    // missing file or zero rows also fail.
    EXPECT_FALSE(in.ReadFile(file("f.txt", "#" + std::string(254, 'h') + "\nn\n1\t2\n").c_str(), 1, 2, a, b));
    EXPECT_TRUE(in.ReadFile(file("g.txt", "#" + std::string(253, 'h') + "\nn\n1\t2\n").c_str(), 1, 2, a, b));
    std::string many;
    for (int i = 0; i < 255; ++i) many += "#\n";
    EXPECT_FALSE(in.ReadFile(file("h.txt", many + "n\n1\t2\n").c_str(), 1, 2, a, b));
    EXPECT_FALSE(in.ReadFile((root_ + "/missing.txt").c_str(), 1, 2, a, b));
    EXPECT_FALSE(in.ReadFile(file("i.txt", "#\nn\n1\t2\n").c_str(), 0, 2, a, b));

    CAsciiImport copy;
    copy = in;
    // Assignment copies the chosen format and the column count of the last read.
    EXPECT_EQ(copy.format, 0);
    EXPECT_EQ(copy.columnCount, 2);
    EXPECT_TRUE(in.SetFormat(1));
    EXPECT_FALSE(in.SetFormat(0));
    EXPECT_FALSE(in.ReadFile(file("j.txt", "#\nn\n1\t2\n").c_str(), 1, 2, a, b));
}

TEST_F(AsciiFiles, ImportOpensForUpdate) {
    // Root ignores permission bits, so the case is skipped there.
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
    const std::string path = file("ro.txt", "#\nn\n1\t2\n");
    ::chmod(path.c_str(), 0444);
    CAsciiImport in;
    in.SetFormat(0);
    double a[1], b[1];
    // ReadFile opens for update, so a read-only file cannot be read.
    EXPECT_FALSE(in.ReadFile(path.c_str(), 1, 2, a, b));
}

}  // namespace
