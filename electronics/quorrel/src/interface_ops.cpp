/*
 * Routes each exported interface call to the device held in one slot of the global interface
 * table, under that slot's lock. A call locks the slot, checks that the device is open or
 * initialized, and runs one or a few device calls. When one of those calls refuses, it moves the
 * device's error into the table's pending error and answers false. Setters that change several
 * parameters use a step runner that goes on past warnings and ends in one parameter write; the
 * multi-parameter record path reuses those setters. A few calls act on every open interface in
 * turn, and the table methods at the end look up devices and records by slot.
 */
#include "interface_ops.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "dza_controller.h"
#include "error_codes.h"
#include "interface_table.h"
#include "platform/win/calendar_time.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_spectra_buffers.h"
#include "spectra_device.h"

namespace quorrel {
namespace {

// Slot 0 is never an interface: ids run from 1 to kSlotCount - 1, the same range DeviceAt accepts.
constexpr int kFirstInterface = 1;
constexpr int kLastInterface = CInterfaceTable::kSlotCount - 1;

// Every helper below works on the one global table, never on a table passed in.
CInterfaceTable& table() { return InterfaceTable(); }

// An id outside this range reaches LockSlot as -1 through lockInterface.
bool isInterface(int id) { return id >= kFirstInterface && id <= kLastInterface; }

// The slot lock is taken before the check, so that the device the check found
// is still there when it is called.
std::unique_lock<win::CriticalSection> lockInterface(int id) { return table().LockSlot(isInterface(id) ? id : -1); }

// The two checks a call can be guarded by. Passing the check is what the code relies on to know
// that DeviceAt(id) returns a device.
enum class Gate { Open, Initialized };

bool pass(int id, Gate gate) {
    return gate == Gate::Open ? table().CheckOpen(id, false) : table().CheckInitialized(id);
}

// Always answers false, so that `ok || failWithDeviceError(id)` records the device's error in the
// table and yields the call's false in one expression.
bool failWithDeviceError(int id) {
    table().TakeDeviceError(id);
    return false;
}

template <typename Op>
bool onDevice(int id, Gate gate, Op&& op) {
    // The slot lock lives until return, so the check, the call and the error take all see the same
    // device.
    auto slot = lockInterface(id);
    if (!pass(id, gate)) return false;
    // Relies on pass having proved that the slot holds a device; the pointer is not checked again
    // here.
    return op(*table().DeviceAt(id)) || failWithDeviceError(id);
}

template <typename Op>
bool onOpen(int id, Op&& op) {
    return onDevice(id, Gate::Open, op);
}

template <typename Op>
bool onInitialized(int id, Op&& op) {
    return onDevice(id, Gate::Initialized, op);
}

// Reads the atomic count without any slot lock. With no interface open, the pending error carries
// the caller's id and the not-open code, and no device is touched.
bool someInterfaceOpen(int pendingId) {
    if (table().OpenInterfaceCount() > 0) return true;
    table().SetPending({pendingId, kLevelIgnored, kCodeNotOpen, kInfoInvalidUse});
    return false;
}

template <typename Op>
bool onAnyOpen(int id, Op&& op) {
    // The global count is checked before the slot, so with nothing open the caller gets the
    // not-open error rather than the result of CheckOpen.
    return someInterfaceOpen(id) && onOpen(id, op);
}

// Every interface whose device is open, in ascending order, one slot lock at a
// time, up to the first refusal.
template <typename Op>
bool onEveryOpen(Op&& op) {
    // Slots without a device, or with a closed one, are skipped silently, and with none open the
    // loop answers true. Devices before a refusal keep the change; those after it are not called.
    for (int id = kFirstInterface; id <= kLastInterface; ++id) {
        // The lock covers one slot for one call and is released before the next slot, so no two
        // slot locks are held at once.
        auto slot = table().LockSlot(id);
        CSpectraDevice* device = table().DeviceAt(id);
        if (device && device->IsOpen() && !op(*device)) return failWithDeviceError(id);
    }
    return true;
}

// One step of a set-and-write sequence: whether the sequence goes on. A refusal
// takes the device's error; only a warning lets the sequence go on, with the
// result false.
struct SetAndWrite {
    // Interface id, used to move the device's error into the table.
    int id;
    CSpectraDevice& device;
    // Starts true; any refused step clears it, even one the sequence goes on past.
    bool result = true;

