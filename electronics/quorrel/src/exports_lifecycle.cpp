// The exports that open, initialise and close interfaces, and those of the
// library's error information.
#include <cstring>
#include <mutex>

#include "error_box.h"
#include "error_codes.h"
#include "error_texts.h"
#include "export_frame.h"
#include "last_error.h"
#include "quorrel/quorrel_lifecycle.h"
#include "spectra_device.h"

using namespace quorrel;

namespace {

// Opening with this flag bit set is refused as not available, and the flags are recorded as extra
// information.
constexpr int32_t kFlagRefused = 8;
// This mode queries whether error boxes are on instead of setting them.
constexpr int32_t kModeAsk = -2;

// The name as a zero-terminated string; the bytes behind the terminator are the caller's.
template <size_t N>
void copyName(char (&to)[50], const char (&from)[N]) {
    // The length is capped at 49 so the terminator always fits; for example, a 60-character name
    // keeps its first 49 characters.
    const size_t length = strnlen(from, sizeof to - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// nameFirst decides whether the export name reaches the interface before the open or only after a
// successful one.
int32_t openDevice(const char* name, int32_t flags, int32_t type, int32_t interfaceId, int32_t address,
                   int32_t modeValue, bool nameFirst) {
    if (LibraryRefused()) return kResultFailed;
    if (flags & kFlagRefused)
        return FailExport(name, interfaceId, kLevelIgnored, kCodeNotAvailable, kInfoInvalidFlags, flags);
    CInterfaceTable& table = InterfaceTable();
    // The Ex variant names the interface even when the open fails; the plain variant names it only
    // after success.
    if (nameFirst) table.SetExportName(interfaceId, name);
    if (!table.OpenInterface(interfaceId, flags, type, address, modeValue))
        return FailFromPending({name, interfaceId, false, flags});
    if (!nameFirst) table.SetExportName(interfaceId, name);
    return kResultOk;
}

}  // namespace

extern "C" {

int32_t Quorrel_OpenOperationElectronicsDevice(int32_t flags, int32_t type, int32_t interfaceId) {
    return openDevice(__func__, flags, type, interfaceId, 0, 0, false);
}

int32_t Quorrel_OpenOperationElectronicsDeviceEx(int32_t flags, int32_t type, int32_t interfaceId, int32_t address,
                                                 int32_t modeValue) {
    return openDevice(__func__, flags, type, interfaceId, address, modeValue, true);
}

int32_t Quorrel_InitializeOperationElectronics(int32_t flags, int32_t interfaceId) {
    return RunExport({__func__, interfaceId, false, flags},
                     [&] { return InterfaceTable().InitializeInterface(interfaceId, flags); });
}

int32_t Quorrel_DeInitializeOperationElectronics(int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return InterfaceTable().DeInitializeInterface(interfaceId); });
}

int32_t Quorrel_CloseOperationElectronics(int32_t interfaceId) {
    // Pending requests are aborted before the close and outside RunExport's checks.
    InterfaceTable().AbortPendingRequests(interfaceId);
    return RunExport({__func__, interfaceId}, [&] { return InterfaceTable().CloseInterface(interfaceId, false); });
}

int32_t Quorrel_ErrorMessages(int32_t mode) {
    if (LibraryRefused()) return kResultFailed;
    // The error lock is held across the whole switch, so reading and changing the box setting
    // cannot interleave with other holders of the lock.
    std::lock_guard<win::CriticalSection> g(ErrorLock());
    switch (mode) {
        case kBoxesOff: SetErrorBoxesOn(kBoxesOff); return kResultOk;
        case kBoxesOn:
        // The negated on value also turns boxes on.
        case -kBoxesOn: SetErrorBoxesOn(kBoxesOn); return kResultOk;
        // The query returns 1 or 0, not a result code.
        case kModeAsk: return ErrorBoxesOn() == kBoxesOn ? 1 : 0;
        default:
            // An unknown mode still turns boxes on before the failure is recorded.
            SetErrorBoxesOn(kBoxesOn);
            RecordFailure(__func__, 0, kLevelIgnored, kCodeInvalidParameter, 0);
            return kResultFailed;
    }
}

int32_t Quorrel_GetErrorCode(QuorrelErrorRecord* out) {
    if (LibraryRefused()) return kResultFailed;
    if (!out) return FailExport(__func__, 0, kLevelIgnored, kCodeInvalidParameter, 0);
    // The last error is read once, so the copied fields all come from the same record.
    const QuorrelErrorRecord last = CopyLastError();
    out->level = last.level;
    out->code = last.code;
    out->info = last.info;
    out->interfaceId = last.interfaceId;
    copyName(out->function, last.function);
    return kResultOk;
}

int32_t Quorrel_GetErrorCodeOE(QuorrelErrorRecord* out, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    DeviceErrorRecord device{};
    // A null output and an unreadable interface error are refused in the same way, with id 0.
    if (!out || !InterfaceTable().ReadInterfaceError(&device, interfaceId))
        return FailExport(__func__, 0, kLevelIgnored, kCodeInvalidParameter, 0);
    out->level = device.level;
    out->code = device.code;
    out->info = device.info;
    // The id reported back is the caller's, not one stored in the device record.
    out->interfaceId = interfaceId;
    copyName(out->function, device.function);
    return kResultOk;
}

int32_t Quorrel_GetErrorString(int32_t code, int32_t info, char* buffer, int32_t size) {
    if (LibraryRefused() || !buffer) return kResultFailed;
    // A size of zero or less writes nothing to the buffer but still reports success.
    if (size > 0) GetErrorInfoText(code, info, buffer, size);
    return kResultOk;
}

}  // extern "C"
