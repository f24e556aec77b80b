// Settings derived from trial scans of the active unit: the automatic
// integration time (four variants), the saturation (linearity) check and the
// learning of a dark background.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kvmath/array_math.h"
#include "kvmath/detector.h"
#include "kvmath/polyfit.h"
#include "learning.h"
#include "platform/win/app_data.h"
#include "platform/win/locale.h"
#include "quorrel_entries.h"
#include "sensor_state.h"

using namespace sensor;

namespace {

constexpr float kLowestTrialMs = 30.0f;
constexpr float kHighestTrialMs = 500.0f;
constexpr unsigned kSettlePauseMs = 10;
constexpr unsigned kDarkPauseMs = 50;

bool trialOutOfRange(float trialMs) { return !(trialMs >= kLowestTrialMs && trialMs <= kHighestTrialMs); }

// The trial scans run with the hardware averages at 1. Once they were changed
// the caller's value goes back on every return, failures included: otherwise
// every later scan of the operator would silently average one scan.
class AveragesKeeper {
public:
    AveragesKeeper() : saved_(Active().averages) {}
    ~AveragesKeeper() {
        if (changed_) KvDACQSetAverages(saved_);
    }
    AveragesKeeper(const AveragesKeeper&) = delete;
    AveragesKeeper& operator=(const AveragesKeeper&) = delete;

    bool SetToOne() {
        changed_ = true;
        return KvDACQSetAverages(1) >= 1;
    }
    bool Restore() {
        changed_ = false;
        return KvDACQSetAverages(saved_) >= 1;
    }

private:
    int saved_;
    bool changed_ = false;
};

// Listed pixels are cleared rather than interpolated; a null list lists none.
void zeroBadPixels(double* values, int n, const int32_t* bad) {
    if (!bad) return;
    for (int k = 0; k < KV_BAD_PIXELS; ++k) {
        if (bad[k] >= 0 && bad[k] < n) values[bad[k]] = 0.0;
    }
}

// The pixels the statistics of variants 3 and 4 cover. An end or a start not
// below n is moved into the array; a negative start counts as 0, and a start
// past the end takes the whole array, the same as a window wider than it.
// Variant 3 leaves out the end pixel, variant 4 takes it.
struct Window {
    int start;
    int count;
};

Window pixelWindow(int n, int startPixel, int endPixel, bool inclusive) {
    int end = endPixel >= n ? n - 1 : endPixel;
    int start = startPixel >= n ? 0 : std::max(0, startPixel);
    if (start > end) {
        start = 0;
        end = n - 1;
    }
    if (end - start + (inclusive ? 1 : 0) < 1) {  // variant 3 with start == end
        start = 0;
        end = n - 1;
    }
    return {start, std::max(0, end - start + (inclusive ? 1 : 0))};
}

// The statistics over a window; an empty window leaves them zero, so no time
// is ever computed from the previous scan's numbers.
void windowStatistics(const double* values, Window w, ArrayStats* stats, SpectralMoments* moments) {
    *stats = ArrayStats{};
    *moments = SpectralMoments{};
    dArrayStatsBasic(values + w.start, w.count, stats);
    dMoments(values + w.start, w.count, moments);
}

void wholeArrayStatistics(KvDACQUnitSettings& u) {
    u.spectrumStats = ArrayStats{};
    dArrayStatsBasic(u.spectrum, Pixels(u), &u.spectrumStats);
}

float* orScratch(float* p) {
    static float scratch;
    return p ? p : &scratch;
}

// Sum and sum of squares of the dark scans of one integration time.
class DarkAccumulator {
public:
    explicit DarkAccumulator(int n) : sum_(n, 0.0), squares_(n, 0.0) {}
    void Add(const double* scan) {
        for (size_t j = 0; j < sum_.size(); ++j) {
            sum_[j] += scan[j];
            squares_[j] += scan[j] * scan[j];
        }
    }
    void Clear() {
        std::fill(sum_.begin(), sum_.end(), 0.0);
        std::fill(squares_.begin(), squares_.end(), 0.0);
    }
    // Mean and sample standard deviation over `scans` (at least 1) scans. A
    // variance that rounding takes just below 0 counts as 0, never as NaN.
    double Mean(size_t j, int scans) const { return sum_[j] / scans; }
    double Sigma(size_t j, int scans) const {
        if (scans < 2) return 0.0;
        const double variance = (squares_[j] - sum_[j] * sum_[j] / scans) / (scans - 1);
        return std::sqrt(std::max(0.0, variance));
    }

private:
    std::vector<double> sum_;
    std::vector<double> squares_;
};

// One dark scan of the learning runs: shutter closed after the settling pause.
int darkScan(const int32_t* bad) {
    DelayMilliSeconds(kDarkPauseMs);
    const int result = KvDACQSpectralScan(0, 0, 0);
    if (result == 1 && bad) DetectorArrayBadPixelSubd(Active().spectrum, Pixels(Active()), bad);
    return result;
}

// KvDACQLearnBackground's module buffers, released by KvDACQLearnCleanup.
struct LearnBuffers {
    double* mean = nullptr;
    double* sigma = nullptr;
    float* times = nullptr;
    int count = 0;
};

LearnBuffers g_learn;

// A dump file in the station's scratch folder, created empty; never opened
// through a link planted at its path. NULL when it cannot be opened.
FILE* createDump(const char* name) {
    std::string folder;
    if (!win::GetStationFolder(win::StationFolder::Temp, true, &folder)) return nullptr;
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
}

// One line of "%f," values ended CR LF.
void dumpLine(FILE* file, const double* values, int n) {
    if (!file) return;
    for (int j = 0; j < n; ++j) std::fprintf(file, "%f,", values[j]);
    std::fputs("\r\n", file);
}

class DumpFiles {
public:
    DumpFiles() : dump_(createDump("DumpOutPut.csv")), raw_(createDump("RawOutPut.csv")) {}
    ~DumpFiles() {
        if (dump_) std::fclose(dump_);
        if (raw_) std::fclose(raw_);
    }
    DumpFiles(const DumpFiles&) = delete;
    DumpFiles& operator=(const DumpFiles&) = delete;

