#pragma once
// Donaldson (bispectral) matrices of fluorescent samples: the matrix text file,
// Lagrange resampling, the evaluation chain, stimulus and quantum efficiency.
#include "kvmath/kvmath_api.h"
#include "kvmath/wavelength_grid.h"

#include <stdint.h>

KVMATH_BEGIN_C

#define DONALDSON_VIEWING_MAX 1024
#define DONALDSON_EXCITATION_MAX 531

// values[i][j]: excitation index i, viewing index j.
typedef struct DonaldsonMatrix {
    int32_t viewingCount;
    float viewing[DONALDSON_VIEWING_MAX];
    int32_t excitationCount;
    float excitation[DONALDSON_EXCITATION_MAX];
    float values[DONALDSON_EXCITATION_MAX][DONALDSON_VIEWING_MAX];
} DonaldsonMatrix;

typedef struct ExcitationSpectrum {
    int32_t count;
    float wavelengths[DONALDSON_EXCITATION_MAX];
    float values[DONALDSON_EXCITATION_MAX];
} ExcitationSpectrum;

typedef struct ViewingSpectrum {
    int32_t count;
    float wavelengths[DONALDSON_VIEWING_MAX];
    float values[DONALDSON_VIEWING_MAX];
} ViewingSpectrum;

// Tail: X Y Z X10 Y10 Z10 x y z u' v' x10 y10 z10 u'10 v'10 L* u* v* L* a* b* L*10 u*10 v*10 L*10 a*10 b*10.
typedef struct StimulusResult {
    int32_t count;
    float wavelengths[DONALDSON_VIEWING_MAX];
    float values[DONALDSON_VIEWING_MAX];
    float tail[28];
} StimulusResult;

// Tail: X Y Z X10 Y10 Z10 x y z u' v' L* u* v* L* a* b*.
typedef struct RadianceFactorResult {
    int32_t count;
    float wavelengths[DONALDSON_VIEWING_MAX];
    float values[DONALDSON_VIEWING_MAX];
    float tail[17];
} RadianceFactorResult;

typedef struct QuantumEfficiencyCurve {
    int32_t count;
    float wavelengths[DONALDSON_EXCITATION_MAX];
    float values[DONALDSON_EXCITATION_MAX];
} QuantumEfficiencyCurve;

typedef float DonaldsonPlane[DONALDSON_EXCITATION_MAX][DONALDSON_VIEWING_MAX];

// One evaluation (about 30 MB: allocate it on the heap).
typedef struct DonaldsonWorkspace {
    int32_t reserved0[4];
    int32_t excitationCount;
    float excitation[DONALDSON_EXCITATION_MAX];
    int32_t reserved1[3];
    int32_t viewingCount;
    float viewing[DONALDSON_VIEWING_MAX];
    float bandwidth;  // nm
    DonaldsonMatrix reservedMatrix;
    DonaldsonMatrix M0;  // measured sample
    DonaldsonMatrix M1;  // measured reference (diffuser)
    ExcitationSpectrum S1;
    ExcitationSpectrum S2;
    ViewingSpectrum S3;  // reflectance factor of the reference
    DonaldsonMatrix D;
    DonaldsonMatrix reflected;
    DonaldsonMatrix fluorescent;
    float SprimeD[DONALDSON_VIEWING_MAX];
    DonaldsonPlane fm, B, Bd, Br, Bf, Df, Dr;
    int32_t reserved2[65];
    ViewingSpectrum illuminant;
    int32_t reserved3;
    DonaldsonMatrix Dprime;
    StimulusResult stimulus[3];
    RadianceFactorResult radianceFactor[3];
} DonaldsonWorkspace;

