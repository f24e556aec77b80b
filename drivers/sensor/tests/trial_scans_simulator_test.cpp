// The automatic integration time and a dynamic-range-extension scan on
// Quorrel's simulated electronics: the wrappers pass every call on to the real
// Quorrel, with the open's interface type 6 as 10.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "dynamic_range.h"
#include "fake_quorrel.h"
#include "kvmath/dre_settings.h"
#include "platform/win/time_source.h"
#include "sensor/kvusb2_sensor.h"
#include "sensor_state.h"

namespace {

class TrialScansSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::ResetSensorState();
        sensor::ResetDynamicRange();
        char folder[] = "/tmp/sensor_trial_sim_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root_ = folder;
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        KvDACQInitSettings();
        ASSERT_EQ(KvDACQOpenComm(0), 1);
        ASSERT_NE(KvDACQSetIntegrationTime(100.0f), 0.0f);
        KvDACQGetInternalSettings(0, nullptr);
    }
    void TearDown() override {
        KvDACQCloseComm();
        sensor::ResetDynamicRange();
        DREcontrol(0, "", 0);
        fake::ResetSensorState();
        std::filesystem::remove_all(root_);
    }

    std::string root_;
    win::FastTimeSource clock{20};  // the simulator's exposures, shortened
    fake::Wrappers quorrel{true};
};

TEST_F(TrialScansSimulatorTest, VariantFourFindsATimeAndRestoresTheAverages) {
    ASSERT_EQ(KvDACQSetAverages(3), 3);
    float t = 0;
    // Without a dark pass: the simulator's shutter line does not darken its ramp.
    ASSERT_EQ(KvDACQAutoIntegrationTime4(30.0f, 40000, 0, 0, 0, 5000, nullptr, &t), 1);
    const KvDACQUnitSettings& u = sensor::Active();
    ASSERT_GT(u.spectrumStats.maximum, 0.0f);
    EXPECT_FLOAT_EQ(t, std::max(static_cast<float>(u.minIntegrationTimeMs), 40000 * 30.0f / u.spectrumStats.maximum));
    EXPECT_GT(t, 30.0f);
    EXPECT_EQ(u.averages, 3);
    EXPECT_NEAR(u.integrationTimeMs, 30.0, 0.5);  // the trial time stays on the unit
}

TEST_F(TrialScansSimulatorTest, ADynamicRangeScanMergesItsSteps) {
    std::filesystem::create_directories(root_ + "/DRELOG");
    ASSERT_EQ(KvDACQDynamicRangeExtensionScanFileLog(0, (root_ + "/sim.txt").c_str()), 1);
    // Light only: with a dark pass the simulator's light would cancel.
    DREcontrol(0, "DREC.bgsubtract=0 DREC.naverage=1", 0);
    const int n = KvDACQGetArrayActiveLength();
    ASSERT_GT(n, 0);
    ASSERT_LE(n, DRE_MERGE_PIXELS);
    std::vector<float> spectrum(static_cast<size_t>(n), -1.0f);
    float stepTimes[128] = {};
    float reals[5] = {};
    int ints[2] = {};
    const int status = KvDACQDynamicRangeExtensionScan(1, 0.0f, 1000.0f, 3000.0f, 30000.0f, 20, 0, 0, 0, 0, 0, 0,
                                                       nullptr, &ints[0], stepTimes, reals, spectrum.data(), &ints[1],
                                                       &reals[1], &reals[2], &reals[3], &reals[4]);
    EXPECT_EQ(status, DRE_MERGED);
    EXPECT_GT(sensor::FirstGoodScanTimeMs(), 0.0f);
    EXPECT_GT(stepTimes[0], 0.0f);
    EXPECT_GT(stepTimes[1], 0.0f);
    EXPECT_GT(*std::max_element(spectrum.begin(), spectrum.end()), 1000.0f);
    EXPECT_TRUE(std::filesystem::exists(root_ + "/DRELOG/simDRE0.csv"));
    EXPECT_TRUE(std::filesystem::exists(root_ + "/DRELOG/simlog.txt"));
    EXPECT_EQ(sensor::Active().integrationTimeMs, sensor::FirstGoodScanTimeMs());
}

}  // namespace
