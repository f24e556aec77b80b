/*
 * Checks how a requested integration time in milliseconds becomes a hardware count, together with
 * the shortest and longest times the readout and counter settings allow, against values worked out
 * by hand. Builder functions return readout inputs for each sensor class. Each TimeCase pairs one
 * builder with counter inputs, a request and the expected count, time, limits and limitation info,
 * and the parameterised test feeds it through ConvertIntegrationTime. A second test checks that
 * zero divisors and an unknown class are refused, and a fixture test checks how FakeTransport
 * stores the converted time, its count, its limited flag and the error it leaves.
 */
#include "integration_time.h"

#include <gtest/gtest.h>

#include <string>

#include "error_codes.h"
#include "fake_transport.h"

using namespace quorrel;

namespace {

// A class-1 sensor read out at 1 us per pixel: 1024 pixels x 32 / 32 MHz = 1024 us.
ReadoutInputs classOne() {
    // Value-initialised, so fields not set here, such as the pixel count, rows and the file flag,
    // start at zero and the other builders only change what differs.
    ReadoutInputs in{};
    in.readoutClass = 1;
    in.sensorCode = 2;
    in.sensorWord3 = 0x0001;
    in.baseClock = 32e6;
    in.clockDivider = 32;
    in.readoutPixels = 1024;
    in.readoutsPerScan = 1;
    return in;
}

// No divider and no clock: the expected results read one count as 1 us, so the maximum count of
// 65535 is the 65.535 ms upper limit the class-one and class-three cases expect.
CounterInputs oneMegahertz() { return {0, 0, 65535, 1, 0, 0}; }

struct TimeCase {
    const char* what;
    ReadoutInputs readout;
    CounterInputs counter;
    double requestMs;
    // Picks the time converted: 0 for acquisition and 1 for deleting, as the info expected in the
    // two below-the-shortest cases shows.
    int which;
    uint32_t count;
    double timeMs, minMs, maxMs;
    int32_t info;  // 0: not limited
};
// Lets gtest print a failing case by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const TimeCase& c) { return out << c.what; }

ReadoutInputs classTwoShortLines() {
    // w 2, N -3 (bits 8-14 0x7D): X = (2 x 256 - 3) x 32 / 32 MHz = 509 us.
    ReadoutInputs in = classOne();
    in.readoutClass = 2;
    in.sensorCode = 13;
    in.sensorWord3 = 0x7D02;
    return in;
}

ReadoutInputs classThree() {
    // (1 x 1024 x 2 + 2 x 64 + 3 + 24 x 2) x 4 / 32 MHz = 278.375 us per readout at a pixel clock of 8 MHz.
    ReadoutInputs in = classOne();
    in.readoutClass = 3;
    in.pixelCount = 1024;
    in.rows = 2;
    in.sensorWord4 = 64;
    in.clockDivider = 4;
    in.pixelClock = 8'000'000;
    // Two readouts per scan give the 2 x 278.375 us that the minimum-count cases start from.
    in.readoutsPerScan = 2;
    return in;
}

ReadoutInputs classTwoFromFile() {
    // R = A3 x A1 / A0 = 0.25 us; X = (A5 x A4 + A6) x A7 / A8 = 128 / 8 MHz = 16 us.
    ReadoutInputs in = classOne();
    in.readoutClass = 2;
    in.sensorCode = 128;
    in.fromFile = true;
    // A0 and A8 are divisors in the formulas above; the refusal test zeroes each of them to get an
    // invalid configuration.
    const double a[11] = {8e6, 1, 0, 2, 100, 1, 28, 1, 8e6, 1, 1};
    for (int i = 0; i < 11; ++i) in.fileParameters[i] = a[i];
    return in;
}

const TimeCase kTimes[] = {
    {"ClassOneInRange", classOne(), oneMegahertz(), 10.0, 0, 10000, 10.0, 1.024, 65.535, 0},
    {"ClassOneBelowTheShortestIsAdaptedForAcquisition", classOne(), oneMegahertz(), 0.5, 0, 1024, 1.024, 1.024,
     65.535, kInfoAcquisitionTimeAdapted},
    {"ClassOneBelowTheShortestIsAdaptedForDeleting", classOne(), oneMegahertz(), 0.5, 1, 1024, 1.024, 1.024, 65.535,
     kInfoDeletingTimeAdapted},
    {"ClassOneAboveTheLongest", classOne(), oneMegahertz(), 100.0, 0, 65535, 65.535, 1.024, 65.535,
     kInfoAcquisitionTimeAdapted},
    {"WithinOneMicrosecondOfTheShortestIsNotLimited", classOne(), oneMegahertz(), 1.0234, 0, 1023, 1.023, 1.024,
     65.535, 0},
    // 8 MHz / 100 = 80 kHz (the counter frequency does not wrap at 16 bits); step
    // round(12.5) = 13 us: tMin 100 -> 104, tMax 819187.5 -> 819182.
    // count = trunc((5000 + 509) / 1e6 x 80000 + 0.5) = 441; (441 / 80000 x 1e6 - 509) / 1000.
    {"ClassTwoAtADividerOf100", classTwoShortLines(), {100, 8'000'000, 65535, 1, 0, 0}, 5.0, 0, 441, 5.0035, 0.104,
     819.182, 0},
    // tMin = 2 x 278.375 + 10 = 566.75, raised to minimumCount x 1 us = 600.
    {"ClassThreeWithTheMinimumCount", classThree(), {0, 0, 65535, 1, 600, 10}, 0.1, 0, 600, 0.6, 0.6, 65.535,
     kInfoAcquisitionTimeAdapted},
    {"ClassThreeTakesTheTruncatedRequest", classThree(), {0, 0, 65535, 1, 600, 10}, 0.6005, 0, 600, 0.6, 0.6, 65.535,
     0},
    // tMin = max(0.25, countMin 10 us); count = 1000 + 16.
    {"ClassTwoFromTheSensorFile", classTwoFromFile(), {0, 0, 65535, 10, 0, 0}, 1.0, 0, 1016, 1.0, 0.010, 65.535, 0},
};

class IntegrationTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(IntegrationTime, ConvertsAsWorkedOutByHand) {
    const TimeCase& c = GetParam();
    const ConversionResult r = ConvertIntegrationTime(c.requestMs, c.which, c.readout, c.counter);
    EXPECT_EQ(r.count, c.count);
    EXPECT_NEAR(r.timeMs, c.timeMs, 1e-9);
    EXPECT_NEAR(r.minMs, c.minMs, 1e-9);
    EXPECT_NEAR(r.maxMs, c.maxMs, 1e-9);
    // A conversion is limited exactly when the case expects info, and then carries the
    // limited-value level; otherwise the level is 0.
    EXPECT_EQ(r.limited, c.info != 0);
    EXPECT_EQ(r.level, c.info ? kLevelLimitedValue : 0);
    EXPECT_EQ(r.info, c.info);
}

// Test names come from what, so each must be a valid gtest identifier, as these are.
INSTANTIATE_TEST_SUITE_P(Device, IntegrationTime, ::testing::ValuesIn(kTimes),
                         [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.what); });

