// Raw, dark and averaged scans, the demonstration spectrum and the scans over
// several units.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kvmath/array_math.h"
#include "kvmath/detector.h"
#include "kvmath/filters.h"
#include "platform/win/crt_rand.h"
#include "platform/win/time.h"
#include "quorrel_entries.h"
#include "sensor_state.h"

using namespace sensor;

namespace {

// Upper bound on scans per call: completeScan34, KvDACQCompleteScanDRE1 and
// KvDACQCompleteSimultaneousScan reject counts outside 1..100, while averagedScan clamps them into
// that range.
constexpr int kMaxScans = 100;

// Closes the active unit's shutter after a scan; a failure is not reported.
void closeShutterQuietly() {
    KvDACQUnitSettings& u = Active();
    // Skipped when off line or locked open. shutterPosition changes only when the line call
    // succeeds.
    if (u.onLine && u.shutterLockedOpen != 1 && Quorrel().IOSetDigOutput1(0, u.interfaceId) == 0) {
        State().shutterPosition = 0;
    }
}

// Moves the shutter line to `open` unless the shutter is locked open.
bool driveShutter(int open) {
    KvDACQUnitSettings& u = Active();
    // Unlike KvDACQShutter, an off-line unit fails here even when the shutter is locked open,
    // because the on-line test comes first.
    if (!u.onLine) return false;
    if (u.shutterLockedOpen == 1) return true;
    if (Quorrel().IOSetDigOutput1(open, u.interfaceId) != 0) return false;
    State().shutterPosition = open;
    return true;
}

void substitute(KvDACQUnitSettings& u, const int32_t* bad) {
    // A null bad-pixel list leaves the spectrum unchanged.
    if (bad) DetectorArrayBadPixelSubd(u.spectrum, Pixels(u), bad);
}

void statistics(KvDACQUnitSettings& u) {
    dArrayStatsBasic(u.spectrum, Pixels(u), &u.spectrumStats);
    dMoments(u.spectrum, Pixels(u), &u.spectrumMoments);
}

void clampActiveLength(KvDACQUnitSettings& u) { u.activeLength = std::min(u.activeLength, ConfiguredPixels(u)); }

// Pixel numbers and spectrum of the last acquisition; 0, or -4 / -5 as a raw
// scan reports them.
int fetchStored(KvDACQUnitSettings& u) {
    // Uses the same codes rawScan reports, so callers can return them unchanged.
    if (!FitsRecord(u) || Quorrel().GetStoredPixelnumber(&u.rawData, u.pixelNumbers) != 0) return -4;
    if (Quorrel().GetStoredRawData(&u.rawData, u.spectrum) != 0) return -5;
    return 0;
}

// One raw scan; `acquire` is the acquisition export's call; closeBeforeRead
// closes the shutter through KvDACQShutter before the raw data are read.
template <typename Acquire>
int rawScan(int shutterMode, int delayMs, Acquire acquire, bool multi) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    // Mode 2 leaves the shutter alone and skips the delay. Any other mode goes through
    // KvDACQShutter, whose failure gives -2.
    if (shutterMode != 2) {
        if (KvDACQShutter(shutterMode) != 1) return -2;
        if (delayMs > 0) DelayMilliSeconds(static_cast<unsigned>(delayMs));
    }
    // The shutter is closed on failure, and the result of that close does not change the -3.
    if (acquire() != 0) {
        closeShutterQuietly();
        return -3;
    }
    if (!FitsRecord(u) || Quorrel().GetStoredPixelnumber(&u.rawData, u.pixelNumbers) != 0) {
        // In multi mode the shutter is closed through KvDACQShutter(0), whose result is ignored.
        if (multi) {
            KvDACQShutter(0);
        } else {
            closeShutterQuietly();
        }
        return -4;
    }
    // In multi mode the shutter closes right after the pixel numbers are read, before the raw
    // data.
    if (multi) KvDACQShutter(0);
    if (Quorrel().GetStoredRawData(&u.rawData, u.spectrum) != 0) return -5;
    // Only when this call drove the shutter and not in multi mode is it closed after the data are
    // read.
    if (shutterMode != 2 && !multi) closeShutterQuietly();
    // activeLength is clamped before statistics, which run over Pixels(u) values.
    clampActiveLength(u);
    statistics(u);
    return 1;
}