KVMATH_API int Matrix_WriteText(const char* path, const DonaldsonMatrix* m);
// 1; -1 cannot open; -2 no first line; -3 first line not two integers; -4
// excitation count outside 10-531; -5 viewing count outside 25-1024; -6 a line
// too long or a value missing (the record keeps what was read).
KVMATH_API int Matrix_ReadText(const char* path, DonaldsonMatrix* m);
KVMATH_API int DonaldsonMatrix_PopulateViewingWavelength(const typ_wlinfo* range, int* count, float* wavelengths);
KVMATH_API int DonaldsonMatrix_PopulateExcitationWavelength(const typ_wlinfo* range, int* count, float* wavelengths);
KVMATH_API int DonaldsonMatrix_CreateIdentity(DonaldsonMatrix* m);
// 1; -1 n or m below 5; -2 degree above 5 (or negative); -3 xNew[0] < x[0];
// -4 xNew[m-1] > x[n-1]; -5 a result is not a number; -6 n not above the degree.
KVMATH_API int InterpolateVectorLagrange(const float* x, const float* y, int n, const float* xNew, float* yNew, int m,
                                         int degree);
KVMATH_API int InterpolateMatrixLagrange(const DonaldsonMatrix* src, DonaldsonMatrix* dst, int degree);
KVMATH_API int DonaldsonMatrix_ConvertDtoDrDf(const DonaldsonMatrix* d, DonaldsonMatrix* reflected,
                                              DonaldsonMatrix* fluorescent);
KVMATH_API float Get_K(const ExcitationSpectrum* s, float w);
KVMATH_API float Get_Sx(const ExcitationSpectrum* s, float w);
KVMATH_API float Get_R(const ViewingSpectrum* s, float w);
KVMATH_API int DonaldsonMatrix_Compute_Sprime_d(DonaldsonWorkspace* w);
KVMATH_API int DonaldsonMatrix_Compute_B(DonaldsonWorkspace* w);
KVMATH_API int DonaldsonMatrix_Compute_fm(DonaldsonWorkspace* w);
KVMATH_API int DonaldsonMatrix_Compute_Br(DonaldsonWorkspace* w);
KVMATH_API int DonaldsonMatrix_Compute_Bf(DonaldsonWorkspace* w);
KVMATH_API int DonaldsonMatrix_Compute_Df(DonaldsonWorkspace* w);
KVMATH_API int DonaldsonMatrix_Compute_Dr(DonaldsonWorkspace* w);
KVMATH_API int DonaldsonMatrix_Compute_D(DonaldsonWorkspace* w);
KVMATH_API float DonaldsonMatrix_Compute_Bd_lambda_lambda(const DonaldsonWorkspace* w, float wavelength);
// 1; -1 a count of d below 5; -2 viewing resampling failed; -3 excitation resampling failed.
KVMATH_API int DonaldsonMatrix_ComputeDprime(const DonaldsonMatrix* d, const ViewingSpectrum* diagonal,
                                             DonaldsonMatrix* dPrime);
KVMATH_API int DonaldsonMatrix_ComputeStimulusFunction_Fx(const DonaldsonMatrix* d, const ViewingSpectrum* illuminant,
                                                          const void* unused, const float white[3],
                                                          StimulusResult* out);
KVMATH_API int DonaldsonMatrix_ComputeStimulusFunction_Betax(const StimulusResult* f,
                                                             const ViewingSpectrum* illuminant, const void* unused,
                                                             const float white[3], RadianceFactorResult* out);
KVMATH_API int DonaldsonMatrix_ComputeAnalysis(DonaldsonWorkspace* w);
// 1; -1 d null; -2 bandwidth null; -3 qe or yield null; -4/-5 d2's counts differ; -6 threshold outside 0-0.2.
KVMATH_API int DonaldsonMatrix_QuantumEfficiency(const DonaldsonMatrix* d, const DonaldsonMatrix* d2,
                                                 const float* bandwidth, const float* threshold,
                                                 QuantumEfficiencyCurve* qe, QuantumEfficiencyCurve* yield,
                                                 int* flag);

KVMATH_END_C
