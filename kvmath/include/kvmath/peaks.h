#pragma once
// Peak positions and line widths of spectra.
#include "kvmath/kvmath_api.h"
#include "kvmath/wavelength_grid.h"

#ifdef __cplusplus
#include <vector>

// Peak estimators over a wavelength vector and a value vector of equal length.
class KVMATH_API CPeakWavelength {
public:
    // Index of the first largest value; -1 fewer than 5 elements; -2 lengths differ.
    int Maximum(const std::vector<double>& wl, const std::vector<double>& values, double& wlPeak,
                double& valuePeak);
    int Centroid(const std::vector<double>& wl, const std::vector<double>& values, double& centroid);
    int PolyFit(const std::vector<double>& wl, const std::vector<double>& values, double& peak);
    // Gaussian through the points above half the maximum. 1; Maximum's negative
    // results; -10 maximum below index 2; -11 maximum in the last two points;
    // -12 no half-level point below it (or only index 0); -13 none above it;
    // -14 a value not above 0 there; -15 the logarithmic fit fails or opens
    // upwards (no Gaussian); -16 the parabola fit fails.
    int Gaussian(const std::vector<double>& wl, const std::vector<double>& values, double& maxValue,
                 double& amplitude, double& centre, double& sigma, double& fwhm, double& meanResidual,
                 double& parabolaPeak);
};
#endif

KVMATH_BEGIN_C

KVMATH_API float GetPeakWavelength(const float* values, const typ_wlinfo* range);
KVMATH_API float GetPeakWavelength2(const float* wl, const float* values, int n, int* peakIndex);
// Vertex of the parabola through the maximum and its neighbours; a flat top's
// middle; 0 for a degenerate parabola, -2 when it has no maximum.
KVMATH_API float GetInterpolatedPeakWavelength(const float* values, const typ_wlinfo* range);
KVMATH_API int WLArrayPosition(const typ_wlinfo* range, float wavelength);
// Crossings of percent of the maximum, in fractional samples. 1; -1 n < 10;
// -2 maximum below index 3; -3 maximum above n - 3; -4, -5 a flat crossing on the
// left, right; -6 percent outside 10..90 or a crossing not inside the array.
KVMATH_API int LineWidthCalc(const float* values, int n, float percent, float* level, float* left, float* right);
KVMATH_API int FWHM(const float* values, int n, float* level, float* left, float* right);
// The older half width, extrapolating the right crossing. 1; -1 .. -3 as
// LineWidthCalc; -4 no crossing or a flat one on the left; -5 the same on the right.
KVMATH_API int OLDFWHM(const float* values, int n, float* level, float* left, float* right);
// Steep runs of the forward differences: 1 for a knife edge, 2 for a slit.
// 1; 0 when n < 5; -1 no memory.
KVMATH_API int EdgeOrSlit(const float* values, int n, int* transitions);

KVMATH_END_C
