#pragma once
// The endpoint protocol between the port and a device (one connection per open
// handle), as a pure codec: frames to bytes and bytes to checked frames.
//
// Little-endian. Every frame starts with a 16-byte header: u32 magic
// 0x5652444B, u16 version 1, u16 kind, u32 request id, u32 payload length.
//   1 OPEN     port -> device  u32 flags (bit 0: overlapped handle), u32 process id
//   2 OPENED   device -> port  u32 status (0 or ERROR_ACCESS_DENIED), u32 class code
//   3 IOCTL    port -> device  u32 control code, u32 output length, input bytes
//   4 PENDING  device -> port  nothing: the request ends later
//   5 DONE     device -> port  u32 status (a Windows error code), output bytes
//   6 CANCEL   port -> device  nothing: the device abandons the request
//   7 REMOVED  device -> port  nothing: the device goes, then the connection closes
// Kinds 1, 2 and 7 carry request id 0, the others a non-zero id chosen by the port.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kdriver/export.h"

namespace kdriver {

constexpr uint32_t kFrameMagic = 0x5652444Bu;
constexpr uint16_t kFrameVersion = 1;
constexpr size_t kFrameHeaderSize = 16;

// The largest request: the 33 600-byte driver block and a 256 MiB tail.
constexpr uint64_t kBlockBytes = 33600;
constexpr uint64_t kMaxTailBytes = uint64_t{256} << 20;
constexpr uint64_t kMaxRequestBytes = kBlockBytes + kMaxTailBytes;

constexpr uint32_t kOpenOverlapped = 0x1;

enum class FrameKind : uint16_t {
    kOpen = 1,
    kOpened = 2,
    kIoctl = 3,
    kPending = 4,
    kDone = 5,
    kCancel = 6,
    kRemoved = 7,
};

// One frame; the fields a kind does not carry stay 0 (data empty).
struct Frame {
    FrameKind kind = FrameKind::kOpen;
    uint32_t id = 0;
    uint32_t flags = 0;         // OPEN
    uint32_t processId = 0;     // OPEN
    uint32_t status = 0;        // OPENED, DONE
    uint32_t classCode = 0;     // OPENED
    uint32_t controlCode = 0;   // IOCTL
    uint32_t outputLength = 0;  // IOCTL
    std::vector<uint8_t> data;  // IOCTL input, DONE output

    friend bool operator==(const Frame&, const Frame&) = default;
};

// Frames of each kind.
STATION_KDRIVER_API Frame OpenFrame(uint32_t flags, uint32_t processId);
STATION_KDRIVER_API Frame OpenedFrame(uint32_t status, uint32_t classCode);
STATION_KDRIVER_API Frame IoctlFrame(uint32_t id, uint32_t controlCode, uint32_t outputLength,
                                     std::vector<uint8_t> input);
STATION_KDRIVER_API Frame PendingFrame(uint32_t id);
STATION_KDRIVER_API Frame DoneFrame(uint32_t id, uint32_t status, std::vector<uint8_t> output);
STATION_KDRIVER_API Frame CancelFrame(uint32_t id);
STATION_KDRIVER_API Frame RemovedFrame();

// The frame as bytes. The caller keeps to the protocol's sizes (data at most
// kMaxRequestBytes); the decoder checks them on the other side.
STATION_KDRIVER_API std::vector<uint8_t> EncodeFrame(const Frame& frame);
// An IOCTL straight from the caller's input buffer (no Frame in between).
STATION_KDRIVER_API std::vector<uint8_t> EncodeIoctl(uint32_t id, uint32_t controlCode, uint32_t outputLength,
                                                     const void* input, size_t inputLength);
// Only the header, for a sender that writes the payload from its own buffer.
STATION_KDRIVER_API void EncodeHeader(FrameKind kind, uint32_t id, uint32_t payloadLength,
                                      uint8_t header[kFrameHeaderSize]);
// Payload length of a frame of that kind carrying dataLength bytes of data.
STATION_KDRIVER_API uint64_t PayloadLength(FrameKind kind, uint64_t dataLength);

// Which side's frames a decoder accepts.
enum class Direction {
    kToDevice,  // OPEN, IOCTL, CANCEL
    kToPort,    // OPENED, PENDING, DONE, REMOVED
};

// Splits a byte stream into frames, checking each header before its payload is
// taken in: magic, version, a kind of the direction, the id rule and the
// payload length the kind allows (never above the largest request). After a
// malformed frame it stays malformed.
class STATION_KDRIVER_API FrameDecoder {
public:
    enum class Result { kNeedMore, kFrame, kMalformed };

    explicit FrameDecoder(Direction direction);

    void Feed(const void* bytes, size_t size);
    // The next whole frame, if the bytes fed so far hold one.
    Result Next(Frame* frame);
    // Bytes of an unfinished frame are held: a stream that ends now was cut.
    bool InsideFrame() const;
    // Why the stream was judged malformed (empty before).
    const std::string& Problem() const { return problem_; }

private:
    bool CheckHeader(uint16_t kind, uint32_t id, uint32_t length);

    Direction direction_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;  // first byte of buffer_ not yet taken
    bool malformed_ = false;
    std::string problem_;
};

}  // namespace kdriver
