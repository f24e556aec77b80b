// The library's own exports (initialisation, version, device notification),
// the acquisition-status callback, the shutter control of every interface,
// the single-purpose exports of one interface, and the saved dark current.
//
// The one-interface exports check their own arguments first (a refusal there
// records interface id 0, or the id itself when the id is outside 1-15), then
// pass their name, check the interface and call one device operation.
#include <cstdint>
#include <cstring>
#include <utility>

#include "error_codes.h"
#include "export_frame.h"
#include "interface_ops.h"
#include "quorrel/quorrel_library.h"
#include "record_export.h"

using namespace quorrel;

namespace {

// Byte offset inside the device-id block where Quorrel_ProgramDeviceID writes the new id's low
// byte; the byte after it is cleared.
constexpr int kDeviceIdOffset = 5;
constexpr int kFirstDeviceId = 1;
// Quorrel_ProgramDeviceID accepts only ids from kFirstDeviceId to kLastDeviceId, so 1 to 4
// inclusive; anything else is refused with interface id 0.
constexpr int kLastDeviceId = 4;
constexpr int kLines = 8;
// Quorrel_I2C_GetTemperature accepts sensor indexes 0 to kTemperatureSensors - 1, which index
// own.temperature.
constexpr int kTemperatureSensors = 8;

// Slot 0 of the table is never an interface: valid ids run from 1 up to one below the table's slot
// count.
bool isInterface(int32_t id) { return id >= 1 && id < CInterfaceTable::kSlotCount; }

// A refusal is recorded at the ignored level with the invalid-parameter code; info is 0 unless the
// caller names a reason such as an invalid interface id.
int32_t refuse(const char* name, int32_t interfaceId, int32_t info = 0) {
    return FailExport(name, interfaceId, kLevelIgnored, kCodeInvalidParameter, info);
}

// The name to every device in the table, for the exports without an interface id.
void nameEveryDevice(const char* name) {
    // The loop starts at 1, matching isInterface, so slot 0 never receives a name.
    for (int id = 1; id < CInterfaceTable::kSlotCount; ++id) InterfaceTable().SetExportName(id, name);
}

// The name to the interface, the core, and a failure recorded under the name
// and interface id given.
template <typename Core>
int32_t onInterface(const char* name, int32_t interfaceId, const ExportCall& recorded, Core&& core) {
    // The export name reaches the interface before the core runs, whether or not the core later
    // succeeds.
    InterfaceTable().SetExportName(interfaceId, name);
    // The pending error is recorded under the recorded call, which may differ from the name and id
    // just set, as in the trigger-position and acquisition-callback exports.
    return core() ? kResultOk : FailFromPending(recorded);
}

// As onInterface for the exports that first pass the open check, whose own
// failure records the interface id, while the rest records 0.
template <typename Core>
int32_t openThenAsZero(const char* name, int32_t interfaceId, Core&& core) {
    InterfaceTable().SetExportName(interfaceId, name);
    // The false argument is passed through to CheckOpen unchanged; a failed open check is recorded
    // under the real interface id.
    if (!InterfaceTable().CheckOpen(interfaceId, false)) return FailFromPending({name, interfaceId});
    // Only the core's own failure is recorded with interface id 0.
    return core() ? kResultOk : FailFromPending({name, 0});
}

// A bit set of free lines into 0 or 1 for one line 1-8, -1 on failure.
template <typename Query>
int32_t lineAvailable(const char* name, int32_t line, int32_t interfaceId, Query&& query) {
    // A refused library gives -1 here without touching the mask or recording anything.
    if (LibraryRefused()) return kResultFailed;
    uint8_t mask = 0;
    // The mask starts at 0, so a query that succeeds without writing it reports every line as
    // busy.
    if (RunExport({name, interfaceId}, [&] { return query(interfaceId, &mask); }) != kResultOk) return kResultFailed;
    return line >= 1 && line <= kLines && (mask >> (line - 1)) & 1 ? 1 : 0;
}

// Both notification exports use this when the notification machinery is not running; they record
// the not-available code with the notify info.
int32_t notificationUnavailable(const char* name, int32_t interfaceId) {
    return FailExport(name, interfaceId, kLevelIgnored, kCodeNotAvailable, kInfoNotifyNotAvailable);
}

// Copies the stored pixel count of values from one dark array of the record to
// the other when both hold them; nothing copied is no failure.
int32_t copyDark(const char* name, QuorrelRawDataHandle* handle, bool save) {
    // save copies darkCurrent into previousDarkCurrent; restore copies the other way, from
    // previousDarkCurrent into darkCurrent.
    return OnRecord(name, handle, [save](QuorrelRawData& r) -> RecordOutcome {
        CDoubleArray& from = save ? r.darkCurrent : r.previousDarkCurrent;
        CDoubleArray& to = save ? r.previousDarkCurrent : r.darkCurrent;
        const int32_t n = r.pixelCount;
        // For example, with pixelCount 1024, a source of 1024 values and a target of 512, nothing
        // is copied and the call still reports done.
        if (n > 0 && from.count >= n && to.count >= n) std::memcpy(to.data, from.data, sizeof(double) * n);
        return kRecordDone;
    });
}

}  // namespace

