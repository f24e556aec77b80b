/*
 * Exercises FakeTransport's handling of data records: mapping records onto channels and removing
 * them, resetting their min/max statistics, stamping each scan of a burst with a calendar time and
 * counters, filling revision pixels from their neighbours, and loading and applying linearization
 * tables. Each test draws records from the fixture's NewRecord and reads failures back through
 * Error() as a level/code/info triple. A record's interfaceId follows its mapping: it holds the
 * open device's interface id while the record is mapped and 0 once the record is unmapped. The
 * linearization tests write their table files with WriteTable before asking the device to load
 * them.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "fake_transport.h"
#include "platform/win/calendar_time.h"
#include "record_fixture.h"

using namespace quorrel;

namespace {

// Every test starts with the device open. The first argument to Open is the interface id that
// mapped records take, which the mapping test checks as 4.
class DeviceRecords : public RecordTest {
protected:
    FakeTransport device;
    void SetUp() override {
        RecordTest::SetUp();
        ASSERT_TRUE(device.Open(4, 6, 0, 0, 0, nullptr));
    }
};

TEST_F(DeviceRecords, ARecordTakesItsChannelAndGivesItUpToTheNextOne) {
    QuorrelRawData* first = NewRecord();
    QuorrelRawData* second = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(2, first));
    EXPECT_EQ(first->interfaceId, 4);
    EXPECT_TRUE(device.IsRecordMapped(first));
    ASSERT_TRUE(device.ParaSetMapping(2, second));
    // A channel holds one record, so mapping the second record onto channel 2 unmaps the first and
    // clears its interfaceId.
    EXPECT_EQ(first->interfaceId, 0);
    EXPECT_FALSE(device.IsRecordMapped(first));
    EXPECT_EQ(device.MappedRecord(2), second);

    // Mapped again elsewhere, it leaves its old channel empty.
    ASSERT_TRUE(device.ParaSetMapping(5, second));
    EXPECT_EQ(device.MappedRecord(2), nullptr);
    EXPECT_EQ(device.MappedRecord(5), second);
    EXPECT_EQ(second->interfaceId, 4);

    // Channels run from 1 to 16, the range the removal test walks. So 0, 17 and -1 are all refused
    // with the same invalid-channel triple.
    for (int channel : {0, 17, -1}) {
        EXPECT_FALSE(device.ParaSetMapping(channel, first));
        EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelIgnored, kCodeInvalidParameter, kInfoInvalidChannel}));
    }
    // A null record is refused even on a valid channel.
    EXPECT_FALSE(device.ParaSetMapping(1, nullptr));
}

TEST_F(DeviceRecords, RemovingMappings) {
    QuorrelRawData* a = NewRecord();
    QuorrelRawData* b = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(1, a));
    ASSERT_TRUE(device.ParaSetMapping(3, b));

    // A channel other than 0 with no record is not a removal but an invalid-channel error, and
    // channel 3 keeps b.
    EXPECT_FALSE(device.RemoveMapping(3, nullptr));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelIgnored, kCodeInvalidParameter, kInfoInvalidChannel}));
    EXPECT_EQ(device.MappedRecord(3), b);

    // A record is removed only from the channel that holds it.
    ASSERT_TRUE(device.RemoveMapping(1, b));
    EXPECT_EQ(device.MappedRecord(3), b);
    // Channel 0 with a record removes that record from whichever channel holds it and clears its
    // interfaceId. Channel 1 keeps a.
    ASSERT_TRUE(device.RemoveMapping(0, b));
    EXPECT_EQ(device.MappedRecord(3), nullptr);
    EXPECT_EQ(b->interfaceId, 0);
    EXPECT_EQ(device.MappedRecord(1), a);

    ASSERT_TRUE(device.ParaSetMapping(3, b));
    // Channel 0 with no record clears every channel and the interfaceId of every record that was
    // mapped.
    ASSERT_TRUE(device.RemoveMapping(0, nullptr));
    for (int c = 1; c <= 16; ++c) EXPECT_EQ(device.MappedRecord(c), nullptr);
    EXPECT_EQ(a->interfaceId, 0);
    EXPECT_EQ(b->interfaceId, 0);
}

TEST_F(DeviceRecords, StatisticsResetByChannel) {
    QuorrelRawData* a = NewRecord();
    QuorrelRawData* b = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(1, a));
    ASSERT_TRUE(device.ParaSetMapping(2, b));
    // All four statistics get 5.0, so a reset shows as a change to the kNo* sentinels.
    for (QuorrelRawData* r : {a, b}) r->maxValue = r->minValue = r->maxPercent = r->minPercent = 5.0;
    // Channel 2 resets only the record on that channel; a on channel 1 keeps its 5.0.
    device.ResetRecordStatistics(2);
    EXPECT_EQ(a->maxValue, 5.0);
    EXPECT_EQ(b->maxValue, kNoMaxValue);
    EXPECT_EQ(b->minValue, kNoMinValue);
    EXPECT_EQ(b->maxPercent, kNoMaxPercent);
    EXPECT_EQ(b->minPercent, kNoMinPercent);
    // Channel 0 resets the records on all channels.
    device.ResetRecordStatistics(0);
    EXPECT_EQ(a->minPercent, kNoMinPercent);
}

TEST_F(DeviceRecords, TheScansOfABurstAreStampedOneIntegrationTimeApart) {
    QuorrelRawData* record = NewRecord();
    ASSERT_TRUE(SetScanEntryCount(*record, 3));
    record->timeBase = 99;
    // 2024-02-29 13:45:30.123 and 456.7 us.
    const uint64_t start = win::kFileTimeUnixEpoch + 1709214330ull * 10000000 + 1234567;
    device.acquisitionStartTime = start;
    // createdTime lies 12345670 units, which is 1234567 us, before the start. Each entry's
    // microseconds field counts from that point.
    device.createdTime = start - 12345670;
    // A 2.5 ms integration time spaces the scans 2500 us apart: 123456.7 us becomes 125956.7 and
    // 128456.7, which gives the 125/957 and 128/457 listed in the expected arrays.
    device.integrationTime1 = 2.5;
    // The counter starts two below 65536, so the burst passes that value. Each entry gets the
    // start value plus its index.
    device.scanCounter = 65534;
    device.StampRecord(*record);

    const uint16_t expectedMs[] = {123, 125, 128};
    const uint16_t expectedUs[] = {457, 957, 457};
    for (int m = 0; m < 3; ++m) {
        const QuorrelScanEntry& e = record->scanEntries[m];
        EXPECT_EQ(e.stamp.year, 2024);
        EXPECT_EQ(e.stamp.month, 2);
        EXPECT_EQ(e.stamp.day, 29);
        EXPECT_EQ(e.stamp.hour, 13);
        EXPECT_EQ(e.stamp.minute, 45);
        EXPECT_EQ(e.stamp.second, 30);
        EXPECT_EQ(e.stamp.millisecond, expectedMs[m]) << m;
        EXPECT_EQ(e.stamp.microsecond, expectedUs[m]) << m;
        EXPECT_EQ(e.scanCounter, 65534 + m);
        EXPECT_EQ(e.microseconds, 1234567u + 2500u * m);
    }
    // Stamping clears timeBase, which was set to 99 above.
    EXPECT_EQ(record->timeBase, 0u);

    // A remainder of 999.5 us and more rounds to 1000, which the stamp keeps.
    device.acquisitionStartTime = start - 4567 + 9995;
    device.StampRecord(*record);
    EXPECT_EQ(record->scanEntries[0].stamp.microsecond, 1000);
    EXPECT_EQ(record->scanEntries[0].stamp.millisecond, 123);
}

TEST_F(DeviceRecords, TimeStampsNeedAnOpenDevice) {
    FakeTransport closed;
    // A default-constructed FakeTransport was never opened, so FillTimeStamps fails on it. The
    // fixture's open device succeeds with the same arguments.
    EXPECT_FALSE(closed.FillTimeStamps(0, 0));
    EXPECT_TRUE(device.FillTimeStamps(0, 0));
}

// Scan values 10, 20, ... 60 at offset 2 of the array, so that the first and
// last pixels of the scan are not the array's.
struct RevisionCase {
    const char* what;
    int pixel;
    std::set<int> revision;
    double expected;
};

TEST_F(DeviceRecords, ARevisionPixelTakesItsNeighboursThatAreNoRevisionPixels) {
    // Traced on scan values 10 to 60: pixel 2, with 2 and 3 marked, takes (20 + 50) / 2 = 35.
    // Pixel 4 takes only pixel 3's 40, not a mean with the last pixel's 60. Pixel 3, with 4
    // marked, finds no forward neighbour before the last pixel and takes pixel 2's 30.
    const RevisionCase cases[] = {
        {"first pixel: the next good one", 0, {0, 1}, 30.0},
        {"last pixel: the previous good one", 5, {4, 5}, 40.0},
        {"second-to-last pixel: the previous one alone", 4, {4}, 40.0},
        {"middle pixel: the mean of both sides", 2, {2, 3}, 35.0},
        {"forward search stops before the last pixel", 3, {3, 4}, 30.0},
    };
    for (const RevisionCase& c : cases) {
        CDoubleArray values;
        // Eight zeroed slots hold the six-pixel scan at offset 2. Slots 0 and 1 must stay 0, which
        // shows that the replacement never writes outside the scan.
        ASSERT_TRUE(values.SetSize(8, true));
        for (int p = 0; p < 6; ++p) values[2 + p] = 10.0 * (p + 1);
        // The arguments are the array, the scan's offset and length, the pixel within the scan,
        // and a test of whether a pixel is a revision pixel.
        FakeTransport::ReplaceRevisionPixel(values, 2, 6, c.pixel, [&](int p) { return c.revision.count(p) != 0; });
        EXPECT_EQ(values[2 + c.pixel], c.expected) << c.what;
        EXPECT_EQ(values[0], 0.0) << c.what;
        EXPECT_EQ(values[1], 0.0) << c.what;
    }
}

class DeviceLinearization : public DeviceRecords {
protected:
    // Sensor 16 with 1024 pixels, as the configuration would give the record.
    QuorrelRawData* SensorRecord(int channel) {
        QuorrelRawData* record = NewRecord();
        EXPECT_TRUE(device.ParaSetMapping(channel, record));
        record->channelSensorCode = 16;
        record->channelPixelCount = 1024;
        record->channelRows = 1;
        return record;
    }
};

TEST_F(DeviceLinearization, LoadedBySensorAndAppliedToAScan) {
    WriteTable("CZMMS_1024.TLC", 1024, 1.0f, 2.0f);
    QuorrelRawData* record = SensorRecord(1);
    // A null record with true loads a table for every mapped record. The table written as
    // CZMMS_1024.TLC is found for this sensor-16, 1024-pixel record without any file name being
    // given.
    ASSERT_TRUE(device.SetLinearization(nullptr, true, nullptr)) << device.Error().info;
    EXPECT_EQ(record->flags, kLinearizationLoaded);
    // The device's call log records the switch as its last entry.
    EXPECT_EQ(device.calls.back(), "linearization on");

    ASSERT_TRUE(record->rawData.SetSize(2048, true));
    for (int i = 0; i < 2048; ++i) record->rawData[i] = 100.0;
    // Of the 2048 values only the second 1024 change: 100 becomes 201 under the table written with
    // 1 and 2, while the first 1024 keep 100.
    ASSERT_TRUE(device.LinearizeRecordData(record, 1, 1024, 2));
    EXPECT_EQ(record->rawData[0], 100.0);
    EXPECT_EQ(record->rawData[1024], 201.0);
    EXPECT_EQ(record->rawData[2047], 201.0);

    // A third scan lies outside the array.
    EXPECT_FALSE(device.LinearizeRecordData(record, 1, 1024, 3));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelIgnored, kCodeAborted, 0}));
    EXPECT_FALSE(device.LinearizeRecordData(record, 2, 1024, 1));
    // The table takes only whole scans of its own length.
    EXPECT_FALSE(device.LinearizeRecordData(record, 1, 512, 1));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelIgnored, kCodeLinearizationApply, 855}));

    // Switching off on the record itself clears its flags and logs the switch.
    ASSERT_TRUE(device.SetLinearization(record, false, nullptr));
    EXPECT_EQ(record->flags, 0);
    EXPECT_EQ(device.calls.back(), "linearization off");
    // Unlinearized data is left as it is.
    EXPECT_TRUE(device.LinearizeRecordData(record, 1, 1024, 2));
    EXPECT_EQ(record->rawData[1024], 201.0);
}

TEST_F(DeviceLinearization, LoadedByFileMarksTheRecord) {
    WriteTable("MY.TLC", 1024, 0.0f, 1.0f);
    QuorrelRawData* record = SensorRecord(1);
    // A file path loads that file instead, and the record is also marked as loaded from file.
    ASSERT_TRUE(device.SetLinearization(record, true, "anywhere/MY.TLC")) << device.Error().info;
    EXPECT_EQ(record->flags, kLinearizationLoaded | kLinearizationFromFile);
    // Without a file name the sensor's own table is looked for. No CZMMS_1024.TLC was written in
    // this test, so the load fails and both flags are cleared.
    ASSERT_TRUE(device.SetLinearization(record, true, nullptr) == false);
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelIgnored, kCodeLinearizationLoad, 851}));
    EXPECT_EQ(record->flags, 0);
}

TEST_F(DeviceLinearization, RefusedForAnotherPixelCountOrWithoutARecord) {
    WriteTable("CZMMS_1024.TLC", 512, 0.0f, 1.0f);
    QuorrelRawData* record = SensorRecord(1);
    // A 512-pixel table does not fit the 1024-pixel record. Loading fails, the loaded flag stays
    // clear, and the record's table object reports that it is not loaded.
    EXPECT_FALSE(device.SetLinearization(record, true, nullptr));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelIgnored, kCodeLinearizationLoad, 855}));
    EXPECT_EQ(record->flags & kLinearizationLoaded, 0);
    EXPECT_FALSE(record->linearization->IsLoaded());

    ASSERT_TRUE(device.RemoveMapping(0, nullptr));
    // With every channel cleared there is no record to load a table for, and the all-records call
    // reports this as aborted.
    EXPECT_FALSE(device.SetLinearization(nullptr, true, nullptr));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelIgnored, kCodeAborted, kInfoNoMappedRecord}));
}

TEST_F(DeviceLinearization, AllRecordsPassOverOneWithoutASensor) {
    WriteTable("CZMMS_1024.TLC", 1024, 0.0f, 1.0f);
    QuorrelRawData* unmapped = NewRecord();
    ASSERT_TRUE(device.ParaSetMapping(1, unmapped));  // no sensor code: -1
    QuorrelRawData* record = SensorRecord(2);
    // The all-records call still succeeds: it skips the record without a sensor code and loads a
    // table only for the sensor record.
    ASSERT_TRUE(device.SetLinearization(nullptr, true, nullptr));
    EXPECT_EQ(unmapped->flags, 0);
    EXPECT_EQ(record->flags, kLinearizationLoaded);
}

}  // namespace
