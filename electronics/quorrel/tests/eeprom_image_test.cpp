/*
 * Exercises QuorrelEEPROMImage, an accessor that reads and rewrites a caller's byte image in
 * place, together with the Crc16Update helper it checksums with. Each test fills an array directly
 * or through ImageBuilder, wraps it in an accessor, and calls ComputeChecksum, VerifyImage or
 * NormaliseImage. It then reads the array back with ReadWord and ReadLong at the named offsets.
 * Status() reports why the last call refused, so every expected refusal is followed by a status
 * check. The checked region starts at byte 4 and runs for the word at kCheckedLengthOffset, which
 * is why expected checksums are taken from image + 4.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "eeprom_fakes.h"

using namespace quorrel;

namespace {

// Seeds the running value with 0xFFFF and folds the bytes once, so the result can be compared with
// what the accessor stores for the same bytes.
uint16_t crcOf(const void* data, size_t length) {
    uint16_t crc = 0xFFFF;
    Crc16Update(static_cast<const uint8_t*>(data), length, &crc);
    return crc;
}

TEST(Crc16, MatchesThePublishedModbusCheckValues) {
    // The nine ASCII digits give the standard check value of this CRC.
    EXPECT_EQ(crcOf("123456789", 9), 0x4B37);
    // Zero bytes leave the seed untouched.
    EXPECT_EQ(crcOf("", 0), 0xFFFF);
    const uint8_t modbusRequest[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};  // read one holding register
    EXPECT_EQ(crcOf(modbusRequest, sizeof modbusRequest), 0x0A84);
    // Folding in two parts gives the same value as at once.
    uint16_t crc = 0xFFFF;
    // The running value lives in *crc, so data may be fed in pieces: "1234" then "56789" must end
    // on the same value as the nine digits at once.
    Crc16Update(reinterpret_cast<const uint8_t*>("1234"), 4, &crc);
    Crc16Update(reinterpret_cast<const uint8_t*>("56789"), 5, &crc);
    EXPECT_EQ(crc, 0x4B37);
}

// One row of the parameterised test: the kind and format word written into the image, and whether
// the expected checksum is the CRC or the 16-bit word sum.
struct ChecksumCase {
    uint16_t kind;
    uint16_t formatWord;
    bool crc;  // else the word sum
};

class ChecksumChoice : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(ChecksumChoice, FollowsKindAndFormatWord) {
    const ChecksumCase c = GetParam();
    uint8_t image[kImageSize];
    // The pattern i * 37 + 11 modulo 256 makes neighbouring bytes differ (byte 0 is 11, byte 1 is
    // 48), so a checksum that read the wrong bytes would not match by chance.
    for (size_t i = 0; i < kImageSize; ++i) image[i] = static_cast<uint8_t>(i * 37 + 11);
    // With 41 bytes from byte 4 the region is bytes 4 to 44. The word sum reads 20 whole words,
    // bytes 4 to 43, and leaves the odd last byte out, while the CRC covers all 41.
    WriteWord(image, kCheckedLengthOffset, 41);  // an odd length: the word sum takes 20 words
    // These fields are written before the expected value is worked out, so whichever of them fall
    // inside the region are counted in it.
    WriteWord(image, kKindOffset, c.kind);
    WriteWord(image, kFormatWordOffset, c.formatWord);
    uint16_t sum = 0;
    // Sums the words at offsets 4, 6, ... 42, wrapping at 16 bits through the cast.
    for (int i = 0; i < 20; ++i) sum = static_cast<uint16_t>(sum + ReadWord(image, 4 + 2 * i));
    const uint16_t expected = c.crc ? crcOf(image + 4, 41) : sum;

    QuorrelEEPROMImage accessor(image);
    // With true the result is also written into the image, as the check on kChecksumOffset shows.
    ASSERT_TRUE(accessor.ComputeChecksum(true));
    EXPECT_EQ(accessor.LastChecksum(), expected);
    EXPECT_EQ(ReadWord(image, kChecksumOffset), expected);
    EXPECT_TRUE(accessor.VerifyImage());
    // Byte 45 is the first past 4 + 41, so flipping it must leave the image valid.
    image[45] ^= 1;  // a byte past the checked length changes nothing
    EXPECT_TRUE(accessor.VerifyImage());
    image[45] ^= 1;
    // Byte 30 lies inside the region, so one flipped bit must be caught by either checksum.
    image[30] ^= 1;
    EXPECT_FALSE(accessor.VerifyImage());
    EXPECT_EQ(accessor.Status(), ImageStatus::ChecksumMismatch);
}

// The rows pin the switch to the CRC at format word 0x1000 for kind 1 and at 0x2000 for kind 2,
// with 0x0FFF and 0x1FFF still summed. Kind 3 is only sampled at 0x1000, which is summed, and at
// 0x2345, which uses the CRC.
INSTANTIATE_TEST_SUITE_P(Images, ChecksumChoice,
                         ::testing::Values(ChecksumCase{1, 0x0000, false}, ChecksumCase{1, 0x0FFF, false},
                                           ChecksumCase{1, 0x1000, true}, ChecksumCase{2, 0x0123, false},
                                           ChecksumCase{2, 0x1FFF, false}, ChecksumCase{2, 0x2000, true},
                                           ChecksumCase{2, 0xF000, true}, ChecksumCase{3, 0x1000, false},
                                           ChecksumCase{3, 0x2345, true}));

TEST(EepromImage, LengthKindAndMissingImageAreRefused) {
    uint8_t image[kImageSize];
    std::memset(image, 0, sizeof image);
    WriteWord(image, kKindOffset, 2);
    QuorrelEEPROMImage accessor(image);

    // 252 is taken further down while 253 is refused with BadLength, even when nothing would be
    // written.
    WriteWord(image, kCheckedLengthOffset, 253);
    EXPECT_FALSE(accessor.ComputeChecksum(false));
    EXPECT_EQ(accessor.Status(), ImageStatus::BadLength);
    // A zero length is refused only when the checksum is to be written; computing alone succeeds.
    WriteWord(image, kCheckedLengthOffset, 0);
    EXPECT_FALSE(accessor.ComputeChecksum(true));
    EXPECT_EQ(accessor.Status(), ImageStatus::BadLength);
    EXPECT_TRUE(accessor.ComputeChecksum(false));
    // The zeroed image has format word 0, so kind 2 uses the word sum, and a sum of no words is 0.
    EXPECT_EQ(accessor.LastChecksum(), 0);
    WriteWord(image, kCheckedLengthOffset, 252);
    EXPECT_TRUE(accessor.ComputeChecksum(true));

    // Kind 4 is not a known kind, and both checksum and normalisation stop on it.
    WriteWord(image, kKindOffset, 4);
    EXPECT_FALSE(accessor.ComputeChecksum(false));
    EXPECT_EQ(accessor.Status(), ImageStatus::UnknownKind);
    EXPECT_FALSE(accessor.NormaliseImage(false));
    EXPECT_EQ(accessor.Status(), ImageStatus::UnknownKind);

    // A null image is refused with its own status instead of being read.
    QuorrelEEPROMImage none(nullptr);
    EXPECT_FALSE(none.VerifyImage());
    EXPECT_EQ(none.Status(), ImageStatus::NoImage);
}

// Normalising an interface image built with 9 sets both serial mux bytes to 0xFF and the word at
// 24 to 0xFFFF. Bytes outside those fields, such as byte 14, stay as they were.
TEST(EepromImage, InterfaceImagesOfVersionZeroOnly) {
    ImageBuilder b = ImageBuilder::Interface(6, 9, 0x23);
    WriteWord(b.bytes.data(), 24, 0x1111);
    b.bytes[14] = 0x42;  // carried unchanged
    QuorrelEEPROMImage accessor(b.bytes.data());
    ASSERT_TRUE(accessor.NormaliseImage(false));
    EXPECT_TRUE(accessor.IsNormalised());
    EXPECT_EQ(b.bytes[kSerialMuxTypeOffset], 0xFF);
    EXPECT_EQ(b.bytes[kSerialMuxPortModelOffset], 0xFF);
    EXPECT_EQ(ReadWord(b.bytes.data(), 24), 0xFFFF);
    EXPECT_EQ(b.bytes[14], 0x42);

    // Built with 7, the serial mux bytes are kept. Normalising with true also rewrites the checked
    // length from 60 to 20, the format word to 0x012 and the checksum, so the image verifies
    // afterwards.
    ImageBuilder serial = ImageBuilder::Interface(6, 7, 0x23);
    WriteWord(serial.bytes.data(), kCheckedLengthOffset, 60);
    ASSERT_TRUE(QuorrelEEPROMImage(serial.bytes.data()).NormaliseImage(true));
    EXPECT_EQ(serial.bytes[kSerialMuxTypeOffset], 7);
    EXPECT_EQ(serial.bytes[kSerialMuxPortModelOffset], 0x23);
    EXPECT_EQ(ReadWord(serial.bytes.data(), kCheckedLengthOffset), 20);
    EXPECT_EQ(ReadWord(serial.bytes.data(), kFormatWordOffset), 0x012);
    EXPECT_TRUE(QuorrelEEPROMImage(serial.bytes.data()).VerifyImage());

    // The top four bits of the format word carry the version, and interface images of any version
    // but 0 are refused.
    WriteWord(b.bytes.data(), kFormatWordOffset, 0x1000);
    QuorrelEEPROMImage versioned(b.bytes.data());
    EXPECT_FALSE(versioned.NormaliseImage(false));
    EXPECT_EQ(versioned.Status(), ImageStatus::VersionNotSupported);
}

// Front-end images of versions 0 to 2 are always written back as version 2: format word 0x2012,
// checked length 42 and a CRC over bytes 4 to 45.
TEST(EepromImage, FrontEndVersionsSetTheirOldFieldsAndWriteAsVersionTwo) {
    struct Case {
        unsigned version;
        uint16_t code;
        uint16_t rows, word4;  // expected
        bool c4Cleared, clockCleared;
    };
    // In versions 0 and 1, block codes 7 and 17 keep 3 rows and get 64 in the fourth word, while
    // codes 16 and 5 get 1 and 1. Version 0 also clears the long at kFrontEndC4Offset, and both
    // versions clear the pixel clock. Version 2 keeps 3, 9, the long and 2000.
    const Case cases[] = {
        {0, 7, 3, 64, true, true},  {0, 16, 1, 1, true, true},  {1, 17, 3, 64, false, true},
        {1, 5, 1, 1, false, true},  {2, 7, 3, 9, false, false}, {2, 16, 3, 9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " code " << c.code);
        ImageBuilder b = ImageBuilder::FrontEnd(3, c.version, {c.code, 1024, 3, 9}, 2000);
        // A nonzero long, so that clearing it is visible.
        WriteLong(b.bytes.data(), kFrontEndC4Offset, 0x3F800000);
        ASSERT_TRUE(QuorrelEEPROMImage(b.bytes.data()).NormaliseImage(true));
        const uint8_t* block = b.bytes.data() + kFrontEndBlockOffset;
        EXPECT_EQ(ReadWord(block, kBlockRows), c.rows);
        EXPECT_EQ(ReadWord(block, kBlockWord4), c.word4);
        EXPECT_EQ(ReadLong(b.bytes.data(), kFrontEndC4Offset), c.c4Cleared ? 0u : 0x3F800000u);
        EXPECT_EQ(ReadWord(b.bytes.data(), kPixelClockOffset), c.clockCleared ? 0 : 2000);
        EXPECT_EQ(ReadWord(b.bytes.data(), kFormatWordOffset), 0x2012);
        EXPECT_EQ(ReadWord(b.bytes.data(), kCheckedLengthOffset), 42);
        EXPECT_EQ(ReadWord(b.bytes.data(), kChecksumOffset), crcOf(b.bytes.data() + 4, 42));
    }
    // Version 3 is refused outright, with no rewrite.
    ImageBuilder v3 = ImageBuilder::FrontEnd(3, 3, {16, 1024, 1, 1});
    QuorrelEEPROMImage accessor(v3.bytes.data());
    EXPECT_FALSE(accessor.NormaliseImage(false));
    EXPECT_EQ(accessor.Status(), ImageStatus::VersionNotSupported);
}

// The revision record from byte 46 survives normalisation only on front-end type 10, with a valid
// CRC and a length that fits. Otherwise bytes 46 to 79 are all set to 0xFF.
TEST(EepromImage, RevisionRecordIsKeptOnlyWhenValidOnFrontEndTen) {
    struct Case {
        const char* what;
        uint16_t type;
        uint8_t length;
        bool crcValid;
        bool kept;
    };
    // With length 172 the kept record spans bytes 46 to 221, and the 34 bytes after it, 222 to
    // 255, must be 0xFF. Lengths 173 and 255 are both refused.
    const Case cases[] = {
        {"valid", 10, 8, true, true},
        {"longest that fits", 10, 172, true, true},
        {"other front end", 9, 8, true, false},
        {"wrong CRC", 10, 8, false, false},
        {"data past the image", 10, 173, true, false},
        {"longest length", 10, 255, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b = ImageBuilder::FrontEnd(c.type, 2, {16, 1024, 1, 1}, 1000).Revision(true, {5, 77}, c.length, c.crcValid);
        // A copy taken before normalising, to compare the kept bytes against.
        const auto before = b.bytes;
        ASSERT_TRUE(QuorrelEEPROMImage(b.bytes.data()).NormaliseImage(false));
        if (c.kept) {
            // Four header bytes and then the record's data must come back unchanged.
            EXPECT_EQ(std::memcmp(b.bytes.data() + 46, before.data() + 46, 4 + c.length), 0);
            for (size_t i = 50u + c.length; i < 50u + c.length + 34; ++i) EXPECT_EQ(b.bytes[i], 0xFF) << i;
        } else {
            for (size_t i = 46; i < 80; ++i) EXPECT_EQ(b.bytes[i], 0xFF) << i;
        }
    }
}

TEST(EepromImage, MultiplexerChannelsFollowTheBoardType) {
    // Version 1 keeps rows and gives the fourth word 64 to code 7; version 2
    // sets rows and fourth word 1 on every used channel.
    for (unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        // Board type 6 has two channels, so the third channel given is dropped.
        ImageBuilder b = ImageBuilder::Multiplexer(6, version, {{7, 1044, 4, 2}, {16, 2048, 4, 2}, {16, 2048, 4, 2}});
        // Puts the same long at kMultiplexerC4Offset and 8 bytes on; only the first is checked to
        // survive.
        WriteLong(b.bytes.data(), kMultiplexerC4Offset, 0x40000000);
        WriteLong(b.bytes.data(), kMultiplexerC4Offset + 8, 0x40000000);
        ASSERT_TRUE(QuorrelEEPROMImage(b.bytes.data()).NormaliseImage(false));
        const uint8_t* first = b.bytes.data() + kMultiplexerBlockOffset;
        const uint8_t* second = first + kSensorBlockSize;
        EXPECT_EQ(ReadWord(first, kBlockRows), version == 1 ? 4 : 1);
        EXPECT_EQ(ReadWord(first, kBlockWord4), version == 1 ? 64 : 1);
        EXPECT_EQ(ReadWord(second, kBlockRows), 1);
        EXPECT_EQ(ReadWord(second, kBlockWord4), 1);
        EXPECT_EQ(ReadLong(b.bytes.data(), kMultiplexerC4Offset), 0x40000000u);
        // Beyond the board's two channels: blocks, c4 entries and the reserved bytes.
        for (size_t i = kMultiplexerBlockOffset + 2 * kSensorBlockSize; i < 208; ++i) EXPECT_EQ(b.bytes[i], 0xFF) << i;
        for (size_t i = 216; i < 256; ++i) EXPECT_EQ(b.bytes[i], 0xFF) << i;
    }
    // Normalising a version 0 image with true clears the long at kMultiplexerC4Offset, sets the
    // checked length to 236 and the version to 2, and leaves a valid checksum.
    ImageBuilder v0 = ImageBuilder::Multiplexer(4, 0, {{16, 2048, 1, 1}});
    WriteLong(v0.bytes.data(), kMultiplexerC4Offset, 0x40000000);
    ASSERT_TRUE(QuorrelEEPROMImage(v0.bytes.data()).NormaliseImage(true));
    EXPECT_EQ(ReadLong(v0.bytes.data(), kMultiplexerC4Offset), 0u);
    EXPECT_EQ(ReadWord(v0.bytes.data(), kCheckedLengthOffset), 236);
    EXPECT_EQ(ReadWord(v0.bytes.data(), kFormatWordOffset) >> 12, 2);
    EXPECT_TRUE(QuorrelEEPROMImage(v0.bytes.data()).VerifyImage());

    // Types 0, 3 and 7 are refused as multiplexer types even with no channels given.
    for (uint16_t type : {0, 3, 7}) {
        ImageBuilder other = ImageBuilder::Multiplexer(type, 2, {});
        QuorrelEEPROMImage accessor(other.bytes.data());
        EXPECT_FALSE(accessor.NormaliseImage(false));
        EXPECT_EQ(accessor.Status(), ImageStatus::UnknownMultiplexerType) << type;
    }
}

}  // namespace
