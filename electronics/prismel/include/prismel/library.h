#pragma once
// Plain exports of the library: version, time helpers, whole-number test,
// directory creation, the numeric locale guard and the sensor table accessors.
#include <cstdint>

#include "prismel/prismel_api.h"

// Calendar record of MakeTime.
struct PrismelDateTime {
    uint16_t second;
    uint16_t minute;
    uint16_t hour;
    uint16_t day;    // 1-31
    uint16_t month;  // 1-12
    uint16_t year;   // four digits
};

PRISMEL_BEGIN_C

// 0x01080200: version 1.8.2.0, one byte per part.
PRISMEL_API uint32_t GetLibraryVersion(void);
// "GMT +01:00" for secondsWest = -3600; -1 takes the current zone's standard offset.
// The text lives in a buffer of the calling thread until its next call.
PRISMEL_API const char* FormatTimeZone(int secondsWest);
// Local calendar time to seconds since 1970 UTC. The daylight-saving flag is the
// zone's "has daylight saving at all", not whether it is in force on that date.
// -1 for null.
PRISMEL_API int64_t MakeTime(const PrismelDateTime* time);
// True when value lies within tolerance of a whole number (|tolerance| < 1);
// the integer part is stored when integerPart is given.
PRISMEL_API bool IsNearlyIntegral(double value, double tolerance, double* integerPart);
// Creates the directory and every missing parent; "\" counts as "/".
PRISMEL_API bool CreateDirectoryTree(const char* path);
// When the decimal point is not ".", switches the calling thread to the "C"
// numeric category and returns an owned copy of the previous numeric locale's
// name; otherwise null. EndNumericLocale takes that value back (null: nothing).
PRISMEL_API char* BeginNumericLocale(void);
PRISMEL_API void EndNumericLocale(char* saved);
PRISMEL_API uint16_t GetSensorRowCount(void);
// Outputs of a sensor table row; 1 when the row exists and the name (if asked
// for) fitted, else 0 with *bufferSize set to the name's length when it did not fit.
PRISMEL_API int GetSensorRow(int row, uint16_t* typeCode, uint16_t* group, int* groupAndRow, char* name,
                             int* bufferSize);

PRISMEL_END_C

// Strings stored one after another in one growing buffer and named by offset.
// Offset 0 holds an empty string and stands for "no string".
class PRISMEL_API CTextPool {
public:
    explicit CTextPool(int growBy = 512);
    ~CTextPool();
    CTextPool(const CTextPool&) = delete;
    CTextPool& operator=(const CTextPool&) = delete;

    // Empties the pool and sets the growth step back to 512.
    void Init();
    // Offset of the stored copy, 0 for null text or a failed growth.
    int AddString(const char* text);
    // Grows by whole steps so that at least `needed` more bytes fit.
    bool Grow(int needed);
    // Releases the buffer; false when there was none.
    bool Free();

    // The string at an offset, or null for 0 and offsets outside the buffer.
    const char* String(int offset) const { return offset > 0 && offset < capacity && data ? data + offset : nullptr; }

    int growBy;
    int capacity;
    int used;
    char* data;
};
