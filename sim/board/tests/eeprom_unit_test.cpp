/*
 * Checks the board's EEPROM image helpers: the two checksums, a CRC-16/MODBUS and a 16-bit word
 * sum, and which one an image kind and format word select. It also covers the default interface
 * and front-end images and a built multiplexer image field by field, the faults that spoil an
 * image, and loading replacement images from a folder. In every image checked here, the word at 0
 * holds the length, the word at 2 the checksum over that many bytes from offset 4, then come the
 * kind at 4, the type at 6 and the format word at 8, and the unused bytes stay 0xFF.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "block_layout.h"
#include "sim/board/board.h"
#include "sim/board/eeprom.h"

namespace sim::board {
namespace {

using layout::Get16;
using layout::Get32;

// Reinterprets the 32-bit word at `at` as a float bit for bit; memcpy does this without breaking
// aliasing rules.
float FloatAt(const Image& image, size_t at) {
    const uint32_t bits = Get32(image.data(), at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(BoardEeprom, Crc16OfTheCheckString) {
    const char* text = "123456789";
    // 0x4B37 is the CRC-16/MODBUS of the standard check string; empty input leaves the initial
    // value 0xFFFF.
    EXPECT_EQ(Crc16Modbus(reinterpret_cast<const uint8_t*>(text), 9), 0x4B37);
    EXPECT_EQ(Crc16Modbus(nullptr, 0), 0xFFFF);
}

TEST(BoardEeprom, WordSumWrapsAndIgnoresAnOddLastByte) {
    const uint8_t bytes[] = {0xFF, 0xFF, 0x02, 0x00, 0x7F};
    // The words are little-endian: 0xFFFF + 0x0002 = 0x10001, which wraps to 0x0001, and the fifth
    // byte, 0x7F, is left out.
    EXPECT_EQ(WordSum(bytes, 5), 0x0001);
    // A single byte makes no whole word, so the sum is 0.
    EXPECT_EQ(WordSum(bytes, 1), 0);
}

TEST(BoardEeprom, ChecksumMethodByKindAndFormat) {
    struct Case {
        uint16_t kind, formatWord;
        bool crc;
    } cases[] = {
        {kKindInterface, 0x0000, false}, {kKindInterface, 0x0FFF, false}, {kKindInterface, 0x1000, true},
        {kKindFrontEnd, 0x0000, false},  {kKindFrontEnd, 0x1ABC, false},  {kKindFrontEnd, 0x2000, true},
        {kKindMultiplexer, 0x1000, false}, {kKindMultiplexer, 0x2000, true}, {kKindMultiplexer, 0x3000, true},
    };
    // According to the cases, interface images switch to CRC at format word 0x1000, while
    // front-end and multiplexer images switch at 0x2000.
    for (const Case& c : cases) EXPECT_EQ(UsesCrc(c.kind, c.formatWord), c.crc) << c.kind << " " << c.formatWord;
}

TEST(BoardEeprom, DefaultInterfaceImage) {
    // The argument of DefaultImages becomes the interface type word at offset 6, 9 here.
    const Image image = DefaultImages(9).at(kInterfaceAddress);
    EXPECT_EQ(Get16(image.data(), 0), 20);
    EXPECT_EQ(Get16(image.data(), 4), kKindInterface);
    EXPECT_EQ(Get16(image.data(), 6), 9);
    EXPECT_EQ(Get16(image.data(), 8), 0);
    EXPECT_EQ(image[18], 0xFF);
    EXPECT_EQ(image[19], 0xFF);
    EXPECT_EQ(FloatAt(image, 20), 8000000.0f);
    // With format word 0, the interface checksum is the word sum over the 20 bytes after offset 4.
    EXPECT_EQ(Get16(image.data(), 2), WordSum(image.data() + 4, 20));
    for (size_t i = 24; i < 80; ++i) EXPECT_EQ(image[i], 0xFF) << i;
}

TEST(BoardEeprom, DefaultFrontEndImage) {
    const auto images = DefaultImages(6);
    // A type 6 board has no multiplexer image.
    EXPECT_EQ(images.count(kMultiplexerAddress), 0u);
    const Image image = images.at(kFrontEndAddress);
    EXPECT_EQ(Get16(image.data(), 0), 42);
    EXPECT_EQ(Get16(image.data(), 4), kKindFrontEnd);
    EXPECT_EQ(Get16(image.data(), 6), 3);
    EXPECT_EQ(Get16(image.data(), 8) >> 12, 2);
    EXPECT_EQ(Get16(image.data(), 2), Crc16Modbus(image.data() + 4, 42));
    EXPECT_EQ(Get16(image.data(), 16), 16);
    EXPECT_EQ(Get16(image.data(), 18), 2048);
    EXPECT_EQ(Get16(image.data(), 20), 1);
    EXPECT_EQ(Get16(image.data(), 22), 1);
    // The polynomial runs over about 300-1100 nm.
    const double c0 = FloatAt(image, 24), c1 = FloatAt(image, 28), c2 = FloatAt(image, 32), c3 = FloatAt(image, 36);
    // The last pixel of the 2048 held in the word at 18.
    const double last = 2047.0;
    EXPECT_NEAR(c0, 300.0, 1.0);
    EXPECT_NEAR(c0 + c1 * last + c2 * last * last + c3 * last * last * last, 1100.0, 10.0);
    for (size_t i = 46; i < 80; ++i) EXPECT_EQ(image[i], 0xFF) << i;
}

TEST(BoardEeprom, MultiplexerImageFillsOnlyItsChannels) {
    MultiplexerImageSpec spec;
    spec.type = 6;
    spec.formatVersion = 1;
    const Image image = BuildMultiplexerImage(spec);
    // The length is 236, and format version 1 keeps the multiplexer on the word sum.
    EXPECT_EQ(Get16(image.data(), 0), 236);
    EXPECT_EQ(Get16(image.data(), 2), WordSum(image.data() + 4, 236));
    EXPECT_EQ(Get16(image.data(), 16), 16);
    // The spec fills two channel records 24 bytes apart, while the record at 16 + 48 and the word
    // at 216 stay erased.
    EXPECT_EQ(Get16(image.data(), 16 + 24), 16);
    EXPECT_EQ(Get16(image.data(), 16 + 48), 0xFFFF);
    EXPECT_EQ(Get32(image.data(), 208 + 8), 0xFFFFFFFFu);
    for (size_t i = 240; i < 256; ++i) EXPECT_EQ(image[i], 0xFF);
}

// Each fault changes one word and then recomputes the checksum, except for the checksum fault;
// ComputeChecksum picks its method from the spoiled image's own kind and format word.
TEST(BoardEeprom, SpoiledImagesKeepAValidChecksumExceptForTheChecksumFault) {
    struct Case {
        uint8_t address;
        ImageFault fault;
        size_t changedWord;
        uint16_t expected;
        bool checksumValid;
    } cases[] = {
        {kFrontEndAddress, ImageFault::Checksum, 4, kKindFrontEnd, false},
        {kFrontEndAddress, ImageFault::Kind, 4, kKindMultiplexer, true},
        {kInterfaceAddress, ImageFault::Kind, 4, kKindFrontEnd, true},
        {kFrontEndAddress, ImageFault::FormatVersion, 8, 0x3000, true},
        {kInterfaceAddress, ImageFault::FormatVersion, 8, 0x3000, true},
    };
    for (const Case& c : cases) {
        Image image = DefaultImages(6).at(c.address);
        SpoilImage(image, c.fault);
        EXPECT_EQ(Get16(image.data(), c.changedWord), c.expected);
        EXPECT_EQ(Get16(image.data(), 2) == ComputeChecksum(image), c.checksumValid);
    }
    Image mux = BuildMultiplexerImage(MultiplexerImageSpec{});
    // The type fault sets the multiplexer type to 7, and the recomputed checksum is expected to be
    // the CRC over its 236 bytes.
    SpoilImage(mux, ImageFault::MultiplexerType);
    EXPECT_EQ(Get16(mux.data(), 6), 7);
    EXPECT_EQ(Get16(mux.data(), 2), Crc16Modbus(mux.data() + 4, 236));
}

TEST(BoardEeprom, ImageFilesMustHoldOneImage) {
    char folder[] = "/tmp/board-images-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string dir = folder;
    std::map<uint8_t, Image> images = DefaultImages(6);
    FrontEndImageSpec spec;
    spec.type = 9;
    spec.pixelClockKHz = 1000;
    const Image custom = BuildFrontEndImage(spec);
    FILE* f = std::fopen((dir + "/front_end.bin").c_str(), "wb");
    std::fwrite(custom.data(), 1, custom.size(), f);
    std::fclose(f);
    std::string error;
    // LoadImages replaces only the images whose file is present: front_end.bin takes the place of
    // the default front end.
    ASSERT_TRUE(LoadImages(dir, &images, &error)) << error;
    EXPECT_EQ(images.at(kFrontEndAddress), custom);
    // Loading a front-end file adds no multiplexer image.
    EXPECT_EQ(images.count(kMultiplexerAddress), 0u);

    f = std::fopen((dir + "/multiplexer.bin").c_str(), "wb");
    std::fwrite(custom.data(), 1, 100, f);
    std::fclose(f);
    // A 100-byte file is refused, and the message gives its size; a folder that does not exist
    // fails as well.
    EXPECT_FALSE(LoadImages(dir, &images, &error));
    EXPECT_NE(error.find("100 bytes"), std::string::npos) << error;
    EXPECT_FALSE(LoadImages(dir + "/none", &images, &error));
    std::remove((dir + "/front_end.bin").c_str());
    std::remove((dir + "/multiplexer.bin").c_str());
    ::rmdir(folder);
}

}  // namespace
}  // namespace sim::board
