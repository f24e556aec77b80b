/*
 * Builds, checks and corrupts the EEPROM images of the interface, front end and multiplexer. Each
 * image is filled with 0xFF and gets a common header: checked length at byte 0, checksum at byte
 * 2, then kind, type, format word, version and serial. A kind-specific body follows. CloseImage
 * stores the length, then a checksum over the bytes from offset 4, either a CRC-16 or a 16-bit
 * word sum depending on the format word. SpoilImage damages one field, and LoadImageFile reads an
 * image from disk.
 */
#include "sim/board/eeprom.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "block_layout.h"

namespace sim::board {
namespace {

using layout::Get16;
using layout::Put16;
using layout::Put32;

constexpr size_t kChecksumStart = 4;
// The cap keeps the checked span, which starts at byte 4, inside the 256-byte image even when word
// 0 holds garbage.
constexpr size_t kMaxCheckedLength = 252;

// Precomputes the reflected CRC for each byte value by eight shift-and-xor steps.
std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
        table[i] = crc;
    }
    return table;
}

void PutFloat(uint8_t* b, size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(b, at, bits);
}

void WriteHeader(Image& image, uint16_t kind, uint16_t type, uint16_t formatWord, uint16_t version,
                 uint16_t serialNumber) {
    Put16(image.data(), 4, kind);
    Put16(image.data(), 6, type);
    Put16(image.data(), 8, formatWord);
    Put16(image.data(), 10, version);
    Put16(image.data(), 12, serialNumber);
}

void WriteSensorBlock(Image& image, size_t at, const SensorBlock& s) {
    Put16(image.data(), at, s.code);
    Put16(image.data(), at + 2, s.pixels);
    Put16(image.data(), at + 4, s.rows);
    Put16(image.data(), at + 6, s.word4);
    for (int i = 0; i < 4; ++i) PutFloat(image.data(), at + 8 + 4 * static_cast<size_t>(i), s.c[i]);
}

int MultiplexerChannels(uint16_t type) {
    switch (type) {
        case 4: return 4;
        case 5: return 8;
        case 6: return 2;
        default: return 0;
    }
}

}  // namespace

uint16_t Crc16Modbus(const uint8_t* data, size_t length) {
    static const std::array<uint16_t, 256> table = MakeCrcTable();
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

uint16_t WordSum(const uint8_t* data, size_t length) {
    uint16_t sum = 0;
    // Adds 16-bit words with wraparound; an odd final byte is left out, so a length of 5 sums two
    // words.
    for (size_t i = 0; i + 1 < length; i += 2) sum = static_cast<uint16_t>(sum + Get16(data, i));
    return sum;
}

// Interface images use CRC from format word 0x1000, other kinds only from format version 2 in the
// top nibble. A front end with format word 0x1000 still uses the word sum.
bool UsesCrc(uint16_t kind, uint16_t formatWord) {
    if (kind == kKindInterface) return formatWord >= 0x1000;
    return (formatWord >> 12) >= 2;
}

uint16_t ComputeChecksum(const Image& image) {
    size_t length = Get16(image.data(), 0);
    if (length > kMaxCheckedLength) length = kMaxCheckedLength;
    const uint8_t* from = image.data() + kChecksumStart;
    return UsesCrc(Get16(image.data(), 4), Get16(image.data(), 8)) ? Crc16Modbus(from, length) : WordSum(from, length);
}

// The length must be stored first because ComputeChecksum reads it from word 0. The checksum word
// lies before offset 4, so it is not covered.
void CloseImage(Image& image, uint16_t checkedLength) {
    Put16(image.data(), 0, checkedLength);
    Put16(image.data(), 2, ComputeChecksum(image));
}

Image BuildInterfaceImage(const InterfaceImageSpec& spec) {
    Image image;
    image.fill(0xFF);
    WriteHeader(image, kKindInterface, spec.type, 0, spec.version, spec.serialNumber);
    Put16(image.data(), 14, 0);
    Put16(image.data(), 16, spec.fifoSize);
    image[18] = spec.serialMuxType;
    image[19] = spec.serialMuxPortModel;
    PutFloat(image.data(), 20, spec.integrationBaseHz);
    CloseImage(image, 20);
    return image;
}

Image BuildFrontEndImage(const FrontEndImageSpec& spec) {
    Image image;
    image.fill(0xFF);
    WriteHeader(image, kKindFrontEnd, spec.type, static_cast<uint16_t>(spec.formatVersion << 12), spec.version,
                spec.serialNumber);
    Put16(image.data(), 14, 0);
    WriteSensorBlock(image, 16, spec.sensor);
    // Format 0 stores 0 in place of the fifth coefficient, and only format 2 stores the pixel
    // clock. Length 42 covers bytes 4-45, through the clock.
    PutFloat(image.data(), 40, spec.formatVersion == 0 ? 0.0f : spec.sensor.c[4]);
    Put16(image.data(), 44, spec.formatVersion == 2 ? spec.pixelClockKHz : 0);
    CloseImage(image, 42);
    return image;
}

Image BuildMultiplexerImage(const MultiplexerImageSpec& spec) {
    Image image;
    image.fill(0xFF);
    WriteHeader(image, kKindMultiplexer, spec.type, static_cast<uint16_t>(spec.formatVersion << 12), spec.version,
                spec.serialNumber);
    Put16(image.data(), 14, 0);
    const int channels = MultiplexerChannels(spec.type);
    for (int i = 0; i < channels; ++i) {
        // Channel blocks are 24 bytes each from byte 16, and the fifth coefficients follow from
        // byte 208. Length 236 covers through byte 239, and types without channels leave the body
        // 0xFF.
        WriteSensorBlock(image, 16 + 24 * static_cast<size_t>(i), spec.sensors[i]);
        PutFloat(image.data(), 208 + 4 * static_cast<size_t>(i), spec.formatVersion == 0 ? 0.0f : spec.sensors[i].c[4]);
    }
    CloseImage(image, 236);
    return image;
}

void SpoilImage(Image& image, ImageFault fault) {
    const uint16_t checkedLength = Get16(image.data(), 0);
    switch (fault) {
        case ImageFault::Checksum:
            // XOR with a nonzero constant guarantees a mismatch. Returning here skips the re-close
            // that would repair it.
            Put16(image.data(), 2, static_cast<uint16_t>(ComputeChecksum(image) ^ 0x5A5A));
            return;
        case ImageFault::Kind:
            Put16(image.data(), 4, static_cast<uint16_t>(Get16(image.data(), 4) % 3 + 1));
            break;
        case ImageFault::FormatVersion:
            Put16(image.data(), 8, static_cast<uint16_t>((Get16(image.data(), 8) & 0x0FFF) | 0x3000));
            break;
        case ImageFault::MultiplexerType:
            Put16(image.data(), 6, 7);
            break;
    }
    // The other faults re-close with the old length, so the checksum still matches. Because the
    // format word is read again, a format fault can also switch the checksum method.
    CloseImage(image, checkedLength);
}

bool LoadImageFile(const std::string& path, Image* image, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != kImageBytes) {
        *error = path + " holds " + std::to_string(bytes.size()) + " bytes, an image 256";
        return false;
    }
    std::memcpy(image->data(), bytes.data(), kImageBytes);
    return true;
}

}  // namespace sim::board
