/*
 * Tests the unit-code tables: ConvertUnitNameToNumber maps a name to a code from 0 to 6, five
 * getters return fixed text for each code, and GetUnitNameFromNumber copies three texts into
 * caller buffers. The cases show that name lookup is case sensitive and matches names that merely
 * contain a table text. The texts are zero-filled to KV_UNIT_NAME_FIELD bytes, each escape takes a
 * single byte, and codes outside 0 to 6 give null pointers or empty buffers.
 */
#include "kvmath/unit_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// "absolute Radiant Flux" finds 3 inside a longer name; a name holding both "Radiant Intensity"
// and "Radiance" gets 2; lowercase, empty or null names get 0, the same as "Counts".
TEST(UnitTypes, NameToCodeFirstHitWins) {
    struct {
        const char* name;
        int code;
    } cases[] = {{"Counts", 0},
                 {"Irradiance", 1},
                 {"Spectral Irradiance (uW)", 1},
                 {"Radiant Intensity", 2},
                 {"Radiance and Radiant Intensity", 2},
                 {"absolute Radiant Flux", 3},
                 {"Radiance", 4},
                 {"Transmittance", 5},
                 {"Reflectance", 6},
                 {"irradiance", 0},
                 {"", 0},
                 {nullptr, 0}};
    for (const auto& c : cases) EXPECT_EQ(ConvertUnitNameToNumber(c.name), c.code) << (c.name ? c.name : "null");
}

TEST(UnitTypes, TablesHoldWindows1252Bytes) {
    struct {
        int code;
        const char *name, *axis, *integrated, *photometric, *photometricIntegrated;
    } rows[] = {
        {0, "Counts", "1/nm", "Counts", "Counts/nm", "Counts"},
        {1, "Irradiance", "\xB5W/cm\xB2/nm", "Irradiance (\xB5W/cm\xB2)", "Illuminance (Lux/nm)", "Illuminance (Lux)"},
        {2, "Radiant Intensity", "W/sr/nm", "Radiant Intensity (W/sr)", "Candelas (Lumens/sr/nm)",
         "Candelas (Lumens/sr)"},
        {3, "Radiant Flux", "\xB5W/nm", "Radiant Flux (\xB5W)", "Luminuous Flux (Lumens/nm)", "Luminuous Flux (Lumens)"},
        {4, "Radiance", "\xB5W/cm\xB2/sr/nm", "Radiance (\xB5W/cm\xB2/sr)", "Luminance", "Luminance"},
        {5, "Transmittance", "unitless", "Transmittance (unitless)", "NA", "NA"},
        {6, "Reflectance", "unitless", "Reflectance (unitless)", "NA", "NA"},
    };
    for (const auto& r : rows) {
        EXPECT_STREQ(GetUnitName(r.code), r.name);
        EXPECT_STREQ(GetUnitNameYaxis(r.code), r.axis);
        EXPECT_STREQ(GetIntegratedUnitName(r.code), r.integrated);
        EXPECT_STREQ(GetUnitNamePhotometricYaxis(r.code), r.photometric);
        EXPECT_STREQ(GetIntegratedUnitNamePhotometricYaxis(r.code), r.photometricIntegrated);
        // Each text is a zero-filled 50-byte field.
        const char* field = GetUnitNameYaxis(r.code);
        // Bytes from the terminator up to the field width must all be zero.
        for (size_t k = std::strlen(field); k < KV_UNIT_NAME_FIELD; ++k) EXPECT_EQ(field[k], '\0');
    }
    // Byte 5 is the second escape (escape, W, /, c, m, escape), which shows that each escaped
    // character occupies one byte.
    EXPECT_EQ(static_cast<unsigned char>(GetUnitNameYaxis(1)[0]), 0xB5u);
    EXPECT_EQ(static_cast<unsigned char>(GetUnitNameYaxis(1)[5]), 0xB2u);
}

// Codes 7, -1 and 1000 give null from all five getters.
TEST(UnitTypes, CodesOutsideTheTableGiveNull) {
    for (int bad : {7, -1, 1000}) {
        EXPECT_EQ(GetUnitName(bad), nullptr);
        EXPECT_EQ(GetUnitNameYaxis(bad), nullptr);
        EXPECT_EQ(GetIntegratedUnitName(bad), nullptr);
        EXPECT_EQ(GetUnitNamePhotometricYaxis(bad), nullptr);
        EXPECT_EQ(GetIntegratedUnitNamePhotometricYaxis(bad), nullptr);
    }
}

// The integrated buffer receives the unit alone, without the name and parentheses that
// GetIntegratedUnitName returns; the buffers start as "x" so the failing call is seen to empty all
// three.
TEST(UnitTypes, NameFromNumberFillsThreeBuffers) {
    char name[50] = "x", integrated[50] = "x", axis[50] = "x";
    EXPECT_EQ(GetUnitNameFromNumber(4, name, integrated, axis), 1);
    EXPECT_STREQ(name, "Radiance");
    EXPECT_STREQ(integrated, "\xB5W/cm\xB2/sr");
    EXPECT_STREQ(axis, "\xB5W/cm\xB2/sr/nm");
    EXPECT_EQ(GetUnitNameFromNumber(7, name, integrated, axis), -1);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(integrated, "");
    EXPECT_STREQ(axis, "");
}

}  // namespace
