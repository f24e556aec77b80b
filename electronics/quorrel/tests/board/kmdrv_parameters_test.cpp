// The kernel-mode driver device's parameters in the driver block and the
// spectra it reads back from an emulated board.
#include "kernel_fixture.h"
#include "raw_data.h"

using namespace quorrel;
using sim::board::code::kAcquire;
using sim::board::code::kWriteParameters;

namespace {

// Raw records mapped to channels are kept in records_ and released in TearDown, before the base
// fixture's TearDown runs.
class KernelParameters : public KernelBoardTest {
protected:
    void TearDown() override {
        uint32_t error = 0;
        for (QuorrelRawData* record : records_) ReleaseRawRecord(record, &error);
        KernelBoardTest::TearDown();
    }
    // Creates a raw record, keeps it for release and maps it to the channel. A failed mapping is
    // reported without stopping the test.
    QuorrelRawData* MappedRecord(TestKernelDevice& d, int channel = 1) {
        QuorrelRawData* record = NewRawRecord();
        records_.push_back(record);
        EXPECT_TRUE(d.ParaSetMapping(channel, record));
        return record;
    }
    std::vector<QuorrelRawData*> records_;
};

// Parameter 15 selects the work mode and 16 the number. In work modes 0 and 2 alike, the number
// lands in scanCount.
TEST_F(KernelParameters, TheAverageOrBurstNumberGoesIntoTheScanCountByWorkMode) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    ASSERT_TRUE(d.SetParameterInt(15, 0, 0));
    ASSERT_TRUE(d.SetParameterInt(16, 100, 0));
    EXPECT_EQ(d.block.scanCount, 100);
    ASSERT_TRUE(d.SetParameterInt(15, 2, 0));
    ASSERT_TRUE(d.SetParameterInt(16, 300, 0));
    EXPECT_EQ(d.block.scanCount, 300);
    // A limited number still goes into the block; the call fails with the common warning.
    EXPECT_FALSE(d.SetParameterInt(16, 40000, 0));
    EXPECT_EQ(d.block.scanCount, 30000);
    EXPECT_EQ(ErrorText(d.Error()), "7/505/0");
    // Nothing is sent by the setters themselves.
    EXPECT_TRUE(board->Requests(kWriteParameters).empty());
}

// Parameter 12 with 50 saves the 800 divider, then switches to the 8000 divider at one count per
// millisecond, so 50 ms is 50 counts.
TEST_F(KernelParameters, TheLongTimeOptionsSwitchTheDividerAndTheAcquisitionTimePutsItBack) {
    TestKernelDevice& d = Initialised(kSynchronous);
    ASSERT_EQ(d.block.clockDivider, 800);
    ASSERT_TRUE(d.SetParameterInt(12, 50, 0)) << ErrorText(d.Error());
    EXPECT_EQ(d.savedClockDivider, 800);
    EXPECT_EQ(d.block.clockDivider, 8000);
    EXPECT_EQ(d.counterDivider, 8000);
    EXPECT_EQ(d.longTimeOption, 8);
    // One count a millisecond on the slower clock.
    EXPECT_EQ(d.block.integrationCounter, 50);
    EXPECT_DOUBLE_EQ(d.integrationTime1, 50.0);
    // The longest times keep the divider saved first.
    ASSERT_TRUE(d.SetParameterInt(13, 640, 0)) << ErrorText(d.Error());
    // With the 64000 divider one count is eight milliseconds, so 640 gives 640 / 8 = 80 counts.
    EXPECT_EQ(d.block.clockDivider, 64000);
    EXPECT_EQ(d.longTimeOption, 64);
    EXPECT_EQ(d.savedClockDivider, 800);
    EXPECT_EQ(d.block.integrationCounter, 80);

    // Setting the time through parameter 11 restores the 800 divider and clears the saved divider
    // and the option. At 0.1 ms a count, 20.0 gives 200 counts.
    ASSERT_TRUE(d.SetParameterDouble(11, 20.0));
    EXPECT_EQ(d.block.clockDivider, 800);
    EXPECT_EQ(d.counterDivider, 800);
    EXPECT_EQ(d.savedClockDivider, 0);
    EXPECT_EQ(d.longTimeOption, 0);
    EXPECT_EQ(d.block.integrationCounter, 200);

    // The longest times need the interface's feature.
    d.featureAccepted = false;
    EXPECT_FALSE(d.SetParameterInt(13, 640, 7));
    EXPECT_EQ(d.featureChecks.back(), (TestKernelDevice::Feature{6, 7}));
    EXPECT_EQ(d.block.clockDivider, 800);
}

