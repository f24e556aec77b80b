#pragma once
// A table of up to 100 loaded version-2 spectral files, each analysed on load.
#include "kvmath/analysis.h"
#include "kvmath/kvmath_api.h"
#include "kvmath/spectral_records.h"

KVMATH_BEGIN_C

#define KV_LOADED_SLOTS 100
#define KV_TABLE_FULL (-1000)

// Slot number 0-99; ReadSpectralFile2's status on a read failure; -1000 when full.
KVMATH_API int LoadAndSave_SpectralFile(const char* path);
KVMATH_API int LoadAndSave_UpdateSpectralData(int index, const float* wavelengths, const float* values, int count);
KVMATH_API int LoadAndSave_DoAnalysis(int index);
// *count: room offered in, points out.
KVMATH_API int LoadAndSave_GetSpectralData(int index, float* wavelengthsOut, float* valuesOut, int* count,
                                           char* unitNameOut);
KVMATH_API int LoadAndSave_GetArrayLength(int index);
// Valid until the slot is removed or reloaded.
KVMATH_API const float* LoadAndSave_GetWavelengthPtr(int index);
KVMATH_API const float* LoadAndSave_GetDataPtr(int index);
KVMATH_API int LoadAndSave_GetUnits(int index);
KVMATH_API int LoadAndSave_GetSpectralDataUnit(int index, char* unitOut);
KVMATH_API int LoadAndSave_GetCountAnalysis(int index, CountsAnalysis* out);
KVMATH_API int LoadAndSave_GetIrradianceAnalysis(int index, IrradianceAnalysis* out);
KVMATH_API int LoadAndSave_GetRadianceAnalysis(int index, RadianceAnalysis* out);
KVMATH_API int LoadAndSave_GetRadiantIntensityAnalysis(int index, RadiantIntensityAnalysis* out);
KVMATH_API int LoadAndSave_GetRadiantFluxAnalysis(int index, RadiantFluxAnalysis* out);
KVMATH_API int LoadAndSave_GetTransmittanceAnalysis(int index, ReflectTransmitAnalysis* out);
KVMATH_API int LoadAndSave_GetReflectanceAnalysis(int index, ReflectTransmitAnalysis* out);
KVMATH_API void LoadAndSave_Remove(int index);
KVMATH_API void LoadAndSave_Cleanup(void);

KVMATH_END_C
