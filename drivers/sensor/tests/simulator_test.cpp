// A unit on Quorrel's simulated electronics: the wrappers pass every call on to
// the real Quorrel, with the open's interface type 6 as 10.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/win/time.h"
#include "platform/win/time_source.h"
#include "quorrel/quorrel_lifecycle.h"
#include "sensor/kvusb2_sensor.h"
#include "sensor_state.h"
#include "fake_quorrel.h"

using fake::Wrappers;

namespace {

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        sensor::ResetStateForTesting();
        char folder[] = "/tmp/sensor_sim_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root_ = folder;
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    }
    void TearDown() override {
        for (int unit = 0; unit < KVDACQ_UNITS; ++unit) {
            KvDACQSetActiveUnit(unit);
            KvDACQCloseComm();
        }
        sensor::ResetStateForTesting();
        std::filesystem::remove_all(root_);
    }

    std::string root_;
    win::FastTimeSource clock{20};  // the opening's pauses and the simulator's waits, shortened
    fake::Wrappers quorrel{true};
};

TEST_F(SimulatorTest, AUnitGoesOnLineAndOffLine) {
    KvDACQInitSettings();
    KvDACQSetDeviceID(2);
    ASSERT_EQ(KvDACQOpenComm(0), 1);
    EXPECT_EQ(KvDACQOnLine(), 1);
    EXPECT_NE(sensor::Active().rawData, nullptr);
    EXPECT_EQ(sensor::Active().configuration.interfaceType, 10);
    const int pixels = sensor::Active().configuration.pixelCount[0];
    EXPECT_GT(pixels, 0);
    EXPECT_LE(pixels, KVDACQ_MAX_PIXELS);

    // The simulator's write-back of a time it cannot set exactly lands in the record.
    const float set = KvDACQSetIntegrationTime(5.37f);
    EXPECT_NE(set, 0.0f);
    EXPECT_EQ(set, static_cast<float>(sensor::Active().integrationTimeMs));
    KvDACQUnitSettings copy{};
    KvDACQGetInternalSettings(0, &copy);
    EXPECT_EQ(copy.maxIntegrationTimeMs, 520000.0);
    EXPECT_GT(copy.minIntegrationTimeMs, 0.0);
    EXPECT_GT(copy.maxIntensity, copy.minIntensity);

    EXPECT_EQ(KvDACQCloseComm(), 1);
    EXPECT_EQ(KvDACQOnLine(), 0);
    EXPECT_EQ(sensor::Active().rawData, nullptr);
    // The interface was closed: it opens again.
    ASSERT_EQ(KvDACQOpenComm(0), 1);
}

}  // namespace
