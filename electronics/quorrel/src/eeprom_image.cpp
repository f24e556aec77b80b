/*
 * Checks and normalises one 256-byte configuration image in place. ComputeChecksum chooses a
 * CRC-16 or an additive word sum by the image's kind and format version, over the checked length
 * starting at byte 4, and VerifyImage compares the result with the header word. NormaliseImage
 * sends the image to one normaliser by its kind word. That normaliser rewrites the fields that
 * depend on the version and fills unused areas with 0xFF, and the checksum is then recomputed.
 * Each failure is kept in the accessor's status through Fail.
 */
#include "eeprom_image.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quorrel {
namespace {

constexpr std::array<uint16_t, 256> kCrcTable = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        uint16_t crc = static_cast<uint16_t>(n);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
        table[n] = crc;
    }
    return table;
}();

// The format version is the top four bits of the format word: word 0x2034 is version 2, and
// setting version 0 gives 0x0034 with the low twelve bits kept.
constexpr uint16_t kFormatVersionShift = 12;

unsigned formatVersion(const uint8_t* image) { return ReadWord(image, kFormatWordOffset) >> kFormatVersionShift; }

void setFormatVersion(uint8_t* image, unsigned version) {
    const uint16_t low = ReadWord(image, kFormatWordOffset) & 0x0FFF;
    WriteWord(image, kFormatWordOffset, static_cast<uint16_t>(low | version << kFormatVersionShift));
}

// Sets bytes [from, to) to 0xFF; every caller here passes to >= from, since a smaller to would
// wrap the size_t length.
void fill(uint8_t* image, size_t from, size_t to) { std::memset(image + from, 0xFF, to - from); }

// Sensor codes whose old images carry 64 in the fourth word.
bool hasWord4Of64(uint16_t code) { return (code >= 6 && code <= 9) || code == 17; }

// The fourth word and rows of a sensor block in an image of format version 0 or 1.
void normaliseOldBlock(uint8_t* block) {
    if (hasWord4Of64(ReadWord(block, kBlockSensorCode))) {
        WriteWord(block, kBlockWord4, 64);
    } else {
        WriteWord(block, kBlockRows, 1);
        WriteWord(block, kBlockWord4, 1);
    }
}

}  // namespace

void Crc16Update(const uint8_t* data, size_t length, uint16_t* crc) {
    uint16_t value = *crc;
    for (size_t i = 0; i < length; ++i) value = static_cast<uint16_t>((value >> 8) ^ kCrcTable[(value ^ data[i]) & 0xFF]);
    *crc = value;
}

bool HasValidRevisionRecord(const uint8_t* image) {
    if (image[kRevisionRecordOffset] != kRevisionRecordVersion) return false;
    const size_t length = image[kRevisionLengthOffset];
    // The length byte can reach 255, so the data and its 34-byte fill must fit: 50 + length + 34
    // <= 256 allows at most 172 data bytes.
    if (kRevisionDataOffset + length + kRevisionFillAfter > kImageSize) return false;
    uint16_t crc = 0xFFFF;
    Crc16Update(image + kRevisionDataOffset, length, &crc);
    return crc == ReadWord(image, kRevisionCrcOffset);
}

void StoreRevisionRecordCrc(uint8_t* image) {
    // There is no version check, and the length is only clamped to the 206 bytes after offset 50,
    // so a length from 173 to 206 gets a CRC but still fails HasValidRevisionRecord.
    const size_t length = std::min<size_t>(image[kRevisionLengthOffset], kImageSize - kRevisionDataOffset);
    uint16_t crc = 0xFFFF;
    Crc16Update(image + kRevisionDataOffset, length, &crc);
    WriteWord(image, kRevisionCrcOffset, crc);
}

int MultiplexerBoardChannels(int type) {
    switch (type) {
        case 4: return 4;
        case 5: return 8;
        case 6: return 2;
        default: return 0;
    }
}

bool QuorrelEEPROMImage::Fail(ImageStatus status) {
    status_ = status;
    return false;
}

bool QuorrelEEPROMImage::ComputeChecksum(bool store) {
    if (!image_) return Fail(ImageStatus::NoImage);
    const uint16_t length = ReadWord(image_, kCheckedLengthOffset);
    // The summed area starts at byte 4, so 252 is the largest length that stays inside the image
    // (4 + 252 = 256); a zero length may be computed but not stored.
    if (length > kMaxCheckedLength || (store && length == 0)) return Fail(ImageStatus::BadLength);
    const uint16_t format = ReadWord(image_, kFormatWordOffset);
    bool crc = false;
    switch (ReadWord(image_, kKindOffset)) {
        // A format word of 0x1000 or more means version 1 or higher, so interface images use the
        // CRC from version 1 while the other two kinds use it from version 2; an unknown kind
        // fails before anything is summed.
        case kInterfaceImage: crc = format >= 0x1000; break;
        case kFrontEndImage:
        case kMultiplexerImage: crc = formatVersion(image_) >= 2; break;
        default: return Fail(ImageStatus::UnknownKind);
    }
    uint16_t sum;
    if (crc) {
        sum = 0xFFFF;
        Crc16Update(image_ + kChecksumStart, length, &sum);
    } else {
        sum = 0;
        // Sums length / 2 little-endian words from byte 4 and drops an odd last byte: a checked
        // length of 20 sums the ten words at bytes 4 to 23.
        for (size_t i = 0; i < length / 2u; ++i) sum = static_cast<uint16_t>(sum + ReadWord(image_, kChecksumStart + 2 * i));
    }
    lastChecksum_ = sum;
    if (store) WriteWord(image_, kChecksumOffset, sum);
    status_ = ImageStatus::Ok;
    return true;
}

