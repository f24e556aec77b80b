// The shutter: which output drives it, its state and control mode, and the
// exposure search that finds the longest integration time without an ADC
// overflow.
#include <algorithm>
#include <cmath>

#include "error_codes.h"
#include "light_source_modules.h"
#include "norvik_device.h"

using namespace quorrel;

namespace {

constexpr int kFlashParameter = 24;
constexpr int kModuleShutterTimeoutMs = 5000;
// The output reported while the shutter is on the flash output or a module.
constexpr int kFlashShutterOutput = 2;
// Integration times of the search: 2^k ms for k 0-12; with a flash lamp
// 2^k flashes for k 0-7, at most 255.
constexpr int kLadderSteps = 13;
constexpr int kFlashSteps = 8;
constexpr int kMaxFlashes = 255;

// Sensor work modes whose parameters are written again after a shutter move.
bool refreshesAfterShutter(int32_t mode) {
    return mode == 6 || mode == 7 || (mode >= 48 && mode <= 51) || mode == 0xFF05 || mode == 0xFF06 ||
           mode == 0xFF20 || mode == 0xFF21;
}

// Lamp module types whose shutter command carries the spectrometer's shutter.
bool isModuleShutter(uint8_t type) { return type == 0 || type == 2 || type == 3 || type == 4 || type == 16; }

}  // namespace

bool CNorvikDevice::ShutterOnFlashOutput() const { return flashMode || shutterOnFlash; }

QuorrelLampModule* CNorvikDevice::ShutterLamp() const {
    QuorrelLampModule* lamp = lightSources1[0];
    return lamp && lamp->initialized ? lamp : nullptr;
}

bool CNorvikDevice::SetShutter(bool open, bool settle, bool force, int delayMs) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    if (open == (shutterOpen != 0) && !shutterStateUnknown && !force) return true;
    enum class Driver { Module, Flash, Digital, None };
    Driver driver = ShutterOnFlashOutput() ? Driver::Flash : Driver::Digital;
    if (const QuorrelLaserModule* laser = lightSources2[0]) {
        driver = laser->initialized ? Driver::Module : Driver::Digital;
    } else if (const QuorrelLampModule* lamp = ShutterLamp()) {
        driver = lamp->type == 1 ? Driver::Flash : isModuleShutter(lamp->type) ? Driver::Module : Driver::None;
    }
    switch (driver) {
        case Driver::Module:
            if (!(open ? LS_OpenShutter(1, kModuleShutterTimeoutMs) : LS_CloseShutter(1, kModuleShutterTimeoutMs)))
                return false;
            break;
        case Driver::Flash:
            shutterOnFlash = !open;
            if (!SetParameterFlag(kFlashParameter, open, 0) || !WriteParameters(false)) return false;
            break;
        case Driver::Digital:
            if (!IOSetDigOutput(ShutterDigitalOutput(), open ? shutterPolarity != 0 : shutterPolarity == 0))
                return false;
            break;
        case Driver::None: break;  // a module without a shutter: nothing moves
    }
    if (driver != Driver::None) shutterOpen = open;
    shutterStateUnknown = 0;
    if (settle) PauseUnlessQuit(static_cast<uint32_t>(delayMs < 0 ? shutterDelay : delayMs));
    return RefreshAfterShutter();
}

bool CNorvikDevice::RefreshAfterShutter() { return !refreshesAfterShutter(sensorWorkMode) || WriteParameters(true); }

bool CNorvikDevice::GetShutterOutput(uint8_t* onDigitalOutput, int* output, uint8_t* onFlashOutput,
                                     uint8_t* onLightSource) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    bool digital = true, flash = false, light = false;
    int line = ShutterDigitalOutput();
    if (const QuorrelLaserModule* laser = lightSources2[0]) {
        if (laser->initialized) {
            digital = false;
            light = true;
            line = kFlashShutterOutput;
        }
    } else if (const QuorrelLampModule* lamp = ShutterLamp()) {
        digital = false;
        line = kFlashShutterOutput;
        flash = lamp->type == 1;
        light = isModuleShutter(lamp->type);
    } else if (ShutterOnFlashOutput()) {
        digital = false;
        flash = true;
        line = kFlashShutterOutput;
    }
    if (onDigitalOutput) *onDigitalOutput = digital;
    if (output) *output = line;
    if (onFlashOutput) *onFlashOutput = flash;
    if (onLightSource) *onLightSource = light;
    return true;
}

bool CNorvikDevice::IsShutterClosedAtRest() { return shutterClosedAtRest != 0; }

bool CNorvikDevice::IsShutterDarkOnly() { return shutterDarkOnly != 0; }

bool CNorvikDevice::IsShutterExternal() {
    if (const QuorrelLampModule* lamp = ShutterLamp()) return lamp->type < 5;
    return ShutterOnFlashOutput();
}

