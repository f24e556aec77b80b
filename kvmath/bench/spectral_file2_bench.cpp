// Reading and writing a 4096-point version-2.0 file.
#include "kvmath/spectral_files.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::unique_ptr<SpectralFile> spectrum4096() {
    auto rec = std::make_unique<SpectralFile>();
    // Zeroes the whole record, so every field not set below, and the unused tail of each array, is
    // zero.
    std::memset(rec.get(), 0, sizeof *rec);
    // snprintf cuts each string to its field size and always ends it with a terminator.
    std::snprintf(rec->header, sizeof rec->header, "benchmark");
    std::snprintf(rec->unitName, sizeof rec->unitName, "Counts");
    // Matches the three info lines written next.
    rec->infoCount = 3;
    std::snprintf(rec->info[0], KV_INFO_CHARS, "2026-12-16 10:11:12 [Timestamp]");
    std::snprintf(rec->info[1], KV_INFO_CHARS, "10 [Averages]");
    std::snprintf(rec->info[2], KV_INFO_CHARS, "12.500 [Integration Time ms]");
    rec->pointCount = 4096;
    for (int i = 0; i < 4096; ++i) {
        // Spaces the wavelengths 0.25 nm apart from 200 nm, so the last point lies at 1223.75 nm.
        rec->wavelength[i] = 200.0f + 0.25f * static_cast<float>(i);
        // Keeps every value between 500 and 2500.
        rec->value[i] = 1000.0f * std::sin(0.01f * static_cast<float>(i)) + 1500.0f;
    }
    // The start and end wavelengths are copied from the first and last points, so they agree with
    // the array.
    rec->startWavelength = rec->wavelength[0];
    rec->endWavelength = rec->wavelength[4095];
    return rec;
}

const std::string& benchPath() {
    // Built once on first use; the process id keeps parallel runs from sharing a file.
    static const std::string p = "/tmp/kvmath_bench_" + std::to_string(::getpid()) + ".spc";
    return p;
}

void BM_WriteSpectralFile2_4096(benchmark::State& state) {
    auto rec = spectrum4096();
    // Each iteration overwrites the same file, and the status returned is not checked.
    for (auto _ : state) benchmark::DoNotOptimize(WriteSpectralFile2(benchPath().c_str(), rec.get()));
}
BENCHMARK(BM_WriteSpectralFile2_4096)->Unit(benchmark::kMicrosecond);

void BM_ReadSpectralFile2_4096(benchmark::State& state) {
    auto rec = spectrum4096();
    // Written once, untimed, so the loop times reading alone; the file is removed after the loop.
    WriteSpectralFile2(benchPath().c_str(), rec.get());
    auto back = std::make_unique<SpectralFile>();
    SpectralFileInfo info;
    for (auto _ : state) benchmark::DoNotOptimize(ReadSpectralFile2(benchPath().c_str(), back.get(), &info));
    std::remove(benchPath().c_str());
}
BENCHMARK(BM_ReadSpectralFile2_4096)->Unit(benchmark::kMicrosecond);

void BM_KvReadSpectralFile_4096(benchmark::State& state) {
    auto rec = spectrum4096();
    WriteSpectralFile2(benchPath().c_str(), rec.get());
    auto back = std::make_unique<SpectralFile>();
    // Passes null for the third argument, unlike ReadSpectralFile2, which fills info.
    for (auto _ : state) benchmark::DoNotOptimize(KvReadSpectralFile(benchPath().c_str(), back.get(), nullptr));
    std::remove(benchPath().c_str());
}
BENCHMARK(BM_KvReadSpectralFile_4096)->Unit(benchmark::kMicrosecond);

}  // namespace