bool QuorrelEEPROMImage::VerifyImage() {
    if (!ComputeChecksum(false)) return false;
    if (lastChecksum_ != ReadWord(image_, kChecksumOffset)) return Fail(ImageStatus::ChecksumMismatch);
    return true;
}

bool QuorrelEEPROMImage::NormaliseImage(bool forWrite) {
    if (!image_) return Fail(ImageStatus::NoImage);
    bool done;
    switch (ReadWord(image_, kKindOffset)) {
        case kInterfaceImage: done = NormaliseInterface(forWrite); break;
        case kFrontEndImage: done = NormaliseFrontEnd(forWrite); break;
        case kMultiplexerImage: done = NormaliseMultiplexer(forWrite); break;
        default: return Fail(ImageStatus::UnknownKind);
    }
    if (!done) return false;
    // normalised_ is set before the checksum step, so it stays true even when ComputeChecksum then
    // fails, for example on a bad checked length.
    normalised_ = true;
    return ComputeChecksum(forWrite);
}

bool QuorrelEEPROMImage::NormaliseInterface(bool forWrite) {
    if (formatVersion(image_) != 0) return Fail(ImageStatus::VersionNotSupported);
    const uint8_t serialMux = image_[kSerialMuxTypeOffset];
    if (serialMux != kSerialMuxQuelto && serialMux != kSerialMuxFO) {
        image_[kSerialMuxTypeOffset] = 0xFF;
        image_[kSerialMuxPortModelOffset] = 0xFF;
    }
    fill(image_, 24, 80);
    if (forWrite) {
        setFormatVersion(image_, 0);
        // A checked length of 20 covers bytes 4 to 23 and ends just where the 0xFF fill from byte
        // 24 begins.
        WriteWord(image_, kCheckedLengthOffset, 20);
    }
    return true;
}

bool QuorrelEEPROMImage::NormaliseFrontEnd(bool forWrite) {
    const unsigned version = formatVersion(image_);
    if (version > 2) return Fail(ImageStatus::VersionNotSupported);
    if (version == 0) WriteLong(image_, kFrontEndC4Offset, 0);
    if (version <= 1) {
        WriteWord(image_, kPixelClockOffset, 0);
        normaliseOldBlock(image_ + kFrontEndBlockOffset);
    }
    // Only a type 10 front end keeps a valid revision record, with 34 bytes of 0xFF after its
    // data; otherwise bytes 46 to 79 become 0xFF, which removes any record.
    if (ReadWord(image_, kTypeOffset) == kRevisionFrontEndType && HasValidRevisionRecord(image_)) {
        const size_t end = kRevisionDataOffset + image_[kRevisionLengthOffset];
        fill(image_, end, end + kRevisionFillAfter);
    } else {
        fill(image_, kRevisionRecordOffset, kFrontEndReservedEnd);
    }
    if (forWrite) {
        setFormatVersion(image_, 2);
        // A length of 42 makes the checksum cover bytes 4 to 45, stopping before the revision
        // record at 46.
        WriteWord(image_, kCheckedLengthOffset, 42);
    }
    return true;
}

bool QuorrelEEPROMImage::NormaliseMultiplexer(bool forWrite) {
    const unsigned version = formatVersion(image_);
    if (version > 2) return Fail(ImageStatus::VersionNotSupported);
    const int channels = MultiplexerBoardChannels(ReadWord(image_, kTypeOffset));
    if (channels == 0) return Fail(ImageStatus::UnknownMultiplexerType);
    // A length of 236 covers bytes 4 to 239, up to the reserved area at 240.
    if (forWrite) WriteWord(image_, kCheckedLengthOffset, 236);
    for (int i = 0; i < channels; ++i) {
        uint8_t* block = image_ + kMultiplexerBlockOffset + kSensorBlockSize * i;
        if (version == 0) WriteLong(image_, kMultiplexerC4Offset + 4 * i, 0);
        if (version <= 1) {
            normaliseOldBlock(block);
        } else {
            WriteWord(block, kBlockRows, 1);
            WriteWord(block, kBlockWord4, 1);
        }
    }
    // Fills the unused channel blocks and their c4 longs: a 4-channel board fills bytes 112 to 207
    // and 224 to 239, and an 8-channel board leaves both ranges empty.
    fill(image_, kMultiplexerBlockOffset + kSensorBlockSize * channels,
         kMultiplexerBlockOffset + kSensorBlockSize * kMultiplexerBlockCount);
    fill(image_, kMultiplexerC4Offset + 4 * channels, kMultiplexerReservedOffset);
    fill(image_, kMultiplexerReservedOffset, kImageSize);
    if (forWrite) setFormatVersion(image_, 2);
    return true;
}

}  // namespace quorrel
