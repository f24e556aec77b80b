// The burst, spectra-buffer, region, parameter-record and linearization
// exports: the sequences on recording devices, the rest on the simulated
// electronics.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "box_fixture.h"
#include "error_codes.h"
#include "last_error.h"
#include "prismel/hardware_text.h"
#include "quorrel/quorrel_parameters.h"
#include "quorrel/quorrel_raw_data.h"
#include "quorrel/quorrel_spectra_buffers.h"
#include "recording_device.h"
#include "simulator_fixture.h"

using namespace quorrel;

namespace {

using Calls = std::vector<std::string>;

// A recording device whose integer parameters read back as the test sets them.
class ParameterDevice : public RecordingDevice {
  public:
    // Preset values for parameters 15, 16, 29 and 30. A read writes only when out is non-null and
    // the id is known, and it returns whatever Log returns, as every recorded call does.
    std::map<int, int> values{{15, 0}, {16, 1}, {29, 60000}, {30, 1}};
    bool GetParameterInt(int id, int* out, int r) override {
        if (out && values.count(id)) *out = values[id];
        return Log("GetParameterInt", id, out, r);
    }
};

class ParameterRecords : public QuorrelBoxTest {
  protected:
    void SetUp() override {
        QuorrelBoxTest::SetUp();
        // Every test in this fixture addresses the recording device as USB interface 2.
        ASSERT_TRUE(InterfaceTable().InstallDeviceForTesting(2, kTypeUsb, device));
    }
    static QuorrelMultParameter kind1() {
        QuorrelMultParameter p{};
        p.kind1 = {40, 1, 7, 5, 1500, 3, 99, -1, 20.0};
        return p;
    }
    static QuorrelMultParameter kind0() {
        QuorrelMultParameter p{};
        p.kind0 = {56, 0, 0.0, 0.0, -1, -1, -1, -1, -1, -1, -1, -1};
        return p;
    }
    // Counts the parameter writes in the log; a failing record must stop before any write.
    size_t writes() const { return std::count(device->calls.begin(), device->calls.end(), "WriteParameters 0"); }

