/*
 * Tests the item splitter, the decimal reader and DREcontrol, which keeps one stored settings text
 * and answers queries against it. Mode 0 stores text, and mode 1 takes "key=default" and returns
 * the stored value of that key or the default. A text holding "version?" returns 1.0 in the modes
 * tried. The store outlives each call and each test, so every query test stores its own text
 * first.
 */
#include "kvmath/dre_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "numerics/settings_items.h"

namespace {

// Collects every item the splitter hands over, in order; the callback returns true for each one.
std::vector<std::string> Items(std::string_view text) {
    std::vector<std::string> out;
    kvmath::ForEachSettingsItem(text, [&](std::string_view item) {
        out.emplace_back(item);
        return true;
    });
    return out;
}

// Commas, blanks, tabs, CR and LF end an item. A comma right after another separator or at the
// start yields an empty item, but a trailing comma does not. Parentheses and double quotes keep
// separators inside one item until closed, or to the end of the text when never closed.
TEST(SettingsItems, SeparatorsQuotesAndParentheses) {
    using V = std::vector<std::string>;
    struct {
        const char* text;
        V items;
    } cases[] = {
        {"", {}},
        {"  \t\r\n", {}},
        {"a=1,b=2 c=3", {"a=1", "b=2", "c=3"}},
        {"a=1,\tb=2\r\n", {"a=1", "b=2"}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a ,b", {"a", "", "b"}},  // the blank ends the item, the comma is then an empty one
        {"a,", {"a"}},
        {"k = 5", {"k", "=", "5"}},
        {"k=(1, 2) n=\"x, y\"", {"k=(1, 2)", "n=\"x, y\""}},
        {"k=\"(\" m=1", {"k=\"(\"", "m=1"}},       // no depth inside quotes
        {"k=a) m=1", {"k=a)", "m=1"}},             // unmatched ')' ignored
        {"k=((a)b, c) d", {"k=((a)b, c)", "d"}},
        {"k=(open, m=1", {"k=(open, m=1"}},        // open parenthesis runs to the end
        {"k=\"open, m=1", {"k=\"open, m=1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Items(c.text), c.items) << c.text;
}

// Reads the longest decimal prefix after leading blanks: "2E-1;" gives 0.2 and "1,5" gives 1. An
// exponent without digits is dropped, hex, inf and nan read as 0, and out-of-range exponents give
// plus or minus HUGE_VAL, or 0 for tiny values.
TEST(SettingsItems, DecimalPrefixToReal) {
    struct {
        const char* text;
        double value;
    } cases[] = {
        {"12.5", 12.5},   {"  -3e2x", -300.0}, {"+.5", 0.5},     {"7.", 7.0},     {"1e", 1.0},
        {"1e+", 1.0},     {"2E-1;", 0.2},      {"", 0.0},        {".", 0.0},      {"-", 0.0},
        {"abc", 0.0},     {"(5)", 0.0},        {"\"5\"", 0.0},   {"0x10", 0.0},   {"inf", 0.0},
        {"nan", 0.0},     {"1,5", 1.0},        {"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL}, {"1e-999", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(kvmath::SettingsTextToReal(c.text), c.value) << c.text;
}

// A found key returns its value read as a decimal, an absent key returns the default, and a query
// with no default yields 0. Keys match without regard to case and must end at the stored '=', and
// the first duplicate wins. A bare number n selects the n-th item, counting from 1 and counting
// empty items; 0, or a number past the end, returns the default.
TEST(DREcontrol, QueriesAgainstTheStoredText) {
    struct {
        const char* stored;
        const char* query;
        double value;
    } cases[] = {
        {"", "DREC.naverage=4", 4.0},
        {"", "DREC.naverage", 0.0},
        {"", "DREC.naverage=", 0.0},
        {"DREC.naverage=8", "dreC.NAVERAGE=4", 8.0},
        {"DREC.naverage=8", "DREC.maxseconds=1200", 1200.0},
        {"DREC.naverage = 8", "DREC.naverage=4", 4.0},  // blanks around '=' split the item
        {"DREC.naverage=", "DREC.naverage=4", 0.0},     // found but empty: not the default
        {"DREC.naverage=,x=1", "DREC.naverage=4", 0.0},
        {"DREC.naverage==6", "DREC.naverage=4", 6.0},
        {"DREC.naverageX=6", "DREC.naverage=4", 4.0},  // the key ends at its '='
        {"a=(1,2) b=3", "a=9", 0.0},
        {"a=(1,2) b=3", "b=9", 3.0},
        {"a=\"1 2\",b=3", "b=9", 3.0},
        {"k=1 k=2", "k=0", 1.0},
        {"slcf00=40 slcf01=2.9", "slcf01=0", 2.9},
        {"1.5 2.5 3.5", "2", 2.5},
        {"1.5 2.5 3.5", "0", 0.0},
        {"1.5 2.5 3.5", "0=7", 7.0},
        {"1.5 2.5 3.5", "4=7", 7.0},
        {"1.5,,3.5", "2=7", 0.0},     // empty items count
        {"x=5 2", "1=7", 0.0},        // a key=value item read whole converts to 0.0
        {"DREC.control=3", "version?", 1.0},
        {"k=(open, m=1", "m=4", 4.0},  // swallowed by the open parenthesis
    };
    for (const auto& c : cases) {
        // Mode 0 replaces the stored text before each query.
        DREcontrol(0, c.stored);
        EXPECT_EQ(DREcontrol(1, c.query), c.value) << c.stored << " ? " << c.query;
    }
}

TEST(DREcontrol, StoresModesAndVersion) {
    // Mode 0 returns 0 after storing, here with the three-argument call.
    EXPECT_EQ(DREcontrol(0, "DREC.minscans=5", 0), 0.0);  // the sensor interface's three-argument call
    EXPECT_EQ(DREcontrol(1, "DREC.minscans=3", 0), 5.0);
    // A text holding version? returns 1 and is not stored, so the next query still sees 5.
    EXPECT_EQ(DREcontrol(0, "DREC.minscans=9 version?"), 1.0);  // not stored
    EXPECT_EQ(DREcontrol(1, "DREC.minscans=3"), 5.0);
    // Modes 2 and -1 return 0 and leave the store as it was.
    EXPECT_EQ(DREcontrol(2, "DREC.minscans=3"), 0.0);
    EXPECT_EQ(DREcontrol(-1, "DREC.minscans=9"), 0.0);
    EXPECT_EQ(DREcontrol(1, "DREC.minscans=3"), 5.0);  // other modes store nothing
    EXPECT_EQ(DREcontrol(7, "please version? now"), 1.0);
    // A null text returns 0 in modes 0 and 1 and does not clear the store, as the last query
    // shows.
    EXPECT_EQ(DREcontrol(0, nullptr), 0.0);
    EXPECT_EQ(DREcontrol(1, nullptr), 0.0);
    EXPECT_EQ(DREcontrol(1, "DREC.minscans=3"), 5.0);
}

TEST(DREcontrol, KeepsTheFirst1023CharactersOfALongStore) {
    std::string text(1015, ' ');
    // Characters 0 to 1022 are kept: "a=1" fills 1015 to 1017, "b=" starts at 1019, and only the
    // digits 2 and 3 at 1021 and 1022 survive, so b reads 23.
    text += "a=1 b=23456789";  // b's value crosses character 1023
    text += std::string(3000, 'x');
    DREcontrol(0, text.c_str());
    EXPECT_EQ(DREcontrol(1, "a=0"), 1.0);
    EXPECT_EQ(DREcontrol(1, "b=0"), 23.0);

    // Long keys and values have no length limit of their own.
    const std::string key(400, 'k');
    // A 1 followed by 300 zeros, read as 1e300.
    const std::string value = "1" + std::string(300, '0');
    DREcontrol(0, (key + "=" + value).c_str());
    EXPECT_EQ(DREcontrol(1, (key + "=2").c_str()), 1e300);
    EXPECT_EQ(DREcontrol(1, (key + "k=" + value).c_str()), 1e300);  // absent: the long default
}

}  // namespace
