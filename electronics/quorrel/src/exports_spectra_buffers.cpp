// The burst, spectra-buffer, region, parameter-record and linearization exports.
#include <cstdint>

#include "error_codes.h"
#include "export_frame.h"
#include "interface_ops.h"
#include "last_error.h"
#include "quorrel/quorrel_spectra_buffers.h"
#include "record_export.h"

using namespace quorrel;

namespace {

// Option that the plain burst export passes; the extended export passes the caller's value
// instead.
constexpr int32_t kPlainBurstOption = 1;

// Valid interface ids run from 1 to kSlotCount - 1.
bool isInterface(int32_t id) { return id >= 1 && id < CInterfaceTable::kSlotCount; }

// A refusal's info defaults to 0, and the level is always ignored.
int32_t refuse(const char* name, int32_t interfaceId, int32_t info = 0) {
    return FailExport(name, interfaceId, kLevelIgnored, kCodeInvalidParameter, info);
}

// The burst set-up writes the parameters; a refusal that is only a warning
// counts as done and leaves nothing recorded. The count in effect comes back
// into the caller's variable whatever happened.
int32_t setBurst(const char* name, int32_t* scans, int32_t option, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // A null count is refused before the export name is recorded, so no read-back follows.
    if (!scans) return refuse(name, interfaceId);
    InterfaceTable().SetExportName(interfaceId, name);
    const int32_t result =
        core::SetBurstNumber(interfaceId, *scans, option, true) ? kResultOk : FailFromPending({name, interfaceId});
    // The result is fixed before the read-back, so the read-back cannot change what is returned.
    core::ReadAverageNumber(interfaceId, scans);
    return result;
}

// Core receives the live record and returns true on success.
template <typename Core>
int32_t linearizeRecord(const char* name, QuorrelRawDataHandle* handle, Core&& core) {
    if (LibraryRefused()) return kResultFailed;
    QuorrelRawData* record = LiveRecord(handle);
    // A handle that does not resolve to a live record is refused without calling core.
    if (!record) return RefuseRecordHandle(name);
    // The name is recorded only for records tied to a positive interface; failures are reported
    // with id 0.
    if (record->interfaceId > 0) InterfaceTable().SetExportName(record->interfaceId, name);
    // The device works on the record under the slot lock of the interface it
    // finds the record mapped to, the record's own lock.
    return core(record) ? kResultOk : FailFromPending({name, 0});
}

}  // namespace

extern "C" {

// The plain export always passes option 1.
int32_t Quorrel_ParaSetBurstNumber(int32_t* scans, int32_t interfaceId) {
    return setBurst(__func__, scans, kPlainBurstOption, interfaceId);
}

// burstValue goes through as the option with no check here.
int32_t Quorrel_ParaSetBurstNumberExt(int32_t* scans, int32_t burstValue, int32_t interfaceId) {
    return setBurst(__func__, scans, burstValue, interfaceId);
}

// A handle that is not live leaves a zero in scans before OnRecord refuses it.
int32_t Quorrel_GetStoredBurstNumber(QuorrelRawDataHandle* handle, int32_t* scans) {
    if (scans && !LiveRecord(handle)) *scans = 0;
    // A null scans is refused only once the handle is live; a dead handle with null scans is
    // refused on the handle.
    return OnRecord(__func__, handle, [scans](QuorrelRawData& r) -> RecordOutcome {
        if (!scans) return kRecordInvalidOutput;
        *scans = r.scanCount;
        return kRecordDone;
    });
}

// A non-positive pixel count reports zero scans as not available, which also avoids dividing by
// zero.
int32_t Quorrel_GetStoredScanAmount(QuorrelRawDataHandle* handle, int32_t* scans) {
    if (scans && !LiveRecord(handle)) *scans = 0;
    return OnRecord(
        __func__, handle,
        [scans](QuorrelRawData& r) -> RecordOutcome {
            if (!scans) return kRecordInvalidOutput;
            if (r.pixelCount <= 0) {
                *scans = 0;
                return RecordRefusal{kLevelIgnored, kCodeNotAvailable, 0};
            }
            *scans = r.rawData.count / r.pixelCount;
            return kRecordDone;
        },
        "Quorrel_GetStoredScanNumber");
}

// Scans are numbered from 1 to scanCount, and values must hold pixelCount elements.
int32_t Quorrel_GetStoredRawDataBurst(QuorrelRawDataHandle* handle, int32_t scan, double* values) {
    return OnRecord(__func__, handle, [scan, values](QuorrelRawData& r) -> RecordOutcome {
        if (!values) return kRecordInvalidOutput;
        if (scan < 1 || scan > r.scanCount)
            return RecordRefusal{kLevelIgnored, kCodeInvalidParameter, kInfoInvalidIndex};
        // The start index is computed in 64 bits so it cannot overflow int: scan 3 with 2048
        // pixels starts at 4096.
        const int64_t first = static_cast<int64_t>(scan - 1) * r.pixelCount;
        // Elements beyond the array read as the arrays' out-of-range value.
        for (int32_t j = 0; j < r.pixelCount; ++j) {
            const int64_t index = first + j;
            values[j] = index < r.rawData.count ? r.rawData.data[index] : r.rawData[-1];
        }
        return kRecordDone;
    });
}

// The count goes to the core with no check here.
int32_t Quorrel_ParaSetSpecBuffer(int32_t count, int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::SetSpecBuffer(interfaceId, count); });
}

