// The Ethernet box device's acquisitions: the demo scan and the reader that
// copies the box's scan buffer into the mapped raw-data records, with the
// packed pixel ranges, the per-scan stamps and the scan counter's wrap.
#include <algorithm>
#include <cstring>

#include "error_codes.h"
#include "linqo_device.h"
#include "platform/win/time.h"
#include "raw_data.h"

using namespace quorrel;

namespace {

// Reported when a read has channels to fill but no per-scan entries.
constexpr int32_t kCodeNoScanInfo = 502;
constexpr double kSignedFullScale = 32767;
constexpr double kUnsignedFullScale = 65535;
// Added to signed counts when the sensor counts unsigned, so -32768 becomes 0 and 32767 becomes
// 65535.
constexpr double kUnsignedShift = 32768;

// The 48-bit scan counter: stamp1 is the low part, the low 16 bits of stamp2 the high part; stamp2
// 0x12345 with stamp1 7 gives 0x2345 followed by 00000007.
uint64_t scanCounterOf(const LinqoScanInfo& entry) {
    return entry.stamp1 | static_cast<uint64_t>(entry.stamp2 & 0xFFFF) << 32;
}

}  // namespace

// Builds a short (24-byte) description with data format 5, so a demo read takes no packed ranges
// and draws its values from SimulatePixelValue.
bool CLinqo::AcquireDemoScan() {
    // A scan count of 0 still gives one scan.
    const int scans = std::max<int>(config.scanCount, 1);
    scanBufferInfo = LinqoScanBufferInfo{};
    scanBufferInfo.size = 24;
    scanBufferInfo.dataFormat = 5;
    scanBufferInfo.channelCount = config.channelCount;
    scanBufferInfo.recordCount = static_cast<uint16_t>(scans);
    scanBufferInfo.valuesPerChannel = config.valuesPerScan;
    scanBufferInfo.valuesPerScan = config.channelLength;
    // One entry per scan the description announces; the box's stamps are
    // UTC, and so are these.
    win::SYSTEMTIME now{};
    // GetSystemTime gives UTC, matching the box's own stamps.
    win::GetSystemTime(&now);
    LinqoScanInfo entry{};
    entry.hour = now.wHour;
    entry.minute = now.wMinute;
    entry.second = now.wSecond;
    entry.day = now.wDay;
    entry.month = now.wMonth;
    entry.year = now.wYear;
    // stamp1 and stamp2 stay zero, so the demo counter is 0 and StampFromBox never sees a wrap.
    entry.counter = 1;
    // One entry per announced scan, so ReadSpectra's size check on demoScanInfo passes.
    demoScanInfo.assign(static_cast<size_t>(scans), entry);
    return true;
}

// Returns how much to subtract from an unpacked index; with ranges 10..99 and 200..299, pixel 50
// gives 10 (packed 40) and pixel 200 gives 10-1+200-99 = 110 (packed 90, right after range one's
// 90 values).
int CLinqo::PackedPixelOffset(int j) const {
    if (j < 0 || j >= transferPixels) return -1;
    const int first1 = scanBufferInfo.range1First, last1 = scanBufferInfo.range1Last;
    const int first2 = scanBufferInfo.range2First, last2 = scanBufferInfo.range2Last;
    const bool inRange1 = j >= first1 && j <= last1;
    const bool inRange2 = j >= first2 && j <= last2;
    if (!inRange1 && !inRange2) return -1;
    return j < first2 ? first1 : first1 - 1 + first2 - last1;
}

// Index of a slot's first value within one scan's block; -1 when the multiplexer is not
// configured.
int CLinqo::FirstSampleOf(int slot) const {
    const QuorrelMuxControl& mux = muxControl;
    if (!mux.configured) return -1;
    const int kind = mux.kind;
    // In mode 1 and in these kinds every slot starts at value 0; kind 4 splits slot 0 from all
    // others.
    if (mux.mode == 1 || kind == 0 || kind == 6 || kind == 7 || kind == 9 || kind == 10) return 0;
    if (kind == 4) return slot > 0 ? 1 : 0;
    return slot;
}