void demonstrationSpectrum(KvDACQUnitSettings& u) {
    const int n = Pixels(u);
    for (int i = 0; i < n; ++i) {
        const double r = win::rand();
        // A peak centred on n/2 that halves every 10 pixels, plus noise of 10*(r/32767-0.5). With
        // integrationTimeMs 10 and n 1024 it gives about 3200 at index 512 and 1600 at 522.
        const double v = u.integrationTimeMs * 320.0 / std::pow(2.0, 0.1 * std::abs(i - n / 2.0)) +
                         10.0 * (r / 32767.0 - 0.5);
        // Only an upper cap of 65000 is applied; no lower bound.
        u.spectrum[i] = std::min(65000.0, v);
    }
}

void extremes(const KvDACQUnitSettings& u, bool first, double* lo, double* hi) {
    const int n = Pixels(u);
    // On the first call lo and hi are seeded from pixel 0, and later calls only widen them. With
    // no pixels both start at 0.
    if (first) *lo = *hi = n > 0 ? u.spectrum[0] : 0.0;
    for (int i = 0; i < n; ++i) {
        *lo = std::min(*lo, u.spectrum[i]);
        *hi = std::max(*hi, u.spectrum[i]);
    }
}

// Only widths 2 through 10 apply a boxcar; other widths skip smoothing.
int boxcarApplies(int width) { return width >= 2 && width <= 10; }

