#pragma once
// Sampled test spectra: wavelengths from `from` to `to` by `step`, one value throughout.
#include <vector>

struct TestSpectrum {
    std::vector<float> wl, v;
    int n() const { return static_cast<int>(wl.size()); }
};

inline TestSpectrum FlatSpectrum(float from, float to, float step, float value) {
    TestSpectrum s;
    for (int i = 0;; ++i) {
        const float w = from + static_cast<float>(i) * step;
        if (w > to + 1e-3f) break;
        s.wl.push_back(w);
        s.v.push_back(value);
    }
    return s;
}
