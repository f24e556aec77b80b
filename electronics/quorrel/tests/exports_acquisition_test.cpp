// The acquisition, shutter, digital-line and warning exports as a client
// reaches them: on the simulated electronics (interface type 10), and on
// recording devices for what the simulator cannot show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "error_box.h"
#include "error_codes.h"
#include "last_error.h"
#include "ordinal_rows.h"
#include "platform/win/message_box.h"
#include "platform/win/time.h"
#include "quorrel/quorrel_acquisition.h"
#include "quorrel/quorrel_i2c.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel/quorrel_parameters.h"
#include "quorrel/quorrel_raw_data.h"
#include "quorrel/quorrel_sensor_params.h"
#include "recorded_error.h"
#include "recording_device.h"
#include "simulator_fixture.h"

using namespace quorrel;

namespace {

// The noise-free count of pixel j at t ms over 256 pixels.
double ramp(double t, int j) { return t * 32000 / 500 / 256 * j + t; }

// Copies the function name out of the last-error record so it compares as a string.
std::string lastFunction() { return CopyLastError().function; }

class SimulatorAcquisition : public SimulatorExportTest {
  protected:
    // A record on channel 1 of the interface, its dark current not subtracted.
    QuorrelRawDataHandle MappedRecord(int32_t id, double milliseconds) {
        QuorrelRawDataHandle record = NewRecord();
        // Maps the record's channel 1 to the interface id, so an acquisition on that interface
        // fills this record.
        EXPECT_EQ(Quorrel_ParaSetMapping(&record, 1, id), 0) << lastRecorded();
        EXPECT_EQ(Quorrel_ParaSetDarkCurrentCorrectionMode(&record, 0), 0);
        EXPECT_EQ(Quorrel_ParaSetIntegrationTime(&milliseconds, id), 0) << lastRecorded();
        return record;
    }
    static std::vector<double> Stored(int32_t (*read)(QuorrelRawDataHandle*, double*), QuorrelRawDataHandle& record) {
        // Sized from the record's own pixel count, so the read fills it exactly.
        std::vector<double> values(record->pixelCount);
        EXPECT_EQ(read(&record, values.data()), 0);
        return values;
    }
    static int32_t Input(int32_t (*read)(int32_t*, int32_t), int32_t id) {
        // Starts at -1 so a read that wrote nothing cannot pass as level 0 or 1.
        int32_t level = -1;
        EXPECT_EQ(read(&level, id), 0) << lastRecorded();
        return level;
    }
};

// The order a client follows on one simulated interface, id 3. It opens, initialises, reads the
// configuration and sensor parameters, and sets up a record. Then it acquires, reads the stored
// data, takes a dark current with the shutter, reads a time stamp and drives the lines. Last it
// de-initialises and closes.
TEST_F(SimulatorAcquisition, TheSensorInterfacesSequence) {
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kTypeSimulator, 3), 0);
    win::Sleep(50);
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 3), 0);
    QuorrelActualConfiguration configuration{};
    EXPECT_GT(Quorrel_GetActualConfigurationEx(0, &configuration, 3), 0);
    EXPECT_EQ(configuration.pixelCount[0], 256);
    QuorrelSensorParamsEx2 sensor{};
    // The size field must hold the struct's size before the call.
    sensor.size = sizeof sensor;
    ASSERT_EQ(Quorrel_HWConfig_GetSensorParamsEx2(0, &sensor, 1, 3), 0) << lastRecorded();
    EXPECT_EQ(sensor.sensorLength, 256);

    QuorrelRawDataHandle record = nullptr;
    ASSERT_EQ(Quorrel_AllocRawData(&record), 0);
    Adopt(record);
    ASSERT_EQ(Quorrel_ParaSetMapping(&record, 1, 3), 0);
    ASSERT_EQ(Quorrel_ParaSetDarkCurrentCorrectionMode(&record, 0), 0);
    ASSERT_EQ(Quorrel_ParaSetSensorWorkMode(0, 1, 3), 0) << lastRecorded();
    double ms = 10.0;
    ASSERT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 3), 0);
    int32_t averages = 1;
    ASSERT_EQ(Quorrel_ParaSetAverageNumber(&averages, 3), 0);
    // Mask 2 enables one check and 1 shows its boxes.
    ASSERT_EQ(Quorrel_WarningMessagesEx(2, 1, 3), 0) << lastRecorded();

    ASSERT_EQ(Quorrel_GetSpectra(0), 0) << lastRecorded();
    const std::vector<double> raw = Stored(Quorrel_GetStoredRawData, record);
    const std::vector<double> pixels = Stored(Quorrel_GetStoredPixelnumber, record);
    ASSERT_EQ(raw.size(), 256u);
    // Each count lies on or above the noise-free ramp by at most 436. At 10 ms, pixel 128 sits at
    // 10 * 32000 / 500 / 256 * 128 + 10 = 330. Pixel numbers run from 1.
    for (int j = 0; j < 256; ++j) {
        ASSERT_GE(raw[j] - ramp(10.0, j), 0) << j;
        ASSERT_LE(raw[j] - ramp(10.0, j), 436) << j;
        ASSERT_EQ(pixels[j], j + 1);
    }
    double min = 0, max = 0, minPercent = 0, maxPercent = 0;
    ASSERT_EQ(Quorrel_GetStoredIntensity(&record, &min, &max, &minPercent, &maxPercent), 0);
    EXPECT_EQ(max, *std::max_element(raw.begin(), raw.end()));
    EXPECT_EQ(min, *std::min_element(raw.begin(), raw.end()));
    // The percentage is taken of 32767.
    EXPECT_NEAR(maxPercent, max * 100 / 32767, 1e-9);
    // The shutter rests open: its output (2) is off.
    EXPECT_EQ(Input(Quorrel_IOGetDigInput2, 3), 0);

    // Clears the fake clock's waits so only the dark-current call's waits are counted.
    clock.ClearRecords();
    ASSERT_EQ(Quorrel_GetDarkCurrentWithShutter(200, 3), 0) << lastRecorded();
    const std::vector<double> dark = Stored(Quorrel_GetStoredDarkcurrentData, record);
    for (int j = 0; j < 256; ++j) {
        // The stored dark values, times ten, fall in the same band as the raw counts, with 1e-6
        // allowed for rounding.
        ASSERT_GE(dark[j] * 10 - ramp(10.0, j), -1e-6) << j;
        ASSERT_LE(dark[j] * 10 - ramp(10.0, j), 436 + 1e-6) << j;
    }
    const std::vector<uint32_t> waits = clock.Waits();
    // The 200 given is waited exactly twice.
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 200u), 2);
    // Output 2 is off again, so the shutter is back at rest.
    EXPECT_EQ(Input(Quorrel_IOGetDigInput2, 3), 0);

    int32_t counter = -1;
    QuorrelTimeStamp stamp{};
    ASSERT_EQ(Quorrel_GetStoredTimeStamp(&record, 1, &counter, &stamp, nullptr), 0) << lastRecorded();
    EXPECT_GE(stamp.year, 2024);

    ASSERT_EQ(Quorrel_IOSetDigOutput1(1, 3), 0);
    // Any nonzero level switches an output on, so 7 reads back as 1.
    ASSERT_EQ(Quorrel_IOSetDigOutput3(7, 3), 0);
    EXPECT_EQ(Input(Quorrel_IOGetDigInput1, 3), 1);
    EXPECT_EQ(Input(Quorrel_IOGetDigInput3, 3), 1);
    int32_t inputs = -1;
    // With mask 7, inputs 1 and 3 on and input 2 off give 1 + 4 = 5.
    ASSERT_EQ(Quorrel_IOGetDigInputs(&inputs, 7, 3), 0);
    EXPECT_EQ(inputs, 5);

    ASSERT_EQ(Quorrel_DeInitializeOperationElectronics(3), 0);
    ASSERT_EQ(Quorrel_CloseOperationElectronics(3), 0);
    // No call in the sequence failed, so no box was shown.
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(SimulatorAcquisition, AnInactiveInterfaceIsSkippedByIdZeroOnly) {
    OpenSimulator(3);
    OpenSimulator(4);
    QuorrelRawDataHandle third = MappedRecord(3, 10.0);
    QuorrelRawDataHandle fourth = MappedRecord(4, 10.0);
    // Id 0 leaves the inactive interface out, yet naming it directly still acquires on it.
    ASSERT_EQ(Quorrel_SetInterfaceInActive(4), 0);
    ASSERT_EQ(Quorrel_GetSpectra(0), 0) << lastRecorded();
    EXPECT_EQ(third->rawData.count, 256);
    // Interface 4's record stays empty because it was skipped.
    EXPECT_EQ(fourth->rawData.count, 0);
    ASSERT_EQ(Quorrel_GetSpectra(4), 0) << lastRecorded();
    EXPECT_EQ(fourth->rawData.count, 256);

    ASSERT_EQ(Quorrel_SetInterfaceInActive(3), 0);
    // With every open interface inactive, id 0 records the same error as when nothing is open.
    EXPECT_EQ(Quorrel_GetSpectra(0), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{4, 314, 808, 0}));
    ASSERT_EQ(Quorrel_SetInterfaceActive(3), 0);
    EXPECT_EQ(Quorrel_GetSpectra(0), 0);
}