// Dark-then-light mean through the given raw scan.
int completeScan34(int (*scan)(int, int, int), int darkPass, int scans, int delayMs, int broadbandWidth,
                   int bandlimitedPercent, int boxcarWidth, const int32_t* bad, double* darkMin, double* darkMax,
                   double* lightMin, double* lightMax) {
    // Null output pointers are pointed at local scratch so extremes can always write. All four are
    // zeroed before validation, so even a -1 return leaves them at 0.
    double scratch[4] = {};
    darkMin = darkMin ? darkMin : &scratch[0];
    darkMax = darkMax ? darkMax : &scratch[1];
    lightMin = lightMin ? lightMin : &scratch[2];
    lightMax = lightMax ? lightMax : &scratch[3];
    *darkMin = *darkMax = *lightMin = *lightMax = 0.0;
    // An out-of-range count returns before killFlag is cleared or the unit is touched.
    if (scans < 1 || scans > kMaxScans) return -1;
    State().killFlag = 0;
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -2;
    // In demo mode a synthetic spectrum replaces the whole sequence, and the extremes stay 0.
    if (State().demoMode) {
        demonstrationSpectrum(u);
        return 1;
    }
    // The library's dark-current correction is turned off for the whole sequence; the dark sum is
    // subtracted below instead.
    if (KvDACQDarkCurrentCorrectionMode(0) != 1) return -3;
    // The sums live in static storage and are zeroed on every call, so one call's data never reach
    // the next.
    static float darkSum[KVDACQ_MAX_PIXELS];
    static float lightSum[KVDACQ_MAX_PIXELS];
    std::fill(std::begin(darkSum), std::end(darkSum), 0.0f);
    std::fill(std::begin(lightSum), std::end(lightSum), 0.0f);
    int m = 0;
    if (darkPass) {
        // The dark pass closes the shutter once, and each scan(2, 0, 0) then leaves it closed.
        if (KvDACQShutter(0) != 1) return -5;
        if (delayMs > 0) DelayMilliSeconds(static_cast<unsigned>(delayMs));
        for (int s = 0; s < scans; ++s) {
            if (scan(2, 0, 0) != 1) return -6;
            substitute(u, bad);
            extremes(u, s == 0, darkMin, darkMax);
            for (int j = 0; j < Pixels(u); ++j) darkSum[j] += static_cast<float>(u.spectrum[j]);
            ++m;
            // The kill check comes after the scan is added, so m counts exactly the scans summed.
            if (State().killFlag) break;
        }
        const int n = Pixels(u);
        if (broadbandWidth) BroadbandNoiseFilter1d(darkSum, n, broadbandWidth);
        // The bandlimited filter is applied to the dark sum only. The light sum below gets the
        // broadband and boxcar filters but not this one.
        if (bandlimitedPercent) BandlimitedNoiseFilter1d(darkSum, n, bandlimitedPercent);
        if (boxcarApplies(boxcarWidth)) BoxcarAveraging(darkSum, n, boxcarWidth);
    }
    if (!driveShutter(1)) return -7;
    if (delayMs > 0) DelayMilliSeconds(static_cast<unsigned>(delayMs));
    int k = 0;
    // killFlag is not cleared between passes, so a kill during the dark pass stops the light pass
    // after its first scan. With 10 scans and a kill at dark scan 4, m is 4 and k is 1.
    for (int s = 0; s < scans; ++s) {
        if (scan(2, 0, 0) != 1) return -8;
        substitute(u, bad);
        extremes(u, s == 0, lightMin, lightMax);
        for (int j = 0; j < Pixels(u); ++j) lightSum[j] += static_cast<float>(u.spectrum[j]);
        ++k;
        if (State().killFlag) break;
    }
    if (!driveShutter(0)) return -9;
    const int n = Pixels(u);
    if (broadbandWidth) BroadbandNoiseFilter1d(lightSum, n, broadbandWidth);
    if (boxcarApplies(boxcarWidth)) BoxcarAveraging(lightSum, n, boxcarWidth);
    // Each sum by its own count: a kill during the dark pass leaves fewer light
    // scans than dark ones. Equal counts keep (light - dark) / k.
    for (int j = 0; j < n; ++j) {
        // m is 0 when there is no dark pass; darkSum is then all zeros and this branch reduces to
        // lightSum / k.
        if (m == 0 || m == k) {
            u.spectrum[j] = (lightSum[j] - darkSum[j]) / k;
        } else {
            u.spectrum[j] = lightSum[j] / k - darkSum[j] / m;
        }
    }
    return 1;
}

int averagedScan(int darkCorrection, int background, int scans, int delayMs, const int32_t* bad, int shutterMode,
                 bool pause) {
    State().killFlag = 0;
    // The count is clamped rather than rejected, e.g. 0 becomes 1 and 250 becomes 100.
    scans = std::clamp(scans, 1, kMaxScans);
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    if (KvDACQDarkCurrentCorrectionMode(darkCorrection) != 1) return -2;
    // The stored dark data are deleted only when the library's dark correction is turned on.
    if (darkCorrection) Quorrel().DeleteDarkcurrentData(&u.rawData);
    // Averages are set to 1 so that each KvDACQSpectralScan returns one raw scan, and averaging
    // happens in this function.
    if (KvDACQSetAverages(1) <= 0) return -3;
    // KvDACQBackgroundScan closes the shutter unless it is locked open, then takes a dark-current
    // acquisition.
    if (background && KvDACQBackgroundScan(0) != 1) return -4;
    static double sum[KVDACQ_MAX_PIXELS];
    std::fill(std::begin(sum), std::end(sum), 0.0);
    int summed = 0;
    for (int s = 0; s < scans; ++s) {
        // shutterMode 1 opens the shutter and closes it after each read; mode 2 leaves it as it
        // is.
        if (KvDACQSpectralScan(shutterMode, 0, delayMs) != 1) return -5;
        substitute(u, bad);
        for (int j = 0; j < Pixels(u); ++j) sum[j] += u.spectrum[j];
        ++summed;
        if (State().killFlag) break;
        // Sleeps 10 ms between scans only when the integration time is under 40 ms and another
        // scan follows, never after the last scan.
        if (pause && scans > 1 && s + 1 < scans && u.integrationTimeMs < 40.0) win::Sleep(10);
    }
    // summed is at least 1 here, because the first scan either fails and returns or is counted. A
    // kill gives the mean of the scans taken.
    for (int j = 0; j < Pixels(u); ++j) u.spectrum[j] = sum[j] / summed;
    return 1;
}

