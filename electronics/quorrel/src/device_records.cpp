// The raw-data records of the common device logic: channel mapping, the
// statistics the readers keep, scan time stamps, revision pixels and
// linearization.
#include <cmath>

#include "error_codes.h"
#include "norvik_device.h"
#include "platform/win/calendar_time.h"
#include "platform/win/file_time.h"
#include "raw_data.h"

using namespace quorrel;

namespace {

// FILETIME counts 100-ns units, so 10000 make one millisecond.
constexpr uint64_t kUnitsPerMillisecond = 10000;  // file-time units

// Channels count from 1, while slots in mappedRecords count from 0.
bool isChannel(int channel) { return channel >= 1 && channel <= CNorvikDevice::kChannelCount; }

// Turns a linearization table's error number into the info code stored with the error; any other
// number gives 0.
int32_t linearizationInfo(int error) {
    if (error == 16) return kInfoLinearizationFileMissing;
    if (error >= 17 && error <= 20) return kInfoLinearizationFileUnreadable;
    if (error >= 32 && error <= 34) return kInfoLinearizationFileInvalid;
    if (error == 35) return kInfoLinearizationFileTooShort;
    if (error == 36) return kInfoLinearizationPixelCount;
    return 0;
}

// The record it held loses its interface id, so it no longer shows as attached; an empty slot just
// stays empty.
void unmap(QuorrelRawData*& slot) {
    if (slot) slot->interfaceId = 0;
    slot = nullptr;
}

}  // namespace

// Returns null for channel 0 or any channel out of range.
QuorrelRawData* CNorvikDevice::MappedRecord(int channel) const {
    return isChannel(channel) ? mappedRecords[channel - 1] : nullptr;
}

bool CNorvikDevice::ParaSetMapping(int channel, QuorrelRawData* record) {
    if (!isChannel(channel) || !record) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidChannel);
    // One record, one channel: a record mapped before leaves its old slot.
    for (QuorrelRawData*& slot : mappedRecords)
        if (slot == record) slot = nullptr;
    // The record that held the target slot is detached; a record mapped again to its own slot ends
    // up there once more.
    QuorrelRawData*& slot = mappedRecords[channel - 1];
    unmap(slot);
    slot = record;
    record->interfaceId = interfaceId;
    // Copies the channel's configuration fields into the record, by 0-based index.
    TakeChannelFields(channel - 1, *record);
    return true;
}

// A null record with channel 0 detaches every slot. A given record is removed from every slot
// holding it when channel is 0, otherwise from that channel only. A record not mapped there still
// returns true.
bool CNorvikDevice::RemoveMapping(int channel, QuorrelRawData* record) {
    if (!record) {
        if (channel != 0) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidChannel);
        for (QuorrelRawData*& slot : mappedRecords) unmap(slot);
        return true;
    }
    for (int c = 1; c <= kChannelCount; ++c)
        if ((channel == 0 || channel == c) && mappedRecords[c - 1] == record) unmap(mappedRecords[c - 1]);
    return true;
}

bool CNorvikDevice::IsRecordMapped(QuorrelRawData* record) {
    if (!record) return false;
    for (QuorrelRawData* slot : mappedRecords)
        if (slot == record) return true;
    return false;
}

// Channel 0 resets every mapped record; any other channel resets only that channel's record, if
// one is mapped.
void CNorvikDevice::ResetRecordStatistics(int channel) {
    for (int c = 1; c <= kChannelCount; ++c)
        if ((channel == 0 || channel == c) && mappedRecords[c - 1]) ResetStatistics(*mappedRecords[c - 1]);
}