TEST_F(SimulatorAcquisition, NothingOpenAndANotInitialisedSecondInterface) {
    EXPECT_EQ(Quorrel_GetSpectra(0), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{4, 314, 808, 0}));
    EXPECT_EQ(lastFunction(), "Quorrel_GetSpectra");

    OpenSimulator(3);
    // Interface 4 is opened without initialisation.
    OpenSimulator(4, false);
    QuorrelRawDataHandle record = MappedRecord(3, 10.0);
    QuorrelErrorRecord own{};
    // Reads interface 4's own error so the export's record can be compared with it field by field.
    ASSERT_EQ(Quorrel_GetErrorCodeOE(&own, 4), 0);
    EXPECT_EQ(Quorrel_GetDarkCurrent(0), -1);
    // The whole call fails with interface 4's error and id, and interface 3's record gets no dark
    // current either.
    EXPECT_EQ(lastRecorded(), (Recorded{own.level, own.code, own.info, 4}));
    EXPECT_EQ(record->darkCurrent.count, 0);
}

TEST_F(SimulatorAcquisition, AnAdcOverflowIsAWarningWithTheData) {
    OpenSimulator(3);
    // At 1000 the counts pass the converter's range.
    QuorrelRawDataHandle record = MappedRecord(3, 1000.0);
    ASSERT_EQ(Quorrel_WarningMessagesEx(1, 1, 3), 0);
    // The overflow answers -2 and records level 50, yet the data are stored, capped at 32767.
    EXPECT_EQ(Quorrel_GetSpectra(0), -2);
    EXPECT_EQ(lastRecorded(), (Recorded{50, 199, 0, 3}));
    EXPECT_EQ(record->rawData.count, 256);
    EXPECT_EQ(record->maxValue, 32767);
    // The warning box, under the warning switch.
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_NE(sink.Boxes()[0].text.find("Display warning messages continuous ?"), std::string::npos);
}

