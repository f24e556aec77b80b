/*
 * ImageBuilder makes one board image from a named constructor, which fills the image with 0xFF and
 * writes the header words. Chained calls then add a serial number or a revision record, and Seal
 * or Spoil sets the checksum. Seal reads the bytes as they stand, so it must come after every
 * other change. FakeEepromTransport copies a builder's bytes at Serve and keeps each image by I2C
 * address. It answers only whole-image reads and writes at offset 0 and records each written
 * address, while FakeMuxDriver appends each logged call to a vector its creator owns.
 */
#pragma once
// What the configuration tests and the fuzz target drive a device with: a
// builder of EEPROM images, a transport that serves the boards' EEPROMs from
// memory, and a serial multiplexer driver that only records what it is asked.
#include <array>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "eeprom_image.h"
#include "test_devices.h"

// Four 16-bit words per sensor, written by PutBlock in field order: code, pixel count, rows and
// word4.
struct SensorBlock {
    uint16_t code, pixels, rows, word4;
};

class ImageBuilder {
public:
    // Interface images check 20 bytes. The two serial multiplexer bytes default to 0xFF, the same
    // as the unwritten rest of the image.
    static ImageBuilder Interface(uint16_t type, uint8_t serialMux = 0xFF, uint8_t portModel = 0xFF) {
        ImageBuilder b(quorrel::kInterfaceImage, type, 0, 20);
        b.bytes[quorrel::kSerialMuxTypeOffset] = serialMux;
        b.bytes[quorrel::kSerialMuxPortModelOffset] = portModel;
        return b;
    }
    // Front-end images check 42 bytes and carry one sensor block and the pixel clock word.
    static ImageBuilder FrontEnd(uint16_t type, unsigned version, SensorBlock block, uint16_t pixelClock = 0) {
        ImageBuilder b(quorrel::kFrontEndImage, type, version, 42);
        b.PutBlock(quorrel::kFrontEndBlockOffset, block);
        quorrel::WriteWord(b.bytes.data(), quorrel::kPixelClockOffset, pixelClock);
        return b;
    }
    // Multiplexer images check 236 bytes. Blocks are laid out one after another from
    // kMultiplexerBlockOffset, kSensorBlockSize apart, in the order given.
    static ImageBuilder Multiplexer(uint16_t type, unsigned version, std::initializer_list<SensorBlock> blocks) {
        ImageBuilder b(quorrel::kMultiplexerImage, type, version, 236);
        size_t offset = quorrel::kMultiplexerBlockOffset;
        for (const SensorBlock& block : blocks) {
            b.PutBlock(offset, block);
            offset += quorrel::kSensorBlockSize;
        }
        return b;
    }

    ImageBuilder& Serial(uint16_t serialNumber) {
        quorrel::WriteWord(bytes.data(), quorrel::kSerialNumberOffset, serialNumber);
        return *this;
    }
    // A revision-pixel record; pixels beyond those given are free (4095).
    ImageBuilder& Revision(bool enabled, std::initializer_list<uint16_t> pixels, uint8_t length = 8,
                           bool crcValid = true) {
        // p holds at most five pixels, and the packing below gives each pixel twelve bits, so each
        // must be no more than 4095.
        uint16_t p[5] = {4095, 4095, 4095, 4095, 4095};
        std::copy(pixels.begin(), pixels.end(), p);
        bytes[quorrel::kRevisionRecordOffset] = 1;
        bytes[quorrel::kRevisionLengthOffset] = length;
        // a holds the enable flag in bit 0, pixel 0 in bits 4–15, pixel 1 in bits 16–27 and the
        // low four bits of pixel 2 in bits 28–31. b holds the rest of pixel 2 in bits 0–7, pixel 3
        // in bits 8–19 and pixel 4 in bits 20–31.
        const uint32_t a = uint32_t(enabled) | uint32_t(p[0]) << 4 | uint32_t(p[1]) << 16 | uint32_t(p[2] & 0xF) << 28;
        const uint32_t b = uint32_t(p[2] >> 4) | uint32_t(p[3]) << 8 | uint32_t(p[4]) << 20;
        quorrel::WriteLong(bytes.data(), quorrel::kRevisionDataOffset, a);
        quorrel::WriteLong(bytes.data(), quorrel::kRevisionWordBOffset, b);
        uint16_t crc = 0xFFFF;
        // The CRC starts from 0xFFFF and runs over length bytes from the data offset, cut short at
        // the image end. An invalid record stores the complement, which never equals the real CRC.
        quorrel::Crc16Update(bytes.data() + quorrel::kRevisionDataOffset,
                             std::min<size_t>(length, quorrel::kImageSize - quorrel::kRevisionDataOffset), &crc);
        quorrel::WriteWord(bytes.data(), quorrel::kRevisionCrcOffset, crcValid ? crc : static_cast<uint16_t>(~crc));
        return *this;
    }
    // The checksum over the checked length, by kind and format version.
    ImageBuilder& Seal() {
        // Computes and stores the checksum of the bytes as they stand, so any later change leaves
        // it stale.
        quorrel::QuorrelEEPROMImage(bytes.data()).ComputeChecksum(true);
        return *this;
    }
    // A checksum that does not match.
    ImageBuilder& Spoil() {
        Seal();
        // The XOR changes the stored checksum byte, so it no longer matches the sealed value.
        bytes[quorrel::kChecksumOffset] ^= 0x5A;
        return *this;
    }

