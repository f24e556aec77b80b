// The kernel-mode driver device's configuration take-over and its reading of
// the counts the driver returned into the raw-data records.
#include <fstream>
#include <numeric>

#include "kmdrv_reader_device.h"
#include "record_fixture.h"

using namespace quorrel;

namespace {

// The pixel count the served front-end image declares, so the expected geometry and every spectrum
// length in these cases follow from it.
constexpr int kPixels = 2048;

// Serves an interface image and a front-end image before each case. Configuration is left to each
// case, so a case can change the device or describe a sensor file before the take-over.
class KernelReader : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        device.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(6).Seal());
        // The first test reads back front-end type 3, sensor code 16 and kPixels configured pixels
        // from this image.
        device.Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 2, {16, kPixels, 1, 1}).Seal());
    }

    // A sensor description file of the technology, pixel count and rows with the divider PAR_A1.
    void DescribeSensor(int technology, int pixels, int rows, double divider) {
        // The images are served again so that each case of a loop starts from the same EEPROM
        // contents.
        device.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(6).Seal());
        // This front end gives sensor code 128 and no pixel count. The cases then expect the
        // configured pixel count to equal the file's SENSOR_SIZE.
        device.Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 2, {128, 0, 1, 1}).Seal());
        const std::string path = root_ + "/sensor.ini";
        // PAR_A1 carries the divider, PAR_A4 the pixel count and PAR_A9 the rows. PAR_A8 equals
        // ReaderDevice::kCounterClock.
        std::ofstream(path) << "[GENERAL]\nVERSION=2000\nSENSOR_TECH=" << technology
                            << "\n[SENSOR_PARAMETER]\nSENSOR_SIZE=" << pixels
                            << "\n[INTEGRATIONTIME_PARAMETER]\nN=11\nPAR_A0=1\nPAR_A1=" << divider
                            << "\nPAR_A2=0\nPAR_A3=0\nPAR_A4=" << pixels
                            << "\nPAR_A5=1\nPAR_A6=0\nPAR_A7=1\nPAR_A8=8000000\nPAR_A9=" << rows << "\nPAR_A10=1\n";
        // The next Configure reads the sensor file from this path.
        std::strcpy(device.sensorDescriptionFile, path.c_str());
    }

    // EXPECT rather than ASSERT, so a failed mapping is reported and the caller still gets the
    // record.
    QuorrelRawData* Mapped(int channel = 1) {
        QuorrelRawData* record = NewRecord();
        EXPECT_TRUE(device.ParaSetMapping(channel, record));
        return record;
    }
    // Used both for comparisons and for streaming into failure messages.
    ErrorTriple Error() { return TripleOf(device.Error()); }

    ReaderDevice device;
};

TEST_F(KernelReader, ApplyConfigurationSetsTheStandardDividerAndTheSensorsGeometry) {
    ASSERT_TRUE(device.Configure()) << Error();
    const QuorrelDriverBlock& b = device.block;
    EXPECT_EQ(b.clockDivider, 800);
    EXPECT_EQ(device.counterDivider, 800);
    EXPECT_EQ(b.channelPixels, kPixels);
    EXPECT_EQ(b.readoutPixels, kPixels);
    EXPECT_EQ(b.spectrumPixels, kPixels);
    // Ends on the take-over for a board without a sensor file. The divider of 800 is the one the
    // device sets when no file or option gives another.
    EXPECT_EQ(b.totalPixels, 256);  // left as the defaults had it: not a sensor of class 3
    EXPECT_EQ(b.technologyWord, 0);
    EXPECT_EQ(b.flags & kFlagMultiRow, 0u);
    EXPECT_EQ(b.frontEndType, 3);
    EXPECT_EQ(b.configuredPixels, kPixels);
    EXPECT_EQ(b.sensorCode, 16);
    EXPECT_EQ(device.readoutPixels, kPixels);
    EXPECT_EQ(device.transferPixels, kPixels);
}

