// The Ethernet box device on a box device whose answers each case scripts:
// opening, the waiter's table, the acquisition's retries, the reader and its
// checks of the box's description, the configuration the box receives, pixel
// ranges, digital lines and I2C transfers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "error_codes.h"
#include "platform/win/events.h"
#include "platform/win/time.h"
#include "raw_data.h"
#include "record_fixture.h"
#include "scripted_box.h"

using namespace quorrel;

namespace {

// Address handed to every Open call through the helper; the first case checks that the manager
// records it unchanged as the place it created the box.
constexpr uint32_t kBoxAddress = 0x7F000002;

// Fixture that connects a TestBox to a ScriptedManager, which hands out the ScriptedBox `fake`.
// Each case scripts the box's answers, such as outcomes, description, pixels and info, through
// fake's fields before calling the device.
class BoxDevice : public RecordTest {
protected:
    // The base setup runs first, and the manager is attached before any Open, so every connection
    // goes through the scripted manager.
    void SetUp() override {
        RecordTest::SetUp();
        device.SetCommManager(&manager);
    }
    // The device is closed before the base teardown, so a case that leaves the box open still
    // releases it.
    void TearDown() override {
        device.Close();
        RecordTest::TearDown();
    }
    // Only the id and the mode value vary between cases. The second and third arguments stay at 7
    // and 0, and the last argument is an empty string.
    bool Open(int id = 1, int modeValue = 0) { return device.Open(id, 7, 0, kBoxAddress, modeValue, ""); }
    // The fake's call log and sent configurations are cleared after initialisation, so later
    // counts and checks see only what the case itself causes. A failed ASSERT here leaves only
    // this helper, not the calling case.
    void Initialise() {
        ASSERT_TRUE(Open()) << Error();
        ASSERT_TRUE(device.InitializeOperationElectronics(0)) << Error();
        fake.calls.clear();
        fake.sentConfigurations.clear();
    }
    // Turns the device's error record into a comparable triple of category, code and detail.
    ErrorTriple Error() { return TripleOf(*device.GetErrorRecord()); }
    // One acquisition through the worker: the wait's answer.
    bool Acquire(int light = 1) {
        // A start that fails returns false without waiting.
        if (!device.StartAcquisition(light)) return false;
        return device.WaitForAcquisition();
    }
    // A description of one record of P values per channel in the given format.
    void Describe(int format, int records, int channels, int valuesPerChannel) {
        // The description is reset first so that fields set by an earlier call, such as the packed
        // ranges, do not carry over. Format 1 takes 2 bytes a value and any other format 4. For
        // example, format 1 with 1 record, 1 channel and 256 values gives 512 zero bytes, and
        // format 5 gives 1024. One empty scan entry is made per record.
        fake.description = LinqoScanBufferInfo{};
        fake.description.dataFormat = static_cast<uint8_t>(format);
        fake.description.channelCount = static_cast<uint8_t>(channels);
        fake.description.recordCount = static_cast<uint16_t>(records);
        fake.description.valuesPerChannel = static_cast<uint32_t>(valuesPerChannel);
        fake.description.valuesPerScan = static_cast<uint32_t>(channels * valuesPerChannel);
        const size_t width = format == 1 ? 2 : 4;
        fake.pixels.assign(width * records * channels * valuesPerChannel, 0);
        fake.entries.assign(static_cast<size_t>(records), LinqoScanInfo{});
    }
    // Writes the index-th element of width sizeof(T) into the raw pixel bytes. memcpy avoids
    // unaligned stores, but it does not check bounds, so the index must lie within the buffer
    // Describe sized.
    template <typename T>
    void Put(size_t index, T value) {
        std::memcpy(fake.pixels.data() + sizeof(T) * index, &value, sizeof value);
    }

    // Declaration order matters: fake is built before manager, which takes its address, and both
    // are built before device. Destruction runs in reverse.
    ScriptedBox fake;
    ScriptedManager manager{&fake};
    TestBox device;
};

// A second Open on an open device fails with {5, 503, 0}. Close then releases the box exactly
// once.
TEST_F(BoxDevice, OpensTheBoxAtTheCallersAddressOnTheDefaultPort) {
    ASSERT_TRUE(Open()) << Error();
    EXPECT_EQ(manager.createdAt, kBoxAddress);
    EXPECT_EQ(manager.createdPort, 0);
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.configuration.sensorCode[0], 16);
    EXPECT_FALSE(Open());
    EXPECT_EQ(Error(), (ErrorTriple{5, 503, 0}));
    ASSERT_TRUE(device.Close());
    EXPECT_EQ(manager.released, 1);
}

// Address 0 fails with {3, 301, 815}. A box whose interface id (9) differs from the requested id
// (4) is refused with the box's id as detail, and the device stays closed. A lost connection is
// reported as {3, 515, code}.
TEST_F(BoxDevice, AnOpenFailsOnAMissingBoxAMismatchingIdAndAFailedConnection) {
    EXPECT_FALSE(device.Open(1, 7, 0, 0, 0, ""));
    EXPECT_EQ(Error(), (ErrorTriple{3, 301, 815}));

    fake.hello.interfaceId = 9;
    EXPECT_FALSE(Open(4));
    EXPECT_EQ(Error(), (ErrorTriple{3, 312, 9}));
    EXPECT_FALSE(device.IsOpen());
    ASSERT_TRUE(device.Close());

    fake.outcomes = {{LinqoErrConnectionLost}};
    EXPECT_FALSE(Open(9));
    EXPECT_EQ(Error(), (ErrorTriple{3, 515, LinqoErrConnectionLost}));
}

