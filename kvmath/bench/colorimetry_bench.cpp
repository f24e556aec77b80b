// Colorimetry of one 4096-point scan: tristimulus values and CCT.
#include "kvmath/cct.h"
#include "kvmath/chromaticity.h"
#include "kvmath/tristimulus.h"
#include "bench/fluorescent_scans.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Holds one synthetic scan as two parallel arrays of equal length: wavelength in nm and the value
// at that wavelength.
struct Scan {
    std::vector<float> wl, v;
};

// A warm-white LED-like spectrum on 4096 pixels from 300 to 1000 nm.
Scan scan4096() {
    Scan s;
    for (int i = 0; i < 4096; ++i) {
        // Spreads 4096 pixels evenly from 300 to 1000 nm: i = 0 gives 300 nm, i = 4095 gives 1000
        // nm, and each step is 700/4095, about 0.171 nm.
        const float w = 300.0f + 700.0f * static_cast<float>(i) / 4095.0f;
        s.wl.push_back(w);
        // Sums two Gaussian bands: a narrow one of height 1 at 450 nm (falling to 1/e at ±12 nm)
        // and a broad one of height 0.8 at 600 nm (±60 nm).
        s.v.push_back(std::exp(-std::pow((w - 450.0f) / 12.0f, 2.0f)) +
                      0.8f * std::exp(-std::pow((w - 600.0f) / 60.0f, 2.0f)));
    }
    return s;
}

void BM_ColorimetricCalc2_Absolute(benchmark::State& state) {
    const Scan s = scan4096();
    // Receives six floats; analysis.cpp's colour step copies the first three into XYZ and the last
    // three into XYZ10.
    float r[6];
    for (auto _ : state) {
        // The illuminant argument -1 is the one the radiometric analyses pass; the next benchmark
        // differs only in passing 4.
        ColorimetricCalc2(s.wl.data(), s.v.data(), 4096, -1, 0, 0, r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ColorimetricCalc2_Absolute)->Unit(benchmark::kMicrosecond);

void BM_ColorimetricCalc2_UnderD65(benchmark::State& state) {
    const Scan s = scan4096();
    float r[6];
    for (auto _ : state) {
        ColorimetricCalc2(s.wl.data(), s.v.data(), 4096, 4, 0, 0, r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ColorimetricCalc2_UnderD65)->Unit(benchmark::kMicrosecond);

void BM_CCTCalculate(benchmark::State& state) {
    const Scan s = scan4096();
    float r[6], uv[2];
    // The tristimulus and uv conversion run once, untimed, so the loop times CCTCalculate alone;
    // TristimulusXYZToCIE1960uv reads only the first three values of r.
    ColorimetricCalc2(s.wl.data(), s.v.data(), 4096, -1, 0, 0, r);
    TristimulusXYZToCIE1960uv(r, uv);
    CctResult c{};
    for (auto _ : state) {
        CCTCalculate(uv, &c);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_CCTCalculate)->Unit(benchmark::kMicrosecond);

// Absolute tristimulus values and the colour temperature of an 81-point scan.
void BM_TristimulusAndCct(benchmark::State& state, const float* values) {
    // Built once before timing; each FL table gives an 81-point scan at 5 nm, so s.n() is 81.
    const FluorescentScan s = fluorescentScan(values);
    float r[6], uv[2];
    CctResult c{};
    for (auto _ : state) {
        // Times the full chain, tristimulus to uv to CCT, without checking the status of any
        // stage.
        ColorimetricCalc2(s.wl.data(), s.v.data(), s.n(), -1, 0, 0, r);
        TristimulusXYZToCIE1960uv(r, uv);
        CCTCalculate(uv, &c);
        benchmark::DoNotOptimize(c);
    }
}
// BENCHMARK_CAPTURE registers one instance per CIE table, passes it as values and suffixes the
// benchmark name with FL2, FL7 or FL11.
BENCHMARK_CAPTURE(BM_TristimulusAndCct, FL2, cie_fluorescent::kFL2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TristimulusAndCct, FL7, cie_fluorescent::kFL7)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TristimulusAndCct, FL11, cie_fluorescent::kFL11)->Unit(benchmark::kMicrosecond);

}  // namespace

#include "kvmath/analysis.h"

namespace {

// One spectroradiometer scan: 1024 pixels from 360 to 830 nm, the analysis the
// station runs on every scan (dominant wavelength against illuminant A).
void BM_SpectralAnalysis_Irradiance(benchmark::State& state) {
    std::vector<float> wl(1024), v(1024);
    for (int i = 0; i < 1024; ++i) {
        // Spreads 1024 pixels from 360 to 830 nm in steps of 470/1023, about 0.459 nm; the band
        // shape is the same as scan4096's.
        wl[static_cast<size_t>(i)] = 360.0f + 470.0f * static_cast<float>(i) / 1023.0f;
        const float w = wl[static_cast<size_t>(i)];
        v[static_cast<size_t>(i)] = std::exp(-std::pow((w - 450.0f) / 12.0f, 2.0f)) +
                                    0.8f * std::exp(-std::pow((w - 600.0f) / 60.0f, 2.0f));
    }
    IrradianceAnalysis r{};
    // Given as the white point with dominant option 1, so ComputeDominantWLoptions overwrites it
    // with the normalised white of its CIE table whenever that table loads.
    float white[3] = {};
    for (auto _ : state) {
        // labIlluminant 0 lies outside 1..5, so White falls back to 100, 100, 100; both sample-15
        // and sample-16 spectra are absent (null, count 0).
        SpectralAnalysis_Irradiance(wl.data(), v.data(), 1024, 1, white, 0, nullptr, nullptr, 0, nullptr, nullptr, 0,
                                    &r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SpectralAnalysis_Irradiance)->Unit(benchmark::kMillisecond);

}  // namespace