TEST_F(KernelReader, ASensorFileGivesTheDividerAndItsTechnologyTheLayout) {
    struct Case {
        const char* what;
        int technology, pixels, rows;
        double divider;
        ErrorTriple error;  // {0, 0, 0}: taken over
        // Left at zero for refused cases, which never compare them.
        uint16_t channelPixels = 0;
        int32_t spectrumPixels = 0, totalPixels = 0;
        uint16_t technologyWord = 0;
        bool multiRow = false;
    };
    // With four rows of 256 pixels, spectrumPixels and totalPixels become 4 × 256 = 1024 and
    // channelPixels becomes 0xFFFF. With one row, all three stay at 256. A divider of 65535.9 is
    // taken as its whole part, 65535.
    const Case cases[] = {
        {"class 3, four rows", 3, 256, 4, 250, {}, 0xFFFF, 1024, 1024, 0x0A0A, true},
        {"class 3, one row", 3, 256, 1, 250, {}, 256, 256, 256, 0x0A0A, false},
        {"class 2", 2, 256, 1, 1600, {}, 256, 256, 256, 0, false},
        {"divider whole part 65535", 1, 512, 1, 65535.9, {}, 512, 512, 256, 0, false},
        // A divider the 16-bit field cannot hold is refused, not cut.
        {"divider 65536", 1, 512, 1, 65536, {5, 505, 825}},
        {"divider 70000", 1, 512, 1, 70000, {5, 505, 825}},
        {"divider 0.5", 1, 512, 1, 0.5, {5, 505, 825}},
        {"divider -800", 1, 512, 1, -800, {5, 505, 825}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One device serves every case, so each case rewrites the images and the file before its
        // take-over.
        ReaderDevice& d = device;
        DescribeSensor(c.technology, c.pixels, c.rows, c.divider);
        // Set beforehand so the check shows which layouts clear them. Class 3 with one row clears
        // the multi-row flag. Other classes keep the flag and the 256 total pixels.
        d.block.flags = kFlagMultiRow;
        d.block.totalPixels = 256;
        const bool taken = d.Configure();
        EXPECT_EQ(Error(), c.error);
        if (c.error.level) {
            EXPECT_FALSE(taken);
            // Clears the error so that the next case's error comparison starts from zero.
            d.ClearErrorRecord();
            continue;
        }
        ASSERT_TRUE(taken);
        // The cast truncates, so 65535.9 is expected as 65535.
        EXPECT_EQ(d.block.clockDivider, static_cast<uint16_t>(c.divider));
        EXPECT_EQ(d.counterDivider, static_cast<uint16_t>(c.divider));
        EXPECT_EQ(d.block.channelPixels, c.channelPixels);
        EXPECT_EQ(d.block.readoutPixels, c.channelPixels);
        EXPECT_EQ(d.block.spectrumPixels, c.spectrumPixels);
        EXPECT_EQ(d.block.totalPixels, c.totalPixels);
        EXPECT_EQ(d.block.technologyWord, c.technologyWord);
        // The flag is expected whenever the case sets it or the technology is not class 3, since
        // those cases keep the preset flag.
        EXPECT_EQ((d.block.flags & kFlagMultiRow) != 0, c.multiRow || c.technology != 3);
        EXPECT_EQ(d.transferPixels, c.spectrumPixels);
        EXPECT_EQ(d.block.configuredPixels, c.pixels);
        EXPECT_EQ(d.block.sensorCode, 128);
    }
}

// The first take-over runs with no option. The option set afterwards shows up only once Configure
// runs again, and then gives a divider of 64000 instead of 800.
TEST_F(KernelReader, ALongTimeOptionSetsItsDividerAtTheNextTakeOver) {
    ASSERT_TRUE(device.Configure());
    device.longTimeOption = 64;
    ASSERT_TRUE(device.Configure());
    EXPECT_EQ(device.block.clockDivider, 64000);
    EXPECT_EQ(device.counterDivider, 64000);
}

// PutScanData stores counts × 100, so 1000 + i × 0.25 is held exactly in hundredths and read back
// unchanged. The driver's scan count of 7 becomes the record's average number, while the record
// counts one scan. The maximum, at pixel 2047, is 1511.75.
TEST_F(KernelReader, ASpectrumTakesTheHundredthsOfCountsWithTheRecordsCounts) {
    ASSERT_TRUE(device.Configure());
    QuorrelRawData* record = Mapped();
    for (int i = 0; i < kPixels; ++i) device.PutScanData(i, 1000 + i * 0.25);
    device.block.scanCount = 7;
    ASSERT_TRUE(device.ReadSpectra(1)) << Error();
    ASSERT_EQ(record->rawData.count, kPixels);
    for (int i = 0; i < kPixels; i += 97) {
        EXPECT_DOUBLE_EQ(record->rawData.data[i], 1000 + i * 0.25) << i;
        EXPECT_EQ(record->pixelNumbers.data[i], i + 1);
    }
    EXPECT_EQ(record->pixelCount, kPixels);
    EXPECT_EQ(record->scanCount, 1);
    EXPECT_EQ(record->scanEntryCount, 1);
    EXPECT_EQ(record->averageNumber, 7);
    EXPECT_DOUBLE_EQ(record->integrationTime, device.integrationTime1);
    EXPECT_EQ(record->channelSensorCode, 16);
    EXPECT_EQ(record->channelPixelCount, kPixels);
    EXPECT_DOUBLE_EQ(record->maxValue, 1000 + 2047 * 0.25);
    EXPECT_DOUBLE_EQ(record->maxPercent, (1000 + 2047 * 0.25) * 100 / 32767);
    EXPECT_DOUBLE_EQ(record->minValue, 1000);
    EXPECT_DOUBLE_EQ(record->minPercent, 1000 * -100.0 / 32767);
}

// Front-end type 9 has 32768 added to each count. Pixel 0's −3276800 hundredths is −32768, which
// becomes 0 after the offset. The percentage is then taken over 65535 instead of 32767.
TEST_F(KernelReader, UnsignedCountsAreOffsetAndAReversedSensorTurnsEachScan) {
    ASSERT_TRUE(device.Configure());
    QuorrelRawData* record = Mapped();
    device.frontEndType = 9;  // a front end with unsigned counts
    device.sensorReversed = true;
    device.block.scanData[0] = -3276800;
    for (int i = 1; i < kPixels; ++i) device.PutScanData(i, i);
    ASSERT_TRUE(device.ReadSpectra(1)) << Error();
    // Pixel N - 1's count comes first; the pixel numbers stay in order.
    EXPECT_DOUBLE_EQ(record->rawData.data[0], kPixels - 1 + 32768.0);
    EXPECT_DOUBLE_EQ(record->rawData.data[kPixels - 1], 0.0);
    EXPECT_EQ(record->pixelNumbers.data[0], 1);
    EXPECT_EQ(record->pixelNumbers.data[kPixels - 1], kPixels);
    EXPECT_DOUBLE_EQ(record->maxPercent, (kPixels - 1 + 32768.0) * 100 / 65535);
}

// Without demo mode, 50000 counts on type 11 would read back at least 50000. Every checked value
// below 3500 shows that the demo values replaced them.
TEST_F(KernelReader, TheDemoValueTakesPrecedenceWithoutTheUnsignedOffset) {
    ASSERT_TRUE(device.Configure());
    QuorrelRawData* record = Mapped();
    device.frontEndType = 11;
    device.demoMode = 1;
    for (int i = 0; i < kPixels; ++i) device.PutScanData(i, 50000);
    ASSERT_TRUE(device.ReadSpectra(1)) << Error();
    // The simulated values (a small ramp and noise of at most 3277 counts),
    // neither the counts returned nor the unsigned offset.
    for (int i = 0; i < kPixels; i += 101) EXPECT_LT(record->rawData.data[i], 3500) << i;
}

// The mean of pixels 0 to 3 is (100 + 110 + 120 + 130) / 4 = 115, and it becomes the dark current
// of every pixel. Only mode 1 subtracts it: 1000 − 115 = 885.
TEST_F(KernelReader, FirstPixelDarkSubtractsAndSetsTheFlagOnlyInCorrectionModeOne) {
    ASSERT_TRUE(device.Configure());
    QuorrelRawData* record = Mapped();
    device.darkFirstPixelOn = 1;
    device.darkFirstPixel = 0;
    device.darkLastPixel = 3;
    const double firstPixels[] = {100, 110, 120, 130};
    for (int i = 0; i < kPixels; ++i) device.PutScanData(i, i < 4 ? firstPixels[i] : 1000);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        record->darkCorrectionMode = mode;
        ASSERT_TRUE(device.ReadSpectra(1)) << Error();
        ASSERT_EQ(record->darkCurrent.count, kPixels);
        EXPECT_DOUBLE_EQ(record->darkCurrent.data[100], 115);
        EXPECT_DOUBLE_EQ(record->rawData.data[100], mode == 1 ? 885 : 1000);
        EXPECT_EQ(record->darkSubtracted, mode);
    }
}

