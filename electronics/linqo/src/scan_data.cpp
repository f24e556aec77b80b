// Scan records, the scan buffer and the spectra FIFO (no device state here).
#include "scan_data.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "protocol.h"

namespace linqo {

// Any call first drops valid to 0, so a failed call never leaves a stale valid flag. The arrays
// are kept when they are large enough and at most ten times the request in each dimension: for 10
// scans of 4096 bytes, a 100-slot array is reused but a 101-slot one is freed. A rejected request
// returns false before anything is freed. A failed allocation leaves both arrays freed and
// capacity zero.
bool LinqoScanBuffer::Adapt(uint32_t scans, uint64_t bytes) {
    valid = 0;
    const uint64_t total = static_cast<uint64_t>(scans) * bytes;
    // The 0xFFFF limit keeps scans within the 16-bit capacity field, and bytes must fit
    // bytesPerScan. The product is formed in 64 bits, so it cannot wrap before it is checked
    // against the limit.
    if (scans > 0xFFFF || bytes > UINT32_MAX || total > kMaxScanBufferBytes) return false;
    if (capacity < scans || bytesPerScan < bytes || capacity > 10ull * scans || bytesPerScan > 10ull * bytes)
        Free();
    if (!pixels || !info) {
        Free();
        // At least one element is allocated even for a zero request, so a buffer adapted to
        // nothing still has non-null arrays.
        pixels.reset(new (std::nothrow) uint8_t[std::max<uint64_t>(total, 1)]);
        info.reset(new (std::nothrow) LinqoScanInfo[std::max<uint32_t>(scans, 1)]);
        if (!pixels || !info) {
            Free();
            return false;
        }
        // These fields are written only when new arrays are allocated. Reused arrays keep their
        // older, larger sizes, so PixelBytes can exceed scans x bytes.
        capacity = static_cast<uint16_t>(scans);
        bytesPerScan = static_cast<uint32_t>(bytes);
    }
    Clear();
    return true;
}

void LinqoScanBuffer::ResetHeader() {
    valid = 0;
    rangesPresent = 0;
    dataFormat = 0;
    channelCount = 0;
    recordCount = 0;
    valuesPerChannel = 0;
    valuesPerRecord = 0;
    range1 = range2 = kNoRange;
}

void LinqoScanBuffer::Clear() {
    if (pixels) std::memset(pixels.get(), 0, std::max<size_t>(PixelBytes(), 1));
    if (info) std::memset(info.get(), 0, sizeof(LinqoScanInfo) * std::max<size_t>(capacity, 1));
    ResetHeader();
}

void LinqoScanBuffer::Free() {
    pixels.reset();
    info.reset();
    capacity = 0;
    bytesPerScan = 0;
}

// Formats 1 and 2 use 2 bytes per value, formats 3 to 5 use 4, and any other format gives 0. For
// example, 2 channels x 1024 values in format 3 give 8192 bytes.
uint64_t FrameBytesFor(bool configured, uint8_t channelCount, uint32_t values, uint8_t dataFormat) {
    if (!configured) return 0xFFFFFFFFull;
    uint64_t width = 0;
    if (dataFormat == 1 || dataFormat == 2) width = 2;
    else if (dataFormat >= 3 && dataFormat <= 5) width = 4;
    return static_cast<uint64_t>(channelCount) * values * width;
}

namespace {

// The record head has fixed offsets: stamps at 4 and 8, then hour, minute, second, day, month and
// year bytes at 12..17, with the year counted from 2000. The 16-bit record counter sits at 18.
void ReadStamp(const uint8_t* r, LinqoScanInfo& si) {
    si.stamp1 = Get32(r + 4);
    si.stamp2 = Get32(r + 8);
    si.hour = r[12];
    si.minute = r[13];
    si.second = r[14];
    si.day = r[15];
    si.month = r[16];
    si.year = static_cast<uint16_t>(2000 + r[17]);
    si.counter = Get16(r + 18);
}

// This returns 0 when the start mark at 0, the end mark in the last 4 bytes and the sync word at
// syncAt all match. The callers' size checks keep all three offsets inside the record.
int32_t CheckMarks(const uint8_t* r, uint32_t size, size_t syncAt, int32_t syncError) {
    if (Get32(r) != kRecordStart) return LinqoErrRecordStart;
    if (Get32(r + size - 4) != kRecordEnd) return LinqoErrRecordEnd;
    if (Get32(r + syncAt) != kRecordSync) return syncError;
    return 0;
}

}  // namespace

// Format-0 records carry 16-bit values after a 24-byte head. Without summing, each record becomes
// one scan slot holding its own stamp. With summing (acquisition mode 1), all records collapse
// into one scan of 32-bit averages in slot 0, stamped from the last record. The first bad record
// ends the parse and its index is reported; the header is written only at the end, on success.
ParseOutcome ParseClassicScans(const ScanParseSetup& s, const uint8_t* records, uint16_t count,
                               uint32_t recordSize, uint8_t recordFormat, LinqoScanBuffer& buf,
                               uint16_t& lastCounter) {
    ParseOutcome out;
    auto fail = [&](int32_t code, uint16_t index = 0) {
        out.result = code;
        out.index = index;
        return out;
    };
    if (!records || recordFormat != 0) return fail(LinqoErrBadArgument);
    if (s.recordStream) return fail(LinqoErrNotSupported);
    const bool summing = s.acquisitionMode == 1;
    const bool saturation = (s.flags & 0x02) != 0;
    if (s.readoutMode != 1) return fail(LinqoErrScanMode);
    if (summing && s.dataFormat != 3) return fail(LinqoErrScanMode);
    const uint32_t n = s.valuesPerScan;
    // Every record must hold its head, its values and the end mark, and the
    // buffer must hold what is written into it.
    if (count == 0 || recordSize < kClassicRecordHead + 2ull * n + kRecordTail) return fail(LinqoErrScanTooFew);
    // For n = 1024 and 10 records, the unsummed path needs 20480 bytes. The summed path needs only
    // 4096, since it produces one scan of 4-byte averages.
    const uint64_t need = summing ? 4ull * n : 2ull * n * count;
    if (!buf.pixels || !buf.info || need > buf.PixelBytes() || (!summing && count > buf.capacity))
        return fail(LinqoErrScanBufferAdapt);

    std::vector<int64_t> sums(summing ? n : 0, 0);
    auto* pixels16 = reinterpret_cast<uint8_t*>(buf.pixels.get());
    // A channel length of 0 makes the whole scan one channel for the saturation check.
    const uint32_t length = s.channelLength ? s.channelLength : n;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* r = records + static_cast<size_t>(i) * recordSize;
        if (const int32_t e = CheckMarks(r, recordSize, 20, LinqoErrRecordSync)) return fail(e, i);
        for (uint32_t j = 0; j < n; ++j) {
            const uint16_t raw = Get16(r + kClassicRecordHead + 2 * j);
            if (summing) sums[j] += static_cast<int16_t>(raw);
            else Put16(pixels16 + 2 * (static_cast<size_t>(i) * n + j), raw);
            // Values near channel edges are skipped. With length 256, leading 4 and trailing 4, j
            // = 300 gives rem 44 and is checked. j = 255 gives 256 − 255 = 1, which is below 4, so
            // it is skipped. Each saturated value overwrites the status, so the last one found
            // decides between high and low.
            if (saturation && length) {
                const uint32_t rem = j % length;
                if (rem >= s.leadingPixels && length - rem >= s.trailingPixels) {
                    if (raw == 0x7FFF) out.status = kStatusSaturatedHigh;
                    else if (raw == 0x8000) out.status = kStatusSaturatedLow;
                }
            }
        }
        if (!summing) {
            buf.info[i] = LinqoScanInfo{};
            ReadStamp(r, buf.info[i]);
        }
    }
    const uint8_t* last = records + static_cast<size_t>(count - 1) * recordSize;
    if (summing) {
        // Averages in hundredths; 64-bit so that 0x7FFF x 100 x many scans cannot wrap.
        const int64_t divisor = s.scanCount ? s.scanCount : count;
        for (uint32_t j = 0; j < n; ++j) {
            int64_t v = sums[j] * 100 / divisor;
            v = std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
            Put32(buf.pixels.get() + 4ull * j, static_cast<uint32_t>(static_cast<int32_t>(v)));
        }
        buf.info[0] = LinqoScanInfo{};
        ReadStamp(last, buf.info[0]);
    }
    // The counter comparison is done in 16 bits, so it wraps: a last counter of 65530 plus 10
    // records expects 4. Loss is reported only in these two work modes and only when no saturation
    // status is set. lastCounter advances either way.
    const uint16_t lastRecordCounter = Get16(last + 18);
    if ((s.sensorWorkMode == 6 || s.sensorWorkMode == 0xFF20) &&
        static_cast<uint16_t>(lastCounter + count) != lastRecordCounter && out.status == 0)
        out.status = kStatusRecordsLost;
    lastCounter = lastRecordCounter;

