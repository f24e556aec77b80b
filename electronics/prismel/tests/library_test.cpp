/*
 * Exercises the library's free helpers and its string pool: time-zone text and local-time
 * conversion, near-integer checks, directory creation, a per-thread numeric-locale switch, and
 * CTextPool offsets and growth. Several tests change process-wide state, TZ through setenv and
 * tzset and LC_NUMERIC through UseCommaLocale. The tests that switch to the comma locale set
 * LC_NUMERIC back to "C" at the end, so later tests start from a point decimal.
 */
#include "prismel/library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win/locale.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

TEST(Library, Version) { EXPECT_EQ(GetLibraryVersion(), 0x01080200u); }

TEST(Library, FormatTimeZone) {
    struct Case {
        int secondsWest;
        const char* text;
    };
    // The argument counts seconds west of Greenwich, so a negative value is east and prints with a
    // plus. For example, -19800 is 5.5 hours east, giving "GMT +05:30", and 18000 is 5 hours west,
    // giving "GMT -05:00".
    const Case cases[] = {{-3600, "GMT +01:00"}, {18000, "GMT -05:00"}, {-19800, "GMT +05:30"},
                          {0, "GMT +00:00"},     {12600, "GMT -03:30"}, {-45900, "GMT +12:45"}};
    for (const auto& c : cases) EXPECT_STREQ(FormatTimeZone(c.secondsWest), c.text) << c.secondsWest;

    ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    // tzset makes the new TZ take effect before FormatTimeZone(-1) reads the offset from that
    // zone.
    tzset();
    EXPECT_STREQ(FormatTimeZone(-1), "GMT -05:00");  // standard offset, not the summer one
}

TEST(Library, TimeZoneUnderCommaLocale) {
    if (!UseCommaLocale()) GTEST_SKIP() << "no comma-decimal locale installed";
    // Under the comma locale the text must come out the same as under the C locale.
    EXPECT_STREQ(FormatTimeZone(-19800), "GMT +05:30");
    std::setlocale(LC_NUMERIC, "C");
}

TEST(Library, MakeTimeTakesTheZonesDaylightFlag) {
    EXPECT_EQ(MakeTime(nullptr), -1);
    // A zone without daylight saving: plain local time.
    ::setenv("TZ", "UTC0", 1);
    tzset();
    const PrismelDateTime winter{30, 15, 12, 15, 1, 2024};  // 2024-01-15 12:15:30
    // 2024-01-01 00:00 UTC is 1704067200. Adding 14 days (1209600) and 12:15:30 (44130) gives
    // 1705320930, and UTC0 adds no offset.
    EXPECT_EQ(MakeTime(&winter), 1705320930);
    // A zone with daylight saving: the flag is set for every date, so a winter
    // date is taken as summer time, one hour earlier in UTC than standard time.
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // As a worked case, 12:15:30 in CET standard time is 11:15:30 UTC (minus 3600), and taking it
    // as summer time subtracts the second 3600.
    EXPECT_EQ(MakeTime(&winter), 1705320930 - 3600 - 3600);
    const PrismelDateTime summer{0, 0, 12, 15, 7, 2024};
    // 1721044800 is 2024-07-15 12:00 UTC. CEST is two hours east, so local noon is 10:00 UTC.
    EXPECT_EQ(MakeTime(&summer), 1721044800 - 7200);
}

TEST(Library, IsNearlyIntegral) {
    struct Case {
        double value, tolerance;
        bool expected;
        double whole;
    };
    // The last field is what IsNearlyIntegral stores through its pointer: the value with its
    // fraction cut toward zero, even when the answer is false. So 2.9996 gives 2.0 and -3.5 gives
    // -3.0, while tolerances of 1.0 and -1.5 are refused.
    const Case cases[] = {
        {3.0004, 0.001, true, 3.0},   {3.5, 0.001, false, 3.0},   {2.9996, 0.001, true, 2.0},
        {3.0, 1.0, false, 0.0},       {3.0, -1.5, false, 0.0},    {4.0, 0.0, true, 4.0},
        {-2.9996, 0.001, true, -2.0}, {-3.5, 0.001, false, -3.0}, {-3.0004, 0.001, true, -3.0},
        {428.57142857, 0.001, false, 428.0}, {600.0, 0.001, true, 600.0},
    };
    for (const auto& c : cases) {
        double whole = 0.0;
        EXPECT_EQ(IsNearlyIntegral(c.value, c.tolerance, &whole), c.expected) << c.value << " " << c.tolerance;
        // The whole part is compared only for tolerances smaller than 1 in size; for the refused
        // tolerances the test makes no claim about what is stored.
        if (std::fabs(c.tolerance) < 1.0) {
            EXPECT_EQ(whole, c.whole) << c.value;
        }
    }
    // A null pointer for the whole part is accepted, and NaN gives false.
    EXPECT_TRUE(IsNearlyIntegral(7.0, 0.01, nullptr));
    EXPECT_FALSE(IsNearlyIntegral(std::nan(""), 0.01, nullptr));
}

