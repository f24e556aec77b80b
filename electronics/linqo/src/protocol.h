#pragma once
// Wire format of the Ethernet interface box: the 16-byte frame header, request
// payload builders and reply decoders. Pure functions over byte buffers.
#include <cstddef>
#include <cstdint>

#include "linqo/linqo_types.h"
#include "platform/win/time.h"

namespace linqo {

constexpr uint16_t kMagic = 0x1AB5;
constexpr uint8_t kVersionByte = 0x01;
constexpr size_t kHeaderBytes = 16;
constexpr size_t kReplyPayload = 32;        // replies and scan events carry a 16-byte extension first
constexpr size_t kRequestArea = 1056;       // header plus fixed payload of one request
constexpr uint32_t kMaxFrameBytes = 33554432;  // 32 MiB
constexpr size_t kScanHeadBytes = 48;
constexpr uint16_t kDefaultPort = 9668;

enum KindBits : uint8_t { kKindRequest = 0x01, kKindEvent = 0x02 };

enum Command : uint16_t {
    kCmdEmpty = 0x0001,
    kCmdDeviceInfo = 0x0010,
    kCmdI2CTransfer = 0x0011,
    kCmdSetParameters = 0x0014,
    kCmdModeCommand = 0x0015,
    kCmdChannelData = 0x0016,
    kCmdConfigure = 0x0020,
    kCmdStop = 0x0021,
    kCmdInputMode = 0x0030,
    kCmdDigitalOutputs = 0x0031,
    kCmdDigitalInputs = 0x0032,
    kCmdScanData = 0x0040,
    kCmdStreamStart = 0x0041,
    kCmdStreamStop = 0x0042,
    kCmdBlockBegin = 0xA001,
    kCmdBlockData = 0xA002,
    kCmdBlockEnd = 0xA003,
    kCmdBlockCancel = 0xA004,
    kCmdUnitTriggerPositions = 0xB001,
    kCmdUnitStatus = 0xB002,
};

enum Event : uint16_t {
    kEvtScanData = 0x0043,
    kEvtHello = 0xF000,
    kEvtCloseNotice = 0xF010,
};

constexpr uint16_t kStatusHello = 0x8000;
constexpr uint16_t kStatusNoSpectra = 0x0302;

// Sub-block types of the set-parameters command.
enum SubBlock : uint16_t { kSubClock = 1, kSubCoefficients = 3, kSubChannel = 4 };
constexpr size_t kClockSubBlockBytes = 12;
constexpr size_t kCoefficientSubBlockBytes = 28;
constexpr size_t kChannelSubBlockBytes = 8;

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Frame header.
int WriteHeader(uint8_t* target, uint16_t command, uint32_t totalLength);
uint32_t ReadTotalLength(const uint8_t* bytes, size_t count);
// 0 valid; -1 missing or short; -2 magic; -3 version; -4 total length below 16.
int ValidateHeader(const uint8_t* bytes, size_t count);
// Clears header and payload, writes the header; returns 16 + payload or -1.
int BuildRequest(uint8_t* target, uint16_t command, size_t payloadLength, size_t bulkLength);

// Payload builders: bytes to send from target (header plus fixed payload), 0 when
// the request could not be built.
int BuildNoPayload(uint8_t* target, uint16_t command);
int BuildI2CTransfer(uint8_t* target, uint8_t mode, uint8_t address, uint16_t length, uint16_t offset);
int BuildSetParameters(uint8_t* target, uint16_t subBlockCount, size_t subBlockBytes);
int BuildModeCommand(uint8_t* target, uint16_t mode, uint32_t value);
int BuildChannelData(uint8_t* target, uint16_t kind, uint16_t channel);
// form 0: 48-byte block, 1: 64-byte block; -1 for another form.
int BuildConfigure(uint8_t* target, int form, const uint8_t* block);
int BuildInputMode(uint8_t* target, uint8_t modeByte, uint8_t inputSource, uint16_t latchMask);
int BuildDigitalOutputs(uint8_t* target, uint16_t first, uint16_t second);
int BuildDigitalInputs(uint8_t* target, uint16_t value);
int BuildScanData(uint8_t* target, uint8_t readoutMode, uint16_t requestFlags);
int BuildStreamStart(uint8_t* target, uint8_t readoutMode, uint16_t requestFlags);
int BuildBlockBegin(uint8_t* target, uint8_t value1, uint8_t value2, uint16_t value3);
int BuildBlockData(uint8_t* target, uint16_t itemCount, size_t itemBytes);
int BuildUnitTriggerPositions(uint8_t* target, uint16_t p1, uint16_t p2, uint16_t p3);
int BuildUnitStatus(uint8_t* target);

// Set-parameters sub-blocks; each returns the bytes written.
size_t WriteClockSubBlock(uint8_t* target, const win::SYSTEMTIME& utc);
size_t WriteCoefficientSubBlock(uint8_t* target, const LinqoCoefficientEntry& entry);
size_t WriteChannelSelectSubBlock(uint8_t* target, uint8_t channel);
size_t WriteChannelValuesHead(uint8_t* target, uint8_t channelByte, uint16_t valueCount);

enum class I2CKind { DataOut, DataIn, NoData, Unknown };
I2CKind ClassifyI2CMode(uint8_t mode);

// Configuration block sent behind the configure request (48 or 64 bytes).
constexpr size_t kConfigBlockShort = 48;
constexpr size_t kConfigBlockLong = 64;
void BuildConfigurationBlock(uint8_t* out, bool longForm, const LinqoScanConfiguration& config,
                             uint32_t checkWord, uint32_t scanFlags, uint16_t sensorFamily);

// Reply decoders; frame is the whole frame.
struct ReplyDetails {
    bool valid = false;
    uint16_t detail1 = 0;
    uint16_t detail2 = 0;
    uint32_t detail3 = 0;
};
ReplyDetails ReadDetails(const uint8_t* frame, size_t count);
// The device-information reply (at least 68 bytes) into the record; false when short.
bool DecodeDeviceInfo(const uint8_t* frame, size_t count, LinqoDeviceInfo* info);

struct ScanHead {
    uint8_t readoutMode = 0;
    uint8_t recordFormat = 0;
    uint8_t headFlags = 0;
    uint16_t recordCount = 0;
    uint32_t recordSize = 0;
};
// False when the frame is shorter than the 48-byte head.
bool ReadScanHead(const uint8_t* frame, size_t count, ScanHead* head);
// True when the frame holds count x size record bytes behind the head (64-bit product).
bool ScanRecordsFit(const ScanHead& head, size_t frameBytes);

}  // namespace linqo