int selectedOnLine(const int32_t selected[KVDACQ_UNITS], int unit) {
    // A unit counts only when it is both selected and on line.
    return selected[unit] && State().units[unit].onLine;
}

}  // namespace

extern "C" {

int KvDACQSpectralScan(int shutterMode, int, int delayMs) {
    return rawScan(shutterMode, delayMs, [] { return Quorrel().GetSpectra(0); }, false);
}

int KvDACQSpectralScan2(int shutterMode, int, int delayMs) {
    return rawScan(shutterMode, delayMs, [] { return Quorrel().GetSpectraEx(0, 0); }, false);
}

// Checks on line and sets averages to 1 itself, so -1 and -2 here have the same values as
// rawScan's own -1 and -2.
int KvDACQMultiSpectralScan(int shutterMode, int, int delayMs, int) {
    if (!Active().onLine) return -1;
    if (KvDACQSetAverages(1) <= 0) return -2;
    return rawScan(shutterMode, delayMs, [] { return Quorrel().GetSpectra(0); }, true);
}

int KvDACQDarkCurrent(int, float* out, int* count) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    // `out` is zero-filled over KVDACQ_MAX_PIXELS before acquiring, so any failure leaves zeros.
    // `count` is set only when `out` is given.
    if (out) std::fill(out, out + KVDACQ_MAX_PIXELS, 0.0f);
    if (Quorrel().GetDarkCurrent(0) != 0) return -2;
    if (!FitsRecord(u) || Quorrel().GetStoredDarkcurrentData(&u.rawData, u.dark) != 0) return -3;
    const int n = ConfiguredPixels(u);
    if (out) {
        for (int i = 0; i < n; ++i) out[i] = static_cast<float>(u.dark[i]);
        if (count) *count = n;
    }
    // Returns the configured pixel count on success, not 1.
    return n;
}

int KvDACQBackgroundScan(int waitMs) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    if (u.shutterLockedOpen != 1) {
        if (Quorrel().IOSetDigOutput1(0, u.interfaceId) != 0) return -2;
        State().shutterPosition = 0;
    }
    if (waitMs > 0) win::Sleep(static_cast<uint32_t>(waitMs));
    const int result = Quorrel().GetDarkCurrent(u.interfaceId);
    // A library failure maps to -100 minus its code, e.g. 7 gives -107.
    return result == 0 ? 1 : -100 - result;
}

int KvDACQDarkCurrentCorrectionMode(int mode) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    return Quorrel().ParaSetDarkCurrentCorrectionMode(&u.rawData, mode) == 0 ? 1 : -2;
}

int KvDACQCompleteScan(int darkCorrection, int background, int scans, int delayMs, const int32_t* bad) {
    // Opens and closes the shutter for each scan, takes a background scan on request, and pauses
    // between short scans.
    return averagedScan(darkCorrection, background, scans, delayMs, bad, 1, true);
}

int KvDACQCompleteScan2(int darkCorrection, int scans, const int32_t* bad) {
    // Leaves the shutter alone, takes no background, and uses no delay or pause.
    return averagedScan(darkCorrection, 0, scans, 0, bad, 2, false);
}

