// Parameters of the common device logic: the parameter table, work modes,
// averaging and burst, integration-time conversion, warnings, locks and the
// start of an acquisition.
#include <cmath>

#include "error_codes.h"
#include "norvik_device.h"
#include "platform/win/events.h"
#include "platform/win/file_time.h"

using namespace quorrel;

namespace {

constexpr int32_t kSensorModeBurstRecords = 0xFF28;  // runs as bursts of three only
constexpr int32_t kSensorModeSubScans = 0xFF26;
constexpr int32_t kMaxBurstCount = 30000;
constexpr int32_t kMaxTriggerTimeoutMs = 28'800'000;
constexpr int32_t kMinTriggerTimeoutMs = 100;

// In these sensor work modes, averaging is capped at kMaxBurstCount instead of maxAverages.
bool isLargeAveragingMode(int32_t mode) { return mode == 0xFF05 || mode == 0xFF06; }

bool inList(int32_t value, std::initializer_list<int32_t> list) {
    for (int32_t v : list)
        if (v == value) return true;
    return false;
}

// Sensor work modes that count scans in the hardware.
bool countsScans(int32_t mode, bool withFF20) {
    // Mode 7 and modes 48 to 51 count scans whatever the flag says. 0xFF20 counts only with
    // withFF20 set, which GetScanCounters sets and ParaSetSpecBuffer does not.
    if (mode == 7 || (mode >= 48 && mode <= 51)) return true;
    if (withFF20 && mode == 0xFF20) return true;
    return inList(mode, {0xFF05, 0xFF06, 0xFF21, 0xFF25, 0xFF27});
}

}  // namespace

// A sensorMode of 0 means the current sensorWorkMode. A mode not listed returns whatever
// Unsupported() reports.
bool CNorvikDevice::IsBurstModeSupported(int sensorMode) {
    const int32_t m = sensorMode ? sensorMode : sensorWorkMode;
    if ((m >= 1 && m <= 5) || (m >= 8 && m <= 13) || (m >= 0xFF01 && m <= 0xFF06) || m == kSensorModeSubScans)
        return true;
    return Unsupported();
}

// With value null, the stored count is checked again against the current mode's limit, as
// SetWorkMode needs after a change. Otherwise the request is clamped, stored and written back.
bool CNorvikDevice::SetAverageNumber(int* value) {
    int32_t limit = 0;
    int32_t* stored = nullptr;
    // Modes 0 and 1 share averages, while mode 2 uses burstCount, so burst and averaging each keep
    // their own count.
    if (workMode == 0 || workMode == 1) {
        limit = isLargeAveragingMode(sensorWorkMode) ? kMaxBurstCount : maxAverages;
        stored = &averages;
    } else if (workMode == 2) {
        limit = kMaxBurstCount;
        stored = &burstCount;
    } else {
        return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    }
    const int32_t requested = value ? *value : *stored;
    // Example: in mode 2, a request of 40000 becomes 30000 and a request of 0 becomes 1. Both are
    // stored, written back and flagged as limited, and true is still returned.
    int32_t count = requested < 1 ? 1 : requested;
    if (count > limit) count = limit;
    *stored = count;
    if (count != requested) {
        SetError(kLevelLimitedValue, kCodeInvalidParameter, 0);
        averagesLimited = 1;
    } else {
        // A count taken as given is no longer limited, whatever an earlier call reported.
        averagesLimited = 0;
    }
    if (value) *value = count;
    return true;
}

// Any mode other than 0, 1 or 2 reports a limit of 1.
bool CNorvikDevice::GetAverageNumberLimit(int mode, int* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (mode == 0 || mode == 1)
        *out = maxAverages;
    else if (mode == 2)
        *out = kMaxBurstCount;
    else
        *out = 1;
    return true;
}

