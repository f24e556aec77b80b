#pragma once
// Merge of a dynamic-range-extension series: spectra of the same light taken at
// rising integration times, combined into one spectrum of wider dynamic range.
#include <stddef.h>
#include <stdint.h>

#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

#define DRE_STEP_VALUES 2048
#define DRE_SLOTS 16          // slot 0 the result, slots 1..15 the steps
#define DRE_MERGE_PIXELS 1024 // the merge's pixel mask

// DREprocess results besides 1 and a negative collection status.
enum {
    DRE_MERGED = 1,
    DRE_BLEND_AFTER_BAD_TIME = -5,  // a blended step follows one with a time <= 0
    DRE_BAD_TIME = -6,              // the last copied or last reached step has a time <= 0
    DRE_NO_RECORD = -111,
    DRE_NO_PIXELS = -112,
    DRE_TOO_MANY_PIXELS = -113,  // more than DRE_MERGE_PIXELS
    DRE_NO_STEPS = -114,         // stepCount below 1 after a good collection
    DRE_TOO_MANY_STEPS = -115,   // stepCount above 15
};

typedef struct DREStep {
    int32_t averages;
    float integrationTimeMs;  // slot 0: first good time before, result time (or error code) after
    double maxCounts;
    double minCounts;
    double scale;                  // level ratio applied by the merge
    double processingReserved[5];  // the merge's block is 48 bytes; the rest is unused
    double spectrum[DRE_STEP_VALUES];
} DREStep;

typedef struct DREScanRecord {
    int32_t control;
    int32_t status;      // negative when the collection failed
    int32_t stepCount;   // last step slot in use
    int32_t pixelCount;  // values per spectrum
    int32_t parametersSet;  // 0: the merge writes the four defaults below first
    float lowThreshold;     // counts: pixels above it match levels (100)
    float highThreshold;    // counts: pixels above it, with 8 on each side, are not taken (10000)
    int32_t minOverlapPixels;  // matching pixels sought when lowering the low threshold (20)
    double ratioTolerance;     // largest accepted deviation of a level ratio from 1 (0)
    DREStep step[DRE_SLOTS];
} DREScanRecord;

// Merges steps 1..stepCount into slot 0. The first argument is not read.
KVMATH_API int DREprocess(int reserved, DREScanRecord* record);

KVMATH_END_C

#ifdef __cplusplus
// The sensor interface fills the same record: keep its layout.
static_assert(offsetof(DREScanRecord, parametersSet) == 16 && offsetof(DREScanRecord, ratioTolerance) == 32);
static_assert(offsetof(DREScanRecord, step) == 40);
static_assert(offsetof(DREStep, maxCounts) == 8 && offsetof(DREStep, scale) == 24);
static_assert(offsetof(DREStep, spectrum) == 72 && sizeof(DREStep) == 72 + 8 * DRE_STEP_VALUES);
static_assert(sizeof(DREScanRecord) == 40 + DRE_SLOTS * sizeof(DREStep));
#endif
