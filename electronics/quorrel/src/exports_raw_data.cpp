// The raw-data record exports.
#include <cstring>

#include "error_codes.h"
#include "export_frame.h"
#include "interface_ops.h"
#include "interface_table.h"
#include "last_error.h"
#include "platform/win/calendar_time.h"
#include "quorrel/quorrel_raw_data.h"
#include "raw_data.h"
#include "record_export.h"

using namespace quorrel;

namespace {

using Refusal = RecordRefusal;
using Outcome = RecordOutcome;
// These are short aliases for the record outcomes that the OnRecord lambdas return.
constexpr Outcome kDone = kRecordDone;
constexpr Refusal kInvalidOutput = kRecordInvalidOutput;

// Copies the record's pixel count of values when the array holds them all.
void copyStored(QuorrelRawData& record, CDoubleArray& array, double* out) {
    // Nothing is copied when the count is zero, the array is too short or it has no data; out is
    // then left as it was.
    if (record.pixelCount > 0 && array.count >= record.pixelCount && array.data)
        std::memcpy(out, array.data, sizeof(double) * record.pixelCount);
}

template <typename T>
void zeroIfGiven(T* out) {
    // Outputs are cleared before the record is checked, so a refused call leaves zeros behind
    // rather than stale values.
    if (out) std::memset(out, 0, sizeof *out);
}

// Whether the record's scan entries carry device time stamps: its own
// interface is asked when it passes its checks; otherwise a record whose
// time base is set came from such a device.
bool recordHasDeviceTimeStamps(const QuorrelRawData& record) {
    bool passed = false;
    if (record.interfaceId > 0) {
        // answer counts only when passed reports that the interface passed its checks.
        const bool answer = InterfaceTable().HasDeviceTimeStamps(record.interfaceId, &passed);
        if (passed) return answer;
    }
    // Records without an interface, or whose interface fails its checks, fall back to whether
    // their time base is nonzero.
    return record.timeBase != 0;
}

// Only the low 48 bits of an entry's microsecond count feed the time calculation.
constexpr uint64_t kLow48Bits = (1ull << 48) - 1;

}  // namespace