    void Raw(const double* values, int n) { dumpLine(raw_, values, n); }
    void Statistics(float timeMs, const double* mean, const double* sigma, int n) {
        if (!dump_) return;
        std::fprintf(dump_, "%d\r\n", static_cast<int>(timeMs));
        dumpLine(dump_, mean, n);
        dumpLine(dump_, sigma, n);
    }

private:
    win::NumericLocaleGuard numbers_;
    FILE* dump_;
    FILE* raw_;
};

}  // namespace

namespace sensor {

bool LearnBuffersHeld() { return g_learn.mean || g_learn.sigma || g_learn.times || g_learn.count != 0; }

}  // namespace sensor

extern "C" {

int KvDACQAutoIntegrationTime(float* resultMs, int delayMs) {
    resultMs = orScratch(resultMs);
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    AveragesKeeper averages;
    if (!averages.SetToOne()) return -2;
    constexpr float kTrialMs = 30.0f;
    if (KvDACQSetIntegrationTime(kTrialMs) == 0.0f) return -3;
    if (KvDACQBackgroundScan(0) != 1) return -4;
    DelayMilliSeconds(kSettlePauseMs);
    if (KvDACQSpectralScan(1, 0, delayMs) != 1) return -5;
    const float p = u.spectrumStats.maximum;
    double t = u.maxIntegrationTimeMs;
    if (p > 0.0f) {
        t = std::clamp(u.maxIntensity * 30 * 0.85 / p, u.minIntegrationTimeMs, u.maxIntegrationTimeMs);
    }
    *resultMs = static_cast<float>(t);
    if (!averages.Restore()) return -6;
    if (KvDACQSetIntegrationTime(static_cast<float>(t)) == 0.0f) return -7;
    return 1;
}

int KvDACQAutoIntegrationTime2(float trialMs, float* resultMs, int delayMs, const int32_t* bad) {
    resultMs = orScratch(resultMs);
    if (trialOutOfRange(trialMs)) return -2;
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    KvDACQGetHardwareSettings(0);
    AveragesKeeper averages;
    if (!averages.SetToOne()) return -3;
    if (KvDACQSetIntegrationTime(trialMs) == 0.0f) return -4;
    if (KvDACQBackgroundScan(0) != 1) return -5;
    DelayMilliSeconds(kSettlePauseMs);
    if (KvDACQSpectralScan(1, 0, delayMs) != 1) return -6;
    zeroBadPixels(u.spectrum, Pixels(u), bad);
    wholeArrayStatistics(u);
    const float p = u.spectrumStats.maximum;
    double t = u.maxIntegrationTimeMs;
    if (p > 0.0f) t = std::max(u.minIntegrationTimeMs, u.maxIntensity * trialMs * 0.85 / p);
    *resultMs = static_cast<float>(t);
    if (!averages.Restore()) return -7;
    return 1;
}

int KvDACQAutoIntegrationTime3(float trialMs, int targetCounts, int darkCorrection, int delayMs, int startPixel,
                               int endPixel, const int32_t* bad, float* resultMs) {
    resultMs = orScratch(resultMs);
    KvDACQUnitSettings& u = Active();
    const int n = Pixels(u);
    const Window window = pixelWindow(n, startPixel, endPixel, false);
    if (trialOutOfRange(trialMs)) return -2;
    if (!u.onLine) return -1;
    AveragesKeeper averages;
    if (!averages.SetToOne()) return -3;
    if (KvDACQSetIntegrationTime(trialMs) == 0.0f) return -4;
    if (KvDACQDarkCurrentCorrectionMode(darkCorrection) != 1) return -5;
    Quorrel().DeleteDarkcurrentData(&u.rawData);
    if (darkCorrection == 1 && KvDACQBackgroundScan(0) != 1) return -6;
    DelayMilliSeconds(kSettlePauseMs);
    if (KvDACQSpectralScan(1, 0, delayMs) != 1) return -7;
    if (u.onLine && Quorrel().GetDarkCurrent(0) == 0 && FitsRecord(u)) {
        Quorrel().GetStoredDarkcurrentData(&u.rawData, u.dark);
    }
    zeroBadPixels(u.spectrum, n, bad);
    zeroBadPixels(u.dark, n, bad);
    windowStatistics(u.spectrum, window, &u.spectrumStats, &u.spectrumMoments);
    windowStatistics(u.dark, window, &u.darkStats, &u.darkMoments);
    const float p = u.spectrumStats.maximum;
    double t = u.maxIntegrationTimeMs;
    if (p > 0.0f) {
        t = std::max(u.minIntegrationTimeMs, (targetCounts - u.darkStats.maximum) * trialMs * 0.9 / p);
    }
    *resultMs = static_cast<float>(t);
    if (!averages.Restore()) return -8;
    return 1;
}

int KvDACQAutoIntegrationTime4(float trialMs, int targetCounts, int darkPass, int delayMs, int startPixel,
                               int endPixel, const int32_t* bad, float* resultMs) {
    resultMs = orScratch(resultMs);
    KvDACQUnitSettings& u = Active();
    const Window window = pixelWindow(Pixels(u), startPixel, endPixel, true);
    if (trialOutOfRange(trialMs)) return -2;
    if (!u.onLine) return -1;
    AveragesKeeper averages;
    if (!averages.SetToOne()) return -3;
    if (KvDACQSetIntegrationTime(trialMs) == 0.0f) return -4;
    DelayMilliSeconds(kSettlePauseMs);
    DelayMilliSeconds(300);
    if (KvDACQCompleteScan3(darkPass, 1, delayMs, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr) != 1) {
        return -5;
    }
    zeroBadPixels(u.spectrum, Pixels(u), bad);
    zeroBadPixels(u.dark, Pixels(u), bad);
    windowStatistics(u.spectrum, window, &u.spectrumStats, &u.spectrumMoments);
    const float p = u.spectrumStats.maximum;
    double t = u.maxIntegrationTimeMs;
    if (p > 0.0f) t = std::max(u.minIntegrationTimeMs, static_cast<double>(targetCounts * trialMs / p));
    *resultMs = static_cast<float>(t);
    if (!averages.Restore()) return -6;
    return 1;
}

int KvDACQSaturationCheck(int steps, int delayMs, const int32_t* bad, int* outPeak, int* outTimeMs, int* stepsDone,
                          float* times, float* peaks) {
    int scratch[3] = {};
    outPeak = outPeak ? outPeak : &scratch[0];
    outTimeMs = outTimeMs ? outTimeMs : &scratch[1];
    stepsDone = stepsDone ? stepsDone : &scratch[2];
    *stepsDone = 0;
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    if (steps < 5 || steps > 65) return -2;
    if (KvDACQDarkCurrentCorrectionMode(0) != 1) return -3;
    // The check leaves the averages at 1 and the last time on the unit.
    if (KvDACQSetAverages(1) < 1) return -4;
    for (int k = 0; k < steps; ++k) {
        times[k] = 1000.0f * static_cast<float>(k + 1);
        if (KvDACQSetIntegrationTime(times[k]) == 0.0f) return -5;
        if (KvDACQSpectralScan(1, 0, delayMs) != 1) return -6;
        zeroBadPixels(u.spectrum, Pixels(u), bad);
        wholeArrayStatistics(u);
        peaks[k] = u.spectrumStats.maximum;
        if (k >= 5) {
            float a = 0.0f, b = 0.0f;
            fitLinear(times, peaks, 4, &a, &b);
            const float line = a + b * times[k];
            if (peaks[k] > 1.05 * line || peaks[k] < 0.95 * line) {
                *outPeak = static_cast<int>(peaks[k]);
                *outTimeMs = static_cast<int>(times[k]);
                return 1;
            }
        }
        *stepsDone = k + 1;
    }
    return 0;
}

int KvDACQLearnSingleBackground(KvDACQBackgroundRecord* rec, const int32_t* bad) {
    rec->learned = 0;
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    std::fill(std::begin(rec->mean), std::end(rec->mean), 0.0);
    std::fill(std::begin(rec->sigma), std::end(rec->sigma), 0.0);
    if (KvDACQSetIntegrationTime(rec->integrationTimeMs) == 0.0f) return -3;
    const int n = Pixels(u);
    DarkAccumulator sums(n);
    const int scans = rec->scans;
    // Every scan must succeed: a failed one would leave its stale spectrum in
    // the sums of a background reported as learned.
    if (scans < 1) return -4;
    for (int s = 0; s < scans; ++s) {
        if (darkScan(bad) != 1) return -4;
        sums.Add(u.spectrum);
    }
    for (int j = 0; j < n; ++j) {
        rec->mean[j] = scans == 1 ? sums.Mean(j, 1) : static_cast<float>(sums.Mean(j, scans));
        rec->sigma[j] = sums.Sigma(j, scans);
    }
    rec->learned = 1;
    return 1;
}

int KvDACQLearnBackground(const float* timesMs, int count, int scans) {
    KvDACQLearnCleanup();
    // A list too long to copy is refused as no time could be set, rather
    // than letting the allocation's exception leave the library.
    const int wanted = timesMs ? std::max(0, count) : 0;
    g_learn.times = new (std::nothrow) float[static_cast<size_t>(wanted) + 1];
    if (!g_learn.times) return -2;
    g_learn.count = wanted;
    std::copy(timesMs, timesMs + g_learn.count, g_learn.times);
    DumpFiles dumps;
    // The buffers go with every return from here on.
    struct Release {
        ~Release() { KvDACQLearnCleanup(); }
    } release;
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    const int n = Pixels(u);
    g_learn.mean = new double[static_cast<size_t>(n) + 1];
    g_learn.sigma = new double[static_cast<size_t>(n) + 1];
    DarkAccumulator sums(n);
    for (int k = 0; k < g_learn.count; ++k) {
        std::fill(g_learn.mean, g_learn.mean + n, 0.0);
        std::fill(g_learn.sigma, g_learn.sigma + n, 0.0);
        sums.Clear();
        if (KvDACQSetIntegrationTime(g_learn.times[k]) == 0.0f) return -2;
        if (scans < 1) return -3;
        for (int s = 0; s < scans; ++s) {
            if (darkScan(nullptr) != 1) return -3;
            sums.Add(u.spectrum);
            dumps.Raw(u.spectrum, n);
        }
        for (int j = 0; j < n; ++j) {
            g_learn.mean[j] = sums.Mean(j, scans);
            g_learn.sigma[j] = sums.Sigma(j, scans);
        }
        dumps.Statistics(g_learn.times[k], g_learn.mean, g_learn.sigma, n);
    }
    return 1;
}

void KvDACQLearnCleanup(void) {
    delete[] g_learn.mean;
    delete[] g_learn.sigma;
    delete[] g_learn.times;
    g_learn = LearnBuffers{};
}

}  // extern "C"