    ParameterDevice* device = new ParameterDevice;
    win::RecordingMessageSink sink;
};

TEST_F(ParameterRecords, SizeKindAndNullAreRefusedBeforeTheInterface) {
    QuorrelMultParameter p = kind1();
    p.kind1.kind = 0;
    EXPECT_EQ(Quorrel_ParaSetMultParameter(&p, 2), -1);
    // The interface is given as 2 but recorded as 0, because the mismatched kind is refused before
    // the interface is looked at.
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    p = kind0();
    p.kind0.kind = 1;
    EXPECT_EQ(Quorrel_ParaSetMultParameter(&p, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    // Size 48 fits neither kind, and the refusal carries info 847.
    p.header.size = 48;
    EXPECT_EQ(Quorrel_ParaSetMultParameter(&p, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 847, 0}));
    EXPECT_EQ(Quorrel_ParaSetMultParameter(nullptr, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    // No refusal above reached the device.
    EXPECT_TRUE(device->calls.empty());
    EXPECT_STREQ(CopyLastError().function, "Quorrel_ParaSetMultParameter");
}

TEST_F(ParameterRecords, KindOneRunsItsSequenceAndWritesTheValuesInEffectBack) {
    // Records an earlier failure so the test can see what a successful call keeps from it.
    RecordFailure("Quorrel_Earlier", 9, 1, 2, 3);
    QuorrelMultParameter p = kind1();
    device->values[16] = 4;
    device->values[29] = 2000;
    ASSERT_EQ(Quorrel_ParaSetMultParameter(&p, 2), 0);
    // Parameter 15 is set to 0 before the five averages go to parameter 16. Each set of 16, 29 and
    // 11 is followed by a read-back, and the buffer of 3 comes last.
    EXPECT_EQ(device->calls, (Calls{"IsWorkModeSupported 7 0", "SetParameterInt 21 7 0", "SetParameterInt 23 99 0",
                                    "SetParameterInt 15 0 0", "SetParameterInt 16 5 0", "GetParameterInt 16 * 0",
                                    "SetParameterInt 29 1500 0", "GetParameterInt 29 * 0", "SetParameterDouble 11 20",
                                    "GetParameterDouble 11 * 0", "ParaSetSpecBuffer 3"}));
    // The read-backs replace the values asked for: 4 averages and 2000 from the preset map, and
    // 12.5 as the device reports parameter 11.
    EXPECT_EQ(p.kind1.averages, 4);
    EXPECT_EQ(p.kind1.triggerTimeout, 2000);
    EXPECT_EQ(p.kind1.integrationTime, 12.5);
    // Named on entry; the numbers are the earlier failure's.
    EXPECT_STREQ(CopyLastError().function, "Quorrel_ParaSetMultParameter");
    EXPECT_EQ(lastRecorded(), (Recorded{1, 2, 3, 9}));
}

TEST_F(ParameterRecords, KindOneGoesOnPastWarningsAndStopsAtErrors) {
    struct Case {
        const char* what;
        std::string refused;
        RecordingDevice::Refusal refusal;
        const char* lastCall;
    };
    const Case cases[] = {
        {"a limited trigger time-out", "SetParameterInt 29 1500 0", {7, 505, 0}, "ParaSetSpecBuffer 3"},
        {"a limited time", "SetParameterDouble 11 20", {7, 505, 816}, "ParaSetSpecBuffer 3"},
        {"a refused average count", "SetParameterInt 16 5 0", {5, 505, 0}, "ParaSetSpecBuffer 3"},
        {"a refused trigger time-out", "SetParameterInt 29 1500 0", {5, 505, 0}, "SetParameterInt 29 1500 0"},
        {"a refused work-mode value", "SetParameterInt 23 99 0", {5, 310, 819}, "SetParameterInt 23 99 0"},
        {"a refused buffer", "ParaSetSpecBuffer", {5, 506, 805}, "ParaSetSpecBuffer 3"},
    };
    // Level-7 refusals and a refused average count let the sequence run on to the buffer. A
    // level-5 refusal of the trigger time-out or of parameter 23 stops at that call. The call
    // returns -1 in every case, and the record carries the refusal's numbers with interface 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log and the refusals are reset for each case, so calls.back() is the last call of
        // this case only.
        device->calls.clear();
        device->refusals = {{c.refused, c.refusal}};
        QuorrelMultParameter p = kind1();
        EXPECT_EQ(Quorrel_ParaSetMultParameter(&p, 2), -1);
        EXPECT_EQ(device->calls.back(), c.lastCall);
        EXPECT_EQ(lastRecorded(), (Recorded{c.refusal.level, c.refusal.code, c.refusal.info, 2}));
    }
}

TEST_F(ParameterRecords, KindZeroWithNothingGivenReappliesTheCurrentSetUpAndWritesOnce) {
    struct Case {
        int mode;
        Calls setUp;
    };
    // The current set-up is read from 16, 30 and 15 and then applied again. Mode 2 sets 15, 16 and
    // 30, while mode 1 and mode 0 both set 15 to 1 before and after 16. For example, mode 0 with
    // 16 at 7 gives 15 1, 16 7, 15 1, then one write.
    const Case cases[] = {
        {2, {"SetParameterInt 15 2 0", "SetParameterInt 16 7 0", "SetParameterInt 30 3 0"}},
        {1, {"SetParameterInt 15 1 0", "SetParameterInt 16 7 0", "SetParameterInt 15 1 0"}},
        {0, {"SetParameterInt 15 1 0", "SetParameterInt 16 7 0", "SetParameterInt 15 1 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        device->calls.clear();
        device->values = {{15, c.mode}, {16, 7}, {30, 3}};
        QuorrelMultParameter p = kind0();
        ASSERT_EQ(Quorrel_ParaSetMultParameter(&p, 2), 0) << lastRecorded();
        Calls expected{"GetParameterInt 16 * 0", "GetParameterInt 30 * 0", "GetParameterInt 15 * 0"};
        expected.insert(expected.end(), c.setUp.begin(), c.setUp.end());
        expected.push_back("WriteParameters 0");
        EXPECT_EQ(device->calls, expected);
    }
    device->calls.clear();
    // Mode 3 is none of the three above: it is refused with interface 2 recorded, and nothing is
    // written.
    device->values[15] = 3;
    QuorrelMultParameter p = kind0();
    EXPECT_EQ(Quorrel_ParaSetMultParameter(&p, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 2}));
    EXPECT_EQ(writes(), 0u);
}

TEST_F(ParameterRecords, KindZeroTakesWhatIsGiven) {
    QuorrelMultParameter p = kind0();
    p.kind0 = {56, 0, 30.0, 2.0, 4, 1, 2, 8, -3, 700, 1, 2};
    ASSERT_EQ(Quorrel_ParaSetMultParameter(&p, 2), 0) << lastRecorded();
    // The work mode is checked before the set-up, and the set-up ends in a single write.
    EXPECT_EQ(device->calls, (Calls{"IsWorkModeSupported 8 0", "SetParameterInt 21 8 0", "SetParameterInt 22 0 0",
                                    "SetParameterDouble 11 30", "GetParameterDouble 11 * 0", "SetParameterDouble 14 2",
                                    "GetParameterDouble 14 * 0", "SetParameterInt 29 700 0", "SetParameterFlag 24 1 0",
                                    "SetParameterFlag 26 1 0", "SetParameterFlag 25 0 0", "SetParameterInt 15 2 0",
                                    "SetParameterInt 16 4 0", "SetParameterInt 30 2 0", "WriteParameters 0"}));
    // Both times come back as 12.5, what the device reports, not the 30 and 2 that were asked for.
    EXPECT_EQ(p.kind0.integrationTime, 12.5);
    EXPECT_EQ(p.kind0.integrationTime2, 12.5);

    // A limited time goes on to the write and fails the call; an unknown mode stops before it.
    device->calls.clear();
    device->refusals = {{"SetParameterDouble 11 30", {7, 505, 816}}};
    p.kind0.integrationTime = 30.0;
    EXPECT_EQ(Quorrel_ParaSetMultParameter(&p, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{7, 505, 816, 2}));
    // The one write counted here comes after the level-7 warning.
    EXPECT_EQ(writes(), 1u);
    device->calls.clear();
    device->refusals.clear();
    p.kind0.acquisitionMode = 2;
    EXPECT_EQ(Quorrel_ParaSetMultParameter(&p, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 2}));
    EXPECT_EQ(writes(), 0u);
}

TEST_F(ParameterRecords, RegionsAreCheckedForARecordAndAnInterface) {
    QuorrelROISettings regions{16, 0, 10, 100, 200, 300};
    RecordFailure("Quorrel_Earlier", 9, 1, 2, 3);
    // On success the function name is replaced, and the regions go to the device before a write.
    ASSERT_EQ(Quorrel_ParaSetROISettings(0, &regions, 0, 2), 0);
    EXPECT_EQ(device->calls, (Calls{"ParaSetROISettings *", "WriteParameters 0"}));
    EXPECT_STREQ(CopyLastError().function, "Quorrel_ParaSetROISettings");
    EXPECT_EQ(Quorrel_ParaSetROISettings(0, nullptr, 0, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    // A zero size is refused like a null pointer, before any interface is recorded.
    regions.size = 0;
    EXPECT_EQ(Quorrel_ParaSetROISettings(0, &regions, 0, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    regions.size = 16;
    // Interface 16 is refused with info 818, and here the interface is recorded.
    EXPECT_EQ(Quorrel_ParaSetROISettings(0, &regions, 0, 16), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 818, 16}));
}

TEST_F(ParameterRecords, BurstSetUpPassesOnWarningsAndReadsTheCountBack) {
    device->values[16] = 30000;
    int32_t scans = 40000;
    // A level-7 refusal of the count is only a warning: the call returns 0, leaves no error record
    // and shows no box.
    device->refusals = {{"SetParameterInt 16 40000 0", {7, 505, 0}}};
    ASSERT_EQ(Quorrel_ParaSetBurstNumberExt(&scans, 4, 2), 0);
    // Sets mode 2 in 15, the count in 16 and the extra argument 4 in 30, writes, then reads 16
    // back, so scans becomes 30000 rather than 40000.
    EXPECT_EQ(device->calls, (Calls{"SetParameterInt 15 2 0", "SetParameterInt 16 40000 0", "SetParameterInt 30 4 0",
                                    "WriteParameters 0", "GetParameterInt 16 * 0"}));
    EXPECT_EQ(scans, 30000);
    EXPECT_EQ(lastRecorded(), (Recorded{0, 0, 0, 0}));
    EXPECT_TRUE(sink.Boxes().empty());

    // An error stops the set-up; the count in effect comes back all the same.
    device->calls.clear();
    device->refusals = {{"SetParameterInt 15 2 0", {5, 310, 819}}};
    scans = 12;
    EXPECT_EQ(Quorrel_ParaSetBurstNumber(&scans, 2), -1);
    // The error on parameter 15 skips the rest of the set-up, but the read-back of 16 still runs.
    EXPECT_EQ(device->calls, (Calls{"SetParameterInt 15 2 0", "GetParameterInt 16 * 0"}));
    EXPECT_EQ(lastRecorded(), (Recorded{5, 310, 819, 2}));
    EXPECT_EQ(scans, 30000);
    EXPECT_EQ(Quorrel_ParaSetBurstNumberExt(nullptr, 1, 2), -1);
    // This null pointer is recorded with interface 2, unlike the early refusals that record 0.
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 2}));
}

TEST_F(ParameterRecords, LinearizationOfAnInterfaceAndOfARecord) {
    ASSERT_EQ(Quorrel_Linearization(1, 2), 0);
    EXPECT_EQ(Quorrel_Linearization(0, 2), 0);
    // Linearizing an interface passes no record and no table name to the device.
    EXPECT_EQ(device->calls, (Calls{"SetLinearization null 1 null", "SetLinearization null 0 null"}));
    EXPECT_EQ(Quorrel_Linearization(1, 0), -1);
    // Interface 0 is refused with info 806.
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 806, 0}));
    device->refuseAll = true;
    device->refuseAllWith = {5, 508, 856};
    EXPECT_EQ(Quorrel_Linearization(1, 2), -1);
    // The device's own refusal numbers are recorded, but with interface 0.
    EXPECT_EQ(lastRecorded(), (Recorded{5, 508, 856, 0}));
    EXPECT_EQ(Quorrel_LinearizationChannel(nullptr, 1), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 806, 0}));
}

