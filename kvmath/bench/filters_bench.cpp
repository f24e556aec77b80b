// SNFilter and the dynamic-range-extension merge on 1024-pixel scans. Each
// iteration restores its input first (an 8 KB copy per spectrum), since both
// work in place.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kvmath/dre_merge.h"
#include "kvmath/filters.h"

namespace {

constexpr int kPixels = 1024;

// Counts per millisecond: a weak floor, a strong line and a broad band, with noise.
std::vector<double> Light(unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<double> s(kPixels);
    for (int i = 0; i < kPixels; ++i)
        s[i] = std::max(0.0, 0.5 + noise(rng) + 3000.0 * std::exp(-std::pow((i - 400) / 30.0, 2)) +
                                 200.0 * std::exp(-std::pow((i - 700) / 60.0, 2)));
    return s;
}

void BM_SNFilter(benchmark::State& state) {
    std::vector<double> scan = Light(1);
    for (double& x : scan) x *= 20.0;
    std::vector<double> work(kPixels);
    for (auto _ : state) {
        std::copy(scan.begin(), scan.end(), work.begin());
        benchmark::DoNotOptimize(SNFilter(0, work.data(), kPixels, state.range(0) / 10.0, 0.0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_SNFilter)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

// A series starting at 10 ms and growing tenfold (range 3) or fourfold (range 8)
// per step, clipped at 65535 counts.
void BM_DREprocess(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0));
    const double growth = steps <= 3 ? 10.0 : 4.0;
    auto original = std::make_unique<DREScanRecord>();
    original->pixelCount = kPixels;
    original->stepCount = steps;
    const std::vector<double> light = Light(2);
    double t = 10.0;
    for (int j = 1; j <= steps; ++j, t *= growth) {
        DREStep& st = original->step[j];
        st.integrationTimeMs = static_cast<float>(t);
        for (int i = 0; i < kPixels; ++i) st.spectrum[i] = std::min(65535.0, light[i] * t);
        st.maxCounts = *std::max_element(st.spectrum, st.spectrum + kPixels);
        st.minCounts = *std::min_element(st.spectrum, st.spectrum + kPixels);
    }
    original->step[0].integrationTimeMs = 10.0f;
    auto work = std::make_unique<DREScanRecord>();
    std::memcpy(work.get(), original.get(), sizeof(DREScanRecord));
    for (auto _ : state) {
        std::memcpy(work.get(), original.get(), offsetof(DREScanRecord, step));
        for (int j = 0; j <= steps; ++j)
            std::memcpy(&work->step[j], &original->step[j], offsetof(DREStep, spectrum) + kPixels * sizeof(double));
        benchmark::DoNotOptimize(DREprocess(0, work.get()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_DREprocess)->Arg(3)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
