// The shutter: which output drives it, its state and control mode, and the
// exposure search that finds the longest integration time without an ADC
// overflow.
#include <algorithm>
#include <cmath>

#include "error_codes.h"
#include "norvik_device.h"

using namespace quorrel;

namespace {

constexpr int kFlashParameter = 24;
// Integration times of the search: 2^k ms for k 0-12.
constexpr int kLadderSteps = 13;

// Sensor work modes whose parameters are written again after a shutter move.
bool refreshesAfterShutter(int32_t mode) {
    return mode == 6 || mode == 7 || (mode >= 48 && mode <= 51) || mode == 0xFF05 || mode == 0xFF06 ||
           mode == 0xFF20 || mode == 0xFF21;
}

}  // namespace

bool CNorvikDevice::ShutterOnFlashOutput() const { return flashMode || shutterOnFlash; }

bool CNorvikDevice::SetShutter(bool open, bool settle, bool force, int delayMs) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    if (open == (shutterOpen != 0) && !shutterStateUnknown && !force) return true;
    if (ShutterOnFlashOutput()) {
        shutterOnFlash = !open;
        if (!SetParameterFlag(kFlashParameter, open, 0) || !WriteParameters(false)) return false;
    } else {
        const bool level = open ? shutterPolarity != 0 : shutterPolarity == 0;
        if (!IOSetDigOutput(ShutterDigitalOutput(), level)) return false;
    }
    shutterOpen = open;
    shutterStateUnknown = 0;
    if (settle) PauseUnlessQuit(static_cast<uint32_t>(delayMs < 0 ? shutterDelay : delayMs));
    return RefreshAfterShutter();
}

bool CNorvikDevice::RefreshAfterShutter() { return !refreshesAfterShutter(sensorWorkMode) || WriteParameters(true); }

bool CNorvikDevice::GetShutterOutput(uint8_t* onDigitalOutput, int* output, uint8_t* onFlashOutput,
                                     uint8_t* onLightSource) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    const bool flash = ShutterOnFlashOutput();
    if (onDigitalOutput) *onDigitalOutput = !flash;
    if (output) *output = flash ? 2 : ShutterDigitalOutput();
    if (onFlashOutput) *onFlashOutput = flash;
    if (onLightSource) *onLightSource = 0;
    return true;
}

bool CNorvikDevice::IsShutterClosedAtRest() { return shutterClosedAtRest != 0; }

bool CNorvikDevice::IsShutterDarkOnly() { return shutterDarkOnly != 0; }

bool CNorvikDevice::IsShutterExternal() { return ShutterOnFlashOutput(); }

bool CNorvikDevice::IsShutterOutput(int output) {
    if (!IsInitialized() || ShutterOnFlashOutput()) return false;
    return output == ShutterDigitalOutput();
}

bool CNorvikDevice::IOSetDigOutput(int output, bool level) {
    // A manual switch of the shutter's output moves the shutter.
    if (IsShutterOutput(output)) shutterOpen = level ? shutterPolarity != 0 : shutterPolarity == 0;
    return true;
}

bool CNorvikDevice::ParaSetShutterControlMode(int mode) {
    if (mode < 0 || mode > 2) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    shutterClosedAtRest = mode == 1;
    shutterDarkOnly = mode == 2;
    if (!IsInitialized()) return true;
    return SetShutter(!shutterClosedAtRest, true, false, -1);
}

bool CNorvikDevice::ParaSetShutterDelay(int milliseconds) {
    if (milliseconds < 0) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    shutterDelay = milliseconds;
    return true;
}

int CNorvikDevice::ParaGetShutterDelay() { return shutterDelay; }

bool CNorvikDevice::ParaSetShutterPolarity(int polarity) {
    if (polarity < 0 || polarity > 1) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    shutterPolarity = static_cast<uint8_t>(polarity);
    if (IsShutterExternal()) return true;
    return SetShutter(!shutterClosedAtRest, true, true, -1);
}

bool CNorvikDevice::DetermineMaxIntensity(int low, int high, int* timeOut, int* flashOut, int* result) {
    if ((!timeOut && !flashOut) || !result) {
        if (result) *result = -1;
        return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    }
    if (!IsWarningSupported(1)) {
        *result = -2;
        return SetError(kLevelHardware, kCodeFirmwareNotSupported, 0);
    }

    double v[kLadderSteps];
    for (int k = 0; k < kLadderSteps; ++k) v[k] = std::ldexp(1.0, k);
    const double shortest = minIntegrationTime;
    const double longest = maxIntegrationTime;
    low = std::max(low, static_cast<int>(std::ceil(shortest)));
    if (longest < low) low = static_cast<int>(std::floor(longest));
    if (high < 1 || high > longest) high = static_cast<int>(std::floor(longest));
    const double range = std::max(low, high);
    int top = 0;
    for (int k = 0; k < kLadderSteps; ++k)
        if (v[k] <= range) top = k;
    // With high not above low every step up to top lies within low: the
    // first pass starts at top.
    int start = top;
    if (high > low) {
        start = 0;
        for (int k = 0; k < kLadderSteps; ++k)
            if (v[k] <= low) start = k;
    }

    // Preparation: shutter open, overflow warning on.
    if (!SetShutter(true, true, false, -1)) {
        *result = -1;
        return false;
    }
    int16_t enabled = 0;
    GetEnabledWarnings(&enabled);
    const double savedTime = integrationTime1;
    // Everything as it was, the shutter at rest; a failure makes the result -1.
    const auto restore = [&](int outcome) {
        DeviceErrorRecord failure{};
        bool ok = true;
        const auto step = [&](bool done) {
            if (!done && ok) {
                failure = *GetErrorRecord();
                ok = false;
            }
        };
        step(EnableWarnings(enabled));
        double time = savedTime;
        step(ApplyIntegrationTime(&time, 0));
        step(WriteParameters(false));
        step(SetShutter(!shutterClosedAtRest, true, false, -1));
        if (!ok) {
            *GetErrorRecord() = failure;
            *result = -1;
            return false;
        }
        *result = outcome;
        return true;
    };
    if (!EnableWarnings(enabled | 1)) {
        const DeviceErrorRecord failure = *GetErrorRecord();
        restore(-1);
        *GetErrorRecord() = failure;
        *result = -1;
        return false;
    }

    for (int from = start;; from = top) {
        int k = from;
        double t = v[k];
        bool overflow = false;
        for (;;) {
            double excess = 0.0;
            if (t > longest) {
                excess = t - longest;
                t = longest;
            }
            // Once an overflow was seen, a time down at the shortest overflows even there.
            if (overflow && t <= shortest) return restore(-5);
            double applied = t;
            if (!ApplyIntegrationTime(&applied, 0) || !WriteParameters(false) || !StartAcquisition(1) ||
                !WaitForAcquisition()) {
                const DeviceErrorRecord failure = *GetErrorRecord();
                restore(-1);
                *GetErrorRecord() = failure;
                *result = -1;
                return false;
            }
            const DeviceErrorRecord* record = GetErrorRecord();
            if (record->level == kLevelInvalidPixels && record->code == kCodeAdcOverflow) {
                overflow = true;
                t -= v[k] - excess;
            }
            if (excess > 0.0) break;
            if (--k < 0) break;
            t += v[k];
        }
        if (overflow && t <= shortest) return restore(-5);
        if (overflow) {
            if (t > range) return restore(-3);
            if (timeOut) *timeOut = static_cast<int>(t);
            return restore(0);
        }
        // No overflow: a pass that started below top searches again from top.
        if (from >= top) return restore(-3);
    }
}