// Each time reports failure only for its own adaptation, each with its own detail code. An adapted
// acquisition time does not fail a later valid deleting time.
TEST_F(KernelParameters, EachTimeFailsOnlyWhenItsOwnConversionAdaptedIt) {
    TestKernelDevice& d = Initialised(kSynchronous);
    // 100 us steps: a deleting time below the shortest one is adapted.
    EXPECT_FALSE(d.SetParameterDouble(14, 0.001));
    EXPECT_EQ(ErrorText(d.Error()), "7/505/817");
    EXPECT_GT(d.integrationTime2, 0.001);
    // The counter is the adapted time in 0.1 ms steps.
    EXPECT_EQ(d.block.deletingCounter, d.integrationTime2 * 10);
    // An acquisition time that had been adapted does not touch the deleting time's result.
    EXPECT_FALSE(d.SetParameterDouble(11, 0.001));
    EXPECT_EQ(ErrorText(d.Error()), "7/505/816");
    EXPECT_TRUE(d.SetParameterDouble(14, 20.0));
    EXPECT_EQ(d.block.deletingCounter, 200);
    // Parameter 12 through the double setter is refused with "5/505/0".
    EXPECT_FALSE(d.SetParameterDouble(12, 5.0));
    EXPECT_EQ(ErrorText(d.Error()), "5/505/0");
}

TEST_F(KernelParameters, TriggerTimeoutBurstMultiplierAndAnUnknownId) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    // Parameter 29 sets the trigger timeout. The value is stored even when a limit applies.
    ASSERT_TRUE(d.SetParameterInt(29, 1234, 0));
    EXPECT_EQ(d.block.triggerTimeout, 1234u);
    EXPECT_FALSE(d.SetParameterInt(29, 50, 0));  // limited to 100 ms, and taken over
    EXPECT_EQ(d.block.triggerTimeout, 100u);
    ASSERT_TRUE(d.SetParameterInt(21, 0xFF26, 0));
    ASSERT_TRUE(d.SetParameterInt(30, 2, 0));
    EXPECT_EQ(d.block.burstRepeat, 2);
    // Parameter 31 is refused.
    EXPECT_FALSE(d.SetParameterInt(31, 1, 0));
    // The multiplexer words: no multiplexer board, one channel read per scan.
    ASSERT_TRUE(d.SetParameterInt(17, 2, 0));
    EXPECT_EQ(d.block.muxModeWord, 2);
    // Setting the channel word to 1 also sets muxValue to 1.
    ASSERT_TRUE(d.SetParameterInt(18, 1, 0)) << ErrorText(d.Error());
    EXPECT_EQ(d.block.muxChannelWord, 1);
    EXPECT_EQ(d.block.muxValue, 1);
    // The setters only change the block; WriteParameters carries the values to the board,
    // including the limited timeout.
    ASSERT_TRUE(d.WriteParameters(false));
    EXPECT_EQ(board->Parameters()->burstRepeat, 2);
    EXPECT_EQ(board->Parameters()->triggerTimeout, 100u);
}

// The default emulated board sends 1234 for every pixel, and pixel numbers start at 1.
TEST_F(KernelParameters, ASpectrumHoldsTheCountsTheBoardSent) {
    TestKernelDevice& d = Initialised(kSynchronous);
    QuorrelRawData* record = MappedRecord(d);
    ASSERT_TRUE(d.Acquire()) << ErrorText(d.Error());
    ASSERT_TRUE(d.ReadSpectra(1)) << ErrorText(d.Error());
    ASSERT_EQ(record->rawData.count, 2048);
    for (int i = 0; i < 2048; ++i) {
        ASSERT_DOUBLE_EQ(record->rawData.data[i], 1234.0) << i;
        ASSERT_EQ(record->pixelNumbers.data[i], i + 1);
    }
    EXPECT_EQ(record->scanCount, 1);
}

