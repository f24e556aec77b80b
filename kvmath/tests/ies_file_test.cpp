// IES LM-63-2002 writer: golden files, keyword and tilt lines, wrapping, bad records.
#include "kvmath/ies_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Golden files are read from the directory named by KVMATH_TEST_DATA.
const fs::path kGolden = KVMATH_TEST_DATA;

std::string slurp(const fs::path& p) {
    // Binary mode keeps CR LF intact; a missing file yields an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits on CR LF. Text after the last CR LF gets a marker so a missing terminator shows in
// comparisons; empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

void setKeyword(IesFileData& d, int entry, int used, const char* keyword, const char* value) {
    d.keywords[entry].used = used;
    // strncpy pads the rest of the array with zeros, but a source as long as the array leaves no
    // terminator.
    std::strncpy(d.keywords[entry].keyword, keyword, sizeof d.keywords[entry].keyword);
    std::strncpy(d.keywords[entry].value, value, sizeof d.keywords[entry].value);
}

class IesWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // A directory per process and test name keeps parallel runs apart; TearDown removes it.
        dir_ = fs::temp_directory_path() /
               ("kvmath_ies_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        data_ = std::make_unique<IesFileData>();
        // Zeroes the whole record. tiltMode 2 (written as TILT=NONE) and multiplier 1 are the
        // defaults the tests build on.
        std::memset(data_.get(), 0, sizeof *data_);
        std::strcpy(data_->fileName, (dir_ / "out.ies").c_str());
        data_->tiltMode = 2;
        data_->candelaMultiplier = 1.0f;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Angles are multiples of the given steps, and all vertical*horizontal candela values start at
    // 0. The record holds a raw pointer into candela_, so any reassignment of candela_ must
    // re-point data_->candela.
    void grid(int vertical, float verticalStep, int horizontal, float horizontalStep) {
        data_->verticalCount = vertical;
        data_->horizontalCount = horizontal;
        for (int v = 0; v < vertical; ++v) data_->vertical[v] = static_cast<float>(v) * verticalStep;
        for (int h = 0; h < horizontal; ++h) data_->horizontal[h] = static_cast<float>(h) * horizontalStep;
        candela_.assign(static_cast<size_t>(vertical * horizontal), 0.0f);
        data_->candela = candela_.data();
    }
    std::string write() {
        // WriteFileIES returns 1 on success; the written text is returned for comparison.
        EXPECT_EQ(WriteFileIES(data_.get()), 1);
        return slurp(dir_ / "out.ies");
    }

    fs::path dir_;
    std::unique_ptr<IesFileData> data_;
    std::vector<float> candela_;
};

TEST_F(IesWriter, SmallFileMatchesGolden) {
    setKeyword(*data_, 0, 1, "TEST", "LM-79 2026-001");
    setKeyword(*data_, 1, 1, "TESTDATE", "2026-12-16");
    setKeyword(*data_, 2, 1, "MANUFAC", "Station Lab");
    // used = 0, so this keyword is kept out of the golden file.
    setKeyword(*data_, 3, 0, "LUMCAT", "not used");
    grid(3, 45.0f, 2, 90.0f);
    candela_ = {100.0f, 80.5f, 1.234f, 99.999f, 0.004f, 0.0f};
    // Re-pointed after the assignment because the record holds a raw pointer into candela_.
    data_->candela = candela_.data();
    data_->candelaMultiplier = 2.0f;
    EXPECT_EQ(write(), slurp(kGolden / "ies_small.ies"));
}

TEST_F(IesWriter, LongLinesWrapBeforeTheLimit) {
    std::strcpy(data_->tilt, "lamp.tlt");
    data_->tiltMode = 0;
    grid(73, 2.5f, 3, 45.0f);
    for (size_t i = 0; i < candela_.size(); ++i) candela_[i] = 10000.0f + 37.25f * static_cast<float>(i);
    const std::string text = write();
    EXPECT_EQ(text, slurp(kGolden / "ies_wrapped.ies"));

    // Blocks of 73 vertical angles, 3 horizontal angles and 3 rows of 73 values:
    // every line stays within 254 characters, and a block goes on to a next line
    // only where its next value would have carried the line past them.
    const std::vector<std::string> all = lines(text);
    const int blocks[] = {73, 3, 73, 73, 73};
    size_t line = 4;
    int wrapped = 0;
    for (int count : blocks) {
        int seen = 0;
        while (seen < count) {
            ASSERT_LT(line, all.size());
            const std::string& l = all[line];
            EXPECT_LE(l.size(), 254u) << line;
            // Each value is written with one trailing space, so spaces count values.
            seen += static_cast<int>(std::count(l.begin(), l.end(), ' '));
            if (seen < count) {
                ++wrapped;
                // The next line's first value plus its space would have pushed this line past 254.
                EXPECT_GT(l.size() + all[line + 1].find(' ') + 1, 254u) << line;
            }
            ++line;
        }
        EXPECT_EQ(seen, count);
    }
    // No lines follow the last block.
    EXPECT_EQ(line, all.size());
    EXPECT_GE(wrapped, 6);
}

TEST_F(IesWriter, KeywordAndTiltLines) {
    struct Case {
        int tiltMode;
        const char* tilt;
        const char* expected;
    } cases[] = {{0, "", "TILT="}, {0, "abc.tlt", "TILT=abc.tlt"}, {1, "x", "TILT=INCLUDE"},
                 {2, "x", "TILT=NONE"}, {5, "x", "TILT=??NOT SET??"}, {-1, "x", "TILT=??NOT SET??"}};
    grid(1, 0.0f, 1, 0.0f);
    for (const Case& c : cases) {
        data_->tiltMode = c.tiltMode;
        std::strcpy(data_->tilt, c.tilt);
        const std::vector<std::string> got = lines(write());
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[1], c.expected) << c.tiltMode;
    }

    // No keyword used: first line, tilt line and the numeric lines only.
    data_->tiltMode = 2;
    // The second numeric line, "1 1 1.0", ends without a trailing space, unlike the value lines.
    EXPECT_EQ(write(), "IESNA:LM-63-2002\r\nTILT=NONE\r\n1 -1 1 1 1 1 2 0 0 0\r\n1 1 1.0\r\n0.0 \r\n0.0 \r\n0.00 \r\n");

    // Any keyword containing TESTDATE is left out; full-width fields are bounded by their arrays.
    setKeyword(*data_, 0, 1, "MYTESTDATE2", "x");
    std::memset(data_->keywords[5].keyword, 'K', 31);
    std::memset(data_->keywords[5].value, 'V', 31);
    data_->keywords[5].used = 1;
    // used = 7 is written like 1, and an empty value gives "[TEST] " with its space.
    setKeyword(*data_, 24, 7, "TEST", "");
    const std::vector<std::string> got = lines(write());
    ASSERT_GE(got.size(), 4u);
    // MYTESTDATE2 is absent, and entry 5 appears after entry 0 is dropped.
    EXPECT_EQ(got[1], "[" + std::string(31, 'K') + "] " + std::string(31, 'V'));
    EXPECT_EQ(got[2], "[TEST] ");
    EXPECT_EQ(got[3], "TILT=NONE");
}