// A reading with argument 0 fills the dark current. The second reading moves the first reading's
// values, 10 + 32768, into the previous dark current.
TEST_F(KernelReader, ADarkSpectrumKeepsThePreviousOneAndClearsTheSubtractedFlag) {
    ASSERT_TRUE(device.Configure());
    QuorrelRawData* record = Mapped();
    record->darkSubtracted = 1;
    device.frontEndType = 9;
    for (int i = 0; i < kPixels; ++i) device.PutScanData(i, 10);
    ASSERT_TRUE(device.ReadSpectra(0));
    for (int i = 0; i < kPixels; ++i) device.PutScanData(i, 20);
    ASSERT_TRUE(device.ReadSpectra(0));
    EXPECT_DOUBLE_EQ(record->darkCurrent.data[5], 20 + 32768.0);
    EXPECT_DOUBLE_EQ(record->previousDarkCurrent.data[5], 10 + 32768.0);
    EXPECT_EQ(record->pixelNumbers.data[kPixels - 1], kPixels);
    EXPECT_EQ(record->darkSubtracted, 0);
    EXPECT_EQ(record->rawData.count, 0);  // a dark spectrum leaves the spectrum alone
    EXPECT_EQ(record->pixelCount, kPixels);
}

// Work mode 2 with a burst repeat of 2 and a scan count of 3 gives 2 × 3 = 6 scans. Each scan is
// read from the tail as 16-bit values. Pixel 49 of scan s holds s × 100 + 49, and the pixel
// numbers restart at 1 for each scan.
TEST_F(KernelReader, ABurstFillsEveryScanFromTheTailAndCountsItsScans) {
    ASSERT_TRUE(device.Configure());
    QuorrelRawData* record = Mapped();
    device.workMode = 2;
    device.block.burstRepeat = 2;
    device.block.scanCount = 3;
    ASSERT_TRUE(device.ResizeTransferBuffer(6 * kPixels, false));
    for (int s = 0; s < 6; ++s)
        for (int i = 0; i < kPixels; ++i) device.PutTail<int16_t>(s * kPixels + i, static_cast<int16_t>(s * 100 + i % 50));
    ASSERT_TRUE(device.ReadSpectra(1)) << Error();
    ASSERT_EQ(record->rawData.count, 6 * kPixels);
    for (int s = 0; s < 6; ++s) EXPECT_DOUBLE_EQ(record->rawData.data[s * kPixels + 49], s * 100 + 49) << s;
    EXPECT_EQ(record->pixelNumbers.data[5 * kPixels], 1);
    EXPECT_EQ(record->scanCount, 6);
    EXPECT_EQ(record->scanEntryCount, 6);
    EXPECT_EQ(record->averageNumber, 1);
}