// One row per box answer fed to WaitBoxCompletion. The row is named after its test case and
// carries the expected return and error record.
struct WaiterCase {
    const char* name;
    // Read from the table below: the first field is the box code, the second a detail that can
    // replace the code, the third a status word, and the fourth a detail for the triple's third
    // slot. A fifth field of false means not completed; a sixth of false means the wait itself
    // failed.
    ScriptedBox::Outcome outcome;
    int warnings;  // enabled warning bits
    // Return of WaitBoxCompletion: 0 done, 1 a warning was recorded, -1 failure.
    int result;
    ErrorTriple error;
};

class Waiter : public BoxDevice, public ::testing::WithParamInterface<WaiterCase> {};

// Status words 195 and 196 are reported only when their warning bits (4 and 2) are enabled. 194
// and 197 are reported with no bits enabled. 198 is reported with mask 1, and 199 is silent with
// mask 6. Words 194 to 197 record category 51, and the others category 50. A box code of 0x0302
// takes its second field as the code when that field is nonzero; otherwise it falls back to {3,
// 515, 0x0302}. A timeout that never completed adds 0x1000000 to the box code.
const WaiterCase kWaiterCases[] = {
    {"done", {}, 7, 0, {0, 0, 0}},
    {"wait failed", {0, 0, 0, 0, true, false}, 7, -1, {3, 303, 0}},
    {"not completed", {LinqoErrTimeout, 0, 0, 0, false}, 7, -1, {3, 401, LinqoErrTimeout + 0x1000000}},
    {"not completed without a code", {0, 0, 0, 0, false}, 7, -1, {3, 401, 0}},
    {"fifo full", {0, 0, 194}, 0, 1, {51, 194, 0}},
    {"fifo overflow, warning 4 on", {0, 0, 195}, 4, 1, {51, 195, 0}},
    {"fifo overflow, warning 4 off", {0, 0, 195}, 3, 0, {0, 0, 0}},
    {"spectra buffer overflow on", {0, 0, 196}, 2, 1, {51, 196, 0}},
    {"spectra buffer overflow off", {0, 0, 196}, 5, 0, {0, 0, 0}},
    {"not empty", {0, 0, 197}, 0, 1, {51, 197, 0}},
    {"adc underflow on", {0, 0, 198}, 1, 1, {50, 198, 0}},
    {"adc overflow off", {0, 0, 199}, 6, 0, {0, 0, 0}},
    {"another status word", {0, 0, 300}, 0, 1, {50, 300, 0}},
    {"configuration unsuitable", {0x10201, 0, 0, 77}, 7, -1, {1, 150, 77}},
    {"record start", {0x10220, 0, 0, 3}, 7, -1, {1, 103, 3}},
    {"record end", {0x10221, 0, 0, 4}, 7, -1, {1, 105, 4}},
    {"record sync", {0x10222, 0, 0, 5}, 7, -1, {1, 104, 5}},
    {"no spectra", {0x10300, 0, 0, 6}, 7, -1, {1, 159, 6}},
    {"box code with detail 1", {0x0302, 321, 0, 8}, 7, -1, {3, 321, 8}},
    {"box code without detail 1", {0x0302, 0, 0, 8}, 7, -1, {3, 515, 0x0302}},
    {"refused connection without a mode value", {LinqoErrRefused5}, 7, -1, {3, 515, LinqoErrRefused5}},
};