TEST_F(IesWriter, ThirtySevenVerticalAnglesOneHorizontal) {
    grid(37, 5.0f, 1, 0.0f);
    for (float& c : candela_) c = 1.0f;
    const std::vector<std::string> got = lines(write());
    // Seven lines: IESNA, TILT, two header lines, vertical angles, the single horizontal angle and
    // one candela row.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[2], "1 -1 1 37 1 1 2 0 0 0");
    EXPECT_EQ(got[4].substr(0, 14), "0.0 5.0 10.0 1");
    EXPECT_EQ(got[4].substr(got[4].size() - 6), "180.0 ");
    EXPECT_EQ(got[5], "0.0 ");
    std::string ones;
    for (int i = 0; i < 37; ++i) ones += "1.00 ";
    // Candela 1 times multiplier 1 is written with two decimals, angles with one.
    EXPECT_EQ(got[6], ones);
}

TEST_F(IesWriter, RefusesEmptyGridsAndRecordsThatWouldBeReadPastTheirArrays) {
    grid(2, 1.0f, 2, 1.0f);
    struct Case {
        int horizontal, vertical;
    } cases[] = {{501, 2}, {2, 501}, {-1, 2}, {2, -5}, {0, 2}, {2, 0}, {0, 0}};
    for (const Case& c : cases) {
        data_->horizontalCount = c.horizontal;
        data_->verticalCount = c.vertical;
        // Counts above 500, negative or zero give -2, and no file is created.
        EXPECT_EQ(WriteFileIES(data_.get()), -2) << c.horizontal << "x" << c.vertical;
        EXPECT_FALSE(fs::exists(dir_ / "out.ies"));
    }
    data_->horizontalCount = 2;
    data_->verticalCount = 2;
    data_->candela = nullptr;
    EXPECT_EQ(WriteFileIES(data_.get()), -2);
    EXPECT_EQ(WriteFileIES(nullptr), -2);
    EXPECT_FALSE(fs::exists(dir_ / "out.ies"));

    // The largest grid is written in full.
    grid(500, 0.25f, 500, 0.5f);
    const std::string text = write();
    // 500 x 500 is accepted. Spaces: 9 on the first numeric line, 2 on the second, one per angle
    // and one per candela value, 9 + 2 + 500 + 500 + 250000.
    EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 9 + 2 + 500 + 500 + 500 * 500);

    std::strcpy(data_->fileName, (dir_ / "missing" / "x.ies").c_str());
    // A missing directory gives -1.
    EXPECT_EQ(WriteFileIES(data_.get()), -1);
}

}  // namespace