extern "C" {

int32_t Quorrel_AllocRawData(QuorrelRawDataHandle* handle) {
    if (LibraryRefused()) return kResultFailed;
    // The handle must be non-null and must still be empty, so an existing record is never
    // overwritten.
    if (!handle || *handle) return RefuseRecordHandle(__func__);
    QuorrelRawData* record = NewRawRecord();
    // On allocation failure *handle stays null.
    if (!record) return FailExport(__func__, 0, kLevelMemory, kCodeMemory, 0);
    *handle = record;
    // Without its linearization object the record stays in the handle, to be freed.
    if (!CreateRecordLinearization(record)) return FailExport(__func__, 0, kLevelMemory, kCodeMemory, 0);
    return kResultOk;
}

int32_t Quorrel_FreeRawData(QuorrelRawDataHandle* handle) {
    if (LibraryRefused()) return kResultFailed;
    QuorrelRawData* record = LiveRecord(handle);
    if (!record) return RefuseRecordHandle(__func__);
    if (record->interfaceId > 0) InterfaceTable().SetExportName(record->interfaceId, __func__);
    // No device may keep the record once its memory goes.
    InterfaceTable().RemoveMappings(0, record);
    uint32_t systemError = 0;
    // A failed release adds the system error to the info base, and the handle is kept.
    if (!ReleaseRawRecord(record, &systemError))
        return FailExport(__func__, 0, kLevelMemory, kCodeFreeFailed, kInfoSystemError + static_cast<int32_t>(systemError));
    *handle = nullptr;
    return kResultOk;
}

int32_t Quorrel_ParaSetMapping(QuorrelRawDataHandle* handle, int32_t channel, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    QuorrelRawData* record = LiveRecord(handle);
    // A bad handle is refused under the caller's interface id.
    if (!record) return RefuseRecordHandle(__func__, interfaceId);
    // Checked before any lock is taken: the id indexes the slot locks.
    if (interfaceId < 1 || interfaceId >= CInterfaceTable::kSlotCount)
        return FailExport(__func__, interfaceId, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId);
    CInterfaceTable& table = InterfaceTable();
    table.SetExportName(interfaceId, __func__);
    const ExportCall call{__func__, interfaceId};
    // The interface must be open before any mapping changes.
    if (!table.CheckOpen(interfaceId, false)) return FailFromPending(call);
    // One record, one channel: the record leaves every mapping it had before.
    if (channel >= 1 && channel <= 16) table.RemoveMappings(0, record);
    // A failed mapping is recorded under the given interface id.
    return core::SetMapping(interfaceId, channel, record) ? kResultOk : FailFromPending(call);
}

int32_t Quorrel_ParaSetDarkCurrentCorrectionMode(QuorrelRawDataHandle* handle, int32_t mode) {
    return OnRecord(__func__, handle, [mode](QuorrelRawData& r) -> Outcome {
        // Both 1 and -1 turn correction on; any other value except 0 is refused.
        if (mode != 0 && mode != 1 && mode != -1) return Refusal{kLevelIgnored, kCodeInvalidParameter, 0, false};
        r.darkCorrectionMode = mode != 0;
        return kDone;
    });
}

int32_t Quorrel_DarkCurrentCorrWithFirstPixel(QuorrelRawDataHandle* handle, int32_t pixels) {
    return OnRecord(__func__, handle, [pixels](QuorrelRawData& r) -> Outcome {
        // At least one pixel must remain beyond the averaged ones: with 1024 raw values, pixels
        // may be 1 to 1023.
        if (pixels <= 0 || pixels >= r.rawData.count) return kInvalidOutput;
        double sum = 0.0;
        for (int i = 0; i < pixels; ++i) sum += r.rawData[i];
        // For example, the first two pixels at 100 and 110 give a mean of 105, which is then
        // subtracted.
        const double mean = sum / pixels;
        // The pixel numbers bound the walk: it ends at the first 0.0.
        for (int i = 0; i < r.pixelNumbers.count && i < r.rawData.count && r.pixelNumbers[i] != 0.0; ++i)
            r.rawData[i] -= mean;
        // The subtraction is flagged on the record, which Quorrel_GetStoredDarkModeSettings
        // reports.
        r.darkSubtracted = 1;
        return kDone;
    });
}

int32_t Quorrel_DeleteDarkcurrentData(QuorrelRawDataHandle* handle) {
    return OnRecord(__func__, handle, [](QuorrelRawData& r) -> Outcome {
        // The dark values are zeroed and the record is flagged as deleted.
        r.darkCurrent.Zero();
        r.darkDeleted = 1;
        return kDone;
    });
}

int32_t Quorrel_GetStoredRawData(QuorrelRawDataHandle* handle, double* values) {
    return OnRecord(__func__, handle, [values](QuorrelRawData& r) -> Outcome {
        // A null output is refused as an invalid output under the record's handling.
        if (!values) return kInvalidOutput;
        copyStored(r, r.rawData, values);
        return kDone;
    });
}

int32_t Quorrel_GetStoredPixelnumber(QuorrelRawDataHandle* handle, double* values) {
    return OnRecord(__func__, handle, [values](QuorrelRawData& r) -> Outcome {
        if (!values) return kInvalidOutput;
        copyStored(r, r.pixelNumbers, values);
        return kDone;
    });
}

int32_t Quorrel_GetStoredDarkcurrentData(QuorrelRawDataHandle* handle, double* values) {
    return OnRecord(__func__, handle, [values](QuorrelRawData& r) -> Outcome {
        if (!values) return kInvalidOutput;
        // The output is zeroed first, so a dark array too short to copy yields zeros rather than
        // leaving the caller's values.
        if (r.pixelCount > 0) std::memset(values, 0, sizeof(double) * r.pixelCount);
        copyStored(r, r.darkCurrent, values);
        return kDone;
    });
}

int32_t Quorrel_GetStoredDarkModeSettings(QuorrelRawDataHandle* handle, int32_t* darkSubtracted) {
    // The output is cleared before the handle is checked, so even a refused call leaves 0 behind.
    zeroIfGiven(darkSubtracted);
    return OnRecord(__func__, handle, [darkSubtracted](QuorrelRawData& r) -> Outcome {
        if (!darkSubtracted) return kInvalidOutput;
        *darkSubtracted = r.darkSubtracted;
        return kDone;
    });
}

int32_t Quorrel_GetStoredAverageNumber(QuorrelRawDataHandle* handle, int32_t* averages) {
    zeroIfGiven(averages);
    // This has the same clear-then-fill pattern as the dark-mode query.
    return OnRecord(__func__, handle, [averages](QuorrelRawData& r) -> Outcome {
        if (!averages) return kInvalidOutput;
        *averages = r.averageNumber;
        return kDone;
    });
}

int32_t Quorrel_GetStoredIntegrationtime(QuorrelRawDataHandle* handle, double* milliseconds) {
    if (LibraryRefused()) return kResultFailed;
    QuorrelRawData* record = LiveRecord(handle);
    if (!record) {
        // A bad handle still leaves 0.0 in a given output.
        if (milliseconds) *milliseconds = 0.0;
        return RefuseRecordHandle(__func__);
    }
    if (record->interfaceId > 0) InterfaceTable().SetExportName(record->interfaceId, __func__);
    // The export name is already on the interface when a null output is refused.
    if (!milliseconds) return FailRecordExport(__func__, kInvalidOutput);
    *milliseconds = record->integrationTime;
    return kResultOk;
}

int32_t Quorrel_GetStoredTime(QuorrelRawDataHandle* handle, QuorrelStoredTime* time) {
    zeroIfGiven(time);
    return OnRecord(__func__, handle, [time](QuorrelRawData& r) -> Outcome {
        // The time is cleared before OnRecord runs, so a missing output or missing entries leave
        // zeros.
        if (!time) return kInvalidOutput;
        if (!r.scanEntries) return Refusal{kLevelIgnored, kCodeNotAvailable, kInfoInvalidUse};
        // The stored time comes from the first scan entry only.
        const QuorrelTimeStamp& s = r.scanEntries[0].stamp;
        *time = {s.second, s.minute, s.hour, s.day, s.month, s.year};
        static_assert(sizeof(QuorrelStoredTime) == 6 * sizeof(uint16_t));
        // The six fields are converted in place, as consecutive 16-bit values in the order second
        // to year; a failed conversion counts as aborted.
        if (!ToLocalTime(reinterpret_cast<uint16_t*>(time))) return Refusal{kLevelIgnored, kCodeAborted, 0};
        return kDone;
    });
}

int32_t Quorrel_GetStoredTimeStamp(QuorrelRawDataHandle* handle, int32_t scan, int32_t* scanCounter,
                                   QuorrelTimeStamp* stamp, uint32_t microseconds[2]) {
    // The stamp is zeroed first, even for a refused call; the other outputs are not.
    zeroIfGiven(stamp);
    if (LibraryRefused()) return kResultFailed;
    QuorrelRawData* record = LiveRecord(handle);
    if (!record) return RefuseRecordHandle(__func__);
    // Decided before the record's lock is taken: the question takes its interface's lock itself.
    const bool deviceStamps = recordHasDeviceTimeStamps(*record);
    return OnRecord(__func__, handle, [&](QuorrelRawData& r) -> Outcome {
        // Scans are counted from 1: scan 1 reads entry 0, and scan must not exceed the entry
        // count.
        if (scan < 1 || scan > r.scanEntryCount) return Refusal{kLevelIgnored, kCodeInvalidParameter, kInfoInvalidIndex};
        if (!r.scanEntries) return Refusal{kLevelIgnored, kCodeNotAvailable, kInfoInvalidUse};
        const QuorrelScanEntry& e = r.scanEntries[scan - 1];
        if (!deviceStamps) {
            if (stamp) *stamp = e.stamp;
            if (scanCounter) *scanCounter = 0;
            // Without device stamps, the stored stamp is copied and the counter and microseconds
            // read 0.
            if (microseconds) microseconds[0] = microseconds[1] = 0;
            return kDone;
        }
        // t is in 100-ns ticks: the time base plus ten ticks per microsecond. For example, t =
        // 1234567 gives us = 123456 % 1000 = 456, then t becomes 1230007, and the system time
        // later carries 123 ms with the 7 leftover ticks dropped.
        uint64_t t = r.timeBase + 10 * (e.microseconds & kLow48Bits);
        const uint64_t us = t / 10 % 1000;
        t -= 10 * us;
        // The 64-bit tick count is split into its low and high 32-bit halves.
        const win::FILETIME ft{static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32)};
        win::SYSTEMTIME c{};
        if (!win::FileTimeToSystemTime(&ft, &c)) return Refusal{kLevelIgnored, kCodeNotAvailable, kInfoNotSupported};
        // The stamp is filled in the order: microseconds within the millisecond, milliseconds,
        // seconds, minutes, hours, day, month, year.
        if (stamp)
            *stamp = {static_cast<uint16_t>(us), c.wMilliseconds, c.wSecond, c.wMinute, c.wHour, c.wDay, c.wMonth, c.wYear};
        if (scanCounter) *scanCounter = e.scanCounter;
        if (microseconds) {
            // The full 64-bit counter is returned here without the 48-bit mask, low half first.
            microseconds[0] = static_cast<uint32_t>(e.microseconds);
            microseconds[1] = static_cast<uint32_t>(e.microseconds >> 32);
        }
        return kDone;
    });
}

int32_t Quorrel_GetStoredIntensity(QuorrelRawDataHandle* handle, double* min, double* max, double* minPercent,
                                   double* maxPercent) {
    // Each null output is skipped; the others are filled from the record.
    return OnRecord(__func__, handle, [=](QuorrelRawData& r) -> Outcome {
        if (min) *min = r.minValue;
        if (max) *max = r.maxValue;
        if (minPercent) *minPercent = r.minPercent;
        if (maxPercent) *maxPercent = r.maxPercent;
        return kDone;
    });
}

}  // extern "C"