TEST_F(ParameterRecords, BufferedSpectraRefuseMissingCounters) {
    int32_t count = 5, lost = 5;
    EXPECT_EQ(Quorrel_GetBufferedSpectra(nullptr, &lost, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    EXPECT_EQ(Quorrel_GetBufferedSpectra(&count, nullptr, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    // Neither counter is written when the other pointer is null.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(lost, 5);
}

class SimulatedBuffers : public SimulatorExportTest {};

TEST_F(SimulatedBuffers, ABurstIsClampedWithoutARecordAndNullIsRefused) {
    OpenSimulator(3);
    int32_t scans = 40000;
    ASSERT_EQ(Quorrel_ParaSetBurstNumber(&scans, 3), 0);
    // Without a mapped record, 40000 scans are still limited to 30000, and parameter 15 becomes 2.
    EXPECT_EQ(scans, 30000);
    EXPECT_EQ(Parameter(3, 15), 2);
    EXPECT_EQ(lastRecorded(), (Recorded{0, 0, 0, 0}));
    EXPECT_EQ(Quorrel_ParaSetBurstNumber(nullptr, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 3}));
    // This refusal shows one message box, the only one in this test.
    EXPECT_EQ(sink.Boxes().size(), 1u);
}

TEST_F(SimulatedBuffers, TheScansOfABurstInTheRecord) {
    OpenSimulator(3);
    QuorrelRawData* record = MappedRecord(3);
    QuorrelRawDataHandle handle = record;
    int32_t scans = -1;
    // Before any acquisition the count is refused with code 506, recorded under the name
    // GetStoredScanNumber, and scans is set to 0.
    EXPECT_EQ(Quorrel_GetStoredScanAmount(&handle, &scans), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 0, 0}));
    EXPECT_STREQ(CopyLastError().function, "Quorrel_GetStoredScanNumber");
    EXPECT_EQ(scans, 0);

    double ms = 10.0;
    ASSERT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 3), 0);
    constexpr int kScans = 3, kPixels = 256;
    scans = kScans;
    ASSERT_EQ(Quorrel_ParaSetBurstNumber(&scans, 3), 0);
    Acquire(3);
    ASSERT_EQ(Quorrel_GetStoredBurstNumber(&handle, &scans), 0);
    EXPECT_EQ(scans, kScans);
    scans = -1;
    ASSERT_EQ(Quorrel_GetStoredScanAmount(&handle, &scans), 0);
    EXPECT_EQ(scans, kScans);
    // Three scans of 256 pixels fill 768 values.
    ASSERT_EQ(record->rawData.count, kScans * kPixels);

    std::vector<double> values(kPixels);
    // Scans are numbered from 1: scan s is copied from offset (s - 1) * 256, so scan 3 starts at
    // 512.
    for (int scan = 1; scan <= kScans; ++scan) {
        ASSERT_EQ(Quorrel_GetStoredRawDataBurst(&handle, scan, values.data()), 0);
        EXPECT_TRUE(std::equal(values.begin(), values.end(), record->rawData.data + (scan - 1) * kPixels)) << scan;
    }
    // Scan 0 and scan 4 are both out of range, with info 831.
    for (int32_t scan : {0, kScans + 1}) {
        EXPECT_EQ(Quorrel_GetStoredRawDataBurst(&handle, scan, values.data()), -1);
        EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 831, 0}));
    }
    EXPECT_EQ(Quorrel_GetStoredRawDataBurst(&handle, 1, nullptr), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));

    // The scans are stamped one integration time apart.
    uint32_t previous[2] = {};
    for (int scan = 1; scan <= kScans; ++scan) {
        uint32_t microseconds[2] = {};
        ASSERT_EQ(Quorrel_GetStoredTimeStamp(&handle, scan, nullptr, nullptr, microseconds), 0);
        if (scan > 1) {
            // At 10 ms per scan the low word of the stamp grows by 10000 each time; unsigned
            // subtraction keeps this exact across a wrap.
            EXPECT_EQ(microseconds[0] - previous[0], 10000u) << scan;
        }
        std::copy(microseconds, microseconds + 2, previous);
    }
}