// Parameter names may only hold letters, digits and underscores. Every other character becomes
// '_', so "fifo overflow, warning 4 on" names the case fifo_overflow__warning_4_on.
INSTANTIATE_TEST_SUITE_P(Box, Waiter, ::testing::ValuesIn(kWaiterCases), [](const auto& info) {
    std::string name;
    // The cast to unsigned char keeps isalnum away from negative char values, which it does not
    // accept.
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST_P(Waiter, TurnsTheBoxOutcomeIntoItsResultAndRecord) {
    ASSERT_TRUE(Open());
    device.warningsEnabled = static_cast<uint16_t>(GetParam().warnings);
    // The record is cleared after Open so the expected triple reflects the wait alone. The
    // scripted outcomes are replaced by the single row's answer.
    device.ClearErrorRecord();
    fake.outcomes = {GetParam().outcome};
    EXPECT_EQ(device.WaitBoxCompletion(true), GetParam().result);
    EXPECT_EQ(Error(), GetParam().error);
}

TEST_F(BoxDevice, ABoxThatKeepsRefusingGetsAFewModeCommandsThenTheRefusalStands) {
    // Ten refusals exceed kMaxModeCommands, so the device sends the mode value that many times and
    // then lets the refusal stand as {3, 515, code}.
    fake.outcomes.assign(10, {LinqoErrRefused5});
    EXPECT_FALSE(Open(1, 0x55));
    EXPECT_EQ(fake.modeValues, std::vector<uint32_t>(CLinqo::kMaxModeCommands, 0x55));
    EXPECT_EQ(Error(), (ErrorTriple{3, 515, LinqoErrRefused5}));

    // A box that takes the mode command opens.
    ASSERT_TRUE(device.Close());
    // The fake keeps appending mode values across opens, so they are cleared before the second
    // attempt. One refusal followed by success then costs exactly one mode command.
    fake.modeValues.clear();
    fake.outcomes = {{LinqoErrRefused5}};
    EXPECT_TRUE(Open(1, 0x55)) << Error();
    EXPECT_EQ(fake.modeValues, std::vector<uint32_t>{0x55});
}

TEST_F(BoxDevice, InitialisationWritesTheDefaultsInTheShortFormWithoutTheRecordStream) {
    Initialise();
    EXPECT_EQ(device.recordStream, false);
    // After initialisation the warning mask is 6, so statuses gated by bit 4 alone, such as 195,
    // stay silent by default.
    EXPECT_EQ(device.warningsEnabled, 6);
    const LinqoScanConfiguration& c = device.config;
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.size, 64);
    EXPECT_EQ(c.sensorWorkMode, 3);
    EXPECT_EQ(c.extraScans, 10);
    EXPECT_EQ(c.scanCount, 1);
    EXPECT_EQ(c.channelLength, 256);
    EXPECT_EQ(c.sensorPixels, 256u);
    EXPECT_EQ(c.valuesPerScan, 256u);
    EXPECT_EQ(c.triggerWait, 60000u);
    EXPECT_EQ(c.cycleTimeComputed, 1);
    EXPECT_EQ(c.forwarded[0], 3);
    EXPECT_EQ(c.forwarded[1], 5);
    EXPECT_EQ(c.forwarded[2], 16);
    EXPECT_EQ(c.pixelBounds[0], 0);
    EXPECT_EQ(c.pixelBounds[1], 0xFFFF);
    EXPECT_EQ(c.pixelBounds[2], 0xFFFF);
    // The deleting time is twice the shortest time, then the acquisition time the same.
    EXPECT_EQ(c.integrationTime0, c.integrationTime1);
    EXPECT_NE(c.integrationTime0, 0u);

    // What goes to the box is the short form: kind 1, 52 bytes.
    ASSERT_TRUE(device.WriteParameters(true));
    ASSERT_EQ(fake.sentConfigurations.size(), 1u);
    EXPECT_EQ(fake.sentConfigurations[0].kind, 1);
    EXPECT_EQ(fake.sentConfigurations[0].size, 52);
    EXPECT_EQ(fake.sentConfigurations[0].flags & 0x10, 0x10u);
    // The re-initialise flag goes with that one send only.
    EXPECT_EQ(device.config.flags & 0x10, 0u);
}

// When the box reports a record stream, initialisation turns on the box's own dark subtraction and
// allows up to 255 averages. The long form is sent even when WriteParameters is given false.
TEST_F(BoxDevice, WithTheRecordStreamTheLongFormGoesAndTheBoxSubtractsTheDark) {
    fake.recordStream = true;
    Initialise();
    EXPECT_TRUE(device.recordStream);
    EXPECT_TRUE(device.boxDarkFlag);
    int limit = 0;
    ASSERT_TRUE(device.GetAverageNumberLimit(0, &limit));
    EXPECT_EQ(limit, 255);
    ASSERT_TRUE(device.WriteParameters(false));
    EXPECT_EQ(fake.sentConfigurations.back().kind, 2);
    EXPECT_EQ(fake.sentConfigurations.back().size, 64);

}

TEST_F(BoxDevice, AFailingSwitchOfTheBoxsDarkSubtractionFailsTheInitialisation) {
    fake.recordStream = true;
    ASSERT_TRUE(Open());
    // The device information, the parameters, the input mode, then the switch.
    fake.outcomes = {{}, {}, {}, {LinqoErrConnectionLost}};
    EXPECT_FALSE(device.InitializeOperationElectronics(0));
    EXPECT_EQ(Error(), (ErrorTriple{3, 515, LinqoErrConnectionLost}));
    EXPECT_EQ(fake.Count("processing 1 on"), 1);
    EXPECT_FALSE(device.boxDarkFlag);
    EXPECT_FALSE(device.IsInitialized());
}

TEST_F(BoxDevice, ABurstNumberAboveAByteReachesTheConfigurationWhole) {
    Initialise();
    // A scan count of 300 must reach the sent configuration whole, not cut to a byte (300 & 0xFF
    // is 44). Parameter 15's value 2 shows up as the acquisition mode.
    ASSERT_TRUE(device.SetParameterInt(15, 2, 0)) << Error();
    ASSERT_TRUE(device.SetParameterInt(16, 300, 0)) << Error();
    ASSERT_TRUE(device.WriteParameters(false));
    ASSERT_FALSE(fake.sentConfigurations.empty());
    EXPECT_EQ(fake.sentConfigurations.back().scanCount, 300);
    EXPECT_EQ(fake.sentConfigurations.back().acquisitionMode, 2);
}

// One firmware version, work-mode code and flag set, with whether the mode is accepted and the
// detail recorded when it is not.
struct WorkModeCase {
    int firmware;
    int code, flags;
    bool accepted;
    int32_t info;
};

TEST_F(BoxDevice, WorkModesFollowTheFirmware) {
    // Code 6 needs firmware 165, and 51 is accepted at 190 while 48 is refused at 189. Flag 0x08
    // is accepted from 166 and flag 0x20 from 191. Flag 0x10 passes at 190 with code 5 but not
    // with code 3, and not at 189. A refused code records detail 805 and a refused flag 841, both
    // under {5, 310}.
    const WorkModeCase cases[] = {
        {100, 3, 0, true, 0},      {100, 13, 0, true, 0},       {164, 6, 0, false, 805},
        {165, 6, 0, true, 0},      {165, 0xFF21, 0, true, 0},   {189, 48, 0, false, 805},
        {190, 51, 0, true, 0},     {200, 0, 0, false, 805},     {200, 14, 0, false, 805},
        {165, 3, 0x08, false, 841}, {166, 3, 0x08, true, 0},    {190, 3, 0x20, false, 841},
        {191, 3, 0x20, true, 0},   {190, 5, 0x10, true, 0},     {190, 3, 0x10, false, 841},
        {189, 5, 0x10, false, 841}, {200, 0xFF28, 0, false, 805},
    };
    ASSERT_TRUE(Open());
    for (const WorkModeCase& c : cases) {
        fake.info.firmwareVersion = static_cast<uint16_t>(c.firmware);
        uint16_t words[5];
        // Re-reading the hardware info each round picks up the scripted firmware version, which
        // comes back in word 3.
        ASSERT_TRUE(device.GetHardwareInfo(words));
        EXPECT_EQ(words[3], c.firmware);
        EXPECT_EQ(device.IsWorkModeSupported(c.code, c.flags), c.accepted) << c.firmware << " " << c.code;
        if (!c.accepted) {
            EXPECT_EQ(Error(), (ErrorTriple{5, 310, c.info})) << c.code;
        }
    }
    // At the last firmware, 200, the code 0xFF28 refused above becomes acceptable once the box
    // reports capability bit 0x10.
    fake.info.capabilities = 0x10;
    uint16_t words[5];
    ASSERT_TRUE(device.GetHardwareInfo(words));
    EXPECT_TRUE(device.IsWorkModeSupported(0xFF28, 0));
}

// --- Acquisitions ---------------------------------------------------------------

TEST_F(BoxDevice, AnAcquisitionAskedForAgainIsRepeatedUpToFiveTimes) {
    Initialise();
    QuorrelRawData* record = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(1, record));
    Describe(1, 1, 1, 256);
    // Box code 0x10301 makes the device run the scan again. With 0 to 4 such answers queued, the
    // acquisition succeeds after retries + 1 scans. Each retry's data wait is trunc((averages + 2)
    // × integration time); for example, 1 average at 10 ms gives 30. Five answers exhaust the
    // retries and record {3, 303, 0}.
    const ScriptedBox::Outcome retry{0x10301};
    for (int retries = 0; retries <= 4; ++retries) {
        fake.calls.clear();
        fake.waitForDataTimes.clear();
        fake.outcomes.assign(static_cast<size_t>(retries), retry);
        EXPECT_TRUE(Acquire()) << retries << ": " << Error();
        EXPECT_EQ(fake.Count("scan"), retries + 1);
        // Each retry waits (averages + 2) x the integration time for the data.
        ASSERT_EQ(fake.waitForDataTimes.size(), static_cast<size_t>(retries));
        double ms = 0;
        ASSERT_TRUE(device.GetParameterDouble(11, &ms, 0));
        for (uint32_t t : fake.waitForDataTimes) EXPECT_EQ(t, static_cast<uint32_t>(std::trunc((device.averages + 2) * ms)));
        EXPECT_TRUE(device.ReadSpectra(1)) << Error();
    }
    fake.outcomes.assign(5, retry);
    EXPECT_FALSE(Acquire());
    EXPECT_EQ(Error(), (ErrorTriple{3, 303, 0}));
    // Data that never came are not waited for in vain: the last row stands.
    fake.waitForDataResult = false;
    fake.outcomes = {retry};
    EXPECT_FALSE(Acquire());
    EXPECT_EQ(Error(), (ErrorTriple{3, 515, 0x10301}));
}

