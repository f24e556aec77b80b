// The library's own cost of one dark-then-light scan of 2048 pixels, with a
// Quorrel table whose entries answer at once.
#include <benchmark/benchmark.h>

#include <cstring>

#include "quorrel_entries.h"
#include "sensor/kvusb2_sensor.h"
#include "sensor_state.h"

namespace {

// Each Quorrel entry the scan calls returns 0 at once, so the timing covers only the library's own
// work.
int32_t ok1(int32_t) { return 0; }
int32_t ok2(int32_t, int32_t) { return 0; }
int32_t ok3(int32_t, int32_t, int32_t) { return 0; }
int32_t okHandle(sensor::Handle*) { return 0; }
int32_t okMode(sensor::Handle*, int32_t) { return 0; }
int32_t okAverages(int32_t*, int32_t) { return 0; }
// Fills all 2048 entries with 1000 + i. It serves as both the pixel numbers and the raw data.
int32_t values(sensor::Handle*, double* v) {
    for (int i = 0; i < KVDACQ_MAX_PIXELS; ++i) v[i] = 1000.0 + i;
    return 0;
}

void CompleteScan3(benchmark::State& state) {
    // The table is copied before patching and restored at the end, so later code sees the original
    // entries.
    sensor::QuorrelEntries saved = sensor::Quorrel();
    sensor::QuorrelEntries& q = sensor::Quorrel();
    q.GetSpectra = ok1;
    q.IOSetDigOutput1 = ok2;
    q.ParaSetSensorWorkMode = ok3;
    q.ParaSetDarkCurrentCorrectionMode = okMode;
    q.DeleteDarkcurrentData = okHandle;
    q.ParaSetAverageNumber = okAverages;
    q.GetStoredPixelnumber = values;
    q.GetStoredRawData = values;

    // Zeroing the library state before initialising, and again afterwards, stops state passing
    // between this benchmark and other code.
    std::memset(&sensor::State(), 0, sizeof(sensor::State()));
    KvDACQUnitSettings& u = sensor::Active();
    KvDACQInitSettings();
    // The unit is marked on line, since an off-line unit returns -1, and uses the full 2048
    // pixels.
    u.onLine = 1;
    u.configuration.pixelCount[0] = KVDACQ_MAX_PIXELS;
    u.activeLength = KVDACQ_MAX_PIXELS;
    const int scans = static_cast<int>(state.range(0));
    double lo, hi, llo, lhi;
    for (auto _ : state) {
        // Dark pass 1, no delay, broadband and band-limited widths 0, a boxcar of 5 and no
        // bad-pixel list. DoNotOptimize keeps the call from being removed.
        benchmark::DoNotOptimize(KvDACQCompleteScan3(1, scans, 0, 0, 0, 5, nullptr, &lo, &hi, &llo, &lhi));
    }
    // Each iteration counts as one complete scan.
    state.SetItemsProcessed(state.iterations());
    std::memset(&sensor::State(), 0, sizeof(sensor::State()));
    q = saved;
}
// Runs once with 1 scan per call and once with 10.
BENCHMARK(CompleteScan3)->Arg(1)->Arg(10);

}  // namespace
