// The acquisition-parameter exports.
#include <cstdint>

#include "error_codes.h"
#include "export_frame.h"
#include "interface_ops.h"
#include "quorrel/quorrel_parameters.h"

using namespace quorrel;

namespace {

// A null pointer is recorded under the interface id given, unlike the id-0 refusals elsewhere.
int32_t refuseNull(const char* name, int32_t interfaceId) {
    return FailExport(name, interfaceId, kLevelIgnored, kCodeInvalidParameter, 0);
}

// Set, then the value in effect back into the caller's variable: after a
// success a failed read-back is the failure; after a failed set the set's
// failure is recorded and the read-back runs all the same, unrecorded.
template <typename T, typename Set, typename Read>
int32_t setWithReadBack(const char* name, T* value, int32_t interfaceId, Set&& set, Read&& read) {
    // For example, if the set succeeds and the read-back returns 10.5, the caller sees 10.5 and a
    // result of OK.
    if (LibraryRefused()) return kResultFailed;
    // A null value pointer fails before the export name reaches the interface.
    if (!value) return refuseNull(name, interfaceId);
    const ExportCall call{name, interfaceId};
    InterfaceTable().SetExportName(interfaceId, name);
    // A successful set still fails if the value in effect cannot be read back.
    if (set(interfaceId, *value)) return read(interfaceId, value) ? kResultOk : FailFromPending(call);
    FailFromPending(call);
    // The read-back result is ignored on this path, so the caller's variable may hold the value in
    // effect or stay as it was.
    read(interfaceId, value);
    return kResultFailed;
}

// A query into *out on an initialised interface; *out is written only on success.
template <typename Query>
int32_t initialisedQuery(const char* name, int32_t* out, int32_t interfaceId, Query&& query) {
    if (LibraryRefused()) return kResultFailed;
    if (!out) return refuseNull(name, interfaceId);
    int32_t value = 0;
    // The query writes into a local, so *out is unchanged on failure.
    const int32_t result = RunExport({name, interfaceId}, [&] { return query(interfaceId, &value); });
    if (result == kResultOk) *out = value;
    return result;
}

}  // namespace

extern "C" {

int32_t Quorrel_ParaSetSensorWorkMode(int32_t flags, int32_t mode, int32_t interfaceId) {
    // The flags travel in the call record and go to the device too.
    return RunExport({__func__, interfaceId, false, flags},
                     [&] { return core::SetSensorWorkMode(interfaceId, mode, flags); });
}

int32_t Quorrel_ParaSetIntegrationTime(double* milliseconds, int32_t interfaceId) {
    return setWithReadBack(__func__, milliseconds, interfaceId, core::SetIntegrationTime, core::ReadIntegrationTime);
}

int32_t Quorrel_ParaSetIntegrationTime2(int32_t* milliseconds, int32_t interfaceId) {
    // Both the Time2 and Time3 setters read back through the same long integration-time read.
    return setWithReadBack(__func__, milliseconds, interfaceId, core::SetIntegrationTime2,
                           core::ReadLongIntegrationTime);
}

int32_t Quorrel_ParaSetIntegrationTime3(int32_t* milliseconds, int32_t interfaceId) {
    return setWithReadBack(__func__, milliseconds, interfaceId, core::SetIntegrationTime3,
                           core::ReadLongIntegrationTime);
}

int32_t Quorrel_ParaSetIntegrationTimeForDeleting(double* milliseconds, int32_t interfaceId) {
    return setWithReadBack(__func__, milliseconds, interfaceId, core::SetIntegrationTimeForDeleting,
                           core::ReadIntegrationTimeForDeleting);
}

int32_t Quorrel_ParaSetExtTriggTimeout(int32_t* milliseconds, int32_t interfaceId) {
    return setWithReadBack(__func__, milliseconds, interfaceId, core::SetExtTriggTimeout, core::ReadExtTriggTimeout);
}

// The read-back always runs, even after a failed set, and its own result is ignored; the set's
// result is what is returned.
int32_t Quorrel_ParaSetAverageNumber(int32_t* averages, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    if (!averages) return refuseNull(__func__, interfaceId);
    const int32_t result =
        RunExport({__func__, interfaceId}, [&] { return core::SetAverageNumber(interfaceId, *averages, true); });
    core::ReadAverageNumber(interfaceId, averages);
    return result;
}

int32_t Quorrel_ParaGetIntegrationTimeLimits(double* minMs, double* maxMs, int32_t interfaceId) {
    return RunExport({__func__, interfaceId},
                     [&] { return core::GetIntegrationTimeLimits(interfaceId, minMs, maxMs); });
}

int32_t Quorrel_ParaGetIntensityLimits(int32_t* min, int32_t* max, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // Both outputs are checked before any device call.
    if (!min || !max) return refuseNull(__func__, interfaceId);
    bool unsignedCounts = false;
    const int32_t result =
        RunExport({__func__, interfaceId}, [&] { return core::HasUnsignedCounts(interfaceId, &unsignedCounts); });
    // On failure neither limit is written.
    if (result != kResultOk) return result;
    *min = unsignedCounts ? 0 : INT16_MIN;
    *max = unsignedCounts ? UINT16_MAX : INT16_MAX;
    return kResultOk;
}

int32_t Quorrel_ParaGetAverageNumberLimit(int32_t* limit, int32_t interfaceId) {
    return initialisedQuery(__func__, limit, interfaceId, core::GetAverageNumberLimit);
}

int32_t Quorrel_ParaGetBurstNumberLimit(int32_t* limit, int32_t interfaceId) {
    return initialisedQuery(__func__, limit, interfaceId, core::GetBurstNumberLimit);
}

int32_t Quorrel_ParaSetHardwareFlashMode(int32_t on, int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::SetHardwareFlashMode(interfaceId, on, 0); });
}

int32_t Quorrel_ParaSetHardwareFlashMode2(int32_t on, int32_t option, int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::SetHardwareFlashMode(interfaceId, on, option); });
}

int32_t Quorrel_ParaGetHardwareFlashMode(int32_t* on, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    if (!on) return refuseNull(__func__, interfaceId);
    // A flag that cannot be read reads as off; only the interface check fails the call.
    uint8_t flag = 0;
    const int32_t result = RunExport({__func__, interfaceId}, [&] {
        // Only an uninitialised interface fails the call; the read's own result is ignored.
        if (!InterfaceTable().CheckInitialized(interfaceId)) return false;
        core::GetHardwareFlashMode(interfaceId, &flag);
        return true;
    });
    if (result == kResultOk) *on = flag ? 1 : 0;
    return result;
}

int32_t Quorrel_ParaSetShutterPolarity(int32_t polarity, int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::SetShutterPolarity(interfaceId, polarity); });
}

int32_t Quorrel_ParaSetInputSource(int32_t source, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // This export bypasses RunExport and names no interface; a failure is recorded under the given
    // id.
    return core::SetInputSource(interfaceId, source) ? kResultOk : FailFromPending({__func__, interfaceId});
}

int32_t Quorrel_ParaSetInputLatchMode(int32_t latch, int32_t interfaceId) {
    // The latch mode is passed with a fixed third argument of 0.
    return RunExport({__func__, interfaceId}, [&] { return core::SetInputLatchMode(interfaceId, latch, 0); });
}

}  // extern "C"