// Gives each scan entry m a start m integration times after acquisitionStartTime: 10 ms and m 3
// add 300000 units.
void CNorvikDevice::StampRecord(QuorrelRawData& record) {
    for (int m = 0; m < record.scanEntryCount; ++m) {
        QuorrelScanEntry& entry = record.scanEntries[m];
        const uint64_t offset = static_cast<uint64_t>(m * integrationTime1 * kUnitsPerMillisecond);
        const uint64_t start = acquisitionStartTime + offset;
        // The 64-bit count is split into its low and high 32 bits.
        const win::FILETIME ft{static_cast<uint32_t>(start), static_cast<uint32_t>(start >> 32)};
        win::SYSTEMTIME t{};
        win::FileTimeToSystemTime(&ft, &t);
        // Rounded to the microsecond from the 100-ns remainder: 999.5 us and
        // above give 1000, which the stamp keeps.
        entry.stamp = {static_cast<uint16_t>((start % kUnitsPerMillisecond + 5) / 10), t.wMilliseconds, t.wSecond,
                       t.wMinute, t.wHour, t.wDay, t.wMonth, t.wYear};
        // Consecutive entries take consecutive counter values, starting from scanCounter.
        entry.scanCounter = scanCounter + m;
        // Microseconds since createdTime: the 100-ns difference divided by 10.
        entry.microseconds = (acquisitionStartTime - createdTime + offset) / 10;
    }
    record.timeBase = 0;
}

// Stamps the records of the channels this acquisition filled. A filled channel without a mapped
// record fails the call, after the channels before it are already stamped.
bool CNorvikDevice::FillTimeStamps(int channel, int sequenceIndex) {
    if (!IsOpen()) return false;
    bool marked[kChannelCount];
    MarkFilledChannels(marked, sequenceIndex);
    for (int c = 1; c <= kChannelCount; ++c) {
        if (!marked[c - 1]) continue;
        QuorrelRawData* record = mappedRecords[c - 1];
        if (!record) return false;
        // Records without scan entries are skipped, and so are channels other than the one asked
        // for; channel 0 means all channels.
        if (record->scanEntryCount <= 0 || !record->scanEntries || (channel != 0 && channel != c)) continue;
        StampRecord(*record);
    }
    // Only a call for all channels advances the counter: by burstCount in work mode 2, else by 1,
    // wrapping at 16 bits.
    if (channel == 0) scanCounter = static_cast<uint16_t>(scanCounter + (workMode == 2 ? burstCount : 1));
    return true;
}

// Replaces a revision pixel with the mean of its nearest non-revision neighbours within the slice
// at first: pixel 5 between good pixels 4 and 6 becomes their mean. With one neighbour it takes
// that neighbour's value; with none it stays as it is.
void CNorvikDevice::ReplaceRevisionPixel(CDoubleArray& values, int first, int count, int pixel,
                                         const std::function<bool(int)>& isRevision) {
    const auto preceding = [&](int from) {
        for (int j = from; j >= 0; --j)
            if (!isRevision(j)) return j;
        return -1;
    };
    const auto following = [&](int from, int last) {
        for (int j = from; j <= last; ++j)
            if (!isRevision(j)) return j;
        return -1;
    };
    int before = -1, after = -1;
    // Pixel 0 looks only right and the last two pixels only left; in between, the right search
    // stops at count-2, so the last pixel is never a right neighbour.
    if (pixel == 0) {
        after = following(1, count - 1);
    } else if (pixel >= count - 2) {
        before = preceding(pixel - 1);
    } else {
        before = preceding(pixel - 1);
        after = following(pixel + 1, count - 2);
    }
    if (before >= 0 && after >= 0)
        values[first + pixel] = (values[first + before] + values[first + after]) / 2.0;
    else if (before >= 0)
        values[first + pixel] = values[first + before];
    else if (after >= 0)
        values[first + pixel] = values[first + after];
}

