#pragma once
// The frame every export runs in: its own argument checks, the name to the
// interface, the core operation, and on failure the last-error record and the
// error box. Results: 0 success, -1 failure, -2 a failed acquisition whose
// recorded level is a warning.
#include <cstdint>

#include "application.h"
#include "interface_table.h"

namespace quorrel {

constexpr int32_t kResultOk = 0;
constexpr int32_t kResultFailed = -1;
constexpr int32_t kResultWarning = -2;
// Flags bit 0 of the exports that have a flags argument: no box on failure.
constexpr int32_t kFlagNoBox = 1;

struct ExportCall {
    const char* name;     // the exported name: recorded, and passed to the interface
    int32_t interfaceId;  // the interface-id argument, 0 for an export without one
    // The export takes id 0 (or below) as every interface: a failure then records
    // the id of the interface that failed, as the pending error names it.
    bool acceptsAll = false;
    int32_t flags = 0;
};

// A failed check of the export's own arguments: the fixed values into the
// record, the box unless the flags suppress it; -1.
int32_t FailExport(const char* name, int32_t interfaceId, int32_t level, int32_t code, int32_t info, int32_t flags = 0);
// A failed core operation: the name, the interface id and one snapshot of the
// pending error into the record, the box unless the flags suppress it; -1.
int32_t FailFromPending(const ExportCall& call);
// As FailFromPending for the acquisition exports: -2 when the recorded level is a
// warning, else -1.
int32_t FailAcquisition(const ExportCall& call);
// A fixed stub: level 5, code 506, info 819 under the name and id given; -1.
int32_t FailStub(const char* name, int32_t interfaceId);

// The device export frame around a core operation that answers true or false.
template <typename Core>
int32_t RunExport(const ExportCall& call, Core&& core) {
    if (LibraryRefused()) return kResultFailed;
    InterfaceTable().SetExportName(call.interfaceId, call.name);
    return core() ? kResultOk : FailFromPending(call);
}

template <typename Core>
int32_t RunAcquisitionExport(const ExportCall& call, Core&& core) {
    if (LibraryRefused()) return kResultFailed;
    InterfaceTable().SetExportName(call.interfaceId, call.name);
    return core() ? kResultOk : FailAcquisition(call);
}

}  // namespace quorrel