// Work mode 2 with number 3 and burst repeat 2 gives 2 × 3 = 6 scans of 2048 values, all in one
// record, and averageNumber stays 1.
TEST_F(KernelParameters, ABurstOfTwoTimesThreeScansComesThroughTheTail) {
    TestKernelDevice& d = Initialised(kSynchronous);
    QuorrelRawData* record = MappedRecord(d);
    ASSERT_TRUE(d.SetParameterInt(21, 0xFF26, 0));
    ASSERT_TRUE(d.SetParameterInt(15, 2, 0));
    ASSERT_TRUE(d.SetParameterInt(16, 3, 0));
    ASSERT_TRUE(d.SetParameterInt(30, 2, 0));
    ASSERT_TRUE(d.WriteParameters(false));
    ASSERT_TRUE(d.Acquire()) << ErrorText(d.Error());
    ASSERT_TRUE(d.ReadSpectra(1)) << ErrorText(d.Error());
    ASSERT_EQ(record->rawData.count, 6 * 2048);
    // Scan index 5, pixel 7 lies in the last of the six scans.
    EXPECT_DOUBLE_EQ(record->rawData.data[5 * 2048 + 7], 1234.0);
    EXPECT_EQ(record->scanCount, 6);
    EXPECT_EQ(record->averageNumber, 1);
}

// An area sensor of 256 pixels by 4 rows, with no noise and no source light, reads the dark level
// 321 at every value.
TEST_F(KernelParameters, FourRowsOfAnAreaSensorComeInOneMultiRowTransfer) {
    sim::board::BoardConfig config = sim::board::DefaultBoard(6, "1");
    sim::board::FrontEndImageSpec frontEnd;
    frontEnd.sensor.code = 29;
    frontEnd.sensor.pixels = 256;
    frontEnd.sensor.rows = 4;
    config.eeproms[sim::board::kFrontEndAddress] = sim::board::BuildFrontEndImage(frontEnd);
    config.spectrum.noise = 0;
    config.spectrum.sourceScale = 0;
    config.spectrum.darkLevel = 321;
    sim::board::Board* board = host_->Add(config);
    ASSERT_NE(board, nullptr);
    TestKernelDevice& d = NewDevice(kSynchronous);
    ASSERT_TRUE(d.Open(1, 6, 0, 0, 0, "")) << ErrorText(d.Error());
    ASSERT_TRUE(d.InitializeOperationElectronics(0)) << ErrorText(d.Error());
    // 256 pixels × 4 rows gives 1024 for the spectrum and total pixel words, while the channel and
    // readout words hold 0xFFFF.
    EXPECT_EQ(d.block.spectrumPixels, 1024);
    EXPECT_EQ(d.block.totalPixels, 1024);
    EXPECT_EQ(d.block.channelPixels, 0xFFFF);
    EXPECT_EQ(d.block.readoutPixels, 0xFFFF);
    EXPECT_EQ(d.block.technologyWord, 0x0A0A);
    EXPECT_TRUE(d.IsDataReadEnabled());

    QuorrelRawData* record = MappedRecord(d);
    ASSERT_TRUE(d.Acquire()) << ErrorText(d.Error());
    const auto acquisitions = board->Requests(kAcquire);
    ASSERT_EQ(acquisitions.size(), 1u);
    // Four bytes a value behind the block.
    EXPECT_GE(acquisitions[0].length, 33600u + 4 * 1024);
    ASSERT_TRUE(d.ReadSpectra(1)) << ErrorText(d.Error());
    ASSERT_EQ(record->rawData.count, 1024);
    EXPECT_DOUBLE_EQ(record->rawData.data[0], 321.0);
    EXPECT_DOUBLE_EQ(record->rawData.data[1023], 321.0);
    // The record keeps the sensor's row count of 4.
    EXPECT_EQ(record->channelRows, 4);
}

}  // namespace
