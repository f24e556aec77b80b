/*
 * Checks the protocol helpers byte for byte: header validation and writing, the request builders
 * against golden hex, the sub-block writers, I2C mode classes, the configuration block layout, and
 * the reply decoders with their length checks. Hex prints bytes as lowercase hex in groups of
 * four, so the expected strings use the same grouping. Area prefills a request area with 0xCC, so
 * any byte a builder leaves alone stays visible. Inputs are built by hand with Put16 and Put32 and
 * the results are compared directly.
 */
#include "protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace linqo;

namespace {

// Two digits per byte, high nibble first, with a space before every fourth byte after the first;
// five bytes print as eight digits, a space, then two more.
std::string Hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i && i % 4 == 0) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

struct Area {
    uint8_t bytes[kRequestArea];
    // The 0xCC fill marks untouched bytes; builders are compared only up to the length they
    // return.
    Area() { std::memset(bytes, 0xCC, sizeof bytes); }
};

}  // namespace

TEST(LinqoHeader, ValidatorTable) {
    struct Case {
        const char* what;
        uint16_t magic;
        uint8_t version;
        uint32_t total;
        size_t count;
        // The results are 0 for a good header, -1 for a null pointer or a buffer under 16 bytes,
        // -2 for a bad magic, -3 for a bad version and -4 for a total below 16.
        int expect;
    } cases[] = {
        {"header-only frame", 0x1AB5, 0x01, 16, 16, 0},
        {"version 0x00", 0x1AB5, 0x00, 16, 16, 0},
        {"version 0x11", 0x1AB5, 0x11, 16, 16, 0},
        {"version 0xF1", 0x1AB5, 0xF1, 16, 16, 0},
        {"version 0x02", 0x1AB5, 0x02, 16, 16, -3},
        {"version 0x0F", 0x1AB5, 0x0F, 16, 16, -3},
        {"magic 0x1AB4", 0x1AB4, 0x01, 16, 16, -2},
        {"total 15", 0x1AB5, 0x01, 15, 16, -4},
        {"short buffer", 0x1AB5, 0x01, 16, 15, -1},
        {"bad magic beats bad length", 0x0000, 0x01, 0, 16, -2},
    };
    for (const Case& c : cases) {
        // Only magic, version and total are set; the other header bytes stay zero.
        uint8_t h[16] = {};
        Put16(h, c.magic);
        h[2] = c.version;
        Put32(h + 8, c.total);
        // In this table, every accepted version ends in hex digit 0 or 1, and every rejected one
        // ends in 2 or F.
        EXPECT_EQ(ValidateHeader(h, c.count), c.expect) << c.what;
    }
    EXPECT_EQ(ValidateHeader(nullptr, 16), -1);
    uint8_t h[16] = {};
    Put32(h + 8, 1234);
    // ReadTotalLength takes the 32-bit value at offset 8 and returns 0 when given fewer than 16
    // bytes.
    EXPECT_EQ(ReadTotalLength(h, 16), 1234u);
    EXPECT_EQ(ReadTotalLength(h, 15), 0u);
}

TEST(LinqoHeader, WriterLeavesReservedBytes) {
    uint8_t h[16];
    std::memset(h, 0xEE, sizeof h);
    // Returns 0; the length 20 appears as 0x14 at offset 8, and bytes 12 to 15 keep their 0xEE.
    EXPECT_EQ(WriteHeader(h, 0x0040, 20), 0);
    EXPECT_EQ(Hex(h, 16), "b51a0101 40000000 14000000 eeeeeeee");
    EXPECT_EQ(WriteHeader(nullptr, 1, 16), -1);
}

TEST(LinqoRequest, BuilderLimits) {
    Area a;
    // The return is the 16 + 1040 = 1056 bytes written, while the length field at offset 8 also
    // counts the 5000 extra bytes, giving 6056.
    EXPECT_EQ(BuildRequest(a.bytes, 0x0014, 1040, 5000), 1056);
    EXPECT_EQ(Get32(a.bytes + 8), 1056u + 5000u);
    // 1041 bytes is refused with -1, one more than the 1040 accepted above.
    EXPECT_EQ(BuildRequest(a.bytes, 0x0014, 1041, 0), -1);
    EXPECT_EQ(BuildRequest(nullptr, 0x0014, 0, 0), -1);
}

