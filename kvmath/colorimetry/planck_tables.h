#pragma once
// Planckian u, v and isotemperature slopes t per mired (0..800), CIE 1931 observer.
#include <array>

namespace kvmath::cct {

struct PlanckTables {
    std::array<double, 801> mired, u, v, t;
};

// Computed once, on first use, from Planck's law with c2 = 1.4388e-2 m K.
const PlanckTables& planck();

}  // namespace kvmath::cct
