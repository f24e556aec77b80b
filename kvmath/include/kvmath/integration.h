#pragma once
// Integrals and centroids of spectra.
#include "kvmath/kvmath_api.h"
#include "kvmath/wavelength_grid.h"

KVMATH_BEGIN_C

// Trapezoid rule over wl; 0 when a pointer is null, n < 2 or wl is not strictly increasing.
KVMATH_API float IntegrationDiscrete(const float* wl, const float* values, int n);
KVMATH_API double IntegrationDiscreteD(const double* wl, const double* values, int n);

// Trapezoid rule at a constant step. 1; 0 when n < 2 or values is null.
KVMATH_API int Integrate(const float* values, int n, float step, float* result);
KVMATH_API int IntegrateKv(const float* values, int n, float step, float* result);
// Trapezoid rule, over the magnitudes of the pair sums when absolute is not 0.
KVMATH_API float IntegrateKv_(const float* values, int n, float step, int absolute);
// Over the points of a grid: rectangle rule, the same over magnitudes, and the
// trapezoid rule. 0 for an invalid grid, fewer than 2 points or null values.
KVMATH_API float Integrate_CIE(const float* values, const typ_wlinfo* range);
KVMATH_API float IntegrateAbsolute_CIE(const float* values, const typ_wlinfo* range);
KVMATH_API float IntegrateFeathra(const float* values, const typ_wlinfo* range);

// Centroids: by index from 0, or by wavelength. -1 when the values sum to nothing.
KVMATH_API float Centroid(const float* values, int n);
KVMATH_API double dCentroid(const double* values, int n);
KVMATH_API float Centroid2(const float* wl, const float* values, int n);
// Position of half the trapezoid area; index receives the nearer sample.
// -1 no memory; -2 n < 2.
KVMATH_API float CentroidFeathra(const float* values, int n, int* index);

KVMATH_END_C