// Golden bytes of every request the client sends.
TEST(LinqoRequest, GoldenFrames) {
    struct Case {
        const char* what;
        int (*build)(uint8_t*);
        const char* hex;
    } cases[] = {
        {"empty", [](uint8_t* t) { return BuildNoPayload(t, kCmdEmpty); },
         "b51a0101 01000000 10000000 00000000"},
        {"device info", [](uint8_t* t) { return BuildNoPayload(t, kCmdDeviceInfo); },
         "b51a0101 10000000 10000000 00000000"},
        {"stop", [](uint8_t* t) { return BuildNoPayload(t, kCmdStop); },
         "b51a0101 21000000 10000000 00000000"},
        {"stream stop", [](uint8_t* t) { return BuildNoPayload(t, kCmdStreamStop); },
         "b51a0101 42000000 10000000 00000000"},
        {"block end", [](uint8_t* t) { return BuildNoPayload(t, kCmdBlockEnd); },
         "b51a0101 03a00000 10000000 00000000"},
        {"block cancel", [](uint8_t* t) { return BuildNoPayload(t, kCmdBlockCancel); },
         "b51a0101 04a00000 10000000 00000000"},
        {"i2c write 256", [](uint8_t* t) { return BuildI2CTransfer(t, 0x10, 0xA0, 256, 0x20); },
         "b51a0101 11000000 18010000 00000000 10a08000 00012000"},
        {"i2c read 16", [](uint8_t* t) { return BuildI2CTransfer(t, 0x20, 0xA2, 16, 4); },
         "b51a0101 11000000 18000000 00000000 20a20000 10000400"},
        {"i2c probe clears length", [](uint8_t* t) { return BuildI2CTransfer(t, 0x42, 0x50, 9, 9); },
         "b51a0101 11000000 18000000 00000000 42500000 00000000"},
        {"set parameters", [](uint8_t* t) { return BuildSetParameters(t, 3, 84); },
         "b51a0101 14000000 6c000000 00000000 03000000 00000000"},
        {"mode command", [](uint8_t* t) { return BuildModeCommand(t, 1, 0x01020304); },
         "b51a0101 15000000 18000000 00000000 01000000 04030201"},
        {"channel data kind 3", [](uint8_t* t) { return BuildChannelData(t, 3, 5); },
         "b51a0101 16000000 18000000 00000000 03000500 00000000"},
        {"input mode", [](uint8_t* t) { return BuildInputMode(t, 0x35, 0x1, 0x0007); },
         "b51a0101 30000000 14000000 00000000 15000700"},
        {"digital outputs", [](uint8_t* t) { return BuildDigitalOutputs(t, 3, 2); },
         "b51a0101 31000000 14000000 00000000 03000200"},
        {"digital inputs", [](uint8_t* t) { return BuildDigitalInputs(t, 7); },
         "b51a0101 32000000 14000000 00000000 07000000"},
        {"scan data", [](uint8_t* t) { return BuildScanData(t, 0x15, 0x0109); },
         "b51a0101 40000000 14000000 00000000 05000901"},
        {"stream start", [](uint8_t* t) { return BuildStreamStart(t, 5, 0x0109); },
         "b51a0101 41000000 14000000 00000000 05090000"},
        {"block begin", [](uint8_t* t) { return BuildBlockBegin(t, 1, 2, 0x0304); },
         "b51a0101 01a00000 18000000 00000000 01020403 00000000"},
        {"block data", [](uint8_t* t) { return BuildBlockData(t, 2, 24); },
         "b51a0101 02a00000 2c000000 00000000 01000200"},
        {"unit trigger positions", [](uint8_t* t) { return BuildUnitTriggerPositions(t, 1, 2, 3); },
         "b51a0101 01b00000 18000000 00000000 01000200 03000000"},
        {"unit status", [](uint8_t* t) { return BuildUnitStatus(t); },
         "b51a0101 02b00000 14000000 00000000 00000000"},
    };
    // Each builder returns its byte count and exactly that many bytes are compared, so a wrong
    // count fails just as a wrong byte does.
    for (const Case& c : cases) {
        Area a;
        // Where the header total exceeds the returned count, the builder writes only the count;
        // for example, set parameters announces 0x6c = 108 = 24 returned + 84 passed, and block
        // data announces 0x2c = 44 = 20 + 24.
        const int n = c.build(a.bytes);
        ASSERT_GT(n, 0) << c.what;
        EXPECT_EQ(Hex(a.bytes, static_cast<size_t>(n)), c.hex) << c.what;
    }
}