TEST_F(SimulatedBuffers, AScanBeyondTheStoredValuesReadsTheOutOfRangeValue) {
    OpenSimulator(3);
    QuorrelRawData* record = MappedRecord(3);
    QuorrelRawDataHandle handle = record;
    // A record that says two scans of four values while its array holds six.
    ASSERT_TRUE(record->rawData.SetSize(6, true));
    for (int i = 0; i < 6; ++i) record->rawData[i] = i + 1.0;
    record->pixelCount = 4;
    record->scanCount = 2;
    double values[4];
    // Scan 2 starts at index 2 * 4 - 4 = 4, so it gets 5 and 6. Its last two values are what the
    // array returns for an index past its end, the same value rawData[-1] gives.
    ASSERT_EQ(Quorrel_GetStoredRawDataBurst(&handle, 2, values), 0);
    EXPECT_EQ(values[0], 5.0);
    EXPECT_EQ(values[1], 6.0);
    EXPECT_EQ(values[2], record->rawData[-1]);
    EXPECT_EQ(values[3], record->rawData[-1]);
    int32_t scans = 0;
    ASSERT_EQ(Quorrel_GetStoredScanAmount(&handle, &scans), 0);
    // Six values hold only one whole scan of four, so the amount is 1 even though scanCount says
    // 2.
    EXPECT_EQ(scans, 1);
    QuorrelRawDataHandle none = nullptr;
    scans = 9;
    // A null handle is refused with info 806, and scans is set to 0 all the same.
    EXPECT_EQ(Quorrel_GetStoredBurstNumber(&none, &scans), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 806, 0}));
    EXPECT_EQ(scans, 0);
    EXPECT_EQ(Quorrel_GetStoredBurstNumber(&handle, nullptr), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
}