    // Example: a set that fails with only a warning takes the error, clears result and answers
    // true, so the next set still runs. A set refused with more than a warning answers false and
    // ends the && chain.
    bool step(bool ok) {
        if (ok) return true;
        table().TakeDeviceError(id);
        result = false;
        return device.HasOnlyWarning();
    }
};

// Sets: (SetAndWrite&) -> false when a refusal stopped the sequence.
template <typename Sets>
bool setAndWrite(int id, Gate gate, Sets&& sets, bool write = true, bool trueAfterWarnings = false) {
    // Held for the whole sequence including the final write, so no other call on this slot can
    // come between the sets and the write.
    auto slot = lockInterface(id);
    if (!pass(id, gate)) return false;
    SetAndWrite run{id, *table().DeviceAt(id)};
    // A refusal already took its error in step, so the write is skipped and no further error is
    // taken.
    if (!sets(run)) return false;
    // The write runs after warnings too. Passing write == false leaves it to the caller, as
    // applyKind0 does by writing once itself.
    if (write && !run.device.WriteParameters(false)) return failWithDeviceError(id);
    // With trueAfterWarnings, a sequence that only met warnings answers true, even though their
    // errors were still taken into the table.
    return run.result || trueAfterWarnings;
}

// Double parameters always use the Initialized gate; unlike the int setter, there is no gate
// argument.
bool setParameter(int id, int parameter, double value) {
    return setAndWrite(id, Gate::Initialized,
                       [&](SetAndWrite& run) { return run.step(run.device.SetParameterDouble(parameter, value)); });
}

// The gate defaults to Initialized; SetExtTriggTimeout passes Open.
bool setParameter(int id, int parameter, int value, Gate gate = Gate::Initialized) {
    return setAndWrite(id, gate,
                       [&](SetAndWrite& run) { return run.step(run.device.SetParameterInt(parameter, value, 0)); });
}

// Reads go straight to the device with no write; a refused read takes the device's error.
bool readParameter(int id, int parameter, int* value, Gate gate = Gate::Initialized) {
    return onDevice(id, gate, [&](CSpectraDevice& d) { return d.GetParameterInt(parameter, value, 0); });
}

bool readParameter(int id, int parameter, double* value) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.GetParameterDouble(parameter, value, 0); });
}

// A query that answers a value of its own: the fallback when the check fails.
template <typename Value, typename Op>
Value queryOpen(int id, Value fallback, Op&& op) {
    // Unlike onDevice, the op's answer is passed through as is, and a false or null answer takes
    // no device error. Only a failed check yields fallback, so the caller cannot tell the two
    // cases apart.
    auto slot = lockInterface(id);
    if (!table().CheckOpen(id, false)) return fallback;
    return op(*table().DeviceAt(id));
}

}  // namespace

// Tests bit patterns of the address: bits 1 to 3 (mask 0x0E) equal to 0x0C or 0x0E, or a high
// nibble of 0xE. Example: 0x4C gives 0x0C, true; 0x50 gives 0x00 with high nibble 0x5, false; 0xE2
// gives 0x02 but high nibble 0xE, true. Bit 0 is ignored, so 0x4C and 0x4D give the same answer.
bool IsI2CAddressOpen(int address) {
    const int bits = address & 0x0E;
    return bits == 0x0C || bits == 0x0E || (address & 0xF0) == 0xE0;
}

// Converts in place a six-word time, laid out as seconds, minutes, hours, day, month, year, into
// local time. A null array or a failed conversion answers false and leaves the array unchanged.
bool ToLocalTime(uint16_t* time) {
    if (!time) return false;
    // SYSTEMTIME is ordered year, month, day of week, day, hour, minute, second, milliseconds, so
    // the array is read back to front; day of week and milliseconds are 0.
    const win::SYSTEMTIME utc{time[5], time[4], 0, time[3], time[2], time[1], time[0], 0};
    win::SYSTEMTIME local{};
    if (!win::SystemTimeToLocalTime(&utc, &local)) return false;
    // Written back in the array's own order, seconds first; the local day of week and milliseconds
    // are dropped.
    const uint16_t fields[] = {local.wSecond, local.wMinute, local.wHour, local.wDay, local.wMonth, local.wYear};
    std::memcpy(time, fields, sizeof fields);
    return true;
}

