#pragma once
// Where the emulated driver finds each field of the 33 600-byte request block
// it exchanges with the library. This table is the board's own, kept apart
// from the library's record on purpose: when either side has an offset wrong,
// the values the board decodes differ from what the library sent and a test
// fails. All words are little-endian.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sim::board::layout {

constexpr size_t kBlockSize = 33600;
// The tail starts four bytes before the end of the block and runs to the end
// of the request; the request is 33 600 + tail length bytes long.
constexpr size_t kTailStart = 33596;
constexpr size_t kChannelRequestSize = 80;

constexpr size_t kFirmwareVersion = 0;
constexpr size_t kSensorWorkMode = 2;
constexpr size_t kWorkMode = 4;
constexpr size_t kClockDivider = 6;
constexpr size_t kIntegrationCounter = 8;
constexpr size_t kDeletingCounter = 10;
constexpr size_t kReadoutPixels = 12;
constexpr size_t kScanCount = 14;
constexpr size_t kFlashMode = 16;
constexpr size_t kFlashFlags = 17;
constexpr size_t kMuxModeWord = 18;
constexpr size_t kMuxChannelWord = 20;
constexpr size_t kReserved22 = 22;
constexpr size_t kReserved24 = 24;
constexpr size_t kPldVersion = 26;
constexpr size_t kTriggerTimeout = 28;
constexpr size_t kDriverError = 32;
constexpr size_t kDriverErrorInfo = 34;
constexpr size_t kOutputWord = 36;
constexpr size_t kInputSelect = 40;
constexpr size_t kInputLevels = 42;
constexpr size_t kFlags = 44;
constexpr size_t kStatus = 48;
constexpr size_t kTriggerDelay = 50;
constexpr size_t kTotalPixels = 52;
constexpr size_t kScanData = 56;
constexpr size_t kScanDataValues = 8352;
constexpr size_t kChannelPixels = 33464;
constexpr size_t kInputSource = 33466;
constexpr size_t kI2cAddress = 33468;
constexpr size_t kI2cMode = 33469;
constexpr size_t kI2cOffset = 33470;
constexpr size_t kI2cCount = 33471;
constexpr size_t kI2cData = 33472;
constexpr size_t kI2cDataSize = 8;
// The I2C transfer modes of the i2cMode field.
constexpr uint8_t kModeWrite = 16;
constexpr uint8_t kModeWriteAt = 17;
constexpr uint8_t kModeRead = 32;
constexpr uint8_t kModeReadAt = 33;
constexpr uint8_t kModeRead16 = 34;
constexpr uint8_t kModeProgram = 64;
constexpr uint8_t kModeReadImage = 128;
constexpr uint8_t kModeWriteImage = 129;
constexpr uint8_t kModeWriteIdBlock = 130;
constexpr uint8_t kModeReadIdBlock = 132;
constexpr size_t kMuxValue = 33480;
constexpr size_t kDeviceId = 33481;
constexpr size_t kSpecBuffer = 33482;
constexpr size_t kSpectrumPixels = 33484;
constexpr size_t kScanCounterA = 33488;
constexpr size_t kScanCounterB = 33490;
constexpr size_t kVersionWord3 = 33492;
constexpr size_t kConfiguredPixels = 33494;
constexpr size_t kTechnologyWord = 33496;
constexpr size_t kFrontEndType = 33498;
constexpr size_t kSensorCode = 33499;
constexpr size_t kHardwareWord = 33508;
constexpr size_t kTemperature = 33510;
constexpr size_t kOffset16 = 33512;
constexpr size_t kCount16 = 33514;
constexpr size_t kBurstRepeat = 33516;
constexpr size_t kInterfaceImageWord = 33518;
constexpr size_t kHumidity = 33520;
constexpr size_t kReserved = 33528;
constexpr size_t kReservedSize = 64;
constexpr size_t kTailWords = 33592;

static_assert(kScanData + 4 * kScanDataValues == kChannelPixels);
static_assert(kReserved + kReservedSize == kTailWords);
static_assert(kTailWords + 4 == kTailStart && kTailStart + 4 == kBlockSize);

// Flag bits of the word at kFlags.
constexpr uint32_t kFlagWarning1Check = 1u << 1;
constexpr uint32_t kFlagMultiRow = 1u << 2;

inline uint8_t Get8(const uint8_t* b, size_t at) { return b[at]; }
inline uint16_t Get16(const uint8_t* b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
inline uint32_t Get32(const uint8_t* b, size_t at) {
    return static_cast<uint32_t>(Get16(b, at)) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}
inline void Put8(uint8_t* b, size_t at, uint8_t v) { b[at] = v; }
inline void Put16(uint8_t* b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* b, size_t at, uint32_t v) {
    Put16(b, at, static_cast<uint16_t>(v));
    Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace sim::board::layout