int KvDACQCompleteScan3(int darkPass, int scans, int delayMs, int broadbandWidth, int bandlimitedPercent,
                        int boxcarWidth, const int32_t* bad, double* darkMin, double* darkMax, double* lightMin,
                        double* lightMax) {
    return completeScan34(KvDACQSpectralScan, darkPass, scans, delayMs, broadbandWidth, bandlimitedPercent,
                          boxcarWidth, bad, darkMin, darkMax, lightMin, lightMax);
}

int KvDACQCompleteScan4(int darkPass, int scans, int delayMs, int broadbandWidth, int bandlimitedPercent,
                        int boxcarWidth, const int32_t* bad, double* darkMin, double* darkMax, double* lightMin,
                        double* lightMax) {
    // Same sequence as KvDACQCompleteScan3, but each scan acquires through GetSpectraEx instead of
    // GetSpectra.
    return completeScan34(KvDACQSpectralScan2, darkPass, scans, delayMs, broadbandWidth, bandlimitedPercent,
                          boxcarWidth, bad, darkMin, darkMax, lightMin, lightMax);
}

int KvDACQCompleteScanDRE1(int mode, int darkOrder, int scans, int delayMs, const int32_t* bad) {
    static double sums[2][KVDACQ_MAX_PIXELS];
    // Row 0 collects closed-shutter (dark) scans and row 1 open-shutter (light) scans. Both rows
    // are zeroed before validation.
    std::memset(sums, 0, sizeof(sums));
    if (scans < 1 || scans > kMaxScans) return -1;
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -2;
    State().killFlag = 0;
    if (State().demoMode) {
        demonstrationSpectrum(u);
        return 1;
    }
    int corr;
    // Bit 0 of mode turns on the library's dark correction and clears its stored dark data.
    if (mode & 1) {
        corr = KvDACQDarkCurrentCorrectionMode(1);
        if (corr == 1) Quorrel().DeleteDarkcurrentData(&u.rawData);
    } else {
        corr = KvDACQDarkCurrentCorrectionMode(0);
    }
    // A failed correction-mode call returns -10, the same code a kill produces inside a pass.
    if (corr < 1) return -10;
    if (KvDACQSetAverages(1) < 1) return -11;
    // p is both the shutter level and the row of sums: 0 closed and dark, 1 open and light. A kill
    // returns -10 at once, so no spectrum is computed.
    const auto pass = [&](int p) {
        if (!driveShutter(p)) return -5;
        if (delayMs > 0) DelayMilliSeconds(static_cast<unsigned>(delayMs));
        for (int s = 0; s < scans; ++s) {
            if (KvDACQSpectralScan(2, 0, 0) != 1) return -6;
            substitute(u, bad);
            for (int i = 0; i < Pixels(u); ++i) sums[p][i] += u.spectrum[i];
            if (State().killFlag) return -10;
        }
        return 1;
    };
    // darkOrder > 0 runs dark then light, and < 0 runs light then dark. A darkOrder of 0 runs
    // light only, and the dark row stays zero.
    const int order[2] = {darkOrder > 0 ? 0 : 1, darkOrder > 0 ? 1 : (darkOrder < 0 ? 0 : -1)};
    for (int p : order) {
        if (p < 0) continue;
        const int r = pass(p);
        if (r != 1) return r;
    }
    if (KvDACQShutter(0) != 1) return -9;
    for (int i = 0; i < Pixels(u); ++i) {
        // Divides by scans rather than a count of scans taken, which is exact because a kill
        // aborts before this point.
        u.spectrum[i] = static_cast<float>((sums[1][i] - sums[0][i]) / scans);
    }
    return 1;
}

void KvDACQCompleteScanKill(void) { State().killFlag = 1; }

int KvDACQGetLastScanData(float* out) {
    const KvDACQUnitSettings& u = Active();
    // Returns the pixel count even when `out` is null.
    const int n = Pixels(u);
    for (int i = 0; out && i < n; ++i) out[i] = static_cast<float>(u.spectrum[i]);
    return n;
}