double CLinqo::SampleAt(const SampleSource& s, int64_t index, int j) {
    // A null pixel pointer means demo mode.
    if (!s.pixels) return SimulatePixelValue(j);
    double value;
    switch (s.format) {
        case 1: {
            int16_t v;
            std::memcpy(&v, s.pixels + 2 * index, sizeof v);
            value = v;
            break;
        }
        case 3: {
            int32_t v;
            std::memcpy(&v, s.pixels + 4 * index, sizeof v);
            // Format 3 carries hundredths, so 12345 reads as 123.45.
            value = v / 100.0;
            break;
        }
        default: {
            if (s.packed) {
                const int offset = PackedPixelOffset(j);
                // Pixels outside both packed ranges were not sent and read as 0.
                if (offset < 0) return 0.0;
                index -= offset;
            }
            float v;
            std::memcpy(&v, s.pixels + 4 * index, sizeof v);
            // Float values return here without the unsigned shift.
            return v;
        }
    }
    // Only formats 1 and 3 get the shift; ReadSpectra also clears unsignedCounts for format 5.
    return s.unsignedCounts ? value + kUnsignedShift : value;
}

bool CLinqo::CheckReadIndices(int scans, int pixels, int first, int end, int stride, int blocks, bool packed) {
    // The data hold channelCount x valuesPerChannel values per record, as the
    // box device fills them: no index the read takes may lie outside.
    const int64_t extent = static_cast<int64_t>(scans) * scanBufferInfo.channelCount * scanBufferInfo.valuesPerChannel;
    // Each scan lies this many values after the previous one, so the first scan's lowest index and
    // the last scan's highest bound the whole read.
    const int64_t scanStep = static_cast<int64_t>(blocks) * pixels;
    const QuorrelMuxControl& mux = muxControl;
    for (int m = first; m < end; ++m) {
        // The same channels are skipped here as in ReadSpectra, so only the indices actually read
        // are checked.
        if (mux.edgeChannelsOnly && m != 0 && m != end - 1) continue;
        const int64_t k0 = FirstSampleOf(m);
        int64_t low = INT64_MAX, high = INT64_MIN;
        for (int j = 0; j < pixels; ++j) {
            int64_t index = k0 + static_cast<int64_t>(j) * (stride + 1);
            if (packed) {
                const int offset = PackedPixelOffset(j);
                // Pixels outside the packed ranges are never read, so they are not checked.
                if (offset < 0) continue;
                index -= offset;
            }
            low = std::min(low, index);
            high = std::max(high, index);
        }
        // A channel with no pixel in either range reads nothing.
        if (low == INT64_MAX) continue;
        // For example 2 scans of one 2048-value channel give extent 4096; with stride 0 and one
        // block, high 2047 + 2048 = 4095 passes.
        if (low < 0 || scanStep < 0 || high + (scans - 1) * scanStep >= extent)
            return SetError(kLevelHardware, kCodeInvalidParameter, 0);
    }
    return true;
}

bool CLinqo::StampFromBox(QuorrelRawData& record, const LinqoScanInfo* entries, int scans, uint64_t timeBase) {
    // The caller's entries must hold at least scans items; the record's entry array is resized to
    // match first.
    if (record.scanEntryCount != scans && !SetScanEntryCount(record, scans))
        return SetError(kLevelNotDone, kCodeRealloc, 0);
    // A counter below the one of the last read has wrapped; every record that
    // sees it moves its time on, so that no record's times jump back.
    const uint64_t counter = scanCounterOf(entries[0]);
    // firstScanCounter 0 means no earlier read; a counter of 5 after 0xFFFFFFFFF0 adds
    // kCounterWrapOffset to this record's offset.
    if (record.firstScanCounter != 0 && counter < record.firstScanCounter) record.timeOffset += kCounterWrapOffset;
    record.firstScanCounter = counter;
    // The box's clock-set time moved on by every wrap this record has seen.
    record.timeBase = timeBase + record.timeOffset;
    for (int i = 0; i < scans; ++i) {
        const LinqoScanInfo& box = entries[i];
        QuorrelScanEntry& entry = record.scanEntries[i];
        entry.stamp = QuorrelTimeStamp{0, 0, box.second, box.minute, box.hour, box.day, box.month, box.year};
        entry.scanCounter = box.counter;
        // Unlike the scan counter, the full stamp2 goes into the upper half here.
        entry.microseconds = box.stamp1 | static_cast<uint64_t>(box.stamp2) << 32;
    }
    return true;
}

