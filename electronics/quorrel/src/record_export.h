#pragma once
// The frame of the exports that work on a raw-data record. A mapped record is
// read and written under the slot lock of its interface, which an acquisition
// holds while it fills the record; the lock is left before a failure is
// recorded. The lock is taken even when the interface fails its checks (a
// removed device): the data is still the caller's.
#include <mutex>
#include <optional>

#include "error_codes.h"
#include "export_frame.h"
#include "interface_table.h"
#include "last_error.h"
#include "quorrel/quorrel_types.h"
#include "raw_data.h"

namespace quorrel {

// Level, code and info of a failed record export; its interface id is 0.
struct RecordRefusal {
    int32_t level, code, info;
    bool box = true;
};
using RecordOutcome = std::optional<RecordRefusal>;
inline constexpr RecordOutcome kRecordDone{};
inline constexpr RecordRefusal kRecordInvalidOutput{kLevelIgnored, kCodeInvalidParameter, 0};

// The record behind the handle variable, when it is one the library gave out and has not freed.
inline QuorrelRawData* LiveRecord(QuorrelRawDataHandle* handle) {
    QuorrelRawData* record = handle ? *handle : nullptr;
    return record && IsLiveRecord(record) ? record : nullptr;
}

inline int32_t RefuseRecordHandle(const char* name, int32_t interfaceId = 0) {
    return FailExport(name, interfaceId, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidChannel);
}

inline int32_t FailRecordExport(const char* name, const RecordRefusal& r) {
    if (!r.box) {
        RecordFailure(name, 0, r.level, r.code, r.info);
        return kResultFailed;
    }
    return FailExport(name, 0, r.level, r.code, r.info);
}

// The record, the name to its interface, the work under that interface's slot
// lock, and the failure recorded after the lock is left, under recordedName
// when the export records a name that is not its own.
template <typename Work>
int32_t OnRecord(const char* name, QuorrelRawDataHandle* handle, Work&& work, const char* recordedName = nullptr) {
    if (LibraryRefused()) return kResultFailed;
    QuorrelRawData* record = LiveRecord(handle);
    if (!record) return RefuseRecordHandle(name);
    const int32_t id = record->interfaceId;
    RecordOutcome outcome;
    {
        std::unique_lock<win::CriticalSection> slot;
        if (id > 0) {
            InterfaceTable().SetExportName(id, name);
            slot = InterfaceTable().LockSlot(id);
        }
        outcome = work(*record);
    }
    return outcome ? FailRecordExport(recordedName ? recordedName : name, *outcome) : kResultOk;
}

}  // namespace quorrel
