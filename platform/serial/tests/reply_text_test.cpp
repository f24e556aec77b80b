/*
 * Tests how instrument replies yield their leading number and how commands are formatted.
 * LeadingInteger and LeadingDecimal skip spaces, CR and LF, accept a sign and read only as far as
 * the number goes. An integer past int range gives no integer while the decimal still parses.
 * "inf", "nan" and hex get no special reading, so "0x1F" yields 0.
 */
#include "platform/serial/reply_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

TEST(ReplyText, LeadingNumbers) {
    struct Case {
        const char* text;
        std::optional<int> integer;
        std::optional<double> decimal;
    };
    const Case cases[] = {
        {"5\r\n", 5, 5.0},
        {"-1234\r\n", -1234, -1234.0},
        {"  +42 V", 42, 42.0},
        {"\r\n-850\r", -850, -850.0},
        {"12.75nm", 12, 12.75},
        {".5", std::nullopt, 0.5},
        {"1e3", 1, 1000.0},
        {"Ok\r\n", std::nullopt, std::nullopt},
        {"-\r\n", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"0x1F", 0, 0.0},
        {"99999999999", std::nullopt, 99999999999.0},
        {"-2147483648", -2147483648LL, -2147483648.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serial::LeadingInteger(c.text), c.integer) << c.text;
        EXPECT_EQ(serial::LeadingDecimal(c.text), c.decimal) << c.text;
    }
    EXPECT_EQ(serial::LeadingInteger(nullptr), std::nullopt);
}

TEST(ReplyText, CommandsUseThePointWhateverTheLocale) {
    const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Under a German LC_NUMERIC the %f conversion must still use a point; the locale goes back to
    // "C" only if it was actually set.
    EXPECT_EQ(serial::FormatCommand("@MV%f\r", 550.0f), "@MV550.000000\r");
    EXPECT_EQ(serial::FormatCommand("RNG %d\r", 5), "RNG 5\r");
    if (german) std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