TEST_F(BoxDevice, AWarningFailsTheHookButTheAcquisitionStandsWithTheWarning) {
    Initialise();
    // Status 197 is reported even with every warning bit off. The acquisition still returns true,
    // and the record holds {51, 197, 0}.
    device.warningsEnabled = 0;
    fake.outcomes = {{0, 0, 197}};
    EXPECT_TRUE(Acquire());
    EXPECT_EQ(Error(), (ErrorTriple{51, 197, 0}));
}

TEST_F(BoxDevice, ARefusedReadFailsTheAcquisitionEvenWhenTheLastRequestEndedWell) {
    Initialise();
    // The refused read reaches the record with the same 0x1000000 offset on the box code that a
    // timeout that never completed gets in the waiter table.
    fake.refuseNext = true;
    EXPECT_FALSE(Acquire());
    EXPECT_EQ(Error(), (ErrorTriple{3, 303, LinqoErrBusy + 0x1000000}));
}

// --- The reader -------------------------------------------------------------------

TEST_F(BoxDevice, TheReaderTakesFormatsOneThreeAndFive) {
    Initialise();
    QuorrelRawData* record = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(1, record));
    struct Case {
        int format;
        double expected;
    };
    // Format 1 is read as int16 and format 5 as float, both unscaled. Format 3 is int32 divided by
    // 100, so 1234 gives 12.34 and a step of 100 between pixels gives 1. Each case therefore
    // expects value 10 to be the first plus 10. Pixel numbers count from 1, so index 10 holds 11.
    // A lock count back at zero shows every lock taken was released.
    for (const Case c : {Case{1, -1234}, Case{3, 12.34}, Case{5, 0.25}}) {
        Describe(c.format, 1, 1, 256);
        for (int j = 0; j < 256; ++j) {
            if (c.format == 1) Put<int16_t>(j, static_cast<int16_t>(-1234 + j));
            if (c.format == 3) Put<int32_t>(j, 1234 + 100 * j);
            if (c.format == 5) Put<float>(j, 0.25f + j);
        }
        ASSERT_TRUE(device.ReadSpectra(1)) << Error();
        ASSERT_EQ(record->rawData.count, 256);
        EXPECT_DOUBLE_EQ(record->rawData.data[0], c.expected) << c.format;
        EXPECT_DOUBLE_EQ(record->rawData.data[10], c.expected + 10) << c.format;
        EXPECT_DOUBLE_EQ(record->pixelNumbers.data[10], 11);
        EXPECT_EQ(record->pixelCount, 256);
        EXPECT_EQ(record->scanCount, 1);
        EXPECT_EQ(fake.lockCount, 0);
    }
    // Format 2 is refused. The first slot of the triple follows the argument: reading 1 records
    // category 1 and reading 2 records category 5.
    Describe(2, 1, 1, 256);
    EXPECT_FALSE(device.ReadSpectra(1));
    EXPECT_EQ(Error(), (ErrorTriple{1, 505, 0}));
    EXPECT_FALSE(device.ReadSpectra(2));
    EXPECT_EQ(Error(), (ErrorTriple{5, 505, 0}));
}