// Class 3 with four rows of 256 pixels yields 1024 values, read as 32-bit hundredths from the
// tail. Each value is i × 100 + 50, which reads back as i + 0.5.
TEST_F(KernelReader, RowsOfAMultiRowTransferComeFromTheTail) {
    DescribeSensor(3, 256, 4, 800);
    ASSERT_TRUE(device.Configure()) << Error();
    QuorrelRawData* record = Mapped();
    ASSERT_TRUE(device.ResizeTransferBuffer(2 * 1024, false));
    for (int i = 0; i < 1024; ++i) device.PutTail<int32_t>(i, i * 100 + 50);
    device.PutScanData(0, 77);  // not read in multi-row mode
    ASSERT_TRUE(device.ReadSpectra(1)) << Error();
    ASSERT_EQ(record->rawData.count, 1024);
    EXPECT_DOUBLE_EQ(record->rawData.data[0], 0.5);
    EXPECT_DOUBLE_EQ(record->rawData.data[1023], 1023.5);
    EXPECT_EQ(record->pixelCount, 1024);
}

// Four channels in mode 2 give a stride of 1 with only the edge channels read. Channel 1 takes the
// even positions of scan data and channel 4 the odd ones, so position 10 of each holds 20 and 21.
TEST_F(KernelReader, EdgeChannelsOfAFourChannelBoardLieInterleaved) {
    ASSERT_TRUE(device.Configure());
    QuorrelMuxControl& mux = device.muxControl;
    ASSERT_TRUE(mux.Configure(4, 0));
    mux.mode = 2;
    mux.channelsUsed = mux.activeChannel = 4;
    mux.Recompute();
    ASSERT_EQ(mux.channelStride, 1);
    ASSERT_TRUE(mux.edgeChannelsOnly);
    device.block.spectrumPixels = 1024;
    QuorrelRawData* first = Mapped(1);
    QuorrelRawData* last = Mapped(4);
    for (int i = 0; i < 2048; ++i) device.PutScanData(i, i);
    ASSERT_TRUE(device.ReadSpectra(1)) << Error();
    EXPECT_DOUBLE_EQ(first->rawData.data[10], 20);
    EXPECT_DOUBLE_EQ(last->rawData.data[10], 21);
    EXPECT_EQ(last->pixelCount, 1024);
}