extern "C" {

// The first and third arguments are ignored; every device is named before the table's
// initialisation runs.
int32_t Quorrel_InitLibrary(int32_t, int32_t interfaceType, int32_t) {
    if (LibraryRefused()) return kResultFailed;
    nameEveryDevice(__func__);
    // A failed initialisation is recorded with interface id 0, because no single interface is
    // involved.
    return InterfaceTable().InitLibrary(interfaceType) ? kResultOk : FailFromPending({__func__, 0});
}

// This mirrors Quorrel_InitLibrary: every device is named first, and a failure is recorded with id
// 0.
int32_t Quorrel_UnInitLibrary(int32_t) {
    if (LibraryRefused()) return kResultFailed;
    nameEveryDevice(__func__);
    return InterfaceTable().UnInitLibrary() ? kResultOk : FailFromPending({__func__, 0});
}

// Unlike the other exports, there is no LibraryRefused check, so the version can be read even when
// the library refuses calls.
int32_t Quorrel_GetDLLVersion(uint8_t* major, uint8_t* minor, uint8_t* build, uint8_t* revision) {
    const unsigned parts[] = {QUORREL_VERSION_MAJOR, QUORREL_VERSION_MINOR, QUORREL_VERSION_PATCH,
                              QUORREL_VERSION_TWEAK};
    uint8_t* const out[] = {major, minor, build, revision};
    // Null output pointers are skipped individually. Each part keeps only its low byte, so a part
    // of 300 would come out as 44.
    for (int i = 0; i < 4; ++i)
        if (out[i]) *out[i] = static_cast<uint8_t>(parts[i] & 0xFF);
    return kResultOk;
}

int32_t Quorrel_RegisterDeviceNotification(int32_t interfaceId, int32_t target, int32_t* subscription, int32_t flags) {
    if (LibraryRefused()) return kResultFailed;
    // A null subscription is refused before any export name is set.
    if (!subscription) return refuse(__func__, 0);
    CInterfaceTable& table = InterfaceTable();
    table.SetExportName(interfaceId, __func__);
    // The export name is already on the interface at this point, and the unavailability is
    // recorded under the caller's interface id.
    if (!table.IsNotificationRunning()) return notificationUnavailable(__func__, interfaceId);
    // The target is a window or thread handle of the caller's, passed on as it came.
    const int32_t handle =
        table.RegisterNotification(interfaceId, flags, reinterpret_cast<void*>(static_cast<intptr_t>(target)));
    // A zero handle from the table means registration failed, and *subscription stays untouched.
    if (!handle) return FailFromPending({__func__, 0, true});
    *subscription = handle;
    return kResultOk;
}

int32_t Quorrel_UnregisterDeviceNotification(int32_t subscription) {
    if (LibraryRefused()) return kResultFailed;
    CInterfaceTable& table = InterfaceTable();
    // Unregistering names no interface, so unavailability is recorded with id 0.
    if (!table.IsNotificationRunning()) return notificationUnavailable(__func__, 0);
    return table.UnregisterNotification(subscription) ? kResultOk : FailFromPending({__func__, 0});
}

int32_t Quorrel_ParaSet_CallBack_Acq_Status(QuorrelAcqStatusCallback callback, int32_t userValue, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // The devices refuse a null callback without an error of their own.
    if (!callback) return refuse(__func__, 0);
    // Even though an interface id is given, a failure of the device operation is recorded with id
    // 0.
    return onInterface(__func__, interfaceId, {__func__, 0},
                       [&] { return core::SetAcqStatusCallback(interfaceId, callback, userValue); });
}

// The shutter mode is set once for all interfaces, so every device carries the export name.
int32_t Quorrel_ParaSetShutterControlMode(int32_t mode, int32_t shutterDelayMs) {
    if (LibraryRefused()) return kResultFailed;
    nameEveryDevice(__func__);
    return core::SetShutterControlMode(mode, shutterDelayMs) ? kResultOk : FailFromPending({__func__, 0});
}

int32_t Quorrel_ParaLock(int32_t flags, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // Nonzero flags are refused with id 0 before the id itself is checked; an out-of-range id is
    // recorded as the id given.
    if (flags != 0) return refuse(__func__, 0);
    if (!isInterface(interfaceId)) return refuse(__func__, interfaceId, kInfoInvalidInterfaceId);
    return RunExport({__func__, interfaceId}, [&] { return core::ParaLock(interfaceId, flags); });
}

int32_t Quorrel_ParaUnlock(int32_t flags, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // This follows the same order of checks as Quorrel_ParaLock.
    if (flags != 0) return refuse(__func__, 0);
    if (!isInterface(interfaceId)) return refuse(__func__, interfaceId, kInfoInvalidInterfaceId);
    return RunExport({__func__, interfaceId}, [&] { return core::ParaUnlock(interfaceId, flags); });
}

int32_t Quorrel_ProgramDeviceID(int32_t flags, int32_t newDeviceId, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // Nonzero flags and a new id outside 1 to 4 both count as argument refusals, recorded with id
    // 0.
    if (flags != 0 || newDeviceId < kFirstDeviceId || newDeviceId > kLastDeviceId) return refuse(__func__, 0);
    if (!isInterface(interfaceId)) return refuse(__func__, interfaceId, kInfoInvalidInterfaceId);
    return RunExport({__func__, interfaceId}, [&] {
        // This is a read-modify-write of the whole block: only the two id bytes change before it
        // is written back, and a failed read writes nothing.
        uint8_t block[kImageBytes] = {};
        if (!core::ReadDeviceIdBlock(interfaceId, block)) return false;
        // A little-endian word at an odd offset.
        block[kDeviceIdOffset] = static_cast<uint8_t>(newDeviceId);
        // Clearing the high byte makes the stored word equal the new id, 1 to 4.
        block[kDeviceIdOffset + 1] = 0;
        return core::WriteDeviceIdBlock(interfaceId, block);
    });
}

int32_t Quorrel_GetSerialNumber(int32_t board, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // The serial number is returned as the export's value; on failure kResultFailed is returned in
    // its place.
    int serial = 0;
    if (RunExport({__func__, interfaceId}, [&] { return core::GetSerialNumber(interfaceId, board, &serial); }) !=
        kResultOk)
        return kResultFailed;
    return serial;
}

int32_t Quorrel_ParaGetModelNo(int32_t* model, int32_t flags, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // Nonzero flags or a null output are refused with id 0.
    if (flags != 0 || !model) return refuse(__func__, 0);
    return RunExport({__func__, interfaceId}, [&] { return core::GetModelNo(interfaceId, flags, model); });
}

int32_t Quorrel_ParaGetPLDVersion(int32_t* version, int32_t flags, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // This uses the same argument checks as Quorrel_ParaGetModelNo.
    if (flags != 0 || !version) return refuse(__func__, 0);
    return RunExport({__func__, interfaceId}, [&] { return core::GetPLDVersion(interfaceId, flags, version); });
}

int32_t Quorrel_IsDigOutputAvailable(int32_t output, int32_t interfaceId) {
    return lineAvailable(__func__, output, interfaceId, core::IsDigOutputAvailable);
}

int32_t Quorrel_IsDigInputAvailable(int32_t input, int32_t interfaceId) {
    return lineAvailable(__func__, input, interfaceId, core::IsDigInputAvailable);
}

int32_t Quorrel_I2C_GetAllTemperatures(int32_t flags, QuorrelI2CTemperatures* temperatures, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    if (!temperatures) return refuse(__func__, 0);
    // Here -1 goes in the index position, where Quorrel_I2C_GetTemperature passes a single sensor
    // index; the caller's flags pass through.
    return openThenAsZero(__func__, interfaceId,
                          [&] { return core::I2C_GetTemperature(interfaceId, temperatures, -1, flags); });
}

// The first argument is ignored, and flags 0 are passed to the device instead.
int32_t Quorrel_I2C_GetTemperature(int32_t, int32_t index, float* temperature, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    if (!temperature) return refuse(__func__, 0);
    if (index < 0 || index >= kTemperatureSensors) return refuse(__func__, 0, kInfoInvalidIndex);
    // The device fills a local record whose size field is set to its own size, and only one entry
    // is handed back.
    QuorrelI2CTemperatures own{};
    own.size = sizeof own;
    const int32_t result =
        openThenAsZero(__func__, interfaceId, [&] { return core::I2C_GetTemperature(interfaceId, &own, index, 0); });
    // On failure *temperature is left untouched.
    if (result == kResultOk) *temperature = own.temperature[index];
    return result;
}

int32_t Quorrel_I2C_SHT21_GetTH(int32_t flags, float* temperature, float* humidity, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // Nonzero flags and either null output are refused with id 0 before the interface range check.
    if (flags != 0 || !temperature || !humidity) return refuse(__func__, 0);
    if (!isInterface(interfaceId)) return refuse(__func__, interfaceId, kInfoInvalidInterfaceId);
    return RunExport({__func__, interfaceId},
                     [&] { return core::I2C_SHT21_GetTH(interfaceId, temperature, humidity, flags); });
}

int32_t Quorrel_ParaSetDZABinningMode(int32_t mode, int32_t interfaceId) {
    // These three setters rely entirely on RunExport, with no checks of their own.
    return RunExport({__func__, interfaceId}, [&] { return core::SetDZABinningMode(interfaceId, mode); });
}

int32_t Quorrel_ParaSetDZACoolingEnable(int32_t on, int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::SetDZACoolingEnable(interfaceId, on); });
}