TEST_F(SimulatorAcquisition, ShutterPositionsAndOutputs) {
    OpenSimulator(3);
    EXPECT_EQ(Quorrel_SetShutterPosition(2, 1, 0, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 808, 3}));
    // Position 0 with second argument 1 switches output 2 on, read back on input 2.
    ASSERT_EQ(Quorrel_SetShutterPosition(0, 1, 0, 3), 0);
    EXPECT_EQ(Input(Quorrel_IOGetDigInput2, 3), 1);
    ASSERT_EQ(Quorrel_SetShutterPosition(0, 0, 0, 0), 0);  // the rest position: open
    EXPECT_EQ(Input(Quorrel_IOGetDigInput2, 3), 0);
    // Output 2 follows any nonzero level.
    ASSERT_EQ(Quorrel_IOSetDigOutput2(5, 3), 0);
    EXPECT_EQ(Input(Quorrel_IOGetDigInput2, 3), 1);
    // Over every interface, one that is not initialised fails the call.
    OpenSimulator(5, false);
    // Interface 5 fails the call, yet interface 3 is still reached: its output 2 reads off
    // afterwards.
    EXPECT_EQ(Quorrel_SetShutterPosition(1, 1, 0, 0), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 507, 0, 0}));
    EXPECT_EQ(Input(Quorrel_IOGetDigInput2, 3), 0);
}

