// The common device logic on a device whose configuration was taken over:
// channel 0 with sensor 16 (readout class 1) of 1024 pixels, and the
// multiplexer control record configured for its kind.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_transport.h"
#include "record_fixture.h"

using namespace quorrel;

namespace {

class ConfiguredDevice : public RecordTest {
protected:
    FakeTransport device;

    void SetUp() override {
        RecordTest::SetUp();
        ASSERT_TRUE(device.Open(2, 6, 0, 0, 0, nullptr));
        for (int c = 0; c < 16; ++c) {
            device.configuration.sensorCode[c] = 16;
            device.configuration.pixelCount[c] = 1024;
            device.configuration.rows[c] = 1;
            device.configuration.sensorWord4[c] = 1;
        }
        // 1024 pixels x 32 / 32 MHz: 1024 us per readout; the counter at 1 MHz.
        device.baseClock = 32'000'000;
        device.clockDivider = 32;
        device.readoutPixels = 1024;
        Multiplexer(0, 1);
    }
    void Multiplexer(int kind, int mode, int channelsUsed = 1, int active = 1) {
        ASSERT_TRUE(device.muxControl.Configure(kind, 0));
        device.muxControl.mode = mode;
        device.muxControl.channelsUsed = channelsUsed;
        device.muxControl.activeChannel = active;
        device.muxControl.Recompute();
    }
    QuorrelRawData* Mapped(int channel, int scans) {
        QuorrelRawData* record = NewRecord();
        EXPECT_TRUE(device.ParaSetMapping(channel, record));
        EXPECT_TRUE(SetScanEntryCount(*record, scans));
        return record;
    }
};

TEST_F(ConfiguredDevice, AMappedRecordTakesItsChannelsSensor) {
    device.configuration.pixelCount[2] = 2048;
    QuorrelRawData* record = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(3, record));
    EXPECT_EQ(record->channelSensorCode, 16);
    EXPECT_EQ(record->channelPixelCount, 2048);
    EXPECT_EQ(record->channelRows, 1);
    EXPECT_EQ(record->channelSensorWord4, 1);
}

TEST_F(ConfiguredDevice, IntegrationTimesFromTheSensorTable) {
    EXPECT_TRUE(device.SetParameterDouble(11, 10.0));
    EXPECT_DOUBLE_EQ(device.integrationTime1, 10.0);
    EXPECT_EQ(device.integrationCount1, 10000u);
    // Below the shortest: the shortest, with the warning, and the set fails.
    EXPECT_FALSE(device.SetParameterDouble(14, 0.2));
    EXPECT_DOUBLE_EQ(device.integrationTime2, 1.024);
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelLimitedValue, kCodeInvalidParameter, 817}));
    double time = 0.0;
    ASSERT_TRUE(device.GetParameterDouble(14, &time, 0));
    EXPECT_DOUBLE_EQ(time, 1.024);

    // A counter divider of 0 runs the counter at 1 MHz with a 1 us step.
    ASSERT_TRUE(device.SetParameterDouble(11, 12.3456));
    EXPECT_DOUBLE_EQ(device.integrationTime1, 12.345);

    device.configuration.sensorCode[0] = 4000;
    EXPECT_FALSE(device.SetParameterDouble(11, 5.0));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorType}));
    // The described sensor needs its file.
    device.configuration.sensorCode[0] = 128;
    EXPECT_FALSE(device.SetParameterDouble(11, 5.0));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelNotDone, kCodeSensorFile, 0}));
    device.sensorDescriptionLoaded = 1;
    device.sensorTechnology = 1;
    // Class 1 from the file: A5 x A4 x A7 / A8 = 1 x 500 x 1 / 1 MHz = 500 us.
    const double a[11] = {0, 0, 0, 0, 500, 1, 0, 1, 1e6, 1, 1};
    std::memcpy(device.sensorParameters, a, sizeof a);
    EXPECT_FALSE(device.SetParameterDouble(11, 0.1));
    EXPECT_DOUBLE_EQ(device.integrationTime1, 0.5);
    EXPECT_EQ(device.HWConfig_GetSensorTechnology(), 1);
}

TEST_F(ConfiguredDevice, SensorWorkModeOneConvertsTheDeletingTimeAgain) {
    device.integrationTime2 = 0.1;
    EXPECT_FALSE(device.SetParameterInt(21, 1, 0));
    EXPECT_EQ(device.sensorWorkMode, 1);
    EXPECT_DOUBLE_EQ(device.integrationTime2, 1.024);
    EXPECT_TRUE(device.SetParameterInt(21, 1, 0));
}

TEST_F(ConfiguredDevice, MultiplexerParametersConvertBothTimesAgain) {
    Multiplexer(5, 1);
    EXPECT_EQ(device.muxControl.channelCount, 8);
    device.integrationTime1 = 2.5;
    device.integrationTime2 = 2.5;
    EXPECT_TRUE(device.SetParameterInt(17, 2, 0));
    EXPECT_TRUE(device.SetParameterInt(17, 3, 0));  // passed over
    EXPECT_TRUE(device.SetParameterInt(18, 4, 0));
    EXPECT_FALSE(device.SetParameterInt(18, 9, 0));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelNotDone, kCodeInvalidParameter, kInfoMuxChannelOutOfRange}));
    EXPECT_FALSE(device.SetParameterInt(19, 5, 0));
    // Three readouts per scan in mode 2 of kind 5: 3072 us at the shortest.
    EXPECT_FALSE(device.SetParameterInt(19, 3, 0));
    EXPECT_DOUBLE_EQ(device.integrationTime1, 3.072);
    EXPECT_DOUBLE_EQ(device.integrationTime2, 3.072);
    for (auto [id, value] : {std::pair{17, 2}, {18, 4}, {19, 3}, {20, 1}}) {
        int out = 0;
        ASSERT_TRUE(device.GetParameterInt(id, &out, 0));
        EXPECT_EQ(out, value) << id;
    }
    device.integrationTime1 = 10.0;
    EXPECT_TRUE(device.SetParameterInt(19, 2, 0));
}

