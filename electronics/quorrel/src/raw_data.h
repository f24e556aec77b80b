#pragma once
// The raw-data record behind a client's handle: what the last acquisition on
// the mapped channel stored, and the record's own linearization object. The
// library allocates records from the process heap and keeps the set of live
// ones, so that a handle it never gave out, or one already freed, is refused.
#include <cstddef>
#include <cstdint>

#include "prismel/arrays.h"
#include "prismel/linearization.h"
#include "quorrel/quorrel_types.h"

// Prismel's linearization with the library's own deleting destructor; adds no fields.
class CLinearizationEx : public CLinearization {
public:
    CLinearizationEx();
    ~CLinearizationEx() override;

    int LastError() const { return lastError; }
    int ValueCount() const { return valueCount; }
    // c0-c3 of the first pixel of the loaded table; false when none is loaded.
    bool FirstCoefficients(float (&out)[4]) const {
        if (valueCount <= 0 || !table) return false;
        for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(table[k]);
        return true;
    }
};

struct QuorrelRawData {
    uint32_t magic;  // kRawDataMagic once allocation completed; nothing reads it
    QuorrelScanEntry* scanEntries;  // one per scan of the last acquisition, or null
    int32_t scanEntryCount;
    double integrationTime;  // ms
    int32_t averageNumber;
    int32_t scanCount;
    int32_t pixelCount;  // values per scan; the stored-data copies use it as length
    int32_t darkSubtracted;
    int32_t darkCorrectionMode;  // 1: acquisitions subtract darkCurrent from spectra
    CDoubleArray pixelNumbers;   // 1-based pixel number of each value
    CDoubleArray darkCurrent;
    CDoubleArray previousDarkCurrent;
    CDoubleArray rawData;  // pixelCount values per scan, scans one after the other
    int32_t channelSensorCode;  // the four channel fields: -1 until mapped
    int32_t channelPixelCount;
    int32_t channelRows;
    int32_t channelSensorWord4;
    int32_t flags;  // kLinearizationLoaded, kLinearizationFromFile
    CLinearizationEx* linearization;
    double maxValue;
    double minValue;
    double maxPercent;
    double minPercent;
    uint64_t timeBase;  // file time from which device time stamps count
    int32_t darkDeleted;
    uint64_t firstScanCounter;
    uint64_t timeOffset;  // 100-ns units added to timeBase after counter wrap-arounds
    int32_t interfaceId;  // 0 when not mapped
};

// The record crosses the library boundary as a pointer only, but keeps the
// field order of its original layout around its pointers and arrays.
static_assert(offsetof(QuorrelRawData, scanEntries) > offsetof(QuorrelRawData, magic));
static_assert(offsetof(QuorrelRawData, scanEntryCount) > offsetof(QuorrelRawData, scanEntries));
static_assert(offsetof(QuorrelRawData, integrationTime) > offsetof(QuorrelRawData, scanEntryCount));
static_assert(offsetof(QuorrelRawData, darkCorrectionMode) - offsetof(QuorrelRawData, averageNumber) == 16);
static_assert(offsetof(QuorrelRawData, pixelNumbers) > offsetof(QuorrelRawData, darkCorrectionMode));
static_assert(offsetof(QuorrelRawData, rawData) - offsetof(QuorrelRawData, pixelNumbers) == 3 * sizeof(CDoubleArray));
static_assert(offsetof(QuorrelRawData, channelSensorCode) == offsetof(QuorrelRawData, rawData) + sizeof(CDoubleArray));
static_assert(offsetof(QuorrelRawData, flags) - offsetof(QuorrelRawData, channelSensorCode) == 16);
static_assert(offsetof(QuorrelRawData, linearization) > offsetof(QuorrelRawData, flags));
static_assert(offsetof(QuorrelRawData, maxValue) > offsetof(QuorrelRawData, linearization));
static_assert(offsetof(QuorrelRawData, timeBase) - offsetof(QuorrelRawData, maxValue) == 32);
static_assert(offsetof(QuorrelRawData, darkDeleted) > offsetof(QuorrelRawData, timeBase));
static_assert(offsetof(QuorrelRawData, firstScanCounter) > offsetof(QuorrelRawData, darkDeleted));
static_assert(offsetof(QuorrelRawData, interfaceId) > offsetof(QuorrelRawData, timeOffset));

namespace quorrel {

constexpr uint32_t kRawDataMagic = 0x12345678u;
constexpr int32_t kLinearizationLoaded = 1;
constexpr int32_t kLinearizationFromFile = 2;

// Statistics before any acquisition: no value seen yet.
constexpr double kNoMaxValue = -100000.0;
constexpr double kNoMinValue = 100000.0;
constexpr double kNoMaxPercent = -100.0;
constexpr double kNoMinPercent = 100.0;

// A zeroed record on the process heap with its initial values and empty arrays,
// counted as live; null when the heap has no room.
QuorrelRawData* NewRawRecord();
// Creates the record's linearization object and sets its magic; false when the
// object could not be had (the record stays live without its magic).
bool CreateRecordLinearization(QuorrelRawData* record);
bool IsLiveRecord(const QuorrelRawData* record);
// Deletes the linearization object, releases the arrays and scan entries and
// returns the record to the heap. False with the system error when the heap
// refuses the block; the record is then no longer live all the same.
bool ReleaseRawRecord(QuorrelRawData* record, uint32_t* systemError);
// Room for count scan entries, zeroed; count 0 frees them. False when the heap has no room.
bool SetScanEntryCount(QuorrelRawData& record, int count);
// Maximum, minimum and the two percentages back to "no value seen yet".
void ResetStatistics(QuorrelRawData& record);

}  // namespace quorrel
