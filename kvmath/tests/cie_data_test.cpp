/*
 * Tests GetCIEData, which copies the spectral table chosen by an integer code into a caller buffer
 * and reports its wavelength range as start, end and step, along with the raw sample-colour and
 * daylight tables. Unknown codes return -1 and leave both the buffer and the range untouched.
 * WLNumPts turns a reported range into a point count.
 */
#include "kvmath/cie_data.h"

#include "colorimetry/cie_tables.h"
#include "exports.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Sample {
    int code;
    float wavelength;
    float value;
    float tolerance;
};

// Rounds (nm - start) / step to the nearest index: 400 nm in the 320 to 770 nm, 5 nm table is
// index 16.
float at(const std::vector<float>& values, const typ_wlinfo& range, float nm) {
    const int i = static_cast<int>((nm - range.start) / range.step + 0.5f);
    return values[static_cast<size_t>(i)];
}

// A tolerance of 0 demands the exact stored value. Codes 6 and 9 are 100 at 560 nm, and code 10 is
// 1 at 555 nm.
TEST(CieData, TablesHoldThePublishedSamplePoints) {
    const Sample samples[] = {
        {0, 555, 0.5120501f, 0},  {1, 555, 1.0f, 0},        {2, 555, 0.00575f, 1e-8f}, {0, 360, 0.0001299f, 0},
        {3, 555, 0.616053f, 0},   {4, 555, 0.99911f, 0},    {6, 300, 0.930483f, 0},    {6, 830, 261.602f, 0},
        {6, 560, 100.0f, 0},      {7, 400, 41.3f, 0},       {8, 400, 63.3f, 0},        {9, 300, 0.0341f, 0},
        {9, 830, 60.3125f, 0},    {9, 560, 100.0f, 0},      {10, 555, 1.0f, 0},        {5, 600, 0.0f, 0},
    };
    for (const auto& s : samples) {
        std::vector<float> values(CIE_TABLE_MAX_POINTS, -1.0f);
        typ_wlinfo range{};
        ASSERT_EQ(GetCIEData(s.code, values.data(), &range), 1);
        EXPECT_NEAR(at(values, range, s.wavelength), s.value, s.tolerance) << s.code << " @ " << s.wavelength;
    }
}

// The count is (end - start) / step + 1, so (770 - 320) / 5 + 1 = 91. The buffer has one slot
// beyond the largest table, and the -7 sentinel there catches any write past the count. Code 10
// must fill every slot with 1.
TEST(CieData, RangesAndCounts) {
    struct {
        int code;
        typ_wlinfo range;
        int count;
    } cases[] = {{0, {360, 830, 1}, 471}, {5, {360, 830, 1}, 471}, {6, {300, 830, 1}, 531},
                 {7, {320, 770, 5}, 91},  {8, {320, 770, 5}, 91},  {9, {300, 830, 1}, 531},
                 {10, {300, 830, 1}, 531}};
    for (const auto& c : cases) {
        std::vector<float> values(CIE_TABLE_MAX_POINTS + 1, -7.0f);
        typ_wlinfo range{};
        ASSERT_EQ(GetCIEData(c.code, values.data(), &range), 1);
        EXPECT_EQ(range.start, c.range.start);
        EXPECT_EQ(range.end, c.range.end);
        EXPECT_EQ(range.step, c.range.step);
        EXPECT_EQ(WLNumPts(&range), c.count);
        EXPECT_NE(values[static_cast<size_t>(c.count - 1)], -7.0f);
        EXPECT_EQ(values[static_cast<size_t>(c.count)], -7.0f) << "wrote past the table of code " << c.code;
    }
    std::vector<float> ones(CIE_TABLE_MAX_POINTS);
    typ_wlinfo range{};
    ASSERT_EQ(GetCIEData(10, ones.data(), &range), 1);
    for (float v : ones) EXPECT_EQ(v, 1.0f);
}

// The preset range {1, 2, 3} must survive, showing that the range is written only on success.
TEST(CieData, UnknownCodesWriteNothing) {
    for (int code : {-1, 11, 1000}) {
        float values[2] = {-3.0f, -3.0f};
        typ_wlinfo range{1, 2, 3};
        EXPECT_EQ(GetCIEData(code, values, &range), -1);
        EXPECT_EQ(values[0], -3.0f);
        EXPECT_EQ(range.start, 1.0f);
    }
}

// kTm30Samples is indexed from 380 nm in 1 nm steps, and kDaylightComponents from 300 nm in 5 nm
// steps, so 560 nm is index 52.
TEST(CieData, SampleTablesAreThePublishedSets) {
    using namespace kvmath::cie;
    // TCS01 at 360 nm and the TM-30-15 CES01 check values at 380/450/550/650/780 nm
    EXPECT_EQ(kTestColourSamples[0][0], 0.116f);
    const float ces01[] = {0.6195f, 0.6301f, 0.5103f, 0.8657f, 0.9151f};
    const int nm[] = {380, 450, 550, 650, 780};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(kTm30Samples[0][nm[k] - 380], ces01[k], 6e-5f) << nm[k];
    EXPECT_EQ(kDaylightComponents[0][(560 - 300) / 5], 100.0f);  // S0 is 100 at 560 nm
}

TEST(CieData, Exported) { ExpectKvMathExports({"GetCIEData"}); }

}  // namespace
