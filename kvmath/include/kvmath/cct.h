#pragma once
// Correlated colour temperature, blackbody radiation, dominant wavelength and purity.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

typedef struct CctResult {
    float cct;             // K
    float mired;
    float distanceUnits;   // unsigned distance from the Planckian locus in units of 0.000353; -1 not computed
    float signedDistance;  // in the uv plane; negative when the locus point's v is above the sample's
    float locusU;
    float locusV;
} CctResult;

typedef struct PurityRecord {
    float sampleY;
    float whiteY;
    float locusY;
    float sampleX;
    float whiteX;
    float locusX;
    float excitationPurity;
    float colorimetricPurity;
} PurityRecord;

// Robertson's isotemperature-line method over 1-mired Planckian tables.
// 1; -1 u < 0.18006 or v < 0.26352; -4 on an isotemperature line; -5 no
// crossing up to 799 mired; -6 distances too close; -7/-8 a mired value below 1e-9.
KVMATH_API int CCTCalculate(const float uv[2], CctResult* result);
// Wavelength of peak exitance in metres; -1 for T outside (0, 100000].
KVMATH_API float WeinDisplacementLaw(float temperatureK);
// Planck's spectral exitance in W/(cm2 um) at start + i * step um.
// 1; -1 start >= end; -2 step <= 0; -3 values null; -5 bad temperature; -4 more than 9999 points.
KVMATH_API int BlackBodyCurve(float temperatureK, float startUm, float endUm, float stepUm, float* values);
// Band exitance in W/cm2 between two wavelengths (um), and its temperature derivative in W/(cm2 K).
KVMATH_API float WattFlux(float temperatureK, float fromUm, float toUm);
KVMATH_API float WattDerivative(float temperatureK, float fromUm, float toUm);
// Colour of a Planckian radiator (360-830 nm by 1 nm, CIE 1931 observer).
// 1; -1 the curve failed; -2 the tristimulus values failed; -3 X+Y+Z vanishes;
// -4 the u, v denominator is 0; -5 u', v' failed.
KVMATH_API int BlackBodyToCIEUCS(float temperatureK, float XYZ[3], float xyz[3], float uv[2], float uvPrime[2]);
// kind 0 x, y; 1 u, v; 2 u', v' of each temperature into first[i], second[i].
// 1; -99 count <= 0; else the first failing code of BlackBodyToCIEUCS.
KVMATH_API int BlackBodyLocus(int kind, const float* temperaturesK, int count, float* first, float* second);

// Dominant wavelength (nm) of a CIE 1931 sample seen from a white point, with the
// point on the spectral locus; the complementary wavelength, negative, for samples
// towards the purple line. The caller's chromaticities are not changed.
// 1; -1 sample off the chart or below the purple line; -2 white likewise;
// -90 wavelength outside 360-700 nm; -91/-92 locus point x/y outside the chart.
KVMATH_API int DominantWavelength(float sampleXy[2], float whiteXy[2], float locusPoint[3], float* wavelength);
KVMATH_API int DominantWavelengthExtended(float sampleXy[2], float whiteXy[2], float locusPoint[3],
                                          float* wavelength);
KVMATH_API int DominantWavelength2(float sampleXy[2], float whiteXy[2], float locusPoint[3], float* wavelength);
// 1; 0 when a denominator is (near) zero.
KVMATH_API int ExcitationColorimetricPurity(PurityRecord* record);

KVMATH_END_C
