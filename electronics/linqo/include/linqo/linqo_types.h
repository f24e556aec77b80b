#pragma once
// Records exchanged with the Ethernet interface box client, and its result codes.
// Records begin with a 16-bit size field that the caller sets to the room it gives.
#include <cstddef>
#include <cstdint>

#define LINQO_API __attribute__((visibility("default")))

// Result codes of the device operations. Values below 0x10000 are the box's own
// status words, passed through unchanged.
enum LinqoErrorCode : int32_t {
    LinqoOk = 0,
    LinqoErrTimeout = 0x10000,
    LinqoErrBusy = 0x10001,
    LinqoErrBadArgument = 0x10002,
    LinqoErrNoMemory = 0x10003,
    LinqoErrConnectionLost = 0x10004,
    LinqoErrReserved5 = 0x10005,
    LinqoErrConnectionClosed = 0x10006,
    LinqoErrFrameRejected = 0x10007,
    LinqoErrHelloTooShort = 0x10008,
    LinqoErrRequestSendFailed = 0x10010,
    LinqoErrDispatchFailed = 0x10011,
    LinqoErrResponseFailed = 0x10015,
    LinqoErrStreamRequestFailed = 0x10016,
    LinqoErrStreamRequestTimeout = 0x10017,
    LinqoErrBoxNotReady = 0x10020,
    LinqoErrRefused5 = 0x10021,
    LinqoErrRefused8 = 0x10022,
    LinqoErrNotSupported = 0x10030,
    LinqoErrI2CMode = 0x10100,
    LinqoErrI2CBuffer = 0x10101,
    LinqoErrI2CLength = 0x10102,
    LinqoErrI2CShortRead = 0x10110,
    LinqoErrI2CStore = 0x101FF,
    LinqoErrScanNotConfigured = 0x10200,
    LinqoErrConfigUnsuitable = 0x10201,
    LinqoErrScanBufferAdapt = 0x10202,
    LinqoErrScanTooFew = 0x10210,
    LinqoErrScanTooMany = 0x10211,
    LinqoErrScanMode = 0x10212,
    LinqoErrScanFormat = 0x10213,
    LinqoErrScanStreamedFlag = 0x10215,
    LinqoErrRecordStart = 0x10220,
    LinqoErrRecordEnd = 0x10221,
    LinqoErrRecordSync = 0x10222,
    LinqoErrRecordSyncStream = 0x10223,
    LinqoErrNoSpectra = 0x10300,
    LinqoErrNoSpectraType6 = 0x10301,
    LinqoErrNoBlockSession = 0x10400,
    LinqoErrBlockSessionOpen = 0x10401,
    LinqoErrPixelOrder = 0x20000,
    LinqoErrPixelRange = 0x20001,
    LinqoErrStreamFlags = 0x20002,
    LinqoErrUnexpectedFlag = 0x20003,
};

#pragma pack(push, 1)

// Stored by the hello handler. The caller's record may be 6 bytes (no hello type
// high half) or 8 bytes.
struct LinqoHelloStatus {
    uint16_t size;
    uint16_t interfaceId;
    uint32_t helloType;
};
static_assert(sizeof(LinqoHelloStatus) == 8);

struct LinqoDeviceInfo {
    uint16_t size;
    uint16_t infoValid;
    uint16_t modelNumber;  // 2: the model with the record stream
    uint16_t field6;
    uint8_t field8;
    uint8_t field9;
    uint16_t firmwareVersion;
    uint16_t pldVersion;
    uint16_t field14;
    uint32_t capabilities;  // bits 0-3 all set: record stream; bit 4: unit commands
    uint8_t field20;
    uint8_t field21;
    uint16_t field22;
    uint32_t field24;
    uint16_t field28;
    uint16_t field30;
};
static_assert(sizeof(LinqoDeviceInfo) == 32);
static_assert(offsetof(LinqoDeviceInfo, capabilities) == 16);