    buf.valid = 1;
    buf.rangesPresent = 0;
    buf.dataFormat = s.dataFormat;
    buf.channelCount = s.channelCount;
    // recordCount comes from the configuration's bufferScans, not from count.
    buf.recordCount = s.bufferScans;
    buf.valuesPerChannel = s.configValuesPerScan;
    buf.valuesPerRecord = s.valuesPerScan;
    buf.range1 = buf.range2 = kNoRange;
    return out;
}

// Each format-1 record head carries flags, an averaging count and two pixel ranges. Its 32-bit
// values are copied unchanged into consecutive scans, and each record's stamp and flags go into
// its own info slot. The header fields take their values from the last record.
ParseOutcome ParseRecordScans(const ScanParseSetup& s, const uint8_t* records, uint16_t count,
                              uint32_t recordSize, uint8_t recordFormat, LinqoScanBuffer& buf,
                              uint16_t& lastCounter) {
    ParseOutcome out;
    auto fail = [&](int32_t code, uint16_t index = 0) {
        out.result = code;
        out.index = index;
        return out;
    };
    if (!records || recordFormat != 1) return fail(LinqoErrBadArgument);
    if (!s.recordStream) return fail(LinqoErrNotSupported);
    const bool averaged = s.acquisitionMode == 1;
    bool rangesPresent = false;
    uint32_t range1 = kNoRange, range2 = kNoRange;
    if (s.readoutMode != 5) return fail(LinqoErrScanMode);
    if (count == 0 || recordSize < kStreamRecordHead + kRecordTail) return fail(LinqoErrScanTooFew);
    if (!buf.pixels || !buf.info || count > buf.capacity) return fail(LinqoErrScanBufferAdapt);

    const int64_t lastPixel = static_cast<int64_t>(s.sensorPixels) - 1;
    uint32_t valuesPerChannel = 0, valuesPerRecord = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* r = records + static_cast<size_t>(i) * recordSize;
        if (const int32_t e = CheckMarks(r, recordSize, 48, LinqoErrRecordSyncStream)) return fail(e, i);
        const uint16_t flags = Get16(r + 20);
        if (averaged) {
            // Averaged mode needs flag bit 0 and an averaging count at byte 22 equal to the
            // configured scanCount. Unaveraged records must not carry bit 0.
            if (!(flags & 0x01) || r[22] != s.scanCount) return fail(LinqoErrStreamFlags, i);
        } else if (flags & 0x01) {
            return fail(LinqoErrUnexpectedFlag, i);
        }
        int64_t b[4];
        for (int k = 0; k < 4; ++k) b[k] = Get16(r + 24 + 2 * k);
        if (b[0] > b[1] && b[1] <= b[2] && b[2] <= b[3]) return fail(LinqoErrPixelOrder, i);
        for (int64_t& v : b) {
            // A bound of 4095 or more means the last sensor pixel. A smaller bound that lies
            // beyond the last pixel fails.
            if (v >= 4095) v = lastPixel;
            else if (v > lastPixel) return fail(LinqoErrPixelRange, i);
        }
        uint64_t perChannel;
        // When the bounds cover the whole sensor, no ranges are recorded. Otherwise, for example,
        // bounds 10, 19, 100, 149 give 10 + 50 = 60 values per channel, range1 = (19 << 16) | 10
        // and range2 = (149 << 16) | 100. An empty range counts 0, and at least 1 value is kept.
        if (b[0] == 0 && b[3] == lastPixel && b[1] == b[3] && b[2] == b[3]) {
            perChannel = s.sensorPixels;
        } else {
            rangesPresent = true;
            perChannel = (b[1] >= b[0] ? b[1] - b[0] + 1 : 0) + (b[3] > b[2] ? b[3] - b[2] + 1 : 0);
            if (perChannel < 1) perChannel = 1;
            range1 = static_cast<uint32_t>((b[1] & 0xFFFF) << 16 | (b[0] & 0xFFFF));
            range2 = static_cast<uint32_t>((b[3] & 0xFFFF) << 16 | (b[2] & 0xFFFF));
        }
        const uint64_t m = static_cast<uint64_t>(s.channelCount) * perChannel;
        // The record must carry its values, and each scan slot must hold them.
        if (kStreamRecordHead + 4 * m + kRecordTail > recordSize) return fail(LinqoErrScanTooFew, i);
        if (4 * m > buf.bytesPerScan || 4 * m * (i + 1ull) > buf.PixelBytes()) return fail(LinqoErrPixelRange, i);
        // Scans are packed at a stride of 4·m bytes rather than bytesPerScan. The check above
        // keeps each copy, including the last, inside the array.
        std::memcpy(buf.pixels.get() + 4 * m * i, r + kStreamRecordHead, 4 * m);
        // Bit 0x20 marks saturation, and bit 0x40 or 0x80 gives its direction. A later record
        // overrides an earlier one.
        if (flags & 0x20) {
            if (flags & 0x40) out.status = kStatusSaturatedHigh;
            else if (flags & 0x80) out.status = kStatusSaturatedLow;
        }
        LinqoScanInfo& si = buf.info[i];
        si = LinqoScanInfo{};
        ReadStamp(r, si);
        si.recordFlags = flags;
        valuesPerChannel = static_cast<uint32_t>(perChannel);
        valuesPerRecord = static_cast<uint32_t>(m);
    }
    // Unlike format 0, the counter is taken without any loss check.
    lastCounter = Get16(records + static_cast<size_t>(count - 1) * recordSize + 18);
    buf.valid = 1;
    buf.rangesPresent = rangesPresent ? 1 : 0;
    buf.dataFormat = s.dataFormat;
    buf.channelCount = s.channelCount;
    buf.recordCount = count;
    buf.valuesPerChannel = valuesPerChannel;
    buf.valuesPerRecord = valuesPerRecord;
    buf.range1 = range1;
    buf.range2 = range2;
    return out;
}