// array 1 is rawData and 0 is darkCurrent; scan picks a slice of count values. Scan 3 of 1000
// needs at least 3000 values and changes indices 2000 to 2999.
bool CNorvikDevice::LinearizeRecordData(QuorrelRawData* record, int array, int count, int scan) {
    if (!record || count < 1 || (array != 0 && array != 1))
        return SetError(kLevelIgnored, kCodeAborted, 0);
    // Without a loaded table the values stay as they are and the call succeeds.
    if (!(record->flags & kLinearizationLoaded)) return true;
    CDoubleArray& values = array == 1 ? record->rawData : record->darkCurrent;
    // The linearization works on raw memory: the scan must lie inside the array.
    if (scan < 1 || static_cast<int64_t>(scan) * count > values.count || !values.data)
        return SetError(kLevelIgnored, kCodeAborted, 0);
    if (!record->linearization->Apply(values.data + static_cast<int64_t>(scan - 1) * count, count))
        return SetError(kLevelIgnored, kCodeLinearizationApply, linearizationInfo(record->linearization->LastError()));
    return true;
}

// Off resets the table and clears kLinearizationLoaded. On loads from coefficientFile when one is
// given, else for the record's sensor code and pixel count, and keeps the table only if its value
// count matches channelPixelCount.
bool CNorvikDevice::LoadRecordLinearization(QuorrelRawData* record, bool on, const char* coefficientFile) {
    CLinearizationEx* table = record->linearization;
    if (!on) {
        if (!(record->flags & kLinearizationLoaded)) return true;
        if (!table || !table->Reset()) return SetError(kLevelNotDone, kCodeAborted, 0);
        record->flags &= ~kLinearizationLoaded;
        return true;
    }
    // A negative sensor code means no channel fields yet; this is reported as kCodeAborted.
    if (record->channelSensorCode < 0 || !table) return SetError(kLevelIgnored, kCodeAborted, 0);
    // A load starts by resetting the table, so the record is no longer linearized until it succeeds.
    record->flags &= ~kLinearizationLoaded;
    bool loaded;
    if (coefficientFile) {
        record->flags |= kLinearizationFromFile;
        loaded = table->LoadFile(coefficientFile);
    } else {
        record->flags &= ~kLinearizationFromFile;
        loaded = table->LoadForSensor(record->channelSensorCode, record->channelPixelCount);
    }
    if (!loaded) return SetError(kLevelIgnored, kCodeLinearizationLoad, linearizationInfo(table->LastError()));
    // A table for another pixel count is reset and refused.
    if (table->ValueCount() != record->channelPixelCount) {
        table->Reset();
        return SetError(kLevelIgnored, kCodeLinearizationLoad, kInfoLinearizationPixelCount);
    }
    record->flags |= kLinearizationLoaded;
    return true;
}

// A null record applies the setting to every mapped record, skipping those whose failure is
// kCodeAborted. Any other failure stops the loop, with earlier records already changed.
bool CNorvikDevice::SetLinearization(QuorrelRawData* record, bool on, const char* coefficientFile) {
    if (record) {
        if (!LoadRecordLinearization(record, on, coefficientFile)) return false;
    } else {
        bool any = false;
        for (QuorrelRawData* mapped : mappedRecords) {
            if (!mapped) continue;
            any = true;
            // A record that cannot take a table (no sensor code yet) is passed over.
            if (!LoadRecordLinearization(mapped, on, coefficientFile) && GetErrorRecord()->code != kCodeAborted)
                return false;
        }
        // With nothing mapped, the device-wide state is left untouched.
        if (!any) return SetError(kLevelIgnored, kCodeAborted, kInfoNoMappedRecord);
    }
    // Stored and applied only after every record has been loaded or skipped.
    linearizationOn = on;
    return ApplyLinearization(on);
}

// The range holds pixel indices 0 to 9, with first not above last; switching off keeps the old
// range.
bool CNorvikDevice::ParaSetDarkCurrCorrModeOverFirstPixel(bool on, int first, int last) {
    if (!on) {
        darkFirstPixelOn = 0;
        return true;
    }
    if (first < 0 || first > last || last > 9) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidIndex);
    darkFirstPixelOn = 1;
    darkFirstPixel = first;
    darkLastPixel = last;
    return true;
}