TEST_F(SimulatorAcquisition, TheExposureSearchWithErrorBoxesRestored) {
    OpenSimulator(3);
    int32_t time = 0;
    // The search answers a time between 499 and 506, and error boxes are on again afterwards.
    EXPECT_EQ(Quorrel_DetermineMaxIntensity(1, 0, &time, nullptr, 3), 0) << lastRecorded();
    EXPECT_GE(time, 499);
    EXPECT_LE(time, 506);
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOn);
    // Without the time pointer the call is refused with 505, and the box is shown once boxes are
    // back on.
    EXPECT_EQ(Quorrel_DetermineMaxIntensity(1, 0, nullptr, nullptr, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 3}));
    EXPECT_EQ(lastFunction(), "Quorrel_DetermineMaxIntensity");
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOn);
    EXPECT_EQ(sink.Boxes().size(), 1u);
}

// Quorrel_WarningMessagesEx on the simulator in the state given; the warning
// switch starts opposite to the call's showBoxes.
enum class State { NothingOpen, Opened, Initialised, InitialisedAndOpened };

struct WarningCase {
    const char* name;
    State state;
    int32_t mask, showBoxes, interfaceId;
    int32_t result;
    Recorded recorded;  // all zero: the call recorded nothing
    bool switchChanged;
    int32_t enabledAfter;  // the checks enabled on interface 3 afterwards; -1 not asked
};

// Right after initialisation, mask -3 answers 3 and -2 answers 2. Masks 8 and -1 are refused with
// 505, and mask -2 with id 0, like id 16, gets info 818. On an interface only opened, mask 0 gets
// 504 yet still changes the switch, while other masks get 507. The simulator refuses mask 6 with
// 310 and 819.
const WarningCase kWarningCases[] = {
    {"SupportedRightAfterInitialisation", State::Initialised, -3, 0, 3, 3, {}, false, 2},
    {"EnabledRightAfterInitialisation", State::Initialised, -2, 0, 3, 2, {}, false, 2},
    {"BitsOneAndTwo", State::Initialised, 3, 1, 3, 0, {}, true, 3},
    {"EveryCheckOffWithNothingOpen", State::NothingOpen, 0, 0, 0, 0, {}, true, -1},
    {"ChecksWithNothingOpen", State::NothingOpen, 6, 1, 0, -1, {5, 504, 0, 0}, false, -1},
    {"MaskAboveSeven", State::Initialised, 8, 1, 3, -1, {5, 505, 0, 3}, false, 2},
    {"AMaskOfAllInterfaces", State::Initialised, -2, 0, 0, -1, {5, 505, 818, 0}, false, 2},
    {"InterfaceSixteen", State::Initialised, 6, 1, 16, -1, {5, 505, 818, 16}, false, 2},
    {"OffOnAnOpenedInterface", State::Opened, 0, 1, 3, -1, {5, 504, 0, 3}, true, -1},
    {"ChecksOnAnOpenedInterface", State::Opened, 6, 1, 3, -1, {5, 507, 0, 3}, false, -1},
    {"MaskOfAnOpenedInterface", State::Opened, -2, 0, 3, -1, {5, 507, 0, 3}, false, -1},
    {"NoFifoCheckOnTheSimulator", State::Initialised, 6, 1, 3, -1, {5, 310, 819, 3}, false, 2},
    {"ANegativeMask", State::Initialised, -1, 1, 3, -1, {5, 505, 0, 3}, false, 2},
    {"EveryCheckOffOverAll", State::Initialised, 0, 1, 0, 0, {}, true, 0},
    {"AnOpenedInterfaceIsPassedOverWithIdZero", State::InitialisedAndOpened, 1, 1, 0, 0, {}, true, 1},
};

// Names each case by its name field in test output.
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

class WarningMessages : public SimulatorAcquisition, public testing::WithParamInterface<WarningCase> {};

