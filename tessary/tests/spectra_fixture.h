#pragma once
// Test spectra, and a scratch folder that is also the station folder of the test.
#include "file_fixture.h"  // zeroed()
#include "test_folder.h"
#include "test_spectra.h"

#include "kvmath/cct.h"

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

// A fresh folder that is the station root and the working folder of the test.
class StationScratch : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return folder_.path() + "/" + name; }
    std::string programFolder() const { return folder_.Program(); }
    static std::string read(const std::string& p) { return ReadFile(p); }

private:
    TestFolder folder_;
};
