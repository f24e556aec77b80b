#pragma once
// The counts an emulated front end delivers: a dark level, a smooth lamp
// curve that grows with the integration time, and a little noise, clipped to
// what the front end's converter can give.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/board/board.h"

namespace sim::board {

// A small reproducible generator of the board's own, so that the counts do
// not depend on the process-wide rand() the library uses.
class NoiseSource {
public:
    explicit NoiseSource(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    // Uniform in [-1, 1].
    double Next();

private:
    uint64_t state_;
};

struct ScanSetup {
    size_t pixels = 0;
    double integrationMs = 0;
    bool shutterClosed = false;
    // Front ends with an unsigned converter (0-65535, sent less 32768).
    bool unsignedCounts = false;
};

struct ClipState {
    bool high = false;
    bool low = false;
};

// The light part of a count at one pixel for an integration time, before the
// dark level and the noise.
double LampCounts(const SpectrumSettings& settings, size_t pixel, size_t pixels, double integrationMs);

// The lamp counts of every pixel for one integration time, kept while the
// pixel count, the time and the lamp's strength stay the same: every scan of
// a series takes the same curve, and the curve costs an exponential a pixel.
class LampCurve {
public:
    const std::vector<double>& For(const SpectrumSettings& settings, size_t pixels, double integrationMs);

private:
    std::vector<double> counts_;
    double integrationMs_ = 0;
    double peakCountsPerMs_ = 0;
    bool valid_ = false;
};

// One scan of `setup.pixels` counts as sent, the lamp's share from `lamp`
// (that many values; unused behind a closed shutter); sets the clip marks it met.
void GenerateScan(const SpectrumSettings& settings, NoiseSource& noise, const ScanSetup& setup, const double* lamp,
                  int16_t* out, ClipState* clip);

}  // namespace sim::board
