/*
 * Encodes and decodes the box's frames in little-endian byte order. A request begins with a
 * 16-byte header: magic, version byte, kind, command, a zero word and the total length. A fixed
 * payload follows, plus optional bulk bytes that count in the length but are not written here.
 * Every Build function goes through BuildRequest, which clears the fixed part and returns how many
 * bytes of it to send, or 0 when refused. The decoders check the length, then read fields at fixed
 * offsets.
 */
#include "protocol.h"

#include <cstring>

namespace linqo {

// Only a null target fails. The length must already include header, fixed payload and bulk.
int WriteHeader(uint8_t* target, uint16_t command, uint32_t totalLength) {
    if (!target) return -1;
    Put16(target, kMagic);
    target[2] = kVersionByte;
    target[3] = kKindRequest;
    Put16(target + 4, command);
    Put16(target + 6, 0);
    Put32(target + 8, totalLength);
    return 0;
}

// Returns 0 for a short header. A valid header never reads as 0, since ValidateHeader refuses
// totals below 16.
uint32_t ReadTotalLength(const uint8_t* bytes, size_t count) {
    if (!bytes || count < kHeaderBytes) return 0;
    return Get32(bytes + 8);
}

int ValidateHeader(const uint8_t* bytes, size_t count) {
    if (!bytes || count < kHeaderBytes) return -1;
    if (Get16(bytes) != kMagic) return -2;
    // Only the low nibble of the version byte is checked: 0 and 1 pass whatever the high nibble
    // holds.
    if ((bytes[2] & 0x0F) > 1) return -3;
    // Refusing totals below 16 means the framer never expects fewer bytes than the header it
    // already holds.
    if (Get32(bytes + 8) < kHeaderBytes) return -4;
    return 0;
}

int BuildRequest(uint8_t* target, uint16_t command, size_t payloadLength, size_t bulkLength) {
    // Header and fixed payload must fit the 1056-byte request area, so the payload may be at most
    // 1040 bytes.
    if (!target || payloadLength > kRequestArea - kHeaderBytes) return -1;
    // Summed in 64 bits so a huge bulk cannot wrap. E.g. payload 8 with bulk 1000 gives a total of
    // 1024, while 24 is returned.
    const uint64_t total = kHeaderBytes + payloadLength + static_cast<uint64_t>(bulkLength);
    if (total > UINT32_MAX) return -1;
    // Only header and fixed payload are zeroed, and target must hold that many bytes.
    std::memset(target, 0, kHeaderBytes + payloadLength);
    WriteHeader(target, command, static_cast<uint32_t>(total));
    return static_cast<int>(kHeaderBytes + payloadLength);
}

namespace {
// Builds the header for a fixed payload; 0 when refused.
int Begin(uint8_t* target, uint16_t command, size_t payload, size_t bulk = 0) {
    const int n = BuildRequest(target, command, payload, bulk);
    return n < 0 ? 0 : n;
}
}  // namespace

int BuildNoPayload(uint8_t* target, uint16_t command) { return Begin(target, command, 0); }

I2CKind ClassifyI2CMode(uint8_t mode) {
    switch (mode) {
    case 0x10: case 0x11: case 0x12: case 0x14: case 0x15: case 0x16: case 0x40: case 0x81:
        return I2CKind::DataOut;
    case 0x20: case 0x21: case 0x22: case 0x24: case 0x25: case 0x26: case 0x80:
        return I2CKind::DataIn;
    case 0x41: case 0x42:
        return I2CKind::NoData;
    default:
        return I2CKind::Unknown;
    }
}

int BuildI2CTransfer(uint8_t* target, uint8_t mode, uint8_t address, uint16_t length, uint16_t offset) {
    const I2CKind kind = ClassifyI2CMode(mode);
    // No-data modes send zero length and offset whatever was passed. Only data-out modes count
    // length as bulk, so data-in requests announce just 24 bytes.
    if (kind == I2CKind::NoData) length = offset = 0;
    const size_t bulk = kind == I2CKind::DataOut ? length : 0;
    const int n = Begin(target, kCmdI2CTransfer, 8, bulk);
    if (!n) return 0;
    target[16] = mode;
    target[17] = address;
    target[18] = kind == I2CKind::DataOut ? 0x80 : 0;
    Put16(target + 20, length);
    Put16(target + 22, offset);
    return n;
}

int BuildSetParameters(uint8_t* target, uint16_t subBlockCount, size_t subBlockBytes) {
    // The sub-blocks travel as bulk, so only the 24-byte header and count are built here.
    const int n = Begin(target, kCmdSetParameters, 8, subBlockBytes);
    if (n) Put16(target + 16, subBlockCount);
    return n;
}

int BuildModeCommand(uint8_t* target, uint16_t mode, uint32_t value) {
    const int n = Begin(target, kCmdModeCommand, 8);
    if (n) {
        Put16(target + 16, mode);
        Put32(target + 20, value);
    }
    return n;
}

int BuildChannelData(uint8_t* target, uint16_t kind, uint16_t channel) {
    const int n = Begin(target, kCmdChannelData, 8);
    if (n) {
        Put16(target + 16, kind);
        Put16(target + 18, channel);
    }
    return n;
}

int BuildConfigure(uint8_t* target, int form, const uint8_t* block) {
    if (form != 0 && form != 1) return -1;
    const size_t blockBytes = form == 1 ? kConfigBlockLong : kConfigBlockShort;
    // The block is part of the fixed payload: 8 bytes of sizes, then the block.
    const int n = Begin(target, kCmdConfigure, 8 + blockBytes);
    // A null block returns 0 even though the header was already written, so nothing is sent.
    if (!n || !block) return 0;
    Put16(target + 16, static_cast<uint16_t>(blockBytes));
    target[18] = form == 1 ? 1 : 0;
    std::memcpy(target + 24, block, blockBytes);
    return n;
}

int BuildInputMode(uint8_t* target, uint8_t modeByte, uint8_t inputSource, uint16_t latchMask) {
    const int n = Begin(target, kCmdInputMode, 4);
    if (n) {
        // Mode goes in the low nibble and source in the high nibble, e.g. mode 3, source 2 gives
        // 0x23. Source bits above four are dropped.
        target[16] = static_cast<uint8_t>((modeByte & 0x0F) | (inputSource << 4));
        Put16(target + 18, latchMask);
    }
    return n;
}

int BuildDigitalOutputs(uint8_t* target, uint16_t first, uint16_t second) {
    const int n = Begin(target, kCmdDigitalOutputs, 4);
    if (n) {
        Put16(target + 16, first);
        Put16(target + 18, second);
    }
    return n;
}

int BuildDigitalInputs(uint8_t* target, uint16_t value) {
    const int n = Begin(target, kCmdDigitalInputs, 4);
    if (n) Put16(target + 16, value);
    return n;
}

int BuildScanData(uint8_t* target, uint8_t readoutMode, uint16_t requestFlags) {
    const int n = Begin(target, kCmdScanData, 4);
    if (n) {
        target[16] = readoutMode & 0x0F;
        Put16(target + 18, requestFlags);
    }
    return n;
}

int BuildStreamStart(uint8_t* target, uint8_t readoutMode, uint16_t requestFlags) {
    const int n = Begin(target, kCmdStreamStart, 4);
    if (n) {
        target[16] = readoutMode & 0x0F;
        // Only the low byte of the flags is sent, at byte 17, whereas BuildScanData writes all 16
        // bits at byte 18.
        target[17] = static_cast<uint8_t>(requestFlags);
    }
    return n;
}

int BuildBlockBegin(uint8_t* target, uint8_t value1, uint8_t value2, uint16_t value3) {
    const int n = Begin(target, kCmdBlockBegin, 8);
    if (n) {
        target[16] = value1;
        target[17] = value2;
        Put16(target + 18, value3);
    }
    return n;
}

int BuildBlockData(uint8_t* target, uint16_t itemCount, size_t itemBytes) {
    const int n = Begin(target, kCmdBlockData, 4, itemBytes);
    if (n) {
        target[16] = 1;
        Put16(target + 18, itemCount);
    }
    return n;
}

int BuildUnitTriggerPositions(uint8_t* target, uint16_t p1, uint16_t p2, uint16_t p3) {
    const int n = Begin(target, kCmdUnitTriggerPositions, 8);
    if (n) {
        Put16(target + 16, p1);
        Put16(target + 18, p2);
        Put16(target + 20, p3);
    }
    return n;
}

int BuildUnitStatus(uint8_t* target) { return Begin(target, kCmdUnitStatus, 4); }

size_t WriteClockSubBlock(uint8_t* t, const win::SYSTEMTIME& utc) {
    // Type and length come first, then hour, minute, second, a zero pad, year, month and day: 12
    // bytes in all.
    Put16(t, kSubClock);
    Put16(t + 2, kClockSubBlockBytes);
    t[4] = static_cast<uint8_t>(utc.wHour);
    t[5] = static_cast<uint8_t>(utc.wMinute);
    t[6] = static_cast<uint8_t>(utc.wSecond);
    t[7] = 0;
    Put16(t + 8, utc.wYear);
    t[10] = static_cast<uint8_t>(utc.wMonth);
    t[11] = static_cast<uint8_t>(utc.wDay);
    return kClockSubBlockBytes;
}

size_t WriteCoefficientSubBlock(uint8_t* t, const LinqoCoefficientEntry& entry) {
    Put16(t, kSubCoefficients);
    Put16(t + 2, kCoefficientSubBlockBytes);
    t[4] = entry.channel;
    t[5] = 0;
    // Byte 4 holds the channel and the word at offset 6 holds the entry count, fixed at 1.
    Put16(t + 6, 1);
    // The 20 bytes behind the entry byte: two words and four floats.
    std::memcpy(t + 8, reinterpret_cast<const uint8_t*>(&entry) + 4, 20);
    return kCoefficientSubBlockBytes;
}

size_t WriteChannelSelectSubBlock(uint8_t* t, uint8_t channel) {
    Put16(t, kSubChannel);
    Put16(t + 2, kChannelSubBlockBytes);
    t[4] = channel;
    t[5] = 1;
    Put16(t + 6, 0);
    return kChannelSubBlockBytes;
}

size_t WriteChannelValuesHead(uint8_t* t, uint8_t channelByte, uint16_t valueCount) {
    Put16(t, kSubChannel);
    // The length counts the 8-byte head plus 4 bytes per value, but only the head is written and
    // returned. E.g. 10 values give a length of 48 and a return of 8; the values are not written
    // here.
    Put16(t + 2, static_cast<uint16_t>(kChannelSubBlockBytes + 4u * valueCount));
    t[4] = channelByte;
    t[5] = 0;
    Put16(t + 6, valueCount);
    return kChannelSubBlockBytes;
}

void BuildConfigurationBlock(uint8_t* b, bool longForm, const LinqoScanConfiguration& c,
                             uint32_t checkWord, uint32_t scanFlags, uint16_t sensorFamily) {
    // The whole block is cleared first, so bytes the short form leaves unset, including 2 and 40
    // onward apart from 42 and 43, stay zero.
    std::memset(b, 0, longForm ? kConfigBlockLong : kConfigBlockShort);
    Put16(b + 0, sensorFamily);
    b[3] = c.extraScans;
    // Only flag bits also set in checkWord pass, then scanFlags are added. E.g. flags 0x0F with
    // checkWord 0x05 and scanFlags 0x100 give 0x105.
    Put32(b + 4, (c.flags & checkWord) | scanFlags);
    Put32(b + 8, c.sensorPixels);
    Put32(b + 12, c.valuesPerScan);
    Put32(b + 16, c.cycleTime);
    Put32(b + 20, c.triggerWait);
    Put32(b + 24, c.integrationTime0);
    Put32(b + 28, c.integrationTime1);
    Put16(b + 32, c.scanCount);
    Put16(b + 34, c.channelLength);
    b[36] = c.flashBits;
    b[37] = c.muxMode;
    b[38] = c.muxSelection;
    b[39] = c.channelCount;
    Put16(b + 42, c.cycleTimeComputed);
    if (longForm) {
        b[40] = c.leadingPixels;
        b[41] = c.trailingPixels;
        b[44] = c.forwarded[0];
        b[45] = c.forwarded[1];
        b[46] = c.forwarded[2];
        for (int i = 0; i < 4; ++i) Put16(b + 48 + 2 * i, c.pixelBounds[i]);
    }
}

ReplyDetails ReadDetails(const uint8_t* frame, size_t count) {
    ReplyDetails d;
    // Details count only when the frame holds the 32-byte reply area and bit 0 of byte 16 is set;
    // otherwise valid stays false.
    if (!frame || count < kReplyPayload || !(frame[16] & 0x01)) return d;
    d.valid = true;
    d.detail1 = Get16(frame + 20);
    d.detail2 = Get16(frame + 22);
    d.detail3 = Get32(frame + 24);
    return d;
}

bool DecodeDeviceInfo(const uint8_t* f, size_t count, LinqoDeviceInfo* info) {
    if (!f || !info || count < 68) return false;
    LinqoDeviceInfo r{};
    r.field24 = Get32(f + 32);
    r.field28 = Get16(f + 36);
    r.modelNumber = Get16(f + 40);
    r.field8 = f[42];
    r.firmwareVersion = Get16(f + 44);
    r.pldVersion = Get16(f + 46);
    r.field14 = Get16(f + 48);
    r.field6 = Get16(f + 50);
    r.capabilities = Get32(f + 52);
    r.field20 = f[58];
    r.field21 = f[59];
    r.field22 = Get16(f + 60);
    r.infoValid = Get16(f + 62);
    // The caller's size field is carried over so the whole-record copy keeps it.
    r.size = info->size;
    *info = r;
    return true;
}

bool ReadScanHead(const uint8_t* f, size_t count, ScanHead* head) {
    if (!f || !head || count < kScanHeadBytes) return false;
    // Byte 32 splits into a low nibble for the readout mode and a high nibble for the record
    // format.
    head->readoutMode = f[32] & 0x0F;
    head->recordFormat = f[32] >> 4;
    head->headFlags = f[33];
    head->recordCount = Get16(f + 34);
    head->recordSize = Get32(f + 40);
    return true;
}

bool ScanRecordsFit(const ScanHead& head, size_t frameBytes) {
    if (frameBytes < kScanHeadBytes) return false;
    // Count times size is taken in 64 bits. E.g. 1000 records of 4000000 bytes need 4000000000,
    // compared against the bytes behind the 48-byte head without wrapping.
    const uint64_t need = static_cast<uint64_t>(head.recordCount) * head.recordSize;
    return need <= frameBytes - kScanHeadBytes;
}

}  // namespace linqo