namespace core {

// Integration time with fractions goes through the double setter; the 2 and 3 variants below take
// whole milliseconds through the int setter.
bool SetIntegrationTime(int id, double milliseconds) { return setParameter(id, kParamIntegrationTime, milliseconds); }

bool SetIntegrationTimeForDeleting(int id, double milliseconds) {
    return setParameter(id, kParamIntegrationTimeForDeleting, milliseconds);
}

bool SetIntegrationTime2(int id, int milliseconds) { return setParameter(id, kParamIntegrationTime2, milliseconds); }

bool SetIntegrationTime3(int id, int milliseconds) { return setParameter(id, kParamIntegrationTime3, milliseconds); }

// The channel count is set only after the mode is accepted or only warned about. A refused mode
// leaves the count untouched and writes nothing.
bool SetMUXMode(int id, int mode, int channelsUsed) {
    return setAndWrite(id, Gate::Initialized, [&](SetAndWrite& run) {
        return run.step(run.device.SetParameterInt(kParamMuxMode, mode, 0)) &&
               run.step(run.device.SetParameterInt(kParamMuxChannelsUsed, channelsUsed, 0));
    });
}

bool SetMUXActiveChannel(int id, int channel) { return setParameter(id, kParamMuxActiveChannel, channel); }

// Guarded only by the open check, so it works on a device that is open but not initialized, unlike
// the integration time and MUX setters.
bool SetExtTriggTimeout(int id, int milliseconds) {
    return setParameter(id, kParamExtTriggTimeout, milliseconds, Gate::Open);
}

// A count above 1 selects averaging mode 1, otherwise mode 0: count 10 gives mode 1, while count 1
// or 0 gives mode 0.
bool SetAverageNumber(int id, int count, bool write) {
    const int mode = count > 1 ? 1 : 0;
    // Passes trueAfterWarnings, so warnings from these sets leave the answer true. Passing write
    // == false leaves WriteParameters to the caller.
    return setAndWrite(
        id, Gate::Initialized,
        [&](SetAndWrite& run) {
            // The mode is set both before and after the count, in that order, and each of the
            // three steps can end the chain.
            return run.step(run.device.SetParameterInt(kParamAveragingMode, mode, 0)) &&
                   run.step(run.device.SetParameterInt(kParamAverageCount, count, 0)) &&
                   run.step(run.device.SetParameterInt(kParamAveragingMode, mode, 0));
        },
        write, true);
}

bool SetBurstNumber(int id, int count, int option, bool write) {
    return setAndWrite(
        id, Gate::Initialized,
        [&](SetAndWrite& run) {
            // Averaging mode 2 is burst. The count goes into the same average-count parameter as
            // in SetAverageNumber, and option into the burst option parameter last.
            return run.step(run.device.SetParameterInt(kParamAveragingMode, 2, 0)) &&
                   run.step(run.device.SetParameterInt(kParamAverageCount, count, 0)) &&
                   run.step(run.device.SetParameterInt(kParamBurstOption, option, 0));
        },
        write, true);
}

bool SetSensorWorkMode(int id, int mode, int option) {
    auto slot = lockInterface(id);
    if (!table().CheckInitialized(id)) return false;
    CSpectraDevice& device = *table().DeviceAt(id);
    // The support check comes before any set, so an unsupported mode and option pair changes
    // nothing.
    if (!device.IsWorkModeSupported(mode, option)) return failWithDeviceError(id);
    // The first refusal at an error level; the write still runs after it.
    std::optional<PendingError> refusal;
    // Both sets are tried even when the first is refused, and each refusal takes its error into
    // the pending slot.
    for (auto [parameter, value] : {std::pair{kParamSensorWorkMode, mode}, std::pair{kParamWorkModeOption, option}}) {
        if (device.SetParameterInt(parameter, value, 0)) continue;
        table().TakeDeviceError(id);
        // Each take overwrites the pending error, so the one to keep is copied out here before the
        // next set.
        const PendingError taken = table().SnapshotPendingError();
        // Only a refusal with a level below kLevelDefaultValue counts; one at or above it still
        // leaves the call true. Example: if the mode is refused below that level and the option is
        // refused too, the mode's error is kept and restored after the write.
        if (!refusal && taken.level < kLevelDefaultValue) refusal = taken;
    }
    // The write runs even after a counted refusal; a failed write replaces everything and answers
    // false.
    if (!device.WriteParameters(false)) return failWithDeviceError(id);
    if (!refusal) return true;
    // Restores the first counted refusal as the pending error, since later takes may have replaced
    // it.
    table().SetPending(*refusal);
    return false;
}

namespace {

// The steps of a parameter record's sequence: a hard step stops the sequence
// at its refusal, a soft one (SetAndWrite::step) goes on past a warning, and a
// marked one goes on past any refusal; the last two leave the result false.
struct MultSequence : SetAndWrite {
    // Stops the sequence on refusal: takes the device's error and answers false, leaving result as
    // it was.
    bool hard(bool ok) { return ok || failWithDeviceError(id); }
    // Never stops the sequence, whatever level the refusal had.
    void mark(bool ok) {
        if (ok) return;
        table().TakeDeviceError(id);
        result = false;
    }
};

// Applies the kind-1 record in a fixed order. First come the work mode checks and sets, then
// averaging turned off with mode 0. After that come the average count, trigger timeout and
// integration time, each read back into the record so it holds the values in effect, and last the
// buffer count.
bool applyKind1(MultSequence& run, QuorrelMultParameterKind1& p) {
    CSpectraDevice& d = run.device;
    if (!run.hard(d.IsWorkModeSupported(p.sensorWorkMode, 0)) ||
        !run.hard(d.SetParameterInt(kParamSensorWorkMode, p.sensorWorkMode, 0)) ||
        !run.hard(d.SetParameterInt(kParamWorkModeValue, p.workModeValue, 0)) ||
        !run.hard(d.SetParameterInt(kParamAveragingMode, 0, 0)))
        return false;
    // The set and the read back are only marked. A rejected count keeps the sequence going with
    // result false, and a successful read leaves the record holding the count the device reports.
    run.mark(d.SetParameterInt(kParamAverageCount, p.averages, 0));
    run.mark(d.GetParameterInt(kParamAverageCount, &p.averages, 0));
    // The sets here are soft and their read-backs hard: a warned set goes on, and the record gets
    // the value the device settled on.
    if (!run.step(d.SetParameterInt(kParamExtTriggTimeout, p.triggerTimeout, 0)) ||
        !run.hard(d.GetParameterInt(kParamExtTriggTimeout, &p.triggerTimeout, 0)) ||
        !run.step(d.SetParameterDouble(kParamIntegrationTime, p.integrationTime)) ||
        !run.hard(d.GetParameterDouble(kParamIntegrationTime, &p.integrationTime, 0)) ||
        !run.hard(d.ParaSetSpecBuffer(p.spectraBufferCount)))
        return false;
    // False when any soft or marked step was refused, even though every step ran.
    return run.result;
}

// A soft set of a time above 0, then the time in effect back into the record.
bool applyTime(MultSequence& run, int parameter, double& milliseconds) {
    // A time of 0 or below leaves the parameter and the record as they are. Example: 12.5 is set,
    // and the record then gets the value read back from the device.
    if (milliseconds <= 0) return true;
    return run.step(run.device.SetParameterDouble(parameter, milliseconds)) &&
           run.hard(run.device.GetParameterDouble(parameter, &milliseconds, 0));
}

// The given value, or the current one of the parameter for a negative value.
bool valueOrCurrent(MultSequence& run, int parameter, int given, int* value) {
    *value = given;
    // Example: a given value of -1 reads the device's current value into *value, while 0 or 5 is
    // used as is with no device call.
    return given >= 0 || run.hard(run.device.GetParameterInt(parameter, value, 0));
}

bool applyKind0(MultSequence& run, QuorrelMultParameterKind0& p) {
    CSpectraDevice& d = run.device;
    // A work mode below 1 leaves mode and option untouched. An option below 1 is sent as 0, so -3
    // and 0 both become 0.
    if (p.sensorWorkMode >= 1) {
        const int option = p.workModeOption < 1 ? 0 : p.workModeOption;
        if (!run.hard(d.IsWorkModeSupported(p.sensorWorkMode, option)) ||
            !run.hard(d.SetParameterInt(kParamSensorWorkMode, p.sensorWorkMode, 0)) ||
            !run.hard(d.SetParameterInt(kParamWorkModeOption, option, 0)))
            return false;
    }
    // integrationTime2 goes to the for-deleting parameter; either time at or below 0 is skipped.
    if (!applyTime(run, kParamIntegrationTime, p.integrationTime) ||
        !applyTime(run, kParamIntegrationTimeForDeleting, p.integrationTime2))
        return false;
    // A timeout of 0 or below leaves the parameter alone; unlike kind 1, the timeout is not read
    // back into the record.
    if (p.triggerTimeout > 0 && !run.step(d.SetParameterInt(kParamExtTriggTimeout, p.triggerTimeout, 0))) return false;
    // A flagEnable below 1 leaves the flash settings untouched; this path never turns the flash
    // off.
    if (p.flagEnable >= 1) {
        if (!run.hard(d.SetParameterFlag(kParamFlashOn, 1, 0))) return false;
        // Bit 1 of flagBits is the flash option and bit 0 the polarity. 3 sets both to 1, 2 sets
        // option 1 and polarity 0, and 0 or a negative value sets neither.
        if (p.flagBits >= 1 && (!run.hard(d.SetParameterFlag(kParamFlashOption, (p.flagBits >> 1) & 1, 0)) ||
                                !run.hard(d.SetParameterFlag(kParamFlashPolarity, p.flagBits & 1, 0))))
            return false;
    }
    int averages = 0, burstValue = 0;
    // Negative counts keep the device's current ones, read here so that the setters below get a
    // concrete value.
    if (!valueOrCurrent(run, kParamAverageCount, p.averages, &averages) ||
        !valueOrCurrent(run, kParamBurstOption, p.burstValue, &burstValue))
        return false;
    // The record's modes are 0 single or averaging and 1 burst; the parameter's
    // 0 single, 1 averaging and 2 burst.
    int current = 0;
    // The current mode is read only when the record asks to keep it with a negative mode.
    if (p.acquisitionMode < 0 && !run.hard(d.GetParameterInt(kParamAveragingMode, &current, 0))) return false;
    const bool averaging = p.acquisitionMode == 0 || (p.acquisitionMode < 0 && (current == 0 || current == 1));
    const bool burst = p.acquisitionMode == 1 || (p.acquisitionMode < 0 && current == 2);
    // Any other case, such as record mode 2 or a current mode outside 0 to 2, sets an
    // invalid-parameter error for this id and stops before any averaging set.
    if (!averaging && !burst) {
        table().SetPending({run.id, kLevelIgnored, kCodeInvalidParameter, 0});
        return false;
    }
    // These setters take the slot lock again on the same id and run their own gate and error
    // handling. Passing write false holds back their write, so the one WriteParameters below
    // covers everything. Their warnings do not affect run.result.
    const bool setUp =
        burst ? SetBurstNumber(run.id, averages, burstValue, false) : SetAverageNumber(run.id, averages, false);
    // The write is hard; result then carries any soft refusal from the earlier steps.
    return setUp && run.hard(d.WriteParameters(false)) && run.result;
}

}  // namespace

// Any kind other than 1 is applied as kind 0. The record is taken by reference because both kinds
// write values read back from the device into it.
bool SetMultParameter(int id, QuorrelMultParameter& parameters) {
    auto slot = lockInterface(id);
    if (!table().CheckInitialized(id)) return false;
    // The step runner starts with result true; the kind functions decide the answer.
    MultSequence run{{id, *table().DeviceAt(id)}};
    return parameters.header.kind == 1 ? applyKind1(run, parameters.kind1) : applyKind0(run, parameters.kind0);
}

bool ReadIntegrationTime(int id, double* milliseconds) {
    return readParameter(id, kParamIntegrationTime, milliseconds);
}

bool ReadIntegrationTimeForDeleting(int id, double* milliseconds) {
    return readParameter(id, kParamIntegrationTimeForDeleting, milliseconds);
}

// Reads the same integration time parameter as ReadIntegrationTime, but through the int getter.
bool ReadLongIntegrationTime(int id, int* milliseconds) {
    return readParameter(id, kParamIntegrationTime, milliseconds);
}

bool ReadAverageNumber(int id, int* count) { return readParameter(id, kParamAverageCount, count); }

// Uses the Open gate, matching SetExtTriggTimeout.
bool ReadExtTriggTimeout(int id, int* milliseconds) {
    return readParameter(id, kParamExtTriggTimeout, milliseconds, Gate::Open);
}

bool ReadMUXMode(int id, int* mode) { return readParameter(id, kParamMuxMode, mode); }

bool ReadMUXChannelsUsed(int id, int* channels) { return readParameter(id, kParamMuxChannelsUsed, channels); }

bool ReadMUXActiveChannel(int id, int* channel) { return readParameter(id, kParamMuxActiveChannel, channel); }

bool GetIntegrationTimeLimits(int id, double* min, double* max) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.ParaGetIntegrationTimeLimits(min, max); });
}