TEST(LinqoRequest, ConfigureForms) {
    uint8_t block[64];
    for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i);
    Area a;
    // Form 0 writes a 24-byte head and copies 48 bytes of the block, 72 bytes in all.
    EXPECT_EQ(BuildConfigure(a.bytes, 0, block), 72);
    EXPECT_EQ(Hex(a.bytes, 24), "b51a0101 20000000 48000000 00000000 30000000 00000000");
    EXPECT_EQ(0, std::memcmp(a.bytes + 24, block, 48));
    // Form 1 copies all 64 bytes: 24 + 64 = 88.
    EXPECT_EQ(BuildConfigure(a.bytes, 1, block), 88);
    EXPECT_EQ(Hex(a.bytes, 24), "b51a0101 20000000 58000000 00000000 40000100 00000000");
    EXPECT_EQ(0, std::memcmp(a.bytes + 24, block, 64));
    // Form 2 is refused with -1.
    EXPECT_EQ(BuildConfigure(a.bytes, 2, block), -1);
}

TEST(LinqoRequest, SubBlocks) {
    uint8_t t[64] = {};
    win::SYSTEMTIME st{2026, 12, 3, 16, 21, 7, 9, 0};
    EXPECT_EQ(WriteClockSubBlock(t, st), 12u);
    EXPECT_EQ(Hex(t, 12), "01000c00 15070900 ea070c10");

    LinqoCoefficientEntry e{};
    e.channel = 2;
    e.word0 = 1;
    e.word1 = 0xFFFF;
    e.c[0] = 1.0f;
    // The coefficient sub-block is 28 bytes; its 1.0f appears as 0000803f, the little-endian IEEE
    // 754 bytes of 1.0.
    EXPECT_EQ(WriteCoefficientSubBlock(t, e), 28u);
    EXPECT_EQ(Hex(t, 28), "03001c00 02000100 0100ffff 0000803f 00000000 00000000 00000000");

    EXPECT_EQ(WriteChannelSelectSubBlock(t, 0), 8u);
    EXPECT_EQ(Hex(t, 8), "04000800 00010000");
    // The values head is 8 bytes, the same length as the channel-select sub-block.
    EXPECT_EQ(WriteChannelValuesHead(t, 0x23, 5), 8u);
    EXPECT_EQ(Hex(t, 8), "04001c00 23000500");
}

TEST(LinqoRequest, I2CKinds) {
    const uint8_t out[] = {0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x40, 0x81};
    const uint8_t in[] = {0x20, 0x21, 0x22, 0x24, 0x25, 0x26, 0x80};
    // Every mode in out classifies as data out and every mode in in as data in; 0x41 and 0x42
    // carry no data, and the last list below maps to Unknown.
    for (uint8_t m : out) EXPECT_EQ(ClassifyI2CMode(m), I2CKind::DataOut) << int(m);
    for (uint8_t m : in) EXPECT_EQ(ClassifyI2CMode(m), I2CKind::DataIn) << int(m);
    EXPECT_EQ(ClassifyI2CMode(0x41), I2CKind::NoData);
    EXPECT_EQ(ClassifyI2CMode(0x42), I2CKind::NoData);
    for (uint8_t m : {0x00, 0x13, 0x23, 0x43, 0xFF}) EXPECT_EQ(ClassifyI2CMode(m), I2CKind::Unknown) << int(m);
}

TEST(LinqoRequest, ConfigurationBlockLayout) {
    // Each field gets a distinct value, so its place in the 64-byte block is visible in the hex.
    LinqoScanConfiguration c{};
    c.kind = 2;
    c.size = 64;
    c.extraScans = 3;
    c.flags = 0xFF;
    c.scanCount = 0x0102;
    c.channelLength = 0x0304;
    c.sensorPixels = 2048;
    c.valuesPerScan = 1024;
    c.cycleTime = 10;
    c.triggerWait = 11;
    c.cycleTimeComputed = 1;
    c.integrationTime0 = 5000;
    c.integrationTime1 = 6000;
    c.flashBits = 0xA1;
    c.muxMode = 0xA2;
    c.muxSelection = 0xA3;
    c.channelCount = 0xA4;
    c.leadingPixels = 0xB1;
    c.trailingPixels = 0xB2;
    c.forwarded[0] = 0xC1;
    c.forwarded[1] = 0xC2;
    c.forwarded[2] = 0xC3;
    c.pixelBounds[0] = 1;
    c.pixelBounds[1] = 2;
    c.pixelBounds[2] = 3;
    c.pixelBounds[3] = 4;
    uint8_t b[64];
    // The first form, with true and three extra values, is compared over all 64 bytes.
    BuildConfigurationBlock(b, true, c, 0x0F, 0x40, 7);
    EXPECT_EQ(Hex(b, 64),
              "07000003 4f000000 00080000 00040000 0a000000 0b000000 88130000 70170000 "
              "02010403 a1a2a3a4 b1b20100 c1c2c300 01000200 03000400 00000000 00000000");
    // With false and zeros, only bytes 36 to 47 are compared; they differ from the first form from
    // offset 40 onwards.
    BuildConfigurationBlock(b, false, c, 0, 0, 7);
    EXPECT_EQ(Hex(b + 36, 12), "a1a2a3a4 00000100 00000000");
}

