#pragma once
// IES LM-63-2002 photometric file writer.
#include "kvmath/kvmath_api.h"

#include <stddef.h>
#include <stdint.h>

KVMATH_BEGIN_C

#define IES_KEYWORD_ENTRIES 25
#define IES_MAX_HORIZONTAL 500
#define IES_MAX_VERTICAL 500

// The record is byte-packed: the measurement program declares the same layout.
#pragma pack(push, 1)

typedef struct IesKeyword {
    int32_t used;  // the line is written when not 0
    char keyword[31];  // without brackets
    char value[31];
} IesKeyword;

typedef struct IesFileData {
    char fileName[512];
    IesKeyword keywords[IES_KEYWORD_ENTRIES];
    int32_t tiltMode;  // 0: file named in `tilt`; 1: INCLUDE; 2: NONE
    char tilt[512];
    int32_t horizontalCount;  // candela rows, at most IES_MAX_HORIZONTAL
    int32_t verticalCount;    // values per row, at most IES_MAX_VERTICAL
    float horizontal[IES_MAX_HORIZONTAL];  // degrees
    float vertical[IES_MAX_VERTICAL];      // degrees
    char header[516];  // the operator's procedure header; not written to the file
    float candelaMultiplier;
    float* candela;  // horizontalCount rows of verticalCount values, the caller's
} IesFileData;

#pragma pack(pop)

// 1 written; -1 the file cannot be created; -2 a null record, an angle count
// outside 1..500, or no candela table (nothing is written); -3 the file could
// not be written completely.
KVMATH_API int WriteFileIES(const IesFileData* ies);

KVMATH_END_C

#ifdef __cplusplus
static_assert(sizeof(IesKeyword) == 66);
static_assert(offsetof(IesFileData, keywords) == 512);
static_assert(offsetof(IesFileData, tiltMode) == 2162);
static_assert(offsetof(IesFileData, horizontalCount) == 2678);
static_assert(offsetof(IesFileData, horizontal) == 2686);
static_assert(offsetof(IesFileData, vertical) == 4686);
static_assert(offsetof(IesFileData, header) == 6686);
static_assert(offsetof(IesFileData, candelaMultiplier) == 7202);
static_assert(offsetof(IesFileData, candela) == 7206);
// 7210 bytes with the 32-bit pointer of the original.
static_assert(sizeof(IesFileData) == 7206 + sizeof(float*));
#endif
