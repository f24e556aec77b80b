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

// Date and time of one scan: eight words, microsecond first. UTC wherever the
// library stores or computes it; only Quorrel_GetStoredTime converts to local time.
typedef struct QuorrelTimeStamp {
    uint16_t microsecond;  // 0-999 (a stored stamp may hold 1000, see the device's time stamps)
    uint16_t millisecond;
    uint16_t second;
    uint16_t minute;
    uint16_t hour;
    uint16_t day;
    uint16_t month;
    uint16_t year;
} QuorrelTimeStamp;

// Date and time of a record's first scan as Quorrel_GetStoredTime returns it.
typedef struct QuorrelStoredTime {
    uint16_t second;
    uint16_t minute;
    uint16_t hour;
    uint16_t day;
    uint16_t month;
    uint16_t year;
} QuorrelStoredTime;

// One scan of the last acquisition into a raw-data record.
typedef struct QuorrelScanEntry {
    QuorrelTimeStamp stamp;
    int32_t scanCounter;     // running scan counter of the device
    uint32_t reserved;       // never written by the library
    uint64_t microseconds;   // since the device's time base; only the low 48 bits count
} QuorrelScanEntry;

// A raw-data record belongs to the library; the client only keeps the handle.
typedef struct QuorrelRawData QuorrelRawData;
typedef QuorrelRawData* QuorrelRawDataHandle;

QUORREL_END_C

#ifdef __cplusplus
static_assert(sizeof(QuorrelTimeStamp) == 16);
static_assert(offsetof(QuorrelTimeStamp, second) == 4);
static_assert(offsetof(QuorrelTimeStamp, year) == 14);
static_assert(sizeof(QuorrelStoredTime) == 12);
static_assert(offsetof(QuorrelStoredTime, year) == 10);
static_assert(sizeof(QuorrelScanEntry) == 32);
static_assert(offsetof(QuorrelScanEntry, scanCounter) == 16);
static_assert(offsetof(QuorrelScanEntry, reserved) == 20);
static_assert(offsetof(QuorrelScanEntry, microseconds) == 24);
static_assert(sizeof(QuorrelErrorRecord) == 68);
static_assert(offsetof(QuorrelErrorRecord, code) == 4);
static_assert(offsetof(QuorrelErrorRecord, function) == 8);
static_assert(offsetof(QuorrelErrorRecord, reserved) == 58);
static_assert(offsetof(QuorrelErrorRecord, info) == 60);
static_assert(offsetof(QuorrelErrorRecord, interfaceId) == 64);
#endif
