/*
 * Tests CLinearization, which loads per-pixel correction polynomials from .TLC files in the
 * application's data folder and applies them to scans, together with WriteLinearizationFile, which
 * writes such files. As the tests use it, a file has a 288-byte header followed by four float
 * coefficients per pixel for a single row. The header holds the magic at 0, the version at 4, the
 * pixel count at 8, the row count at 12 and a 256-byte description at 32. On load that row is
 * repeated for every row and kept as doubles. Each failure sets a code readable through
 * GetLastError, and a failed load leaves nothing loaded.
 */
#include "prismel/linearization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "prismel/app_param.h"
#include "test_env.h"


namespace {

namespace fs = std::filesystem;

// Reads the fields the acquisition library reads directly, as its derived class does.
class Derived : public CLinearization {
public:
    int error() const { return lastError; }
    int values() const { return valueCount; }
    // table holds four doubles per value, so coefficient k of value p is at 4 * p + k.
    const double* coefficients() const { return table; }
};

std::string fixture(const char* name) { return std::string(PRISMEL_FIXTURES) + "/" + name; }

class Linearization : public PrismelUserFolders {
protected:
    // Writes a file with per-pixel coefficients c(p) into the data directory.
    std::string write(const char* name, int pixels, int rows, const std::vector<float>& coefficients,
                      const char* text = "test") {
        // CAppParam supplies the data folder that LoadFile and LoadForSensor search. Its path ends
        // with a separator, since the name is appended to it directly.
        CAppParam param;
        EXPECT_TRUE(param.IsValid());
        const std::string path = std::string(param.GetDataPath()) + name;
        // WriteLinearizationFile returns 0 on success; the writer test below shows 1 for a bad
        // argument and 2 for a file that cannot be created.
        EXPECT_EQ(WriteLinearizationFile(path.c_str(), pixels, rows, text, coefficients.data()), 0);
        return path;
    }
    static std::vector<float> uniform(int pixels, float c0, float c1, float c2, float c3) {
        std::vector<float> v;
        // Four coefficients per pixel, in the order the file stores them.
        for (int p = 0; p < pixels; ++p) v.insert(v.end(), {c0, c1, c2, c3});
        return v;
    }
    static std::vector<uint8_t> bytes(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    static void put(const std::string& path, const std::vector<uint8_t>& b) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        // Writes v little-endian at byte offset at, to patch one header field in place.
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

TEST_F(Linearization, LoadsTheSensorsFixtureFromANewDefaultDataFolder) {
    Derived lin;  // creates the registry key and the default data folder
    ASSERT_TRUE(fs::is_directory(defaultDataDir()));
    // The fixture is copied only after the constructor has made the folder, so these two lines
    // must stay in this order.
    fs::copy_file(fixture("CZMMS_1024.TLC"), defaultDataDir() + "CZMMS_1024.TLC");
    // LoadForSensor picks the file by sensor type and pixel count: type 16 with 1024 pixels opens
    // CZMMS_1024.TLC.
    ASSERT_TRUE(lin.LoadForSensor(16, 1024)) << lin.GetLastError();
    EXPECT_TRUE(lin.IsLoaded());
    EXPECT_EQ(lin.values(), 1024);
    EXPECT_EQ(lin.error(), 0);
    EXPECT_STREQ(lin.GetText(), "MMS linearization fixture, 1024 pixels");
    EXPECT_EQ(lin.coefficients()[0], 0.0);                 // pixel 0: c0
    EXPECT_EQ(lin.coefficients()[4 * 8 + 0], 2.0);         // pixel 8: c0 = 8 / 4
    EXPECT_EQ(lin.coefficients()[4 * 512 + 1], 1.5);       // pixel 512: c1
    // Coefficients are stored as floats, so 1e-6 comes back as the float nearest to it, not the
    // double 1e-6.
    EXPECT_EQ(lin.coefficients()[4 * 3 + 2], double(1e-6f));
    std::vector<double> scan(1024, 1000.0);
    ASSERT_TRUE(lin.Apply(scan.data(), 1024));
    // Each value x becomes c0 + c1·x + c2·x² with its pixel's coefficients. Pixel 0 has c0 = 0, c1
    // = 1 and c2 = 1e-6, so 1000 gives 1000 + 1. Pixel 512 has c0 = 128 and c1 = 1.5, giving 128 +
    // 1500 + 1.
    EXPECT_NEAR(scan[0], 1000.0 + 1e-6 * 1e6, 1e-6);
    EXPECT_NEAR(scan[512], 128.0 + 1500.0 + 1.0, 1e-6);

    uint32_t info = 0;
    // GetInfo reads one value by selector. Selector 1 gives 256, 2 gives the loaded value count
    // and 3 gives 1; selector 4 is unknown.
    ASSERT_TRUE(lin.GetInfo(1, &info));
    EXPECT_EQ(info, 256u);
    ASSERT_TRUE(lin.GetInfo(2, &info));
    EXPECT_EQ(info, 1024u);
    ASSERT_TRUE(lin.GetInfo(3, &info));
    EXPECT_EQ(info, 1u);
    EXPECT_FALSE(lin.GetInfo(4, &info));
    EXPECT_EQ(lin.GetLastError(), CLinearization::kBadSelector);
    // The description's address needs pointer width: the 32-bit form refuses it.
    EXPECT_FALSE(lin.GetInfo(16, &info));
    EXPECT_EQ(lin.GetLastError(), CLinearization::kBadSelector);
    const char* text = nullptr;
    // The pointer form returns the address of the text the object holds, the same pointer GetText
    // gives.
    ASSERT_TRUE(lin.GetInfo(16, &text));
    EXPECT_EQ(text, lin.GetText());
    EXPECT_FALSE(lin.GetInfo(1, static_cast<uint32_t*>(nullptr)));
    EXPECT_EQ(lin.GetLastError(), CLinearization::kBadArgument);

    // Reset empties the object, after which GetInfo reports kNotLoaded.
    EXPECT_TRUE(lin.Reset());
    EXPECT_FALSE(lin.IsLoaded());
    EXPECT_EQ(lin.values(), 0);
    EXPECT_FALSE(lin.GetInfo(1, &info));
    EXPECT_EQ(lin.GetLastError(), CLinearization::kNotLoaded);
}

TEST_F(Linearization, RowsRepeatTheFirstRow) {
    std::vector<float> c;
    for (int p = 0; p < 1024; ++p) c.insert(c.end(), {float(p), 1.0f, 0.0f, 0.0f});
    // The file stores one row of 1024 pixels and says it has 8 rows. Loading for 8352 pixels opens
    // this name, yet the loaded count comes from the file: 1024 × 8 = 8192.
    write("CZMMS_8x1044.TLC", 1024, 8, c);
    Derived lin;
    ASSERT_TRUE(lin.LoadForSensor(16, 8352)) << lin.GetLastError();
    EXPECT_EQ(lin.values(), 8192);
    // Pixel 5 of row 3 is value 5 + 3·1024. Its four coefficients equal those of pixel 5 in row 0,
    // and its c0 is 5 as written.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(lin.coefficients()[4 * (5 + 3 * 1024) + k], lin.coefficients()[4 * 5 + k]);
    EXPECT_EQ(lin.coefficients()[4 * (5 + 3 * 1024)], 5.0);
}

TEST_F(Linearization, ApplyPolynomialAndCountChecks) {
    write("CZMMS_4.TLC", 4, 1, uniform(4, 1.0f, 2.0f, 0.5f, 0.0f));
    Derived lin;
    ASSERT_TRUE(lin.LoadForSensor(16, 4));
    // With c0 = 1, c1 = 2 and c2 = 0.5: x = 2 gives 1 + 4 + 2 = 7, x = -2 gives 1 - 4 + 2 = -1,
    // and x = 4 gives 1 + 8 + 8 = 17.
    double v[4] = {2, 0, -2, 4};
    ASSERT_TRUE(lin.Apply(v, 4));
    EXPECT_EQ(v[0], 7.0);
    EXPECT_EQ(v[1], 1.0);
    EXPECT_EQ(v[2], -1.0);
    EXPECT_EQ(v[3], 17.0);

    double w[4] = {1, 2, 3, 4};
    // A count other than the loaded one is refused with kCountMismatch before any value is
    // touched, so w[0] stays 1.
    EXPECT_FALSE(lin.Apply(w, 3));
    EXPECT_EQ(lin.error(), CLinearization::kCountMismatch);
    EXPECT_EQ(w[0], 1.0);
    EXPECT_FALSE(lin.Apply(nullptr, 4));
    EXPECT_EQ(lin.error(), CLinearization::kBadArgument);
    // A null array and a zero count both give kBadArgument.
    EXPECT_FALSE(lin.Apply(w, 0));
    EXPECT_EQ(lin.error(), CLinearization::kBadArgument);
    double out[4];
    // ApplyTo writes its results into a separate array and leaves the input as it was: w[1] = 2
    // becomes 1 + 4 + 2 in out.
    ASSERT_TRUE(lin.ApplyTo(w, out, 4));
    EXPECT_EQ(out[1], 1.0 + 4.0 + 2.0);
    EXPECT_EQ(w[1], 2.0);
    // Evaluate accepts a count up to the loaded one; asking for more than the 4 loaded values
    // gives kInternal.
    EXPECT_FALSE(lin.Evaluate(w, out, 5));
    EXPECT_EQ(lin.error(), CLinearization::kInternal);
    EXPECT_TRUE(lin.Evaluate(w, out, 2));

    write("CZMMS_5.TLC", 5, 1, uniform(5, 0.0f, 1.0f, 0.0f, 0.0f));
    // Loading another file replaces the table. With c1 = 1 and the rest 0, Apply leaves every
    // value as it was.
    ASSERT_TRUE(lin.LoadForSensor(16, 5));
    double id[5] = {0.5, -3, 1e6, 7, 0};
    ASSERT_TRUE(lin.Apply(id, 5));
    EXPECT_EQ(id[0], 0.5);
    EXPECT_EQ(id[2], 1e6);

    CLinearization empty;
    EXPECT_FALSE(empty.Apply(id, 5));
    EXPECT_EQ(empty.GetLastError(), CLinearization::kNotLoaded);
}

TEST_F(Linearization, DamagedFilesGiveTheirCodesAndLeaveNothingLoaded) {
    const std::string good = write("GOOD.TLC", 16, 2, uniform(16, 0, 1, 0, 0));
    const std::vector<uint8_t> base = bytes(good);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int error;
    };
    // with copies the good file and overwrites one 32-bit header field. Offset 0 holds the magic,
    // 4 the version, 8 the pixel count and 12 the row count.
    auto with = [&](size_t at, uint32_t v) {
        auto b = base;
        putU32(b, at, v);
        return b;
    };
    // 0x100000 pixels passes the count checks but would need 16 MiB of coefficients, so it fails
    // as a short file. 0x7FFFFFFF pixels, or a row count that makes the product too large, is
    // refused by the count checks first. The cuts end inside the header (20 bytes), inside the
    // description block (100 bytes), or one byte short of the last coefficient.
    std::vector<Case> cases = {
        {"version 255", with(4, 255), CLinearization::kBadVersion},
        {"magic", with(0, 0x12345678), CLinearization::kBadMagic},
        {"zero pixels", with(8, 0), CLinearization::kBadCounts},
        {"negative rows", with(12, 0xFFFFFFFF), CLinearization::kBadCounts},
        {"product too large", with(12, 0x7FFFFFFF), CLinearization::kBadCounts},
        {"pixels beyond the file", with(8, 0x100000), CLinearization::kFileShort},
        {"pixels beyond the bound", with(8, 0x7FFFFFFF), CLinearization::kBadCounts},
        {"cut in the header", std::vector<uint8_t>(base.begin(), base.begin() + 20), CLinearization::kFileShort},
        {"cut in the text", std::vector<uint8_t>(base.begin(), base.begin() + 100), CLinearization::kFileShort},
        {"cut in the coefficients", std::vector<uint8_t>(base.begin(), base.end() - 1), CLinearization::kFileShort},
        {"empty", {}, CLinearization::kFileShort},
    };
    Derived lin;
    for (const auto& c : cases) {
        // The good file is loaded first each time, so the checks below show that a failed load
        // also unloads what was there.
        ASSERT_TRUE(lin.LoadFile("GOOD.TLC"));
        put(good + ".bad", c.data);
        EXPECT_FALSE(lin.LoadFile("GOOD.TLC.bad")) << c.what;
        EXPECT_EQ(lin.error(), c.error) << c.what;
        EXPECT_FALSE(lin.IsLoaded()) << c.what;
        EXPECT_EQ(lin.values(), 0) << c.what;
    }
    // A description without its terminator is cut at the block's end.
    auto unterminated = base;
    // The 256-byte description block from offset 32 gets no zero byte. The loaded text keeps 255
    // characters, leaving room for its terminator.
    std::memset(unterminated.data() + 32, 'A', 256);
    put(good + ".txt", unterminated);
    ASSERT_TRUE(lin.LoadFile("GOOD.TLC.txt"));
    EXPECT_EQ(std::strlen(lin.GetText()), 255u);
}

TEST_F(Linearization, FileNamesAndPaths) {
    write("CZMMS_64.TLC", 64, 1, uniform(64, 0, 1, 0, 0));
    Derived lin;
    // Only the name and extension of the given path count.
    EXPECT_TRUE(lin.LoadFile("/somewhere/else/CZMMS_64.TLC"));
    EXPECT_TRUE(lin.LoadFile("C:\\cal\\CZMMS_64.TLC"));
    // A path ending in a separator has no file name left and is refused as a bad argument.
    EXPECT_FALSE(lin.LoadFile("../CZMMS_64.TLC/"));
    EXPECT_EQ(lin.error(), CLinearization::kBadArgument);
    EXPECT_FALSE(lin.LoadFile(nullptr));
    EXPECT_EQ(lin.error(), CLinearization::kBadArgument);
    EXPECT_FALSE(lin.LoadFile("MISSING.TLC"));
    EXPECT_EQ(lin.error(), CLinearization::kFileMissing);
    // Each sensor failure has its own code. A pixel count with no file gives kFileMissing, type 27
    // gives kNoDataPath and a negative type gives kBadArgument.
    EXPECT_FALSE(lin.LoadForSensor(16, 65));
    EXPECT_EQ(lin.error(), CLinearization::kFileMissing);
    EXPECT_FALSE(lin.LoadForSensor(27, 64));
    EXPECT_EQ(lin.error(), CLinearization::kNoDataPath);
    EXPECT_FALSE(lin.LoadForSensor(-1, 64));
    EXPECT_EQ(lin.error(), CLinearization::kBadArgument);
    // LoadFromPath with null reports kInternal, not kBadArgument.
    EXPECT_FALSE(lin.LoadFromPath(nullptr));
    EXPECT_EQ(lin.error(), CLinearization::kInternal);

    // BuildPath returns a malloc'd path in the data folder that the caller frees. With its last
    // argument true it adds .TLC itself, so also passing an extension is refused with kInternal.
    char* p = lin.BuildPath("X", ".dat", false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), defaultDataDir() + "X.dat");
    std::free(p);
    p = lin.BuildPath("X", nullptr, true);
    EXPECT_EQ(std::string(p), defaultDataDir() + "X.TLC");
    std::free(p);
    EXPECT_EQ(lin.BuildPath("X", ".dat", true), nullptr);
    EXPECT_EQ(lin.error(), CLinearization::kInternal);
    // A null name gives null.
    EXPECT_EQ(lin.BuildPath(nullptr, nullptr, false), nullptr);

