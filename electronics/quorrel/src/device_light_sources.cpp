// The device's light-source operations: every one checks the index, finds the
// module of either kind there, runs its command and turns the module's result
// into the error record.
#include <algorithm>

#include "error_codes.h"
#include "light_source_modules.h"
#include "norvik_device.h"
#include "prismel/hardware_text.h"

using namespace quorrel;

namespace {

// The time-out for driving a lamp's shutter to its rest position during LS_Initialize.
constexpr int kShutterRestTimeoutMs = 5000;
// A lamp module's time-outs are taken without their sign bit.
constexpr int kTimeoutMask = 0x7FFFFFFF;
// The highest upper alarm limit, and also the value that replaces any upper limit out of range in
// LS_SetTemperatureAlarm.
constexpr int kMaxAlarm = 80;
constexpr int kDefaultHysteresis = 5;

// Power can be switched only on lamp types 0, 2 and 4. hasShutter adds type 3, so a type 1 lamp
// has neither a switch nor a shutter.
bool switchesLamps(uint8_t type) { return type == 0 || type == 2 || type == 4; }
bool hasShutter(uint8_t type) { return switchesLamps(type) || type == 3; }

}  // namespace

// Indexes are 1-based and are not checked here, so callers run LS_CheckIndex first.
// ScanI2CComponents gives each index to only one kind, so at most one of these two returns
// non-null.
QuorrelLampModule* CNorvikDevice::LampAt(int index) const { return lightSources1[index - 1]; }
QuorrelLaserModule* CNorvikDevice::LaserAt(int index) const { return lightSources2[index - 1]; }

// With needsInitialized false, only the index is checked. Otherwise the module at the index must
// already have been through LS_Initialize.
bool CNorvikDevice::CheckModule(int index, bool needsInitialized) {
    if (!LS_CheckIndex(index)) return false;
    if (!needsInitialized) return true;
    const QuorrelLampModule* lamp = LampAt(index);
    const QuorrelLaserModule* laser = LaserAt(index);
    if ((lamp && !lamp->initialized) || (laser && !laser->initialized))
        return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    return true;
}

// result tells what the module was set up as: 1 to 3 for switchable or type 3 lamps, 4 for type 1
// lamps, 5 for a laser, and 0 when the type and variant are not recognised, which leaves the
// module uninitialised so the final check fails.
bool CNorvikDevice::LS_Initialize(int index, int reserved, int* result) {
    if (!LS_CheckIndex(index)) return false;
    if (!result || reserved != 0) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *result = 0;
    if (QuorrelLampModule* lamp = LampAt(index)) {
        const uint8_t type = lamp->type, variant = lamp->variant;
        // Variant 0 gives 3, variant 1 gives 2 and variant 2 gives 1.
        if (switchesLamps(type) && variant <= 2) *result = 3 - variant;
        else if (type == 3 && variant == 2) *result = 1;
        else if (type == 1 && variant <= 3) *result = 4;
        // The module is marked before the shutter move because MoveModuleShutter refuses any
        // module that is not initialised.
        if (*result) lamp->initialized = 1;
        // A type 1 lamp has no shutter to move, so the open state is recorded directly. Other
        // recognised lamps are driven to their rest position, which is open unless
        // IsShutterClosedAtRest says closed.
        if (*result == 4) {
            shutterOpen = 1;
        } else if (*result && !MoveModuleShutter(index, !IsShutterClosedAtRest(), kShutterRestTimeoutMs)) {
            // A failed move still leaves the module marked as initialised.
            return false;
        }
    } else if (QuorrelLaserModule* laser = LaserAt(index)) {
        if (laser->type == kLaserModuleType) {
            *result = 5;
            laser->initialized = 1;
        }
    }
    // Every module at the index must now be initialised.
    return CheckModule(index, true);
}

