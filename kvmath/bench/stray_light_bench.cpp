// Stray-light correction of one 1024-pixel scan by a 1024 x 1024 C matrix, and
// the inversion that makes C from I + D.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kvmath/matrix.h"
#include "kvmath/stray_light.h"

namespace {

constexpr int kPixels = 1024;

// Builds a 1024 × 1024 D with a zero diagonal and entries that fall with distance from it:
// 1e-4·u/(1 + |i − j|), so a neighbouring pixel gets at most 5e-5 and one 99 pixels away at most
// 1e-6.
std::vector<double> Sdf(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> d(size_t(kPixels) * kPixels);
    for (int i = 0; i < kPixels; ++i)
        for (int j = 0; j < kPixels; ++j)
            d[size_t(i) * kPixels + j] = i == j ? 0.0 : 1e-4 * u(gen) / (1.0 + std::abs(i - j));
    return d;
}

void CorrectScan(benchmark::State& state) {
    const std::vector<double> d = Sdf(1);
    std::vector<float> c(d.size());
    // Forms C = I − D in float: row r's diagonal sits at index r·1024 + r = r·1025, so i % 1025 ==
    // 0 marks exactly the diagonal (r = 2 gives 2050).
    for (size_t i = 0; i < d.size(); ++i) c[i] = static_cast<float>(-d[i]) + (i % (kPixels + 1) == 0 ? 1.0f : 0.0f);
    std::vector<float> scan(kPixels), out(kPixels);
    // Uses the same scan as the comparison benchmark: 1000 plus a 50000-high peak at pixel 300.
    for (int i = 0; i < kPixels; ++i) scan[i] = 1000.0f + 50000.0f * std::exp(-0.01f * float((i - 300) * (i - 300)));
    for (auto _ : state) {
        MatrixMultiplication(c.data(), kPixels, kPixels, scan.data(), kPixels, 1, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(CorrectScan)->Unit(benchmark::kMicrosecond);

void GenerateCMatrix1024(benchmark::State& state) {
    // Seed 2 gives a D different from CorrectScan's.
    const std::vector<double> original = Sdf(2);
    std::vector<double> sdf(original.size()), out(original.size());
    for (auto _ : state) {
        // Restores sdf untimed before each call, so every call starts from the same input.
        state.PauseTiming();
        sdf = original;
        state.ResumeTiming();
        // Any status other than 1 marks the run failed rather than timing a bad result.
        if (StrayLightGenerateCMatrix(sdf.data(), kPixels, out.data()) != 1) state.SkipWithError("singular");
        benchmark::DoNotOptimize(out.data());
    }
}
// Fixed at three iterations.
BENCHMARK(GenerateCMatrix1024)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