int32_t Quorrel_ParaSetFlashPolarity(int32_t polarity, int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::SetFlashPolarity(interfaceId, polarity); });
}

int32_t Quorrel_ParaSetTriggerDelay(int32_t delay, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // A negative delay reaches the device as a value above its range.
    return onInterface(__func__, interfaceId, {__func__, 0},
                       [&] { return core::SetTriggerDelay(interfaceId, static_cast<unsigned>(delay)); });
}

int32_t Quorrel_ParaGetMUXSettings(int32_t* mode, int32_t* channelsUsed, int32_t* channel, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    InterfaceTable().SetExportName(interfaceId, __func__);
    using Read = bool (*)(int, int*);
    // The reads run in order: mode, channels used, active channel.
    const std::pair<Read, int32_t*> reads[] = {
        {core::ReadMUXMode, mode}, {core::ReadMUXChannelsUsed, channelsUsed}, {core::ReadMUXActiveChannel, channel}};
    for (const auto& [read, out] : reads) {
        // A null output is refused only when the loop reaches it, so with channelsUsed null, *mode
        // has already been written.
        if (!out) return refuse(__func__, 0);
        // The first failed read stops the loop, leaving later outputs unwritten, and is recorded
        // with id 0.
        if (!read(interfaceId, out)) return FailFromPending({__func__, 0});
    }
    return kResultOk;
}

