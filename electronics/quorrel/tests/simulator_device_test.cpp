// The simulated electronics driven directly: their configuration from the
// board images, synthetic acquisitions into mapped records, digital lines,
// I2C, the fixed bodies, the shutter and the exposure search.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "eeprom_image.h"
#include "platform/win/time_source.h"
#include "quorrel/quorrel_configuration.h"
#include "raw_data.h"
#include "record_fixture.h"
#include "simulator_device.h"

using namespace quorrel;

namespace {

// Widens the simulator's protected members and the inherited CNorvikDevice state to public with
// using-declarations, so the tests can read times, counts, warning masks, the clip and the work
// mode straight from the device.
class TestSimulator : public CSimulatorDevice {
public:
    using CNorvikDevice::extraMinimumTime;
    using CNorvikDevice::counterClock;
    using CNorvikDevice::createdTime;
    using CNorvikDevice::integrationTime1;
    using CNorvikDevice::integrationTime2;
    using CNorvikDevice::minimumCount;
    using CNorvikDevice::minIntegrationTime;
    using CNorvikDevice::readoutPixels;
    using CNorvikDevice::shutterOpen;
    using CNorvikDevice::transferPixels;
    using CNorvikDevice::warningsEnabled;
    using CNorvikDevice::warningsSupported;
    using CNorvikDevice::workMode;
    using CSimulatorDevice::clip;
    using CSimulatorDevice::scans;