TEST_F(ConfiguredDevice, ALightAcquisitionResetsTheStatisticsOfTheChannelsItFills) {
    Multiplexer(5, 2, 3, 2);
    QuorrelRawData* records[3] = {Mapped(1, 0), Mapped(2, 0), Mapped(3, 0)};
    for (QuorrelRawData* r : records) r->maxValue = 7.0;
    device.transferPixels = 100;
    ASSERT_TRUE(device.StartAcquisition(1));
    EXPECT_EQ(records[0]->maxValue, kNoMaxValue);
    EXPECT_EQ(records[1]->maxValue, kNoMaxValue);
    EXPECT_EQ(records[2]->maxValue, 7.0);
    // Two channels' data per scan of kind 5 in mode 2.
    EXPECT_EQ(device.calls.back(), "buffer 400");
}

TEST_F(ConfiguredDevice, TimeStampsOfTheFilledChannelsAndTheDeviceCounter) {
    QuorrelRawData* first = Mapped(1, 2);
    QuorrelRawData* other = Mapped(2, 2);
    device.workMode = 2;
    device.burstCount = 2;
    device.scanCounter = 65535;
    device.integrationTime1 = 1.0;
    device.acquisitionStartTime = device.createdTime + 10000;
    ASSERT_TRUE(device.FillTimeStamps(0, 0));
    EXPECT_EQ(first->scanEntries[0].scanCounter, 65535);
    EXPECT_EQ(first->scanEntries[1].scanCounter, 65536);
    EXPECT_EQ(first->scanEntries[1].microseconds, 2000u);
    EXPECT_EQ(other->scanEntries[0].scanCounter, 0);  // channel 2 not filled
    // The device counter wraps at 65536.
    EXPECT_EQ(device.scanCounter, 1);

    // A channel named alone leaves the counter.
    ASSERT_TRUE(device.FillTimeStamps(1, 0));
    EXPECT_EQ(device.scanCounter, 1);
    EXPECT_EQ(first->scanEntries[0].scanCounter, 1);

    // An empty slot among the filled channels ends it.
    ASSERT_TRUE(device.RemoveMapping(1, first));
    EXPECT_FALSE(device.FillTimeStamps(0, 0));
}

TEST_F(ConfiguredDevice, RevisionPixelsAreCorrectedInTheMappedRecord) {
    device.configuration.pixelCount[0] = 6;
    QuorrelRawData* record = Mapped(1, 0);
    record->channelPixelCount = 6;
    ASSERT_TRUE(record->rawData.SetSize(12, true));
    for (int i = 0; i < 12; ++i) record->rawData[i] = 10.0 * (i % 6 + 1);
    EXPECT_FALSE(device.CorrectRevisionPixel(0, 6, 2, 1));  // no revision pixels yet
    device.revisionFromEeprom = 1;
    device.revisionEnabled = 1;
    const uint16_t pixels[5] = {2, 3, 4095, 4095, 4095};
    std::memcpy(device.revisionPixels, pixels, sizeof pixels);
    EXPECT_TRUE(device.IsRevisionPixel(3, false));
    // Mirrored: pixel 3 of 6 is stored as 2.
    EXPECT_TRUE(device.IsRevisionPixel(2, true));
    EXPECT_FALSE(device.IsRevisionPixel(1, true));
    EXPECT_TRUE(device.IsRevisionPixel(3, true));
    EXPECT_FALSE(device.IsRevisionPixel(6, false));

    // Second scan, pixel 2: the mean of pixels 1 and 4, whose mirrored form is no revision pixel.
    ASSERT_TRUE(device.CorrectRevisionPixel(0, 6, 2, 1));
    EXPECT_EQ(record->rawData[8], 35.0);
    EXPECT_TRUE(device.CorrectRevisionPixel(0, 6, 2, 0));
    EXPECT_FALSE(device.CorrectRevisionPixel(0, 6, 2, 2));
    EXPECT_FALSE(device.CorrectRevisionPixel(0, 6, 6, 1));
    EXPECT_FALSE(device.CorrectRevisionPixel(1, 0, 2, 1));  // no record on channel 2
}

TEST_F(ConfiguredDevice, CountsAndConcurrencyFromTheConfiguration) {
    EXPECT_FALSE(device.HasUnsignedCounts());
    device.frontEndType = 11;
    EXPECT_TRUE(device.HasUnsignedCounts());
    EXPECT_TRUE(device.IsConcurrentAcquisitionAllowed());
    device.muxControl.kind = 7;
    device.muxControl.model = 5;
    EXPECT_FALSE(device.IsConcurrentAcquisitionAllowed());
}

}  // namespace
