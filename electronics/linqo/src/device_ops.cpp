// The box device operations: argument checks, stored arguments, requests.
#include <cstring>
#include <new>

#include "device.h"
#include "protocol.h"

namespace linqo {

namespace {
using DeviceLock = std::lock_guard<std::recursive_mutex>;
// Block operations need firmware strictly above this value: BlockChecks and BeginBlockTransfer
// compare with <=, so firmware 159 itself is refused.
constexpr uint16_t kBlockFirmware = 159;  // block sessions need a newer firmware
}  // namespace

// This is the shared precondition for requests that talk to the box. A busy device fails with
// LinqoErrBusy before the connection is checked, so a device that is both busy and disconnected
// reports busy. The error is already recorded through Fail, so callers only return false.
bool LinqoBoxDevice::CommonChecks() {
    if (IsBusy()) {
        Fail(LinqoErrBusy);
        return false;
    }
    if (!IsConnected()) {
        Fail(LinqoErrConnectionLost);
        return false;
    }
    return true;
}

// The timeout is armed only after the send succeeds, with extraMs added to it. A failed send never
// arms it and records LinqoErrDispatchFailed instead.
bool LinqoBoxDevice::Issue(uint32_t op, uint32_t extraMs) {
    if (!SendOp(op, false)) {
        Fail(LinqoErrDispatchFailed);
        return false;
    }
    ArmTimeout(extraMs, false);
    return true;
}

bool LinqoBoxDevice::SupportsRecordStream() {
    DeviceLock guard(lock);
    // The device needs model number 2 and all four low capability bits: capabilities 0x1F qualify,
    // 0x0E do not. Configuration size (64 or 52), processing flags and streamed reads all branch
    // on this.
    return info.modelNumber == 2 && (info.capabilities & 0x0F) == 0x0F;
}

bool LinqoBoxDevice::RequestDeviceInfo() {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    ResetChannel(false);
    // When the info is already cached, the request completes at once with result 0 and nothing is
    // sent to the box.
    if (info.infoValid) {
        CompleteRequest(kOpDeviceInfo, 0);
        return true;
    }
    return Issue(kOpDeviceInfo);
}

bool LinqoBoxDevice::RequestI2CTransfer(LinqoI2CRequest* r) {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    // The caller's record must declare at least 16 bytes.
    if (!r || r->size < 16) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    const I2CKind kind = ClassifyI2CMode(r->transferMode);
    if (kind == I2CKind::Unknown) {
        Fail(LinqoErrI2CMode);
        return false;
    }
    // Only outgoing transfers need the caller's buffer up front, and its capacity must cover the
    // length: length 300 with capacity 256 fails with LinqoErrI2CBuffer.
    if (kind == I2CKind::DataOut && (!r->data || r->capacity < r->length)) {
        Fail(LinqoErrI2CBuffer);
        return false;
    }
    ResetChannel(false);
    // The first 8 bytes are kept as the header. GetI2CData later reads the mode from byte 2 and
    // the stored length from bytes 6 and 7 of this copy.
    std::memcpy(i2cHeader, r, 8);
    if (kind == I2CKind::DataOut) {
        try {
            // The storage only grows and never drops below 256 bytes: length 10 reserves 256, and
            // a later length 400 resizes to 400. An allocation failure is reported as
            // LinqoErrI2CStore.
            if (i2cData.size() < std::max<size_t>(r->length, 256)) i2cData.resize(std::max<size_t>(r->length, 256));
        } catch (const std::bad_alloc&) {
            Fail(LinqoErrI2CStore);
            return false;
        }
        std::memcpy(i2cData.data(), r->data, r->length);
    }
    // I2C replies get 2000 ms on top of the normal timeout.
    return Issue(kOpI2C, 2000);
}

bool LinqoBoxDevice::GetI2CData(LinqoI2CRequest* r, bool withHeader) {
    DeviceLock guard(lock);
    // There is no CommonChecks here, so stored data can be read back while the device is busy or
    // disconnected.
    if (!r || r->size < 16) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    if (withHeader) {
        // The stored header overwrites the caller's first 8 bytes, and the size is then forced
        // back to 16.
        std::memcpy(r, i2cHeader, 8);
        r->size = 16;
    }
    // The byte count comes from the stored header, not from the caller's record.
    const uint16_t stored = Get16(i2cHeader + 6);
    if (ClassifyI2CMode(i2cHeader[2]) == I2CKind::DataIn) {
        // Both the caller's capacity and the stored data must hold the stored length: a stored
        // length of 512 with a 256-byte caller buffer fails.
        if (!r->data || r->capacity < stored || i2cData.size() < stored) {
            Fail(LinqoErrI2CBuffer);
            return false;
        }
        std::memcpy(r->data, i2cData.data(), stored);
        return true;
    }
    // For a mode that is not incoming, asking with the header succeeds with only the header
    // copied. Asking without it fails.
    if (withHeader) return true;
    Fail(LinqoErrBadArgument);
    return false;
}

// Returns 0 when the configuration suits the device. Returns -2 when kind and size do not pair
// (kind 1 needs 52 bytes, kind 2 needs 64), and an error code otherwise. It reads info, so the
// device info must be current.
int32_t LinqoBoxDevice::ValidateConfiguration(const LinqoScanConfiguration& c) {
    if (!((c.kind == 1 && c.size == 52) || (c.kind == 2 && c.size == 64))) return -2;
    if (c.kind == 2) {
        const uint16_t* b = c.pixelBounds;
        if (b[0] > b[1] && b[1] <= b[2] && b[2] <= b[3]) return LinqoErrBadArgument;
    }
    // several covers averaging mode 1 or more than one scan; burst is acquisition mode 2.
    const bool several = c.acquisitionMode == 1 || c.scanCount > 1;
    const bool burst = c.acquisitionMode == 2;
    const uint16_t fw = info.firmwareVersion;
    bool ok;
    switch (c.sensorWorkMode) {
    case 1: case 2: case 3: case 4: case 5: case 8: case 9: case 12: case 13:
        ok = true;
        break;
    // Mode 6 and 0xFF20 need a single scan, no record stream, firmware 165 or later and no burst:
    // firmware 164 rejects them.
    case 6: case 0xFF20:
        ok = !several && !SupportsRecordStream() && fw >= 165 && !burst;
        break;
    case 7: case 0xFF21:
        ok = !burst;
        break;
    case 10: case 11: case 48: case 49:
        ok = !several && !burst && fw >= 190;
        break;
    case 50: case 51:
        ok = !burst && fw >= 190;
        break;
    // Mode 0xFF28 requires capability bit 0x10 together with burst mode. Modes not listed are
    // refused.
    case 0xFF28:
        ok = (info.capabilities & 0x10) && burst;
        break;
    default:
        ok = false;
    }
    return ok ? 0 : LinqoErrConfigUnsuitable;
}

// Stream requests take only the low three processing bits. DeriveScanParameters may add 0x08
// afterwards.
void LinqoBoxDevice::RebuildStreamRequestFlags() { requestFlags = processingFlags & 0x07; }

// This requires config to be set. SendConfiguration calls it right after the copy, and it writes
// defaults back into *config, so the following comparison with appliedConfig sees the filled-in
// values.
void LinqoBoxDevice::DeriveScanParameters() {
    LinqoScanConfiguration& c = *config;
    const bool rs = SupportsRecordStream();
    const bool streaming = IsStreamingMode(c.sensorWorkMode);
    requestFlags = 0;
    scanFlags = 0;
    if (c.channelCount == 0) c.channelCount = 1;
    if (c.cycleTime == 0) {
        // With integrationTime0 25000 and sensorPixels 2048 this gives (25 + 20) * 2 = 90.
        // cycleTimeComputed marks the value as derived.
        c.cycleTime = (c.integrationTime0 / 1000 + c.sensorPixels / 100) * 2;
        c.cycleTimeComputed = 1;
    }
    // More than one scan in mode 0 is promoted to averaging mode 1.
    if (c.acquisitionMode == 0 && c.scanCount > 1) c.acquisitionMode = 1;
    if (c.acquisitionMode == 1) {
        if (rs) {
            scanFlags |= 0x04;  // the box averages
            recordsPerReply = bufferScans = 1;
        } else {
            recordsPerReply = c.scanCount;  // the device sums the records
            bufferScans = 1;
        }
    } else {
        // Otherwise each scan is its own record: scanCount 10 gives 10 buffered scans and 10
        // records per reply.
        bufferScans = recordsPerReply = c.scanCount;
    }
    sensorPixels = c.sensorPixels;
    valuesPerScan = c.valuesPerScan;
    // Mux mode 2 with several channels lays them side by side: 2048 pixels and 3 channels give
    // 6144 sensorPixels and sideBySide 3. Otherwise sideBySide is 0.
    if (c.muxMode == 2 && c.channelCount > 1) {
        sensorPixels *= c.channelCount;
        valuesPerScan *= c.channelCount;
        sideBySide = c.channelCount;
    } else {
        sideBySide = 0;
    }
    // lastCounter, which ParseScans receives, restarts at 0xFFFF for each new configuration.
    lastCounter = 0xFFFF;
    // 0xFF20 and 0xFF21 fold into families 6 and 7, the same grouping ValidateConfiguration uses.
    sensorFamily = c.sensorWorkMode == 0xFF20 ? 6 : c.sensorWorkMode == 0xFF21 ? 7 : c.sensorWorkMode;
    // A streaming mode needs a FIFO of at least one record.
    if (streaming && c.fifoCapacity == 0) c.fifoCapacity = 1;
    // Configuration flags map to scan flags as follows: 0x01 to 0x01, 0x40 to 0x20, 0x08 to 0x08,
    // and 0x80 to 0x40.
    if (c.flags & 0x01) scanFlags |= 0x01;
    if (c.flags & 0x40) scanFlags |= 0x20;
    if (c.flags & 0x08) scanFlags |= 0x08;
    if (c.flags & 0x80) scanFlags |= 0x40;
    if (rs) {
        // Configuration flag 0x02 sets or clears processing bit 0x01. Bits 0x02 and 0x04, which
        // SetProcessingFlag owns, are left as they are.
        processingFlags = static_cast<uint16_t>((processingFlags & ~0x01) | ((c.flags & 0x02) ? 0x01 : 0));
        if (streaming) {
            RebuildStreamRequestFlags();
            // Flag 0x20 is consumed: it becomes request bit 0x08 and a pending restart. It is then
            // cleared from the stored copy, so it is not part of the comparison with
            // appliedConfig.
            if (c.flags & 0x20) {
                requestFlags |= 0x08;
                c.flags &= ~0x20u;
                restartRequested = true;
            }
        }
    }
}

bool LinqoBoxDevice::SendConfiguration(LinqoScanConfiguration* c) {
    // The lock order here is scan buffer mutex, then FIFO mutex, then device lock, matching
    // SetProcessingFlag.
    boost::mutex::scoped_lock scan(scanBuffer.mutex);
    boost::mutex::scoped_lock fifoGuard(fifo.mutex);
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    if (!c) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    const bool rs = SupportsRecordStream();
    ResetChannel(false);
    if (const int32_t v = ValidateConfiguration(*c)) {
        Fail(v);
        return false;
    }
    // Validation runs first, so a kind 1 configuration sent to a record-stream box passes
    // validation and then fails here with LinqoErrBadArgument.
    if (c->kind != (rs ? 2 : 1)) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    // Both copies are allocated once and reused. nothrow turns an allocation failure into
    // LinqoErrNoMemory instead of an exception.
    if (!config) config.reset(new (std::nothrow) LinqoScanConfiguration{});
    if (!appliedConfig) appliedConfig.reset(new (std::nothrow) LinqoScanConfiguration{});
    if (!config || !appliedConfig) {
        Fail(LinqoErrNoMemory);
        return false;
    }
    const size_t bytes = rs ? 64 : 52;
    *config = LinqoScanConfiguration{};
    // Only the bytes of the device's record kind are copied. The zeroing above leaves the tail of
    // a 52-byte record at zero.
    std::memcpy(config.get(), c, bytes);
    DeriveScanParameters();
    configCheckWord = 0;

    // Resending is skipped only when flag 0x10 is clear, the previous configuration was applied,
    // and the derived copy matches it byte for byte. Setting flag 0x10 forces a resend.
    const bool unchanged = !(config->flags & 0x10) && configApplied &&
                           std::memcmp(config.get(), appliedConfig.get(), bytes) == 0;
    if (unchanged) {
        // An unchanged configuration can still carry a restart from flag 0x20. Streaming modes
        // then queue a stream stop and start and re-adapt the stream buffers. If SendNextOp goes
        // out, the queued operations finish the request.
        if (restartRequested) {
            if (IsStreamingMode(config->sensorWorkMode)) {
                QueueStreamRestart();
                AllocateStreamBuffers();
            }
            restartRequested = false;
            if (SendNextOp(false)) return true;
        }
        // Nothing to send: the configuration stands as applied.
        CompleteRequest(kOpConfigure, 0);
        return true;
    }
    // configApplied stays false until ApplyScanSetup copies config into appliedConfig.
    configApplied = false;
    scanTime = ScanTimeMs();
    uint32_t first = kOpConfigure;
    // A running stream is stopped first, with configure queued behind the stop. A streaming mode
    // then queues a start as well, giving the order stop, configure, start.
    if (streamRunning) {
        command.queue.push_back(kOpConfigure);
        first = kOpStreamStop;
    }
    if (IsStreamingMode(config->sensorWorkMode)) command.queue.push_back(kOpStreamStart);
    return Issue(first);
}

bool LinqoBoxDevice::StopDevice() {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    ResetChannel(false);
    // Stopping needs a configured scan. A running stream gets a stream stop first, with the stop
    // operation queued after it.
    if (!scanConfigured) {
        Fail(LinqoErrScanNotConfigured);
        return false;
    }
    if (streamRunning) {
        command.queue.push_back(kOpStop);
        return Issue(kOpStreamStop);
    }
    return Issue(kOpStop);
}

bool LinqoBoxDevice::SetInputMode(LinqoInputModeRecord* m) {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    // The record must declare at least 6 bytes. It is copied whole, so the caller's record may
    // change after return.
    if (!m || m->size < 6) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    ResetChannel(false);
    inputMode = *m;
    return Issue(kOpInputMode);
}

bool LinqoBoxDevice::SetDigitalOutputs(uint16_t first, uint16_t second) {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    ResetChannel(false);
    outputs[0] = first;
    outputs[1] = second;
    return Issue(kOpDigitalOutputs);
}

bool LinqoBoxDevice::RequestDigitalInputs(uint16_t mask) {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    ResetChannel(false);
    // The mask is stored in inputs[0] and inputs[1] is cleared. GetDigitalInputs hands back
    // inputs[1] as word2 and inputs[0] as word1.
    inputs[0] = mask;
    inputs[1] = 0;
    return Issue(kOpDigitalInputs);
}

bool LinqoBoxDevice::GetDigitalInputs(uint16_t* word2, uint16_t* word1) {
    DeviceLock guard(lock);
    // There is no CommonChecks here, so the stored words can be read while busy or disconnected.
    // word1 is optional.
    if (!word2) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    *word2 = inputs[1];
    if (word1) *word1 = inputs[0];
    return true;
}

bool LinqoBoxDevice::GetHelloStatus(LinqoHelloStatus* out) {
    DeviceLock guard(lock);
    if (!out || out->size < 6) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    // The caller's record may be the 6-byte form: copy no more than it has room for.
    std::memcpy(out, &hello, std::min<size_t>(out->size, sizeof hello));
    // The size is reported as 6 even when more bytes were copied.
    out->size = 6;
    return true;
}

bool LinqoBoxDevice::GetDeviceInfo(LinqoDeviceInfo* out) {
    DeviceLock guard(lock);
    // The full record is copied, and the caller's record must declare at least 32 bytes.
    if (!out || out->size < 32) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    *out = info;
    out->size = 32;
    return true;
}

bool LinqoBoxDevice::SendModeCommand(uint16_t mode, uint32_t value) {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    ResetChannel(false);
    // Mode 0 is taken as 1. Mode 1 also queues a device info read and a clock set, which run after
    // the mode command.
    if (mode == 0) mode = 1;
    modeCommandMode = mode;
    modeCommandValue = value;
    if (mode == 1) {
        command.queue.push_back(kOpDeviceInfo);
        command.queue.push_back(kOpClockSet);
    }
    return Issue(kOpModeCommand);
}

bool LinqoBoxDevice::GetClockSetTime(win::SYSTEMTIME* utc, LinqoFileTime* fileTime) {
    // This uses its own clockLock rather than the device lock. Both outputs are optional, and the
    // result is true when at least one pointer was given.
    std::lock_guard<std::mutex> guard(clockLock);
    if (utc) *utc = clockSetTime;
    if (fileTime) *fileTime = clockSetFileTime;
    return fileTime ? true : utc != nullptr;
}

bool LinqoBoxDevice::BlockChecks() {
    // A block operation needs an open session and firmware above 159.
    if (!blockOpen) {
        Fail(LinqoErrNoBlockSession);
        return false;
    }
    if (info.firmwareVersion <= kBlockFirmware) {
        Fail(LinqoErrNotSupported);
        return false;
    }
    return true;
}

bool LinqoBoxDevice::BeginBlockTransfer(LinqoBlockBegin* b) {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    if (!b) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    // Only one block session is allowed at a time.
    if (blockOpen) {
        Fail(LinqoErrBlockSessionOpen);
        return false;
    }
    if (info.firmwareVersion <= kBlockFirmware) {
        Fail(LinqoErrNotSupported);
        return false;
    }
    ResetChannel(false);
    blockBegin = *b;
    blockOpen = false;
    return Issue(kOpBlockBegin);
}

bool LinqoBoxDevice::EndBlockTransfer() {
    DeviceLock guard(lock);
    if (!CommonChecks() || !BlockChecks()) return false;
    ResetChannel(false);
    return Issue(kOpBlockEnd);
}

bool LinqoBoxDevice::CancelBlockTransfer() {
    DeviceLock guard(lock);
    if (!CommonChecks() || !BlockChecks()) return false;
    ResetChannel(false);
    return Issue(kOpBlockCancel);
}

bool LinqoBoxDevice::SendBlock(LinqoBlock* b) {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    // A zero-length block may have a null data pointer; any other length needs data. Arguments are
    // checked before the session, so a bad argument is reported ahead of a missing session.
    if (!b || (b->length && !b->data)) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    if (!BlockChecks()) return false;
    ResetChannel(false);
    std::memcpy(blockHeader, b->header, 8);
    try {
        // The payload is copied, so the caller's memory is not needed once this returns.
        blockData.assign(b->data, b->data + b->length);
    } catch (const std::bad_alloc&) {
        Fail(LinqoErrNoMemory);
        return false;
    }
    return Issue(kOpBlockData);
}

bool LinqoBoxDevice::ReadScan(bool streamed) {
    boost::mutex::scoped_lock scan(scanBuffer.mutex);
    // The lock order is scan buffer mutex, then device lock. A unique_lock is used so the
    // streaming path can release the device lock before taking the FIFO mutex.
    std::unique_lock<std::recursive_mutex> guard(lock);
    if (!CommonChecks()) return false;
    const bool rs = SupportsRecordStream();
    if (!scanConfigured) {
        Fail(LinqoErrScanNotConfigured);
        return false;
    }
    // The scan buffer is adapted to the current buffer count and frame size on every read, so a
    // changed configuration resizes it here.
    if (!scanBuffer.Adapt(bufferScans, FrameBytes())) {
        Fail(LinqoErrScanBufferAdapt);
        return false;
    }
    if (streamed && !rs) {
        Fail(LinqoErrNotSupported);
        return false;
    }
    ResetChannel(false);
    // Streaming modes are served from the FIFO, and nothing is sent to the box.
    if (config && IsStreamingMode(config->sensorWorkMode)) {
        // The FIFO mutex ranks above the device lock: leave it for the read.
        guard.unlock();
        return ReadStreamedScan(streamed);
    }
    if (rs) {
        // Request bits 0x01 and 0x04 follow the processing flags, and 0x02 does so only for plain
        // reads. 0x08 marks a streamed read, so processingFlags 0x07 on a streamed read gives
        // 0x0D.
        requestFlags = static_cast<uint16_t>(((processingFlags & 0x01) ? 0x01 : 0) |
                                             ((processingFlags & 0x02) && !streamed ? 0x02 : 0) |
                                             ((processingFlags & 0x04) ? 0x04 : 0) | (streamed ? 0x08 : 0));
    }
    // The event is cleared before sending, so WaitForData waits for the data of this reply, which
    // ParseScanReply signals.
    dataEvent.Reset();
    return Issue(kOpScanData, scanTime);
}

bool LinqoBoxDevice::SetProcessingFlag(int32_t kind, bool on) {
    boost::mutex::scoped_lock scan(scanBuffer.mutex);
    boost::mutex::scoped_lock fifoGuard(fifo.mutex);
    DeviceLock guard(lock);
    if (!SupportsRecordStream()) {
        Fail(LinqoErrNotSupported);
        return false;
    }
    uint16_t flag;
    if (kind == 1) flag = 0x02;       // the box subtracts its stored dark current
    else if (kind == 2) flag = 0x04;  // the box applies the coefficients
    else {
        Fail(LinqoErrBadArgument);
        return false;
    }
    // If the flag is already in the requested state, nothing changes and no restart is queued.
    if (((processingFlags & flag) != 0) == on) return true;
    processingFlags = static_cast<uint16_t>(on ? processingFlags | flag : processingFlags & ~flag);
    // In streaming mode the change needs a stream restart. The next operation is sent only when
    // idle; otherwise it waits in the queue. The result is that of the buffer allocation.
    if (config && IsStreamingMode(config->sensorWorkMode)) {
        RebuildStreamRequestFlags();
        QueueStreamRestart();
        if (!IsBusy()) SendNextOp(false);
        return AllocateStreamBuffers();
    }
    return true;
}

bool LinqoBoxDevice::SendCoefficientSetup(LinqoCoefficientSetup* s) {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    // More than 8 entries do not fit the record.
    if (!s || s->size != sizeof(LinqoCoefficientSetup) || s->entryCount == 0 || s->entryCount > 8) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    ResetChannel(false);
    // The stored setup is allocated once and reused.
    if (!coefficients) coefficients.reset(new (std::nothrow) LinqoCoefficientSetup{});
    if (!coefficients) {
        Fail(LinqoErrNoMemory);
        return false;
    }
    *coefficients = *s;
    return Issue(kOpCoefficients);
}

bool LinqoBoxDevice::SendChannelSetup(LinqoChannelSetup* s) {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    // The record must declare at least 132 bytes.
    if (!s || s->size < 132) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    // The values are copied now: the encoder never reads the caller's memory.
    for (const LinqoChannelEntry& e : s->entries) {
        if (e.valueCount && (!e.values || e.byteLength != 4u * e.valueCount)) {
            Fail(LinqoErrPixelOrder);
            return false;
        }
    }
    ResetChannel(false);
    try {
        for (int i = 0; i < 8; ++i) {
            const LinqoChannelEntry& e = s->entries[i];
            channelSetup[i].entryByte = e.entryByte;
            channelSetup[i].values.assign(e.values, e.values + e.valueCount);
        }
    } catch (const std::bad_alloc&) {
        Fail(LinqoErrNoMemory);
        return false;
    }
    channelSetupCount = s->count;
    haveChannelSetup = true;
    return Issue(kOpChannelValues);
}

bool LinqoBoxDevice::ChannelMaskOp(int16_t mask, uint32_t op) {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    // Accepted masks are 1 to 255 or -1; -1 is stored as 0xFFFF.
    if (!((mask >= 1 && mask <= 255) || mask == -1)) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    ResetChannel(false);
    channelMask = static_cast<uint16_t>(mask);
    return Issue(op);
}

// The three channel requests share the mask check and differ only in the operation sent.
bool LinqoBoxDevice::SendChannelBlocks(int16_t mask) { return ChannelMaskOp(mask, kOpChannelSelect); }
bool LinqoBoxDevice::RequestChannelData4(int16_t mask) { return ChannelMaskOp(mask, kOpChannelData4); }
bool LinqoBoxDevice::RequestChannelData3(int16_t mask) { return ChannelMaskOp(mask, kOpChannelData3); }

bool LinqoBoxDevice::SetUnitTriggerPositions(LinqoUnitTriggerPositions* p) {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    if (!p || p->size < 8) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    // Unit trigger positions need capability bit 0x10.
    if (!(info.capabilities & 0x10)) {
        Fail(LinqoErrNotSupported);
        return false;
    }
    ResetChannel(false);
    if (!unitTrigger) unitTrigger.reset(new (std::nothrow) LinqoUnitTriggerPositions{});
    if (!unitTrigger) {
        Fail(LinqoErrNoMemory);
        return false;
    }
    *unitTrigger = *p;
    return Issue(kOpUnitTrigger);
}

bool LinqoBoxDevice::RequestUnitStatus() {
    DeviceLock guard(lock);
    if (!CommonChecks()) return false;
    if (!(info.capabilities & 0x10)) {
        Fail(LinqoErrNotSupported);
        return false;
    }
    ResetChannel(false);
    return Issue(kOpUnitStatus);
}

bool LinqoBoxDevice::GetUnitStatus(LinqoUnitStatus* out) {
    DeviceLock guard(lock);
    // This also fails with LinqoErrBadArgument when no unit status is stored.
    if (!out || out->size < 20 || !unitStatus) {
        Fail(LinqoErrBadArgument);
        return false;
    }
    *out = *unitStatus;
    out->size = 20;
    return true;
}

}  // namespace linqo