bool CNorvikDevice::IsShutterOutput(int output) {
    if (!IsInitialized() || ShutterLamp() || ShutterOnFlashOutput()) return false;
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

    // With a flash lamp under remote control at index 1 the search counts flashes.
    QuorrelLampModule* flashLamp = ShutterLamp();
    int period = 0;
    if (!flashLamp || flashLamp->type != 1 || !flashLamp->remoteMode || flashLamp->ReadFlashRate(&period) != 0 ||
        period < 1)
        flashLamp = nullptr;
    const bool flash = flashLamp != nullptr;

    const double shortest = minIntegrationTime;
    const double longest = maxIntegrationTime;
    double v[kLadderSteps];
    int last = kLadderSteps - 1;
    double lowTime, highTime;
    if (!flash) {
        for (int k = 0; k < kLadderSteps; ++k) v[k] = std::ldexp(1.0, k);
        low = std::max(low, static_cast<int>(std::ceil(shortest)));
        if (longest < low) low = static_cast<int>(std::floor(longest));
        if (high < 1 || high > longest) high = static_cast<int>(std::floor(longest));
        lowTime = low;
        highTime = high;
    } else {
        last = kFlashSteps - 1;
        for (int k = 0; k < kFlashSteps; ++k) {
            v[k] = std::max(((1 << k) + 1) * static_cast<double>(period), shortest);
            if (v[k] > longest) {
                v[k] = longest;
                last = k;
                break;
            }
        }
        lowTime = std::clamp(static_cast<double>(low), v[0], v[last]);
        highTime = high < 1 || high > kMaxFlashes * period ? kMaxFlashes * period : high;
    }
    const double range = std::max(lowTime, highTime);
    int top = 0;
    for (int k = 0; k <= last; ++k)
        if (v[k] <= range) top = k;
    // With high not above low every step up to top lies within low: the
    // first pass starts at top.
    int start = top;
    if (flash) {
        start = last;
        for (int k = last; k >= 0; --k)
            if (v[k] >= lowTime) start = k;
    } else if (highTime > lowTime) {
        start = 0;
        for (int k = 0; k <= last; ++k)
            if (v[k] <= lowTime) start = k;
    }

    // Preparation: the light on (the shutter open, or the flashes on), the overflow warning on.
    const bool prepared = flash ? SetParameterFlag(kFlashParameter, 1, 0) && WriteParameters(false)
                                : SetShutter(true, true, false, -1);
    if (!prepared) {
        *result = -1;
        return false;
    }
    int16_t enabled = 0;
    GetEnabledWarnings(&enabled);
    const double savedTime = integrationTime1;
    const int savedCount = flash ? flashLamp->flashCounter : 0;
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
        if (flash) {
            step(LS_CheckResult(flashLamp->SetFlashCounter(savedCount)));
            step(SetParameterFlag(kFlashParameter, 1, 0));
        }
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
    const auto fail = [&] {
        const DeviceErrorRecord failure = *GetErrorRecord();
        restore(-1);
        *GetErrorRecord() = failure;
        *result = -1;
        return false;
    };
    if (!EnableWarnings(enabled | 1)) return fail();

    // The time of c flashes, never below the shortest integration time.
    const auto flashTime = [&](int c) { return std::max((c + 1) * static_cast<double>(period), shortest); };
    // What the shortest time gave when it was measured: the overflow there
    // alone means the light is too strong for every time.
    bool shortestTried = false;
    bool shortestOverflows = false;
    const auto measure = [&](double t, int c, bool* overflowed) {
        double applied = t;
        if (!ApplyIntegrationTime(&applied, 0) || !WriteParameters(false) ||
            (flash && !LS_CheckResult(flashLamp->SetFlashCounter(c))) || !StartAcquisition(1) ||
            !WaitForAcquisition())
            return false;
        const DeviceErrorRecord* record = GetErrorRecord();
        *overflowed = record->level == kLevelInvalidPixels && record->code == kCodeAdcOverflow;
        if (!flash && applied <= shortest) {
            shortestTried = true;
            shortestOverflows = *overflowed;
        }
        return true;
    };
    for (int from = start;; from = top) {
        int k = from;
        double t = v[k];
        int c = 1 << k;
        bool overflow = false;
        bool lastStep = false;
        for (;;) {
            double excess = 0.0;
            if (t > longest) {
                excess = t - longest;
                t = longest;
            }
            // Once an overflow was seen, the light overflows even at the fewest
            // flashes. A time at or below the shortest is the shortest: only
            // its own overflow ends the search; else the search goes on above it.
            if (overflow && flash && c < 1) return restore(-5);
            if (overflow && !flash && t <= shortest) {
                if (shortestOverflows) return restore(-5);
                t = shortest;
            }
            if (lastStep) break;
            bool overflowed = false;
            if (!measure(t, c, &overflowed)) return fail();
            if (overflowed) {
                overflow = true;
                if (flash) {
                    c -= 1 << k;
                    t = flashTime(c);
                } else {
                    t -= v[k] - excess;
                }
            }
            if (excess > 0.0) break;
            if (--k < 0) {
                // Flash mode looks at the outcome once more before the pass ends.
                if (!flash) break;
                lastStep = true;
                continue;
            }
            if (flash) {
                c += 1 << k;
                if (c >= kMaxFlashes) {
                    c = kMaxFlashes - 1;
                    k = 0;
                }
                t = flashTime(c);
            } else {
                t += v[k];
            }
        }
        if (!flash && overflow && t <= shortest) {
            bool overflowed = shortestOverflows;
            if (!shortestTried && !measure(shortest, c, &overflowed)) return fail();
            if (overflowed) return restore(-5);
            t = shortest;
        }
        if (overflow) {
            if (t > range) return restore(-3);
            if (timeOut) *timeOut = static_cast<int>(t);
            if (flash && flashOut) *flashOut = c;
            return restore(0);
        }
        // No overflow: a pass that started below top searches again from top.
        if (from >= top) return restore(-3);
    }
}
