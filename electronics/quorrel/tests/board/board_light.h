#pragma once
// The emulated board's light in the terms the tests state it: a dark level and
// the largest counts per ms any pixel of the default sensor gets.
#include <algorithm>

#include "sim/board/board.h"
#include "sim/board/light.h"

// The largest counts per ms of the default source on the default sensor.
inline double PeakLightPerMs() {
    const sim::board::SensorBlock sensor;
    const double c[5] = {sensor.c[0], sensor.c[1], sensor.c[2], sensor.c[3], sensor.c[4]};
    double peak = 0;
    for (int p = 0; p < sensor.pixels; ++p) {
        const double nm = sim::board::PolynomialWavelength(c, p);
        peak = std::max(peak, sim::board::Responsivity(nm) * sim::board::DefaultSource().At(nm));
    }
    return peak;
}

// No noise; the default source scaled so its brightest pixel gains
// `peakCountsPerMs` counts per ms (0: no light).
inline sim::board::SpectrumSettings LightWithPeak(double darkLevel, double peakCountsPerMs) {
    sim::board::SpectrumSettings spectrum;
    spectrum.darkLevel = darkLevel;
    spectrum.noise = 0;
    spectrum.sourceScale = peakCountsPerMs / PeakLightPerMs();
    return spectrum;
}
