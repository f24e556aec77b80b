#pragma once
// A fresh module state, the wrappers' electronics and a clock that stands still
// unless a pause moves it, so the opening's pauses and the delays cost nothing.
#include <gtest/gtest.h>

#include "fake_quorrel.h"
#include "platform/win/time.h"
#include "platform/win/time_source.h"
#include "sensor/kvusb2_sensor.h"
#include "sensor_state.h"

class SensorTest : public ::testing::Test {
public:
    using Log = std::vector<std::string>;

protected:
    void SetUp() override { fake::ResetSensorState(); }
    void TearDown() override { fake::ResetSensorState(); }

    // The active unit on line through the wrappers, the log emptied.
    void OnLine() {
        KvDACQInitSettings();
        ASSERT_EQ(KvDACQOpenComm(0), 1);
        fake::Wrappers::ClearLog();
    }
    static KvDACQUnitSettings& Unit() { return sensor::Active(); }
    win::SteppedTimeSource clock;
    fake::Wrappers quorrel;
};
