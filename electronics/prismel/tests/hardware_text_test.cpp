/*
 * Tests CHardwareText and CSensorSizeInfo, which map hardware type codes to display names.
 * Instance methods prefix a caption and return one buffer per object, so each result is
 * overwritten by the next call. The static name lookups return table strings, or a fallback text
 * for invalid codes. Sensor sizes are formatted into a buffer per thread unless the caller passes
 * its own. The sensor table also has row-index accessors and plain-function forms that copy a
 * row's fields through optional pointers.
 */
#include "prismel/hardware_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "prismel/library.h"
#include "test_env.h"

namespace {

TEST(HardwareText, CaptionedTextsCarryTheNameOrTheInvalidText) {
    CHardwareText t;
    // Each text overwrites the object's one buffer, so each is compared at once.
    EXPECT_STREQ(t.GetInterfaceText(2), "Interface: INVALID INTERFACE");
    EXPECT_STREQ(t.GetInterfaceText(10), "Interface: Simulator");
    EXPECT_STREQ(t.GetInterfaceText(13), "Interface: INVALID INTERFACE");
    EXPECT_STREQ(t.GetInterfaceText(-1), "Interface: INVALID INTERFACE");
    EXPECT_STREQ(t.GetFrontEndText(4), "Front End Electronics: INVALID FEE");
    EXPECT_STREQ(t.GetFrontEndText(5), "Front End Electronics: INVALID FEE");
    EXPECT_STREQ(t.GetFrontEndText(-1), "Front End Electronics: INVALID FEE");
    EXPECT_STREQ(t.GetMultiplexerText(0), "Multiplexer Type: NO MUX");
    EXPECT_STREQ(t.GetMultiplexerText(-1), "Multiplexer Type: INVALID MUX");
    EXPECT_STREQ(t.GetMultiplexerText(11), "Multiplexer Type: INVALID MUX");
    EXPECT_STREQ(t.GetInsertionBoardText(0), "Insertion Board: NO IB");
    EXPECT_STREQ(t.GetInsertionBoardText(3), "Insertion Board: INVALID IB");
    EXPECT_STREQ(t.GetSensorTypeText(16), "Sensor Type: Varel Optik MMS");
    EXPECT_STREQ(t.GetDZATypeText(27), "DZA Type: INVALID SENSOR or DZA");
    EXPECT_STREQ(t.GetSensorSizeText(4256), "Sensor Size: 8x532");
    EXPECT_STREQ(t.GetSensorSizeText(5, 1024), "Sensor Size: 1024");
    // The pointer from the first call is kept; after the second call it shows the second call's
    // text because both share one buffer.
    const char* first = t.GetInterfaceText(1);
    t.GetInterfaceText(10);
    EXPECT_STREQ(first, "Interface: Simulator");  // same buffer
}

// Every code from 0 to each Max...Type() must have a name of at most 20 characters; the listed
// codes must have real names.
TEST(HardwareText, EveryModelRowHasAShortName) {
    for (int code = 0; code <= CHardwareText::MaxInterfaceType(); ++code)
        EXPECT_LE(std::strlen(CHardwareText::GetInterfaceName(code)), 20u) << code;
    for (int code = 0; code <= CHardwareText::MaxFrontEndType(); ++code)
        EXPECT_LE(std::strlen(CHardwareText::GetFrontEndName(code)), 20u) << code;
    for (int code = 0; code <= CHardwareText::MaxMultiplexerType(); ++code)
        EXPECT_LE(std::strlen(CHardwareText::GetMultiplexerName(code)), 20u) << code;
    for (int code : {1, 3, 4, 5, 6, 7, 8, 9, 11, 12})
        EXPECT_STRNE(CHardwareText::GetInterfaceName(code), "INVALID INTERFACE") << code;
    for (int code : {0, 1, 2, 3, 6, 7, 8, 9, 10, 11})
        EXPECT_STRNE(CHardwareText::GetFrontEndName(code), "INVALID FEE") << code;
    // Code 8 names the same model in the interface, front-end and multiplexer tables.
    EXPECT_STREQ(CHardwareText::GetFrontEndName(8), CHardwareText::GetInterfaceName(8));
    EXPECT_STREQ(CHardwareText::GetMultiplexerName(8), CHardwareText::GetInterfaceName(8));
    EXPECT_EQ(CHardwareText::MaxInsertionBoardType(), 0);
    EXPECT_EQ(CHardwareText::SensorTypeCount(), 28);
}

TEST(HardwareText, SensorNamesByCode) {
    EXPECT_STREQ(CHardwareText::SensorTypeName(12), "Kisaragi Head C5964 (NMOS)");
    EXPECT_STREQ(CHardwareText::SensorTypeName(11), "Kisaragi Head C5964 (NMOS)");
    EXPECT_STREQ(CHardwareText::SensorTypeName(27), "INVALID SENSOR or DZA");
    EXPECT_STREQ(CHardwareText::DZATypeName(128), "Configuration file");
    // Only the low 16 bits of the type code are used, so 16 + 65536 looks up the same row as 16.
    EXPECT_STREQ(CHardwareText::SensorTypeName(16 + 65536), "Varel Optik MMS");  // 16 bits used
}

TEST(HardwareText, SensorSizeNameSharesOneBufferPerThread) {
    EXPECT_STREQ(CHardwareText::SensorSizeName(4256), "8x532");
    EXPECT_STREQ(CHardwareText::SensorSizeName(8352), "8x1044");
    const char* first = CHardwareText::SensorSizeName(1024);
    EXPECT_STREQ(first, "1024");
    // The two-argument form formats the second argument here, and the result goes into the same
    // buffer as before, so first now reads 512.
    CHardwareText::SensorSizeName(0, 512);
    EXPECT_STREQ(first, "512");
    // A call on another thread uses that thread's buffer and leaves this thread's "512" untouched.
    std::thread([] { CHardwareText::SensorSizeName(77); }).join();
    EXPECT_STREQ(first, "512");

    char own[12];
    // own has 12 chars, enough for the most negative int plus its terminator; with a null buffer
    // the shared one is returned.
    EXPECT_EQ(CSensorSizeInfo::FormatSensorSize(-2147483647 - 1, own), own);
    EXPECT_STREQ(own, "-2147483648");
    EXPECT_STREQ(CSensorSizeInfo::FormatSensorSize(3, 8352, own), "8x1044");
    EXPECT_STREQ(CSensorSizeInfo::FormatSensorSize(4256, nullptr), "8x532");
}

TEST(HardwareText, LightSourceTexts) {
    struct Case {
        int type, variant, index;
        const char* model;
    };
    // Each case gives type, variant and index; combinations without a model give an empty string.
    // Type 65536 gives the same result as type 0.
    const Case models[] = {
        {0, 1, 1, ""},        {0, 2, 1, "20 W"},     {2, 2, 2, "50 W"}, {0, 2, 3, "20 W Longlife"},
        {0, 2, 0, ""},        {0, 2, 4, ""},         {3, 2, 0, "Standard"}, {3, 1, 0, ""},
        {16, 0, 0, "Standard"}, {16, 5, 1, ""},       {16, 0, 8, ""},    {4, 0, 0, ""},
        {1, 2, 1, ""},        {65536, 2, 1, "20 W"},
    };
    for (const auto& c : models)
        EXPECT_STREQ(CHardwareText::LightSourceModelName(c.type, c.variant, c.index), c.model)
            << c.type << " " << c.variant << " " << c.index;

    struct Lamp {
        int type, index;
        const char* name;
    };
    const Lamp lamps[] = {
        {0, 0, "Shine through lamp"}, {2, 1, "Deuterium lamp"}, {4, 2, "Halogen lamp"}, {4, 3, ""},
        {1, 0, ""},                   {1, 1, "PerkinElmer 1160 series"}, {1, 3, "PerkinElmer 3100 (MiniBlitz)"},
        {3, 0, ""},                   {3, 2, "Halogen lamp"},      {16, 0, "Laser diode"}, {16, 1, ""},
        {5, 0, ""},
    };
    for (const auto& l : lamps) EXPECT_STREQ(CHardwareText::LampName(l.type, l.index), l.name) << l.type << " " << l.index;

    for (int type : {0, 1, 2, 3, 4, 16}) EXPECT_STRNE(CHardwareText::LightSourceTypeName(type), "") << type;
    for (int type : {5, 15, 17, -1}) EXPECT_STREQ(CHardwareText::LightSourceTypeName(type), "") << type;
}

TEST(SensorSizeInfo, TableLookups) {
    // FindRow returns the row index for a type code, or 0xFFFF if there is none; an out-of-range
    // row gives null names, type 0xFFFF and group 0.
    EXPECT_EQ(CSensorSizeInfo::FindRow(16), 7);
    EXPECT_EQ(CSensorSizeInfo::FindRow(12), 18);
    EXPECT_EQ(CSensorSizeInfo::FindRow(27), 0xFFFF);
    EXPECT_STREQ(CSensorSizeInfo::GetShortCode(16), "CZMMS");
    EXPECT_EQ(CSensorSizeInfo::GetShortCode(27), nullptr);
    EXPECT_EQ(CSensorSizeInfo::GetFullName(99), nullptr);
    EXPECT_EQ(CSensorSizeInfo::GetTypeCodeAt(27), 128);
    EXPECT_EQ(CSensorSizeInfo::GetTypeCodeAt(28), 0xFFFF);
    EXPECT_EQ(CSensorSizeInfo::GetGroupAt(28), 0);
    EXPECT_EQ(CSensorSizeInfo::GetFullNameAt(28), nullptr);
    EXPECT_EQ(CSensorSizeInfo::GetShortCodeAt(-1), nullptr);  // 0xFFFF as a row
    // The group is packed into the high byte and the row into the low byte, as 0x0207 for row 7 in
    // group 2 shows; 0x0A1B is row 27 in group 10.
    EXPECT_EQ(CSensorSizeInfo::GetGroupAndRow(27), 0x0A1B);
    EXPECT_EQ(CSensorSizeInfo::GetGroupAndRow(28), 0);
    EXPECT_EQ(CSensorSizeInfo::GetRowCount(), 28);
    // The type codes are unique, and every row is found again by its code.
    for (int r = 0; r < CSensorSizeInfo::GetRowCount(); ++r)
        EXPECT_EQ(CSensorSizeInfo::FindRow(CSensorSizeInfo::GetTypeCodeAt(r)), r) << r;
}

TEST(SensorSizeInfo, PlainRowAccessors) {
    EXPECT_EQ(GetSensorRowCount(), 28);
    uint16_t type = 0, group = 0;
    int groupAndRow = 0;
    char name[64];
    int size = sizeof name;
    EXPECT_EQ(GetSensorRow(7, &type, &group, &groupAndRow, name, &size), 1);
    EXPECT_EQ(type, 16);
    EXPECT_EQ(group, 2);
    EXPECT_EQ(groupAndRow, 0x0207);
    EXPECT_STREQ(name, "Varel Optik MMS");
    // Null pointers skip their fields, but a name buffer without a size pointer is refused.
    EXPECT_EQ(GetSensorRow(7, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(GetSensorRow(7, nullptr, nullptr, nullptr, name, nullptr), 0);
    EXPECT_EQ(GetSensorRow(28, &type, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GetSensorRow(-1, &type, nullptr, nullptr, nullptr, nullptr), 0);
    // Row 1 holds a 21-character name.
    char small[5];
    size = sizeof small;
    // A buffer that is too small fails and reports the needed size, 21; a size of 22 fits the 21
    // characters plus the terminator.
    EXPECT_EQ(GetSensorRow(1, nullptr, nullptr, nullptr, small, &size), 0);
    EXPECT_EQ(size, 21);
    size = 22;
    EXPECT_EQ(GetSensorRow(1, nullptr, nullptr, nullptr, name, &size), 1);
    EXPECT_STREQ(name, "CCD Kisaragi S-7030-4");
}

TEST(HardwareText, LookupsUnderCommaLocale) {
    // Sizes must format without locale separators even when the numeric locale uses a decimal
    // comma; the locale is reset to "C" afterwards.
    if (!UseCommaLocale()) GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_STREQ(CHardwareText::SensorSizeName(1024), "1024");
    EXPECT_STREQ(CHardwareText::SensorSizeName(4256), "8x532");
    CHardwareText t;
    EXPECT_STREQ(t.GetSensorSizeText(123456), "Sensor Size: 123456");
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
