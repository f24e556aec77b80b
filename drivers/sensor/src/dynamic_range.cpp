// Dynamic-range-extension scans: dark-subtracted steps of rising integration
// time collected into KvMath's DREScanRecord and merged by DREprocess, or, when
// no usable series was found, repeated scans at one time and their per-pixel
// median. Each step is written as a spectral file beside a time-stamped log.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dynamic_range.h"
#include "kvmath/detector.h"
#include "kvmath/dre_merge.h"
#include "kvmath/dre_settings.h"
#include "kvmath/spectral_files.h"
#include "platform/win/locale.h"
#include "platform/win/time.h"
#include "sensor_state.h"

using namespace sensor;

namespace {

constexpr int kLibraryVersion = 107;
constexpr float kLongestTimeMs = 520000.0f;
constexpr int kLastSlot = DRE_SLOTS - 1;  // collected steps use slots 1..15
constexpr double kTooLongFirstStep = 50000.0;
constexpr double kGoodStep = 20000.0;
constexpr double kSmallCounts = 1000.0;
constexpr int kFewSmallPixels = 50;
constexpr int kMostMedianScans = 15;
constexpr size_t kPrefixChars = 260;  // with its terminator
constexpr size_t kLogTextChars = 4096;

// Run flags: no step files but the final one; start at an eighth of the time.
constexpr int kNoStepFiles = 1;
constexpr int kStartAtEighth = 2;

// A setting read as a real and truncated; a value beyond int's range is held
// at its end, a value that is not a number reads as 0.
int truncated(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(v), lo, hi));
}

struct Settings {
    int maxseconds, naverage, bgsubtract, shutterms, control, itsync, minscans;
};

Settings readSettings() {
    const auto get = [](const char* query) { return truncated(DREcontrol(1, query, 0)); };
    return {get("DREC.maxseconds=1200"), get("DREC.naverage=4"), get("DREC.bgsubtract=1"), get("DREC.shutterms=50"),
            get("DREC.control=0"),       get("DREC.itsync=0"),   get("DREC.minscans=3")};
}

struct LogState {
    std::string prefix;      // log prefix: folder, "DRELOG/" and the file-name stem
    std::string stepPrefix;  // the same for the step files, cleared after the final one
    int enabled = 0;
    FILE* file = nullptr;  // once opened, kept for the process
    int runFlags = 0;
};

LogState g_log;
float g_firstGoodScanMs = 0.0f;

// The step files' wavelength axis and the polynomial it was made from: made
// again whenever the unit's polynomial changes, so a new wavelength
// calibration reaches the next step file.
struct Axis {
    bool made = false;
    double c[5] = {};
    float wavelength[KVDACQ_MAX_PIXELS] = {};
};

Axis g_axis;
SpectralFile g_stepFile;

void refreshAxis(const double (&c)[5]) {
    if (g_axis.made && std::equal(std::begin(c), std::end(c), std::begin(g_axis.c))) return;
    g_axis.made = true;
    std::copy(std::begin(c), std::end(c), std::begin(g_axis.c));
    std::fill(std::begin(g_axis.wavelength), std::end(g_axis.wavelength), 0.0f);
    if (c[0] == 0.0 || c[1] == 0.0) return;
    const int order = c[4] != 0.0 ? 4 : c[3] != 0.0 ? 3 : c[2] != 0.0 ? 2 : 1;
    for (int i = 0; i < KVDACQ_MAX_PIXELS; ++i) {
        g_axis.wavelength[i] = static_cast<float>(WavelengthForPixelFromPolyCal(c, order, i));
    }
}