TEST_F(BoxDevice, ADescriptionLargerThanItsDataIsRefusedBeforeAnyValueIsRead) {
    Initialise();
    QuorrelRawData* record = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(1, record));
    // The device reads 256 values a scan, the box describes fewer.
    for (const int values : {0, 1, 255}) {
        Describe(1, 1, 1, values);
        // The pixel bytes are cut to exactly what the description promises. The refusal therefore
        // rests on the described count being below the 256 values a scan the device reads, not on
        // a short buffer. It happens before the lock is taken.
        fake.pixels.resize(2 * static_cast<size_t>(values));
        EXPECT_FALSE(device.ReadSpectra(1)) << values;
        EXPECT_EQ(Error(), (ErrorTriple{1, 505, 0})) << values;
        EXPECT_EQ(fake.lockCount, 0);
        EXPECT_FALSE(fake.lockHeld);
    }
    // No records at all.
    Describe(1, 0, 1, 256);
    EXPECT_FALSE(device.ReadSpectra(1));
    EXPECT_EQ(Error(), (ErrorTriple{1, 505, 0}));
    // Records, but no per-scan information.
    Describe(1, 1, 1, 256);
    fake.entries.clear();
    EXPECT_FALSE(device.ReadSpectra(1));
    EXPECT_EQ(Error(), (ErrorTriple{1, 502, 0}));
    EXPECT_EQ(fake.lockCount, 0);
}

TEST_F(BoxDevice, PackedRangesPutEachPixelAtItsPlaceAndTheRestAtZero) {
    fake.recordStream = true;
    Initialise();
    QuorrelRawData* record = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(1, record));
    // Range 1 is pixels 10-19, range 2 pixels 30-39: twenty values packed.
    Describe(5, 1, 1, 20);
    fake.description.size = 36;
    fake.description.rangesPresent = 1;
    fake.description.range1First = 10;
    fake.description.range1Last = 19;
    fake.description.range2First = 30;
    fake.description.range2Last = 39;
    for (int k = 0; k < 20; ++k) Put<float>(k, static_cast<float>(1000 + k));
    ASSERT_TRUE(device.ReadSpectra(1)) << Error();
    // Pixels outside both ranges, or past the 256 sensor pixels, give -1.
    EXPECT_EQ(device.PackedPixelOffset(9), -1);
    EXPECT_EQ(device.PackedPixelOffset(10), 10);
    EXPECT_EQ(device.PackedPixelOffset(30), 20);
    EXPECT_EQ(device.PackedPixelOffset(256), -1);
    EXPECT_DOUBLE_EQ(record->rawData.data[9], 0.0);
    EXPECT_DOUBLE_EQ(record->rawData.data[10], 1000);
    EXPECT_DOUBLE_EQ(record->rawData.data[19], 1009);
    EXPECT_DOUBLE_EQ(record->rawData.data[25], 0.0);
    EXPECT_DOUBLE_EQ(record->rawData.data[30], 1010);
    EXPECT_DOUBLE_EQ(record->rawData.data[39], 1019);

    // Ranges that point past the packed values are refused.
    fake.description.range2Last = 45;
    EXPECT_FALSE(device.ReadSpectra(1));
    EXPECT_EQ(Error(), (ErrorTriple{1, 505, 0}));
}

