// Scan set-up, scan replies, the record stream and its FIFO, on the device.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "device.h"

namespace linqo {

namespace {
using DeviceLock = std::lock_guard<std::recursive_mutex>;

// Converts the record's date and time fields to epoch seconds, taking them as UTC through timegm.
// TakeFromFifo uses this to age the last FIFO record.
int64_t StampSeconds(const LinqoScanInfo& si) {
    std::tm t{};
    t.tm_year = si.year - 1900;
    t.tm_mon = si.month - 1;
    t.tm_mday = si.day;
    t.tm_hour = si.hour;
    t.tm_min = si.minute;
    t.tm_sec = si.second;
    return static_cast<int64_t>(timegm(&t));
}
}  // namespace

uint64_t LinqoBoxDevice::FrameBytes() {
    DeviceLock guard(lock);
    // Without a configuration, the frame size is taken for an unconfigured layout. Otherwise the
    // size depends on dataFormat, which ApplyScanSetup sets.
    if (!config) return FrameBytesFor(false, 0, 0, 0);
    return FrameBytesFor(true, config->channelCount, config->valuesPerScan, dataFormat);
}

uint32_t LinqoBoxDevice::ScanTimeMs() {
    DeviceLock guard(lock);
    if (!config) return 0;
    const LinqoScanConfiguration& c = *config;
    // With scanCount 10, extraScans 0, integrationTime0 25000 and sensorPixels 2048, this gives
    // ((11 * 25) + 20) * 2 + 200 = 790.
    uint64_t t = ((static_cast<uint64_t>(c.scanCount) + c.extraScans + 1) * (c.integrationTime0 / 1000) +
                  sensorPixels / 100) * 2 + 200;
    // Externally timed modes add the trigger wait plus 20, and the total is clamped to UINT32_MAX.
    if (IsExternallyTimedMode(c.sensorWorkMode)) t += static_cast<uint64_t>(c.triggerWait) + 20;
    return static_cast<uint32_t>(std::min<uint64_t>(t, UINT32_MAX));
}

ScanParseSetup LinqoBoxDevice::ParseSetup() {
    // The fields are taken under the lock, so a parse sees one consistent set. Without a
    // configuration, the config fields keep their defaults.
    DeviceLock guard(lock);
    ScanParseSetup s;
    s.readoutMode = readoutMode;
    s.dataFormat = dataFormat;
    s.bufferScans = bufferScans;
    s.valuesPerScan = valuesPerScan;
    s.sensorPixels = sensorPixels;
    s.recordStream = SupportsRecordStream();
    if (config) {
        s.acquisitionMode = config->acquisitionMode;
        s.channelCount = config->channelCount;
        s.leadingPixels = config->leadingPixels;
        s.trailingPixels = config->trailingPixels;
        s.scanCount = config->scanCount;
        s.channelLength = config->channelLength;
        s.sensorWorkMode = config->sensorWorkMode;
        s.flags = config->flags;
        s.configValuesPerScan = config->valuesPerScan;
    }
    return s;
}

// Called with the scan buffer mutex, the FIFO mutex and the device lock held.
int32_t LinqoBoxDevice::ApplyScanSetup(bool enable, uint8_t mode) {
    DeviceLock guard(lock);
    scanConfigured = enable;
    if (enable) {
        // Only readout modes 1 and 5 are accepted.
        if (mode != 1 && mode != 5) return LinqoErrScanMode;
        if (!config) return LinqoErrBadArgument;
        readoutMode = mode;
        // Averaging mode 1 with readout mode 1 uses format 3; otherwise the format equals the
        // mode, so mode 5 gives 5.
        dataFormat = (config->acquisitionMode == 1 && mode == 1) ? 3 : mode;
        scanBuffer.Clear();
        if (IsStreamingMode(config->sensorWorkMode)) {
            // The sequence restarts at 0, so the first stream event is not dropped as old.
            lastStreamSequence = 0;
            if (!AllocateStreamBuffers()) return LinqoErrNoMemory;
        } else {
            FreeStreamBuffers();
        }
        if (!appliedConfig) appliedConfig = std::make_unique<LinqoScanConfiguration>();
        *appliedConfig = LinqoScanConfiguration{};
        // appliedConfig is what SendConfiguration compares against when deciding whether it can
        // skip a resend.
        std::memcpy(appliedConfig.get(), config.get(), config->kind == 2 ? 64 : 52);
        configApplied = true;
        return 0;
    }
    // Disabling clears the readout mode, format and buffer count, and drops the stream buffers.
    readoutMode = 0;
    dataFormat = 0;
    bufferScans = 0;
    scanBuffer.Clear();
    FreeStreamBuffers();
    return 0;
}

// Called with the scan buffer mutex and the device lock held.
ParseOutcome LinqoBoxDevice::ParseScanReply(const uint8_t* records, uint8_t, uint16_t count, uint32_t recordSize,
                                            uint8_t recordFormat) {
    DeviceLock guard(lock);
    const ScanParseSetup setup = ParseSetup();
    ParseOutcome out = ParseScans(setup, records, count, recordSize, recordFormat, scanBuffer, lastCounter);
    // The event is set only on a successful parse, so WaitForData wakes for a usable reply.
    if (out.result == 0) dataEvent.Set();
    return out;
}

// Called by a worker with no device lock held: FIFO mutex first, then the device lock.
int32_t LinqoBoxDevice::OnStreamScanData(uint32_t sequence, const uint8_t* records, uint8_t, uint16_t count,
                                         uint32_t recordSize, uint8_t recordFormat, uint16_t* statusOut,
                                         uint16_t* detailOut) {
    LinqoScanBuffer* buffer;
    {
        std::lock_guard<std::mutex> ring(ringLock);
        // Events rotate through the four receive buffers, so consecutive events parse into
        // different buffers.
        ringIndex = (ringIndex + 1) % 4;
        buffer = this->ring[ringIndex].get();
    }
    boost::mutex::scoped_lock fifoGuard(fifo.mutex);
    DeviceLock guard(lock);
    if (statusOut) *statusOut = 0;
    if (detailOut) *detailOut = 0;
    // Receive buffers change only under the FIFO mutex, which is held here.
    buffer = this->ring[ringIndex].get();
    if (!buffer) return LinqoErrScanFormat;
    boost::mutex::scoped_try_lock bufferGuard(buffer->mutex);
    // A buffer still held by its reader is not waited for. The event is counted as lost with
    // kStatusBufferBusy.
    if (!bufferGuard.owns_lock()) {
        ++fifo.lost;
        fifo.lastError = 0;
        fifo.errorDetail = 0;
        fifo.lastStatus = kStatusBufferBusy;
        return 0;
    }
    // An event older than the last sequence is dropped as lost, and the function returns 1.
    if (sequence < lastStreamSequence) {
        ++fifo.lost;
        fifo.lastError = 0;
        fifo.errorDetail = 0;
        fifo.lastStatus = kStatusOldEvent;
        return 1;
    }
    lastStreamSequence = sequence;
    buffer->Clear();
    const ScanParseSetup setup = ParseSetup();
    const ParseOutcome parsed = ParseScans(setup, records, count, recordSize, recordFormat, *buffer, lastCounter);
    if (statusOut) *statusOut = parsed.status;
    int32_t answer = 0;
    auto stopStream = [&] {
        // At most one stop is queued while a stop is pending.
        if (streamRunning && !streamStopPending) {
            stream.queue.push_back(kOpStreamStop);
            streamStopPending = true;
            fifo.lost = -1;
        }
    };
    // A parse failure counts as lost and as a consecutive error, and its result is returned.
    if (parsed.result != 0) {
        fifo.errorDetail = 0;
        fifo.lastError = parsed.result;
        fifo.lastStatus = parsed.status;
        ++fifo.lost;
        ++fifo.consecutiveErrors;
        answer = parsed.result;
    } else if (!fifo.Full()) {
        const int pushed = fifo.Push(*buffer, parsed.status);
        fifo.errorDetail = 0;
        fifo.lastStatus = parsed.status;
        fifo.lastInfo = buffer->info[0];
        fifo.haveLastInfo = true;
        fifo.consecutiveErrors = 0;
        // A failed push is recorded as error 20000 and counted as lost. Only a successful push
        // sets the data event.
        if (pushed != 0) {
            fifo.lastError = 20000;
            ++fifo.lost;
            answer = 20000;
        } else {
            fifo.lastError = 0;
            dataEvent.Set();
        }
    } else {
        fifo.errorDetail = 0;
        fifo.lastError = 0;
        fifo.lastStatus = parsed.status;
        ++fifo.lost;
        fifo.consecutiveErrors = 0;
        fifo.lastInfo = buffer->info[0];
        fifo.haveLastInfo = true;
        // When the FIFO is full, events are dropped. Once more than max(capacity, 25) are lost,
        // the stream is stopped: with capacity 10 that happens after 26 losses.
        if (fifo.lost > std::max<int32_t>(fifo.capacity, 25)) stopStream();
    }
    // More than 10 consecutive parse errors stop the stream.
    if (fifo.consecutiveErrors > 10) stopStream();
    return answer;
}

void LinqoBoxDevice::RecordStreamError(uint32_t sequence, int32_t status, uint16_t d1, uint16_t d2) {
    boost::mutex::scoped_lock fifoGuard(fifo.mutex);
    DeviceLock guard(lock);
    // The stored error is returned once by the next TakeFromFifo, ahead of any queued record, and
    // the consecutive error count restarts.
    lastStreamSequence = sequence;
    fifo.lastError = status;
    fifo.errorDetail = d1;
    fifo.lastStatus = d2;
    fifo.consecutiveErrors = 0;
}

// Called with the FIFO mutex and the device lock held.
bool LinqoBoxDevice::AllocateStreamBuffers() {
    DeviceLock guard(lock);
    const uint64_t bytes = FrameBytes();
    // All four ring buffers are adapted first. The FIFO is then reset to fifoCapacity records of
    // the frame size. Any failure, or a frame larger than 32 bits, returns false.
    for (auto& b : ring) {
        if (!b) b = std::make_unique<LinqoScanBuffer>();
        if (!b->Adapt(bufferScans, bytes)) return false;
    }
    if (!config || bytes > UINT32_MAX) return false;
    return fifo.Reset(config->fifoCapacity, static_cast<uint32_t>(bytes));
}

void LinqoBoxDevice::FreeStreamBuffers() {
    DeviceLock guard(lock);
    fifo.Empty();
    for (auto& b : ring) b.reset();
}

bool LinqoBoxDevice::QueueStreamRestart() {
    DeviceLock guard(lock);
    // The pending flags keep a stop and a start from being queued twice. The result is always
    // true.
    if (streamRunning && !streamStopPending) {
        command.queue.push_back(kOpStreamStop);
        streamStopPending = true;
        fifo.lost = -1;
    }
    if (!streamStartPending) {
        command.queue.push_back(kOpStreamStart);
        streamStartPending = true;
    }
    return true;
}

// Called with the scan buffer mutex held and the device lock not held.
int32_t LinqoBoxDevice::TakeFromFifo(bool streamed, uint16_t* statusOut, uint16_t* detailOut) {
    boost::mutex::scoped_lock fifoGuard(fifo.mutex);
    DeviceLock guard(lock);
    int32_t result = 0;
    uint16_t status = 0, detail = 0;
    const uint16_t workMode = config ? config->sensorWorkMode : 0;
    // A stored error is returned once and cleared, taking precedence over records.
    if (fifo.lastError != 0) {
        detail = fifo.errorDetail;
        result = fifo.lastError;
        fifo.errorDetail = 0;
        fifo.lastError = 0;
    } else if (fifo.unread == 0) {
        dataEvent.Reset();
        result = workMode == 7 ? LinqoErrNoSpectraType6 : LinqoErrNoSpectra;
    } else {
        LinqoSpectrumRecord rec;
        fifo.Pop(rec);
        // The copy is clipped to the scan buffer's pixel size.
        if (scanBuffer.pixels && rec.data)
            std::memcpy(scanBuffer.pixels.get(), rec.data.get(), std::min<size_t>(rec.size, scanBuffer.PixelBytes()));
        if (scanBuffer.info) scanBuffer.info[0] = rec.info;
        const uint16_t st = rec.status;
        // The record's streamed bit 0x10 must match the kind of read. On a mismatch an error is
        // returned, but the record has already been popped.
        if (SupportsRecordStream() && ((rec.info.recordFlags & 0x10) != 0) != streamed) {
            result = LinqoErrScanStreamedFlag;
        } else {
            scanBuffer.valid = 1;
            scanBuffer.rangesPresent = 0;
            scanBuffer.dataFormat = dataFormat;
            scanBuffer.channelCount = config ? config->channelCount : 0;
            scanBuffer.recordCount = bufferScans;
            scanBuffer.valuesPerChannel = config ? config->valuesPerScan : 0;
            scanBuffer.valuesPerRecord = valuesPerScan;
            scanBuffer.range1 = scanBuffer.range2 = kNoRange;
        }
        // unreadBefore counts the popped record too: 3 left gives 4.
        unreadBefore = static_cast<uint16_t>(fifo.unread + 1);
        lostReported = fifo.lost;
        if (fifo.lost != 0) {
            if (fifo.lastStatus == 0) status = kStatusRecordsLost;
            else if (fifo.lastStatus == kStatusKeptFromFailedEvent) {
                status = kStatusKeptFromFailedEvent;
                fifo.lastStatus = 0;
            }
            fifo.lost = 0;
        }
        // When no loss status applies, the record's own status is used, or else the FIFO's last
        // status.
        if (status == 0) status = st ? st : fifo.lastStatus;
    }
    // Flow control: restart a stopped stream once there is room, and a stalled one.
    auto queueStart = [&] {
        if (!streamStartPending) {
            stream.queue.push_back(kOpStreamStart);
            streamStartPending = true;
        }
    };
    if (!streamRunning || streamStopPending) {
        // A stopped stream restarts once unread records fall below capacity - 2, or always when
        // the capacity is under 5. With capacity 10, it restarts at 7 or fewer.
        if (fifo.capacity < 5 || fifo.unread < fifo.capacity - 2) queueStart();
    } else if (fifo.unread < 2 && fifo.haveLastInfo) {
        const int64_t age = static_cast<int64_t>(std::time(nullptr)) - StampSeconds(fifo.lastInfo);
        const int64_t limitMs = 5ll * scanTime + 2ll * defaultTimeoutMs;
        if (age * 1000 > limitMs) queueStart();
    }
    if (statusOut) *statusOut = status;
    if (detailOut) *detailOut = detail;
    return result;
}

bool LinqoBoxDevice::ReadStreamedScan(bool streamed) {
    uint16_t status = 0, detail = 0;
    // The request completes at once with the FIFO result, and an error travels through the
    // completion, so this always returns true.
    const int32_t result = TakeFromFifo(streamed, &status, &detail);
    CompleteRequestWithDetails(kOpScanData, result, detail, status, 0);
    return true;
}

bool LinqoBoxDevice::WaitForData(uint32_t ms) {
    uint16_t mode;
    {
        DeviceLock guard(lock);
        mode = config ? config->sensorWorkMode : 0;
    }
    // A wait of 1000 becomes 1100. Modes 6 and 0xFF20 then take a quarter, 275, and other
    // streaming modes take double, 2200. A wait of 0 stays 0 in every branch.
    if (ms) ms += 100;
    const bool shortWait = mode == 6 || mode == 0xFF20;
    if (shortWait) ms = static_cast<uint32_t>(std::trunc(ms * 0.25));
    else if (IsStreamingMode(mode)) ms *= 2;
    const bool signalled = dataEvent.Wait(ms);
    // Modes 6 and 0xFF20 report true even when the wait times out.
    return signalled || shortWait;
}

bool LinqoBoxDevice::GetScanBufferInfo(LinqoScanBufferInfo* out) {
    DeviceLock guard(lock);
    // The record needs 24 bytes, or 36 to receive the ranges. Each range packs its first value in
    // the low 16 bits and its last value in the high 16 bits.
    if (!out || out->size < 24) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    if (!scanBuffer.valid) {
        Fail(LinqoErrScanFormat);
        return false;
    }
    out->dataFormat = scanBuffer.dataFormat;
    out->channelCount = scanBuffer.channelCount;
    out->recordCount = scanBuffer.recordCount;
    out->valuesPerChannel = scanBuffer.valuesPerChannel;
    out->valuesPerScan = valuesPerScan;
    out->unreadBefore = unreadBefore;
    out->lostRecords = lostReported;
    if (out->size >= 36) {
        const bool ranges = scanBuffer.rangesPresent != 0;
        out->rangesPresent = scanBuffer.rangesPresent;
        out->range1First = ranges ? static_cast<uint16_t>(scanBuffer.range1) : 0;
        out->range2First = ranges ? static_cast<uint16_t>(scanBuffer.range2) : 0;
        out->range1Last = ranges ? static_cast<uint16_t>(scanBuffer.range1 >> 16) : 0;
        out->range2Last = ranges ? static_cast<uint16_t>(scanBuffer.range2 >> 16) : 0;
    }
    return true;
}

LinqoScanInfo* LinqoBoxDevice::GetScanInfoArray() {
    DeviceLock guard(lock);
    // Returns null until a scan has filled the buffer.
    return scanBuffer.valid ? scanBuffer.info.get() : nullptr;
}

void* LinqoBoxDevice::GetPixelData() {
    DeviceLock guard(lock);
    // Returns null until a scan has filled the buffer.
    return scanBuffer.valid ? scanBuffer.pixels.get() : nullptr;
}

bool LinqoBoxDevice::LockScanBuffer(bool lockIt) {
    // A caller lock blocks until the buffer is free. An unlock releases the mutex only when the
    // flag shows this path locked it.
    if (lockIt) {
        scanBuffer.mutex.lock();
        callerHoldsScanBuffer.store(true);
    } else if (callerHoldsScanBuffer.exchange(false)) {
        // An unlock without a lock before it is ignored.
        scanBuffer.mutex.unlock();
    }
    return true;
}

}  // namespace linqo
