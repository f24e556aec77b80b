#include "spectrum.h"

#include <cmath>

namespace sim::board {

double NoiseSource::Next() {
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const uint64_t r = state_ * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(r >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

double LampCounts(const SpectrumSettings& settings, size_t pixel, size_t pixels, double integrationMs) {
    const double x = pixels > 1 ? static_cast<double>(pixel) / static_cast<double>(pixels - 1) : 0.5;
    const double d = (x - 0.55) / 0.28;
    return settings.peakCountsPerMs * integrationMs * std::exp(-d * d);
}

const std::vector<double>& LampCurve::For(const SpectrumSettings& settings, size_t pixels, double integrationMs) {
    if (!valid_ || counts_.size() != pixels || integrationMs_ != integrationMs ||
        peakCountsPerMs_ != settings.peakCountsPerMs) {
        counts_.resize(pixels);
        for (size_t p = 0; p < pixels; ++p) counts_[p] = LampCounts(settings, p, pixels, integrationMs);
        integrationMs_ = integrationMs;
        peakCountsPerMs_ = settings.peakCountsPerMs;
        valid_ = true;
    }
    return counts_;
}

void GenerateScan(const SpectrumSettings& settings, NoiseSource& noise, const ScanSetup& setup, const double* lamp,
                  int16_t* out, ClipState* clip) {
    const double lowest = setup.unsignedCounts ? 0.0 : -32768.0;
    const double highest = setup.unsignedCounts ? 65535.0 : 32767.0;
    for (size_t p = 0; p < setup.pixels; ++p) {
        double count = settings.darkLevel + settings.noise * noise.Next();
        if (!setup.shutterClosed) count += lamp[p];
        count = std::round(count);
        if (count > highest) {
            count = highest;
            clip->high = true;
        } else if (count < lowest) {
            count = lowest;
            clip->low = true;
        }
        if (setup.unsignedCounts) count -= 32768.0;
        out[p] = static_cast<int16_t>(count);
    }
}

}  // namespace sim::board