TEST_F(BoxDevice, TheDarkTheBoxSubtractedIsAddedBackOnlyWhenTheRecordDoesNotAskForIt) {
    fake.recordStream = true;
    Initialise();
    ASSERT_TRUE(device.boxDarkFlag);
    QuorrelRawData* record = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(1, record));
    Describe(5, 1, 1, 256);
    for (int j = 0; j < 256; ++j) Put<float>(j, 100.0f);
    // A dark spectrum of 7 everywhere.
    std::vector<uint8_t> light = fake.pixels;
    for (int j = 0; j < 256; ++j) Put<float>(j, 7.0f);
    ASSERT_TRUE(device.ReadSpectra(0));
    ASSERT_EQ(record->darkCurrent.count, 256);
    EXPECT_EQ(record->darkSubtracted, 0);
    fake.pixels = light;

    struct Case {
        int mode;
        bool firstPixels;
        double value;
        int subtracted;
    };
    // With mode 1 the record wants the dark removed and the box already did it, so 100 stays and
    // the record is marked subtracted. With mode 0 the stored dark is added back, giving 107. With
    // darkFirstPixelOn set, nothing is added back.
    for (const Case c : {Case{1, false, 100, 1}, Case{0, false, 107, 0}, Case{0, true, 100, 0}}) {
        record->darkCorrectionMode = c.mode;
        device.darkFirstPixelOn = c.firstPixels;
        ASSERT_TRUE(device.ReadSpectra(1)) << Error();
        EXPECT_DOUBLE_EQ(record->rawData.data[5], c.value) << c.mode << c.firstPixels;
        EXPECT_EQ(record->darkSubtracted, c.subtracted) << c.mode << c.firstPixels;
    }
}

TEST_F(BoxDevice, StampsComeFromTheBoxAndEveryRecordThatSeesTheCounterWrapMovesOn) {
    Initialise();
    // Channels 1 and 2 of the multiplexer board, side by side.
    ASSERT_TRUE(device.SetParameterInt(17, 2, 0)) << Error();
    ASSERT_TRUE(device.SetParameterInt(18, 2, 0)) << Error();
    ASSERT_TRUE(device.SetParameterInt(19, 2, 0)) << Error();
    QuorrelRawData* first = NewRecord();
    QuorrelRawData* second = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(1, first));
    ASSERT_TRUE(device.ParaSetMapping(2, second));
    // Two channels interleave value by value. Even elements go to channel 1 (j) and odd elements
    // to channel 2 (1000 + j), so the first record's value 3 is 3 and the second's is 1003.
    Describe(1, 1, 2, 256);
    for (int j = 0; j < 256; ++j) {
        Put<int16_t>(2 * static_cast<size_t>(j), static_cast<int16_t>(j));
        Put<int16_t>(2 * static_cast<size_t>(j) + 1, static_cast<int16_t>(1000 + j));
    }
    // The entry holds two stamp words, then hour, minute, second, day, month, year and the scan
    // counter. The microsecond count joins stamp2 as the high word with stamp1 as the low word.
    fake.entries[0] = {0x1000, 0x0000CAFE, 13, 14, 15, 16, 11, 2024, 77, 0};
    ASSERT_TRUE(device.ReadSpectra(1)) << Error();
    EXPECT_DOUBLE_EQ(first->rawData.data[3], 3);
    EXPECT_DOUBLE_EQ(second->rawData.data[3], 1003);
    // The expected time base is the clock the device set on the box, with its two 32-bit halves
    // joined.
    const uint64_t timeBase = fake.clockSet.dwLowDateTime | uint64_t{fake.clockSet.dwHighDateTime} << 32;
    for (QuorrelRawData* r : {first, second}) {
        ASSERT_EQ(r->scanEntryCount, 1);
        const QuorrelScanEntry& e = r->scanEntries[0];
        EXPECT_EQ(e.stamp.second, 15);
        EXPECT_EQ(e.stamp.minute, 14);
        EXPECT_EQ(e.stamp.hour, 13);
        EXPECT_EQ(e.stamp.day, 16);
        EXPECT_EQ(e.stamp.month, 11);
        EXPECT_EQ(e.stamp.year, 2024);
        EXPECT_EQ(e.scanCounter, 77);
        EXPECT_EQ(e.microseconds, 0x0000CAFE00001000ull);
        EXPECT_EQ(r->timeBase, timeBase);
    }
    // The box's counter went back: both records move their times on.
    fake.entries[0].stamp1 = 0x10;
    fake.entries[0].stamp2 = 0;
    ASSERT_TRUE(device.ReadSpectra(1)) << Error();
    for (QuorrelRawData* r : {first, second}) {
        EXPECT_EQ(r->timeOffset, CLinqo::kCounterWrapOffset);
        EXPECT_EQ(r->timeBase, timeBase + CLinqo::kCounterWrapOffset);
    }
    // A new mapping starts the record's counting afresh.
    ASSERT_TRUE(device.ParaSetMapping(2, second));
    EXPECT_EQ(second->timeOffset, 0u);
    EXPECT_EQ(second->firstScanCounter, 0u);
}

