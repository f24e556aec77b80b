// Request encoders and reply, event and connection handlers of the client pool.
#include "client_pool.h"

#include <cstring>
#include <ctime>
#include <new>

#include "device.h"
#include "protocol.h"
#include "socket_server.h"

namespace linqo {

namespace {

constexpr WorkerPool::Params kClientPool{1, 1, 5, 1, 30000};
// Write receives buffers of at most this size. Chunk splits the header and the bulk data at this
// limit.
constexpr size_t kRequestBufferBytes = 4096;
using DeviceLock = std::lock_guard<std::recursive_mutex>;

// Splits header bytes plus bulk data into request buffers of at most 4096 bytes.
std::vector<std::shared_ptr<Bytes>> Chunk(const uint8_t* head, size_t headBytes, const uint8_t* bulk,
                                          size_t bulkBytes) {
    // The first buffer starts with the whole header, and bulk bytes fill it up to 4096. For
    // example, a 32-byte header with 5000 bulk bytes gives buffers of 4096 and 936 bytes. With no
    // bulk data the result is a single buffer holding only the header.
    std::vector<std::shared_ptr<Bytes>> out;
    auto current = std::make_shared<Bytes>(head, head + headBytes);
    size_t pos = 0;
    while (pos < bulkBytes) {
        // A full buffer is closed before more bulk data is added, so only the header can push a
        // buffer past the limit.
        if (current->size() >= kRequestBufferBytes) {
            out.push_back(std::move(current));
            current = std::make_shared<Bytes>();
        }
        const size_t n = std::min(bulkBytes - pos, kRequestBufferBytes - current->size());
        current->insert(current->end(), bulk + pos, bulk + pos + n);
        pos += n;
    }
    out.push_back(std::move(current));
    return out;
}

// 0xFFFF means all channels and yields 0. Otherwise exactly one set bit among the low eight gives
// its 1-based number, so mask 0x04 gives 3. A mask with two such bits, or none, gives 0.
uint16_t ChannelNumber(uint16_t mask) {
    if (mask == 0xFFFF) return 0;
    int found = 0;
    uint16_t number = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (mask & (1u << bit)) {
            ++found;
            number = static_cast<uint16_t>(bit + 1);
        }
    return found == 1 ? number : 0;
}

// timegm treats the fields as UTC. Milliseconds are added separately because std::tm has no field
// for them. 11644473600 is the number of seconds between the file-time epoch and the Unix epoch.
LinqoFileTime ToFileTime(const win::SYSTEMTIME& st) {
    std::tm t{};
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    const int64_t unixSeconds = timegm(&t);
    // 100 ns units since 1601-01-01.
    const uint64_t ticks = static_cast<uint64_t>(unixSeconds + 11644473600ll) * 10000000ull +
                           static_cast<uint64_t>(st.wMilliseconds) * 10000ull;
    return {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

}  // namespace

// The device lock is held throughout. The request parameters stored on the device for op are
// turned into a header in area, plus optional bulk data. Any failure before the write completes op
// with an error code. Unknown ops return without completing anything.
void EncodeAndSend(LinqoConnection* c, LinqoBoxDevice& d, uint32_t op) {
    DeviceLock guard(d.lock);
    uint8_t area[kRequestArea];
    int n = 0;
    const uint8_t* bulk = nullptr;
    size_t bulkBytes = 0;
    std::vector<uint8_t> built;  // sub-blocks assembled behind the header
    auto fail = [&](int32_t code) { d.CompleteRequest(op, code); };
    switch (op) {
    case kOpEmpty: n = BuildNoPayload(area, kCmdEmpty); break;
    case kOpDeviceInfo: n = BuildNoPayload(area, kCmdDeviceInfo); break;
    case kOpStop: n = BuildNoPayload(area, kCmdStop); break;
    case kOpStreamStop: n = BuildNoPayload(area, kCmdStreamStop); break;
    case kOpBlockEnd: n = BuildNoPayload(area, kCmdBlockEnd); break;
    case kOpBlockCancel: n = BuildNoPayload(area, kCmdBlockCancel); break;
    case kOpUnitStatus: n = BuildUnitStatus(area); break;
    case kOpI2C: {
        // i2cHeader mirrors the first eight bytes of LinqoI2CRequest: byte 2 is the mode, byte 3
        // the device address, bytes 4-5 the offset and bytes 6-7 the length.
        const uint8_t mode = d.i2cHeader[2];
        const uint16_t length = Get16(d.i2cHeader + 6);
        // A length of 256 is accepted, and anything larger is refused before any building is done.
        if (length > 256) return fail(LinqoErrI2CLength);
        n = BuildI2CTransfer(area, mode, d.i2cHeader[3], length, Get16(d.i2cHeader + 4));
        // Only data-out modes send bulk data. They need a nonzero length and at least that many
        // stored bytes.
        if (ClassifyI2CMode(mode) == I2CKind::DataOut) {
            if (length == 0 || d.i2cData.size() < length) return fail(LinqoErrRequestSendFailed);
            bulk = d.i2cData.data();
            bulkBytes = length;
        }
        break;
    }
    case kOpConfigure: {
        if (!d.config) return fail(LinqoErrRequestSendFailed);
        // The long form is used only when the box supports the record stream, and the configure
        // request carries 1 to mark it.
        const bool longForm = d.SupportsRecordStream();
        uint8_t block[kConfigBlockLong];
        BuildConfigurationBlock(block, longForm, *d.config, d.configCheckWord, d.scanFlags, d.sensorFamily);
        n = BuildConfigure(area, longForm ? 1 : 0, block);
        break;
    }
    case kOpScanData: n = BuildScanData(area, d.readoutMode, d.requestFlags); break;
    case kOpStreamStart: n = BuildStreamStart(area, d.readoutMode, d.requestFlags); break;
    case kOpInputMode:
        n = BuildInputMode(area, d.inputMode.mode, d.inputMode.inputSource, d.inputMode.latchMask);
        break;
    case kOpDigitalOutputs: n = BuildDigitalOutputs(area, d.outputs[0], d.outputs[1]); break;
    case kOpDigitalInputs: n = BuildDigitalInputs(area, d.inputs[0]); break;
    case kOpClockSet: {
        win::SYSTEMTIME now;
        win::GetSystemTime(&now);
        n = BuildSetParameters(area, 1, kClockSubBlockBytes);
        // The sub-block is written and the time recorded only if the header was built. When n is
        // 0, built stays empty and the check after the switch fails the send.
        if (n) {
            built.resize(kClockSubBlockBytes);
            WriteClockSubBlock(built.data(), now);
            std::lock_guard<std::mutex> clock(d.clockLock);
            d.clockSetTime = now;
            d.clockSetFileTime = ToFileTime(now);
        }
        break;
    }
    case kOpModeCommand: n = BuildModeCommand(area, d.modeCommandMode, d.modeCommandValue); break;
    case kOpCoefficients: {
        // entryCount must lie between 1 and 8, the room in entries.
        if (!d.coefficients || d.coefficients->entryCount == 0 || d.coefficients->entryCount > 8)
            return fail(LinqoErrRequestSendFailed);
        const uint16_t count = d.coefficients->entryCount;
        n = BuildSetParameters(area, count, count * kCoefficientSubBlockBytes);
        built.resize(count * kCoefficientSubBlockBytes);
        for (uint16_t i = 0; i < count; ++i)
            WriteCoefficientSubBlock(built.data() + i * kCoefficientSubBlockBytes, d.coefficients->entries[i]);
        break;
    }
    case kOpChannelData3:
    case kOpChannelData4:
        // The two ops differ only in the 3 or 4 they pass. The channel number comes from the mask,
        // and a mask for all channels, or an ambiguous one, gives 0.
        n = BuildChannelData(area, op == kOpChannelData3 ? 3 : 4, ChannelNumber(d.channelMask));
        break;
    case kOpChannelSelect: {
        std::vector<uint8_t> channels;
        // A mask for all channels gives one sub-block with channel 0. A mask without any of the
        // low eight bits gives none, and the send then fails below.
        if (d.channelMask == 0xFFFF) channels.push_back(0);
        else
            for (int bit = 0; bit < 8; ++bit)
                if (d.channelMask & (1u << bit)) channels.push_back(static_cast<uint8_t>(bit + 1));
        built.resize(channels.size() * kChannelSubBlockBytes);
        for (size_t i = 0; i < channels.size(); ++i)
            WriteChannelSelectSubBlock(built.data() + i * kChannelSubBlockBytes, channels[i]);
        // The header is built after the sub-blocks because it needs their count and total size.
        n = BuildSetParameters(area, static_cast<uint16_t>(channels.size()), built.size());
        break;
    }
    case kOpChannelValues: {
        if (!d.haveChannelSetup) return fail(LinqoErrRequestSendFailed);
        // Entries without values are skipped. Each sub-block holds a head plus 4 bytes per value.
        // Its channel byte puts entryByte in the high nibble and the 1-based slot in the low
        // nibble: entryByte 2 in slot 0 gives 0x21.
        for (int i = 0; i < 8; ++i) {
            const auto& e = d.channelSetup[i];
            if (e.values.empty()) continue;
            const size_t at = built.size();
            built.resize(at + kChannelSubBlockBytes + 4 * e.values.size());
            WriteChannelValuesHead(built.data() + at, static_cast<uint8_t>((e.entryByte << 4) | (i + 1)),
                                   static_cast<uint16_t>(e.values.size()));
            for (size_t k = 0; k < e.values.size(); ++k)
                Put32(built.data() + at + kChannelSubBlockBytes + 4 * k, e.values[k]);
        }
        // The header announces channelSetupCount, not the number of sub-blocks actually written.
        n = BuildSetParameters(area, d.channelSetupCount, built.size());
        break;
    }
    case kOpBlockBegin:
        n = BuildBlockBegin(area, d.blockBegin.value1, d.blockBegin.value2, d.blockBegin.value3);
        break;
    case kOpBlockData:
        if (d.blockHeader[2] != 1) return fail(256);
        n = BuildBlockData(area, Get16(d.blockHeader + 4), d.blockData.size());
        bulk = d.blockData.data();
        bulkBytes = d.blockData.size();
        // An empty block fails here, after the header is built but before anything is written.
        if (bulkBytes == 0) return fail(LinqoErrRequestSendFailed);
        break;
    case kOpUnitTrigger:
        if (!d.unitTrigger) return fail(LinqoErrRequestSendFailed);
        n = BuildUnitTriggerPositions(area, d.unitTrigger->positions[0], d.unitTrigger->positions[1],
                                      d.unitTrigger->positions[2]);
        break;
    default:
        return;  // op 7 and unknown ops send nothing
    }
    // Sub-blocks, when present, become the bulk data. The four set-parameter ops have nothing to
    // send without them.
    if (!built.empty()) {
        bulk = built.data();
        bulkBytes = built.size();
    } else if ((op == kOpChannelSelect || op == kOpChannelValues || op == kOpClockSet ||
                op == kOpCoefficients)) {
        return fail(LinqoErrRequestSendFailed);  // sub-blocks of length 0 are a failed send
    }
    // A builder result of 0 or less, a missing connection or a failed write all complete op with
    // RequestSendFailed.
    if (n <= 0 || !c || !c->Write(Chunk(area, static_cast<size_t>(n), bulk, bulkBytes)))
        return fail(LinqoErrRequestSendFailed);
}

namespace {

// The detail words go along with the result only when ReadDetails found them in the reply.
void Finish(LinqoBoxDevice& d, uint32_t op, int32_t result, const ReplyDetails& details) {
    if (details.valid) d.CompleteRequestWithDetails(op, result, details.detail1, details.detail2, details.detail3);
    else d.CompleteRequest(op, result);
}

// The common reply shape: begin, check the length, apply, complete.
template <typename Effect>
void StandardReply(LinqoBoxDevice& d, uint32_t op, const uint8_t* f, size_t n, size_t minimum, Effect effect) {
    // When BeginReply returns false, the frame is dropped without completing anything. A nonzero
    // status word becomes the result unchanged, and effect runs only on status 0 with at least
    // minimum bytes.
    if (!d.BeginReply(op)) return;
    DeviceLock guard(d.lock);
    const uint16_t status = Get16(f + 6);
    int32_t result = status;
    if (status == 0) {
        if (n < minimum) result = LinqoErrResponseFailed;
        else result = effect();
    }
    Finish(d, op, result, ReadDetails(f, n));
}

void ScanDataReply(LinqoBoxDevice& d, const uint8_t* f, size_t n) {
    // The scan buffer mutex is taken before BeginReply and the device lock, the same order the
    // configure and stop replies use.
    boost::mutex::scoped_lock scan(d.scanBuffer.mutex);
    if (!d.BeginReply(kOpScanData)) return;
    DeviceLock guard(d.lock);
    const uint16_t status = Get16(f + 6);
    int32_t result = status;
    ParseOutcome parsed;
    if (status == 0) {
        ScanHead head;
        // Header checks run in order. A head that can't be read, or that has any of flag bits 0-2
        // set, fails the reply. Then the record count is compared with ExpectedRecords, and then
        // the readout mode.
        if (!ReadScanHead(f, n, &head) || (head.headFlags & 0x07)) result = LinqoErrResponseFailed;
        else if (head.recordCount < d.ExpectedRecords()) result = LinqoErrScanTooFew;
        else if (head.recordCount > d.ExpectedRecords()) result = LinqoErrScanTooMany;
        else if (head.readoutMode != d.readoutMode) result = LinqoErrScanMode;
        else result = 0;
        // Records that don't fit in n bytes turn even a count or mode error into ScanTooFew. Only
        // a header failure keeps ResponseFailed.
        if (result != LinqoErrResponseFailed && !ScanRecordsFit(head, n)) result = LinqoErrScanTooFew;
        if (result != 0) return d.CompleteRequest(kOpScanData, result);
        parsed = d.ParseScanReply(f + kScanHeadBytes, head.readoutMode, head.recordCount, head.recordSize,
                                  head.recordFormat);
        if (parsed.result != 0) return d.CompleteRequest(kOpScanData, parsed.result);
    } else if (status == kStatusNoSpectra && d.config) {
        if (d.config->sensorWorkMode == 6) result = LinqoErrNoSpectraType6;
        else if (d.config->sensorWorkMode == 0xFF20) result = LinqoErrNoSpectra;
    }
    // The reply's own detail words take precedence. A zero detail2 or detail3 falls back to the
    // parse outcome's status or index. Without reply details, a nonzero parse status is still
    // reported as detail2.
    const ReplyDetails details = ReadDetails(f, n);
    if (details.valid)
        d.CompleteRequestWithDetails(kOpScanData, result, details.detail1,
                                     details.detail2 ? details.detail2 : parsed.status,
                                     details.detail3 ? details.detail3 : parsed.index);
    else if (parsed.status)
        d.CompleteRequestWithDetails(kOpScanData, result, 0, parsed.status, 0);
    else
        d.CompleteRequest(kOpScanData, result);
}

void ScanDataEvent(LinqoBoxDevice& d, const uint8_t* f, size_t n, uint32_t frameNumber) {
    uint16_t expected;
    uint8_t mode;
    {
        DeviceLock guard(d.lock);
        // Events that arrive while no stream runs, or while a stop is pending, are dropped without
        // completing or sending anything.
        if (!d.streamRunning || d.streamStopPending) return;
        expected = d.ExpectedRecords();
        mode = d.readoutMode;
    }
    // No device lock from here to the FIFO: the FIFO mutex ranks above it.
    const uint16_t status = Get16(f + 6);
    const ReplyDetails details = ReadDetails(f, n);
    if (status == 0) {
        ScanHead head;
        // A streamed event must have flag bit 2 set and bits 0-1 clear, which is how it differs
        // from a direct reply. Malformed events are dropped silently.
        if (!ReadScanHead(f, n, &head) || (head.headFlags & 0x03) || !(head.headFlags & 0x04) ||
            head.recordCount != expected || head.readoutMode != mode || !ScanRecordsFit(head, n))
            return;
        uint16_t st = 0, detail = 0;
        d.OnStreamScanData(frameNumber, f + kScanHeadBytes, head.readoutMode, head.recordCount, head.recordSize,
                           head.recordFormat, &st, &detail);
    } else if (details.valid) {
        d.RecordStreamError(frameNumber, status, details.detail1, details.detail2);
    } else {
        d.RecordStreamError(frameNumber, status, 0, 0);
    }
    DeviceLock guard(d.lock);
    // The next op is sent only when the stream request is neither Sent nor ReplyHandled.
    if (d.stream.state != LinqoRequestState::Sent && d.stream.state != LinqoRequestState::ReplyHandled)
        d.SendNextOp(true);
}

void Hello(LinqoConnection* c, LinqoBoxDevice& d, const uint8_t* f, size_t n) {
    DeviceLock guard(d.lock);
    const uint16_t status = Get16(f + 6);
    int32_t result;
    // In a hello of at least 48 bytes, byte 42 is the hello type and bytes 40-41 the interface id.
    // Types 5 and 8 fail the connect but keep the connection open. Types 2 and 4, and unknown
    // types, also close it.
    if (status == kStatusHello && n >= 48) {
        const uint8_t type = f[42];
        switch (type) {
        case 0: result = 0; break;
        case 2: case 4: result = LinqoErrBoxNotReady; break;
        case 5: result = LinqoErrRefused5; break;
        case 8: result = LinqoErrRefused8; break;
        default: result = LinqoErrResponseFailed; break;
        }
        if (c) c->clientData.awaitingHello = false;
        d.hello.size = sizeof(LinqoHelloStatus);
        d.hello.interfaceId = Get16(f + 40);
        d.hello.helloType = type;
        if (result == LinqoErrBoxNotReady || result == LinqoErrResponseFailed)
            if (c) c->ShutdownBoth();
    } else {
        if (status == kStatusHello) result = LinqoErrHelloTooShort;
        // A hello without its status word is no hello: status 0 must not pass as a connect.
        else if (status == 0) result = LinqoErrResponseFailed;
        else result = status;
        // A hello not accepted fails the connection: a later hello on it would end
        // whatever request is pending then.
        if (c) c->ShutdownBoth();
    }
    // The connect request is completed on every path, success included.
    d.CompleteRequest(kOpConnect, result);
}

// Ends the pending command request as rejected. On a connection that still owes
// its hello this fails the connection: it is closed before the request ends, so
// that nothing arriving on it afterwards completes a request.
void Reject(LinqoConnection* c, LinqoBoxDevice& d, uint32_t detail3) {
    if (c && c->clientData.awaitingHello) c->ShutdownBoth();
    d.RejectFrame(0, 0, detail3);
}

}  // namespace

void HandleFrame(LinqoConnection* c, LinqoBoxDevice& d, const uint8_t* f, size_t n, uint32_t frameNumber) {
    const auto reject = [&](uint32_t detail3) { Reject(c, d, detail3); };
    // Checks run in this order: the header and its total length must match n; request frames are
    // refused unless they are events; only the hello event passes while the hello is still owed;
    // code 0 is rejected with its status as detail3.
    if (ValidateHeader(f, n) != 0 || ReadTotalLength(f, n) != n) return reject(0);
    const uint8_t kind = f[3];
    const uint16_t code = Get16(f + 4);
    const uint16_t status = Get16(f + 6);
    const bool isEvent = kind & kKindEvent;
    if ((kind & kKindRequest) && !isEvent) return reject(0);
    const bool awaitingHello = c ? c->clientData.awaitingHello.load() : false;
    if (awaitingHello && !(isEvent && code == kEvtHello)) return reject(0);
    if (code == 0) return reject(status);
    // A reply that DiscardLateReply claims never reaches a handler, so it cannot complete the
    // current request of its command.
    if (!isEvent && d.DiscardLateReply(code)) return;

    if (isEvent) {
        switch (code) {
        case kEvtScanData: return ScanDataEvent(d, f, n, frameNumber);
        case kEvtHello:
            if (!awaitingHello) return reject(0);
            return Hello(c, d, f, n);
        case kEvtCloseNotice: {
            DeviceLock guard(d.lock);
            // A close notice ends only a request in progress, with the notice's status as detail3.
            if (d.IsBusy()) d.CompleteRequestWithDetails(0, LinqoErrConnectionClosed, 0, 0, status);
            return;
        }
        default: return reject(0);
        }
    }

    auto none = [] { return 0; };
    switch (code) {
    case kCmdEmpty: return StandardReply(d, kOpEmpty, f, n, 0, none);
    case kCmdDeviceInfo:
        return StandardReply(d, kOpDeviceInfo, f, n, 68, [&] {
            LinqoDeviceInfo info = d.info;
            DecodeDeviceInfo(f, n, &info);
            d.info = info;
            return 0;
        });
    case kCmdI2CTransfer: {
        // The transfer direction is read under the lock before StandardReply runs. Reads need the
        // 36-byte header, which keeps n - 36 from wrapping below.
        const bool read = [&] {
            DeviceLock guard(d.lock);
            return ClassifyI2CMode(d.i2cHeader[2]) == I2CKind::DataIn;
        }();
        return StandardReply(d, kOpI2C, f, n, read ? 36 : 0, [&]() -> int32_t {
            if (!read) return 0;
            const uint16_t requested = Get16(d.i2cHeader + 6);
            const uint16_t returned = Get16(f + 32);
            // The returned count must cover the requested length and fit after byte 36. With 16
            // requested and returned, n = 52 passes, while n = 50 leaves only 14 bytes and gives
            // I2CShortRead.
            if (returned < requested || n - 36 < returned) return LinqoErrI2CShortRead;
            try {
                // The buffer grows to at least 256 bytes and never shrinks. An allocation failure
                // becomes I2CStore.
                if (d.i2cData.size() < std::max<size_t>(returned, 256))
                    d.i2cData.resize(std::max<size_t>(returned, 256));
            } catch (const std::bad_alloc&) {
                return LinqoErrI2CStore;
            }
            std::memcpy(d.i2cData.data(), f + 36, returned);
            // The stored length becomes the count actually returned.
            Put16(d.i2cHeader + 6, returned);
            return 0;
        });
    }
    case kCmdSetParameters:
    case kCmdChannelData: {
        uint32_t op;
        {
            DeviceLock guard(d.lock);
            op = d.command.currentOp;
        }
        // The reply code does not name the op, so the current op decides. A reply that fits no
        // expected op is routed as kOpConnect.
        const bool ok = code == kCmdSetParameters
                            ? (op == kOpClockSet || op == kOpCoefficients || op == kOpChannelSelect ||
                               op == kOpChannelValues)
                            : (op == kOpChannelData3 || op == kOpChannelData4);
        return StandardReply(d, ok ? op : static_cast<uint32_t>(kOpConnect), f, n, 0, none);
    }
    case kCmdModeCommand: return StandardReply(d, kOpModeCommand, f, n, 0, none);
    case kCmdConfigure:
    case kCmdStop: {
        // The scan buffer mutex is locked before the FIFO mutex, and both before the device lock
        // that StandardReply takes.
        boost::mutex::scoped_lock scan(d.scanBuffer.mutex);
        boost::mutex::scoped_lock fifo(d.fifo.mutex);
        if (code == kCmdConfigure)
            return StandardReply(d, kOpConfigure, f, n, 36,
                                 [&] { return d.ApplyScanSetup(true, static_cast<uint8_t>(f[32] & 0x0F)); });
        return StandardReply(d, kOpStop, f, n, 0, [&] { return d.ApplyScanSetup(false, 0); });
    }
    case kCmdInputMode: return StandardReply(d, kOpInputMode, f, n, 0, none);
    case kCmdDigitalOutputs: return StandardReply(d, kOpDigitalOutputs, f, n, 0, none);
    case kCmdDigitalInputs:
        return StandardReply(d, kOpDigitalInputs, f, n, 36, [&] {
            d.inputs[0] = Get16(f + 32);
            d.inputs[1] = Get16(f + 34);
            return 0;
        });
    case kCmdScanData: return ScanDataReply(d, f, n);
    case kCmdStreamStart:
        return StandardReply(d, kOpStreamStart, f, n, 0, [&] {
            d.streamRunning = true;
            d.streamStartPending = d.streamStopPending = false;
            // Each stream start recomputes requestFlags from bits 0-2 of processingFlags.
            d.requestFlags = d.processingFlags & 0x07;
            return 0;
        });
    case kCmdStreamStop:
        return StandardReply(d, kOpStreamStop, f, n, 0, [&] {
            d.streamRunning = d.streamStartPending = d.streamStopPending = false;
            return 0;
        });
    case kCmdBlockBegin:
        return StandardReply(d, kOpBlockBegin, f, n, 36, [&] {
            d.blockOpen = true;
            // The block session id comes from byte 32, which the 36-byte minimum guarantees is
            // present.
            d.blockSession = f[32];
            return 0;
        });
    case kCmdBlockData: return StandardReply(d, kOpBlockData, f, n, 0, none);
    case kCmdBlockEnd:
    case kCmdBlockCancel:
        return StandardReply(d, code == kCmdBlockEnd ? kOpBlockEnd : kOpBlockCancel, f, n, 0, [&] {
            d.blockOpen = false;
            return 0;
        });
    case kCmdUnitTriggerPositions: return StandardReply(d, kOpUnitTrigger, f, n, 0, none);
    case kCmdUnitStatus:
        return StandardReply(d, kOpUnitStatus, f, n, 48, [&]() -> int32_t {
            // The status record is allocated without throwing on first use. If allocation fails,
            // the result is NoMemory.
            if (!d.unitStatus) d.unitStatus.reset(new (std::nothrow) LinqoUnitStatus{});
            if (!d.unitStatus) return LinqoErrNoMemory;
            LinqoUnitStatus s{};
            s.size = sizeof s;
            uint32_t bits = Get32(f + 32);
            // The 32-bit word at byte 32 is copied bit for bit into the float. The five words
            // follow from byte 36, and tail stays 0.
            std::memcpy(&s.value, &bits, 4);
            for (int i = 0; i < 5; ++i) s.words[i] = Get16(f + 36 + 2 * i);
            *d.unitStatus = s;
            return 0;
        });
    default: return reject(0);
    }
}

// A framing error rejects the pending request with the error as detail3, and closes the connection
// if the hello is still owed.
void HandleFramingError(LinqoConnection* c, LinqoBoxDevice& d, uint32_t error) { Reject(c, d, error); }

void HandleConnectionClosing(LinqoConnection* c, LinqoBoxDevice& d) {
    DeviceLock guard(d.lock);
    // A request in progress ends with ConnectionLost before the socket is shut both ways.
    if (d.IsBusy()) d.CompleteRequest(0, LinqoErrConnectionLost);
    if (c) c->ShutdownBoth();
}

CLinqoClientThreadPool::CLinqoClientThreadPool() : pool_(kClientPool) {}

CLinqoClientThreadPool::~CLinqoClientThreadPool() { Stop(); }

void CLinqoClientThreadPool::Start() { pool_.Start(); }

void CLinqoClientThreadPool::Stop() { pool_.Stop(); }

void CLinqoClientThreadPool::DispatchOrdered(std::shared_ptr<LinqoConnection> c, PoolEvent type, FramePtr frame,
                                             uint32_t framingError, uint32_t number) {
    // Posted jobs can run in any order, so each job files its handler under number and then runs
    // every handler from nextEvent onward without gaps. If 5 arrives before 4 while nextEvent is
    // 4, 5 waits; when 4 arrives, both run and nextEvent becomes 6. The sequencer lock keeps one
    // connection's handlers from overlapping.
    pool_.Post([this, c, type, frame, framingError, number] {
        ClientConnectionData& data = c->clientData;
        std::lock_guard<std::mutex> guard(data.sequencerLock);
        data.early.emplace(number, [this, c, type, frame, framingError] { Handle(c, type, frame, framingError); });
        while (!data.early.empty() && data.early.begin()->first == data.nextEvent) {
            auto job = std::move(data.early.begin()->second);
            data.early.erase(data.early.begin());
            ++data.nextEvent;
            job();
        }
    });
}

bool CLinqoClientThreadPool::DispatchSend(std::shared_ptr<LinqoConnection> c, uint32_t op) {
    return pool_.Post([c, op] {
        try {
            // The shared slot lock keeps the device attached while encoding. Any exception shuts
            // the connection both ways.
            std::shared_lock<std::shared_mutex> slot(c->deviceSlotLock);
            if (c->device) EncodeAndSend(c.get(), *c->device, op);
        } catch (...) {
            c->ShutdownBoth();
        }
    });
}

void CLinqoClientThreadPool::Handle(const std::shared_ptr<LinqoConnection>& c, PoolEvent type,
                                    const FramePtr& frame, uint32_t framingError) {
    try {
        // Closing takes two steps: a shared lock to end the pending request, then an exclusive
        // lock to detach. The device's connection is cleared only if it is still this one.
        if (type == PoolEvent::ConnectionClosing) {
            {
                std::shared_lock<std::shared_mutex> slot(c->deviceSlotLock);
                if (c->device) HandleConnectionClosing(c.get(), *c->device);
            }
            // The socket is released: the device no longer has a connection.
            std::unique_lock<std::shared_mutex> slot(c->deviceSlotLock);
            if (c->device) {
                LinqoBoxDevice* d = c->device;
                DeviceLock guard(d->lock);
                if (d->connection == c) d->connection.reset();
                c->device = nullptr;
            }
            return;
        }
        std::shared_lock<std::shared_mutex> slot(c->deviceSlotLock);
        LinqoBoxDevice* d = c->device;
        if (!d) return;
        switch (type) {
        case PoolEvent::FrameReceived:
        case PoolEvent::InvalidFrame:
            // Unusable frames and frames on locally shut connections are ignored. Invalid frames
            // go through HandleFrame, whose validation rejects them.
            if (!frame || frame->unusable || c->ShutLocally()) return;
            HandleFrame(c.get(), *d, frame->data(), frame->used, frame->number);
            return;
        case PoolEvent::FramingError:
            if (c->ShutLocally()) return;
            HandleFramingError(c.get(), *d, framingError);
            return;
        default:
            return;
        }
    } catch (...) {
        // An exception from any handler shuts the connection both ways.
        c->ShutdownBoth();
    }
}

}  // namespace linqo
