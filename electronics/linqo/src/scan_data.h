#pragma once
// Scan records behind the 48-byte scan-data head, the scan buffer they are
// parsed into and the FIFO of streamed spectra.
#include <boost/circular_buffer.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <memory>

#include "linqo/linqo_types.h"

namespace linqo {

constexpr uint32_t kRecordStart = 0x7FFF0000;
constexpr uint32_t kRecordEnd = 0x7FFF;
constexpr uint32_t kRecordSync = 0xA0A00A0A;
constexpr size_t kClassicRecordHead = 24;  // values follow
constexpr size_t kStreamRecordHead = 52;
constexpr size_t kRecordTail = 4;
constexpr uint32_t kNoRange = 0xFFFFFFFF;
// The largest scan buffer a configuration may ask for.
constexpr uint64_t kMaxScanBufferBytes = 64ull << 20;

// Status words the buffers report.
enum ScanStatus : uint16_t {
    kStatusSaturatedHigh = 199,
    kStatusSaturatedLow = 198,
    kStatusRecordsLost = 196,
    kStatusKeptFromFailedEvent = 195,
    kStatusBufferBusy = 194,
    kStatusOldEvent = 190,
};

struct LinqoScanBuffer {
    uint8_t valid = 0;
    uint8_t rangesPresent = 0;
    uint8_t dataFormat = 0;
    uint8_t channelCount = 0;
    uint16_t recordCount = 0;
    uint32_t valuesPerChannel = 0;
    uint32_t valuesPerRecord = 0;
    uint32_t range1 = kNoRange;
    uint32_t range2 = kNoRange;
    uint32_t bytesPerScan = 0;
    uint16_t capacity = 0;
    std::unique_ptr<uint8_t[]> pixels;
    std::unique_ptr<LinqoScanInfo[]> info;
    boost::mutex mutex;

    size_t PixelBytes() const { return static_cast<size_t>(capacity) * bytesPerScan; }
    // Makes room for scans slots of bytesPerScan bytes, reusing the arrays when
    // they are not much larger than needed; then clears. False without memory.
    bool Adapt(uint32_t scans, uint64_t bytesPerScan);
    // Zeroes the arrays (kept) and resets the header.
    void Clear();
    void ResetHeader();
    void Free();
};

// The device state the record parsers read, taken under the device lock.
struct ScanParseSetup {
    uint8_t readoutMode = 0;
    uint8_t dataFormat = 0;
    uint8_t acquisitionMode = 0;
    uint8_t channelCount = 1;
    uint8_t leadingPixels = 0;
    uint8_t trailingPixels = 0;
    uint16_t scanCount = 0;       // of the configuration
    uint16_t channelLength = 0;
    uint16_t sensorWorkMode = 0;
    uint16_t bufferScans = 0;
    uint32_t flags = 0;           // configuration flags
    uint32_t configValuesPerScan = 0;  // per channel
    uint32_t valuesPerScan = 0;   // the device's, all channels side by side
    uint32_t sensorPixels = 0;
    bool recordStream = false;
};

struct ParseOutcome {
    int32_t result = 0;
    uint16_t status = 0;
    uint16_t index = 0;
};

// Format-0 records (readout mode 1) and format-1 records (readout mode 5) into
// the buffer. lastCounter is the counter of the last record received.
ParseOutcome ParseClassicScans(const ScanParseSetup& setup, const uint8_t* records, uint16_t count,
                               uint32_t recordSize, uint8_t recordFormat, LinqoScanBuffer& buffer,
                               uint16_t& lastCounter);
ParseOutcome ParseRecordScans(const ScanParseSetup& setup, const uint8_t* records, uint16_t count,
                              uint32_t recordSize, uint8_t recordFormat, LinqoScanBuffer& buffer,
                              uint16_t& lastCounter);
ParseOutcome ParseScans(const ScanParseSetup& setup, const uint8_t* records, uint16_t count,
                        uint32_t recordSize, uint8_t recordFormat, LinqoScanBuffer& buffer,
                        uint16_t& lastCounter);

// Bytes of one scan slot: channels x values x value width (all ones without a
// configuration). 64-bit, so that no product wraps.
uint64_t FrameBytesFor(bool configured, uint8_t channelCount, uint32_t valuesPerScan, uint8_t dataFormat);

struct LinqoSpectrumRecord {
    uint32_t size = 0;
    boost::shared_ptr<uint8_t[]> data;
    uint16_t status = 0;
    LinqoScanInfo info{};
};

struct LinqoSpectraFifo {
    uint32_t recordBytes = 0;
    uint16_t capacity = 0;
    int32_t lastError = 0;
    uint16_t errorDetail = 0;
    uint16_t lastStatus = 0;
    LinqoScanInfo lastInfo{};
    bool haveLastInfo = false;
    int32_t lost = 0;
    int32_t consecutiveErrors = 0;
    int32_t unread = 0;
    boost::mutex mutex;
    boost::circular_buffer<LinqoSpectrumRecord> ring;

    // Called with the mutex held.
    bool Reset(uint16_t capacity, uint32_t recordBytes);
    void Empty();
    bool Full() const { return unread >= capacity; }
    // 0, or 5000 (more than one scan), 2000 (no pixel data), 2001 (no scan information).
    int Push(const LinqoScanBuffer& buffer, uint16_t status);
    bool Pop(LinqoSpectrumRecord& out);
};

}  // namespace linqo