// Moves a lamp's shutter, or switches a laser's output. Only index 1 also updates the device-wide
// shutter state.
bool CNorvikDevice::MoveModuleShutter(int index, bool open, int timeoutMs) {
    if (!CheckModule(index, true)) return false;
    bool ok;
    if (QuorrelLampModule* lamp = LampAt(index)) {
        // Type 1 lamps, and any type outside hasShutter, have no shutter.
        if (!hasShutter(lamp->type)) return SetError(kLevelIgnored, kCodeNotAvailable, 0);
        // Example: a time-out of -1 becomes 0x7FFFFFFF.
        const int ms = timeoutMs & kTimeoutMask;
        ok = LS_CheckResult(open ? lamp->OpenShutter(ms) : lamp->CloseShutter(ms));
    } else if (QuorrelLaserModule* laser = LaserAt(index)) {
        // A laser's output is its shutter, moved only while the laser is meant to be on.
        ok = !laser->powerWanted || LS_CheckResult(laser->SwitchOutput(open));
    } else {
        return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidUse);
    }
    if (!ok) return false;
    // Only the first light source's shutter drives the device's own shutter state. Closing it also
    // clears the unknown flag.
    if (index == 1) {
        shutterOpen = open;
        if (!open) shutterStateUnknown = 0;
    }
    return true;
}

bool CNorvikDevice::LS_OpenShutter(int index, int timeoutMs) { return MoveModuleShutter(index, true, timeoutMs); }
bool CNorvikDevice::LS_CloseShutter(int index, int timeoutMs) { return MoveModuleShutter(index, false, timeoutMs); }

// A lamp must be told to switch at least one lamp. A laser ignores both lamps and timeoutMs.
bool CNorvikDevice::SwitchModulePower(int index, bool on, int lamps, int timeoutMs) {
    if (!CheckModule(index, true)) return false;
    if (QuorrelLampModule* lamp = LampAt(index)) {
        if (!switchesLamps(lamp->type)) return SetError(kLevelIgnored, kCodeNotAvailable, 0);
        if (lamps < 1) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidUse);
        const int ms = timeoutMs & kTimeoutMask;
        return LS_CheckResult(on ? lamp->PowerOn(lamps, ms) : lamp->PowerOff(lamps, ms));
    }
    if (QuorrelLaserModule* laser = LaserAt(index)) {
        // The wish is stored before the switch, so later shutter moves know whether the output
        // should follow. It stays stored even if the switch fails.
        laser->powerWanted = on;
        return LS_CheckResult(laser->SwitchOutput(on));
    }
    return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidUse);
}

bool CNorvikDevice::LS_PowerON(int index, int lamps, int timeoutMs) {
    return SwitchModulePower(index, true, lamps, timeoutMs);
}
bool CNorvikDevice::LS_PowerOFF(int index, int lamps, int timeoutMs) {
    return SwitchModulePower(index, false, lamps, timeoutMs);
}

// A lamp reports its shutter position itself. For a laser, the output status is read back first,
// and its on flag serves as the position.
bool CNorvikDevice::LS_GetShutterPosition(int index, int* out) {
    if (!CheckModule(index, true)) return false;
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (QuorrelLampModule* lamp = LampAt(index)) return LS_CheckResult(lamp->GetShutterPosition(out));
    QuorrelLaserModule* laser = LaserAt(index);
    // CheckModule's index check guarantees a module here, and it is not a lamp, so the laser
    // pointer is not null.
    if (!LS_CheckResult(laser->ReadOutputStatus())) return false;
    *out = laser->outputOn;
    return true;
}

bool CNorvikDevice::LS_GetStatus(int index, int* out) {
    if (!CheckModule(index, true)) return false;
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (QuorrelLampModule* lamp = LampAt(index)) return LS_CheckResult(lamp->GetStatusWord(out));
    // The 16-bit flags are unsigned, so they widen into the int without sign extension.
    uint16_t flags = 0;
    if (!LS_CheckResult(LaserAt(index)->ReadStatusFlags(&flags))) return false;
    *out = flags;
    return true;
}

