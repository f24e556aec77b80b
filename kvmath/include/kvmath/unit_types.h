/*
 * Declares the seven spectral unit types, numbered 0 to 6, with KV_UNIT_TYPES as their count, and
 * the exported routines that turn a unit name into its number and a number into its name texts.
 */
#pragma once
// Spectral unit types and their names (Windows-1252 text).
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

typedef enum SpectralUnitType {
    UNIT_COUNTS = 0,
    UNIT_IRRADIANCE = 1,
    UNIT_RADIANT_INTENSITY = 2,
    UNIT_RADIANT_FLUX = 3,
    UNIT_RADIANCE = 4,
    UNIT_TRANSMITTANCE = 5,
    UNIT_REFLECTANCE = 6
} SpectralUnitType;

#define KV_UNIT_TYPES 7
// 50 is the size of the unitName field of SpectralFile and SpectralFile1.
#define KV_UNIT_NAME_FIELD 50

KVMATH_API int ConvertUnitNameToNumber(const char* unitName);
KVMATH_API const char* GetUnitName(int unitType);
KVMATH_API const char* GetUnitNameYaxis(int unitType);
KVMATH_API const char* GetIntegratedUnitName(int unitType);
KVMATH_API const char* GetUnitNamePhotometricYaxis(int unitType);
KVMATH_API const char* GetIntegratedUnitNamePhotometricYaxis(int unitType);
KVMATH_API int GetUnitNameFromNumber(int unitType, char* name, char* integratedUnit, char* axisUnit);

KVMATH_END_C
