/*
 * Turns a requested integration time into a counter value from the sensor's readout time and the
 * counter's limits. ReadoutTimes applies one of three formulas chosen by readout class, using
 * either the hardware values or the sensor file's parameters. ConvertIntegrationTime calls it,
 * derives the minimum and maximum times, and snaps them to the counter's step. It then clamps the
 * request, rounds it to a count and converts that count back into the time in effect. No state is
 * shared; a refusal comes back as level, code and info in the result.
 */
#include "integration_time.h"

#include <cmath>

#include "error_codes.h"

namespace quorrel {
namespace {

constexpr double kMicro = 1e6;

// The extra time is kept in a 16-bit counter field.
double truncatedTo16Bits(double us) { return static_cast<uint16_t>(static_cast<int64_t>(us)); }

// Takes bits 8-14 and sign-extends from bit 6: a word of 0x7F00 gives n = 127, whose bit 0x40 is
// set, so -1.
int signed7Bits(uint16_t word) {
    const int n = (word >> 8) & 0x7F;
    return (n & 0x40) ? n - 128 : n;
}

bool sensorNeedsShortLines(int code) { return code == 13 || code == 15 || code == 21; }

}  // namespace

bool ReadoutTimes(const ReadoutInputs& in, double* readout, double* extra, int32_t* info) {
    const double* a = in.fileParameters;
    const double w = in.sensorWord3 & 0xFF;
    // From the file, a[8] is the clock and a[7] the divider.
    const double clock = in.fromFile ? a[8] : in.baseClock;
    const double divider = in.fromFile ? a[7] : in.clockDivider;
    *extra = 0.0;
    // Refuses a zero divisor before any formula runs; class 2 from the file also divides by a[0].
    if (clock == 0.0 || (in.fromFile && in.readoutClass == 2 && a[0] == 0.0)) {
        *info = kInfoInvalidConfiguration;
        return false;
    }
    switch (in.readoutClass) {
        case 1:
            *readout = in.fromFile ? a[5] * a[4] * divider / clock * kMicro
                                   : w * in.readoutPixels * divider / clock * kMicro;
            break;
        case 2: {
            *readout = in.fromFile ? a[3] * a[1] / a[0] * kMicro : 100.0;
            const double pixels = sensorNeedsShortLines(in.sensorCode) ? 256.0 : in.readoutPixels;
            const double x = in.fromFile ? (a[5] * a[4] + a[6]) * divider / clock * kMicro
                                         : (w * pixels + signed7Bits(in.sensorWord3)) * divider / clock * kMicro;
            *extra = std::isfinite(x) ? truncatedTo16Bits(x) : x;
            break;
        }
        case 3: {
            double perLine = 16, perRow = 3;
            // Pixel clocks of 8 MHz and up give 2 and 24, those of 1 MHz and up give 24 and 6, and
            // slower ones give 16 and 3.
            if (in.pixelClock >= 8'000'000) {
                perLine = 2;
                perRow = 24;
            } else if (in.pixelClock >= 1'000'000) {
                perLine = 24;
                perRow = 6;
            }
            const double ww = in.fromFile ? a[5] : w;
            const double pixels = in.fromFile ? a[4] : in.pixelCount;
            const double rows = in.fromFile ? a[9] : in.rows;
            const double word4 = in.fromFile ? a[10] : in.sensorWord4;
            *readout = (ww * pixels * rows + perLine * word4 + 3 + perRow * rows) * divider / clock * kMicro;
            break;
        }
        default: *info = kInfoInvalidSensorType; return false;
    }
    if (!std::isfinite(*readout) || !std::isfinite(*extra)) {
        *info = kInfoInvalidConfiguration;
        return false;
    }
    return true;
}

ConversionResult ConvertIntegrationTime(double requestMs, int which, const ReadoutInputs& readout,
                                        const CounterInputs& counter) {
    ConversionResult r{};
    // 1.2345 ms gives 1234 us here and 1235 us rounded; the rounded value is used only for the
    // limit comparisons.
    const double requested = std::trunc(requestMs * 1000.0);
    const double requestedRounded = std::trunc(requestMs * 1000.0 + 0.5);
    // Counts per second; a divider of 0 leaves the counter at 1 MHz.
    const double f = counter.counterDivider ? static_cast<double>(counter.counterClock / counter.counterDivider)
                                            : kMicro;
    double readoutTime = 0.0, extra = 0.0;
    int32_t info = 0;
    if (f <= 0.0) info = kInfoInvalidConfiguration;
    if (info || !ReadoutTimes(readout, &readoutTime, &extra, &info)) {
        r.level = kLevelIgnored;
        r.code = kCodeInvalidParameter;
        r.info = info;
        return r;
    }

    double tMin = readoutTime * readout.readoutsPerScan + counter.extraMinimumTime;
    if (tMin < counter.countMin) tMin = counter.countMin;
    double tMax = counter.counterDivider
                      ? static_cast<double>(counter.counterDivider) * counter.countMax / counter.counterClock * kMicro
                      : static_cast<double>(counter.countMax);
    // Microseconds per count: at f = 250000 the step is 4, so a tMin of 103 becomes 104 and tMax
    // is floored to a multiple of 4.
    const double step = std::trunc(kMicro / f + 0.5);
    if (step > 1.0) {
        tMin = std::ceil(tMin / step) * step;
        tMax = std::floor(tMax / step) * step;
    }
    if (counter.minimumCount && tMin < counter.minimumCount * step) tMin = counter.minimumCount * step;

    double t = requested;
    // A request has to lie more than 1 us outside the limits before it is replaced by a limit.
    if (tMin - requestedRounded > 1.0) {
        t = tMin;
        r.limited = true;
    } else if (requestedRounded - tMax > 1.0) {
        t = tMax;
        r.limited = true;
    }
    // The extra time is counted too: t = 1000 us at f = 250000 with no extra gives 250 counts.
    double count = std::trunc((t + extra) / kMicro * f + 0.5);
    if (count < counter.minimumCount) {
        count = counter.minimumCount;
        r.limited = true;
    }
    const double effective = (count / f * kMicro - extra) / 1000.0;
    // A count outside the uint32_t range is refused along with any result that is not finite.
    if (!std::isfinite(effective) || !std::isfinite(tMin) || !std::isfinite(tMax) || count < 0.0 ||
        count > 4294967295.0) {
        r.level = kLevelIgnored;
        r.code = kCodeInvalidParameter;
        r.info = kInfoInvalidConfiguration;
        return r;
    }
    r.count = static_cast<uint32_t>(count);
    r.timeMs = effective;
    r.minMs = tMin / 1000.0;
    r.maxMs = tMax / 1000.0;
    // A limited conversion still carries its count and times; only the level, code and info mark
    // the adaptation.
    if (r.limited) {
        r.level = kLevelLimitedValue;
        r.code = kCodeInvalidParameter;
        r.info = which == 1 ? kInfoDeletingTimeAdapted : kInfoAcquisitionTimeAdapted;
    }
    return r;
}

}  // namespace quorrel