// The lamp module at the index whose type is one of `types`; else the error, null.
QuorrelLampModule* CNorvikDevice::LampFor(int index, bool (*types)(uint8_t)) {
    // Returns null after recording one of three errors: a bad or uninitialised index, or a lamp of
    // the wrong type or a laser in the slot. types is a plain function pointer, so only lambdas
    // without captures can be passed, as the calls below do.
    if (!CheckModule(index, true)) return nullptr;
    QuorrelLampModule* lamp = LampAt(index);
    if (!lamp || !types(lamp->type)) {
        SetError(kLevelIgnored, kCodeNotAvailable, 0);
        return nullptr;
    }
    return lamp;
}

bool CNorvikDevice::LS_GetActualTemperature(int index, int* out) {
    QuorrelLampModule* lamp = LampFor(index, hasShutter);
    if (!lamp) return false;
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    return LS_CheckResult(lamp->ReadTemperature(out));
}

bool CNorvikDevice::LS_SetTemperatureAlarm(int index, int high, int hysteresis) {
    QuorrelLampModule* lamp = LampFor(index, switchesLamps);
    if (!lamp) return false;
    // Example: a high of 95 becomes 80 and a hysteresis of -3 becomes 5, giving low 75. A high of
    // 3 with a hysteresis of 5 gives -2, which the floor of 1 raises to 1.
    if (high < 0 || high > kMaxAlarm) high = kMaxAlarm;
    if (hysteresis < 0) hysteresis = kDefaultHysteresis;
    if (hysteresis > kMaxAlarm) hysteresis = kMaxAlarm;
    const int low = std::max(high - hysteresis, 1);
    int present = 0;
    // The upper limit currently in the module decides the order of the two writes below.
    if (!LS_CheckResult(lamp->ReadAlarmHigh(&present))) return false;
    // The lower limit may never stand above the upper one, not even in between.
    if (present < low)
        return LS_CheckResult(lamp->WriteAlarmHigh(high)) && LS_CheckResult(lamp->WriteAlarmHysteresis(low));
    // Example: with a current upper limit of 60 and a new low of 75, the upper limit is written to
    // 80 first. When the current upper limit is already at or above the new low, the lower limit
    // is written first.
    return LS_CheckResult(lamp->WriteAlarmHysteresis(low)) && LS_CheckResult(lamp->WriteAlarmHigh(high));
}

bool CNorvikDevice::LS_GetTemperatureAlarm(int index, int* high, int* low) {
    QuorrelLampModule* lamp = LampFor(index, switchesLamps);
    if (!lamp) return false;
    // If the first read fails, the second is not attempted, but high may already hold a value.
    if (!high || !low) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    return LS_CheckResult(lamp->ReadAlarmHigh(high)) && LS_CheckResult(lamp->ReadAlarmHysteresis(low));
}

bool CNorvikDevice::LS_GetRemoteStatus(int index, int* out) {
    // Only type 1 lamps have a remote status.
    QuorrelLampModule* lamp = LampFor(index, [](uint8_t type) { return type == 1; });
    if (!lamp) return false;
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = lamp->remoteMode ? 1 : 0;
    // The mode byte goes through the result check: a set mode leaves its entry in the record.
    LS_CheckResult(*out);
    // Returns true even when the result check has left an entry in the record.
    return true;
}

bool CNorvikDevice::LS_SavePowerStatus(int index) {
    QuorrelLampModule* lamp = LampFor(index, switchesLamps);
    return lamp && LS_CheckResult(lamp->SavePowerStatus());
}

// The third byte is the laser's model or the lamp's power class, and each null output is skipped.
// There is no initialisation check, so this works before LS_Initialize.
bool CNorvikDevice::LS_GetModuleInfo(int index, uint8_t* type, uint8_t* variant, uint8_t* third) {
    if (!LS_CheckIndex(index)) return false;
    uint8_t bytes[3];
    // A checked index holds exactly one kind of module, so the else branch always finds a lamp.
    if (const QuorrelLaserModule* laser = LaserAt(index)) {
        bytes[0] = laser->type;
        bytes[1] = laser->variant;
        bytes[2] = laser->model;
    } else {
        const QuorrelLampModule* lamp = LampAt(index);
        bytes[0] = lamp->type;
        bytes[1] = lamp->variant;
        bytes[2] = lamp->powerClass;
    }
    if (type) *type = bytes[0];
    if (variant) *variant = bytes[1];
    if (third) *third = bytes[2];
    return true;
}