bool GetAverageNumberLimit(int id, int* limit) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.GetAverageNumberLimit(1, limit); });
}

bool GetBurstNumberLimit(int id, int* limit) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.GetAverageNumberLimit(2, limit); });
}

bool SetROISettings(int id, const void* regions) {
    // A null regions pointer answers false without touching the table's pending error.
    if (!regions) return false;
    // The write runs only after the settings are accepted; either refusal takes the device's
    // error.
    return onInitialized(id,
                         [&](CSpectraDevice& d) { return d.ParaSetROISettings(regions) && d.WriteParameters(false); });
}

// Any nonzero on turns the flash on. Only bit 1 of option is used, so option 2 or 3 sets the
// option flag and 1 clears it. Both flags are set before a single write.
bool SetHardwareFlashMode(int id, int on, int option) {
    return onInitialized(id, [&](CSpectraDevice& d) {
        return d.SetParameterFlag(kParamFlashOn, on != 0, 0) &&
               d.SetParameterFlag(kParamFlashOption, (option >> 1) & 1, 0) && d.WriteParameters(false);
    });
}

bool SetFlashPolarity(int id, int polarity) {
    return onInitialized(id, [&](CSpectraDevice& d) {
        // Only bit 0 of polarity is used: 3 gives 1, and 2 gives 0.
        return d.SetParameterFlag(kParamFlashPolarity, polarity & 1, 0) && d.WriteParameters(false);
    });
}

