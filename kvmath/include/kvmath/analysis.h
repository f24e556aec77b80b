#pragma once
// One call per kind of spectrum, filling a flat record of results.
#include "kvmath/array_math.h"
#include "kvmath/cct.h"
#include "kvmath/cri.h"
#include "kvmath/kvmath_api.h"
#include "kvmath/photometry.h"

#include <stdint.h>

KVMATH_BEGIN_C

typedef struct PeakEstimates {
    float peakWavelength;      // wavelength of the largest value
    float centroidWavelength;  // centroid of the points around the peak
    float parabolaWavelength;  // vertex of the parabola through three points around it
    float gaussianWavelength;  // centre of a Gaussian fitted to the peak
    float fitWavelength;       // vertex of a second-order fit over the half-maximum window
} PeakEstimates;

typedef struct CountsAnalysis {
    float integral;
    SpectralMoments moments;
    PeakEstimates peaks;
    float fwhm;
} CountsAnalysis;

// Fields shared by the radiometric and the reflectance records, in storage order.
#define KV_SHAPE_FIELDS          \
    SpectralMoments moments;     \
    PeakEstimates peaks;         \
    float dominantWavelength;    \
    float locusPoint[3];         \
    float fwhm;
#define KV_COLOUR_FIELDS      \
    float XYZ[3];             \
    float XYZ10[3];           \
    float chromaticity[3];    \
    float chromaticity10[3];  \
    float uv1960[2];          \
    float uvPrime[2];         \
    float luv[3];             \
    float luv10[3];           \
    float lab[3];             \
    float lab10[3];           \
    CctResult cct;            \
    CriResult cri;            \
    float purity;

typedef struct IrradianceAnalysis {
    float integral;
    float photonValue;
    IlluminanceValues illuminance;
    KV_SHAPE_FIELDS
    KV_COLOUR_FIELDS
} IrradianceAnalysis;

typedef struct RadianceAnalysis {
    float integral;
    float photonValue;
    LuminanceValues luminance;
    KV_SHAPE_FIELDS
    KV_COLOUR_FIELDS
} RadianceAnalysis;

typedef struct RadiantIntensityAnalysis {
    float integral;
    float photonValue;
    float luminousIntensity;
    KV_SHAPE_FIELDS
    KV_COLOUR_FIELDS
} RadiantIntensityAnalysis;

typedef struct RadiantFluxAnalysis {
    float integral;
    float photonValue;
    float luminousFlux;
    KV_SHAPE_FIELDS
    KV_COLOUR_FIELDS
} RadiantFluxAnalysis;

typedef struct ReflectTransmitAnalysis {
    float photonValue;
    KV_SHAPE_FIELDS
    float meanPercent;
    KV_COLOUR_FIELDS
} ReflectTransmitAnalysis;

// Each returns 1; -1 a null array or fewer than 5 points; -2 a null record.
// The record is not cleared: a step that is skipped or fails leaves its fields.
KVMATH_API int SpectralAnalysis_Counts(const float* wavelengths, const float* values, int count,
                                       CountsAnalysis* result);
#define KV_ANALYSIS_ARGS                                                                                        \
    const float *wavelengths, const float *values, int count, int dominantOption, float whitePoint[3],          \
        int labIlluminant, const float *sample15Wavelengths, const float *sample15Values, int sample15Count,     \
        const float *sample16Wavelengths, const float *sample16Values, int sample16Count
KVMATH_API int SpectralAnalysis_Irradiance(KV_ANALYSIS_ARGS, IrradianceAnalysis* result);
KVMATH_API int SpectralAnalysis_Radiance(KV_ANALYSIS_ARGS, RadianceAnalysis* result);
KVMATH_API int SpectralAnalysis_RadiantIntensity(KV_ANALYSIS_ARGS, RadiantIntensityAnalysis* result);
KVMATH_API int SpectralAnalysis_RadiantFlux(KV_ANALYSIS_ARGS, RadiantFluxAnalysis* result);
KVMATH_API int SpectralAnalysis_ReflectTransmit(KV_ANALYSIS_ARGS, ReflectTransmitAnalysis* result);

KVMATH_API float SpectralAnalysis_AverageReflectance(const float* wavelengths, const float* values, int count);
KVMATH_API float ComputeFWHMoptions(const float* wavelengths, const float* values, int count);
KVMATH_API int ComputeDominantWLoptions(float x, float y, float z, int option, float whitePoint[3],
                                        float* dominantWavelength, float locusPoint[3]);
KVMATH_API int PeakWlAllCalculations(const float* wavelengths, const float* values, int count, float* peakWavelength,
                                     float* centroidWavelength, float* parabolaWavelength, float* gaussianWavelength,
                                     float* fitWavelength);

KVMATH_END_C