// Each case starts from a fresh take-over and then sets up a layout that needs more values than
// the buffer or the scan data holds, or none at all. The read must fail with {3, 303, 0} and must
// leave every mapped record empty.
TEST_F(KernelReader, LayoutsBeyondTheTransferAreRefusedBeforeAValueIsTaken) {
    ASSERT_TRUE(device.Configure());
    QuorrelMuxControl& mux = device.muxControl;
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"eight 2048-pixel channels in one scan data",
         [&] {
             ASSERT_TRUE(mux.Configure(5, 0));
             mux.mode = 2;
             mux.channelsUsed = mux.activeChannel = 8;
             mux.Recompute();
         }},
        {"a burst larger than the tail",
         [&] {
             device.workMode = 2;
             device.block.burstRepeat = 1;
             device.block.scanCount = 3;
             ASSERT_TRUE(device.ResizeTransferBuffer(2 * kPixels, false));
         }},
        {"multi-row values beyond the tail",
         [&] {
             device.block.flags |= kFlagMultiRow;
             ASSERT_TRUE(device.ResizeTransferBuffer(kPixels, false));
         }},
        {"more pixels than scan data holds", [&] { device.block.spectrumPixels = kScanDataValues + 1; }},
        {"no pixels", [&] { device.block.spectrumPixels = 0; }},
    };
    // All eight channels are mapped, so a value written to any of them before the refusal would
    // show up in the check below.
    QuorrelRawData* records[8];
    for (int c = 0; c < 8; ++c) records[c] = Mapped(c + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(device.Configure());
        c.set();
        EXPECT_FALSE(device.ReadSpectra(1));
        EXPECT_EQ(Error(), (ErrorTriple{3, 303, 0}));
        for (QuorrelRawData* record : records) EXPECT_EQ(record->rawData.count, 0);
        device.ClearErrorRecord();
        // Puts the work mode back by hand, so that a burst set by one case does not carry over
        // into the next.
        device.workMode = 0;
    }
}

// An argument other than 0 or 1 gives {5, 505, 0}. A read before any record is mapped gives {4,
// 501, 0}. After a multiplexer reset, the read succeeds but fills nothing.
TEST_F(KernelReader, RefusalsAndAMultiplexerThatIsNotConfigured) {
    ASSERT_TRUE(device.Configure());
    EXPECT_FALSE(device.ReadSpectra(2));
    EXPECT_EQ(Error(), (ErrorTriple{5, 505, 0}));
    EXPECT_FALSE(device.ReadSpectra(1));
    EXPECT_EQ(Error(), (ErrorTriple{4, 501, 0}));
    QuorrelRawData* record = Mapped();
    device.muxControl.Reset();
    EXPECT_TRUE(device.ReadSpectra(1));
    EXPECT_EQ(record->rawData.count, 0);
    EXPECT_EQ(record->pixelCount, 0);
}

// Entries of 0xFFFF leave the table unused, so only pixel 100 is a revision pixel. Its 30000
// counts are excluded from the maximum, which stays at 1010. In the spectrum it becomes the mean
// of pixels 99 and 101, (1010 + 1010) / 2.
TEST_F(KernelReader, RevisionPixelsStayOutOfTheStatisticsAndAreReplacedInTheSpectrum) {
    ASSERT_TRUE(device.Configure());
    device.revisionFromEeprom = 1;
    device.revisionEnabled = 1;
    std::fill(std::begin(device.revisionPixels), std::end(device.revisionPixels), 0xFFFF);
    device.revisionPixels[0] = 100;
    QuorrelRawData* record = Mapped();
    for (int i = 0; i < kPixels; ++i) device.PutScanData(i, i == 100 ? 30000 : 1000 + (i % 2) * 10);
    ASSERT_TRUE(device.ReadSpectra(1)) << Error();
    EXPECT_DOUBLE_EQ(record->maxValue, 1010);
    EXPECT_DOUBLE_EQ(record->rawData.data[100], (1010.0 + 1010.0) / 2);
}

}  // namespace