    // Copies the device's error record into a triple, so the tests can compare it with an expected
    // triple and print it in a failure message.
    ErrorTriple Error() { return TripleOf(*GetErrorRecord()); }
};

// The noise-free count of pixel j at T ms over 256 pixels.
double ramp(double t, int j) { return t * 32000 / 500 / 256 * j + t; }

// CRC of the image bytes: start at all ones, process each byte low bit first with the reflected
// polynomial 0xA001, and apply no final inversion.
uint16_t crc16(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// Adds the bytes as 16-bit words, low byte first, wrapping modulo 65536. An odd last byte is
// dropped: {0x01,0x02,0x03} sums to 0x0201.
uint16_t wordSum(const uint8_t* data, size_t length) {
    uint16_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum = static_cast<uint16_t>(sum + (data[i] | data[i + 1] << 8));
    return sum;
}

// Each case gets its own simulator on top of the record fixture, which supplies NewRecord and the
// recording clock.
class Simulator : public RecordTest {
protected:
    TestSimulator device;

    // Close runs before the base tear-down, so the device is shut down while the fixture's records
    // still exist.
    void TearDown() override {
        device.Close();
        RecordTest::TearDown();
    }
    // An ASSERT inside this void helper returns only from the helper, so a test that calls it
    // keeps running after a failed open.
    void Open() { ASSERT_TRUE(device.Open(3, 10, 0, 0, 0, "")); }
    void Initialise() {
        Open();
        ASSERT_TRUE(device.InitializeOperationElectronics(0));
    }
    // Maps a fresh record to a channel, 1 by default. A failed mapping is only an EXPECT, so the
    // record is still returned.
    QuorrelRawData* Mapped(int channel = 1) {
        QuorrelRawData* record = NewRecord();
        EXPECT_TRUE(device.ParaSetMapping(channel, record));
        return record;
    }
    // One acquisition, light 1 or dark 0, read into the mapped records.
    void Acquire(int light = 1) {
        ASSERT_TRUE(device.StartAcquisition(light));
        device.WaitForAcquisition();
        ASSERT_TRUE(device.ReadSpectra(light)) << device.Error();
    }
    // Integration time is written as parameter 11, in milliseconds. A refusal prints the device's
    // error triple.
    void SetTime(double ms) { ASSERT_TRUE(device.SetParameterDouble(11, ms)) << device.Error(); }
    // Parameter 15 is written both before and after the count in 16: 1 when more than one scan is
    // averaged, otherwise 0. After SetAverages(4) the work mode reads 1.
    void SetAverages(int n) {
        ASSERT_TRUE(device.SetParameterInt(15, n > 1 ? 1 : 0, 0));
        ASSERT_TRUE(device.SetParameterInt(16, n, 0));
        ASSERT_TRUE(device.SetParameterInt(15, n > 1 ? 1 : 0, 0));
    }
};

TEST_F(Simulator, TheImagesMakeAnOrdinaryConfiguration) {
    Open();
    QuorrelConfiguration c;
    // Zeroing first means a field the read never fills shows up as 0, which differs from both the
    // expected values and the -1 of the unused slots.
    std::memset(&c, 0, sizeof c);
    ASSERT_TRUE(device.ReadConfiguration(&c, false, false));
    EXPECT_EQ(c.interfaceType, 10);
    EXPECT_EQ(c.mark, -100);
    EXPECT_EQ(c.frontEndType, 3);
    EXPECT_EQ(c.multiplexerType, 5);
    EXPECT_EQ(c.channelCount, 8);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const int32_t expected = i < 8 ? 1 : -1;
        EXPECT_EQ(c.sensorCode[i], i < 8 ? 16 : -1);
        EXPECT_EQ(c.pixelCount[i], i < 8 ? 256 : -1);
        EXPECT_EQ(c.rows[i], expected);
        EXPECT_EQ(c.sensorWord4[i], expected);
    }
    int flags = 0;
    ASSERT_TRUE(device.GetConfigurationFlags(&flags));
    // Eight bits starting at QUORREL_CONFIG_SAME_AS_CHANNEL0 are expected, one for each of the
    // eight filled channels.
    EXPECT_EQ(flags, QUORREL_CONFIG_INTERFACE_READ | QUORREL_CONFIG_FRONT_END_READ | QUORREL_CONFIG_MULTIPLEXER |
                         QUORREL_CONFIG_CHANNELS_FILLED | 0xFF << QUORREL_CONFIG_SAME_AS_CHANNEL0);

    struct Image {
        int address;
        uint16_t checkedLength;
        bool crc;
    };
    // Each image starts with the count of checked bytes in word 0 and the checksum in word 2, and
    // the checked bytes begin at offset 4. The image at 0xA2 uses the word sum; the other two use
    // the CRC.
    for (const Image& image : {Image{0xA2, 20, false}, Image{0xA0, 42, true}, Image{0xA4, 236, true}}) {
        SCOPED_TRACE(image.address);
        uint8_t bytes[256];
        ASSERT_TRUE(device.I2C_Read(image.address, 128, 0, 256, bytes));
        EXPECT_EQ(ReadWord(bytes, 0), image.checkedLength);
        const uint16_t sum = image.crc ? crc16(bytes + 4, image.checkedLength) : wordSum(bytes + 4, image.checkedLength);
        EXPECT_EQ(ReadWord(bytes, 2), sum);
    }
    uint8_t frontEnd[256];
    ASSERT_TRUE(device.I2C_Read(0xA0, 128, 0, 256, frontEnd));
    float c0 = 0;
    std::memcpy(&c0, frontEnd + 24, sizeof c0);
    // The float stored at byte 24 of the 0xA0 image must read back as exactly 300.
    EXPECT_EQ(c0, 300.0f);
    EXPECT_EQ(frontEnd[46], 0xFF);  // no revision-pixel record
}

TEST_F(Simulator, InitialisationSetsTheTimesWarningsAndCounts) {
    EXPECT_FALSE(device.InitializeOperationElectronics(0));  // no configuration before the open
    Initialise();
    EXPECT_TRUE(device.IsInitialized());
    EXPECT_EQ(device.transferPixels, 256);
    EXPECT_EQ(device.readoutPixels, 256);
    EXPECT_EQ(device.extraMinimumTime, 100);
    EXPECT_EQ(device.counterClock, 8000000);
    EXPECT_EQ(device.minimumCount, 2);
    EXPECT_GT(device.minIntegrationTime, 1.0);
    EXPECT_DOUBLE_EQ(device.integrationTime1, device.integrationTime2);
    // Both integration times start equal, at twice the shortest allowed time, give or take 0.002.
    EXPECT_NEAR(device.integrationTime1, 2 * device.minIntegrationTime, 0.002);
    EXPECT_EQ(device.warningsSupported, 3);
    EXPECT_EQ(device.warningsEnabled, 2);
    EXPECT_EQ(device.clip, 32767);
    EXPECT_TRUE(device.HasThread());
    EXPECT_TRUE(device.EnableWarnings(7));
    EXPECT_EQ(device.warningsEnabled, 3);  // bit 4 never
    // A second open while the device is already open fails and records {5, 503, 0}.
    EXPECT_FALSE(device.Open(3, 10, 0, 0, 0, ""));
    EXPECT_EQ(device.Error(), (ErrorTriple{5, 503, 0}));
    // Close also stops the worker thread, as HasThread shows afterwards.
    ASSERT_TRUE(device.Close());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.HasThread());
}