// which is 0 or 1 and picks the first or second integration time. A null time converts the time
// already stored.
bool CNorvikDevice::ConvertTime(double* time, int which, const ReadoutInputs& readout) {
    if (which != 0 && which != 1) return false;
    CounterInputs counter{counterDivider, counterClock, 0, 0, minimumCount, extraMinimumTime};
    if (!GetIntegrationCounterMax(&counter.countMax) || !GetIntegrationCounterMin(&counter.countMin)) return false;
    const double request = time ? *time : (which == 0 ? integrationTime1 : integrationTime2);
    const ConversionResult r = ConvertIntegrationTime(request, which, readout, counter);
    // Only a limiting result goes on. Any other error returns before any stored value changes.
    if (r.level && r.level != kLevelLimitedValue) return SetError(r.level, r.code, r.info);
    // Every successful conversion sets or clears this flag, so it reflects only the latest call.
    uint8_t& limited = which == 0 ? time1Limited : time2Limited;
    limited = r.limited;
    if (r.limited) SetError(r.level, r.code, r.info);
    (which == 0 ? integrationCount1 : integrationCount2) = r.count;
    (which == 0 ? integrationTime1 : integrationTime2) = r.timeMs;
    // Both times share these limits, which come from whichever time was converted last.
    minIntegrationTime = r.minMs;
    maxIntegrationTime = r.maxMs;
    if (time) *time = r.timeMs;
    return true;
}

bool CNorvikDevice::ParaGetIntegrationTimeLimits(double* min, double* max) {
    if (!min || !max) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *min = minIntegrationTime;
    *max = maxIntegrationTime;
    return true;
}

// Remembers whether a burst was active so ResumeBurstMode can restore it. A burst with more than
// one average drops to mode 1, otherwise to mode 0.
bool CNorvikDevice::SuspendBurstMode() {
    burstSuspended = workMode == 2;
    if (burstSuspended) workMode = averages > 1 ? 1 : 0;
    return true;
}

// Does nothing unless a suspension is pending, so a second call changes nothing.
bool CNorvikDevice::ResumeBurstMode() {
    if (burstSuspended) {
        workMode = 2;
        burstSuspended = 0;
    }
    return true;
}

bool CNorvikDevice::StartAcquisition(int light) {
    // The record is cleared first, so any entry it holds after this call comes from this start.
    DeviceErrorRecord* record = GetErrorRecord();
    record->level = record->code = record->info = 0;
    // Started whether or not the interface takes part in acquisitions over
    // all interfaces: a caller that names the interface waits for its done event.
    if (light) {
        // Only light starts reset the filled-record statistics.
        ResetFilledRecordStatistics();
    } else if (workMode == 2) {
        // Dark acquisitions never run as bursts.
        burstSuspended = 1;
        workMode = averages > 1 ? 1 : 0;
    }
    // The events are touched only after the transfer is sized, so a failure here never sets the
    // start event.
    if (!PrepareTransfer(light)) return false;
    // The done event is reset before the start is signalled, so a done event from an earlier run
    // cannot stand for this one.
    win::ResetEvent(acquisitionDoneEvent);
    win::SetEvent(startEvent);
    acquisitionStartTime = win::FileTimeNow();
    return true;
}

// light must be 0 or 1. Dark starts apply mode 1 or 0 based on averages, not the stored work mode.
bool CNorvikDevice::PrepareTransfer(int light) {
    if (light != 0 && light != 1) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    int32_t scansPerStart = 1;
    if (light) {
        if (!ApplyWorkMode(workMode, true)) return false;
        if (workMode == 2) scansPerStart = burstCount;
    } else if (!ApplyWorkMode(averages > 1 ? 1 : 0, true)) {
        return false;
    }
    // Outside burst mode, when data reading is off, the buffer is sized to zero.
    if (workMode != 2 && !IsDataReadEnabled()) return ResizeTransferBuffer(0, false);
    // The product is computed in 64 bits. Example: 2048 pixels, 1 sub-scan, 30000 scans, 2 and a
    // factor of 1 give 122,880,000 words, within INT32_MAX. Anything larger is refused.
    const int64_t words = static_cast<int64_t>(transferPixels) * subScans * scansPerStart * 2 * TransferChannelFactor();
    if (words > INT32_MAX) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    return ResizeTransferBuffer(static_cast<int>(words), false);
}

