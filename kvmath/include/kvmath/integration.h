#pragma once
// Integrals over arbitrary wavelength grids.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

// Trapezoid rule over wl; 0 when a pointer is null, n < 2 or wl is not strictly increasing.
KVMATH_API float IntegrationDiscrete(const float* wl, const float* values, int n);
KVMATH_API double IntegrationDiscreteD(const double* wl, const double* values, int n);

KVMATH_END_C