bool CNorvikDevice::LS_ReadFlashRate(int index, int* out) {
    QuorrelLampModule* lamp = LampFor(index, [](uint8_t type) { return type == 1; });
    return lamp && LS_CheckResult(lamp->ReadFlashRate(out));
}

bool CNorvikDevice::LS_SetFlashCounter(int index, int count) {
    QuorrelLampModule* lamp = LampFor(index, [](uint8_t type) { return type == 1; });
    if (!lamp) return false;
    // Counts outside 1 to 254 are refused before the module is contacted.
    if (count < 1 || count > 254) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    return LS_CheckResult(lamp->SetFlashCounter(count));
}

// Like the other text getters, this needs only a valid index, not initialisation. It returns null
// when the index check fails.
const char* CNorvikDevice::LS_GetTypeText(int index) {
    if (!LS_CheckIndex(index)) return nullptr;
    if (const QuorrelLampModule* lamp = LampAt(index)) return CHardwareText::LightSourceTypeName(lamp->type);
    return CHardwareText::LightSourceTypeName(LaserAt(index)->type);
}

const char* CNorvikDevice::LS_GetLampText(int index) {
    if (!LS_CheckIndex(index)) return nullptr;
    if (const QuorrelLampModule* lamp = LampAt(index)) return CHardwareText::LampName(lamp->type, lamp->variant);
    const QuorrelLaserModule* laser = LaserAt(index);
    return CHardwareText::LampName(laser->type, laser->variant);
}

const char* CNorvikDevice::LS_GetModelVariantText(int index) {
    if (!LS_CheckIndex(index)) return nullptr;
    if (const QuorrelLampModule* lamp = LampAt(index))
        return CHardwareText::LightSourceModelName(lamp->type, lamp->variant, lamp->powerClass);
    const QuorrelLaserModule* laser = LaserAt(index);
    return CHardwareText::LightSourceModelName(laser->type, laser->variant, laser->model);
}

// The laser module at the index, for the property operations; else the error, null.
QuorrelLaserModule* CNorvikDevice::LaserFor(int index) {
    // Records not-initialised through CheckModule, or not-available when the index holds a lamp.
    if (!CheckModule(index, true)) return nullptr;
    QuorrelLaserModule* laser = LaserAt(index);
    if (!laser) SetError(kLevelIgnored, kCodeNotAvailable, 0);
    return laser;
}

// The property calls pass the id, the length and the buffers through unchanged to the laser
// module. Its result code goes through LS_CheckResult.
bool CNorvikDevice::LS_GetSTRProperty(int index, int id, int length, char* out) {
    QuorrelLaserModule* laser = LaserFor(index);
    return laser && LS_CheckResult(laser->GetStringProperty(id, length, out));
}

bool CNorvikDevice::LS_GetDBLProperty(int index, int id, double* out) {
    QuorrelLaserModule* laser = LaserFor(index);
    return laser && LS_CheckResult(laser->GetDoubleProperty(id, out));
}

bool CNorvikDevice::LS_SetDBLProperty(int index, int id, double value) {
    QuorrelLaserModule* laser = LaserFor(index);
    return laser && LS_CheckResult(laser->SetDoubleProperty(id, value));
}

bool CNorvikDevice::LS_GetLNGProperty(int index, int id, int* out) {
    QuorrelLaserModule* laser = LaserFor(index);
    return laser && LS_CheckResult(laser->GetIntProperty(id, out));
}

bool CNorvikDevice::LS_SetLNGProperty(int index, int id, int value) {
    QuorrelLaserModule* laser = LaserFor(index);
    return laser && LS_CheckResult(laser->SetIntProperty(id, value));
}
