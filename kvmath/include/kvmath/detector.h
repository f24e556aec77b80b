#pragma once
// Array-spectrometer corrections: defective pixels, isolated pixels, the
// pixel-to-wavelength polynomial, the demonstration spectrum and emission lines.
#include "kvmath/kvmath_api.h"

#include <stdint.h>

KVMATH_BEGIN_C

#define KV_BAD_PIXELS 20
// Defective pixel indices; an entry below 0 or not below the array length is unused.
typedef int32_t BadPixelList[KV_BAD_PIXELS];

#define KV_PEXA_SAMPLE_PIXELS 1024
#define KV_SIM_LINES 29

// Each listed pixel becomes the mean of its nearest unlisted neighbours (one side
// at an end); a pixel with none, when every pixel is listed, keeps its value.
// 1; 0 for a null array or list.
KVMATH_API int DetectorArrayBadPixelSubd(double* values, int n, const BadPixelList list);
KVMATH_API int DetectorArrayBadPixelSub(float* values, int n, const BadPixelList list);
KVMATH_API int DetectorArrayBadPixelSubW(uint16_t* values, int n, const BadPixelList list);
// The earlier form: listed pixels are cleared, then take the mean of their two
// direct neighbours, or the array mean at an end of the array.
KVMATH_API int DetectorArrayBadPixelSubdOLD(double* values, int n, const BadPixelList list);

// Every pixel with a non-zero flag becomes the mean of the nearest unflagged
// pixels below and above it. 1; -1 null arrays or n != flagCount.
KVMATH_API int DefectivePixelReplacement(uint16_t* values, int n, const float* flags, int flagCount);

// Adds the array's minimum to every value, then lists (up to 20) pixels below
// half or above twice the mean and more than 100 from it. 1; 0 for a null pointer.
KVMATH_API int DetectorCreateBadPixelMap(float* values, int n, BadPixelList list);
// Zeroes pixels whose neighbours are both below 0.001 in magnitude. 1; -1 n < 5 or null.
KVMATH_API int DetectorRemoveSingleBad(float* values, int n);

// The built-in demonstration spectrum, 1024 raw counts. 1; 0 for a null array.
KVMATH_API int GetPexaWLSpectralSample(int32_t* counts);

// Wavelength in nm of pixel p: sum of c_k p^k, k = 0..order; 0 for a negative pixel.
KVMATH_API double WavelengthForPixelFromPolyCal(const double* coefficients, int order, double pixel);
KVMATH_API int WavelengthArrayFromPolyCal(const double* coefficients, int order, int n, float* wavelengths);
// First pixel whose wavelength reaches `wavelength`, n - 1 when none does (0 below the first).
KVMATH_API int PixelFromWavelengthPolyCal(const double* coefficients, int order, double wavelength, int n);

// The emission lines as {wavelength nm, relative intensity}: 10 mercury lines,
// then 19 argon lines.
KVMATH_API extern const float SimLines[KV_SIM_LINES][2];
// Set 0: the argon lines, 1: the mercury lines; any other set writes nothing.
KVMATH_API void GetTransitionLineList(int set, float* wavelengths, float* intensities, int* count);
// Intensity of the line at a wavelength cut to 0.1 nm; 0 between lines and
// outside 250..1700 nm.
KVMATH_API float GenerateSimulatedTransitionLines(float wavelength);

KVMATH_END_C