TEST_F(BoxDevice, DemoScansCarryOneUtcEntryPerScan) {
    Initialise();
    device.demoMode = 1;
    // Parameter 16 set to 3 makes the demo acquisition produce three scans: three UTC entries and
    // 3 × 256 values.
    ASSERT_TRUE(device.SetParameterInt(15, 2, 0));
    ASSERT_TRUE(device.SetParameterInt(16, 3, 0));
    QuorrelRawData* record = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(1, record));
    ASSERT_TRUE(Acquire()) << Error();
    ASSERT_TRUE(device.ReadSpectra(1)) << Error();
    win::SYSTEMTIME utc{};
    win::GetSystemTime(&utc);
    ASSERT_EQ(device.demoScanInfo.size(), 3u);
    ASSERT_EQ(record->scanEntryCount, 3);
    EXPECT_EQ(record->rawData.count, 3 * 256);
    const QuorrelTimeStamp& s = record->scanEntries[2].stamp;
    const int seconds = s.hour * 3600 + s.minute * 60 + s.second;
    const int now = utc.wHour * 3600 + utc.wMinute * 60 + utc.wSecond;
    // The difference is taken modulo a day so a scan just before midnight still counts as recent.
    // For example, a stamp at 86370 s and a clock at 10 s give (10 − 86370 + 86400) % 86400 = 40.
    EXPECT_LE((now - seconds + 86400) % 86400, 120) << s.hour << ":" << s.minute;
    EXPECT_EQ(s.year, utc.wYear);
}

// --- Configuration operations -----------------------------------------------------

struct RegionCase {
    uint16_t first1, last1, first2, last2;
    bool accepted;
    uint16_t bounds[4];
};