TEST(LinqoReply, DeviceInfoDecoding) {
    std::vector<uint8_t> f(68, 0);
    // Bytes 32 to 67 hold their own offsets, so each decoded value shows where it was read from;
    // for example, field24 = 0x23222120 is bytes 32 to 35 in little-endian order.
    for (size_t i = 32; i < 68; ++i) f[i] = static_cast<uint8_t>(i);
    LinqoDeviceInfo info{};
    info.size = 32;
    ASSERT_TRUE(DecodeDeviceInfo(f.data(), f.size(), &info));
    EXPECT_EQ(info.field24, 0x23222120u);
    EXPECT_EQ(info.field28, 0x2524);
    EXPECT_EQ(info.modelNumber, 0x2928);
    EXPECT_EQ(info.field8, 0x2A);
    // field9 and field30 stay zero.
    EXPECT_EQ(info.field9, 0);
    EXPECT_EQ(info.firmwareVersion, 0x2D2C);
    EXPECT_EQ(info.pldVersion, 0x2F2E);
    EXPECT_EQ(info.field14, 0x3130);
    EXPECT_EQ(info.field6, 0x3332);
    EXPECT_EQ(info.capabilities, 0x37363534u);
    EXPECT_EQ(info.field20, 0x3A);
    EXPECT_EQ(info.field21, 0x3B);
    EXPECT_EQ(info.field22, 0x3D3C);
    EXPECT_EQ(info.infoValid, 0x3F3E);
    EXPECT_EQ(info.field30, 0);
    // 67 bytes are refused, because the decoder needs all 68.
    EXPECT_FALSE(DecodeDeviceInfo(f.data(), 67, &info));
}

TEST(LinqoReply, DetailsAndScanHead) {
    std::vector<uint8_t> f(48, 0);
    Put16(f.data() + 20, 7);
    Put16(f.data() + 22, 8);
    Put32(f.data() + 24, 9);
    // With byte 16 at zero the details are invalid, even though the words at 20, 22 and 24 are
    // set.
    EXPECT_FALSE(ReadDetails(f.data(), f.size()).valid);
    f[16] = 1;
    ReplyDetails d = ReadDetails(f.data(), f.size());
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.detail1, 7);
    EXPECT_EQ(d.detail2, 8);
    EXPECT_EQ(d.detail3, 9u);
    // A 31-byte frame is too short for the details.
    EXPECT_FALSE(ReadDetails(f.data(), 31).valid);

    f[32] = 0x15;
    // Byte 32 = 0x15 splits into readoutMode 5 from the low nibble and recordFormat 1 from the
    // high nibble; byte 33 gives headFlags 4.
    f[33] = 0x04;
    Put16(f.data() + 34, 0xFFFF);
    Put32(f.data() + 40, 0xFFFFFFFF);
    ScanHead h;
    ASSERT_TRUE(ReadScanHead(f.data(), 48, &h));
    EXPECT_EQ(h.readoutMode, 5);
    EXPECT_EQ(h.recordFormat, 1);
    EXPECT_EQ(h.headFlags, 4);
    // 0xFFFF x 0xFFFFFFFF wraps in 32 bits; the check must not.
    EXPECT_FALSE(ScanRecordsFit(h, 48));
    h.recordCount = 2;
    h.recordSize = 10;
    // Records start after the 48-byte head: 48 + 2 × 10 = 68, so 68 bytes fit and 67 do not.
    EXPECT_TRUE(ScanRecordsFit(h, 68));
    EXPECT_FALSE(ScanRecordsFit(h, 67));
    // The head alone needs 48 bytes.
    EXPECT_FALSE(ReadScanHead(f.data(), 47, &h));
}