// *on is cleared before the check and again after a failed read, so any false answer leaves 0
// behind.
bool GetHardwareFlashMode(int id, uint8_t* on) {
    *on = 0;
    return onInitialized(id, [&](CSpectraDevice& d) {
        if (d.GetParameterFlag(kParamFlashOn, on, 0)) return true;
        *on = 0;
        return false;
    });
}

bool SetInterfaceActive(int id, bool active) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.SetInterfaceActive(active ? 1 : 0); });
}

bool EnableWarnings(int id, int mask) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.EnableWarnings(mask); });
}

bool IsWarningSupported(int id, int bit) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.IsWarningSupported(bit); });
}

bool GetSupportedWarnings(int id, int16_t* warnings) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.GetSupportedWarnings(warnings); });
}

bool GetEnabledWarnings(int id, int16_t* warnings) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.GetEnabledWarnings(warnings); });
}

bool SetInputSource(int id, int source) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.ParaSetInputSource(source); });
}

bool SetInputLatchMode(int id, int input, int mode) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.ParaSetInputLatchMode(input, mode); });
}

bool SetKrestaTriggerPositions(int id, int first, int second, int third) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.ParaSetKrestaTriggerPositions(first, second, third); });
}

bool GetKrestaUnitStatus(int id, void* status) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.ParaGetKrestaUnitStatus(status); });
}

bool SetDZABinningMode(int id, int mode) {
    // The DZA calls pass the id on to the device as well and need only an open device.
    return onOpen(id, [&](CSpectraDevice& d) { return d.ParaSetDZABinningMode(id, mode); });
}

bool SetDZACoolingEnable(int id, int on) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.ParaSetDZACoolingEnable(id, on != 0); });
}

bool SetAcqStatusCallback(int id, QuorrelAcqStatusCallback callback, int userValue) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.ParaSet_CallBack_Acq_Status(callback, userValue); });
}

bool ParaLock(int id, int value) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.ParaLock(value); });
}

bool ParaUnlock(int id, int value) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.ParaUnlock(value); });
}

// These calls first need some interface open anywhere, and with none, the not-open error names
// this id. The usual open check then runs for the id itself.
bool SetSpecBuffer(int id, int count) {
    return onAnyOpen(id, [&](CSpectraDevice& d) { return d.ParaSetSpecBuffer(count); });
}

bool SetTriggerDelay(int id, unsigned delay) {
    return onAnyOpen(id, [&](CSpectraDevice& d) { return d.ParaSetTriggerDelay(delay); });
}

bool SetDarkCurrCorrModeOverFirstPixel(int id, int on, int first, int last) {
    return onAnyOpen(id,
                     [&](CSpectraDevice& d) { return d.ParaSetDarkCurrCorrModeOverFirstPixel(on != 0, first, last); });
}

bool ScanI2CComponents(int id) {
    return onAnyOpen(id, [&](CSpectraDevice& d) { return d.ScanI2CComponents(); });
}

bool DeleteI2CComponents(int id) {
    return onAnyOpen(id, [&](CSpectraDevice& d) { return d.DeleteI2CComponents(); });
}

bool LS_Initialize(int id, int index, int value, int* result) {
    return onAnyOpen(id, [&](CSpectraDevice& d) { return d.LS_Initialize(index, value, result); });
}

