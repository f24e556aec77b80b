#pragma once
// The configuration EEPROM images an emulated board carries on its I2C bus,
// written the way the electronics' own programming tool writes them: a
// 256-byte image with a common header, closed by a word sum or a CRC-16
// chosen by the image's kind and format version. Every word is little-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sim::board {

constexpr size_t kImageBytes = 256;
using Image = std::array<uint8_t, kImageBytes>;

// I2C addresses of the three boards' EEPROMs.
constexpr uint8_t kFrontEndAddress = 0xA0;
constexpr uint8_t kInterfaceAddress = 0xA2;
constexpr uint8_t kMultiplexerAddress = 0xA4;

// Image kinds (header word at offset 4).
constexpr uint16_t kKindInterface = 1;
constexpr uint16_t kKindFrontEnd = 2;
constexpr uint16_t kKindMultiplexer = 3;

// CRC-16/MODBUS: reflected polynomial 0xA001, start 0xFFFF, no final xor.
uint16_t Crc16Modbus(const uint8_t* data, size_t length);
// 16-bit wrapping sum of length / 2 little-endian words.
uint16_t WordSum(const uint8_t* data, size_t length);

// True when the image of this kind and format word is closed by the CRC-16
// (interface images from format word 0x1000, front-end and multiplexer images
// from format version 2), false for the word sum.
bool UsesCrc(uint16_t kind, uint16_t formatWord);
// The checksum over the checked length (header word at 0) from offset 4.
uint16_t ComputeChecksum(const Image& image);
// Stores the checked length and the checksum in the header.
void CloseImage(Image& image, uint16_t checkedLength);

// One sensor as a sensor block describes it: code, pixels, rows, the fourth
// word, and the wavelength polynomial c0-c3 (nm over the pixel number); c4
// sits outside the block.
struct SensorBlock {
    uint16_t code = 16;
    uint16_t pixels = 2048;
    uint16_t rows = 1;
    uint16_t word4 = 1;
    float c[5] = {300.0f, 0.41f, -1.0e-5f, 0.0f, 0.0f};
};

struct InterfaceImageSpec {
    uint16_t type = 6;
    uint16_t serialNumber = 1;
    uint16_t version = 10;     // offset 10, tenths
    uint16_t fifoSize = 0;     // offset 16
    uint8_t serialMuxType = 0xFF;       // 7 or 10 for a serial multiplexer, 0xFF none
    uint8_t serialMuxPortModel = 0xFF;  // model << 4 | COM port
    float integrationBaseHz = 8000000.0f;  // offset 20
};

struct FrontEndImageSpec {
    uint16_t type = 3;
    uint16_t formatVersion = 2;
    uint16_t serialNumber = 1;
    uint16_t version = 10;
    uint16_t pixelClockKHz = 0;  // offset 44, front ends 9-11 in format version 2
    SensorBlock sensor;
};

struct MultiplexerImageSpec {
    uint16_t type = 5;  // 4: four channels, 5: eight, 6: two
    uint16_t formatVersion = 2;
    uint16_t serialNumber = 1;
    uint16_t version = 10;
    SensorBlock sensors[8];
};

Image BuildInterfaceImage(const InterfaceImageSpec& spec);
Image BuildFrontEndImage(const FrontEndImageSpec& spec);
Image BuildMultiplexerImage(const MultiplexerImageSpec& spec);

// What a board can be told to carry wrong in one of its images.
enum class ImageFault {
    Checksum,         // the stored checksum does not match
    Kind,             // a kind other than the address's, checksum correct
    FormatVersion,    // format version 3, checksum correct
    MultiplexerType,  // multiplexer type 7 in a multiplexer image, checksum correct
};
void SpoilImage(Image& image, ImageFault fault);

// Reads a 256-byte image file; false with a message when it cannot be read or
// has another size.
bool LoadImageFile(const std::string& path, Image* image, std::string* error);

}  // namespace sim::board