TEST_F(PrismelUserFolders, CreateDirectoryTree) {
    EXPECT_FALSE(CreateDirectoryTree(nullptr));
    const std::string a = root_ + "/a/b/c";
    // A trailing separator is accepted, and each missing level of a/b/c is created in one call.
    EXPECT_TRUE(CreateDirectoryTree((a + "/").c_str()));
    EXPECT_TRUE(fs::is_directory(a));
    EXPECT_TRUE(CreateDirectoryTree(a.c_str()));  // exists already
    // Backslashes count as separators too, so this path makes root_/x/y.
    const std::string windows = root_ + "\\x\\y\\";
    EXPECT_TRUE(CreateDirectoryTree(windows.c_str()));
    EXPECT_TRUE(fs::is_directory(root_ + "/x/y"));
    // A file in the way cannot become a directory.
    std::FILE* f = std::fopen((root_ + "/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The plain file blocks root_/file/sub, so the call fails rather than replacing it.
    EXPECT_FALSE(CreateDirectoryTree((root_ + "/file/sub").c_str()));
}

TEST(Library, NumericLocalePairGivesPointForTheThread) {
    std::setlocale(LC_NUMERIC, "C");
    // When the decimal point is already '.', BeginNumericLocale changes nothing and returns null,
    // and EndNumericLocale accepts that null as the end of a pair that did nothing.
    EXPECT_EQ(BeginNumericLocale(), nullptr);
    EndNumericLocale(nullptr);
    if (!UseCommaLocale()) GTEST_SKIP() << "no comma-decimal locale installed";
    // Under the comma locale it returns the name of the locale it left, here a de_DE one, and
    // gives this thread a point decimal, so sscanf reads "1.25" as 1.25.
    char* saved = BeginNumericLocale();
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(std::string(saved).find("de_DE"), std::string::npos);
    double parsed = 0;
    std::sscanf("1.25", "%lf", &parsed);
    EXPECT_EQ(parsed, 1.25);
    char other = 0;
    // Another thread still sees the comma, which shows the switch applies to one thread, not the
    // whole process.
    std::thread([&] { other = win::DecimalPoint(); }).join();
    EXPECT_EQ(other, ',');
    // Nested pairs restore in order.
    char* inner = BeginNumericLocale();
    EXPECT_EQ(inner, nullptr);  // already "."
    EndNumericLocale(inner);
    EXPECT_EQ(win::DecimalPoint(), '.');
    // Ending the outer pair brings back the comma the thread had before.
    EndNumericLocale(saved);
    EXPECT_EQ(win::DecimalPoint(), ',');
    std::setlocale(LC_NUMERIC, "C");
}

TEST(TextPool, OffsetsAndGrowth) {
    const bool comma = UseCommaLocale();  // the pool's offsets do not depend on it
    // CTextPool(16) grows in steps of 16 bytes. Offset 0 is the answer for a null string, so real
    // strings start at 1.
    CTextPool pool(16);
    EXPECT_EQ(pool.growBy, 16);
    EXPECT_EQ(pool.String(0), nullptr);
    EXPECT_EQ(pool.AddString(nullptr), 0);
    EXPECT_EQ(pool.AddString("abc"), 1);
    // Each string takes its length plus a terminator: "abc" uses offsets 1 to 4, so "de" starts at
    // 5 and fills 5 to 7, leaving used at 8.
    EXPECT_EQ(pool.AddString("de"), 5);
    EXPECT_EQ(pool.used, 8);
    EXPECT_EQ(pool.capacity, 16);
    EXPECT_STREQ(pool.String(1), "abc");
    EXPECT_STREQ(pool.String(5), "de");
    // Offset 16 lies past the used bytes and gives null.
    EXPECT_EQ(pool.String(16), nullptr);
    // A string longer than one step grows by the steps it needs, keeping the rest.
    const std::string longText(40, 'x');
    const int at = pool.AddString(longText.c_str());
    EXPECT_EQ(at, 8);
    EXPECT_EQ(pool.capacity, 16 + 48);  // 33 more bytes needed: 33 / 16 + 1 = 3 steps
    EXPECT_EQ(pool.String(at), longText);
    EXPECT_STREQ(pool.String(1), "abc");
    // The 40 characters and their terminator fill offsets 8 to 48, so the empty string lands at
    // 49.
    EXPECT_EQ(pool.AddString(""), 49);

    // Free reports whether there was a buffer to release. After it, the pool starts again at
    // offset 1.
    EXPECT_TRUE(pool.Free());
    EXPECT_FALSE(pool.Free());
    EXPECT_EQ(pool.AddString("z"), 1);
    // Init sets the step back to 512 and holds no buffer until the first AddString allocates one
    // step.
    pool.Init();
    EXPECT_EQ(pool.growBy, 512);
    EXPECT_EQ(pool.capacity, 0);
    EXPECT_EQ(pool.AddString("q"), 1);
    EXPECT_EQ(pool.capacity, 512);

    // A step of zero or below falls back to 512.
    EXPECT_EQ(CTextPool(0).growBy, 512);
    EXPECT_EQ(CTextPool(-3).growBy, 512);
    if (comma) std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