bool LS_OpenShutter(int id, int index, int timeoutMs) {
    return onAnyOpen(id, [&](CSpectraDevice& d) { return d.LS_OpenShutter(index, timeoutMs); });
}

bool LS_CloseShutter(int id, int index, int timeoutMs) {
    return onAnyOpen(id, [&](CSpectraDevice& d) { return d.LS_CloseShutter(index, timeoutMs); });
}

bool LS_PowerON(int id, int index, int lamps, int timeoutMs) {
    return onAnyOpen(id, [&](CSpectraDevice& d) { return d.LS_PowerON(index, lamps, timeoutMs); });
}

bool LS_PowerOFF(int id, int index, int lamps, int timeoutMs) {
    return onAnyOpen(id, [&](CSpectraDevice& d) { return d.LS_PowerOFF(index, lamps, timeoutMs); });
}

bool SetShutterPolarity(int id, int polarity) {
    // With no interface open, the error is recorded under id 0.
    if (!someInterfaceOpen(0)) return false;
    auto setPolarity = [&](CSpectraDevice& d) { return d.ParaSetShutterPolarity(polarity); };
    // A positive id sets one interface; 0 or a negative id sets every open one, stopping at the
    // first refusal.
    return id > 0 ? onOpen(id, setPolarity) : onEveryOpen(setPolarity);
}

bool SetShutterControlMode(int mode, int delayMs) {
    if (!someInterfaceOpen(0)) return false;
    // The delay goes to every open device before any device gets the mode. A refused delay stops
    // both passes, so no device gets the new mode.
    return onEveryOpen([&](CSpectraDevice& d) { return d.ParaSetShutterDelay(delayMs); }) &&
           onEveryOpen([&](CSpectraDevice& d) { return d.ParaSetShutterControlMode(mode); });
}

bool IOSetDigOutput(int id, int output, bool level) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.IOSetDigOutput(output, level); });
}

bool IOSetDigOutputs(int id, int levels, int mask) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.IOSetDigOutputs(levels, mask); });
}

bool IOGetDigInput(int id, int input, uint8_t* level) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.IOGetDigInput(input, level); });
}

bool IOGetDigInputs(int id, int* levels, int value) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.IOGetDigInputs(levels, value); });
}

bool IsDigInputAvailable(int id, uint8_t* mask) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.IsDigInputAvailable(mask); });
}

bool IsDigOutputAvailable(int id, uint8_t* mask) {
    auto slot = lockInterface(id);
    // The slot lock is held across both device calls, so the mask and the shutter output come from
    // the same device.
    if (!onInitialized(id, [&](CSpectraDevice& d) { return d.IsDigOutputAvailable(mask); })) return false;
    uint8_t onDigitalOutput = 0, onFlashOutput = 0, onLightSource = 0;
    int output = 0;
    // If this read fails, the answer is false, but *mask already holds the device's mask and no
    // device error is taken.
    if (!table().DeviceAt(id)->GetShutterOutput(&onDigitalOutput, &output, &onFlashOutput, &onLightSource))
        return false;
    // Outputs are numbered from 1, so output 3 clears bit 2 and a mask of 0x0F becomes 0x0B.
    // Outputs outside 1 to 8, or a shutter not on a digital output, leave the mask as the device
    // gave it.
    if (onDigitalOutput && output >= 1 && output <= 8) *mask &= static_cast<uint8_t>(~(1u << (output - 1)));
    return true;
}

bool I2CReadByte(int id, int address, int offset, uint8_t* value) {
    // The byte calls move exactly one byte; the block calls pass length through as given.
    return onOpen(id, [&](CSpectraDevice& d) { return d.I2C_Read(address, kI2CReadByte, offset, 1, value); });
}

bool I2CRead(int id, int address, int offset, int length, uint8_t* data) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.I2C_Read(address, kI2CReadBytes, offset, length, data); });
}

bool I2CWriteByte(int id, int address, int offset, uint8_t value) {
    // The byte is written from the local copy of value.
    return onOpen(id, [&](CSpectraDevice& d) { return d.I2C_Write(address, kI2CWriteByte, offset, 1, &value); });
}

bool I2CWrite(int id, int address, int offset, int length, const uint8_t* data) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.I2C_Write(address, kI2CWriteBytes, offset, length, data); });
}

bool I2CProgram(int id, int address, int offset, int length, const uint8_t* data) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.I2C_Write(address, kI2CProgram, offset, length, data); });
}

bool I2CReadInMode(int id, int address, int mode, int offset, int length, uint8_t* data) {
    // mode is passed through as the transfer kind, in place of the fixed kinds used by the calls
    // above.
    return onOpen(id, [&](CSpectraDevice& d) { return d.I2C_Read(address, mode, offset, length, data); });
}

bool I2CWriteInMode(int id, int address, int mode, int offset, int length, const uint8_t* data) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.I2C_Write(address, mode, offset, length, data); });
}

bool I2CProbe(int id, int address) {
    // A probe that finds nothing answers false without taking a device error, the same answer as a
    // failed open check.
    return queryOpen(id, false, [&](CSpectraDevice& d) { return d.I2C_Probe(address); });
}

bool I2C_SHT21_GetTH(int id, float* temperature, float* humidity, int value) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.I2C_SHT21_GetTH(temperature, humidity, value); });
}