TEST_F(Simulator, ASingleScanIsARampWithNoise) {
    Initialise();
    QuorrelRawData* record = Mapped();
    SetTime(10.0);
    Acquire();
    ASSERT_EQ(record->rawData.count, 256);
    for (int j = 0; j < 256; ++j) {
        // Noise is what the scan adds over the ramp. At 10 ms the ramp rises from 10 at pixel 0 to
        // 647.5 at pixel 255, and every pixel must lie 0 to 436 above it.
        const double noise = record->rawData.data[j] - ramp(10.0, j);
        ASSERT_GE(noise, 0) << j;
        ASSERT_LE(noise, 436) << j;
        ASSERT_EQ(record->pixelNumbers.data[j], j + 1);
    }
    EXPECT_EQ(record->pixelCount, 256);
    EXPECT_EQ(record->scanCount, 1);
    EXPECT_EQ(record->averageNumber, 1);
    EXPECT_DOUBLE_EQ(record->integrationTime, 10.0);
    EXPECT_EQ(record->timeBase, device.createdTime);
    EXPECT_EQ(record->scanEntryCount, 1);
    EXPECT_EQ(record->darkSubtracted, 0);
    EXPECT_EQ(record->channelSensorCode, 16);
    // The noise is never negative, so the peak is at least ramp(10, 255) = 647.5. The percentage
    // is taken against the clip of 32767.
    EXPECT_GE(record->maxValue, 647.5);
    EXPECT_NEAR(record->maxPercent, record->maxValue * 100 / 32767, 1e-9);

    // Output 2 attenuates what follows; the outputs read back as inputs.
    ASSERT_TRUE(device.IOSetDigOutput(2, true));
    // Outputs 2 and 3 read back as input bits 1 and 2, which gives 2 + 4 = 6. An output n
    // therefore lands on bit n - 1.
    ASSERT_TRUE(device.IOSetDigOutput(3, true));
    int inputs = -1;
    ASSERT_TRUE(device.IOGetDigInputs(&inputs, 7));
    EXPECT_EQ(inputs, 6);
    uint8_t input = 9;
    ASSERT_TRUE(device.IOGetDigInput(2, &input));
    EXPECT_EQ(input, 1);
    Acquire();
    for (int j = 0; j < 256; ++j) {
        // With output 2 set, each pixel is a tenth of the unattenuated value, so it is scaled by
        // 10 before comparing. The 1e-6 margin absorbs rounding from the division.
        const double noise = record->rawData.data[j] * 10 - ramp(10.0, j);
        ASSERT_GE(noise, -1e-6) << j;
        ASSERT_LE(noise, 436 + 1e-6) << j;
    }
    // After this call the inputs read 1: only output 1 remains set.
    ASSERT_TRUE(device.IOSetDigOutputs(1, 3));
    ASSERT_TRUE(device.IOGetDigInputs(&inputs, 7));
    EXPECT_EQ(inputs, 1);
}

TEST_F(Simulator, AveragedAndBurstAcquisitions) {
    Initialise();
    QuorrelRawData* record = Mapped();
    SetTime(10.0);
    SetAverages(4);
    EXPECT_EQ(device.workMode, 1);
    // Old waits are cleared so that only this acquisition's waits are checked: one wait of 4
    // averages × 10 ms = 40 ms.
    clock.ClearRecords();
    Acquire();
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{40}));
    EXPECT_EQ(record->averageNumber, 4);
    // An average of scans whose noise each lies in [0, 436] stays in that band; the margin covers
    // rounding in the division.
    for (int j = 0; j < 256; ++j) {
        const double noise = record->rawData.data[j] - ramp(10.0, j);
        ASSERT_GE(noise, -1e-9) << j;
        ASSERT_LE(noise, 436 + 1e-9) << j;
    }

    // Parameter 15 set to 2 with a count of 3 gives a burst. Three 256-pixel scans are laid end to
    // end in one record, none of them averaged, and the single wait is 3 × 10 = 30 ms.
    ASSERT_TRUE(device.SetParameterInt(15, 2, 0));
    ASSERT_TRUE(device.SetParameterInt(16, 3, 0));
    clock.ClearRecords();
    Acquire();
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{30}));
    EXPECT_EQ(record->rawData.count, 3 * 256);
    EXPECT_EQ(record->scanCount, 3);
    EXPECT_EQ(record->averageNumber, 1);
    EXPECT_EQ(record->scanEntryCount, 3);
    for (int j = 0; j < 3 * 256; ++j) {
        // Pixel j of the burst belongs to scan j / 256, so it is compared with the ramp at pixel j
        // % 256.
        const double noise = record->rawData.data[j] - ramp(10.0, j % 256);
        ASSERT_GE(noise, 0) << j;
        ASSERT_LE(noise, 436) << j;
    }
}

TEST_F(Simulator, AboveTheClipTheScanIsSaturated) {
    Initialise();
    QuorrelRawData* record = Mapped();
    // At 1000 ms the top pixel's ramp is 1000 × 64.75 = 64750, well above the clip of 32767, so
    // the scan saturates.
    SetTime(1000.0);
    // Without the overflow warning the clipped scan is no failure.
    ASSERT_TRUE(device.StartAcquisition(1));
    EXPECT_TRUE(device.WaitForAcquisition());
    EXPECT_EQ(device.Error(), (ErrorTriple{0, 0, 0}));
    // Enabling warning 1 makes the same saturated scan record {50, 199, 0}, yet the wait still
    // returns true and the spectra can still be read.
    ASSERT_TRUE(device.EnableWarnings(1));
    ASSERT_TRUE(device.StartAcquisition(1));
    EXPECT_TRUE(device.WaitForAcquisition());
    EXPECT_EQ(device.Error(), (ErrorTriple{50, 199, 0}));
    ASSERT_TRUE(device.ReadSpectra(1));
    EXPECT_EQ(record->maxValue, 32767);
    EXPECT_DOUBLE_EQ(record->maxPercent, 100.0);
}

