#include "export_frame.h"

#include <mutex>

#include "error_box.h"
#include "error_codes.h"
#include "last_error.h"

namespace quorrel {
namespace {

constexpr int32_t kFirstWarningLevel = 50;

// Records under the error lock; the level recorded.
int32_t recordPending(const ExportCall& call) {
    std::lock_guard<win::CriticalSection> g(ErrorLock());
    const PendingError pending = InterfaceTable().SnapshotPendingError();
    const int32_t id = call.acceptsAll && call.interfaceId <= 0 ? pending.interfaceId : call.interfaceId;
    RecordFailure(call.name, id, pending.level, pending.code, pending.info);
    return pending.level;
}

int32_t showUnlessSuppressed(int32_t flags) {
    if (!(flags & kFlagNoBox)) ShowErrorBox();
    return kResultFailed;
}

}  // namespace

int32_t FailExport(const char* name, int32_t interfaceId, int32_t level, int32_t code, int32_t info, int32_t flags) {
    RecordFailure(name, interfaceId, level, code, info);
    return showUnlessSuppressed(flags);
}

int32_t FailFromPending(const ExportCall& call) {
    recordPending(call);
    return showUnlessSuppressed(call.flags);
}

int32_t FailAcquisition(const ExportCall& call) {
    // The box comes after the error lock is left: a box open under it would hold
    // up every other thread's failure until the user answers.
    const int32_t level = recordPending(call);
    ShowErrorBox();
    return level < kFirstWarningLevel ? kResultFailed : kResultWarning;
}

int32_t FailStub(const char* name, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    return FailExport(name, interfaceId, kLevelIgnored, kCodeNotAvailable, kInfoNotSupported);
}

}  // namespace quorrel