// True only when every bit of mask is enabled, so a mask of 0 is always true.
bool CNorvikDevice::IsWarningEnabled(int mask) { return (warningsEnabled & mask) == mask; }

bool CNorvikDevice::GetSupportedWarnings(int16_t* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = static_cast<int16_t>(warningsSupported);
    return true;
}

bool CNorvikDevice::GetEnabledWarnings(int16_t* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = static_cast<int16_t>(warningsEnabled);
    return true;
}

bool CNorvikDevice::GetScanCounters(int* a, int* b) {
    // When both outputs are null, this returns true before the mode is checked.
    if (!a && !b) return true;
    if (!countsScans(sensorWorkMode, true)) return SetError(kLevelIgnored, kCodeNotAvailable, kInfoNotForWorkMode);
    return true;
}

bool CNorvikDevice::ParaSetSpecBuffer(int count) {
    // Only the count range and the mode are checked. Nothing is stored.
    if (count < 1 || count > 256) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (!countsScans(sensorWorkMode, false)) return SetError(kLevelIgnored, kCodeNotAvailable, kInfoNotForWorkMode);
    return true;
}

bool CNorvikDevice::ParaSetTriggerDelay(unsigned delay) {
    if (delay > 0xFFFF) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    return true;
}

// The lock is not counted: a second lock fails instead of nesting, and so does unlocking a device
// that is not locked.
bool CNorvikDevice::ParaLock(int) {
    if (parametersLocked) return SetError(kLevelIgnored, kCodeAborted, kInfoInvalidUse);
    parametersLocked = 1;
    return true;
}

bool CNorvikDevice::ParaUnlock(int) {
    if (!parametersLocked) return SetError(kLevelIgnored, kCodeAborted, kInfoInvalidUse);
    parametersLocked = 0;
    return true;
}

bool CNorvikDevice::ParaSet_CallBack_Acq_Status(QuorrelAcqStatusCallback callback, int userValue) {
    // A null callback fails without any error entry. A userValue of 0 keeps the earlier value.
    if (!callback) return false;
    statusCallback = callback;
    if (userValue) statusUserValue = userValue;
    return true;
}

// Burst mode needs a sensor mode that supports it. While the sensor mode is 0xFF28, leaving burst
// is refused.
bool CNorvikDevice::SetWorkMode(int mode) {
    if (mode == 2) {
        if (!IsBurstModeSupported(0)) return false;
    } else if (sensorWorkMode == kSensorModeBurstRecords) {
        return SetError(kLevelIgnored, kCodeNotAvailable, kInfoInvalidUse);
    }
    // The stored count is checked against the limits of the new mode.
    const int32_t previous = workMode;
    // The new mode is set before SetAverageNumber, which picks its count and limit from workMode.
    // The old mode comes back if either step fails.
    workMode = mode;
    if (SetAverageNumber(nullptr) && ApplyWorkMode(mode, false)) return true;
    workMode = previous;
    return false;
}

bool CNorvikDevice::SetSensorWorkMode(int mode) {
    // Entering 0xFF28 forces a burst of three. Leaving it goes back to single scans with one
    // average.
    if (mode == kSensorModeBurstRecords && sensorWorkMode != kSensorModeBurstRecords) {
        workMode = 2;
        burstCount = 3;
    } else if (mode != kSensorModeBurstRecords && sensorWorkMode == kSensorModeBurstRecords) {
        workMode = 0;
        averages = 1;
    }
    sensorWorkMode = mode;
    // Sensor mode 1 applies the second integration time again, and a limited result counts as a
    // failure.
    if (mode == 1) return ApplyIntegrationTime(nullptr, 1) && !time2Limited;
    return true;
}