TEST_F(Simulator, ADarkSpectrumBehindTheShutterIsATenthOfTheLight) {
    Initialise();
    QuorrelRawData* record = Mapped();
    SetTime(20.0);
    // With the shutter closed, input 2 reads 1: the shutter drives the same output that attenuated
    // the light in the single-scan test, so the dark spectrum comes out as a tenth of the ramp.
    ASSERT_TRUE(device.SetShutter(false, true, false, -1));
    uint8_t output2 = 0;
    ASSERT_TRUE(device.IOGetDigInput(2, &output2));
    EXPECT_EQ(output2, 1);
    Acquire(0);
    ASSERT_EQ(record->darkCurrent.count, 256);
    ASSERT_EQ(record->previousDarkCurrent.count, 256);
    for (int j = 0; j < 256; ++j) {
        const double noise = record->darkCurrent.data[j] * 10 - ramp(20.0, j);
        ASSERT_GE(noise, -1e-6) << j;
        ASSERT_LE(noise, 436 + 1e-6) << j;
    }
    // The first dark spectrum is kept so the tests can check that it is subtracted from the next
    // light scan and later moved into previousDarkCurrent.
    const std::vector<double> dark(record->darkCurrent.data, record->darkCurrent.data + 256);

    // The next spectrum has its dark current taken off.
    ASSERT_TRUE(device.SetShutter(true, true, false, -1));
    Acquire();
    EXPECT_EQ(record->darkSubtracted, 1);
    for (int j = 0; j < 256; ++j) {
        // The light scan minus the kept dark is added back to the dark, which must rebuild the
        // ramp plus noise.
        const double noise = record->rawData.data[j] + dark[j] - ramp(20.0, j);
        ASSERT_GE(noise, -1e-6) << j;
        ASSERT_LE(noise, 436 + 1e-6) << j;
    }
    // A new dark scan moves the previous dark into previousDarkCurrent unchanged and resets
    // darkSubtracted to 0.
    Acquire(0);
    EXPECT_EQ(std::vector<double>(record->previousDarkCurrent.data, record->previousDarkCurrent.data + 256), dark);
    EXPECT_EQ(record->darkSubtracted, 0);
}

TEST_F(Simulator, DarkOverTheFirstPixelsIsSubtractedOnlyWhenTheRecordAsks) {
    Initialise();
    QuorrelRawData* record = Mapped();
    SetTime(10.0);
    // Requests dark taken from the first pixels, 0 through 3. The recorded dark is then the mean
    // of those four raw values, spread over every pixel, as the check on pixel 100 shows.
    ASSERT_TRUE(device.ParaSetDarkCurrCorrModeOverFirstPixel(true, 0, 3));
    // The record's own mode decides whether that dark is subtracted. At 0 the raw data stays at or
    // above the ramp.
    record->darkCorrectionMode = 0;
    Acquire();
    const double mean = (record->rawData.data[0] + record->rawData.data[1] + record->rawData.data[2] +
                         record->rawData.data[3]) / 4;
    EXPECT_EQ(record->darkSubtracted, 0);
    ASSERT_EQ(record->darkCurrent.count, 256);
    EXPECT_DOUBLE_EQ(record->darkCurrent.data[100], mean);
    EXPECT_GE(record->rawData.data[255] - ramp(10.0, 255), 0);

    record->darkCorrectionMode = 1;
    Acquire();
    EXPECT_EQ(record->darkSubtracted, 1);
    // With mode 1, each of the first four pixels has their common mean taken off, so their sum
    // comes to zero.
    EXPECT_NEAR(record->rawData.data[0] + record->rawData.data[1] + record->rawData.data[2] + record->rawData.data[3],
                0.0, 1e-9);
}

