#pragma once
// In-memory records of the spectral file formats.
#include "kvmath/kvmath_api.h"

#include <stddef.h>
#include <stdint.h>

KVMATH_BEGIN_C

#define KV_MAX_POINTS 4096
#define KV_INFO_LINES 50
#define KV_INFO_CHARS 50

// A version-1.0 spectrum: a uniform grid (the layout of typ_wlinfo) and values only.
typedef struct SpectralFile1 {
    float startWavelength;
    float endWavelength;
    float stepWavelength;
    char unitName[50];
    char header[256];
    float value[KV_MAX_POINTS];
    int32_t infoCount;
    char info[KV_INFO_LINES][KV_INFO_CHARS];
} SpectralFile1;

KVMATH_END_C

#ifdef __cplusplus
static_assert(offsetof(SpectralFile1, unitName) == 12);
static_assert(offsetof(SpectralFile1, header) == 62);
static_assert(offsetof(SpectralFile1, value) == 320);
static_assert(offsetof(SpectralFile1, infoCount) == 16704);
static_assert(offsetof(SpectralFile1, info) == 16708);
static_assert(sizeof(SpectralFile1) == 19208);
#endif