int KvDACQSimultaneousScans(const int32_t selected[KVDACQ_UNITS], const int32_t shutterModes[KVDACQ_UNITS],
                            int delayMs) {
    int count = 0;
    int only = -1;
    for (int k = 0; k < KVDACQ_UNITS; ++k) {
        if (selectedOnLine(selected, k)) {
            ++count;
            only = k;
        }
    }
    // -2 is returned both when no unit is selected on line and when a shutter cannot be set.
    if (count == 0) return -2;
    for (int k = 0; k < KVDACQ_UNITS; ++k) {
        if (selectedOnLine(selected, k) && shutterModes[k] != 2) {
            // Each selection changes the active unit. After success the last selected on-line unit
            // stays active.
            KvDACQSetActiveUnit(k);
            if (KvDACQShutter(shutterModes[k]) != 1) return -2;
        }
    }
    if (delayMs > 0) DelayMilliSeconds(static_cast<unsigned>(delayMs));
    const auto closeAll = [&] {
        for (int k = 0; k < KVDACQ_UNITS; ++k) {
            if (selectedOnLine(selected, k)) {
                KvDACQSetActiveUnit(k);
                closeShutterQuietly();
            }
        }
    };
    // With exactly one unit the acquisition uses that unit's interfaceId; with several it uses 0.
    const int32_t id = count == 1 ? State().units[only].interfaceId : 0;
    if (Quorrel().GetSpectra(id) != 0) {
        closeAll();
        return -3;
    }
    for (int k = 0; k < KVDACQ_UNITS; ++k) {
        if (!selectedOnLine(selected, k)) continue;
        KvDACQSetActiveUnit(k);
        KvDACQUnitSettings& u = Active();
        // Driven shutters are closed before data are read; mode 2 leaves them alone.
        if (shutterModes[k] != 2) closeShutterQuietly();
        int code = fetchStored(u);
        // Dark-current data are read for every unit as well, and a failure there gives -6.
        if (code == 0 && Quorrel().GetStoredDarkcurrentData(&u.rawData, u.dark) != 0) code = -6;
        if (code != 0) {
            const int last = k;
            closeAll();
            // closeAll leaves the last selected unit active, so the failing unit is made active
            // again.
            KvDACQSetActiveUnit(last);
            return code;
        }
        clampActiveLength(u);
        statistics(u);
    }
    return 1;
}

