/*
 * Pins the byte layout of QuorrelDriverBlock and the verdicts of JudgeDriverStatus. The layout
 * test gives every named field a distinct value with no zero byte, copies the block's raw bytes,
 * and reads each field back little-endian at the offset its table lists. It then counts the
 * non-zero bytes to show that nothing else was written. A second test checks the two unnamed gaps
 * and the tail offset, and a parameterized table maps status and enabled words to an ok flag and a
 * level.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver_block.h"
#include "error_codes.h"

using namespace quorrel;

namespace {

// Copies the block's in-memory bytes as they stand, so the test reads the layout of the build it
// runs in.
std::vector<uint8_t> bytesOf(const QuorrelDriverBlock& block) {
    std::vector<uint8_t> bytes(sizeof block);
    std::memcpy(bytes.data(), &block, sizeof block);
    return bytes;
}

// Assembles size bytes from offset, least significant first. The loop starts at the highest byte
// and shifts it up as lower bytes come in, so bytes 02 01 at offset 0 with size 2 give 0x0102.
// Callers keep offset + size within the vector.
uint32_t littleEndianAt(const std::vector<uint8_t>& bytes, size_t offset, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[offset + i];
    return value;
}

// One distinct value per named field, read back from the bytes at the offset
// the driver expects: a field moved, resized or swapped shows up here.
struct FieldCase {
    size_t offset;
    int size;
    uint32_t value;
};

TEST(DriverBlock, EveryNamedFieldLandsAtItsOffsetLittleEndian) {
    // Value-initialization zeroes the block, so only the fields set below can carry non-zero
    // bytes.
    QuorrelDriverBlock block{};
    block.firmwareVersion = 0x0102;
    block.sensorWorkMode = 0x0304;
    block.workMode = 0x0506;
    block.clockDivider = 0x0708;
    block.integrationCounter = 0x090A;
    block.deletingCounter = 0x0B0C;
    block.readoutPixels = 0x0D0E;
    block.scanCount = 0x0F10;
    block.flashMode = 0x11;
    block.flashFlags = 0x12;
    block.muxModeWord = 0x1314;
    block.muxChannelWord = 0x1516;
    block.reserved22 = 0x1718;
    block.reserved24 = 0x191A;
    block.pldVersion = 0x1B1C;
    block.triggerTimeout = 0x1D1E1F20;
    block.driverError = 0x2122;
    block.driverErrorInfo = 0x2324;
    block.outputWord = 0x25262728;
    block.inputSelect = 0x292A;
    block.inputLevels = 0x2B2C;
    block.flags = 0x2D2E2F30;
    block.status = 0x3132;
    block.triggerDelay = 0x3334;
    block.totalPixels = 0x35363738;
    block.scanData[0] = 0x393A3B3C;
    // Only the first and last scanData values are set. With 4-byte values at 56 and 33460, the
    // array spans (33460 − 56) / 4 + 1 = 8352 entries.
    block.scanData[kScanDataValues - 1] = 0x3D3E3F40;
    block.channelPixels = 0x4142;
    block.inputSource = 0x4344;
    block.i2cAddress = 0x45;
    block.i2cMode = 0x46;
    block.i2cOffset = 0x47;
    block.i2cCount = 0x48;
    block.i2cData[0] = 0x49;
    block.i2cData[7] = 0x4A;
    block.muxValue = 0x4B;
    block.deviceId = 0x4C;
    block.specBuffer = 0x4D4E;
    block.spectrumPixels = 0x4F505152;
    block.scanCounterA = 0x5354;
    block.scanCounterB = 0x5556;
    block.versionWord3 = 0x5758;
    block.configuredPixels = 0x595A;
    block.technologyWord = 0x5B5C;
    block.frontEndType = 0x5D;
    block.sensorCode = 0x5E;
    block.hardwareWord = 0x5F60;
    block.temperature = 0x6162;
    block.offset16 = 0x6364;
    block.count16 = 0x6566;
    block.burstRepeat = 0x6768;
    block.interfaceImageWord = 0x696A;
    block.humidity = 0x6B6C;
    // reserved spans 64 bytes, from 33528 to 33591, as its first and last entries show.
    block.reserved[0] = 0x6D;
    block.reserved[63] = 0x6E;
    block.tailWords = 0x6F707172;
    block.tailStart[0] = 0x73;

    const FieldCase cases[] = {
        {0, 2, 0x0102},          {2, 2, 0x0304},          {4, 2, 0x0506},          {6, 2, 0x0708},
        {8, 2, 0x090A},          {10, 2, 0x0B0C},         {12, 2, 0x0D0E},         {14, 2, 0x0F10},
        {16, 1, 0x11},           {17, 1, 0x12},           {18, 2, 0x1314},         {20, 2, 0x1516},
        {22, 2, 0x1718},         {24, 2, 0x191A},         {26, 2, 0x1B1C},         {28, 4, 0x1D1E1F20},
        {32, 2, 0x2122},         {34, 2, 0x2324},         {36, 4, 0x25262728},     {40, 2, 0x292A},
        {42, 2, 0x2B2C},         {44, 4, 0x2D2E2F30},     {48, 2, 0x3132},         {50, 2, 0x3334},
        {52, 4, 0x35363738},     {56, 4, 0x393A3B3C},     {33460, 4, 0x3D3E3F40},  {33464, 2, 0x4142},
        {33466, 2, 0x4344},      {33468, 1, 0x45},        {33469, 1, 0x46},        {33470, 1, 0x47},
        {33471, 1, 0x48},        {33472, 1, 0x49},        {33479, 1, 0x4A},        {33480, 1, 0x4B},
        {33481, 1, 0x4C},        {33482, 2, 0x4D4E},      {33484, 4, 0x4F505152},  {33488, 2, 0x5354},
        {33490, 2, 0x5556},      {33492, 2, 0x5758},      {33494, 2, 0x595A},      {33496, 2, 0x5B5C},
        {33498, 1, 0x5D},        {33499, 1, 0x5E},        {33508, 2, 0x5F60},      {33510, 2, 0x6162},
        {33512, 2, 0x6364},      {33514, 2, 0x6566},      {33516, 2, 0x6768},      {33518, 2, 0x696A},
        {33520, 2, 0x6B6C},      {33528, 1, 0x6D},        {33591, 1, 0x6E},        {33592, 4, 0x6F707172},
        {33596, 1, 0x73},
    };
    const std::vector<uint8_t> bytes = bytesOf(block);
    size_t nonZero = 0;
    // Each test value has no zero byte, so the non-zero count equals the summed field sizes only
    // if every other byte is zero.
    for (uint8_t b : bytes) nonZero += b != 0;
    size_t expected = 0;
    for (const FieldCase& c : cases) {
        EXPECT_EQ(littleEndianAt(bytes, c.offset, c.size), c.value) << "offset " << c.offset;
        expected += c.size;
    }
    // Nothing else in the block carries a byte: the unnamed ranges stay 0.
    EXPECT_EQ(nonZero, expected);
}

TEST(DriverBlock, UnnamedRangesAreTheGapsOfTheTable) {
    // unnamed33500 fills the 8 bytes between sensorCode at 33499 and hardwareWord at 33508;
    // unnamed33522 fills the 6 bytes between humidity at 33520 and reserved at 33528.
    EXPECT_EQ(offsetof(QuorrelDriverBlock, unnamed33500), 33500u);
    EXPECT_EQ(sizeof(QuorrelDriverBlock::unnamed33500), 8u);
    EXPECT_EQ(offsetof(QuorrelDriverBlock, unnamed33522), 33522u);
    EXPECT_EQ(sizeof(QuorrelDriverBlock::unnamed33522), 6u);
    // The tail starts four bytes before the end of the block.
    EXPECT_EQ(kDriverBlockSize - kTailOffset, 4u);
}

struct StatusCase {
    uint16_t status;
    uint16_t enabled;
    bool ok;
    int32_t level;
};

class DriverStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(DriverStatus, CountsAsTheWarningTableSays) {
    const StatusCase c = GetParam();
    const DriverStatusVerdict v = JudgeDriverStatus(c.status, c.enabled);
    EXPECT_EQ(v.ok, c.ok);
    EXPECT_EQ(v.level, c.level);
}

// Status 0 passes whatever is enabled, and 194 and 197 always lose data. 195, 196, 198 and 199
// pass or fail by the enabled word: the first two fail as data lost and the last two as invalid
// pixels. 193, 200 and 0xFFFF give invalid pixels with the enabled words tested.
INSTANTIATE_TEST_SUITE_P(
    Words, DriverStatus,
    ::testing::Values(StatusCase{0, 0, true, 0}, StatusCase{0, 7, true, 0},
                      StatusCase{194, 0, false, kLevelDataLost}, StatusCase{194, 7, false, kLevelDataLost},
                      StatusCase{197, 0, false, kLevelDataLost}, StatusCase{197, 7, false, kLevelDataLost},
                      StatusCase{195, 3, true, 0}, StatusCase{195, 4, false, kLevelDataLost},
                      StatusCase{196, 5, true, 0}, StatusCase{196, 2, false, kLevelDataLost},
                      StatusCase{198, 6, true, 0}, StatusCase{198, 1, false, kLevelInvalidPixels},
                      StatusCase{199, 6, true, 0}, StatusCase{199, 1, false, kLevelInvalidPixels},
                      StatusCase{193, 7, false, kLevelInvalidPixels}, StatusCase{200, 0, false, kLevelInvalidPixels},
                      StatusCase{0xFFFF, 0, false, kLevelInvalidPixels}));

}  // namespace
