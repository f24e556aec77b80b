// The analysis a spectroradiometer measurement runs at every point.
#include "scan_analysis.h"

#include "kvmath/cct.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_SpectralAnalysis2Irradiance(benchmark::State& state) {
    constexpr int n = 1024;
    std::vector<float> wl(n), v(n), um(n);
    // The 1024 points span 360 to 830 nm, a step of 470/1023, about 0.459 nm.
    const float step = (830.0f - 360.0f) / (n - 1);
    for (int i = 0; i < n; ++i) wl[i] = 360.0f + step * static_cast<float>(i);
    // The curve is computed in µm, so the range and the step are divided by 1000 to match.
    BlackBodyCurve(3000.0f, 0.36f, 0.83f, step / 1000.0f, um.data());
    // Each value is divided by the middle sample, index 512, so that sample is 1.
    for (int i = 0; i < n; ++i) v[i] = um[i] / um[n / 2];
    ScanAnalysis a{};
    for (auto _ : state) {
        SpectralAnalysis2(wl.data(), v.data(), n, 4, 1, 0.3333f, 0.3333f, 0, 4, 0, &a);
        benchmark::DoNotOptimize(a);
    }
    // A fidelity of zero or less after the last run means the TM-30 part did not run.
    if (a.fidelityRf <= 0.0f) state.SkipWithError("TM-30 was not computed");
}
BENCHMARK(BM_SpectralAnalysis2Irradiance)->Unit(benchmark::kMillisecond);

}  // namespace