    // Type 12 reads as 11.
    write("C5964_64.TLC", 64, 1, uniform(64, 0, 1, 0, 0));
    EXPECT_TRUE(lin.LoadForSensor(12, 64));
}

TEST_F(Linearization, WithoutDataDirectory) {
    ::setenv("XDG_CONFIG_HOME", "/proc/prismel-no-such-folder", 1);
    Derived lin;
    EXPECT_EQ(lin.error(), CLinearization::kNoDataPath);
    EXPECT_FALSE(lin.LoadForSensor(16, 1024));
    EXPECT_EQ(lin.error(), CLinearization::kNoDataPath);
}

TEST_F(Linearization, WriterCutsTheTextAndRefusesBadArguments) {
    const std::string path = root_ + "/w.TLC";
    const std::string longText(300, 'T');
    const auto c = uniform(3, 1, 2, 3, 4);
    // The writer keeps the text to 255 characters plus a terminator and stores only one row of
    // coefficients. That gives 288 header bytes and 16 per pixel, 336 in all, though rows is 2.
    ASSERT_EQ(WriteLinearizationFile(path.c_str(), 3, 2, longText.c_str(), c.data()), 0);
    const auto b = bytes(path);
    ASSERT_EQ(b.size(), 288u + 3 * 16);
    EXPECT_EQ(b[32 + 254], 'T');
    EXPECT_EQ(b[32 + 255], 0);
    EXPECT_EQ(b[16], 0);
    float c1;
    // Pixel 1's coefficients start at 288 + 16, and its c1 follows c0 four bytes later, reading
    // back as 2.
    std::memcpy(&c1, b.data() + 288 + 16 + 4, 4);
    EXPECT_EQ(c1, 2.0f);

    // Each bad argument returns 1: a null path, zero pixels, negative rows, null text or null
    // coefficients. A path that cannot be opened returns 2.
    EXPECT_EQ(WriteLinearizationFile(nullptr, 3, 2, "", c.data()), 1);
    EXPECT_EQ(WriteLinearizationFile(path.c_str(), 0, 2, "", c.data()), 1);
    EXPECT_EQ(WriteLinearizationFile(path.c_str(), 3, -1, "", c.data()), 1);
    EXPECT_EQ(WriteLinearizationFile(path.c_str(), 3, 2, nullptr, c.data()), 1);
    EXPECT_EQ(WriteLinearizationFile(path.c_str(), 3, 2, "", nullptr), 1);
    EXPECT_EQ(WriteLinearizationFile((root_ + "/no/such/dir/x.TLC").c_str(), 3, 2, "", c.data()), 2);
}

}  // namespace