// Scan configuration; kind 1 is the 52-byte short form, kind 2 the 64-byte long
// form with pixel bounds.
struct LinqoScanConfiguration {
    uint16_t kind;
    uint16_t size;
    uint16_t sensorWorkMode;
    uint8_t acquisitionMode;  // 0 single, 1 averaging, 2 burst
    uint8_t extraScans;
    uint32_t flags;
    uint16_t scanCount;
    uint16_t channelLength;
    uint32_t sensorPixels;
    uint32_t valuesPerScan;
    uint32_t cycleTime;    // ms
    uint32_t triggerWait;  // ms
    uint16_t cycleTimeComputed;
    uint16_t unused34;
    uint32_t integrationTime0;  // microseconds
    uint32_t integrationTime1;  // microseconds
    uint8_t flashBits;
    uint8_t muxMode;  // 2: channels side by side in one scan
    uint8_t muxSelection;
    uint8_t channelCount;
    uint8_t leadingPixels;
    uint8_t trailingPixels;
    uint16_t fifoCapacity;
    // long form only
    uint8_t forwarded[3];
    uint8_t unused55;
    uint16_t pixelBounds[4];  // range 1 first, last, range 2 first, last
};
static_assert(sizeof(LinqoScanConfiguration) == 64);
static_assert(offsetof(LinqoScanConfiguration, fifoCapacity) == 50);
static_assert(offsetof(LinqoScanConfiguration, pixelBounds) == 56);

struct LinqoInputModeRecord {
    uint16_t size;
    uint8_t mode;
    uint8_t inputSource;
    uint16_t latchMask;
};
static_assert(sizeof(LinqoInputModeRecord) == 6);

struct LinqoCoefficientEntry {
    uint8_t channel;  // the entry byte of the sub-block
    uint8_t reserved[3];
    uint16_t word0;
    uint16_t word1;
    float c[4];
};
static_assert(sizeof(LinqoCoefficientEntry) == 24);

struct LinqoCoefficientSetup {
    uint16_t size;  // exactly 196
    uint16_t entryCount;
    LinqoCoefficientEntry entries[8];
};
static_assert(sizeof(LinqoCoefficientSetup) == 196);

struct LinqoUnitTriggerPositions {
    uint16_t size;
    uint16_t positions[3];
};
static_assert(sizeof(LinqoUnitTriggerPositions) == 8);

struct LinqoUnitStatus {
    uint16_t size;
    uint16_t reserved;
    float value;
    uint16_t words[5];
    uint16_t tail;
};
static_assert(sizeof(LinqoUnitStatus) == 20);

struct LinqoBlockBegin {
    uint16_t notSent;
    uint8_t value1;
    uint8_t value2;
    uint16_t value3;
};
static_assert(sizeof(LinqoBlockBegin) == 6);

struct LinqoScanInfo {
    uint32_t stamp1;
    uint32_t stamp2;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t day;
    uint16_t month;
    uint16_t year;
    uint16_t counter;
    uint16_t recordFlags;
};
static_assert(sizeof(LinqoScanInfo) == 24);

struct LinqoScanBufferInfo {
    uint16_t size;  // at least 24, 36 for the range extension
    uint8_t dataFormat;
    uint8_t channelCount;
    uint16_t recordCount;
    uint16_t notWritten6;
    uint32_t valuesPerChannel;
    uint32_t valuesPerScan;
    uint16_t unreadBefore;
    uint16_t notWritten18;
    int32_t lostRecords;
    // extension
    uint8_t rangesPresent;
    uint8_t notWritten25;
    uint16_t range1First;
    uint16_t range2First;
    uint16_t range1Last;
    uint16_t range2Last;
    uint16_t notWritten34;
};
static_assert(sizeof(LinqoScanBufferInfo) == 36);
static_assert(offsetof(LinqoScanBufferInfo, rangesPresent) == 24);

#pragma pack(pop)

// Records that carry a pointer keep their field order; their size grows on 64 bits.
struct LinqoI2CRequest {
    uint16_t size;  // at least 16
    uint8_t transferMode;
    uint8_t deviceAddress;
    uint16_t offset;
    uint16_t length;
    uint16_t capacity;  // room in data
    uint16_t reserved;
    uint8_t* data;
};

struct LinqoChannelEntry {
    uint8_t entryByte;  // goes into the high nibble of the sub-block's channel byte
    uint8_t reserved;
    uint16_t valueCount;
    uint32_t byteLength;  // must be 4 x valueCount
    const uint32_t* values;
};

struct LinqoChannelSetup {
    uint16_t size;  // at least 132
    uint16_t count;  // sub-blocks announced in the request header
    LinqoChannelEntry entries[8];
};

struct LinqoBlock {
    uint8_t header[8];  // byte 2: block kind (must be 1); bytes 4-5: item count
    uint32_t length;    // bytes of items at data
    const uint8_t* data;
};