TEST_P(WarningMessages, Case) {
    const WarningCase& c = GetParam();
    // Initialises unless the state is only Opened.
    if (c.state != State::NothingOpen) OpenSimulator(3, c.state != State::Opened);
    if (c.state == State::InitialisedAndOpened) OpenSimulator(4, false);
    // Starting opposite to showBoxes makes any change of the switch visible.
    const int32_t before = c.showBoxes != 0 ? kBoxesOff : kBoxesOn;
    SetWarningBoxesOn(before);
    // Clears the record so an all-zero Recorded means the call recorded nothing.
    ZeroLastError();
    EXPECT_EQ(Quorrel_WarningMessagesEx(c.mask, c.showBoxes, c.interfaceId), c.result);
    EXPECT_EQ(lastRecorded(), c.recorded);
    if (c.recorded.level != 0) {
        EXPECT_EQ(lastFunction(), "Quorrel_WarningMessagesEx");
    }
    // Each recorded failure shows one box; a success shows none.
    EXPECT_EQ(sink.Boxes().size(), c.recorded.level != 0 ? 1u : 0u);
    EXPECT_EQ(WarningBoxesOn(), c.switchChanged ? (c.showBoxes != 0 ? kBoxesOn : kBoxesOff) : before);
    if (c.enabledAfter >= 0) {
        // Mask -2 reads the checks now enabled on interface 3.
        EXPECT_EQ(Quorrel_WarningMessagesEx(-2, 0, 3), c.enabledAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WarningMessages, testing::ValuesIn(kWarningCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Recording devices for the rows of these exports.
class LineDevice : public RecordingDevice {
  public:
    // What IOGetDigInputs writes, -1 unless a test sets it.
    int inputs = -1;  // what IOGetDigInputs reads
    // What IOGetDigInput writes; a nonzero value reads back as level 1.
    uint8_t input = 3;
    // The error switch seen during the search, -1 until a search runs.
    int boxesDuringSearch = -1;
    // Handed back through result, which the export passes on as its answer.
    int searchResult = -3;
    // Whether another thread could take the error lock during EnableWarnings.
    bool errorLockFreeElsewhere = false;

    // Writes the output before the base records the call and decides, so even a refused call fills
    // *out. The export alone must keep the client's variable untouched on failure.
    bool IOGetDigInputs(int* out, int select) override {
        *out = inputs;
        return RecordingDevice::IOGetDigInputs(out, select);
    }
    bool IOGetDigInput(int n, uint8_t* out) override {
        *out = input;
        return RecordingDevice::IOGetDigInput(n, out);
    }
    bool DetermineMaxIntensity(int low, int high, int* a, int* b, int* result) override {
        // Captures the switch while the export is inside the device call.
        boxesDuringSearch = ErrorBoxesOn();
        *result = searchResult;
        return RecordingDevice::DetermineMaxIntensity(low, high, a, b, result);
    }
    bool EnableWarnings(int mask) override {
        // Tries the lock from a second thread, so the answer shows whether any thread holds it.
        // The thread is joined before the base call, so the flag is set when EnableWarnings
        // returns.
        std::thread other([&] {
            errorLockFreeElsewhere = ErrorLock().TryEnter();
            if (errorLockFreeElsewhere) ErrorLock().Leave();
        });
        other.join();
        return RecordingDevice::EnableWarnings(mask);
    }
};

class LineExports : public QuorrelTest {
  protected:
    void SetUp() override {
        QuorrelTest::SetUp();
        // Resets the box switches so changes made by earlier tests do not carry over.
        ResetErrorBoxesForTesting();
    }
    LineDevice& Install(int id) {
        // Installs a new device as interface id with type 6; the test keeps the reference and
        // never deletes the device.
        auto* device = new LineDevice;
        EXPECT_TRUE(InterfaceTable().InstallDeviceForTesting(id, 6, device));
        return *device;
    }

    win::RecordingMessageSink sink;
};

// One export, the call that drives it, and the strings the device must record, in order.
struct LineRow {
    const char* name;
    std::function<int32_t()> call;
    std::vector<std::string> calls;
};

// Output 2 with level 5 reaches the device as 1. IOSetDigOutputs cuts value and mask to 16 bits:
// 0x12345 to 0x2345 = 9029 and 0x1FFFF to 65535. The multiplexer exports set their parameters and
// then call WriteParameters.
const LineRow kLineRows[] = {
    {"Output1", [] { return Quorrel_IOSetDigOutput1(1, 3); }, {"IOSetDigOutput 1 1"}},
    {"Output2AnyLevel", [] { return Quorrel_IOSetDigOutput2(5, 3); }, {"IOSetDigOutput 2 1"}},
    {"Output3Off", [] { return Quorrel_IOSetDigOutput3(0, 3); }, {"IOSetDigOutput 3 0"}},
    {"OutputsSixteenBits", [] { return Quorrel_IOSetDigOutputs(0x12345, 0x1FFFF, 3); }, {"IOSetDigOutputs 9029 65535"}},
    {"MuxMode",
     [] { return Quorrel_ParaSetMUXMode(3, 4, 3); },
     {"SetParameterInt 17 3 0", "SetParameterInt 18 4 0", "WriteParameters 0"}},
    {"MuxActiveChannel",
     [] { return Quorrel_ParaSetMUXActiveChannel(2, 3); },
     {"SetParameterInt 19 2 0", "WriteParameters 0"}},
    {"Active", [] { return Quorrel_SetInterfaceActive(3); }, {"SetInterfaceActive 1"}},
    {"InActive", [] { return Quorrel_SetInterfaceInActive(3); }, {"SetInterfaceActive 0"}},
};

void PrintTo(const LineRow& r, std::ostream* out) { *out << r.name; }

class LineRows : public LineExports, public testing::WithParamInterface<LineRow> {};

TEST_P(LineRows, ReachTheDeviceOrRecordItsRefusal) {
    LineDevice& device = Install(3);
    ASSERT_EQ(GetParam().call(), 0) << lastRecorded();
    EXPECT_EQ(device.calls, GetParam().calls);

    device.calls.clear();
    // Every device call now refuses with the recording device's own error, which the export
    // records under its id.
    device.refuseAll = true;
    EXPECT_EQ(GetParam().call(), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{3, 303, 77, 3}));
    // The last-error record takes the function name the device recorded.
    EXPECT_EQ(lastFunction(), device.GetErrorRecord()->function);

    device.refuseAll = false;
    // Opened but not initialised, the call is refused with 507.
    device.MarkOpen(true, false);
    EXPECT_EQ(GetParam().call(), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 507, 0, 3}));
}

INSTANTIATE_TEST_SUITE_P(Table, LineRows, testing::ValuesIn(kLineRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineExports, AWarningLevelRefusalStillWritesTheMultiplexerParameters) {
    LineDevice& device = Install(3);
    // A level-7 refusal of the first parameter does not stop the second parameter or the write;
    // the call still fails and records that refusal.
    device.refusals["SetParameterInt 17 3 0"] = {7, 505, 807};
    EXPECT_EQ(Quorrel_ParaSetMUXMode(3, 4, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{7, 505, 807, 3}));
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"SetParameterInt 17 3 0", "SetParameterInt 18 4 0", "WriteParameters 0"}));
}

