#pragma once
// Test spectra, and a scratch folder that is also the station folder of the test.
#include "file_fixture.h"
#include "test_spectra.h"

#include "kvmath/cct.h"

#include <cstdlib>
#include <string>
#include <vector>

using Spectrum = TestSpectrum;

// Planckian spectrum at 360-830 nm, `step` nm apart, 1 at 560 nm times `scale`.
inline Spectrum Blackbody(float kelvin, float scale = 1.0f, float step = 1.0f) {
    Spectrum s = FlatSpectrum(360, 830, step, 0);
    std::vector<float> um(s.wl.size());
    BlackBodyCurve(kelvin, 0.36f, 0.83f, step / 1000.0f, um.data());
    const float at560 = um[static_cast<size_t>((560 - 360) / step)];
    for (size_t i = 0; i < um.size(); ++i) s.v[i] = um[i] / at560 * scale;
    return s;
}

class StationScratch : public ScratchFiles {
protected:
    void SetUp() override {
        ScratchFiles::SetUp();
        const char* old = std::getenv("STATION_HOME");
        hadHome_ = old != nullptr;
        if (old) oldHome_ = old;
        ::setenv("STATION_HOME", path("station").c_str(), 1);
    }
    void TearDown() override {
        if (hadHome_)
            ::setenv("STATION_HOME", oldHome_.c_str(), 1);
        else
            ::unsetenv("STATION_HOME");
        ScratchFiles::TearDown();
    }
    std::string programFolder() const { return path("station/tessary"); }

private:
    std::string oldHome_;
    bool hadHome_ = false;
};
