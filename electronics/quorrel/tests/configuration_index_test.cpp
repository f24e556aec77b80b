/*
 * Checks the sorted table of supported configuration keys, the per-interface-type index built over
 * it, the key builder, the sensor table and the pixel clock codes. BuildConfigurationIndex fills
 * ConfigurationIndex with one entry per type: -1 for a type without keys, otherwise the first
 * table position in the low 16 bits and the last, inclusive, in the high 16. FindConfiguration
 * looks a key up through that index, so each case that looks up builds the index first, in the
 * fixture's SetUp or directly. The last case checks that a library restart builds it too.
 */
#include <gtest/gtest.h>

#include "application.h"
#include "configuration_index.h"
#include "sensor_table.h"

using namespace quorrel;

namespace {

class SupportedCombinations : public ::testing::Test {
protected:
    void SetUp() override { BuildConfigurationIndex(); }
};

TEST_F(SupportedCombinations, TableIsSortedAndIndexedByInterfaceType) {
    ASSERT_GT(kSupportedConfigurationCount, 0);
    for (int i = 1; i < kSupportedConfigurationCount; ++i)
        EXPECT_LE(SupportedConfigurations[i - 1] & 0x1F, SupportedConfigurations[i] & 0x1F) << i;
    int last = -1;
    for (int t = 0; t < kIndexedInterfaceTypes; ++t) {
        if (ConfigurationIndex[t] == -1) continue;
        const int first = ConfigurationIndex[t] & 0xFFFF;
        const int end = static_cast<uint32_t>(ConfigurationIndex[t]) >> 16;
        // The groups follow one another with no gap, and the last ends at the table's last entry.
        EXPECT_EQ(first, last + 1) << t;
        for (int i = first; i <= end; ++i) EXPECT_EQ(static_cast<int>(SupportedConfigurations[i] & 0x1F), t);
        last = end;
    }
    EXPECT_EQ(last, kSupportedConfigurationCount - 1);
}

TEST_F(SupportedCombinations, EveryKeyIsFoundAtItsIndex) {
    // The bounds of each group are inclusive: its first and last keys are found.
    for (int i = 0; i < kSupportedConfigurationCount; ++i) EXPECT_EQ(FindConfiguration(SupportedConfigurations[i]), i);
}

TEST_F(SupportedCombinations, KeysOutsideTheTableAreNeverFound) {
    const uint32_t simulated = MakeConfigurationKey(10, 0, 3, 5, 16);
    ASSERT_GE(FindConfiguration(simulated), 0);
    // Interface types 13-31, and types without keys.
    for (uint32_t t = 13; t < 32; ++t) EXPECT_EQ(FindConfiguration((simulated & ~0x1Fu) | t), -1) << t;
    for (uint32_t t : {0u, 5u, 8u, 12u}) EXPECT_EQ(FindConfiguration((simulated & ~0x1Fu) | t), -1) << t;
    // Bits 28-31 set, whatever the rest.
    for (uint32_t high = 1; high < 16; ++high) EXPECT_EQ(FindConfiguration(simulated | high << 28), -1) << high;
    // A second field of 1 in place of 0 is not in the table.
    EXPECT_EQ(FindConfiguration(MakeConfigurationKey(10, 1, 3, 5, 16)), -1);
}

TEST(ConfigurationKey, FieldsTakeTheirBitsAndAValueTooWideIsNeverFound) {
    EXPECT_EQ(MakeConfigurationKey(10, 0, 3, 5, 16), 10u | 3u << 10 | 5u << 15 | 16u << 20);
    // The fields take bits 0-4, 5-9, 10-14, 15-19 and 20-27; all at their widest give 0x0FFFFFFF.
    EXPECT_EQ(MakeConfigurationKey(31, 31, 31, 31, 255), 0x0FFFFFFFu);
    BuildConfigurationIndex();
    ASSERT_GE(FindConfiguration(MakeConfigurationKey(10, 0, 3, 5, 16)), 0);
    // 272 shares its low eight bits with 16, and 4112 its low twelve.
    for (int sensor : {272, 4112, -16, 256 + 16}) {
        const uint32_t key = MakeConfigurationKey(10, 0, 3, 5, sensor);
        EXPECT_EQ(key >> 28, 0xFu) << sensor;
        EXPECT_EQ(FindConfiguration(key), -1) << sensor;
    }
    // Values of 42, 35 and 37 do not fit a five-bit field, so their keys are never found.
    EXPECT_EQ(FindConfiguration(MakeConfigurationKey(42, 0, 3, 5, 16)), -1);
    EXPECT_EQ(FindConfiguration(MakeConfigurationKey(10, 0, 35, 5, 16)), -1);
    EXPECT_EQ(FindConfiguration(MakeConfigurationKey(10, 0, 3, 37, 16)), -1);
}

TEST(SensorTable, ClassesAndLengthsTheLibraryReliesOn) {
    struct Expected {
        int code, readoutClass;
    };
    const Expected classes[] = {{128, 0}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {17, 3}, {5, 2},  {13, 2},
                                {15, 2},  {18, 2}, {19, 2}, {21, 2}, {16, 1}, {0, 1}, {11, 1}};
    for (const Expected& e : classes) {
        const SensorTableEntry* entry = FindSensorEntry(e.code);
        ASSERT_NE(entry, nullptr) << e.code;
        EXPECT_EQ(ReadoutClass(*entry), e.readoutClass) << e.code;
    }
    for (int i = 0; i < kSensorTableCount; ++i) {
        // The sensor code sits in the low 12 bits of word1; every entry but 128 has a readout
        // class of at least 1.
        const int code = kSensorTable[i].word1 & 0xFFF;
        if (code != 128) {
            EXPECT_GE(ReadoutClass(kSensorTable[i]), 1) << code;
        }
        EXPECT_NE(code, 12);
    }
    // No entry has code 12, yet a lookup of 12 gives the entry of 11.
    EXPECT_EQ(FindSensorEntry(12), FindSensorEntry(11));
    EXPECT_EQ(FindSensorEntry(27), nullptr);
    EXPECT_EQ(FindSensorEntry(-1), nullptr);
    EXPECT_EQ(FindSensorEntry(16 + 4096), nullptr);

    const SensorTableEntry& simulated = *FindSensorEntry(16);
    // Sensor 16 allows 256 and 2048 pixels but not 1024 or 300.
    EXPECT_TRUE(IsPixelCountAllowed(simulated, 256));
    EXPECT_TRUE(IsPixelCountAllowed(simulated, 2048));
    EXPECT_FALSE(IsPixelCountAllowed(simulated, 1024));
    EXPECT_FALSE(IsPixelCountAllowed(simulated, 300));
    EXPECT_TRUE(FindSensorEntry(128)->word2 & kAnyPixelCount);
}

}  // namespace

namespace {

TEST(ConfigurationKey, PixelClockCodes) {
    // Clocks with no code of their own, such as 3000 and 0, give 0.
    const std::pair<int, int> codes[] = {{1000, 1}, {2000, 2}, {4000, 3}, {100, 4}, {8000, 5}, {0, 0}, {3000, 0}};
    for (auto [kHz, code] : codes) EXPECT_EQ(PixelClockCode(kHz), code) << kHz;
}

}  // namespace

namespace {

TEST(ConfigurationKey, StartUpBuildsTheIndex) {
    // Every entry is first set to 0x7777, so only a rebuild on restart can make entry 0 read -1.
    for (int32_t& entry : ConfigurationIndex) entry = 0x7777;
    ASSERT_TRUE(quorrel::RestartForTesting(quorrel::SystemEnvironment()));
    EXPECT_EQ(ConfigurationIndex[0], -1);
    EXPECT_GE(FindConfiguration(MakeConfigurationKey(10, 0, 3, 5, 16)), 0);
}

}  // namespace
