#pragma once
// The counts an emulated front end delivers from the board's light model
// (sim/board/light.h): a dark level, the source's light through the sensor's
// responsivity for the integration time, and a little noise, clipped to what
// the front end's converter can give.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/light.h"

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
    // The log filter's transmittance while it is in, else 1.
    double filter = 1.0;
};

struct ClipState {
    bool high = false;
    bool low = false;
};

// R(lambda(p)) x k x S(lambda(p)) of every pixel: the counts per ms that reach
// it with the shutter open and the log filter out, kept while the pixel
// count and the source stay the same.
class LightCurve {
public:
    const std::vector<double>& For(const SpectrumSettings& settings, const double poly[5], size_t pixels);

private:
    std::vector<double> perMs_;
    std::shared_ptr<const SourceSpectrum> source_;
    double scale_ = 0;
    double poly_[5] = {};
    bool valid_ = false;
};

// One scan of `setup.pixels` counts as sent, the light's share from
// `lightPerMs` (that many values; unused behind a closed shutter); sets the
// clip marks it met.
void GenerateScan(const SpectrumSettings& settings, NoiseSource& noise, const ScanSetup& setup,
                  const double* lightPerMs, int16_t* out, ClipState* clip);

}  // namespace sim::board
