#pragma once
// The request block exchanged with the electronics' kernel-mode driver: a
// 33 600-byte image of every hardware parameter that goes to the driver and
// comes back with every request, followed in the transfer buffer by a tail of
// variable length. A hardware format: little-endian, every offset fixed below.
// Fields without a name are 0 and are never touched by the library.
#include <cstddef>
#include <cstdint>

namespace quorrel {

constexpr size_t kDriverBlockSize = 33600;
// The tail starts here in the transfer buffer: its first four bytes overlap
// the last four bytes of the block.
constexpr size_t kTailOffset = 33596;
constexpr int kScanDataValues = 8352;

struct QuorrelDriverBlock {
    uint16_t firmwareVersion;     // driver: a decimal number compared with thresholds
    int16_t sensorWorkMode;
    int16_t workMode;             // 0 single scans, 1 averaging, 2 burst
    uint16_t clockDivider;        // the integration counter runs at the base clock divided by this
    uint16_t integrationCounter;  // integration time of an acquisition, in counter steps
    uint16_t deletingCounter;     // integration time for deleting, in counter steps
    uint16_t readoutPixels;       // 0xFFFF in multi-row mode
    uint16_t scanCount;           // averages (work modes 0 and 1) or burst scans (work mode 2)
    uint8_t flashMode;            // parameter 24
    uint8_t flashFlags;           // bit 0 parameter 25 (flash polarity), bit 1 parameter 26
    int16_t muxModeWord;          // parameter 17
    int16_t muxChannelWord;       // parameters 18 and 19
    int16_t reserved22;
    int16_t reserved24;
    uint16_t pldVersion;          // driver: version of the interface's programmable logic
    uint32_t triggerTimeout;      // ms, parameter 29
    uint16_t driverError;         // driver: code of a hardware error, 0 when the request went well
    uint16_t driverErrorInfo;     // driver: info of that error
    uint32_t outputWord;          // bit n-1 selects output n for change, bit 15+n is its level
    uint16_t inputSelect;         // bit n-1 asks for input n; bits 8-10 the latch enables
    uint16_t inputLevels;         // driver: bit n-1 is the level of input n
    uint32_t flags;               // the kFlag bits below
    uint16_t status;              // driver: 0 or a status word (judged by JudgeDriverStatus)
    uint16_t triggerDelay;
    int32_t totalPixels;          // technology class 3: pixels times rows
    int32_t scanData[kScanDataValues];  // driver: raw counts in hundredths of a count
    uint16_t channelPixels;       // 0xFFFF in multi-row mode
    uint16_t inputSource;         // 0-3
    uint8_t i2cAddress;           // 8-bit address; 0 for all temperature sensors
    uint8_t i2cMode;              // kI2C modes below
    uint8_t i2cOffset;            // 0xFF together with i2cCount 0xFF in the 16-bit-offset forms
    uint8_t i2cCount;             // at most 255
    uint8_t i2cData[8];           // data of a short transfer; i2cData[0] answers a probe
    uint8_t muxValue;             // second multiplexer value (parameters 18, 19)
    uint8_t deviceId;             // driver: the interface id stored in the electronics
    uint16_t specBuffer;          // spectra buffer depth
    int32_t spectrumPixels;       // values per spectrum in the transferred data
    int16_t scanCounterA;         // driver
    int16_t scanCounterB;         // driver
    uint16_t versionWord3;        // driver
    uint16_t configuredPixels;
    uint16_t technologyWord;      // 0x0A0A for sensors of technology class 3
    uint8_t frontEndType;         // low byte of the configuration's front-end type
    uint8_t sensorCode;           // low byte of the first channel's sensor code
    uint8_t unnamed33500[8];
    uint16_t hardwareWord;        // driver: bits 0-11 hardware revision, 12-15 model number
    int16_t temperature;          // driver: one sensor, hundredths of a degree Celsius
    uint16_t offset16;            // register offset of the 16-bit-offset forms
    uint16_t count16;             // byte count of the 16-bit-offset forms
    uint16_t burstRepeat;         // parameter 30
    uint16_t interfaceImageWord;  // word at byte 20 of the interface board's image
    int16_t humidity;             // driver: hundredths of a percent
    uint8_t unnamed33522[6];
    uint8_t reserved[64];
    uint32_t tailWords;           // 16-bit words of the tail; 1 when it is empty
    uint8_t tailStart[4];         // the first four bytes of the tail
};

static_assert(sizeof(QuorrelDriverBlock) == kDriverBlockSize);
static_assert(offsetof(QuorrelDriverBlock, firmwareVersion) == 0);
static_assert(offsetof(QuorrelDriverBlock, sensorWorkMode) == 2);
static_assert(offsetof(QuorrelDriverBlock, workMode) == 4);
static_assert(offsetof(QuorrelDriverBlock, clockDivider) == 6);
static_assert(offsetof(QuorrelDriverBlock, integrationCounter) == 8);
static_assert(offsetof(QuorrelDriverBlock, deletingCounter) == 10);
static_assert(offsetof(QuorrelDriverBlock, readoutPixels) == 12);
static_assert(offsetof(QuorrelDriverBlock, scanCount) == 14);
static_assert(offsetof(QuorrelDriverBlock, flashMode) == 16);
static_assert(offsetof(QuorrelDriverBlock, flashFlags) == 17);
static_assert(offsetof(QuorrelDriverBlock, muxModeWord) == 18);
static_assert(offsetof(QuorrelDriverBlock, muxChannelWord) == 20);
static_assert(offsetof(QuorrelDriverBlock, reserved22) == 22);
static_assert(offsetof(QuorrelDriverBlock, reserved24) == 24);
static_assert(offsetof(QuorrelDriverBlock, pldVersion) == 26);
static_assert(offsetof(QuorrelDriverBlock, triggerTimeout) == 28);
static_assert(offsetof(QuorrelDriverBlock, driverError) == 32);
static_assert(offsetof(QuorrelDriverBlock, driverErrorInfo) == 34);
static_assert(offsetof(QuorrelDriverBlock, outputWord) == 36);
static_assert(offsetof(QuorrelDriverBlock, inputSelect) == 40);
static_assert(offsetof(QuorrelDriverBlock, inputLevels) == 42);
static_assert(offsetof(QuorrelDriverBlock, flags) == 44);
static_assert(offsetof(QuorrelDriverBlock, status) == 48);
static_assert(offsetof(QuorrelDriverBlock, triggerDelay) == 50);
static_assert(offsetof(QuorrelDriverBlock, totalPixels) == 52);
static_assert(offsetof(QuorrelDriverBlock, scanData) == 56);
static_assert(sizeof(QuorrelDriverBlock::scanData) == 33408);
static_assert(offsetof(QuorrelDriverBlock, channelPixels) == 33464);
static_assert(offsetof(QuorrelDriverBlock, inputSource) == 33466);
static_assert(offsetof(QuorrelDriverBlock, i2cAddress) == 33468);
static_assert(offsetof(QuorrelDriverBlock, i2cMode) == 33469);
static_assert(offsetof(QuorrelDriverBlock, i2cOffset) == 33470);
static_assert(offsetof(QuorrelDriverBlock, i2cCount) == 33471);
static_assert(offsetof(QuorrelDriverBlock, i2cData) == 33472);
static_assert(offsetof(QuorrelDriverBlock, muxValue) == 33480);
static_assert(offsetof(QuorrelDriverBlock, deviceId) == 33481);
static_assert(offsetof(QuorrelDriverBlock, specBuffer) == 33482);
static_assert(offsetof(QuorrelDriverBlock, spectrumPixels) == 33484);
static_assert(offsetof(QuorrelDriverBlock, scanCounterA) == 33488);
static_assert(offsetof(QuorrelDriverBlock, scanCounterB) == 33490);
static_assert(offsetof(QuorrelDriverBlock, versionWord3) == 33492);
static_assert(offsetof(QuorrelDriverBlock, configuredPixels) == 33494);
static_assert(offsetof(QuorrelDriverBlock, technologyWord) == 33496);
static_assert(offsetof(QuorrelDriverBlock, frontEndType) == 33498);
static_assert(offsetof(QuorrelDriverBlock, sensorCode) == 33499);
static_assert(offsetof(QuorrelDriverBlock, hardwareWord) == 33508);
static_assert(offsetof(QuorrelDriverBlock, temperature) == 33510);
static_assert(offsetof(QuorrelDriverBlock, offset16) == 33512);
static_assert(offsetof(QuorrelDriverBlock, count16) == 33514);
static_assert(offsetof(QuorrelDriverBlock, burstRepeat) == 33516);
static_assert(offsetof(QuorrelDriverBlock, interfaceImageWord) == 33518);
static_assert(offsetof(QuorrelDriverBlock, humidity) == 33520);
static_assert(offsetof(QuorrelDriverBlock, reserved) == 33528);
static_assert(offsetof(QuorrelDriverBlock, tailWords) == 33592);
static_assert(offsetof(QuorrelDriverBlock, tailStart) == kTailOffset);

// Block flags.
constexpr uint32_t kFlagWarning1Check = 1u << 1;    // the driver checks the ADC range
constexpr uint32_t kFlagMultiRow = 1u << 2;         // the scan data come in the tail
constexpr uint32_t kFlagWarning4Check = 1u << 4;    // the driver checks the FIFO
constexpr uint32_t kFlagSensorModeNot2 = 1u << 6;   // USB model 2: the sensor work mode flags lack value 2
constexpr uint32_t kFlagSensorMode4 = 1u << 7;      // the sensor work mode flags hold value 4
constexpr uint32_t kFlagReinitialise = 1u << 8;     // cleared after every completed request
constexpr uint32_t kFlagSensorMode16 = 1u << 10;    // USB: the sensor work mode flags hold value 16

// I2C transfer modes (i2cMode).
constexpr int kI2CWrite = 16;
constexpr int kI2CWriteAtOffset = 17;
constexpr int kI2CRead = 32;
constexpr int kI2CReadAtOffset = 33;
constexpr int kI2CReadAtOffset16 = 34;
constexpr int kI2CProgramming = 64;
constexpr int kI2CReadImage = 128;   // 256 bytes through the tail
constexpr int kI2CWriteImage = 129;  // 256 bytes through the tail
constexpr int kI2CWriteDeviceIdBlock = 130;
constexpr int kI2CReadDeviceIdBlock = 132;
// Bytes of one EEPROM image moved through the tail.
constexpr int kI2CImageBytes = 256;
constexpr int kI2CShortBytes = static_cast<int>(sizeof(QuorrelDriverBlock::i2cData));

// Control codes: METHOD_BUFFERED, device type 0x9000, any access; input and
// output are the same buffer of the same length.
constexpr uint32_t QDRV_DEINITIALIZE = 0x90002000;
constexpr uint32_t QDRV_WRITE_PARAMETERS = 0x90002004;
constexpr uint32_t QDRV_ACQUIRE = 0x90002008;  // overlapped with the worker's transfer event
constexpr uint32_t QDRV_SET_OUTPUTS = 0x9000200C;
constexpr uint32_t QDRV_GET_INPUTS = 0x90002010;
constexpr uint32_t QDRV_I2C_TRANSFER = 0x90002020;
constexpr uint32_t QDRV_SET_LATCH_MODE = 0x90002024;
constexpr uint32_t QDRV_OPEN_REQUEST = 0x90002040;
constexpr uint32_t QDRV_READ_TEMPERATURES = 0x90002044;
constexpr uint32_t QDRV_READ_HUMIDITY = 0x90002048;
constexpr uint32_t QDRV_CHANNEL_REQUEST = 0x900023E0;  // an 80-byte request buffer
constexpr uint32_t QDRV_I2C_PROBE = 0x900023E4;
constexpr uint32_t QDRV_DEVICE_ID_BLOCK = 0x900023E8;
constexpr uint32_t QDRV_IDENTIFY = 0x900023F0;

// How a completed request's status word counts.
struct DriverStatusVerdict {
    bool ok;        // the request counts as done
    int32_t level;  // 0, or the warning level recorded (50, 51) with code = the status
};

// Warnings are the mask values 1, 2 and 4 of IsWarningEnabled; enabled is
// the device's mask of enabled warnings.
DriverStatusVerdict JudgeDriverStatus(uint16_t status, uint16_t enabled);

}  // namespace quorrel
