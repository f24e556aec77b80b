#pragma once
// Per-pixel linearization: a cubic polynomial per pixel, c0 + c1 x + c2 x^2 + c3 x^3,
// loaded from a ".TLC" file of the application data directory.
#include <cstdint>
#include <cstdio>

#include "prismel/prismel_api.h"

class PRISMEL_API CLinearization {
public:
    // lastError values
    static constexpr int kBadArgument = 1;
    static constexpr int kNoMemory = 2;
    static constexpr int kFileMissing = 16;
    static constexpr int kFileDenied = 17;
    static constexpr int kFileOpen = 18;
    static constexpr int kFileShort = 19;
    static constexpr int kBadMagic = 32;
    static constexpr int kBadVersion = 33;
    static constexpr int kBadCounts = 34;  // also counts beyond kMaxValues
    static constexpr int kCountMismatch = 36;
    static constexpr int kNotLoaded = 37;
    static constexpr int kBadSelector = 38;
    static constexpr int kNoDataPath = 0x10000;  // or no sensor row for the type
    static constexpr int kInternal = 0x10001;

    static constexpr uint32_t kMagic = 0xA1B7C5FEu;
    static constexpr uint32_t kVersion = 256;
    static constexpr int kHeaderSize = 32;
    static constexpr int kTextSize = 256;
    // Largest pixel count x row count accepted; far above every sensor, small
    // enough that a damaged file cannot ask for gigabytes.
    static constexpr int kMaxValues = 1 << 22;

    CLinearization();
    virtual ~CLinearization();
    CLinearization(const CLinearization&) = delete;
    CLinearization& operator=(const CLinearization&) = delete;

    bool Reset();
    bool Clear();
    bool IsLoaded();
    // Loads "<short code>_<size name>.TLC" of the sensor from the data directory.
    bool LoadForSensor(int sensorType, int sensorSize);
    // Loads the file of the same name and extension from the data directory.
    bool LoadFile(const char* path);
    bool LoadFromPath(const char* path);
    // Data directory + name + ".TLC" (sensorFile) or + extension; free() the result.
    char* BuildPath(const char* name, const char* extension, bool sensorFile);
    // In place; count must equal the loaded value count.
    bool Apply(double* values, int count);
    bool ApplyTo(const double* source, double* target, int count);
    // The polynomials of the first count entries; source and target may be the same.
    bool Evaluate(const double* source, double* target, int count);
    int GetLastError();
    int GetValueCount();
    // The description of the loaded file, or null when empty.
    const char* GetText();
    // Selector 1 format version, 2 pixel count, 3 row count. Selector 16, the
    // description's address, does not fit 32 bits here: it fails with 38 and is
    // answered by the overload below (or GetText).
    bool GetInfo(int selector, uint32_t* out);
    bool GetInfo(int selector, const char** text);

    bool ReadHeader(FILE* file);
    bool ReadText(FILE* file);
    bool ReadData(FILE* file, float** buffer);
    bool BuildTable(float* buffer);

protected:
    int lastError;
    char* dataPath;
    int valueCount;
    uint8_t* header;
    char* text;
    // valueCount entries of c0, c1, c2, c3; entry p + k x pixel count is pixel p of row k.
    double* table;

private:
    uint32_t headerWord(int index) const;
};

PRISMEL_BEGIN_C
// Writes a ".TLC" file: 0 success, 1 bad argument, 2 cannot create, 3 short write.
// data holds pixelCount x 4 floats; text is cut to 255 characters.
PRISMEL_API int WriteLinearizationFile(const char* path, int pixelCount, int rowCount, const char* text,
                                       const float* data);
PRISMEL_END_C