TEST_F(BoxDevice, RegionsKeepRangeOneWhenRangeTwoIsRefused) {
    // Range 2 is refused when it overlaps range 1 (15 or 20 within 10–20) or ends past pixel 255,
    // and range 1 is then kept. A single-pixel range at 255 is accepted. A reversed range 1, or
    // one ending at 256, clears all four bounds to 0xFFFF. Every refusal records {5, 505, 831}.
    const RegionCase cases[] = {
        {10, 20, 0xFFFF, 0xFFFF, true, {10, 20, 0xFFFF, 0xFFFF}},
        {10, 20, 30, 40, true, {10, 20, 30, 40}},
        {10, 20, 15, 40, false, {10, 20, 0xFFFF, 0xFFFF}},
        {10, 20, 20, 40, false, {10, 20, 0xFFFF, 0xFFFF}},
        {10, 20, 30, 256, false, {10, 20, 0xFFFF, 0xFFFF}},
        {0, 255, 255, 255, true, {0, 255, 255, 255}},
        {20, 10, 30, 40, false, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {10, 256, 0xFFFF, 0xFFFF, false, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
    };
    fake.recordStream = true;
    Initialise();
    for (const RegionCase& c : cases) {
        // The record is two 32-bit words followed by four 16-bit bounds. Its leading word matches
        // the 16-byte length, and a leading 12 is refused with detail 847.
        const uint32_t head[2] = {16, 0};
        uint8_t record[16];
        std::memcpy(record, head, 8);
        const uint16_t ranges[4] = {c.first1, c.last1, c.first2, c.last2};
        std::memcpy(record + 8, ranges, 8);
        EXPECT_EQ(device.ParaSetROISettings(record), c.accepted) << c.first1 << "-" << c.last1 << " " << c.first2;
        if (!c.accepted) {
            EXPECT_EQ(Error(), (ErrorTriple{5, 505, 831}));
        }
        for (int k = 0; k < 4; ++k) EXPECT_EQ(device.config.pixelBounds[k], c.bounds[k]) << k;
    }
    uint32_t bad[4] = {12, 0, 0, 0};
    EXPECT_FALSE(device.ParaSetROISettings(bad));
    EXPECT_EQ(Error(), (ErrorTriple{5, 505, 847}));
    EXPECT_FALSE(device.ParaSetROISettings(nullptr));
    EXPECT_EQ(Error(), (ErrorTriple{5, 505, 0}));
}

TEST_F(BoxDevice, DigitalOutputsGoOutMaskedAndTheShutterFollowsItsOutput) {
    Initialise();
    fake.outputWrites.clear();
    // Outputs are numbered from 1. After setting 2, setting output 3 adds bit 0x4 and writes 6. A
    // mask with bit 0x8 or output 4 is refused with {5, 506, 827}.
    ASSERT_TRUE(device.IOSetDigOutputs(7, 5));
    EXPECT_EQ(fake.outputWrites, (std::vector<uint16_t>{5, 5}));
    EXPECT_EQ(device.outputs, 5);
    ASSERT_TRUE(device.IOSetDigOutputs(2, 2));
    EXPECT_EQ(device.outputs, 2);
    ASSERT_TRUE(device.IOSetDigOutput(3, true));
    EXPECT_EQ(fake.outputWrites.back(), 6);
    EXPECT_FALSE(device.IOSetDigOutputs(8, 7));
    EXPECT_EQ(Error(), (ErrorTriple{5, 506, 827}));
    EXPECT_FALSE(device.IOSetDigOutput(4, true));
    EXPECT_EQ(Error(), (ErrorTriple{5, 506, 827}));
    int inputs = -1;
    // The fake's inputs read back as 5 under mask 7. Input 2, bit 0x2 of 5, is low.
    ASSERT_TRUE(device.IOGetDigInputs(&inputs, 7));
    EXPECT_EQ(inputs, 5);
    uint8_t level = 9;
    ASSERT_TRUE(device.IOGetDigInput(2, &level));
    EXPECT_EQ(level, 0);
}

TEST_F(BoxDevice, I2CTransfersInAStreamingWorkModeRunInWorkModeThreeAndReturnAlsoAfterAFailure) {
    Initialise();
    // Parameter 21 set to 7 puts the sensor in work mode 7. Each transfer is framed by a switch to
    // mode 3 and a switch back to 7, and the switch back happens even when the transfer fails.
    ASSERT_TRUE(device.SetParameterInt(21, 7, 0)) << Error();
    uint8_t data[256] = {};
    for (const bool fails : {false, true}) {
        fake.sentSensorModes.clear();
        if (fails) {
            // The configure to mode 3 passes, the transfer fails.
            fake.outcomes = {{}, {0x0011, 0, 0, 0}};
        }
        EXPECT_EQ(device.I2C_Read(0xA0, kEepromReadMode, 0, 256, data), !fails) << Error();
        EXPECT_EQ(fake.sentSensorModes, (std::vector<uint16_t>{3, 7})) << fails;
        EXPECT_EQ(device.sensorWorkMode, 7);
        if (fails) {
            EXPECT_EQ(Error(), (ErrorTriple{3, 515, 0x0011}));
        }
    }
    // The data still holds what the successful first read brought back. Writes are refused
    // outright with {5, 310, 819}.
    EXPECT_EQ(ReadWord(data, 4), kFrontEndImage);
    EXPECT_FALSE(device.I2C_Write(0xA2, kEepromWriteMode, 0, 16, data));
    EXPECT_EQ(Error(), (ErrorTriple{5, 310, 819}));
}

TEST_F(BoxDevice, FixedBodiesAnswerAsTheBoxHasThem) {
    Initialise();
    EXPECT_FALSE(device.ParaSetTriggerDelay(10));
    EXPECT_EQ(Error(), (ErrorTriple{5, 506, 819}));
    // A delay that does not fit 16 bits is refused as a bad value {5, 505, 0}, not as unsupported.
    EXPECT_FALSE(device.ParaSetTriggerDelay(0x10000));
    EXPECT_EQ(Error(), (ErrorTriple{5, 505, 0}));
    EXPECT_FALSE(device.I2C_GetTemperature(nullptr, 0, 0));
    EXPECT_EQ(Error(), (ErrorTriple{5, 310, 819}));
    uint8_t count = 9;
    ASSERT_TRUE(device.GetChannelEventCount(&count));
    EXPECT_EQ(count, 0);
    // Position 8196 and above is refused with 819, and a first argument of 3 with 808. Three
    // positions ending at 8195 are accepted and sent with size 8.
    EXPECT_FALSE(device.ParaSetKrestaTriggerPositions(1, 8196, 9000));
    EXPECT_EQ(Error(), (ErrorTriple{5, 505, 819}));
    EXPECT_FALSE(device.ParaSetKrestaTriggerPositions(3, 2, 9));
    EXPECT_EQ(Error(), (ErrorTriple{5, 505, 808}));
    ASSERT_TRUE(device.ParaSetKrestaTriggerPositions(1, 2, 8195));
    EXPECT_EQ(fake.triggerPositions.size, 8);
    EXPECT_EQ(fake.triggerPositions.positions[2], 8195);
    uint8_t status[40];
    // The buffer is pre-filled with 0xEE so any byte the call leaves untouched would show. The
    // double at offset 8 and the six 32-bit words from offset 16 are then checked.
    std::memset(status, 0xEE, sizeof status);
    ASSERT_TRUE(device.ParaGetKrestaUnitStatus(status));
    double value;
    std::memcpy(&value, status + 8, sizeof value);
    EXPECT_DOUBLE_EQ(value, 21.5);
    int32_t words[6];
    std::memcpy(words, status + 16, sizeof words);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[4], 5);
    EXPECT_EQ(words[5], 0);
}

}  // namespace
