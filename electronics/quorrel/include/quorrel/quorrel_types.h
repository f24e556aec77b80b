#pragma once
// Records and callback types that cross the library's boundary.
#include <stddef.h>
#include <stdint.h>

#include "quorrel/quorrel_api.h"

QUORREL_BEGIN_C

// The last error of the process, as clients receive copies of it: 68 bytes,
// little-endian. Levels below 50 are errors, 50 and above warnings.
typedef struct QuorrelErrorRecord {
    int32_t level;      // 0 when no error was recorded
    int32_t code;
    char function[50];  // name of the export that failed: at most 49 characters and a zero
    uint8_t reserved[2];  // never written
    int32_t info;         // detail: a further code, a number the code explains, or a system error + 0x1000000
    int32_t interfaceId;  // the id the export was called with (for all interfaces: the one that failed)
} QuorrelErrorRecord;

// Acquisition-status callback: (the user value given at registration, two words
// of the request of the completed transfer, the transfer's system error word).
typedef void (*QuorrelAcqStatusCallback)(int32_t userValue, int32_t requestWord1, int32_t requestWord2,
                                         int32_t systemError);

QUORREL_END_C

#ifdef __cplusplus
static_assert(sizeof(QuorrelErrorRecord) == 68);
static_assert(offsetof(QuorrelErrorRecord, code) == 4);
static_assert(offsetof(QuorrelErrorRecord, function) == 8);
static_assert(offsetof(QuorrelErrorRecord, reserved) == 58);
static_assert(offsetof(QuorrelErrorRecord, info) == 60);
static_assert(offsetof(QuorrelErrorRecord, interfaceId) == 64);
#endif
