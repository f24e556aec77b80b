#pragma once
// Photometric and radiometric quantities of spectra, and the units of
// luminance and illuminance.
#include "kvmath/kvmath_api.h"
#include "kvmath/wavelength_grid.h"

KVMATH_BEGIN_C

// Footcandle, lux, phot, milliphot.
typedef struct IlluminanceValues {
    float footcandle, lux, phot, milliphot;
} IlluminanceValues;

// Nit, stilb, apostilb, lambert, millilambert, footlambert, cd/ft2, cd/in2.
typedef struct LuminanceValues {
    float value[8];
} LuminanceValues;

#define KV_LUMINANCE_UNITS 8
#define KV_ILLUMINANCE_UNITS 4

KVMATH_API int LuminanceUnitName(int index, char* name);
KVMATH_API int IlluminanceUnitName(int index, char* name);
KVMATH_API float LuminanceUnitConversion(float value, int from, int to);
KVMATH_API float IlluminanceUnitConversion(float value, int from, int to);
KVMATH_API int LuminanceUnitsConvertAll(float value, int from, float out[8]);
KVMATH_API int IlluminanceUnitsConvertAll(float value, int from, float out[4]);

// [0], [1] integral of S; [2] 683 x integral of V S; [3] photon rate 5.034036149932511e15 x integral of lambda S.
KVMATH_API int RadiometryCalc2(const float* wavelengths, const float* values, int count, float out[4]);
KVMATH_API int RadiometryCalc(const float* values, const typ_wlinfo* grid, float out[4]);
// Spectral irradiance (uW/cm2/nm) to illuminance; radiance (uW/cm2/sr/nm) to
// luminance; radiant intensity (W/sr/nm) to candela; radiant flux (uW/nm) to lumen.
// 1; -1 an array null or count < 5; -2 output null; -3 no product could be formed.
KVMATH_API int IlluminanceCalc(const float* wavelengths, const float* values, int count, float out[4]);
KVMATH_API int LuminanceCalc(const float* wavelengths, const float* values, int count, float out[8]);
KVMATH_API int LuminousIntensityCalc(const float* wavelengths, const float* values, int count, float* intensity);
KVMATH_API int LuminousFluxCalc(const float* wavelengths, const float* values, int count, float* flux);

KVMATH_END_C