// Example: 50 ms is stored as 100 and 30,000,000 as 28,800,000, and both are flagged as limited. A
// value already in range clears the flag.
bool CNorvikDevice::SetTriggerTimeout(int milliseconds) {
    int32_t limited = milliseconds;
    if (limited < kMinTriggerTimeoutMs) limited = kMinTriggerTimeoutMs;
    if (limited > kMaxTriggerTimeoutMs) limited = kMaxTriggerTimeoutMs;
    triggerTimeout = limited;
    triggerTimeoutLimited = limited != milliseconds;
    if (triggerTimeoutLimited) return SetError(kLevelLimitedValue, kCodeInvalidParameter, 0);
    return true;
}

bool CNorvikDevice::SetSubScans(int count) {
    // Outside the sub-scan sensor mode, only a count of 1 is accepted.
    if (count < 0) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (sensorWorkMode != kSensorModeSubScans && count != 1)
        return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoNotForWorkMode);
    subScans = count;
    return true;
}

bool CNorvikDevice::SetParameterDouble(int id, double value) {
    // A limited time stands as a failed set: the caller reads the value in effect back.
    if (id == 11) return ApplyIntegrationTime(&value, 0) && !time1Limited;
    if (id == 14) return ApplyIntegrationTime(&value, 1) && !time2Limited;
    return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
}

// Stores the raw value first and applies it through a copy. It then applies the value again
// through this class's own SetParameterDouble, which the qualified call picks even when the object
// is of a derived type.
bool CNorvikDevice::StoreAndSetIntegrationTime(int id, double value) {
    if (id != 11 && id != 14) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    (id == 11 ? integrationTime1 : integrationTime2) = value;
    double applied = value;
    if (!ApplyIntegrationTime(&applied, id == 11 ? 0 : 1)) return false;
    return CNorvikDevice::SetParameterDouble(id, value);
}

bool CNorvikDevice::SetParameterInt(int id, int value, int) {
    switch (id) {
        case 12:
        case 13:
        case 22:
        // These ids are accepted and change nothing.
        case 23: return true;
        case 15: return SetWorkMode(value);
        case 16: return SetAverageNumber(&value);
        case 17:
        case 18:
        // Id 20 can be read through GetParameterInt but cannot be set here.
        case 19: return SetMuxParameter(id, value);
        case 21: return SetSensorWorkMode(value);
        case 29: return SetTriggerTimeout(value);
        case 30: return SetSubScans(value);
        default: return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    }
}

// Id 24 sets flash mode, and ids 25 and 26 are accepted without effect. Any other id returns false
// without an error entry.
bool CNorvikDevice::SetParameterFlag(int id, int value, int) {
    if (id == 24) {
        flashMode = value != 0;
        return true;
    }
    return id == 25 || id == 26;
}

bool CNorvikDevice::GetParameterDouble(int id, double* out, int) {
    // An unknown id returns false without an error entry.
    if (id != 11 && id != 14) return false;
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = id == 11 ? integrationTime1 : integrationTime2;
    return true;
}

bool CNorvikDevice::GetParameterInt(int id, int* out, int) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    switch (id) {
        // Rounds half up: 12.5 ms gives 13 and 12.4 ms gives 12.
        case 11: *out = static_cast<int>(std::floor(integrationTime1 + 0.5)); return true;
        case 15: *out = workMode; return true;
        case 16: *out = workMode == 2 ? burstCount : averages; return true;
        case 17:
        case 18:
        case 19:
        case 20: *out = GetMuxParameter(id); return true;
        case 21: *out = sensorWorkMode; return true;
        case 29: *out = triggerTimeout; return true;
        case 30: *out = subScans; return true;
        default: return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    }
}

bool CNorvikDevice::GetParameterFlag(int id, uint8_t* out, int) {
    if (id < 24 || id > 26 || !out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    return true;
}
