// Resampling a 4096-point spectrum onto the 1-nm grid 360..830 nm.
#include "kvmath/interpolation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

struct Resample {
    std::vector<float> wlIn, valIn, wlOut, valOut;
    Resample() : wlIn(4096), valIn(4096), wlOut(471), valOut(471) {
        for (int i = 0; i < 4096; ++i) {
            // Sets an input grid of 340 + 0.125·i nm (340 to 851.875) that covers the whole output
            // range; the 1e-5·(i % 7) offset keeps the spacing from being exactly uniform.
            wlIn[i] = 340.0f + 0.125f * static_cast<float>(i) + 1e-5f * static_cast<float>(i % 7);
            valIn[i] = 1.0f + std::sin(0.003f * static_cast<float>(i));
        }
        // Sets 471 output points at whole nanometres from 360 to 830.
        for (int k = 0; k < 471; ++k) wlOut[k] = 360.0f + static_cast<float>(k);
    }
};

void BM_Interpolate2_Miss(benchmark::State& state) {
    Resample r;
    // Called before timing, as Interpolate2 depends on this setting.
    InterpolationMethod(0);
    for (auto _ : state) {
        r.valIn[0] += 1e-3f;  // a changed input: computed anew each time
        benchmark::DoNotOptimize(Interpolate2(r.wlIn.data(), r.valIn.data(), 4096, r.wlOut.data(), r.valOut.data(), 471));
    }
}
BENCHMARK(BM_Interpolate2_Miss)->Unit(benchmark::kMicrosecond);

void BM_Interpolate2_Hit(benchmark::State& state) {
    Resample r;
    InterpolationMethod(0);
    // This untimed first call means every timed call repeats identical inputs, the case the Miss
    // benchmark avoids by changing valIn[0] each time.
    Interpolate2(r.wlIn.data(), r.valIn.data(), 4096, r.wlOut.data(), r.valOut.data(), 471);
    for (auto _ : state)
        benchmark::DoNotOptimize(Interpolate2(r.wlIn.data(), r.valIn.data(), 4096, r.wlOut.data(), r.valOut.data(), 471));
}
BENCHMARK(BM_Interpolate2_Hit)->Unit(benchmark::kMicrosecond);

void BM_LinearInterpolation(benchmark::State& state) {
    Resample r;
    // LinearInterpolation is timed without any InterpolationMethod call before it.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LinearInterpolation(r.wlIn.data(), r.valIn.data(), 4096, r.wlOut.data(), r.valOut.data(), 471));
}
BENCHMARK(BM_LinearInterpolation)->Unit(benchmark::kMicrosecond);

}  // namespace
