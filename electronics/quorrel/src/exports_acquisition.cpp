// The acquisition, shutter and digital-line exports, the multiplexer channel
// and the interfaces that take part in acquisitions over all interfaces.
#include <cstdint>

#include "error_codes.h"
#include "export_frame.h"
#include "interface_ops.h"
#include "quorrel/quorrel_acquisition.h"

using namespace quorrel;

namespace {

// Shutter delay handed to Acquire by every acquisition export except
// Quorrel_GetDarkCurrentWithShutter, which passes the caller's delay instead.
constexpr int kDefaultShutterDelay = -1;

int32_t acquire(const char* name, int32_t interfaceId, int light, bool useShutter, int shutterDelay) {
    // acceptsAll is true here, so an id of 0 or below records the id the pending error names;
    // through RunAcquisitionExport a failure at warning level returns -2 rather than -1.
    return RunAcquisitionExport({name, interfaceId, true}, [&] {
        return InterfaceTable().Acquire(interfaceId, light, useShutter, 0, shutterDelay, nullptr, nullptr);
    });
}

int32_t setOutput(const char* name, int output, int32_t level, int32_t interfaceId) {
    // Any nonzero level switches the output on, so 5 and -1 act like 1.
    return RunExport({name, interfaceId}, [&] { return core::IOSetDigOutput(interfaceId, output, level != 0); });
}

// The device hears passedName; a failure is recorded under recordedName.
int32_t getInput(const char* passedName, const char* recordedName, int input, int32_t* level, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // The null check comes before SetExportName, so a null level is refused without the interface
    // ever hearing passedName.
    if (!level) return FailExport(recordedName, interfaceId, kLevelIgnored, kCodeInvalidParameter, 0);
    InterfaceTable().SetExportName(interfaceId, passedName);
    uint8_t value = 0;
    // A device failure is recorded under recordedName with acceptsAll false, and *level stays
    // untouched; on success any nonzero input reads as 1.
    if (!core::IOGetDigInput(interfaceId, input, &value)) return FailFromPending({recordedName, interfaceId});
    *level = value != 0 ? 1 : 0;
    return kResultOk;
}

// Keeps the low 16 bits as a non-negative number: 0x12345 gives 0x2345 and -1 gives 65535.
int32_t sixteenBits(int32_t value) { return static_cast<uint16_t>(value); }

}  // namespace

extern "C" {

// Light on with the shutter used; Quorrel_GetSpectraEx leaves the shutter to the caller.
int32_t Quorrel_GetSpectra(int32_t interfaceId) {
    return acquire(__func__, interfaceId, 1, true, kDefaultShutterDelay);
}

int32_t Quorrel_GetSpectraEx(int32_t useShutter, int32_t interfaceId) {
    return acquire(__func__, interfaceId, 1, useShutter != 0, kDefaultShutterDelay);
}

// Light off and no shutter; the WithShutter variant uses the shutter with the caller's delay.
int32_t Quorrel_GetDarkCurrent(int32_t interfaceId) {
    return acquire(__func__, interfaceId, 0, false, kDefaultShutterDelay);
}

int32_t Quorrel_GetDarkCurrentWithShutter(int32_t delayMs, int32_t interfaceId) {
    return acquire(__func__, interfaceId, 0, true, delayMs);
}

int32_t Quorrel_SetShutterPosition(int32_t position, int32_t explicitPosition, int32_t, int32_t interfaceId) {
    return RunExport({__func__, interfaceId},
                     [&] { return InterfaceTable().SetShutterPosition(interfaceId, position, explicitPosition); });
}

int32_t Quorrel_IOSetDigOutput1(int32_t level, int32_t interfaceId) {
    return setOutput(__func__, 1, level, interfaceId);
}
int32_t Quorrel_IOSetDigOutput2(int32_t level, int32_t interfaceId) {
    return setOutput(__func__, 2, level, interfaceId);
}
int32_t Quorrel_IOSetDigOutput3(int32_t level, int32_t interfaceId) {
    return setOutput(__func__, 3, level, interfaceId);
}

// Both the levels and the mask are cut to their low 16 bits before they reach the device.
int32_t Quorrel_IOSetDigOutputs(int32_t levels, int32_t mask, int32_t interfaceId) {
    return RunExport({__func__, interfaceId},
                     [&] { return core::IOSetDigOutputs(interfaceId, sixteenBits(levels), sixteenBits(mask)); });
}

// Its failures have always been recorded under a misspelt name, which clients
// may compare against.
int32_t Quorrel_IOGetDigInput1(int32_t* level, int32_t interfaceId) {
    return getInput(__func__, "Quorrel_IOGetDigIntput1", 1, level, interfaceId);
}
int32_t Quorrel_IOGetDigInput2(int32_t* level, int32_t interfaceId) {
    return getInput(__func__, __func__, 2, level, interfaceId);
}
int32_t Quorrel_IOGetDigInput3(int32_t* level, int32_t interfaceId) {
    return getInput(__func__, __func__, 3, level, interfaceId);
}

int32_t Quorrel_IOGetDigInputs(int32_t* levels, int32_t select, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // Refused before RunExport, so a null pointer never sets the export name on the interface.
    if (!levels) return FailExport(__func__, interfaceId, kLevelIgnored, kCodeInvalidParameter, 0);
    int value = 0;
    const int32_t result = RunExport({__func__, interfaceId},
                                     [&] { return core::IOGetDigInputs(interfaceId, &value, sixteenBits(select)); });
    // *levels is written only on success, and then as a 16-bit value; a failure leaves it as the
    // caller had it.
    if (result == kResultOk) *levels = sixteenBits(value);
    return result;
}

int32_t Quorrel_ParaSetMUXMode(int32_t mode, int32_t channelsUsed, int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::SetMUXMode(interfaceId, mode, channelsUsed); });
}

int32_t Quorrel_ParaSetMUXActiveChannel(int32_t channel, int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::SetMUXActiveChannel(interfaceId, channel); });
}

// This and Quorrel_SetInterfaceInActive reach the same core call and differ only in the flag.
int32_t Quorrel_SetInterfaceActive(int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::SetInterfaceActive(interfaceId, true); });
}

int32_t Quorrel_SetInterfaceInActive(int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::SetInterfaceActive(interfaceId, false); });
}

}  // extern "C"
