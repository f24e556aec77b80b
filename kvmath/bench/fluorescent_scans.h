/*
 * Turns one CIE fluorescent table into a scan with wavelengths 380 + 5·i for its kPoints values.
 * The scan's colour temperature comes from the tristimulus → CIE 1960 uv → CCT chain and stays 0
 * if any step fails to return 1.
 */
#pragma once
// The CIE fluorescent spectra at 5 nm, 380-780 nm, as a scan with its colour temperature.
#include "kvmath/cct.h"
#include "kvmath/chromaticity.h"
#include "kvmath/tristimulus.h"
#include "tests/cie_fluorescent.h"

#include <vector>

struct FluorescentScan {
    std::vector<float> wl, v;
    float cct = 0.0f;
    // Gives the point count as int, the type the kvmath routines take.
    int n() const { return static_cast<int>(wl.size()); }
};

inline FluorescentScan fluorescentScan(const float* values) {
    FluorescentScan s;
    for (int i = 0; i < cie_fluorescent::kPoints; ++i) {
        s.wl.push_back(380.0f + 5.0f * static_cast<float>(i));
        s.v.push_back(values[i]);
    }
    float xyz[6], uv[2];
    CctResult c{};
    if (ColorimetricCalc2(s.wl.data(), s.v.data(), s.n(), -1, 0, 0, xyz) == 1 &&
        TristimulusXYZToCIE1960uv(xyz, uv) == 1 && CCTCalculate(uv, &c) == 1)
        s.cct = c.cct;
    return s;
}