bool I2C_GetTemperature(int id, QuorrelI2CTemperatures* temperatures, int index, int value) {
    return onInitialized(id, [&](CSpectraDevice& d) { return d.I2C_GetTemperature(temperatures, index, value); });
}

bool ReadDeviceIdBlock(int id, uint8_t (&block)[kImageBytes]) {
    // The block is always kImageBytes long, fixed by the array reference type.
    return onOpen(id, [&](CSpectraDevice& d) { return d.ReadDeviceIdBlock(block, kImageBytes, 0); });
}

bool WriteDeviceIdBlock(int id, const uint8_t (&block)[kImageBytes]) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.WriteDeviceIdBlock(block, kImageBytes, 0); });
}

bool GetSerialNumber(int id, int board, int* serial) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.GetSerialNumber(board, serial); });
}

bool GetPLDVersion(int id, int value, int* version) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.ParaGetPLDVersion(value, version); });
}

bool GetModelNo(int id, int value, int* model) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.ParaGetModelNo(value, model); });
}

bool ReadConfiguration(int id, QuorrelConfiguration* configuration) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.ReadConfiguration(configuration, false, false); });
}

bool GetConfigurationFlags(int id, int* flags) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.GetConfigurationFlags(flags); });
}

bool GetConfigurationImage(int id, int kind, bool reread, uint8_t (&image)[kImageBytes]) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.GetConfigurationImage(kind, reread, image); });
}

bool RereadConfigurationImage(int id, int kind) {
    // Rereads the image with no destination buffer.
    return onOpen(id, [&](CSpectraDevice& d) { return d.GetConfigurationImage(kind, true, nullptr); });
}

bool ChangeSensorParamsTemp(int id, int address, const uint8_t (&image)[kImageBytes]) {
    return onOpen(id,
                  [&](CSpectraDevice& d) { return d.HWConfig_ChangeSensorParamsTemp(address, kImageBytes, image); });
}

CDZAController* GetHWConfigurationEx2(int id) {
    CDZAController* controller = nullptr;
    // A null controller counts as a refusal and takes the device's error; the caller sees nullptr
    // in that case and on a failed check.
    onOpen(id, [&](CSpectraDevice& d) { return (controller = d.HWConfig_ParaGetHWConfigurationEx2()) != nullptr; });
    return controller;
}

bool ReadCoolingController(int id, CoolingControllerState* state) {
    return onOpen(id, [&](CSpectraDevice& d) {
        const CDZAController* controller = d.HWConfig_ParaGetHWConfigurationEx2();
        if (!controller) return false;
        *state = {controller->present != 0, controller->valuesSet != 0, controller->version, controller->binningValue};
        return true;
    });
}

int GetSensorTechnology(int id) {
    // 0 stands for a failed open check and cannot be told apart from a device that reports 0.
    return queryOpen(id, 0, [](CSpectraDevice& d) { return d.HWConfig_GetSensorTechnology(); });
}

bool ChangeMUXParams(int id, int type, int comPort, int model) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.HWConfig_ChangeMUXParams(type, comPort, model); });
}

bool GetMUXParams(int id, int* type, int* comPort, int* model) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.HWConfig_GetMUXParams(type, comPort, model); });
}

bool SetRevisionPixel(int id, int operation, int pixel) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.HWConfig_SetRevisionPixel(operation, pixel); });
}

bool EnableRevisionPixel(int id, int flags, bool on) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.HWConfig_EnableRevisionPixel(flags, on); });
}

bool HasRevisionPixels(int id) {
    return onOpen(id, [](CSpectraDevice& d) { return d.HasRevisionPixels(0); });
}

bool IsRevisionPixelEnabled(int id) {
    return onOpen(id, [](CSpectraDevice& d) { return d.IsRevisionPixelEnabled(); });
}

std::string GetRevisionPixelText(int id) {
    std::string text;
    // The text is cleared on failure, so a partly filled string is never returned.
    if (!onOpen(id, [&](CSpectraDevice& d) { return d.GetRevisionPixelText(&text) != nullptr; })) text.clear();
    return text;
}

bool GetHardwareInfo(int id, uint16_t (&words)[kHardwareInfoWords]) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.GetHardwareInfo(words); });
}

bool HasUnsignedCounts(int id, bool* unsignedCounts) {
    auto slot = lockInterface(id);
    // The answer is true whenever the open check passes; the property itself comes back through
    // unsignedCounts.
    if (!table().CheckOpen(id, false)) return false;
    *unsignedCounts = table().DeviceAt(id)->HasUnsignedCounts();
    // A device without unsigned counts also has its error taken into the pending slot, though the
    // call still answers true.
    if (!*unsignedCounts) table().TakeDeviceError(id);
    return true;
}

bool DetermineMaxIntensity(int id, int low, int high, int* timeOut, int* flashOut, int* result) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.DetermineMaxIntensity(low, high, timeOut, flashOut, result); });
}

bool SetMapping(int id, int channel, QuorrelRawData* record) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.ParaSetMapping(channel, record); });
}

bool LS_GetShutterPosition(int id, int index, int* position) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_GetShutterPosition(index, position); });
}

bool LS_GetStatus(int id, int index, int* status) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_GetStatus(index, status); });
}

bool LS_GetActualTemperature(int id, int index, int* temperature) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_GetActualTemperature(index, temperature); });
}