TEST_F(LineExports, InputsAreWrittenOnlyOnSuccess) {
    LineDevice& device = Install(3);
    int32_t level = -1;
    // The default input 3 reads as level 1; input 0 then reads as 0.
    ASSERT_EQ(Quorrel_IOGetDigInput2(&level, 3), 0);
    EXPECT_EQ(level, 1);
    device.input = 0;
    ASSERT_EQ(Quorrel_IOGetDigInput3(&level, 3), 0);
    EXPECT_EQ(level, 0);
    int32_t levels = 0;
    // The mask is cut to 16 bits, so 0x10007 reaches the device as 7, and the device's -1 comes
    // back as 0xFFFF.
    ASSERT_EQ(Quorrel_IOGetDigInputs(&levels, 0x10007, 3), 0);
    EXPECT_EQ(levels, 0xFFFF);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"IOGetDigInput 2 *", "IOGetDigInput 3 *", "IOGetDigInputs * 7"}));

    device.refuseAll = true;
    // Refusals leave both variables at -5, and a null pointer is refused with 505.
    level = levels = -5;
    EXPECT_EQ(Quorrel_IOGetDigInput2(&level, 3), -1);
    EXPECT_EQ(Quorrel_IOGetDigInputs(&levels, 7, 3), -1);
    EXPECT_EQ(level, -5);
    EXPECT_EQ(levels, -5);
    EXPECT_EQ(Quorrel_IOGetDigInputs(nullptr, 7, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 3}));
}

TEST_F(LineExports, InputOneRecordsItsOldName) {
    LineDevice& device = Install(3);
    // A null pointer is refused before any device call, and the record names the export as
    // Quorrel_IOGetDigIntput1.
    EXPECT_EQ(Quorrel_IOGetDigInput1(nullptr, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 3}));
    EXPECT_EQ(lastFunction(), "Quorrel_IOGetDigIntput1");
    EXPECT_TRUE(device.calls.empty());

    device.refuseAll = true;
    int32_t level = -5;
    EXPECT_EQ(Quorrel_IOGetDigInput1(&level, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{3, 303, 77, 3}));
    EXPECT_EQ(lastFunction(), "Quorrel_IOGetDigIntput1");
    // The device's own record has the export's name, while the last-error record keeps the other
    // spelling.
    EXPECT_STREQ(device.GetErrorRecord()->function, "Quorrel_IOGetDigInput1");
    EXPECT_EQ(level, -5);
}