TEST(IntegrationTimeRefusals, ZeroDivisorsAndUnknownClassesConvertNothing) {
    ReadoutInputs noClock = classOne();
    noClock.baseClock = 0;
    ReadoutInputs noFileClock = classTwoFromFile();
    noFileClock.fileParameters[8] = 0;
    ReadoutInputs noFileA0 = classTwoFromFile();
    noFileA0.fileParameters[0] = 0;
    ReadoutInputs unknownClass = classOne();
    unknownClass.readoutClass = 4;
    // A divider of 10 over a counter clock of 0 leaves no counter frequency, which is refused.
    const CounterInputs noCounterClock{10, 0, 65535, 1, 0, 0};
    struct Refusal {
        ReadoutInputs readout;
        CounterInputs counter;
        int32_t info;
    };
    for (const Refusal& c : {Refusal{noClock, oneMegahertz(), kInfoInvalidConfiguration},
                             Refusal{noFileClock, oneMegahertz(), kInfoInvalidConfiguration},
                             Refusal{noFileA0, oneMegahertz(), kInfoInvalidConfiguration},
                             Refusal{classOne(), noCounterClock, kInfoInvalidConfiguration},
                             Refusal{unknownClass, oneMegahertz(), kInfoInvalidSensorType}}) {
        // Five milliseconds is in range for classOne, so only the broken input can cause the
        // refusal, which comes as an ignored level with the invalid-parameter code.
        const ConversionResult r = ConvertIntegrationTime(5.0, 0, c.readout, c.counter);
        EXPECT_EQ(r.level, kLevelIgnored);
        EXPECT_EQ(r.code, kCodeInvalidParameter);
        EXPECT_EQ(r.info, c.info);
    }
}

class DeviceIntegrationTime : public QuorrelTest {};

TEST_F(DeviceIntegrationTime, StoresTheTimeInEffectAndItsLimits) {
    FakeTransport device;
    double time = 0.5;
    // 0.5 ms is below the 1.024 ms shortest time: the call still succeeds, writes the adapted time
    // back through the pointer and stores it with its count as time 1.
    ASSERT_TRUE(device.ConvertTime(&time, 0, classOne()));
    EXPECT_DOUBLE_EQ(time, 1.024);
    EXPECT_DOUBLE_EQ(device.integrationTime1, 1.024);
    EXPECT_EQ(device.integrationCount1, 1024u);
    EXPECT_TRUE(device.time1Limited);
    // The limitation is also left as the device's error, at the limited-value level.
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelLimitedValue, kCodeInvalidParameter, 816}));
    double min = 0, max = 0;
    // The limits of the last conversion are kept for this getter; a null output pointer makes it
    // fail.
    ASSERT_TRUE(device.ParaGetIntegrationTimeLimits(&min, &max));
    EXPECT_DOUBLE_EQ(min, 1.024);
    EXPECT_DOUBLE_EQ(max, 65.535);
    EXPECT_FALSE(device.ParaGetIntegrationTimeLimits(&min, nullptr));

    // The stored time 2 converted again: not limited, and the flag clears.
    device.time2Limited = 1;
    device.integrationTime2 = 20.0;
    // With a null pointer the stored time 2 of 20 ms is converted instead, giving 20000 counts at
    // 1 us each, and the stale limited flag is cleared.
    ASSERT_TRUE(device.ConvertTime(nullptr, 1, classOne()));
    EXPECT_FALSE(device.time2Limited);
    EXPECT_EQ(device.integrationCount2, 20000u);

    // A time other than 1 and 2 stores nothing.
    time = 30.0;
    // Only 0 and 1 select a stored time; 2 returns false without touching the argument or the
    // stored counts.
    EXPECT_FALSE(device.ConvertTime(&time, 2, classOne()));
    EXPECT_EQ(time, 30.0);
    EXPECT_EQ(device.integrationCount1, 1024u);

    ReadoutInputs broken = classOne();
    broken.baseClock = 0;
    time = 5.0;
    // A zero base clock is refused with the invalid-configuration info, and the earlier stored
    // time stays.
    EXPECT_FALSE(device.ConvertTime(&time, 0, broken));
    EXPECT_EQ(device.Error().info, kInfoInvalidConfiguration);
    EXPECT_DOUBLE_EQ(device.integrationTime1, 1.024);
}

}  // namespace
