// The light-source exports: each passes its arguments to one device operation
// of the interface named first. The module commands, the initialisation and
// the scan and deletion of the modules need some interface to be open at all
// (else 5/504/808 with the id given) before the interface's own open check;
// the queries need only the open check.
#include <cstdint>

#include "export_frame.h"
#include "interface_ops.h"
#include "last_error.h"
#include "quorrel/quorrel_light_sources.h"

using namespace quorrel;

namespace {

// This bundles what each light-source export passes to lightSource. Only name and interfaceId are
// required, so most exports brace-initialise just those two.
struct LightSourceCall {
    const char* name;  // passed to the interface
    int32_t interfaceId;
    const char* recordedName = nullptr;  // recorded on failure in place of the name
    bool nameOnEntry = false;            // the name goes into the last-error record first
};

// Each light-source export follows this path: library check, optional last-error naming, interface
// naming, then one device call.
template <typename Core>
int32_t lightSource(const LightSourceCall& call, Core&& core) {
    if (LibraryRefused()) return kResultFailed;
    // With nameOnEntry set, the last-error record is named before the interface is, and before the
    // device call runs.
    if (call.nameOnEntry) RecordFunctionName(call.name);
    InterfaceTable().SetExportName(call.interfaceId, call.name);
    if (core()) return kResultOk;
    // On failure the recorded name replaces the export's name when one is given, while the
    // interface id stays the caller's.
    return FailFromPending({call.recordedName ? call.recordedName : call.name, call.interfaceId});
}

// The five property exports all name the last-error record on entry, and otherwise behave like the
// other light-source exports.
template <typename Core>
int32_t property(const char* name, int32_t interfaceId, Core&& core) {
    return lightSource({name, interfaceId, nullptr, true}, core);
}

}  // namespace

