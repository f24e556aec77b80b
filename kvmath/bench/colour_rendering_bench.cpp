// Colour rendering index and colour rendition of one 1-nm spectrum, 380-780 nm.
#include "kvmath/colour_rendition.h"
#include "kvmath/cri.h"
#include "bench/fluorescent_scans.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// One spectrum as two parallel arrays of equal length: wavelength in nm and value.
struct Spectrum {
    std::vector<float> wl, v;
};

// A cool-white LED-like spectrum of about 6200 K.
Spectrum led1nm() {
    Spectrum s;
    // Covers 380 to 780 nm inclusive, giving 401 points at 1 nm.
    for (int nm = 380; nm <= 780; ++nm) {
        s.wl.push_back(static_cast<float>(nm));
        // Sums a blue band of height 1 at 452 nm (±11 nm to 1/e) and a broad band of height 0.7 at
        // 570 nm (±55 nm).
        s.v.push_back(std::exp(-std::pow((nm - 452.0f) / 11.0f, 2.0f)) +
                      0.7f * std::exp(-std::pow((nm - 570.0f) / 55.0f, 2.0f)));
    }
    return s;
}

void BM_CRI_DefaultCalc2(benchmark::State& state) {
    const Spectrum s = led1nm();
    CriResult r{};
    for (auto _ : state) {
        // Passes the colour temperature as the fixed 6200 K rather than computing it; the first
        // three arguments are null and zero.
        CRI_DefaultCalc2(nullptr, nullptr, 0, s.wl.data(), s.v.data(), static_cast<int>(s.wl.size()), 6200.0f, &r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CRI_DefaultCalc2)->Unit(benchmark::kMicrosecond);

void BM_CRI_DefaultCalc(benchmark::State& state) {
    const Spectrum s = led1nm();
    // Describes led1nm's grid (380 to 780 nm at 1 nm), so this call takes only the values, with no
    // wavelength array.
    const typ_wlinfo grid{380.0f, 780.0f, 1.0f};
    // Passed by address, as CRI_DefaultCalc takes the temperature through a pointer.
    const float cct = 6200.0f;
    CriResult r{};
    for (auto _ : state) {
        CRI_DefaultCalc(nullptr, nullptr, s.v.data(), &grid, &cct, &r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CRI_DefaultCalc)->Unit(benchmark::kMicrosecond);

void BM_ColorRenditionAnalysis(benchmark::State& state) {
    const Spectrum s = led1nm();
    double rf = 0, rg = 0;
    for (auto _ : state) {
        // rf and rg are the outputs, written through their addresses.
        ColorRenditionAnalysis(s.wl.data(), s.v.data(), static_cast<int>(s.wl.size()), 6200.0f, 0, 0, 0, &rf, &rg);
        benchmark::DoNotOptimize(rf);
        benchmark::DoNotOptimize(rg);
    }
}
BENCHMARK(BM_ColorRenditionAnalysis)->Unit(benchmark::kMicrosecond);

// The CIE fluorescent spectra at 5 nm, each at its own colour temperature.
void BM_CRI_DefaultCalc2X_CIE(benchmark::State& state, const float* values) {
    // s.cct is the temperature computed in fluorescentScan, or 0 when that chain failed.
    const FluorescentScan s = fluorescentScan(values);
    CriResult r{};
    for (auto _ : state) {
        // Makes the same call as analysis.cpp's colour step, with sample-15 and sample-16 spectra
        // absent.
        CRI_DefaultCalc2X(nullptr, nullptr, 0, s.wl.data(), s.v.data(), s.n(), s.cct, nullptr, nullptr, 0, nullptr,
                          nullptr, 0, &r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK_CAPTURE(BM_CRI_DefaultCalc2X_CIE, FL2, cie_fluorescent::kFL2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CRI_DefaultCalc2X_CIE, FL7, cie_fluorescent::kFL7)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CRI_DefaultCalc2X_CIE, FL11, cie_fluorescent::kFL11)->Unit(benchmark::kMicrosecond);

void BM_ColorRenditionAnalysis_CIE(benchmark::State& state, const float* values) {
    const FluorescentScan s = fluorescentScan(values);
    double rf = 0, rg = 0;
    for (auto _ : state) {
        ColorRenditionAnalysis(s.wl.data(), s.v.data(), s.n(), s.cct, 0, 0, 0, &rf, &rg);
        benchmark::DoNotOptimize(rf);
        benchmark::DoNotOptimize(rg);
    }
}
BENCHMARK_CAPTURE(BM_ColorRenditionAnalysis_CIE, FL2, cie_fluorescent::kFL2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColorRenditionAnalysis_CIE, FL7, cie_fluorescent::kFL7)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColorRenditionAnalysis_CIE, FL11, cie_fluorescent::kFL11)->Unit(benchmark::kMicrosecond);

}  // namespace
