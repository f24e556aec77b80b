/*
 * Checks the INI readers GetPrivateProfileInt and GetPrivateProfileString against one file that is
 * written fresh for each test in its own temporary folder. The sample mixes CRLF and LF endings,
 * padded and repeated keys, a commented key, non-numeric and above-16-bit values, and a section
 * name that appears twice. Each expectation pins down which section and key match first and how
 * the value becomes the result. Lookups in a missing, empty-named or non-regular file fall back to
 * the caller's default.
 */
#include "platform/win/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/profile_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/sensor.ini";
        // Binary mode keeps the \r\n endings as written, so the reader itself must drop the \r
        // before trimming the value.
        std::ofstream(path_, std::ios::binary) << "; comment\r\n"
                                                  "[General]\r\n"
                                                  "  Version =  2000  \r\n"
                                                  "version=1\r\n"
                                                  ";Tech=9\r\n"
                                                  "Tech=7abc\r\n"
                                                  "Word=abc\r\n"
                                                  "Big=66536\r\n"
                                                  "Text= a b \n"
                                                  "[Other]\n"
                                                  "Version=3\n"
                                                  "[GENERAL]\n"
                                                  "Later=1\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_, path_;
};

TEST_F(Profile, IntegersAreLeadingDigitsOfTheFirstMatch) {
    const char* p = path_.c_str();
    EXPECT_EQ(win::GetPrivateProfileInt("GENERAL", "VERSION", 0, p), 2000u);
    // "Tech=7abc" is the match because the ";Tech=9" line above it is a comment, and parsing stops
    // at the first non-digit, giving 7.
    EXPECT_EQ(win::GetPrivateProfileInt("general", "tech", 0, p), 7u);
    // A value with no leading digits yields 0, not the default 5; the default applies only when
    // the key is absent.
    EXPECT_EQ(win::GetPrivateProfileInt("General", "Word", 5, p), 0u);
    // 66536 comes back whole, so the result is not cut to 16 bits.
    EXPECT_EQ(win::GetPrivateProfileInt("General", "Big", 0, p), 66536u);
    EXPECT_EQ(win::GetPrivateProfileInt("Other", "Version", 0, p), 3u);
    // A missing key, a key only in a later section of the same name, a
    // missing section or file: the default.
    EXPECT_EQ(win::GetPrivateProfileInt("General", "Missing", 65535, p), 65535u);
    // Later=1 sits under [GENERAL], the second section matching "General", so only the first such
    // section is searched.
    EXPECT_EQ(win::GetPrivateProfileInt("General", "Later", 4, p), 4u);
    EXPECT_EQ(win::GetPrivateProfileInt("None", "Version", 9, p), 9u);
    EXPECT_EQ(win::GetPrivateProfileInt("General", "Version", 8, (dir_ + "/none.ini").c_str()), 8u);
    EXPECT_EQ(win::GetPrivateProfileInt("General", "Version", 8, ""), 8u);
}

TEST_F(Profile, TextsAreTrimmedCutAndTerminated) {
    char out[8];
    // " a b " loses its outer spaces but keeps the inner one, and the return is the copied length
    // without the terminator.
    EXPECT_EQ(win::GetPrivateProfileString("General", "Text", "ERR", out, sizeof out, path_.c_str()), 3u);
    EXPECT_STREQ(out, "a b");
    EXPECT_EQ(win::GetPrivateProfileString("General", "Nothing", "ERR", out, sizeof out, path_.c_str()), 3u);
    EXPECT_STREQ(out, "ERR");
    // With a 4-byte buffer at most 3 characters fit before the terminator, so "a long default"
    // becomes "a l" and 3 is returned.
    EXPECT_EQ(win::GetPrivateProfileString("General", "Nothing", "a long default", out, 4, path_.c_str()), 3u);
    EXPECT_STREQ(out, "a l");
}

TEST_F(Profile, BackslashesSeparateFolders) {
    std::string windowsStyle = path_;
    for (char& c : windowsStyle)
        if (c == '/') c = '\\';
    EXPECT_EQ(win::GetPrivateProfileInt("General", "Version", 0, windowsStyle.c_str()), 2000u);
}

}  // namespace

namespace {

TEST(ProfileFiles, OnlyRegularFilesAreRead) {
    EXPECT_EQ(win::GetPrivateProfileInt("General", "Version", 7, "/dev/zero"), 7u);
    EXPECT_EQ(win::GetPrivateProfileInt("General", "Version", 7, "/tmp"), 7u);
    char out[8];
    EXPECT_EQ(win::GetPrivateProfileString("General", "Version", "ERR", out, sizeof out, "/dev/zero"), 3u);
    EXPECT_STREQ(out, "ERR");
}

}  // namespace