TEST_F(SimulatedBuffers, WhatTheSimulatedElectronicsRefuse) {
    // Before the interface is open the buffer is refused with 504 and 808; once open, the
    // simulator refuses it with 506 and 805.
    EXPECT_EQ(Quorrel_ParaSetSpecBuffer(10, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 504, 808, 3}));
    OpenSimulator(3);
    EXPECT_EQ(Quorrel_ParaSetSpecBuffer(10, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 805, 3}));
    QuorrelROISettings regions{16, 0, 10, 100, 200, 300};
    EXPECT_EQ(Quorrel_ParaSetROISettings(0, &regions, 0, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 310, 819, 3}));

    // These arguments are refused with info 831 and interface 0, while the two calls below are
    // accepted.
    EXPECT_EQ(Quorrel_ParaSetDarkCurrCorrModeOverFirstPixel(1, 3, 10, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 831, 0}));
    EXPECT_EQ(Quorrel_ParaSetDarkCurrCorrModeOverFirstPixel(1, 0, 9, 3), 0);
    EXPECT_EQ(Quorrel_ParaSetDarkCurrCorrModeOverFirstPixel(0, 5, 1, 3), 0);
}

TEST_F(SimulatedBuffers, BufferedSpectraAreAnAcquisitionWithCounters) {
    OpenSimulator(3);
    QuorrelRawData* record = MappedRecord(3);
    int32_t count = 7, lost = 7;
    // The test is skipped when this exact refusal shows the acquisition path is absent from the
    // build.
    if (Quorrel_GetBufferedSpectra(&count, &lost, 3) == -1 && lastRecorded() == (Recorded{5, 506, 819, 3}))
        GTEST_SKIP() << "the acquisition over the interface table is not in this build";
    // Outside the buffered work modes the counters cannot be read.
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 805, 3}));
    // Work mode 7 is what makes the counters readable.
    ASSERT_EQ(Quorrel_ParaSetSensorWorkMode(0, 7, 3), 0);
    ASSERT_EQ(Quorrel_GetBufferedSpectra(&count, &lost, 3), 0) << lastRecorded();
    // The simulated electronics count nothing.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lost, 0);
    // A successful call also acquires one 256-pixel scan into the mapped record.
    EXPECT_EQ(record->rawData.count, 256);
    // A clipped scan with the overflow warning on is a warning.
    double ms = 1000.0;
    ASSERT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 3), 0);
    {
        // The slot is locked only inside this block, so the lock is gone before the export below
        // runs.
        auto slot = InterfaceTable().LockSlot(3);
        ASSERT_TRUE(InterfaceTable().DeviceAt(3)->EnableWarnings(1));
    }
    // Called with interface 0, the overflow warning returns -2 and is recorded as level 50, code
    // 199 against interface 3.
    EXPECT_EQ(Quorrel_GetBufferedSpectra(&count, &lost, 0), -2);
    EXPECT_EQ(lastRecorded(), (Recorded{50, 199, 0, 3}));
}