TEST_F(Simulator, EveryChannelOfTheBoardIsFilled) {
    Initialise();
    // Eight readouts per scan make the shortest time about 11 ms.
    SetTime(20.0);
    // After parameters 17, 18 and 19 are set, the shortest integration time rises above 10 ms,
    // which is why 20 ms was chosen beforehand.
    ASSERT_TRUE(device.SetParameterInt(17, 2, 0));
    ASSERT_TRUE(device.SetParameterInt(18, 8, 0));
    ASSERT_TRUE(device.SetParameterInt(19, 8, 0));
    EXPECT_GT(device.minIntegrationTime, 10.0);
    std::vector<QuorrelRawData*> records;
    for (int channel = 1; channel <= 8; ++channel) records.push_back(Mapped(channel));
    Acquire();
    for (QuorrelRawData* record : records) {
        ASSERT_EQ(record->rawData.count, 256);
        EXPECT_GE(record->rawData.data[255] - ramp(20.0, 255), 0);
        EXPECT_EQ(record->scanEntryCount, 1);
    }
    // A burst fills each channel's record with its own scans.
    ASSERT_TRUE(device.SetParameterInt(15, 2, 0));
    ASSERT_TRUE(device.SetParameterInt(16, 2, 0));
    Acquire();
    for (QuorrelRawData* record : records) {
        ASSERT_EQ(record->rawData.count, 2 * 256);
        EXPECT_EQ(record->scanCount, 2);
        for (int j = 0; j < 2 * 256; ++j) {
            const double noise = record->rawData.data[j] - ramp(20.0, j % 256);
            ASSERT_GE(noise, 0) << j;
            ASSERT_LE(noise, 436) << j;
        }
    }
    // A slot without its record stops the read.
    ASSERT_TRUE(device.RemoveMapping(5, records[4]));
    ASSERT_TRUE(device.StartAcquisition(1));
    device.WaitForAcquisition();
    EXPECT_FALSE(device.ReadSpectra(1));
    EXPECT_EQ(device.Error(), (ErrorTriple{4, 501, 0}));
    EXPECT_FALSE(device.ReadSpectra(2));
    EXPECT_EQ(device.Error(), (ErrorTriple{5, 505, 0}));
}