int KvDACQCompleteSimultaneousScan(const KvDACQSimultaneousScanParams* p, int* spectraTaken, double* elapsedS) {
    const double start = _GetSystemTime2();
    int taken = 0;
    double elapsed = 0.0;
    spectraTaken = spectraTaken ? spectraTaken : &taken;
    elapsedS = elapsedS ? elapsedS : &elapsed;
    *spectraTaken = 0;
    *elapsedS = 0.0;
    // Null output pointers go to locals, and both outputs are zeroed before p is checked.
    if (!p || p->scans < 1 || p->scans > kMaxScans) return -1;
    bool any = false;
    for (int k = 0; k < KVDACQ_UNITS; ++k) any |= selectedOnLine(p->selected, k) != 0;
    if (!any) return -2;
    State().killFlag = 0;
    for (int k = 0; k < KVDACQ_UNITS; ++k) {
        if (!selectedOnLine(p->selected, k)) continue;
        KvDACQSetActiveUnit(k);
        // For every selected unit the library's dark correction is turned off, its stored dark
        // data are deleted and averages are set to 1.
        if (KvDACQDarkCurrentCorrectionMode(0) != 1) return -3;
        Quorrel().DeleteDarkcurrentData(&Active().rawData);
        if (KvDACQSetAverages(1) <= 0) return -4;
    }
    bool anyDark = false;
    for (int k = 0; k < KVDACQ_UNITS; ++k) {
        if (!selectedOnLine(p->selected, k) || !p->darkPass[k]) continue;
        anyDark = true;
        KvDACQSetActiveUnit(k);
        if (!driveShutter(0)) return -5;
        // The delay runs once per dark unit, one after another.
        if (p->delayMs > 0) DelayMilliSeconds(static_cast<unsigned>(p->delayMs));
    }
    static float dark[KVDACQ_UNITS][KVDACQ_MAX_PIXELS];
    static float light[KVDACQ_UNITS][KVDACQ_MAX_PIXELS];
    std::memset(dark, 0, sizeof(dark));
    std::memset(light, 0, sizeof(light));
    int32_t modes[KVDACQ_UNITS];
    if (anyDark) {
        std::fill(std::begin(modes), std::end(modes), 0);
        for (int s = 0; s < p->scans; ++s) {
            // Modes of 0 make KvDACQSimultaneousScans close every selected unit's shutter. Units
            // without a dark pass still acquire, but their data are not summed.
            if (KvDACQSimultaneousScans(p->selected, modes, 0) != 1) return -6;
            for (int k = 0; k < KVDACQ_UNITS; ++k) {
                if (!selectedOnLine(p->selected, k) || !p->darkPass[k]) continue;
                KvDACQUnitSettings& u = State().units[k];
                DetectorArrayBadPixelSubd(u.spectrum, Pixels(u), p->badPixels[k]);
                for (int j = 0; j < Pixels(u); ++j) dark[k][j] += static_cast<float>(u.spectrum[j]);
            }
        }
        for (int k = 0; k < KVDACQ_UNITS; ++k) {
            if (selectedOnLine(p->selected, k) && p->darkPass[k] && boxcarApplies(p->boxcarWidth[k])) {
                BoxcarAveraging(dark[k], Pixels(State().units[k]), p->boxcarWidth[k]);
            }
        }
    }
    std::fill(std::begin(modes), std::end(modes), 1);
    for (int s = 0; s < p->scans; ++s) {
        // Modes of 1 reopen the shutters for every scan, with the delay each time, and each scan
        // closes them again after reading.
        if (KvDACQSimultaneousScans(p->selected, modes, p->delayMs) != 1) return -7;
        for (int k = 0; k < KVDACQ_UNITS; ++k) {
            if (!selectedOnLine(p->selected, k)) continue;
            KvDACQUnitSettings& u = State().units[k];
            DetectorArrayBadPixelSubd(u.spectrum, Pixels(u), p->badPixels[k]);
            for (int j = 0; j < Pixels(u); ++j) light[k][j] += static_cast<float>(u.spectrum[j]);
            *spectraTaken += 1;
        }
    }
    for (int k = 0; k < KVDACQ_UNITS; ++k) {
        if (!selectedOnLine(p->selected, k)) continue;
        KvDACQSetActiveUnit(k);
        closeShutterQuietly();
    }
    for (int k = 0; k < KVDACQ_UNITS; ++k) {
        if (!selectedOnLine(p->selected, k)) continue;
        KvDACQUnitSettings& u = State().units[k];
        if (boxcarApplies(p->boxcarWidth[k])) BoxcarAveraging(light[k], Pixels(u), p->boxcarWidth[k]);
        // Units without a dark pass subtract a zero row, which gives the light mean.
        for (int j = 0; j < Pixels(u); ++j) u.spectrum[j] = (light[k][j] - dark[k][j]) / p->scans;
    }
    *elapsedS = _GetSystemTime2() - start;
    return 1;
}

int KvDACQMultipleUnitScan(double* elapsedS) {
    const double start = _GetSystemTime2();
    // The results of the acquisition and of each read are ignored, and the function always returns
    // 1.
    Quorrel().GetSpectra(0);
    for (auto& u : State().units) {
        if (u.onLine && FitsRecord(u)) Quorrel().GetStoredRawData(&u.rawData, u.spectrum);
    }
    if (elapsedS) *elapsedS = _GetSystemTime2() - start;
    return 1;
}

}  // extern "C"
