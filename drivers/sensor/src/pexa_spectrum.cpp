// The built-in demonstration spectrum of 1024 raw counts: a rising edge into
// the first four counts 105, 884, 1147, 1275, one line peaking at 23118 counts
// on index 119 over a baseline that sinks slowly to 656 counts at the last
// index. The table is generated here once, from that description.
#include <array>
#include <cmath>
#include <cstdint>

#include "sensor/kvusb2_sensor.h"

namespace {

constexpr int kCount = 1024;
constexpr int kPeakIndex = 119;
constexpr double kPeak = 23118.0;
constexpr double kLast = 656.0;
constexpr double kLineWidth = 30.0;  // standard deviation of the line, pixels

// Baseline: a fast rise from index 0 and a slow decay that reaches kLast
// exactly at the last index.
double baseline(int i) {
    const double rise = 1.0 - std::exp(-i / 2.0);
    const double tail = std::exp(-(kCount - 1) / 400.0);
    const double decay = (std::exp(-i / 400.0) - tail) / (1.0 - tail);
    return kLast + 900.0 * rise * decay;
}

std::array<int32_t, kCount> generate() {
    std::array<int32_t, kCount> table{};
    const double amplitude = kPeak - baseline(kPeakIndex);
    for (int i = 0; i < kCount; ++i) {
        const double z = (i - kPeakIndex) / kLineWidth;
        table[i] = static_cast<int32_t>(std::lround(baseline(i) + amplitude * std::exp(-0.5 * z * z)));
    }
    const int32_t edge[4] = {105, 884, 1147, 1275};
    for (int i = 0; i < 4; ++i) table[i] = edge[i];
    return table;
}

}  // namespace

extern "C" int GetPexaWLSpectralScan(int32_t out[1024]) {
    static const std::array<int32_t, kCount> table = generate();
    if (out) {
        for (int i = 0; i < kCount; ++i) out[i] = table[i];
    }
    return 1;
}