ParseOutcome ParseScans(const ScanParseSetup& s, const uint8_t* records, uint16_t count, uint32_t recordSize,
                        uint8_t recordFormat, LinqoScanBuffer& buf, uint16_t& lastCounter) {
    if (recordFormat == 0) return ParseClassicScans(s, records, count, recordSize, 0, buf, lastCounter);
    if (recordFormat == 1) return ParseRecordScans(s, records, count, recordSize, 1, buf, lastCounter);
    ParseOutcome out;
    out.result = LinqoErrScanFormat;
    return out;
}

// A record size of 0 is rejected and leaves the FIFO unchanged. Otherwise all records and counts
// are dropped. A capacity of 0 is accepted, but Push then refuses records.
bool LinqoSpectraFifo::Reset(uint16_t cap, uint32_t bytes) {
    if (bytes == 0) return false;
    ring.clear();
    ring.set_capacity(cap);
    capacity = cap;
    recordBytes = bytes;
    unread = 0;
    lost = 0;
    lastInfo = LinqoScanInfo{};
    haveLastInfo = false;
    return true;
}

// After this, Full reports true, since an unread count of 0 is not below a capacity of 0.
void LinqoSpectraFifo::Empty() {
    ring.clear();
    ring.set_capacity(0);
    unread = 0;
    lost = 0;
    capacity = 0;
    recordBytes = 0;
}