bool LS_GetRemoteStatus(int id, int index, int* status) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_GetRemoteStatus(index, status); });
}

bool LS_ReadFlashRate(int id, int index, int* rate) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_ReadFlashRate(index, rate); });
}

bool LS_SavePowerStatus(int id, int index) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_SavePowerStatus(index); });
}

bool LS_SetTemperatureAlarm(int id, int index, int high, int low) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_SetTemperatureAlarm(index, high, low); });
}

bool LS_GetTemperatureAlarm(int id, int index, int* high, int* low) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_GetTemperatureAlarm(index, high, low); });
}

bool LS_GetModuleInfo(int id, int index, uint8_t* type, uint8_t* variant, uint8_t* model) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_GetModuleInfo(index, type, variant, model); });
}

bool LS_SetFlashCounter(int id, int index, int count) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_SetFlashCounter(index, count); });
}

bool LS_GetSTRProperty(int id, int index, int property, int length, char* text) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_GetSTRProperty(index, property, length, text); });
}

bool LS_GetDBLProperty(int id, int index, int property, double* value) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_GetDBLProperty(index, property, value); });
}

bool LS_SetDBLProperty(int id, int index, int property, double value) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_SetDBLProperty(index, property, value); });
}

bool LS_GetLNGProperty(int id, int index, int property, int* value) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_GetLNGProperty(index, property, value); });
}

bool LS_SetLNGProperty(int id, int index, int property, int value) {
    return onOpen(id, [&](CSpectraDevice& d) { return d.LS_SetLNGProperty(index, property, value); });
}

// nullptr comes back when the open check fails; otherwise whatever the device returns is passed
// through.
const char* LS_GetTypeText(int id, int index) {
    return queryOpen(id, static_cast<const char*>(nullptr), [&](CSpectraDevice& d) { return d.LS_GetTypeText(index); });
}

const char* LS_GetLampText(int id, int index) {
    return queryOpen(id, static_cast<const char*>(nullptr), [&](CSpectraDevice& d) { return d.LS_GetLampText(index); });
}

const char* LS_GetModelVariantText(int id, int index) {
    return queryOpen(id, static_cast<const char*>(nullptr),
                     [&](CSpectraDevice& d) { return d.LS_GetModelVariantText(index); });
}

bool LS_CheckIndex(int id, int index) {
    // These three calls check only that the slot holds a device, not that it is open, and record
    // no error; with no device they give false or 0.
    auto slot = lockInterface(id);
    CSpectraDevice* device = table().DeviceAt(id);
    return device && device->LS_CheckIndex(index);
}

int LS_GetCount(int id) {
    auto slot = lockInterface(id);
    CSpectraDevice* device = table().DeviceAt(id);
    return device ? device->LS_GetCount() : 0;
}

bool IsScanBufferActive(int id) {
    auto slot = lockInterface(id);
    CSpectraDevice* device = table().DeviceAt(id);
    return device && device->IsScanBufferActive();
}

bool SetLinearization(int id, QuorrelRawData* record, bool on, const char* coefficientFile) {
    if (!record) {
        // Without a record the id names the interface, and id 0 is refused as an invalid channel.
        if (id == 0) {
            table().SetPending({0, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidChannel});
            return false;
        }
        // Switches linearization for the interface as a whole, with no record and no coefficient
        // file.
        return onOpen(id, [&](CSpectraDevice& d) { return d.SetLinearization(nullptr, on, nullptr); });
    }
    // With a record, the interface is found from the record, so any id other than 0 is refused.
    if (id != 0) {
        table().SetPending({0, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId});
        return false;
    }
    // Each slot is locked only while it is checked; the found id is checked and locked again by
    // onOpen below.
    const int recordId = table().FindRecordInterface(record);
    if (recordId < 0) {
        table().SetPending({0, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidChannel});
        return false;
    }
    return onOpen(recordId, [&](CSpectraDevice& d) { return d.SetLinearization(record, on, coefficientFile); });
}

}  // namespace core
}  // namespace quorrel

using namespace quorrel;

// Atomic load, read without any slot lock.
int32_t CInterfaceTable::OpenInterfaceCount() const { return openInterfaceCount.load(); }

// Answers nullptr for slot 0 and for ids outside the table, so a caller can test the pointer
// before using it.
CSpectraDevice* CInterfaceTable::DeviceAt(int id) { return id >= 1 && id < kSlotCount ? devices[id] : nullptr; }

bool CInterfaceTable::ReadInterfaceError(DeviceErrorRecord* out, int id) {
    auto slot = lockInterface(id);
    // A null out answers false after the lock is taken; the error record is copied only while the
    // slot is locked and open.
    if (!out || !CheckOpen(id, false)) return false;
    *out = *devices[id]->GetErrorRecord();
    return true;
}

int CInterfaceTable::FindRecordInterface(QuorrelRawData* record) {
    // A null record sets an invalid-channel error and answers 0, an id no slot uses;
    // SetLinearization never reaches this case because it passes a non-null record.
    if (!record) {
        SetPending({0, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidChannel});
        return 0;
    }
    // Scans in ascending order, and the first slot whose device maps the record wins; the answer
    // is -1 when none does.
    for (int id = 1; id < kSlotCount; ++id) {
        auto slot = LockSlot(id);
        if (devices[id] && devices[id]->IsRecordMapped(record)) return id;
    }
    return -1;
}
