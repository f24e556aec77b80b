#include "kvmath/unit_types.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// One row per unit type. Each text is a zero-filled 50-byte field, so a caller
// may copy a whole field.
using Field = char[KV_UNIT_NAME_FIELD];
struct UnitTexts {
    Field name;                   // GetUnitName; written into spectral files
    Field axis;                   // GetUnitNameYaxis
    Field integrated;             // integrated unit of GetUnitNameFromNumber
    Field integratedLabel;        // GetIntegratedUnitName
    Field photometricAxis;        // GetUnitNamePhotometricYaxis
    Field photometricIntegrated;  // GetIntegratedUnitNamePhotometricYaxis
};

constexpr UnitTexts kUnits[KV_UNIT_TYPES] = {
    {"Counts", "1/nm", "Counts", "Counts", "Counts/nm", "Counts"},
    {"Irradiance", "\xB5W/cm\xB2/nm", "\xB5W/cm\xB2", "Irradiance (\xB5W/cm\xB2)", "Illuminance (Lux/nm)",
     "Illuminance (Lux)"},
    {"Radiant Intensity", "W/sr/nm", "W/sr", "Radiant Intensity (W/sr)", "Candelas (Lumens/sr/nm)",
     "Candelas (Lumens/sr)"},
    {"Radiant Flux", "\xB5W/nm", "\xB5W", "Radiant Flux (\xB5W)", "Luminuous Flux (Lumens/nm)",
     "Luminuous Flux (Lumens)"},
    {"Radiance", "\xB5W/cm\xB2/sr/nm", "\xB5W/cm\xB2/sr", "Radiance (\xB5W/cm\xB2/sr)", "Luminance", "Luminance"},
    {"Transmittance", "unitless", "unitless", "Transmittance (unitless)", "NA", "NA"},
    {"Reflectance", "unitless", "unitless", "Reflectance (unitless)", "NA", "NA"},
};

// Name-to-code tests in the order that decides: "Radiance" comes after the two
// "Radiant" names and cannot match "Irradiance" (lower-case r).
constexpr struct {
    const char* needle;
    int code;
} kNameOrder[] = {{"Counts", 0},      {"Irradiance", 1},    {"Radiant Intensity", 2}, {"Radiant Flux", 3},
                  {"Radiance", 4},    {"Transmittance", 5}, {"Reflectance", 6}};

const UnitTexts* row(int unitType) {
    return static_cast<unsigned>(unitType) < KV_UNIT_TYPES ? &kUnits[unitType] : nullptr;
}

}  // namespace

extern "C" {

int ConvertUnitNameToNumber(const char* unitName) {
    if (!unitName) return 0;
    for (const auto& entry : kNameOrder)
        if (std::strstr(unitName, entry.needle)) return entry.code;
    return 0;
}

const char* GetUnitName(int unitType) { return row(unitType) ? row(unitType)->name : nullptr; }
const char* GetUnitNameYaxis(int unitType) { return row(unitType) ? row(unitType)->axis : nullptr; }
const char* GetIntegratedUnitName(int unitType) { return row(unitType) ? row(unitType)->integratedLabel : nullptr; }
const char* GetUnitNamePhotometricYaxis(int unitType) {
    return row(unitType) ? row(unitType)->photometricAxis : nullptr;
}
const char* GetIntegratedUnitNamePhotometricYaxis(int unitType) {
    return row(unitType) ? row(unitType)->photometricIntegrated : nullptr;
}

int GetUnitNameFromNumber(int unitType, char* name, char* integratedUnit, char* axisUnit) {
    for (char* buffer : {name, integratedUnit, axisUnit})
        if (buffer) buffer[0] = '\0';
    const UnitTexts* r = row(unitType);
    if (!r) return -1;
    // The caller's buffers hold 49 characters and the terminator.
    if (name) std::snprintf(name, 50, "%s", r->name);
    if (integratedUnit) std::snprintf(integratedUnit, 50, "%s", r->integrated);
    if (axisUnit) std::snprintf(axisUnit, 50, "%s", r->axis);
    return 1;
}

}  // extern "C"