// One log line "yyyymmdd:hhmmss:mmm:text" ended CR LF; the text is formatted
// from this module's own formats, any caller text going in as an argument.
__attribute__((format(printf, 1, 2))) void dreLog(const char* format, ...) {
    char text[kLogTextChars + 1];
    {
        win::NumericLocaleGuard numbers;
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    if (!g_log.enabled) return;
    if (!g_log.file) {
        g_log.file = std::fopen((g_log.prefix + "log.txt").c_str(), "wbe");
        if (!g_log.file) return;
    }
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    std::fprintf(g_log.file, "%.2d%.2d%.2d:%.2d%.2d%.2d:%.3d:%s\r\n", now.wYear, now.wMonth, now.wDay, now.wHour,
                 now.wMinute, now.wSecond, now.wMilliseconds, text);
    if (std::strcmp(text, "COMMIT") == 0) std::fflush(g_log.file);
}

int pixelCount(const DREScanRecord* rec) { return std::clamp(rec->pixelCount, 0, DRE_STEP_VALUES); }
int lastStep(const DREScanRecord* rec) { return std::clamp(rec->stepCount, 0, kLastSlot); }

void writeStepFileNow(DREScanRecord* rec, int n, float value, const char* label) {
    if ((g_log.runFlags & kNoStepFiles) && n != 0) return;
    if (!g_log.enabled) return;
    const std::string& prefix = g_log.stepPrefix.empty() ? g_log.prefix : g_log.stepPrefix;
    const std::string name = prefix + "DRE" + std::to_string(n) + ".csv";
    const DREStep& step = rec->step[n];
    dreLog("DREcoll %s itms=%f max=%f min=%f", name.c_str(), step.integrationTimeMs, step.maxCounts, step.minCounts);
    KvDACQUnitSettings& unit = State().units[0];
    if (unit.onLine) KvDACQGetInternalSettings(0, nullptr);
    refreshAxis(unit.sensorParams.wavelengthCoefficients.c);

    win::NumericLocaleGuard numbers;
    SpectralFile& file = g_stepFile;
    std::memset(&file, 0, sizeof file);
    const int points = pixelCount(rec);
    std::snprintf(file.unitName, sizeof file.unitName, "counts");
    std::snprintf(file.header, sizeof file.header, "DRE spectral scan component:%f:%s", value, label);
    std::snprintf(file.info[0], sizeof file.info[0], "%f[Integration Time ms]", unit.integrationTimeMs);
    std::snprintf(file.info[1], sizeof file.info[1], "%d[Averages]", unit.averages);
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    std::snprintf(file.info[2], sizeof file.info[2], "%.4d/%.2d/%.2d %.2d:%.2d:%.2d[Timestamp]", now.wYear,
                  now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    file.infoCount = 3;
    file.pointCount = static_cast<float>(points);
    for (int i = 0; i < points; ++i) {
        file.wavelength[i] = g_axis.wavelength[i];
        file.value[i] = static_cast<float>(step.spectrum[i]);
    }
    if (points > 0) {
        file.startWavelength = file.wavelength[0];
        file.endWavelength = file.wavelength[points - 1];
    }
    WriteSpectralFile2(name.c_str(), &file);
}

// Step file n of the record with its value and label; the final one (n 0)
// clears the run flags and, after it, the step files' prefix.
void writeStepFile(DREScanRecord* rec, int n, float value, const char* label) {
    if (n == 0) g_log.runFlags = 0;
    writeStepFileNow(rec, n, value, label);
    if (n == 0) g_log.stepPrefix.clear();
}

// The log prefix of a path: its folder, "DRELOG/" and its file name without
// the extension. "\" separates folders as "/" does. False when the prefix does
// not fit its 260 characters.
bool logPrefix(std::string path, std::string* out) {
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    *out = folder + "DRELOG/" + name;
    return out->size() < kPrefixChars;
}

// Whether a file can be created in the prefix's folder: a new file of a unique
// name is made and removed, so no file of the operator's is touched.
bool folderWritable(const std::string& prefix) {
    std::string probe = prefix.substr(0, prefix.rfind('/') + 1) + ".drelog-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Step s from unit 0's record as the last scan left it: averages, time, the
// spectrum over the record's pixel count and its extremes. The count of
// pixels below 1000 counts is returned.
int takeStep(DREScanRecord* rec, int s, int averages, float timeMs) {
    KvDACQGetInternalSettings(0, nullptr);
    const KvDACQUnitSettings& unit = State().units[0];
    DREStep& step = rec->step[s];
    step.averages = averages;
    step.integrationTimeMs = timeMs;
    const int n = pixelCount(rec);
    std::copy(unit.spectrum, unit.spectrum + n, step.spectrum);
    step.maxCounts = n > 0 ? *std::max_element(step.spectrum, step.spectrum + n) : 0.0;
    step.minCounts = n > 0 ? *std::min_element(step.spectrum, step.spectrum + n) : 0.0;
    return static_cast<int>(std::count_if(step.spectrum, step.spectrum + n, [](double v) { return v < kSmallCounts; }));
}

}  // namespace

namespace sensor {

void ResetDynamicRange() {
    if (g_log.file) std::fclose(g_log.file);
    g_log = LogState{};
    g_firstGoodScanMs = 0.0f;
    g_axis = Axis{};
}

float FirstGoodScanTimeMs() { return g_firstGoodScanMs; }

}  // namespace sensor

extern "C" {

int KvDACQDynamicRangeExtensionScanFileLog(int mode, const char* path) {
    std::string working = "Latest";
    if (mode == -1) {
        if (!g_log.prefix.empty()) return 1;
        g_log.runFlags = ~0;
    }
    if (path) working = path;
    std::string prefix;
    if (!logPrefix(working, &prefix)) return -1;
    if (prefix == g_log.prefix) return 1;
    g_log.prefix = prefix;
    g_log.enabled = 0;
    if (!folderWritable(prefix)) return -2;
    g_log.enabled = 1;
    g_log.stepPrefix = prefix;
    return 1;
}

int KvDACQDRECollect(int, DREScanRecord* rec, float minTimeMs, float maxTimeMs, const int32_t* bad) {
    const Settings cfg = readSettings();
    const double budgetMs = cfg.maxseconds * 1000.0;
    dreLog("DREc navg=%d bgs=%d sdms=%d drectl=%d itsync=%d drecmaxms=%d minscans=%d", cfg.naverage, cfg.bgsubtract,
           cfg.shutterms, cfg.control, cfg.itsync, truncated(budgetMs), cfg.minscans);
    if (!rec) return -1;
    rec->pixelCount = Pixels(Active());
    rec->status = 0;
    rec->control = cfg.control;
    g_firstGoodScanMs = 0.0f;
    const auto end = [rec](int code) { return rec->status = code; };

    float t = 0.0f, longest = 0.0f, shortest = 0.0f;
    if (KvDACQGetIntegrationTime(&t, &longest, &shortest) != 1) return -2;
    const float lo = std::max(shortest, minTimeMs);
    float hi = std::min(kLongestTimeMs, maxTimeMs);
    if (g_log.runFlags & kStartAtEighth) t /= 8.0f;
    int navg = cfg.naverage;
    const auto finish = [&](int s) {
        KvDACQSetIntegrationTime(g_firstGoodScanMs);
        rec->step[0].integrationTimeMs = g_firstGoodScanMs;
        rec->stepCount = s;
        return end(1);
    };

    for (int m = 0;;) {
        if (t > hi) return end(-4);
        if (lo > t) return end(-3);
        if (cfg.itsync > 0 && lo > 0.0f) t = std::max(1.0f, std::trunc(t / lo + 0.001f)) * lo;
        if (m == kLastSlot) return end(-6);
        const int s = m + 1;
        if (m > 0) {
            t *= 2.0f;
            if (g_firstGoodScanMs > 0.0f) t *= 2.0f;
            if (1.5f * t > hi) t = hi;
        }
        const float set = KvDACQSetIntegrationTime(t);
        if (set == 0.0f) return end(-5);
        t = set;
        DelayMilliSeconds(1);
        const int r = KvDACQCompleteScanDRE1(cfg.control, cfg.bgsubtract, navg, cfg.shutterms, bad);
        DelayMilliSeconds(1);
        if (r != 1) return end(-100 - r);
        const int nsmall = takeStep(rec, s, navg, t);
        const DREStep& step = rec->step[s];
        dreLog("DREC%d DREitms=%f max=%f min=%f gFirstGoodScanITms=%f nsmall=%d", s, t, step.maxCounts,
               step.minCounts, g_firstGoodScanMs, nsmall);
        // A first step above 50000 counts started too long: step 1 again at half the time.
        const bool restart = s == 1 && step.maxCounts > kTooLongFirstStep;
        if (restart) {
            m = 0;
            t /= 2.0f;
        } else {
            if (s > 1 && nsmall < kFewSmallPixels && g_firstGoodScanMs > 0.0f) return finish(s);
            writeStepFile(rec, s, g_firstGoodScanMs, "DRE");
            if (g_firstGoodScanMs <= 0.0f && step.maxCounts >= kGoodStep) {
                g_firstGoodScanMs = t;
                if (!(cfg.control & 2)) {
                    // How many further steps, each four times longer with half
                    // the averages, the time budget still allows.
                    double budget = budgetMs - 2.0 * navg * t;
                    double g = t;
                    int f = navg, j = 0;
                    while (budget >= 0.0) {
                        g *= 4.0;
                        ++j;
                        if (f > 1) f /= 2;
                        budget -= 2.0 * f * g;
                    }
                    dreLog("DREcs drecmaxms=%d navg=%d gFirstGoodScanITms=%f testitms=%f testnscans=%d",
                           truncated(budgetMs), navg, g_firstGoodScanMs, g / 4.0, j);
                    if (j < cfg.minscans) return end(-101);
                    hi = std::min(hi, static_cast<float>(g / 4.0));
                }
            }
            if (g_firstGoodScanMs > 0.0f) navg = std::max(1, navg / 2);
        }
        if (t >= hi) {
            if (g_firstGoodScanMs > 0.0f) return finish(s);
            rec->stepCount = 0;
            return end(1);
        }
        if (!restart) m = s;
    }
}

int KvDACQMedianCollect(int, DREScanRecord* rec, float, float timeMs, const int32_t* bad) {
    if (!rec) return -1;
    const Settings cfg = readSettings();
    const int64_t ms = static_cast<int64_t>(cfg.maxseconds) * 1000;
    // In double and held to 0..15 before it becomes an int: a time of 0 gives
    // an infinite quotient, which counts as the most scans.
    const double quotient = (static_cast<double>(ms) + 10.0) / (2.0 * timeMs);
    int n = kMostMedianScans;
    if (std::isfinite(quotient) && quotient <= kMostMedianScans) n = quotient > 0.0 ? static_cast<int>(quotient) : 0;
    dreLog("DREmc mms=%d nscans=%d", truncated(static_cast<double>(ms)), n);
    if (n <= 4) {
        n = 5;
        timeMs = static_cast<float>(ms / 10);
    }
    rec->pixelCount = Pixels(Active());
    rec->status = 0;
    rec->control = cfg.control;
    KvDACQSetIntegrationTime(timeMs);
    DelayMilliSeconds(1);
    for (int s = 1; s <= n; ++s) {
        const int r = KvDACQCompleteScanDRE1(cfg.control, cfg.bgsubtract, 1, cfg.shutterms, bad);
        if (r != 1) return rec->status = -100 - r;
        DelayMilliSeconds(1);
        takeStep(rec, s, 1, timeMs);
        writeStepFile(rec, s, timeMs, "median");
    }
    rec->step[0].integrationTimeMs = timeMs;
    rec->stepCount = n;
    return rec->status = 2;
}

int KvDACQMedianProcess(int, DREScanRecord* rec) {
    if (!rec) return -1;
    const int steps = lastStep(rec);
    std::vector<double> values(static_cast<size_t>(steps));
    for (int j = 0; j < pixelCount(rec); ++j) {
        for (int k = 0; k < steps; ++k) values[k] = rec->step[k + 1].spectrum[j];
        std::sort(values.begin(), values.end());
        double median = 0.0;
        if (steps > 0) {
            median = steps % 2 ? values[steps / 2] : (values[steps / 2 - 1] + values[steps / 2]) / 2.0;
        }
        rec->step[0].spectrum[j] = median;
    }
    return rec->status = 2;
}

DREScanRecord* KvDACQDRECollectAndProcess(float minTimeMs, float maxTimeMs, const int32_t* bad) {
    auto* rec = static_cast<DREScanRecord*>(std::calloc(1, sizeof(DREScanRecord)));
    if (!rec) return nullptr;
    rec->pixelCount = Pixels(Active());
    KvDACQDynamicRangeExtensionScanFileLog(-1, nullptr);
    dreLog("DRECP ver=%d sumulate=%d minitms=%f maxitms=%f", kLibraryVersion, State().demoMode, minTimeMs, maxTimeMs);
    const int collected = KvDACQDRECollect(0, rec, minTimeMs, maxTimeMs, bad);
    dreLog("DRECPend errstatus=%d FirstGoodScanITms=%f", collected, g_firstGoodScanMs);
    int result;
    if (collected != -101 && g_firstGoodScanMs > 0.0f) {
        result = DREprocess(0, rec);
        dreLog("DREprocess=%d", result);
        // The front-end reads a negative time as the failed merge.
        if (result < 0) rec->step[0].integrationTimeMs = static_cast<float>(result);
        rec->status = result;
    } else {
        if (g_firstGoodScanMs <= 0.0f) g_firstGoodScanMs = maxTimeMs;
        result = KvDACQMedianCollect(0, rec, minTimeMs, g_firstGoodScanMs, bad);
        dreLog("DREMedianC=%d", result);
        // A failed collection keeps its code as the final status.
        if (result == 2) {
            result = KvDACQMedianProcess(0, rec);
            dreLog("DREMedianP=%d", result);
        }
    }
    writeStepFile(rec, 0, static_cast<float>(result), "final");
    dreLog("COMMIT");
    return rec;
}

int KvDACQDynamicRangeExtensionScan(int, float minTimeMs, float maxTimeMs, float, float, int, int, int, int, int, int,
                                    int, const int32_t* bad, int*, float* stepTimesMs, float*, float* spectrum, int*,
                                    float*, float*, float*, float*) {
    DREScanRecord* rec = KvDACQDRECollectAndProcess(minTimeMs, maxTimeMs, bad);
    if (!rec) return -1;
    for (int i = 0; spectrum && i < pixelCount(rec); ++i) spectrum[i] = static_cast<float>(rec->step[0].spectrum[i]);
    for (int k = 0; stepTimesMs && k <= lastStep(rec); ++k) stepTimesMs[k] = rec->step[k].integrationTimeMs;
    const int status = rec->status;
    std::free(rec);
    return status;
}

}  // extern "C"
