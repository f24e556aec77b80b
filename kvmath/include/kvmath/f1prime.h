#pragma once
// The CIE spectral mismatch index f1' of a detector's relative responsivity.
#include "kvmath/kvmath_api.h"
#include "kvmath/wavelength_grid.h"

KVMATH_BEGIN_C

// type: 0 x-bar short lobe (360-505 nm), 1 x-bar long lobe (505-830 nm), 2 V, 3 z-bar.
// A source range of fewer than 20 points selects illuminant A.
// 1; -1 type; -20 source range; -2 memory; -3 normalisation; -4 resampling;
// -5 product; -6 a vanishing integral; -7 scaling; -8 difference.
KVMATH_API int f1primeCalculate(const float* responsivity, const typ_wlinfo* responsivityRange, int type,
                                const float* source, const typ_wlinfo* sourceRange, float* f1prime,
                                typ_wlinfo* commonRange, int* warning);

KVMATH_END_C
