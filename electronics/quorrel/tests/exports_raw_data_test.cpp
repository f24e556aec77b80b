/*
 * Tests the exported raw-data record calls: allocating and freeing a record, the stored-data
 * getters, dark-current correction, mapping a record onto a channel of an installed device, and
 * converting time stamps. Each test starts from RawDataExports, which installs open transports in
 * interface slots 2 and 3 and allocates one record into handle. TearDown frees that record unless
 * the test has already freed it. Failures are checked in two ways: lastRecorded() gives the error
 * the call recorded, and the message sink counts the boxes shown. Tests write the record's fields
 * directly and read them back through the exports, and a last test checks that each export sits at
 * its ordinal in the exported table.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "box_fixture.h"
#include "fake_transport.h"
#include "last_error.h"
#include "platform/win/file_time.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_ordinals.h"
#include "quorrel/quorrel_raw_data.h"
#include "raw_data.h"
#include "recorded_error.h"

using namespace quorrel;

namespace {

// Error recorded when a handle is null, has been freed or was never returned by
// Quorrel_AllocRawData. Its last field is 0 here, while mapping calls put the interface id in that
// field.
constexpr Recorded kBadHandle{kLevelIgnored, kCodeInvalidParameter, kInfoInvalidChannel, 0};
// Error recorded both for a missing output pointer and for an out-of-range argument such as dark
// mode 2; it carries no info code.
constexpr Recorded kBadOutput{kLevelIgnored, kCodeInvalidParameter, 0, 0};

// Installs two transports and allocates one record before each test; handle and the devices array
// stay available to the test body.
class RawDataExports : public QuorrelBoxTest {
protected:
    void SetUp() override {
        QuorrelBoxTest::SetUp();
        // Only slots 2 and 3 get a device. Nothing is installed at 5, which is why the mapping
        // test expects kCodeNotOpen there.
        for (int id : {2, 3}) {
            devices[id] = new FakeTransport;
            devices[id]->Open(id, 6, 0, 0, 0, nullptr);
            devices[id]->MarkOpen(true, true);
            ASSERT_TRUE(InterfaceTable().InstallDeviceForTesting(id, 6, devices[id]));
        }
        // The record is allocated only after both installs pass, because a failed ASSERT returns
        // from SetUp before this line.
        ASSERT_EQ(Quorrel_AllocRawData(&handle), 0);
    }
    void TearDown() override {
        // Quorrel_FreeRawData clears the handle it frees, so a test that frees handle itself
        // leaves it null here and it is not freed twice.
        if (handle) {
            EXPECT_EQ(Quorrel_FreeRawData(&handle), 0);
        }
        QuorrelBoxTest::TearDown();
    }
    // Number of message boxes shown so far. Tests use it to tell calls that show a box from calls
    // that only record an error.
    size_t boxes() const { return sink.Boxes().size(); }

    win::RecordingMessageSink sink;
    // Indexed by interface id; only entries 2 and 3 are set.
    FakeTransport* devices[4] = {};
    QuorrelRawDataHandle handle = nullptr;
};

// A new record's getters succeed without writing to the output, because nothing is stored yet. The
// intensity range starts inverted, with min 100000 above max -100000, and the integration time
// reads 0.
TEST_F(RawDataExports, AFreshRecordHoldsNoDataAndTheStartValues) {
    EXPECT_EQ(handle->magic, kRawDataMagic);
    EXPECT_EQ(handle->darkCorrectionMode, 1);
    EXPECT_EQ(handle->channelSensorCode, -1);
    EXPECT_EQ(handle->channelSensorWord4, -1);
    EXPECT_EQ(handle->interfaceId, 0);

    // Filled with 7 so that any write by a getter would show.
    double values[3] = {7, 7, 7};
    EXPECT_EQ(Quorrel_GetStoredRawData(&handle, values), 0);
    EXPECT_EQ(Quorrel_GetStoredPixelnumber(&handle, values), 0);
    EXPECT_EQ(Quorrel_GetStoredDarkcurrentData(&handle, values), 0);
    EXPECT_EQ(values[0], 7.0);
    double min = 0, max = 0, minPercent = 0, maxPercent = 0;
    EXPECT_EQ(Quorrel_GetStoredIntensity(&handle, &min, &max, &minPercent, &maxPercent), 0);
    EXPECT_EQ(min, 100000.0);
    EXPECT_EQ(max, -100000.0);
    EXPECT_EQ(minPercent, 100.0);
    EXPECT_EQ(maxPercent, -100.0);
    // All four intensity outputs may be null.
    EXPECT_EQ(Quorrel_GetStoredIntensity(&handle, nullptr, nullptr, nullptr, nullptr), 0);
    double ms = 5.0;
    EXPECT_EQ(Quorrel_GetStoredIntegrationtime(&handle, &ms), 0);
    EXPECT_EQ(ms, 0.0);

    QuorrelStoredTime time;
    // The 0x55 pattern shows that the failing call zeroes its output rather than leaving it as it
    // was.
    std::memset(&time, 0x55, sizeof time);
    EXPECT_EQ(Quorrel_GetStoredTime(&handle, &time), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeNotAvailable, kInfoInvalidUse, 0}));
    EXPECT_EQ(time.year, 0);
    EXPECT_EQ(time.second, 0);
    // The failed GetStoredTime is the only call in this test that shows a box.
    EXPECT_EQ(boxes(), 1u);
}

// Allocating over a live handle is refused and leaves the handle as it was. Then three bad handles
// are each refused by every call: a freed one, a block never made by Alloc, and null. Each refusal
// zeroes its outputs and leaves the handle's value unchanged.
TEST_F(RawDataExports, ForeignFreedAndNullHandlesAreRefused) {
    QuorrelRawDataHandle held = handle;
    EXPECT_EQ(Quorrel_AllocRawData(&held), -1);
    EXPECT_EQ(lastRecorded(), kBadHandle);
    EXPECT_EQ(held, handle);

    QuorrelRawDataHandle freed = nullptr;
    ASSERT_EQ(Quorrel_AllocRawData(&freed), 0);
    QuorrelRawDataHandle stale = freed;
    ASSERT_EQ(Quorrel_FreeRawData(&freed), 0);
    EXPECT_EQ(freed, nullptr);
    // Correctly sized and aligned for a record, but never returned by Quorrel_AllocRawData.
    alignas(QuorrelRawData) unsigned char foreignBlock[sizeof(QuorrelRawData)] = {};
    QuorrelRawDataHandle foreign = reinterpret_cast<QuorrelRawData*>(foreignBlock);
    QuorrelRawDataHandle none = nullptr;
    for (QuorrelRawDataHandle* h : {&stale, &foreign, &none}) {
        const QuorrelRawDataHandle before = *h;
        int32_t averages = 9;
        double ms = 9.0;
        EXPECT_EQ(Quorrel_FreeRawData(h), -1);
        EXPECT_EQ(Quorrel_GetStoredAverageNumber(h, &averages), -1);
        EXPECT_EQ(averages, 0);
        EXPECT_EQ(Quorrel_GetStoredIntegrationtime(h, &ms), -1);
        EXPECT_EQ(ms, 0.0);
        EXPECT_EQ(Quorrel_ParaSetMapping(h, 1, 2), -1);
        // Even for a bad handle, the mapping call records the interface id it was given, here 2,
        // in the last field.
        EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeInvalidParameter, kInfoInvalidChannel, 2}));
        EXPECT_EQ(Quorrel_DeleteDarkcurrentData(h), -1);
        EXPECT_EQ(lastRecorded(), kBadHandle);
        EXPECT_EQ(*h, before);
    }
    // A null pointer to the handle itself is refused by both free and alloc.
    EXPECT_EQ(Quorrel_FreeRawData(nullptr), -1);
    EXPECT_EQ(Quorrel_AllocRawData(nullptr), -1);
}

// Each getter given a null output fails with kBadOutput and shows exactly one box. Running every
// case through one loop lets the case name tag any failure.
TEST_F(RawDataExports, StoredDataWithoutAnOutputIsRefused) {
    struct Case {
        const char* what;
        int32_t (*call)(QuorrelRawDataHandle*);
    };
    const Case cases[] = {
        {"raw", [](QuorrelRawDataHandle* h) { return Quorrel_GetStoredRawData(h, nullptr); }},
        {"pixels", [](QuorrelRawDataHandle* h) { return Quorrel_GetStoredPixelnumber(h, nullptr); }},
        {"dark", [](QuorrelRawDataHandle* h) { return Quorrel_GetStoredDarkcurrentData(h, nullptr); }},
        {"dark mode", [](QuorrelRawDataHandle* h) { return Quorrel_GetStoredDarkModeSettings(h, nullptr); }},
        {"averages", [](QuorrelRawDataHandle* h) { return Quorrel_GetStoredAverageNumber(h, nullptr); }},
        {"time", [](QuorrelRawDataHandle* h) { return Quorrel_GetStoredIntegrationtime(h, nullptr); }},
        {"stored time", [](QuorrelRawDataHandle* h) { return Quorrel_GetStoredTime(h, nullptr); }},
    };
    for (const Case& c : cases) {
        const size_t before = boxes();
        EXPECT_EQ(c.call(&handle), -1) << c.what;
        EXPECT_EQ(lastRecorded(), kBadOutput) << c.what;
        EXPECT_EQ(boxes(), before + 1) << c.what;
    }
}

// Copies write exactly pixelCount values. With pixelCount 3 and five raw values, out[0..2] become
// 1, 2 and 3, and out[3] keeps its 9.
TEST_F(RawDataExports, CopiesNeedThePixelCountOfValues) {
    handle->pixelCount = 3;
    ASSERT_TRUE(handle->rawData.SetSize(5, true));
    ASSERT_TRUE(handle->darkCurrent.SetSize(2, true));
    for (int i = 0; i < 5; ++i) handle->rawData[i] = i + 1.0;
    double out[4] = {9, 9, 9, 9};
    ASSERT_EQ(Quorrel_GetStoredRawData(&handle, out), 0);
    EXPECT_EQ(out[2], 3.0);
    EXPECT_EQ(out[3], 9.0);
    // A dark spectrum shorter than the pixel count leaves the caller's buffer zeroed.
    ASSERT_EQ(Quorrel_GetStoredDarkcurrentData(&handle, out), 0);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_EQ(out[3], 9.0);

    // Deleting keeps the dark array's size of 2, zeroes its values and raises darkDeleted from 0
    // to 1.
    handle->darkDeleted = 0;
    handle->darkCurrent[1] = 4.0;
    ASSERT_EQ(Quorrel_DeleteDarkcurrentData(&handle), 0);
    EXPECT_EQ(handle->darkCurrent.count, 2);
    EXPECT_EQ(handle->darkCurrent[1], 0.0);
    EXPECT_EQ(handle->darkDeleted, 1);

    // The dark-mode getter reports darkSubtracted and the average getter reports averageNumber;
    // both write into the same variable in turn.
    int32_t value = -1;
    handle->darkSubtracted = 1;
    handle->averageNumber = 12;
    ASSERT_EQ(Quorrel_GetStoredDarkModeSettings(&handle, &value), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(Quorrel_GetStoredAverageNumber(&handle, &value), 0);
    EXPECT_EQ(value, 12);
}

// Modes 0, -1 and 1 are accepted, and -1 is stored as 1. Mode 2 is refused with kBadOutput, shows
// no box and keeps the previous mode, 1.
TEST_F(RawDataExports, DarkCorrectionModes) {
    for (auto [mode, stored] : {std::pair{0, 0}, {-1, 1}, {0, 0}, {1, 1}}) {
        ASSERT_EQ(Quorrel_ParaSetDarkCurrentCorrectionMode(&handle, mode), 0);
        EXPECT_EQ(handle->darkCorrectionMode, stored);
    }
    EXPECT_EQ(Quorrel_ParaSetDarkCurrentCorrectionMode(&handle, 2), -1);
    EXPECT_EQ(lastRecorded(), kBadOutput);
    EXPECT_EQ(boxes(), 0u);
    EXPECT_EQ(handle->darkCorrectionMode, 1);
}

// The call subtracts the mean of the first n raw values from every pixel, where n must be at least
// 1 and below the array size. n = 4 of 4 is refused with a box, and n = 0 is refused too. With n =
// 2 the mean is (10 + 20) / 2 = 15, so 10, 20, 30, 40 become -5, 5, 15, 25 and darkSubtracted is
// set.
TEST_F(RawDataExports, DarkCorrectionWithTheFirstPixelsWalksWhilePixelNumbersAreSet) {
    ASSERT_TRUE(handle->rawData.SetSize(4, true));
    ASSERT_TRUE(handle->pixelNumbers.SetSize(4, true));
    const auto fill = [&] {
        for (int i = 0; i < 4; ++i) {
            handle->rawData[i] = 10.0 * (i + 1);
            handle->pixelNumbers[i] = i + 1.0;
        }
    };
    fill();
    EXPECT_EQ(Quorrel_DarkCurrentCorrWithFirstPixel(&handle, 4), -1);
    EXPECT_EQ(lastRecorded(), kBadOutput);
    EXPECT_EQ(boxes(), 1u);
    EXPECT_EQ(Quorrel_DarkCurrentCorrWithFirstPixel(&handle, 0), -1);

    ASSERT_EQ(Quorrel_DarkCurrentCorrWithFirstPixel(&handle, 2), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(handle->rawData[i], 10.0 * (i + 1) - 15.0) << i;
    EXPECT_EQ(handle->darkSubtracted, 1);

    // A zero pixel number stops the walk. With n = 1 the offset 10 comes off pixel 1, turning 20
    // into 10, but pixel 2, whose number is 0, keeps 30.
    fill();
    handle->pixelNumbers[2] = 0.0;
    ASSERT_EQ(Quorrel_DarkCurrentCorrWithFirstPixel(&handle, 1), 0);
    EXPECT_EQ(handle->rawData[1], 10.0);
    EXPECT_EQ(handle->rawData[2], 30.0);
}

// Interface ids 16, -1 and 0 are refused with kInfoInvalidInterfaceId and the id itself, before
// any device is touched.
TEST_F(RawDataExports, MappingMovesARecordAndChecksTheIdBeforeAnyLock) {
    for (int id : {16, -1, 0}) {
        EXPECT_EQ(Quorrel_ParaSetMapping(&handle, 1, id), -1);
        EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId, id}));
    }
    // Mapping channel 1 on interface 2 registers the record with that device and sets interfaceId.
    // Remapping to channel 4 on interface 3 first takes the record off interface 2.
    ASSERT_EQ(Quorrel_ParaSetMapping(&handle, 1, 2), 0);
    EXPECT_EQ(devices[2]->MappedRecord(1), handle);
    EXPECT_EQ(handle->interfaceId, 2);
    ASSERT_EQ(Quorrel_ParaSetMapping(&handle, 4, 3), 0);
    EXPECT_EQ(devices[2]->MappedRecord(1), nullptr);
    EXPECT_EQ(devices[3]->MappedRecord(4), handle);
    EXPECT_EQ(handle->interfaceId, 3);

    // A refused channel leaves the mapping in place.
    EXPECT_EQ(Quorrel_ParaSetMapping(&handle, 17, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeInvalidParameter, kInfoInvalidChannel, 2}));
    EXPECT_EQ(devices[3]->MappedRecord(4), handle);
    // Slot 5 is empty.
    EXPECT_EQ(Quorrel_ParaSetMapping(&handle, 1, 5), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeNotOpen, 0, 5}));

    // A second record mapped to the same channel of the same interface displaces the first, whose
    // interfaceId drops back to 0.
    QuorrelRawDataHandle second = nullptr;
    ASSERT_EQ(Quorrel_AllocRawData(&second), 0);
    ASSERT_EQ(Quorrel_ParaSetMapping(&second, 4, 3), 0);
    EXPECT_EQ(handle->interfaceId, 0);
    EXPECT_EQ(devices[3]->MappedRecord(4), second);

    // Freeing a record removes only its own mapping; the first record, now on channel 2 of
    // interface 3, stays registered.
    ASSERT_EQ(Quorrel_ParaSetMapping(&handle, 2, 3), 0);
    ASSERT_EQ(Quorrel_FreeRawData(&second), 0);
    EXPECT_EQ(devices[3]->MappedRecord(4), nullptr);
    EXPECT_EQ(devices[3]->MappedRecord(2), handle);
}

// The device's connection is marked lost, yet reading stored data still succeeds. Freeing still
// removes the channel mapping, so the device holds no pointer to the freed record.
TEST_F(RawDataExports, FreeingTakesTheRecordOffADeviceThatFailsItsCheck) {
    ASSERT_EQ(Quorrel_ParaSetMapping(&handle, 1, 2), 0);
    devices[2]->connection = DummyTransport::Connection::Lost;
    devices[2]->connectionError = {kLevelIgnored, kCodeDeviceNotAvailable, 0, {}};
    double values[1] = {};
    EXPECT_EQ(Quorrel_GetStoredRawData(&handle, values), 0);
    ASSERT_EQ(Quorrel_FreeRawData(&handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(devices[2]->MappedRecord(1), nullptr);
}

// Gives the record two scan entries. Entry 1, which is scan 2, holds a stamp whose fields run from
// microsecond 456 up to 1 July 2024 22:30:15. It also holds scan counter 77 and a microsecond
// count with bits set above bit 48.
class StoredTimes : public RawDataExports {
protected:
    void SetUp() override {
        RawDataExports::SetUp();
        ASSERT_TRUE(SetScanEntryCount(*handle, 2));
        handle->scanEntries[1].stamp = {456, 123, 15, 30, 22, 1, 7, 2024};
        handle->scanEntries[1].scanCounter = 77;
        // Only the low 48 bits count.
        handle->scanEntries[1].microseconds = (5ull << 48) + 1234567;
    }
};

// Scan numbers run from 1 to the entry count. Scans 0 and 3 are refused with kInfoInvalidIndex and
// a zeroed stamp, while scan 2 accepts null for every output.
TEST_F(StoredTimes, ScanIndexAndOutputs) {
    int32_t counter = -1;
    QuorrelTimeStamp stamp;
    uint32_t us[2] = {9, 9};
    for (int scan : {0, 3}) {
        std::memset(&stamp, 0x55, sizeof stamp);
        EXPECT_EQ(Quorrel_GetStoredTimeStamp(&handle, scan, &counter, &stamp, us), -1);
        EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeInvalidParameter, kInfoInvalidIndex, 0}));
        EXPECT_EQ(stamp.year, 0);
    }
    EXPECT_EQ(Quorrel_GetStoredTimeStamp(&handle, 2, nullptr, nullptr, nullptr), 0);
}

// Interface 3 has device stamps, but the record is mapped on 2, which has none. The stored stamp
// therefore comes back unchanged (year 2024, microsecond 456), while the counter and both
// microsecond words are zeroed.
TEST_F(StoredTimes, ARecordOfADeviceWithoutItsOwnStampsKeepsItsStampNextToOneThatHasThem) {
    devices[3]->deviceTimeStamps = true;
    ASSERT_EQ(Quorrel_ParaSetMapping(&handle, 1, 2), 0);
    int32_t counter = -1;
    QuorrelTimeStamp stamp{};
    uint32_t us[2] = {9, 9};
    ASSERT_EQ(Quorrel_GetStoredTimeStamp(&handle, 2, &counter, &stamp, us), 0);
    EXPECT_EQ(stamp.year, 2024);
    EXPECT_EQ(stamp.microsecond, 456);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(us[0], 0u);
    EXPECT_EQ(us[1], 0u);
}

// On a device with its own stamps, the stamp is timeBase plus the low 48 bits of the microsecond
// count: 30 s + 1.234567 s gives second 31, millisecond 234 and microsecond 567. us receives the
// raw 64-bit count split into two words: the low word is 1234567 and the high word is (5 << 48) >>
// 32 = 5 << 16.
TEST_F(StoredTimes, DeviceStampsCountFromTheTimeBase) {
    devices[3]->deviceTimeStamps = true;
    ASSERT_EQ(Quorrel_ParaSetMapping(&handle, 1, 3), 0);
    // 2024-02-29 13:45:30.000 plus 1.2345670 s.
    handle->timeBase = win::kFileTimeUnixEpoch + 1709214330ull * 10000000;
    // timeBase counts 100 ns ticks, so the seconds are multiplied by 10,000,000 and added to the
    // epoch offset.
    int32_t counter = -1;
    QuorrelTimeStamp stamp{};
    uint32_t us[2] = {};
    ASSERT_EQ(Quorrel_GetStoredTimeStamp(&handle, 2, &counter, &stamp, us), 0);
    EXPECT_EQ(stamp.second, 31);
    EXPECT_EQ(stamp.millisecond, 234);
    EXPECT_EQ(stamp.microsecond, 567);
    EXPECT_EQ(stamp.day, 29);
    EXPECT_EQ(counter, 77);
    EXPECT_EQ(us[0], 1234567u);
    EXPECT_EQ(us[1], 5u << 16);

    // Unmapped, the time base alone tells.
    ASSERT_TRUE(devices[3]->RemoveMapping(0, nullptr));
    ASSERT_EQ(Quorrel_GetStoredTimeStamp(&handle, 2, &counter, &stamp, nullptr), 0);
    EXPECT_EQ(counter, 77);
    // Clearing timeBase turns the counter back to 0.
    handle->timeBase = 0;
    ASSERT_EQ(Quorrel_GetStoredTimeStamp(&handle, 2, &counter, &stamp, nullptr), 0);
    EXPECT_EQ(counter, 0);
}

// GetStoredTime converts scan 1's UTC stamp to local time under the TZ set here, which puts it two
// hours ahead: 22:30:15 on 1 July becomes 00:30:15 on 2 July. TZ is saved first and restored at
// the end. The checks in between are EXPECTs, which never return early, so the restore always
// runs.
TEST_F(StoredTimes, TheFirstScanInLocalTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    // Scan 1 is entry 0, which the fixture left empty.
    handle->scanEntries[0].stamp = {0, 0, 15, 30, 22, 1, 7, 2024};
    QuorrelStoredTime time{};
    EXPECT_EQ(Quorrel_GetStoredTime(&handle, &time), 0);
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.month, 7);
    EXPECT_EQ(time.day, 2);
    EXPECT_EQ(time.hour, 0);
    EXPECT_EQ(time.minute, 30);
    EXPECT_EQ(time.second, 15);
    // A stamp the calendar refuses keeps its UTC fields.
    handle->scanEntries[0].stamp.month = 13;
    EXPECT_EQ(Quorrel_GetStoredTime(&handle, &time), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeAborted, 0, 0}));
    EXPECT_EQ(time.month, 13);
    EXPECT_EQ(time.hour, 22);
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Pairs each record export with its ordinal and checks that the table row with that ordinal points
// at the same function. The search keeps the last matching row instead of stopping at the first.
TEST(RawDataOrdinals, TheRecordExportsStandInTheOrdinalTable) {
    const std::pair<uint32_t, void*> rows[] = {
        {13, reinterpret_cast<void*>(&Quorrel_ParaSetDarkCurrentCorrectionMode)},
        {30, reinterpret_cast<void*>(&Quorrel_ParaSetMapping)},
        {31, reinterpret_cast<void*>(&Quorrel_AllocRawData)},
        {32, reinterpret_cast<void*>(&Quorrel_FreeRawData)},
        {33, reinterpret_cast<void*>(&Quorrel_GetStoredRawData)},
        {34, reinterpret_cast<void*>(&Quorrel_GetStoredPixelnumber)},
        {35, reinterpret_cast<void*>(&Quorrel_GetStoredDarkcurrentData)},
        {36, reinterpret_cast<void*>(&Quorrel_GetStoredDarkModeSettings)},
        {37, reinterpret_cast<void*>(&Quorrel_GetStoredAverageNumber)},
        {38, reinterpret_cast<void*>(&Quorrel_GetStoredIntegrationtime)},
        {39, reinterpret_cast<void*>(&Quorrel_GetStoredTime)},
        {44, reinterpret_cast<void*>(&Quorrel_DeleteDarkcurrentData)},
        {49, reinterpret_cast<void*>(&Quorrel_DarkCurrentCorrWithFirstPixel)},
        {135, reinterpret_cast<void*>(&Quorrel_GetStoredIntensity)},
        {174, reinterpret_cast<void*>(&Quorrel_GetStoredTimeStamp)},
    };
    for (auto [ordinal, entry] : rows) {
        const QuorrelOrdinalEntry* row = nullptr;
        for (uint32_t i = 0; i < Quorrel_OrdinalCount; ++i)
            if (Quorrel_OrdinalTable[i].ordinal == ordinal) row = &Quorrel_OrdinalTable[i];
        ASSERT_NE(row, nullptr) << ordinal;
        EXPECT_EQ(row->entry, entry) << row->name;
    }
}

}  // namespace
