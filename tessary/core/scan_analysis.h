#pragma once
// The scan analysis: one compact record of every analysed spectrum, built from
// the colorimetry library's per-unit analysis, and the joining of the spectra
// of two wavelength regions.
#include "kvmath/analysis.h"
#include "kvmath/array_math.h"
#include "kvmath/cct.h"
#include "kvmath/cri.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// Plain record, copied by value between the parts of the program; the
// measurement record holds 60,000 of them. Floats unless stated; fields a unit
// does not fill are 0.
struct ScanAnalysis {
    int32_t valid;     // 1 once the record holds an analysis
    int32_t unitType;  // SpectralUnitType of the analysed spectrum
    SpectralMoments moments;
    float radianceIntegral;    // unit 4
    float irradianceIntegral;  // unit 1
    float photometricTotal;    // cd for unit 2, lm for unit 3
    float reserved1;
    float XYZ[3];
    float XYZ10[3];
    float illuminance[4];  // footcandle, lux, phot, milliphot (unit 1)
    float luminance[8];    // Nit, Stlib, Apostlib, Lambert, MilliLambert, FootLambert, cd/ft2, cd/in2 (unit 4)
    float luminousIntensity;  // cd: lux over 1 m2 for unit 1, the luminous intensity for unit 2
    float intensityAt316mm;   // lux x 0.316 m squared (unit 1)
    float intensityAt100mm;   // lux x 0.1 m squared (unit 1)
    float xyz[3];
    float xyz10[3];
    float uv[2];  // CIE 1960
    float uvPrime[2];
    float Luv[3];
    float Luv10[3];
    float Lab[3];
    float Lab10[3];
    float dominantWavelength;  // nm, negative for a complementary wavelength
    float locusPoint[3];
    float fwhm;  // nm
    float peakWavelength;
    float reserved2;
    float centroidWavelength;
    float fittedPeakWavelength;  // reported as "Peak Wavelength"
    float gaussianPeakWavelength;
    float reserved3;
    CriResult cri;
    CctResult cct;
    float purity;
    float reserved4;
    float integral;  // units 0-4
    float photonValue;
    float meanPercent;  // units 5 and 6
    float fidelityRf;   // TM-30; 0 when not computed
    float gamutRg;
};

// Scratch record of one analysis: only the record of the spectrum's unit is written.
struct UnitAnalysisSet {
    int32_t valid;
    int32_t unitType;
    CountsAnalysis counts;
    IrradianceAnalysis irradiance;
    RadianceAnalysis radiance;
    RadiantIntensityAnalysis radiantIntensity;
    RadiantFluxAnalysis radiantFlux;
    ReflectTransmitAnalysis transmittance;
    ReflectTransmitAnalysis reflectance;
};

// The whole analysis of one spectrum. dominantWlOption: 0 none, 1 A, 2 B, 3 C,
// 4 D65, 5 E, 6 the custom white (whiteX, whiteY); labIlluminant: the
// reflectance/transmittance weighting illuminant, also the white of L*u*v* and
// L*a*b*. 1; the unit's entry point's negative code when the library refuses
// the spectrum (the record then has valid 0 and its unit type).
int SpectralAnalysis2(const float* wl, const float* values, int count, int dominantWlOption, int unitType,
                      float whiteX, float whiteY, int reserved1, int labIlluminant, int reserved2, ScanAnalysis* out);
// Zeroes the set and runs the unit's entry point; 1, or the entry point's
// negative code with the set's valid 0.
int AnalysisSpectral(const float* wl, const float* values, int count, int dominantWlOption, int unitType,
                     float whiteX, float whiteY, int reserved1, int labIlluminant, int reserved2,
                     UnitAnalysisSet* set);
int AnalysisRepackage(const UnitAnalysisSet* set, ScanAnalysis* out);
// Region 1 below the crossover index, region 2 from it on. 1; -1 count1 or -2
// count2 outside 0..maxCount, -3 the counts differ, -4 crossover outside
// 0..maxCount; nothing is written on a failure.
int CombineRegions(const float* wl1, const float* val1, int count1, const float* wl2, const float* val2, int count2,
                   int maxCount, int crossover, float* wlOut, float* valOut);
// Calibrates a raw spectrum in place from a stored calibration file. 1; -2 the
// file cannot be read.
int ApplyAmplitudeCalibration(const float* wl, float* values, int count, const char* calibrationPath,
                              int compensateIntegrationTime, float integrationTimeMs, int* unitTypeOut,
                              int* integrationTimeAppliedOut);
// Mean of the values between 380 and 780 nm inclusive; 0 when there is none.
float AverageReflectance(const float* wl, const float* values, int count);
// Axis captions (Windows-1252); an index outside the table gives "".
const char* SpectralAnalysis_GetXAxisLabel(int xAxisMode);
const char* SpectralAnalysis_GetYAxisLabel(int unitType);

}  // extern "C"

static_assert(offsetof(ScanAnalysis, moments) == 8);
static_assert(offsetof(ScanAnalysis, radianceIntegral) == 32);
static_assert(offsetof(ScanAnalysis, photometricTotal) == 40);
static_assert(offsetof(ScanAnalysis, XYZ) == 48);
static_assert(offsetof(ScanAnalysis, illuminance) == 72);
static_assert(offsetof(ScanAnalysis, luminance) == 88);
static_assert(offsetof(ScanAnalysis, luminousIntensity) == 120);
static_assert(offsetof(ScanAnalysis, intensityAt100mm) == 128);
static_assert(offsetof(ScanAnalysis, xyz) == 132);
static_assert(offsetof(ScanAnalysis, uvPrime) == 164);
static_assert(offsetof(ScanAnalysis, Luv) == 172);
static_assert(offsetof(ScanAnalysis, Lab) == 196);
static_assert(offsetof(ScanAnalysis, Lab10) == 208);
static_assert(offsetof(ScanAnalysis, dominantWavelength) == 220);
static_assert(offsetof(ScanAnalysis, fwhm) == 236);
static_assert(offsetof(ScanAnalysis, peakWavelength) == 240);
static_assert(offsetof(ScanAnalysis, fittedPeakWavelength) == 252);
static_assert(offsetof(ScanAnalysis, cri) == 264);
static_assert(sizeof(CriResult) == 88);
static_assert(offsetof(ScanAnalysis, cct) == 352);
static_assert(offsetof(ScanAnalysis, purity) == 376);
static_assert(offsetof(ScanAnalysis, integral) == 384);
static_assert(offsetof(ScanAnalysis, meanPercent) == 392);
static_assert(offsetof(ScanAnalysis, fidelityRf) == 396);
static_assert(offsetof(ScanAnalysis, gamutRg) == 400);
static_assert(sizeof(ScanAnalysis) == 404);