TEST_F(LineExports, TheExposureSearchRunsOnAnOpenedInterfaceWithoutErrorBoxes) {
    LineDevice& device = Install(3);
    // Although the interface is only opened, the search still reaches the device.
    device.MarkOpen(true, false);
    int32_t time = 0;
    // The device's -3 becomes the export's answer; boxes are off during the search and on again
    // after.
    EXPECT_EQ(Quorrel_DetermineMaxIntensity(4, 400, &time, nullptr, 3), -3);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"DetermineMaxIntensity 4 400 * null *"}));
    EXPECT_EQ(device.boxesDuringSearch, kBoxesOff);
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOn);

    // A failure is recorded and shown once the boxes are back.
    device.refuseAll = true;
    EXPECT_EQ(Quorrel_DetermineMaxIntensity(4, 400, &time, nullptr, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{3, 303, 77, 3}));
    EXPECT_EQ(sink.Boxes().size(), 1u);
}

TEST_F(LineExports, WarningChecksOverAllInterfaces) {
    LineDevice& second = Install(2);
    LineDevice& fourth = Install(4);
    LineDevice& fifth = Install(5);
    // Interfaces 2 and 5 refuse EnableWarnings, while 4 accepts.
    second.refusals["EnableWarnings"] = {5, 310, 819};
    fifth.refusals["EnableWarnings"] = {1, 164, 0};
    SetWarningBoxesOn(kBoxesOff);
    // Every interface is asked; the record names the last that failed.
    EXPECT_EQ(Quorrel_WarningMessagesEx(6, 1, 0), -1);
    // Interface 4 was asked too, and the record names interface 5.
    EXPECT_EQ(lastRecorded(), (Recorded{1, 164, 0, 5}));
    EXPECT_EQ(fourth.calls, (std::vector<std::string>{"IsWarningSupported 6", "EnableWarnings 6"}));
    // Since enabling failed, showBoxes 1 left the switch off.
    EXPECT_EQ(WarningBoxesOn(), kBoxesOff);
    // The error lock is held across the device calls.
    EXPECT_FALSE(fourth.errorLockFreeElsewhere);

    // Switching off stops at the first failure, and sets the switch all the same.
    fourth.calls.clear();
    fifth.calls.clear();
    // The record carries id 0 rather than interface 2's id, and interface 4 gets no call.
    EXPECT_EQ(Quorrel_WarningMessagesEx(0, 1, 0), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 310, 819, 0}));
    EXPECT_TRUE(fourth.calls.empty());
    EXPECT_EQ(WarningBoxesOn(), kBoxesOn);
}

TEST(AcquisitionOrdinals, TheRowsCarryTheExports) {
    // Pins each export to its ordinal number as ExpectOrdinalRows checks, so a renumbered or
    // dropped row fails here.
    ExpectOrdinalRows({
        OrdinalRow(16, &Quorrel_GetSpectra),
        OrdinalRow(17, &Quorrel_GetDarkCurrent),
        OrdinalRow(18, &Quorrel_GetDarkCurrentWithShutter),
        OrdinalRow(22, &Quorrel_IOSetDigOutput1),
        OrdinalRow(23, &Quorrel_IOSetDigOutput2),
        OrdinalRow(24, &Quorrel_IOSetDigOutput3),
        OrdinalRow(25, &Quorrel_IOGetDigInput1),
        OrdinalRow(26, &Quorrel_IOGetDigInput2),
        OrdinalRow(28, &Quorrel_ParaSetMUXMode),
        OrdinalRow(29, &Quorrel_ParaSetMUXActiveChannel),
        OrdinalRow(50, &Quorrel_SetInterfaceActive),
        OrdinalRow(51, &Quorrel_SetInterfaceInActive),
        OrdinalRow(87, &Quorrel_IOGetDigInput3),
        OrdinalRow(118, &Quorrel_WarningMessagesEx),
        OrdinalRow(134, &Quorrel_DetermineMaxIntensity),
        OrdinalRow(176, &Quorrel_SetShutterPosition),
        OrdinalRow(177, &Quorrel_GetSpectraEx),
        OrdinalRow(178, &Quorrel_IOGetDigInputs),
        OrdinalRow(179, &Quorrel_IOSetDigOutputs),
    });
}

}  // namespace
