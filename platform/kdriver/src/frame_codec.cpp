/*
 * Encodes and decodes the frames sent to and from a device over its socket. Each frame is a
 * little-endian header (magic, version, kind, id, payload length), then the kind's fixed 32-bit
 * words, then a data tail for IOCTL and DONE. EncodeFrame writes any Frame built by the builders,
 * and EncodeIoctl builds an IOCTL straight from a caller's buffer. FrameDecoder accepts bytes in
 * any chunking and returns whole frames one at a time from Next, checking each header against its
 * direction. After a bad header it stays malformed.
 */
#include "platform/kdriver/frame_codec.h"

#include <cstring>

namespace kdriver {
namespace {

// Writes the low byte first, so 0x1234 is stored as 34 12; get16 and get32 read back in the same
// order.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The OR is computed in int and then narrowed, so the bytes 34 12 give 0x1234.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The fixed words in front of a kind's data.
uint32_t fixedBytes(FrameKind kind) {
    // OPEN, OPENED and IOCTL carry two words and DONE carries one, its status. PENDING, CANCEL and
    // REMOVED carry none, so their payload length must be exactly zero.
    switch (kind) {
        case FrameKind::kOpen:
        case FrameKind::kOpened:
        case FrameKind::kIoctl: return 8;
        case FrameKind::kDone: return 4;
        default: return 0;
    }
}

bool carriesData(FrameKind kind) { return kind == FrameKind::kIoctl || kind == FrameKind::kDone; }

// OPEN, OPENED and REMOVED concern the whole connection and travel with id 0. Every other kind
// names a request by a nonzero id, and CheckHeader enforces both cases.
bool carriesId(FrameKind kind) {
    return kind != FrameKind::kOpen && kind != FrameKind::kOpened && kind != FrameKind::kRemoved;
}

}  // namespace

Frame OpenFrame(uint32_t flags, uint32_t processId) {
    Frame f;
    f.kind = FrameKind::kOpen;
    f.flags = flags;
    f.processId = processId;
    return f;
}

Frame OpenedFrame(uint32_t status, uint32_t classCode) {
    Frame f;
    f.kind = FrameKind::kOpened;
    f.status = status;
    f.classCode = classCode;
    return f;
}

Frame IoctlFrame(uint32_t id, uint32_t controlCode, uint32_t outputLength, std::vector<uint8_t> input) {
    Frame f;
    f.kind = FrameKind::kIoctl;
    f.id = id;
    f.controlCode = controlCode;
    f.outputLength = outputLength;
    f.data = std::move(input);
    return f;
}

Frame PendingFrame(uint32_t id) {
    Frame f;
    f.kind = FrameKind::kPending;
    f.id = id;
    return f;
}

Frame DoneFrame(uint32_t id, uint32_t status, std::vector<uint8_t> output) {
    Frame f;
    f.kind = FrameKind::kDone;
    f.id = id;
    f.status = status;
    f.data = std::move(output);
    return f;
}

Frame CancelFrame(uint32_t id) {
    Frame f;
    f.kind = FrameKind::kCancel;
    f.id = id;
    return f;
}

Frame RemovedFrame() {
    Frame f;
    f.kind = FrameKind::kRemoved;
    return f;
}

// Example: an IOCTL with 100 input bytes has a payload of 8 + 100 = 108, and a PENDING has 0
// whatever dataLength is.
uint64_t PayloadLength(FrameKind kind, uint64_t dataLength) {
    return fixedBytes(kind) + (carriesData(kind) ? dataLength : 0);
}

// Fields sit at these offsets: magic at 0, version at 4, kind at 6, id at 8, payload length at 12.
void EncodeHeader(FrameKind kind, uint32_t id, uint32_t payloadLength, uint8_t header[kFrameHeaderSize]) {
    put32(header, kFrameMagic);
    put16(header + 4, kFrameVersion);
    put16(header + 6, static_cast<uint16_t>(kind));
    put32(header + 8, id);
    put32(header + 12, payloadLength);
}

// The vector starts zero-filled with room for header and payload. The kind's fixed words are
// written first, and the data tail is copied right behind them.
std::vector<uint8_t> EncodeFrame(const Frame& frame) {
    const uint64_t payload = PayloadLength(frame.kind, frame.data.size());
    std::vector<uint8_t> bytes(kFrameHeaderSize + payload);
    EncodeHeader(frame.kind, frame.id, static_cast<uint32_t>(payload), bytes.data());
    uint8_t* p = bytes.data() + kFrameHeaderSize;
    switch (frame.kind) {
        case FrameKind::kOpen:
            put32(p, frame.flags);
            put32(p + 4, frame.processId);
            break;
        case FrameKind::kOpened:
            put32(p, frame.status);
            put32(p + 4, frame.classCode);
            break;
        case FrameKind::kIoctl:
            put32(p, frame.controlCode);
            put32(p + 4, frame.outputLength);
            break;
        case FrameKind::kDone: put32(p, frame.status); break;
        default: break;
    }
    if (carriesData(frame.kind) && !frame.data.empty())
        std::memcpy(p + fixedBytes(frame.kind), frame.data.data(), frame.data.size());
    return bytes;
}

// Gives the same bytes as EncodeFrame(IoctlFrame(...)) but copies the input straight from the
// caller's pointer. A later EncodeHeader can rewrite the id without touching the payload.
std::vector<uint8_t> EncodeIoctl(uint32_t id, uint32_t controlCode, uint32_t outputLength, const void* input,
                                 size_t inputLength) {
    const uint64_t payload = PayloadLength(FrameKind::kIoctl, inputLength);
    std::vector<uint8_t> bytes(kFrameHeaderSize + payload);
    EncodeHeader(FrameKind::kIoctl, id, static_cast<uint32_t>(payload), bytes.data());
    put32(bytes.data() + kFrameHeaderSize, controlCode);
    put32(bytes.data() + kFrameHeaderSize + 4, outputLength);
    // The copy is skipped for zero length, so memcpy never gets a null input with length 0.
    if (inputLength) std::memcpy(bytes.data() + kFrameHeaderSize + 8, input, inputLength);
    return bytes;
}

FrameDecoder::FrameDecoder(Direction direction) : direction_(direction) {}

void FrameDecoder::Feed(const void* bytes, size_t size) {
    // A malformed decoder takes no more bytes, and Next keeps reporting kMalformed.
    if (malformed_ || size == 0) return;
    // Drop what was taken before growing the buffer, so it holds at most one
    // frame and the bytes behind it.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > (1u << 16) && start_ * 2 > buffer_.size()) {
        // A consumed prefix is erased only once it exceeds 64 KiB and is over half the buffer, so
        // small frames don't shift the buffer on every call. Example: start_ 100000 in 150000
        // bytes moves the last 50000 to the front.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    const auto* b = static_cast<const uint8_t*>(bytes);
    buffer_.insert(buffer_.end(), b, b + size);
}

// Host kinds (OPEN, IOCTL, CANCEL) pass only a kToDevice decoder, and device kinds pass only the
// other. The length must equal the fixed words, or for data kinds cover them plus at most
// kMaxRequestBytes. A DONE of length 3 fails.
bool FrameDecoder::CheckHeader(uint16_t kind, uint32_t id, uint32_t length) {
    const bool toDevice = direction_ == Direction::kToDevice;
    const auto k = static_cast<FrameKind>(kind);
    switch (k) {
        case FrameKind::kOpen:
        case FrameKind::kIoctl:
        case FrameKind::kCancel:
            if (!toDevice) return false;
            break;
        case FrameKind::kOpened:
        case FrameKind::kPending:
        case FrameKind::kDone:
        case FrameKind::kRemoved:
            if (toDevice) return false;
            break;
        default: return false;
    }
    if (carriesId(k) != (id != 0)) return false;
    if (carriesData(k)) return length >= fixedBytes(k) && length - fixedBytes(k) <= kMaxRequestBytes;
    return length == fixedBytes(k);
}

FrameDecoder::Result FrameDecoder::Next(Frame* frame) {
    if (malformed_) return Result::kMalformed;
    const size_t held = buffer_.size() - start_;
    if (held < kFrameHeaderSize) return Result::kNeedMore;
    const uint8_t* h = buffer_.data() + start_;
    const uint32_t magic = get32(h);
    const uint16_t version = get16(h + 4);
    const uint16_t kind = get16(h + 6);
    const uint32_t id = get32(h + 8);
    const uint32_t length = get32(h + 12);
    // The header is judged as soon as its bytes are in, so a bad length is refused before any
    // payload is buffered.
    if (magic != kFrameMagic) {
        problem_ = "wrong magic";
    } else if (version != kFrameVersion) {
        problem_ = "unknown version " + std::to_string(version);
    } else if (!CheckHeader(kind, id, length)) {
        problem_ = "kind " + std::to_string(kind) + " with id " + std::to_string(id) + " and length " +
                   std::to_string(length) + " does not belong here";
    }
    // problem_ keeps the first reason, and from here on every call reports kMalformed.
    if (!problem_.empty()) {
        malformed_ = true;
        buffer_.clear();
        start_ = 0;
        return Result::kMalformed;
    }
    // start_ stays where it is, so once more bytes are fed the next call parses this same header
    // again.
    if (held - kFrameHeaderSize < length) return Result::kNeedMore;

    const uint8_t* p = h + kFrameHeaderSize;
    Frame f;
    f.kind = static_cast<FrameKind>(kind);
    f.id = id;
    switch (f.kind) {
        case FrameKind::kOpen:
            f.flags = get32(p);
            f.processId = get32(p + 4);
            break;
        case FrameKind::kOpened:
            f.status = get32(p);
            f.classCode = get32(p + 4);
            break;
        case FrameKind::kIoctl:
            f.controlCode = get32(p);
            f.outputLength = get32(p + 4);
            break;
        case FrameKind::kDone: f.status = get32(p); break;
        default: break;
    }
    // The data is whatever follows the fixed words; CheckHeader already made sure length covers
    // them.
    if (carriesData(f.kind)) f.data.assign(p + fixedBytes(f.kind), p + length);
    start_ += kFrameHeaderSize + length;
    *frame = std::move(f);
    return Result::kFrame;
}

// This is true for any unreturned bytes, including a partial header, so a stream that ends now has
// ended mid-frame.
bool FrameDecoder::InsideFrame() const { return !malformed_ && buffer_.size() > start_; }

}  // namespace kdriver
