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
        fake::ResetSensorState();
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
        fake::ResetSensorState();
        std::filesystem::remove_all(root_);
    }

    // A unit on line on the simulator at the interface ID, with a 100-ms time so
    // the ramp stands well above the simulator's noise.
    void OnLine(int unit, int id) {
        KvDACQSetActiveUnit(unit);
        KvDACQInitSettings();
        KvDACQSetDeviceID(id);
        ASSERT_EQ(KvDACQOpenComm(0), 1);
        ASSERT_NE(KvDACQSetIntegrationTime(100.0f), 0.0f);
    }
    static double Mean(const KvDACQUnitSettings& u, int from, int to) {
        double sum = 0;
        for (int i = from; i < to; ++i) sum += u.spectrum[i];
        return sum / (to - from);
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

TEST_F(SimulatorTest, ScansTakeTheSimulatorsRampAndPixelCount) {
    OnLine(0, 1);
    KvDACQUnitSettings& u = sensor::Active();
    const int pixels = u.configuration.pixelCount[0];
    KvDACQSetArrayActiveLength(KVDACQ_MAX_PIXELS);
    ASSERT_EQ(KvDACQSpectralScan(1, 0, 0), 1);
    EXPECT_EQ(KvDACQGetArrayActiveLength(), std::min(pixels, KVDACQ_MAX_PIXELS));
    const int n = u.activeLength;

    // Without a dark pass the ramp: 100 ms x 64 counts across the pixels, plus noise.
    double lo = 0, hi = 0, llo = 0, lhi = 0;
    ASSERT_EQ(KvDACQCompleteScan3(0, 4, 0, 0, 0, 0, nullptr, &lo, &hi, &llo, &lhi), 1);
    const double rise = Mean(u, n * 9 / 10, n) - Mean(u, 0, n / 10);
    EXPECT_NEAR(rise, 0.9 * 6400.0 * (n - 1) / n, 400.0);
    EXPECT_GT(lhi, llo);
    // With one, light and dark cancel: the simulator's shutter line does not darken its signal.
    ASSERT_EQ(KvDACQCompleteScan3(1, 4, 0, 0, 0, 0, nullptr, &lo, &hi, &llo, &lhi), 1);
    EXPECT_NEAR(Mean(u, 0, n), 0.0, 60.0);
    EXPECT_GT(hi, lo);

    QuorrelTimeStamp stamp{};
    EXPECT_EQ(KvDACQGetStoredTimeStamp(&stamp), 1);
    EXPECT_GE(stamp.year, 2000);
}

TEST_F(SimulatorTest, DigitalLinesOnTheSimulator) {
    OnLine(0, 1);
    KvDACQUnitSettings& u = sensor::Active();
    int level = -1;
    EXPECT_EQ(KvDACQSetDigitalLine1(1), 1);
    EXPECT_EQ(KvDACQGetDigitalInputLine1(&level), 1);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(KvDACQSetDigitalLine1(0), 1);
    EXPECT_EQ(KvDACQGetDigitalInputLine1(&level), 1);
    EXPECT_EQ(level, 0);

    EXPECT_EQ(KvDACQSetDigitalLine2(1), 1);
    EXPECT_EQ(KvDACQGetDigitalInputLine2(&level), 1);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(u.digitalOutput[1], 1);
}

TEST_F(SimulatorTest, LineTwoDividesTheNextScanByTen) {
    // On line as the station brings a unit up: with the hardware flash on,
    // which puts Quorrel's own shutter on the flash output and leaves output 2
    // to the log filter.
    OnLine(0, 1);
    ASSERT_EQ(KvDACQSetHardwareFlash2(1), 1);
    KvDACQUnitSettings& u = sensor::Active();
    double lo = 0, hi = 0, llo = 0, lhi = 0;
    ASSERT_EQ(KvDACQCompleteScan3(0, 1, 0, 0, 0, 0, nullptr, &lo, &hi, &llo, &lhi), 1);
    const int n = u.activeLength;
    const double plain = Mean(u, n / 2, n);
    ASSERT_GT(plain, 3000.0);

    ASSERT_EQ(KvDACQSetDigitalLine2(1), 1);
    ASSERT_EQ(KvDACQCompleteScan3(0, 1, 0, 0, 0, 0, nullptr, &lo, &hi, &llo, &lhi), 1);
    EXPECT_NEAR(Mean(u, n / 2, n), 0.1 * plain, 0.01 * plain);
    ASSERT_EQ(KvDACQSpectralScan(1, 0, 0), 1);
    EXPECT_NEAR(Mean(u, n / 2, n), 0.1 * plain, 0.01 * plain);
    ASSERT_EQ(KvDACQSetDigitalLine2(0), 1);
    ASSERT_EQ(KvDACQSpectralScan(1, 0, 0), 1);
    EXPECT_NEAR(Mean(u, n / 2, n), plain, 0.02 * plain);
}

TEST_F(SimulatorTest, WithoutTheFlashQuorrelsShutterOnOutputTwoUndoesLineTwo) {
    // Quorrel's shutter rests on output 2 (open while low): the scans whose
    // acquisition moves it open it again; those that leave it alone keep the filter.
    OnLine(0, 1);
    KvDACQUnitSettings& u = sensor::Active();
    ASSERT_EQ(KvDACQSpectralScan2(1, 0, 0), 1);
    const int n = u.activeLength;
    const double plain = Mean(u, n / 2, n);
    ASSERT_EQ(KvDACQSetDigitalLine2(1), 1);
    ASSERT_EQ(KvDACQSpectralScan2(1, 0, 0), 1);
    EXPECT_NEAR(Mean(u, n / 2, n), 0.1 * plain, 0.01 * plain);
    ASSERT_EQ(KvDACQSpectralScan(1, 0, 0), 1);
    EXPECT_NEAR(Mean(u, n / 2, n), plain, 0.02 * plain);
}

TEST_F(SimulatorTest, TwoUnitsOnTwoInterfaces) {
    OnLine(0, 1);
    OnLine(1, 2);
    int32_t selected[9] = {1, 1};
    int32_t modes[9] = {1, 1};
    Wrappers::ClearLog();
    ASSERT_EQ(KvDACQSimultaneousScans(selected, modes, 0), 1);
    EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectra(0)"), 1);
    EXPECT_EQ(KvDACQGetActiveUnit(), 1);
    for (int unit : {0, 1}) {
        const KvDACQUnitSettings& u = sensor::State().units[unit];
        EXPECT_GT(Mean(u, u.activeLength / 2, u.activeLength), Mean(u, 0, u.activeLength / 2)) << unit;
    }

    KvDACQSimultaneousScanParams p{};
    p.selected[0] = p.selected[1] = 1;
    p.darkPass[1] = 1;
    p.scans = 2;
    for (auto& list : p.badPixels) std::fill(std::begin(list), std::end(list), -1);
    int taken = 0;
    double elapsed = -1;
    ASSERT_EQ(KvDACQCompleteSimultaneousScan(&p, &taken, &elapsed), 1);
    EXPECT_EQ(taken, 4);
    const KvDACQUnitSettings& plain = sensor::State().units[0];
    const KvDACQUnitSettings& subtracted = sensor::State().units[1];
    EXPECT_GT(Mean(plain, plain.activeLength * 9 / 10, plain.activeLength), 4000.0);
    EXPECT_NEAR(Mean(subtracted, 0, subtracted.activeLength), 0.0, 80.0);
}

}  // namespace
