/*
 * Allocates raw-data records on the library heap, builds their array members in place and
 * registers each finished record in a mutex-guarded set of live records, which IsLiveRecord
 * consults. NewRawRecord makes a record, and CreateRecordLinearization then gives it its
 * linearization. SetScanEntryCount resizes the scan entries at any time. ReleaseRawRecord drops
 * the record from the live set before it runs the array destructors by hand and returns the block
 * to the heap.
 */
#include "raw_data.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "application.h"
#include "platform/win/handle.h"
#include "platform/win/heap.h"

namespace quorrel {
namespace {

std::mutex g_liveLock;

// A function-local static, so the set exists on first use whatever the order of static
// initialization.
std::unordered_set<const QuorrelRawData*>& liveRecords() {
    static std::unordered_set<const QuorrelRawData*> records;
    return records;
}

}  // namespace

void ResetStatistics(QuorrelRawData& record) {
    record.maxValue = kNoMaxValue;
    record.minValue = kNoMinValue;
    record.maxPercent = kNoMaxPercent;
    record.minPercent = kNoMinPercent;
}

QuorrelRawData* NewRawRecord() {
    void* block = win::HeapAlloc(LibraryHeap(), win::HEAP_ZERO_MEMORY, sizeof(QuorrelRawData));
    if (!block) return nullptr;
    auto* record = static_cast<QuorrelRawData*>(block);
    std::memset(block, 0, sizeof(QuorrelRawData));
    // Heap memory holds no objects, so the arrays are constructed in place and ReleaseRawRecord
    // destroys them explicitly.
    for (CDoubleArray* array : {&record->pixelNumbers, &record->darkCurrent, &record->previousDarkCurrent,
                                &record->rawData})
        new (array) CDoubleArray();
    record->integrationTime = 0.0;
    record->darkCorrectionMode = 1;
    record->interfaceId = 0;
    record->channelSensorCode = -1;
    record->channelPixelCount = -1;
    record->channelRows = -1;
    record->channelSensorWord4 = -1;
    ResetStatistics(*record);
    // Registered only once fully initialized, so IsLiveRecord never admits a half-built record.
    std::lock_guard<std::mutex> g(g_liveLock);
    liveRecords().insert(record);
    return record;
}

bool CreateRecordLinearization(QuorrelRawData* record) {
    record->linearization = new (std::nothrow) CLinearizationEx();
    if (!record->linearization) return false;
    record->magic = kRawDataMagic;
    return true;
}

bool IsLiveRecord(const QuorrelRawData* record) {
    std::lock_guard<std::mutex> g(g_liveLock);
    return liveRecords().count(record) != 0;
}

bool SetScanEntryCount(QuorrelRawData& record, int count) {
    // The old entries go first, so after an allocation failure the record has no entries and a
    // count of 0.
    win::HeapFree(LibraryHeap(), 0, record.scanEntries);
    record.scanEntries = nullptr;
    record.scanEntryCount = 0;
    if (count <= 0) return true;
    void* block = win::HeapAlloc(LibraryHeap(), win::HEAP_ZERO_MEMORY, sizeof(QuorrelScanEntry) * count);
    if (!block) return false;
    record.scanEntries = static_cast<QuorrelScanEntry*>(block);
    record.scanEntryCount = count;
    return true;
}

bool ReleaseRawRecord(QuorrelRawData* record, uint32_t* systemError) {
    {
        std::lock_guard<std::mutex> g(g_liveLock);
        liveRecords().erase(record);
    }
    delete record->linearization;
    record->linearization = nullptr;
    record->rawData.~CDoubleArray();
    record->darkCurrent.~CDoubleArray();
    record->previousDarkCurrent.~CDoubleArray();
    record->pixelNumbers.~CDoubleArray();
    SetScanEntryCount(*record, 0);
    if (win::HeapFree(LibraryHeap(), 0, record)) return true;
    *systemError = win::GetLastError();
    return false;
}

}  // namespace quorrel

CLinearizationEx::CLinearizationEx() = default;

CLinearizationEx::~CLinearizationEx() = default;
