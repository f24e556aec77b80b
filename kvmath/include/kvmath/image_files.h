#pragma once
// Two-dimensional array files (56-byte header, elements of 2, 4 or 8 bytes) and
// image files (16-byte header, frames of pixels), their text exports and image
// statistics. Both containers are little-endian on disk.
#include "kvmath/kvmath_api.h"

#include <stddef.h>
#include <stdint.h>

KVMATH_BEGIN_C

// Header of a two-dimensional array file. The two reserved blocks are written as
// the caller gives them and never interpreted.
typedef struct tHeader {
    char reserved0[4];
    int32_t rows;
    int32_t columns;
    int32_t planes;
    int32_t elementBytes;  // 2: uint16, 4: uint32, 8: double
    char reserved1[36];
} tHeader;

// Header of an image file; the pixels follow frame after frame, row after row.
typedef struct typ_imgHeader {
    uint32_t width;
    uint32_t height;
    uint32_t frames;
    uint32_t bitsPerPixel;  // 16 for counts, 32 for reals
} typ_imgHeader;

typedef struct ImageStatistics {
    int32_t width;
    int32_t height;
    float mean;
    float averageDeviation;
    float standardDeviation;
    float variance;  // divisor n - 1
    float skewness;
    float kurtosis;  // excess
    float minimum;
    float maximum;
    int32_t reserved;  // always 0
} ImageStatistics;

// Wrappers over one module-level CFileRoutines2d; results as its methods.
KVMATH_API int FileRoutines2_GetHeader(const char* path, tHeader* header);
KVMATH_API int FileRoutines2_ReadBinary(const char* path, tHeader* header, void* buffer);
KVMATH_API int FileRoutines2_WriteBinary(const char* path, const tHeader* header, const void* data);
KVMATH_API int FileRoutines2_BinaryToText(const char* binaryPath, const char* textPath, char separator);

// Moments, minimum and maximum of width x height values. 1, or 0 (record
// untouched) for fewer than two values, a negative side or a null pointer.
KVMATH_API int ImageStats(const float* values, int width, int height, ImageStatistics* stats);

KVMATH_END_C

#ifdef __cplusplus
static_assert(offsetof(tHeader, rows) == 4);
static_assert(offsetof(tHeader, elementBytes) == 16);
static_assert(offsetof(tHeader, reserved1) == 20);
static_assert(sizeof(tHeader) == 56);
static_assert(sizeof(typ_imgHeader) == 16);
static_assert(offsetof(ImageStatistics, mean) == 8);
static_assert(sizeof(ImageStatistics) == 44);

class KVMATH_API CFileRoutines2d {
public:
    // 1; -1 cannot open; -2 header short, element size not 2, 4 or 8, a negative
    // count, or a data size beyond 2^31 - 1 bytes.
    int GetHeader(const char* path, tHeader* header);

    // Reads the elements into `buffer` and returns the number of planes; -1 cannot
    // open; -2 header short; -3 data short or element size not 2, 4 or 8; -4 a
    // negative count, a size beyond 2^31 - 1 bytes, or more bytes than `capacity`.
    // The buffer is touched only once the header and the file's length are checked.
    int ReadBinary(const char* path, tHeader* header, void* buffer, size_t capacity);
    // As above with no capacity: trusts the caller to have sized the buffer from
    // GetHeader (rows x columns x planes x elementBytes bytes).
    int ReadBinary(const char* path, tHeader* header, void* buffer);

    // Returns the number of planes; 0 (nothing written) for data of 3 bytes or
    // fewer, an element size other than 2, 4 or 8, an unusable size or null data;
    // -1 cannot create; -2 header not written; -3 data not written.
    int WriteBinary(const char* path, const tHeader* header, const void* data);

    // Writes the first plane as `rows` CR LF lines of `columns` values ("%u" for
    // integers, "%f" for reals) split by `separator`. 1; -1 bad header, data of
    // 1 byte or fewer or element size not 2, 4 or 8; -2 no memory; -3 data not
    // read; -4 text file cannot be created.
    int BinaryToText(const char* binaryPath, const char* textPath, char separator);
};

class KVMATH_API CimageFile {
public:
    // bitsPerPixel / 8 x frames x height x width; 0 when that does not fit in
    // 32 bits or the header is null.
    uint32_t BytesNeeded(const typ_imgHeader* header);

    // 1; -1 cannot open; -2 header short.
    int ReadHeader(const char* path, typ_imgHeader* header);

    // Reads at most `maxFrames` frames (the header's `frames` is lowered to it).
    // 1; -1 cannot open; -2 header short; -3 no buffer to be had (size beyond
    // 32 bits, beyond `capacity`, or no memory); -4 pixel data short.
    // The allocating form hands out a buffer to be released with free(); on a
    // failure nothing is handed out.
    int ReadFile(const char* path, uint16_t maxFrames, void** buffer, typ_imgHeader* header);
    int ReadFile(const char* path, uint16_t maxFrames, void* buffer, size_t capacity, typ_imgHeader* header);
    // As above with no capacity: trusts the caller to have sized the buffer from
    // ReadHeader and BytesNeeded, with the frames capped at `maxFrames`.
    int ReadFile(const char* path, uint16_t maxFrames, void* buffer, typ_imgHeader* header);

    // 1; -1 cannot create; -2 header not written (or null); -3 data not written
    // (null data, or a size beyond 32 bits).
    int WriteFile(const char* path, const void* data, const typ_imgHeader* header);

    // First frame as `height` CR LF lines of `width` comma-separated values:
    // "%u" for 16-bit pixels, reals otherwise ("%.6e" below 0.001 in magnitude,
    // "%.6f" above). 1; -1 width or height below 2, no data, a depth that holds
    // fewer bytes than the pixels read (below 32 bits other than 16), or the file
    // cannot be created.
    int WriteTextFile(const char* path, const void* data, const typ_imgHeader* header);
};
#endif