    std::array<uint8_t, quorrel::kImageSize> bytes;

private:
    ImageBuilder(uint16_t kind, uint16_t type, unsigned version, uint16_t checkedLength) {
        // Every byte starts as 0xFF, and only the header words are then written.
        bytes.fill(0xFF);
        quorrel::WriteWord(bytes.data(), quorrel::kCheckedLengthOffset, checkedLength);
        quorrel::WriteWord(bytes.data(), quorrel::kKindOffset, kind);
        quorrel::WriteWord(bytes.data(), quorrel::kTypeOffset, type);
        // The version takes the top four bits, so version 2 gives 0x2012.
        quorrel::WriteWord(bytes.data(), quorrel::kFormatWordOffset, static_cast<uint16_t>(version << 12 | 0x012));
        quorrel::WriteWord(bytes.data(), 10, 0x1234);
        quorrel::WriteWord(bytes.data(), quorrel::kSerialNumberOffset, 0);
        quorrel::WriteWord(bytes.data(), 14, 0);
        quorrel::WriteWord(bytes.data(), 16, 0);
    }
    void PutBlock(size_t offset, SensorBlock block) {
        uint8_t* p = bytes.data() + offset;
        quorrel::WriteWord(p, quorrel::kBlockSensorCode, block.code);
        quorrel::WriteWord(p, quorrel::kBlockPixelCount, block.pixels);
        quorrel::WriteWord(p, quorrel::kBlockRows, block.rows);
        quorrel::WriteWord(p, quorrel::kBlockWord4, block.word4);
        // Zeroes the 16 bytes after the four words, so each block written covers 24 bytes.
        std::memset(p + 8, 0, 16);
    }
};

class FakeMuxDriver : public CMUX_FS {
public:
    int channelCount = 4;
    int openResult = 0;
    // Points to a vector owned by the creator, which must outlive the driver.
    std::vector<std::string>* log;

    explicit FakeMuxDriver(std::vector<std::string>* calls) : log(calls) {}
    int Open(int port, int owner) override {
        Note("Open " + std::to_string(port) + " " + std::to_string(owner));
        return openResult;
    }
    // Reports open whatever Open returned. SelectChannel below succeeds without a log entry.
    bool IsOpen() override { return true; }
    bool SetModel(int model) override { return Note("SetModel " + std::to_string(model)); }
    bool SetDelay(int ms) override { return Note("SetDelay " + std::to_string(ms)); }
    bool SetWaitForReply(bool wait) override { return Note(std::string("SetWaitForReply ") + (wait ? "1" : "0")); }
    int GetChannelCount() override { return channelCount; }
    int SelectChannel(int) override { return 0; }
    bool Close() override { return Note("Close"); }

private:
    bool Note(const std::string& call) {
        log->push_back(call);
        return true;
    }
};

// Serves the boards' EEPROMs from memory, by I2C address; an address without
// an image does not answer.
class FakeEepromTransport : public DummyTransport {
public:
    // Images are kept by I2C address, and an address with no image here fails both reads and
    // writes.
    std::map<int, std::array<uint8_t, quorrel::kImageSize>> eeprom;
    std::vector<int> writtenAddresses;
    uint16_t hardwareWord = 0;

    void Serve(int address, const ImageBuilder& image) { eeprom[address] = image.bytes; }

    // Only the multiplexer's address answers a probe, and only once an image is served there.
    bool I2C_Probe(int address) override { return address == quorrel::kMultiplexerEepromAddress && eeprom.count(address); }
    // A read that is not a whole-image read at offset 0 with length 256 in read mode, or that
    // targets an address with no image, sets a hardware-level error and returns SetError's result.
    bool I2C_Read(int address, int mode, int offset, int length, uint8_t* out) override {
        auto it = eeprom.find(address);
        if (mode != quorrel::kEepromReadMode || offset != 0 || length != 256 || it == eeprom.end())
            return SetError(quorrel::kLevelHardware, 164, 0);
        std::memcpy(out, it->second.data(), quorrel::kImageSize);
        return true;
    }
    bool I2C_Write(int address, int mode, int offset, int length, const uint8_t* data) override {
        if (mode != quorrel::kEepromWriteMode || offset != 0 || length != 256 || !eeprom.count(address))
            return SetError(quorrel::kLevelHardware, 164, 0);
        // A write replaces the stored image and records the address, so tests can check which
        // boards were written and in what order.
        std::memcpy(eeprom[address].data(), data, quorrel::kImageSize);
        writtenAddresses.push_back(address);
        return true;
    }
    bool GetHardwareInfo(uint16_t* words) override {
        // All five words are zeroed, and only the first carries hardwareWord.
        std::fill(words, words + 5, 0);
        words[0] = hardwareWord;
        return true;
    }

    using CNorvikDevice::baseClock;
    using CNorvikDevice::clockDivider;
    using CNorvikDevice::configuration;
    using CNorvikDevice::frontEndImage;
    using CNorvikDevice::interfaceImage;
    using CNorvikDevice::multiplexerImage;
    using CNorvikDevice::muxControl;
    using CNorvikDevice::pixelClock;
    using CNorvikDevice::revisionPixels;
    using CNorvikDevice::sensorDescriptionFile;
    using CNorvikDevice::sensorParameters;
    using CNorvikDevice::sensorTechnology;
    using CNorvikDevice::serialMuxComMode;
    using CNorvikDevice::serialMuxDelay;
    using CNorvikDevice::transferPixels;
    using CNorvikDevice::ulvarControlMode;
    using CNorvikDevice::ulvarDelay;
    using CNorvikDevice::demoMode;
};