int32_t Quorrel_GetBufferedSpectra(int32_t* count, int32_t* lost, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // A null count or lost is refused with interface id 0, before any acquisition starts.
    if (!count || !lost) return refuse(__func__, 0);
    return RunAcquisitionExport({__func__, interfaceId, true},
                                [&] { return InterfaceTable().Acquire(interfaceId, 1, true, 0, -1, count, lost); });
}

// The two unnamed arguments are ignored. A null region record or a size of 0 is refused before the
// interface id is checked.
int32_t Quorrel_ParaSetROISettings(int32_t, QuorrelROISettings* regions, int32_t, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    RecordFunctionName(__func__);
    if (!regions || regions->size == 0) return refuse(__func__, 0);
    if (!isInterface(interfaceId)) return refuse(__func__, interfaceId, kInfoInvalidInterfaceId);
    return RunExport({__func__, interfaceId}, [&] { return core::SetROISettings(interfaceId, regions); });
}

// The size picks the kind. The header's kind must then match it: 1 for the Kind1 size, 0 for the
// Kind0 size. Otherwise the record is refused.
int32_t Quorrel_ParaSetMultParameter(QuorrelMultParameter* parameters, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    RecordFunctionName(__func__);
    if (!parameters) return refuse(__func__, 0);
    const int32_t size = parameters->header.size;
    if (size != sizeof(QuorrelMultParameterKind1) && size != sizeof(QuorrelMultParameterKind0))
        return refuse(__func__, 0, kInfoInvalidParameterSize);
    if (parameters->header.kind != (size == sizeof(QuorrelMultParameterKind1) ? 1 : 0)) return refuse(__func__, 0);
    return RunExport({__func__, interfaceId}, [&] { return core::SetMultParameter(interfaceId, *parameters); });
}

// A failure is reported with interface id 0, whatever interface was given.
int32_t Quorrel_ParaSetDarkCurrCorrModeOverFirstPixel(int32_t on, int32_t firstPixel, int32_t lastPixel,
                                                      int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    InterfaceTable().SetExportName(interfaceId, __func__);
    return core::SetDarkCurrCorrModeOverFirstPixel(interfaceId, on, firstPixel, lastPixel)
               ? kResultOk
               : FailFromPending({__func__, 0});
}

// Null record and null file make the change apply to the whole interface.
int32_t Quorrel_Linearization(int32_t on, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    InterfaceTable().SetExportName(interfaceId, __func__);
    return core::SetLinearization(interfaceId, nullptr, on != 0, nullptr) ? kResultOk : FailFromPending({__func__, 0});
}

// Interface 0 and the record mean only this record's data is linearized, with no coefficient file.
int32_t Quorrel_LinearizationChannel(QuorrelRawDataHandle* handle, int32_t on) {
    return linearizeRecord(__func__, handle,
                           [&](QuorrelRawData* record) { return core::SetLinearization(0, record, on != 0, nullptr); });
}

// The same as LinearizationChannel, but the coefficient file name is passed through to the core
// unchecked.
int32_t Quorrel_LinearizationChannelEx(QuorrelRawDataHandle* handle, int32_t on, const char* coefficientFile) {
    return linearizeRecord(__func__, handle, [&](QuorrelRawData* record) {
        return core::SetLinearization(0, record, on != 0, coefficientFile);
    });
}

}  // extern "C"