bool CLinqo::ReadSpectra(int light) {
    // light is 1 for a light spectrum and 0 for a dark one.
    if (light < 0 || light > 1) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (!HasBox()) return false;
    const bool demo = demoMode != 0;
    const uint8_t* pixels = nullptr;
    if (!demo) {
        scanBufferInfo = LinqoScanBufferInfo{};
        // 36 bytes asks a record-stream box for the pixel ranges as well; other boxes get the
        // 24-byte form.
        scanBufferInfo.size = recordStream ? 36 : 24;
        if (!box->GetScanBufferInfo(&scanBufferInfo)) return Refused();
        const int format = scanBufferInfo.dataFormat;
        if (format != 1 && format != 3 && format != 5) return SetError(kLevelHardware, kCodeInvalidParameter, 0);
        pixels = static_cast<const uint8_t*>(box->GetPixelData());
    }

    const QuorrelMuxControl& mux = muxControl;
    // Without a configured multiplexer the channel bounds are -1, the loop below runs no channel
    // and the read succeeds without filling anything.
    const int first = mux.configured ? mux.firstChannel : -1;
    const int end = mux.configured ? mux.endChannel : -1;
    const int stride = mux.configured ? mux.channelStride : -1;
    const int blocks = mux.configured ? mux.scanBlockChannels : -1;
    LinqoFileTime clockSet{};
    // clockSet starts zeroed, and the call's result is not checked.
    box->GetClockSetTime(nullptr, &clockSet);
    const uint64_t timeBase = clockSet.dwLowDateTime | static_cast<uint64_t>(clockSet.dwHighDateTime) << 32;

    box->LockScanBuffer(true);
    struct Unlock {
        CLinqoDevice* box;
        // Unlocks on every return below, including the error returns.
        ~Unlock() { box->LockScanBuffer(false); }
    } unlock{box};

    const int P = transferPixels;
    const int N = scanBufferInfo.recordCount;
    const int format = scanBufferInfo.dataFormat;
    // Packed ranges need the record stream, the long description and the box's ranges flag.
    const bool packed = recordStream && scanBufferInfo.size >= 36 && scanBufferInfo.rangesPresent != 0;
    if (first >= 0 && first < end) {
        if (N < 1 || P < 1) return SetError(kLevelHardware, kCodeInvalidParameter, 0);
        if (!demo && !pixels) return SetError(kLevelHardware, kCodeInvalidParameter, 0);
        // Only format 5 is unpacked in SampleAt, so only there do the packed offsets enter the
        // check.
        if (!demo && !CheckReadIndices(N, P, first, end, stride, blocks, packed && format == 5)) return false;
    }
    const LinqoScanInfo* entries = nullptr;
    if (first >= 0 && first < end) {
        entries = demo ? demoScanInfo.data() : box->GetScanInfoArray();
        // In demo mode the entries must cover every scan; the box's array length is not checked
        // here.
        if (!entries || (demo && demoScanInfo.size() < static_cast<size_t>(N)))
            return SetError(kLevelHardware, kCodeNoScanInfo, 0);
    }

    const bool unsignedCounts = HasUnsignedCounts();
    const SampleSource source{demo ? nullptr : pixels, format, packed, unsignedCounts && format != 5};
    const double fullScale = unsignedCounts ? kUnsignedFullScale : kSignedFullScale;
    // The box has already subtracted the dark spectrum when the record stream reports so.
    const bool boxSubtracted = recordStream && boxDarkFlag;
    for (int m = std::max(first, 0); m < end; ++m) {
        // Stops at the first channel without a record, leaving earlier channels already filled.
        if (m >= kChannelCount || !mappedRecords[m]) return SetError(kLevelNotDone, kCodeNoRecord, 0);
        QuorrelRawData& record = *mappedRecords[m];
        const bool read = !mux.edgeChannelsOnly || m == 0 || m == end - 1;
        if (read) {
            const int64_t k0 = FirstSampleOf(m);
            RecordFill fill{m, P, fullScale, true, !recordStream, true, boxSubtracted};
            // A dark spectrum of the record stream is taken as it comes.
            fill.correctDarkRevisionPixels = !recordStream;
            for (int i = 1; i <= N; ++i) {
                // For example blocks 2, P 1024, k0 1 and stride 1: pixel 3 of scan 2 comes from
                // 2048 + 1 + 3 * 2 = 2055.
                const int64_t base = static_cast<int64_t>(i - 1) * blocks * P + k0;
                const auto sample = [&](int j) { return SampleAt(source, base + static_cast<int64_t>(j) * (stride + 1), j); };
                if (light) {
                    if (!FillSpectrumScan(record, fill, i, N, sample)) return false;
                } else if (recordStream || i == 1) {
                    if (!FillDarkScan(record, fill, sample)) return false;
                }
            }
        }
        // Work mode 2 records one average, whatever averages holds.
        SetRecordCounts(record, light, P, N, workMode == 2 ? 1 : averages, timeBase);
        // Counts and stamps are written for channels skipped by edgeChannelsOnly too.
        if (!StampFromBox(record, entries, N, timeBase)) return false;
    }
    return true;
}