// The zero-filled record is allocated before any check. At most recordBytes are copied, so a
// shorter buffer leaves a zero tail. Newest records go to the front. Full is not consulted:
// boost::circular_buffer's push_front on a full ring drops the back (oldest) element.
int LinqoSpectraFifo::Push(const LinqoScanBuffer& buffer, uint16_t status) {
    LinqoSpectrumRecord rec;
    rec.size = recordBytes;
    rec.data = boost::shared_ptr<uint8_t[]>(new (std::nothrow) uint8_t[std::max<uint32_t>(recordBytes, 1)]());
    if (!rec.data) return 2000;
    if (buffer.recordCount > 1) return 5000;
    if (!buffer.pixels) return 2000;
    std::memcpy(rec.data.get(), buffer.pixels.get(), std::min<size_t>(recordBytes, buffer.PixelBytes()));
    if (!buffer.info) return 2001;
    rec.info = buffer.info[0];
    rec.status = status;
    if (ring.capacity() == 0) return 2000;
    ring.push_front(std::move(rec));
    ++unread;
    return 0;
}

// Newest records sit at index 0, so the oldest unread one is at unread − 1: with 3 unread, ring[2]
// comes out first. The record stays in the ring, and out shares its data array.
bool LinqoSpectraFifo::Pop(LinqoSpectrumRecord& out) {
    if (unread <= 0 || static_cast<size_t>(unread) > ring.size()) return false;
    out = ring[static_cast<size_t>(unread - 1)];
    --unread;
    return true;
}

}  // namespace linqo