int32_t Quorrel_ParaSetKrestaTriggerPositions(int32_t first, int32_t second, int32_t third, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // A failure is recorded under a different name than the export's own, together with the
    // interface id.
    return onInterface(__func__, interfaceId, {"Quorrel_ParaSetKrestaPositions", interfaceId},
                       [&] { return core::SetKrestaTriggerPositions(interfaceId, first, second, third); });
}

int32_t Quorrel_ParaGetKrestaUnitStatus(QuorrelKrestaUnitStatus* status, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    if (!status) return refuse(__func__, 0);
    // The caller must fill in size and version before the call: size must equal the structure's
    // size and version must be 0; each mismatch has its own info.
    if (status->size != sizeof *status) return refuse(__func__, 0, kInfoInvalidParameterSize);
    if (status->version != 0) return refuse(__func__, 0, kInfoUnknownVersion);
    return RunExport({__func__, interfaceId}, [&] { return core::GetKrestaUnitStatus(interfaceId, status); });
}

// Save and restore are the same copy run in opposite directions, under the record's handling by
// OnRecord.
int32_t Quorrel_SaveDarkcurrentData(QuorrelRawDataHandle* handle) { return copyDark(__func__, handle, true); }

int32_t Quorrel_RestoreDarkcurrentData(QuorrelRawDataHandle* handle) { return copyDark(__func__, handle, false); }

}  // extern "C"