TEST_F(SimulatedBuffers, ParameterRecordsOfKindZeroTakeEffect) {
    OpenSimulator(3);
    QuorrelMultParameter p{};
    p.kind0 = {56, 0, 25.0, 0.0, 6, 0, 1, -1, -1, -1, -1, -1};
    ASSERT_EQ(Quorrel_ParaSetMultParameter(&p, 3), 0) << lastRecorded();
    EXPECT_DOUBLE_EQ(p.kind0.integrationTime, 25.0);
    // The integer read of parameter 11 gives 25 for a time of 25.0. Six averages end up in 16, and
    // 15 becomes 1.
    EXPECT_EQ(Parameter(3, 11), 25);
    EXPECT_EQ(Parameter(3, 15), 1);
    EXPECT_EQ(Parameter(3, 16), 6);
    // Not initialised.
    OpenSimulator(4, false);
    EXPECT_EQ(Quorrel_ParaSetMultParameter(&p, 4), -1);
    // On an interface that is not initialised the record is refused with code 507.
    EXPECT_EQ(lastRecorded(), (Recorded{5, 507, 0, 4}));
}

TEST_F(SimulatedBuffers, ALinearizationTableChangesTheNextSpectrum) {
    OpenSimulator(3);
    QuorrelRawData* record = MappedRecord(3);
    QuorrelRawDataHandle handle = record;
    double ms = 100.0;
    ASSERT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 3), 0);
    // Every value v becomes 1000 + 0 v: a spectrum of 1000 everywhere.
    const std::string table =
        std::string(CSensorSizeInfo::GetShortCode(16)) + "_" + CSensorSizeInfo::FormatSensorSize(256, nullptr) + ".TLC";
    WriteTable(table.c_str(), 256, 1000.0f, 0.0f);
    Acquire(3);
    // Switching the table on affects only the next acquisition, so the test acquires once more
    // before checking.
    ASSERT_EQ(Quorrel_LinearizationChannel(&handle, 1), 0) << lastRecorded();
    Acquire(3);
    for (int j = 0; j < 256; ++j) ASSERT_EQ(record->rawData[j], 1000.0) << j;
    ASSERT_EQ(Quorrel_LinearizationChannel(&handle, 0), 0);
    Acquire(3);
    // With the table off, the raw values come back, and they rise along the pixels.
    EXPECT_NE(record->rawData[255], 1000.0);
    EXPECT_GT(record->rawData[255], record->rawData[0]);

    // By interface: every mapped record.
    ASSERT_EQ(Quorrel_Linearization(1, 3), 0) << lastRecorded();
    Acquire(3);
    EXPECT_EQ(record->rawData[128], 1000.0);
    ASSERT_EQ(Quorrel_Linearization(0, 3), 0);

    // A table of another pixel count, by name.
    WriteTable("OTHER.TLC", 512, 0.0f, 1.0f);
    EXPECT_EQ(Quorrel_LinearizationChannelEx(&handle, 1, "OTHER.TLC"), -1);
    // A 512-pixel table does not match the 256-pixel record and is refused with 509 and 855.
    EXPECT_EQ(lastRecorded(), (Recorded{5, 509, 855, 0}));
    QuorrelRawDataHandle unmapped = NewRecord();
    EXPECT_EQ(Quorrel_LinearizationChannel(&unmapped, 1), -1);
    // A record that is not mapped to any interface is refused with info 806.
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 806, 0}));
    auto slot = InterfaceTable().LockSlot(3);
    ASSERT_TRUE(InterfaceTable().DeviceAt(3)->RemoveMapping(0, nullptr));
    // The slot is released so the export below does not run while the test holds it.
    slot.unlock();
    EXPECT_EQ(Quorrel_Linearization(1, 3), -1);
    // With its only mapping removed, interface 3 has no record to linearize and is refused with
    // 508 and 856.
    EXPECT_EQ(lastRecorded(), (Recorded{5, 508, 856, 0}));
}

}  // namespace
