#pragma once
// Display texts of the electronics' hardware codes, and the sensor table.
#include <cstdint>

#include "prismel/prismel_api.h"

class PRISMEL_API CHardwareText {
public:
    CHardwareText();
    ~CHardwareText();
    CHardwareText(const CHardwareText&) = delete;
    CHardwareText& operator=(const CHardwareText&) = delete;

    // Captioned texts in the object's 100-character buffer, valid until the next
    // text of the same object; null when the buffer could not be allocated.
    const char* GetInterfaceText(int type);
    const char* GetInsertionBoardText(int value);
    const char* GetFrontEndText(int type);
    const char* GetMultiplexerText(int type);
    const char* GetDZATypeText(int code);
    const char* GetSensorTypeText(int code);
    const char* GetSensorSizeText(int size);
    const char* GetSensorSizeText(int type, int size);

    // Bare names; codes without a row give the group's INVALID text.
    static const char* GetInterfaceName(int type);
    static const char* GetInsertionBoardName(int value);
    static const char* GetFrontEndName(int type);
    static const char* GetMultiplexerName(int type);
    static const char* SensorTypeName(int code);
    static const char* DZATypeName(int code);
    // "8x532", "8x1044" or the decimal size. The decimal text lives in one buffer
    // per thread that the next call overwrites: callers that keep it copy it.
    static const char* SensorSizeName(int size);
    static const char* SensorSizeName(int type, int size);
    // Light-source module texts; never null, empty for unknown codes.
    static const char* LightSourceTypeName(int type);
    static const char* LightSourceModelName(int type, int variant, int index);
    static const char* LampName(int type, int index);

    static int MaxFrontEndType();
    static int MaxInsertionBoardType();
    static int MaxInterfaceType();
    static int MaxMultiplexerType();
    static int SensorTypeCount();

private:
    const char* compose(const char* caption, const char* name);

    char* text;
};

// The sensor table: per row a group, a type code, a short code (used in file
// names) and a full name. Rows and type codes are taken as 16-bit values; type
// code 12 is read as 11.
class PRISMEL_API CSensorSizeInfo {
public:
    CSensorSizeInfo();
    CSensorSizeInfo(const CSensorSizeInfo&);
    virtual ~CSensorSizeInfo();

    static constexpr int kRowCount = 28;
    static constexpr int kNotFound = 0xFFFF;

    static int FindRow(int typeCode);            // row, or 0xFFFF
    static const char* GetFullName(int typeCode);  // null when not found
    static const char* GetShortCode(int typeCode);
    static int GetTypeCodeAt(int row);    // 0xFFFF above row 27
    static int GetGroupAt(int row);       // 0 above row 27
    static const char* GetFullNameAt(int row);
    static const char* GetShortCodeAt(int row);
    static int GetGroupAndRow(int row);   // group << 8 | low 8 bits of the row; 0 above row 27
    static int GetRowCount();
    // Writes the size name into buffer (at least 12 characters) and returns it;
    // with a null buffer returns the text as SensorSizeName does.
    static const char* FormatSensorSize(int size, char* buffer);
    static const char* FormatSensorSize(int type, int size, char* buffer);
};
