#pragma once
// The boards' 256-byte configuration EEPROM images: byte offsets, the two
// checksums, and the accessor that verifies and normalises one image. Every
// word in an image is little-endian.
#include <cstddef>
#include <cstdint>

namespace quorrel {

constexpr size_t kImageSize = 256;

// I2C addresses of the three boards' EEPROMs and the transfer modes.
constexpr int kInterfaceEepromAddress = 0xA2;
constexpr int kFrontEndEepromAddress = 0xA0;
constexpr int kMultiplexerEepromAddress = 0xA4;
constexpr int kEepromReadMode = 128;
constexpr int kEepromWriteMode = 129;

// Image kinds.
constexpr uint16_t kInterfaceImage = 1;
constexpr uint16_t kFrontEndImage = 2;
constexpr uint16_t kMultiplexerImage = 3;

// Common header.
constexpr size_t kCheckedLengthOffset = 0;
constexpr size_t kChecksumOffset = 2;
constexpr size_t kKindOffset = 4;
constexpr size_t kTypeOffset = 6;
constexpr size_t kFormatWordOffset = 8;
constexpr size_t kSerialNumberOffset = 12;
constexpr size_t kChecksumStart = 4;
constexpr uint16_t kMaxCheckedLength = 252;

// Interface image.
constexpr size_t kSerialMuxTypeOffset = 18;
constexpr size_t kSerialMuxPortModelOffset = 19;
constexpr uint8_t kSerialMuxQuelto = 7;
constexpr uint8_t kSerialMuxFO = 10;

// Sensor block: four words, then the polynomial coefficients c0-c3.
constexpr size_t kSensorBlockSize = 24;
constexpr size_t kBlockSensorCode = 0;
constexpr size_t kBlockPixelCount = 2;
constexpr size_t kBlockRows = 4;
constexpr size_t kBlockWord4 = 6;

// Front-end image.
constexpr size_t kFrontEndBlockOffset = 16;
constexpr size_t kFrontEndC4Offset = 40;
constexpr size_t kPixelClockOffset = 44;
constexpr size_t kRevisionRecordOffset = 46;
constexpr size_t kRevisionLengthOffset = 47;
constexpr size_t kRevisionCrcOffset = 48;
constexpr size_t kRevisionDataOffset = 50;
constexpr size_t kRevisionWordBOffset = 54;
constexpr size_t kRevisionRecordSize = 12;  // version, length, CRC and the two words
constexpr uint8_t kRevisionRecordVersion = 1;
constexpr uint8_t kRevisionDataLength = 8;
constexpr size_t kRevisionFillAfter = 34;  // bytes of 0xFF after the record
constexpr size_t kFrontEndReservedEnd = 80;
constexpr uint16_t kRevisionFrontEndType = 10;

// Multiplexer image.
constexpr size_t kMultiplexerBlockOffset = 16;
constexpr size_t kMultiplexerC4Offset = 208;
constexpr size_t kMultiplexerReservedOffset = 240;
constexpr int kMultiplexerBlockCount = 8;

inline uint16_t ReadWord(const uint8_t* image, size_t offset) {
    return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8);
}
inline void WriteWord(uint8_t* image, size_t offset, uint16_t value) {
    image[offset] = static_cast<uint8_t>(value);
    image[offset + 1] = static_cast<uint8_t>(value >> 8);
}
inline uint32_t ReadLong(const uint8_t* image, size_t offset) {
    return static_cast<uint32_t>(ReadWord(image, offset)) | static_cast<uint32_t>(ReadWord(image, offset + 2)) << 16;
}
inline void WriteLong(uint8_t* image, size_t offset, uint32_t value) {
    WriteWord(image, offset, static_cast<uint16_t>(value));
    WriteWord(image, offset + 2, static_cast<uint16_t>(value >> 16));
}

// CRC-16/MODBUS (reflected polynomial 0xA001, no final exclusive-or): folds
// length bytes into crc; a fresh computation starts with 0xFFFF.
void Crc16Update(const uint8_t* data, size_t length, uint16_t* crc);

// The record of up to five revision pixels in a front-end image is valid when
// its version byte is 1, its data and the fill after it stay inside the image,
// and its CRC matches.
bool HasValidRevisionRecord(const uint8_t* image);
// Recomputes the record's CRC over its data.
void StoreRevisionRecordCrc(uint8_t* image);

// Status of the accessor, internal to the library.
enum class ImageStatus : uint8_t {
    Ok = 0,
    VersionNotSupported = 1,
    ChecksumMismatch = 2,
    UnknownKind = 4,
    UnknownMultiplexerType = 5,
    BadLength = 7,
    NoImage = 255,
};

// The accessor over one image buffer of kImageSize bytes.
class QuorrelEEPROMImage {
public:
    explicit QuorrelEEPROMImage(uint8_t* image) : image_(image) {}

    // Computes the image's checksum by its kind and format word, and with
    // store writes it to the header.
    bool ComputeChecksum(bool store);
    // The computed checksum equals the header's.
    bool VerifyImage();
    // Brings the image to the form of its kind and version; forWrite also sets
    // the version and checked length the library writes, and the checksum.
    bool NormaliseImage(bool forWrite);

    ImageStatus Status() const { return status_; }
    uint16_t LastChecksum() const { return lastChecksum_; }
    bool IsNormalised() const { return normalised_; }

private:
    bool Fail(ImageStatus status);
    bool NormaliseInterface(bool forWrite);
    bool NormaliseFrontEnd(bool forWrite);
    bool NormaliseMultiplexer(bool forWrite);

    uint8_t* image_;
    ImageStatus status_ = ImageStatus::Ok;
    uint16_t lastChecksum_ = 0;
    bool normalised_ = false;
};

// Channels of a multiplexer board type (4, 5 or 6); 0 for any other type.
int MultiplexerBoardChannels(int type);

}  // namespace quorrel