extern "C" {

// The second argument of the scan and delete exports is ignored.
int32_t Quorrel_ScanI2CComponents(int32_t interfaceId, int32_t) {
    return lightSource({__func__, interfaceId}, [&] { return core::ScanI2CComponents(interfaceId); });
}

int32_t Quorrel_DeleteI2CComponents(int32_t interfaceId, int32_t) {
    return lightSource({__func__, interfaceId}, [&] { return core::DeleteI2CComponents(interfaceId); });
}

int32_t Quorrel_LS_Initialize(int32_t interfaceId, int32_t index, int32_t flags, int32_t* moduleKind) {
    // A failed initialisation is recorded under a different name than the export's own.
    return lightSource({__func__, interfaceId, "Quorrel_LS_OpenDevice"},
                       [&] { return core::LS_Initialize(interfaceId, index, flags, moduleKind); });
}

int32_t Quorrel_LS_OpenShutter(int32_t interfaceId, int32_t index, int32_t timeoutMs) {
    // The timeout in milliseconds goes to the device operation unchanged, as in the other shutter
    // and power exports.
    return lightSource({__func__, interfaceId}, [&] { return core::LS_OpenShutter(interfaceId, index, timeoutMs); });
}

int32_t Quorrel_LS_CloseShutter(int32_t interfaceId, int32_t index, int32_t timeoutMs) {
    return lightSource({__func__, interfaceId}, [&] { return core::LS_CloseShutter(interfaceId, index, timeoutMs); });
}

int32_t Quorrel_LS_PowerON(int32_t interfaceId, int32_t index, int32_t lamp, int32_t timeoutMs) {
    // lamp selects within module index; both go to the device as given.
    return lightSource({__func__, interfaceId}, [&] { return core::LS_PowerON(interfaceId, index, lamp, timeoutMs); });
}

int32_t Quorrel_LS_PowerOFF(int32_t interfaceId, int32_t index, int32_t lamp, int32_t timeoutMs) {
    return lightSource({__func__, interfaceId}, [&] { return core::LS_PowerOFF(interfaceId, index, lamp, timeoutMs); });
}

int32_t Quorrel_LS_GetShutterPosition(int32_t interfaceId, int32_t index, int32_t* position) {
    // The output pointer is passed straight through; the device operation writes through it.
    return lightSource({__func__, interfaceId},
                       [&] { return core::LS_GetShutterPosition(interfaceId, index, position); });
}

int32_t Quorrel_LS_GetStatus(int32_t interfaceId, int32_t index, int32_t* status) {
    return lightSource({__func__, interfaceId}, [&] { return core::LS_GetStatus(interfaceId, index, status); });
}

int32_t Quorrel_LS_GetActualTemperature(int32_t interfaceId, int32_t index, int32_t* temperature) {
    return lightSource({__func__, interfaceId},
                       [&] { return core::LS_GetActualTemperature(interfaceId, index, temperature); });
}

// high and hysteresis are handed to the device without range checks here.
int32_t Quorrel_LS_SetTemperatureAlarm(int32_t interfaceId, int32_t index, int32_t high, int32_t hysteresis) {
    return lightSource({__func__, interfaceId},
                       [&] { return core::LS_SetTemperatureAlarm(interfaceId, index, high, hysteresis); });
}

int32_t Quorrel_LS_SavePowerStatus(int32_t interfaceId, int32_t index) {
    return lightSource({__func__, interfaceId}, [&] { return core::LS_SavePowerStatus(interfaceId, index); });
}

int32_t Quorrel_LS_GetModuleInfo(int32_t interfaceId, int32_t index, char* type, char* variant, char* model) {
    return lightSource({__func__, interfaceId}, [&] {
        // The caller's three char buffers go to the device as byte pointers to the same memory; no
        // buffer sizes are passed.
        return core::LS_GetModuleInfo(interfaceId, index, reinterpret_cast<uint8_t*>(type),
                                      reinterpret_cast<uint8_t*>(variant), reinterpret_cast<uint8_t*>(model));
    });
}

int32_t Quorrel_LS_ReadFlashRate(int32_t interfaceId, int32_t index, int32_t* rate) {
    return lightSource({__func__, interfaceId}, [&] { return core::LS_ReadFlashRate(interfaceId, index, rate); });
}

int32_t Quorrel_LS_SetFlashCounter(int32_t interfaceId, int32_t index, int32_t count) {
    return lightSource({__func__, interfaceId}, [&] { return core::LS_SetFlashCounter(interfaceId, index, count); });
}

int32_t Quorrel_LS_GetRemoteStatus(int32_t interfaceId, int32_t index, int32_t* status) {
    return lightSource({__func__, interfaceId}, [&] { return core::LS_GetRemoteStatus(interfaceId, index, status); });
}

int32_t Quorrel_LS_GetSTRProperty(int32_t interfaceId, int32_t index, int32_t id, int32_t length, char* value) {
    // length goes to the device together with the caller's buffer.
    return property(__func__, interfaceId,
                    [&] { return core::LS_GetSTRProperty(interfaceId, index, id, length, value); });
}

int32_t Quorrel_LS_GetLNGProperty(int32_t interfaceId, int32_t index, int32_t id, int32_t* value) {
    return property(__func__, interfaceId, [&] { return core::LS_GetLNGProperty(interfaceId, index, id, value); });
}

int32_t Quorrel_LS_SetLNGProperty(int32_t interfaceId, int32_t index, int32_t id, int32_t value) {
    return property(__func__, interfaceId, [&] { return core::LS_SetLNGProperty(interfaceId, index, id, value); });
}

int32_t Quorrel_LS_GetDBLProperty(int32_t interfaceId, int32_t index, int32_t id, double* value) {
    return property(__func__, interfaceId, [&] { return core::LS_GetDBLProperty(interfaceId, index, id, value); });
}

int32_t Quorrel_LS_SetDBLProperty(int32_t interfaceId, int32_t index, int32_t id, double value) {
    return property(__func__, interfaceId, [&] { return core::LS_SetDBLProperty(interfaceId, index, id, value); });
}

}  // extern "C"
