/*
 * Tests NumericLocaleGuard. Under a comma-decimal LC_NUMERIC it switches only the calling thread
 * to point-decimal formatting and parsing, and the guard's end restores the comma. Under a point
 * locale it does nothing and reports that nothing was switched.
 */
#include "platform/win/locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// A comma-decimal locale, when the machine has one.
const char* commaLocale() {
    // The first name setlocale accepts is left set as the process locale, so the test resets to
    // "C" at its end.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_NUMERIC, name)) return name;
    }
    return nullptr;
}

TEST(NumericLocaleGuard, GivesPointUnderCommaLocaleOnlyInItsThread) {
    if (!commaLocale()) GTEST_SKIP() << "no comma-decimal locale installed";
    ASSERT_EQ(win::DecimalPoint(), ',');
    {
        win::NumericLocaleGuard guard;
        EXPECT_TRUE(guard.switched());
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", 1.5);
        EXPECT_STREQ(buf, "1.50");
        // Parsing uses the point as well as formatting.
        EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
        // Other threads keep the process locale.
        char other = 0;
        std::thread([&] { other = win::DecimalPoint(); }).join();
        EXPECT_EQ(other, ',');
    }
    EXPECT_EQ(win::DecimalPoint(), ',');
    // Later tests must not inherit the comma locale.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(NumericLocaleGuard, DoesNothingUnderPointLocale) {
    std::setlocale(LC_NUMERIC, "C");
    win::NumericLocaleGuard guard;
    EXPECT_FALSE(guard.switched());
    EXPECT_EQ(win::DecimalPoint(), '.');
}

}  // namespace