TEST_F(Simulator, I2CServesTheImagesWhole) {
    Open();
    uint8_t bytes[256];
    struct Refusal {
        int address, mode, length;
        ErrorTriple record;
    };
    // Reads must ask for exactly 256 bytes, otherwise {5, 505, 0}. Reads use mode 128, and mode
    // 129 gives {1, 164, 0}. Addresses without an image give {1, 165, 0}.
    const Refusal refusals[] = {
        {0xA2, 128, 255, {5, 505, 0}}, {0xA2, 128, 257, {5, 505, 0}}, {0xA6, 128, 256, {1, 165, 0}},
        {0xA2, 129, 256, {1, 164, 0}}, {0x40, 128, 256, {1, 165, 0}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(testing::Message() << r.address << " " << r.mode << " " << r.length);
        EXPECT_FALSE(device.I2C_Read(r.address, r.mode, 0, r.length, bytes));
        EXPECT_EQ(device.Error(), r.record);
    }
    // Writing with the read mode 128 is refused, just as reading with the write mode is.
    EXPECT_FALSE(device.I2C_Write(0xA0, 128, 0, 256, bytes));
    EXPECT_EQ(device.Error(), (ErrorTriple{1, 164, 0}));
    EXPECT_FALSE(device.I2C_Read(0xA0, 128, 0, 256, nullptr));
    EXPECT_EQ(device.Error(), (ErrorTriple{5, 505, 0}));
    // Probing answers true for 0xA4 but false for 0xA0, even though both images can be read.
    EXPECT_TRUE(device.I2C_Probe(0xA4));
    EXPECT_FALSE(device.I2C_Probe(0xA0));

    // A written image is read back, the offset passed over, until the next open.
    uint8_t original[256];
    ASSERT_TRUE(device.I2C_Read(0xA0, 128, 0, 256, original));
    uint8_t changed[256];
    std::memcpy(changed, original, sizeof changed);
    changed[12] = 0x77;
    // Write uses mode 129. The bytes read back at another offset equal what was written, so the
    // offset does not select where data goes.
    ASSERT_TRUE(device.I2C_Write(0xA0, 129, 40, 256, changed));
    ASSERT_TRUE(device.I2C_Read(0xA0, 128, 99, 256, bytes));
    EXPECT_EQ(std::memcmp(bytes, changed, 256), 0);
    // An image whose first word is 0 does not answer, and the multiplexer is gone.
    uint8_t empty[256] = {};
    // An all-zero image has a checked length of 0, so after this write both reads and probes of
    // 0xA4 fail.
    ASSERT_TRUE(device.I2C_Write(0xA4, 129, 0, 256, empty));
    EXPECT_FALSE(device.I2C_Read(0xA4, 128, 0, 256, bytes));
    EXPECT_EQ(device.Error(), (ErrorTriple{1, 165, 0}));
    EXPECT_FALSE(device.I2C_Probe(0xA4));

    // A close and reopen brings back the built-in images, undoing both writes.
    ASSERT_TRUE(device.Close());
    Open();
    ASSERT_TRUE(device.I2C_Read(0xA0, 128, 0, 256, bytes));
    EXPECT_EQ(std::memcmp(bytes, original, 256), 0);
    EXPECT_TRUE(device.I2C_Probe(0xA4));
}

// One row of the parameterised table: the name printed and used for the test, the call made on an
// initialised simulator, the result it should return and the error record it should leave.
struct Body {
    const char* operation;
    std::function<bool(TestSimulator&)> call;
    bool result;
    ErrorTriple record;  // {9, 9, 9}: left as it was
};
// Lets gtest print a row by its operation name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const Body& b) { return out << b.operation; }

// The sentinel the test writes into the error record before each call. Finding it still there
// means the call left the record untouched.
constexpr ErrorTriple kKept{9, 9, 9};

// Some rows return false yet keep the sentinel, such as ArmChannelEvent or CancelPendingIo; others
// refuse and record a triple. Both the result and the record are checked.
const Body kBodies[] = {
    {"SetParameterInt 12", [](TestSimulator& d) { return d.SetParameterInt(12, 1, 0); }, false, {5, 310, 819}},
    {"SetParameterInt 23", [](TestSimulator& d) { return d.SetParameterInt(23, 1, 0); }, false, {5, 310, 819}},
    {"SetParameterInt 14", [](TestSimulator& d) { return d.SetParameterInt(14, 1, 0); }, false, {5, 505, 0}},
    {"SetParameterInt 29", [](TestSimulator& d) { return d.SetParameterInt(29, 5000, 0); }, true, kKept},
    {"SetParameterInt 22", [](TestSimulator& d) { return d.SetParameterInt(22, 1, 0); }, true, kKept},
    {"GetParameterInt 15", [](TestSimulator& d) { int v; return d.GetParameterInt(15, &v, 0); }, false,
     {5, 310, 819}},
    {"GetParameterInt 30", [](TestSimulator& d) { int v; return d.GetParameterInt(30, &v, 0); }, false,
     {5, 310, 819}},
    {"GetParameterInt 16", [](TestSimulator& d) { int v = 0; return d.GetParameterInt(16, &v, 0) && v == 1; }, true,
     kKept},
    {"SetParameterDouble 12", [](TestSimulator& d) { return d.SetParameterDouble(12, 1.0); }, false, {5, 505, 0}},
    {"SetParameterFlag 27", [](TestSimulator& d) { return d.SetParameterFlag(27, 1, 0); }, false, kKept},
    {"GetParameterFlag", [](TestSimulator& d) {
         // Starting every output at 9 shows whether a call really wrote it: flags 24 and 26 must
         // read 0 and flag 25 must read 1.
         uint8_t a = 9, b = 9, c = 9;
         return d.GetParameterFlag(24, &a, 0) && d.GetParameterFlag(25, &b, 0) && d.GetParameterFlag(26, &c, 0) &&
                a == 0 && b == 1 && c == 0;
     }, true, kKept},
    {"GetParameterFlag 27", [](TestSimulator& d) { uint8_t v; return d.GetParameterFlag(27, &v, 0); }, false,
     {5, 505, 0}},
    {"GetHardwareInfo", [](TestSimulator& d) {
         // Only words 0, 1 and 4 of the hardware info are checked: 50, 0 and 0.
         uint16_t w[5] = {9, 9, 9, 9, 9};
         return d.GetHardwareInfo(w) && w[0] == 50 && w[1] == 0 && w[4] == 0;
     }, true, kKept},
    {"ParaGetPLDVersion", [](TestSimulator& d) { int v = 0; return d.ParaGetPLDVersion(0, &v) && v == 10; }, true,
     kKept},
    {"ParaGetModelNo", [](TestSimulator& d) { int v = 0; return d.ParaGetModelNo(0, &v) && v == 1; }, true, kKept},
    {"GetIntegrationCounterMax",
     [](TestSimulator& d) { int v = 0; return d.GetIntegrationCounterMax(&v) && v == 0xFFFFFF; }, true, kKept},
    {"GetIntegrationCounterMin", [](TestSimulator& d) { int v = 0; return d.GetIntegrationCounterMin(&v) && v == 10; },
     true, kKept},
    {"IsDigInputAvailable", [](TestSimulator& d) { uint8_t m = 0; return d.IsDigInputAvailable(&m) && m == 7; }, true,
     kKept},
    {"IsDigOutputAvailable", [](TestSimulator& d) { uint8_t m = 0; return d.IsDigOutputAvailable(&m) && m == 7; },
     true, kKept},
    {"IOSetDigOutputs 8", [](TestSimulator& d) { return d.IOSetDigOutputs(8, 7); }, false, {5, 505, 827}},
    {"IOSetDigOutput 4", [](TestSimulator& d) { return d.IOSetDigOutput(4, true); }, false, {5, 506, 827}},
    {"IOGetDigInput 4", [](TestSimulator& d) { uint8_t v; return d.IOGetDigInput(4, &v); }, false, {5, 506, 827}},
    {"IOGetDigInput null", [](TestSimulator& d) { return d.IOGetDigInput(1, nullptr); }, false, {5, 505, 0}},
    {"IOGetDigInputs null", [](TestSimulator& d) { return d.IOGetDigInputs(nullptr, 7); }, false, {5, 505, 0}},
    {"ParaGetInputSource", [](TestSimulator& d) { int v = 9; return d.ParaGetInputSource(&v) && v == 0; }, true,
     kKept},
    {"ParaSetInputSource", [](TestSimulator& d) { return d.ParaSetInputSource(1); }, true, kKept},
    {"ParaSetInputLatchMode", [](TestSimulator& d) { return d.ParaSetInputLatchMode(5, 0); }, true, kKept},
    {"I2C_GetTemperature", [](TestSimulator& d) { return d.I2C_GetTemperature(nullptr, 0, 0); }, false, {1, 164, 0}},
    {"I2C_SHT21_GetTH", [](TestSimulator& d) {
         // Both readings start at -1 and must land inside 0 to 32.767.
         float t = -1, h = -1;
         return d.I2C_SHT21_GetTH(&t, &h, 0) && t >= 0 && t <= 32.767f && h >= 0 && h <= 32.767f;
     }, true, kKept},
    {"ReadDeviceIdBlock", [](TestSimulator& d) { uint8_t b[256]; return d.ReadDeviceIdBlock(b, 256, 0); }, false,
     {5, 506, 819}},
    {"WriteDeviceIdBlock", [](TestSimulator& d) { uint8_t b[256] = {}; return d.WriteDeviceIdBlock(b, 256, 0); },
     false, {5, 506, 819}},
    {"ParaSetKrestaTriggerPositions", [](TestSimulator& d) { return d.ParaSetKrestaTriggerPositions(1, 2, 3); },
     false, {5, 506, 819}},
    {"ParaGetKrestaUnitStatus", [](TestSimulator& d) { return d.ParaGetKrestaUnitStatus(nullptr); }, false,
     {5, 506, 819}},
    {"IsWarningSupported", [](TestSimulator& d) {
         // Warnings 1 to 3 are accepted, while 4, 6 and -1 are not. This matches a supported mask
         // of 3 only under a different numbering, so the two checks go separately.
         return d.IsWarningSupported(1) && d.IsWarningSupported(2) && d.IsWarningSupported(3) &&
                !d.IsWarningSupported(4) && !d.IsWarningSupported(6) && !d.IsWarningSupported(-1);
     }, true, kKept},
    {"WriteParameters", [](TestSimulator& d) { return d.WriteParameters(true); }, true, kKept},
    {"IsWorkModeSupported", [](TestSimulator& d) { return d.IsWorkModeSupported(77, 0); }, true, kKept},
    {"HasDeviceTimeStamps", [](TestSimulator& d) { return d.HasDeviceTimeStamps(); }, true, kKept},
    {"IsAcquisitionOk", [](TestSimulator& d) { return d.IsAcquisitionOk(); }, true, kKept},
    {"ApplyLinearization", [](TestSimulator& d) { return d.ApplyLinearization(true); }, true, kKept},
    {"IsDataReadEnabled", [](TestSimulator& d) { return d.IsDataReadEnabled(); }, true, kKept},
    {"ArmChannelEvent", [](TestSimulator& d) { return d.ArmChannelEvent(0); }, false, kKept},
    {"OnChannelEvent", [](TestSimulator& d) { return d.OnChannelEvent(0); }, false, kKept},
    {"GetChannelEventCount", [](TestSimulator& d) { uint8_t n; return d.GetChannelEventCount(&n); }, false, kKept},
    {"CancelPendingIo", [](TestSimulator& d) { return d.CancelPendingIo(); }, false, kKept},
    {"ReservedQuery82", [](TestSimulator& d) { return d.ReservedQuery82() || d.ReservedQuery83(); }, false, kKept},
    {"Reserved108", [](TestSimulator& d) { return d.Reserved108(1, 2, 3) || d.Reserved131(1, 2, 3); }, false, kKept},
    {"IsScanBufferActive", [](TestSimulator& d) { return d.IsScanBufferActive(); }, false, kKept},
    {"ApplyWorkMode 3", [](TestSimulator& d) { return d.ApplyWorkMode(3, true); }, false, {5, 505, 0}},
    {"DeInitializeOperationElectronics",
     [](TestSimulator& d) { return d.DeInitializeOperationElectronics() && !d.IsInitialized(); }, true, kKept},
};

// Reuses the simulator fixture and adds one Body row per instantiation.
class SimulatorBodies : public Simulator, public ::testing::WithParamInterface<Body> {};

TEST_P(SimulatorBodies, GiveTheirResultAndRecord) {
    Initialise();
    // The record is preset to the sentinel after Initialise, so whatever initialising left behind
    // cannot match an expected triple.
    DeviceErrorRecord* r = device.GetErrorRecord();
    *r = {9, 9, 9, {}};
    EXPECT_EQ(GetParam().call(device), GetParam().result);
    EXPECT_EQ(device.Error(), GetParam().record);
}

// gtest test names must be identifiers. Every character that is not a letter or digit becomes '_',
// so "SetParameterInt 12" yields SetParameterInt_12.
INSTANTIATE_TEST_SUITE_P(Simulator, SimulatorBodies, ::testing::ValuesIn(kBodies),
                         [](const ::testing::TestParamInfo<Body>& info) {
                             std::string name = info.param.operation;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The search scans until the brightest pixel reaches the clip. The top pixel climbs 64.75 per ms,
// so 32767 / 64.75 ≈ 506, and noise of up to 436 can bring that down to about (32767 - 436) /
// 64.75 ≈ 499.
TEST_F(Simulator, TheExposureSearchFindsWhereTheRampReachesTheClip) {
    Initialise();
    SetTime(10.0);
    // Warnings stay at 2, the mask Initialise sets, so the search must put the mask back after any
    // change.
    const int16_t warnings = 2;
    int time = 0, result = 7;
    ASSERT_TRUE(device.DetermineMaxIntensity(1, 0, &time, nullptr, &result)) << device.Error();
    EXPECT_EQ(result, 0);
    // 64.75 x T plus noise reaches 32767 there.
    EXPECT_GE(time, 499);
    EXPECT_LE(time, 506);
    EXPECT_EQ(device.warningsEnabled, warnings);
    // The search must restore the 10 ms time, the open shutter and output 2 at 0, whatever it used
    // while searching.
    EXPECT_DOUBLE_EQ(device.integrationTime1, 10.0);
    EXPECT_TRUE(device.shutterOpen);
    uint8_t output2 = 9;
    ASSERT_TRUE(device.IOGetDigInput(2, &output2));
    EXPECT_EQ(output2, 0);

    ASSERT_TRUE(device.DetermineMaxIntensity(1, 100, &time, nullptr, &result));
    // With 100 as the second argument the call still returns true but reports -3 in result, and
    // the device state is left as it was.
    EXPECT_EQ(result, -3);
    EXPECT_EQ(device.warningsEnabled, warnings);
    EXPECT_DOUBLE_EQ(device.integrationTime1, 10.0);
    EXPECT_TRUE(device.shutterOpen);
}

// A clock on which a timed wait never runs out: only its event ends it.
class StandingClock : public win::TimeSource {
public:
    // Installs itself as the process time source and keeps the previous source. The destructor
    // reinstalls it, so this object must outlive every wait that uses it.
    StandingClock() : previous_(win::SetTimeSource(this)) {}
    ~StandingClock() override { win::SetTimeSource(previous_); }
    // Wall-clock time is passed through, but monotonic time stays fixed at one second, so no
    // elapsed time ever accumulates.
    uint64_t FileTimeNow() override { return previous_->FileTimeNow(); }
    uint64_t MonotonicNanoseconds() override { return 1'000'000'000; }
    // Each real wait slice is only 100 µs, so a waiting thread keeps rechecking for its event
    // instead of sleeping for the full length.
    std::chrono::nanoseconds RealTimeFor(uint64_t) override { return std::chrono::microseconds(100); }
    void Sleep(uint32_t) override {}
    // Logs the length of each wait as it begins and wakes any WaitFor caller.
    void WaitStarting(uint32_t milliseconds) override {
        std::lock_guard<std::mutex> g(lock_);
        waits_.push_back(milliseconds);
        changed_.notify_all();
    }
    // Blocks until some wait of exactly this length has started. A wait of any other length does
    // not release it.
    void WaitFor(uint32_t milliseconds) {
        std::unique_lock<std::mutex> g(lock_);
        changed_.wait(g, [&] {
            for (uint32_t w : waits_)
                if (w == milliseconds) return true;
            return false;
        });
    }

private:
    win::TimeSource* previous_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<uint32_t> waits_;
};

// 50 averages of 1000 ms give a single 50000 ms pause. Under the standing clock that pause never
// runs out, so Close must end it; otherwise Close, or the test, would hang.
TEST_F(Simulator, CloseEndsTheIntegrationPauseOfAnAveragedAcquisition) {
    StandingClock standing;
    Initialise();
    Mapped();
    SetTime(1000.0);
    SetAverages(50);
    ASSERT_TRUE(device.StartAcquisition(1));
    // Ensures the acquisition thread is already inside the long pause before Close is called.
    standing.WaitFor(50000);
    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.HasThread());
    EXPECT_FALSE(device.IsOpen());
}

}  // namespace
