/*
 * Drives CKMDrvDevice through BlockDevice with no driver present, checking only behaviour that
 * needs no request. It covers transfer buffer sizing and clearing, the defaults the constructor
 * writes into the block, and methods with fixed results. It also covers flash flags and sensor
 * work mode kept in the block, and argument checks on parameters and I2C transfers. Nearly every
 * case builds a fresh BlockDevice so its error record starts clean. Outcomes are read from the
 * returned bool, the record's level, code and info, block fields and the heap size of the transfer
 * buffer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "application.h"
#include "kmdrv_block_device.h"
#include "platform/win/heap.h"

using namespace quorrel;

namespace {

// Asks the library heap for the real size of the allocation, independent of what tailLength says.
size_t bufferSize(const BlockDevice& d) { return win::HeapSize(LibraryHeap(), 0, d.transferBuffer); }

// Reads tailWords from where the buffer holds that block field; memcpy avoids a misaligned read
// through the byte pointer.
uint32_t bufferTailWords(const BlockDevice& d) {
    uint32_t words = 0;
    std::memcpy(&words, d.transferBuffer + offsetof(QuorrelDriverBlock, tailWords), sizeof words);
    return words;
}

void expectError(BlockDevice& d, int32_t level, int32_t code, int32_t info) {
    EXPECT_EQ(d.Error().level, level);
    EXPECT_EQ(d.Error().code, code);
    EXPECT_EQ(d.Error().info, info);
}

TEST(TransferBuffer, GrowsOnlyWhenTheTailMustGrowOrShrinkByMoreThan256Bytes) {
    BlockDevice d;
    ASSERT_TRUE(d.AllocateTransferBuffer());
    EXPECT_EQ(bufferSize(d), 33600u);
    EXPECT_EQ(d.block.tailWords, 0u);

    // The empty tail is reused: tailWords stays as the constructor left it.
    ASSERT_TRUE(d.ResizeTransferBuffer(0, false));
    EXPECT_EQ(bufferSize(d), 33600u);
    EXPECT_EQ(d.block.tailWords, 0u);

    // At two bytes per word, 100 words make a 200-byte tail, so the buffer grows from 33600 to
    // 33800. The count is written both into block.tailWords and into the buffer.
    ASSERT_TRUE(d.ResizeTransferBuffer(100, false));
    EXPECT_EQ(bufferSize(d), 33800u);
    EXPECT_EQ(d.tailLength, 200u);
    EXPECT_EQ(d.block.tailWords, 100u);
    EXPECT_EQ(bufferTailWords(d), 100u);

    // 100 bytes smaller: kept as it is.
    ASSERT_TRUE(d.ResizeTransferBuffer(50, false));
    EXPECT_EQ(bufferSize(d), 33800u);
    EXPECT_EQ(d.tailLength, 200u);
    EXPECT_EQ(d.block.tailWords, 100u);

    // 150 words need 300 bytes, more than the 200 held, so the tail grows again before the shrink
    // below.
    ASSERT_TRUE(d.ResizeTransferBuffer(150, false));
    EXPECT_EQ(d.tailLength, 300u);
    // 300 bytes smaller: given back, and an empty tail counts one word.
    ASSERT_TRUE(d.ResizeTransferBuffer(0, false));
    EXPECT_EQ(bufferSize(d), 33600u);
    EXPECT_EQ(d.tailLength, 0u);
    EXPECT_EQ(d.block.tailWords, 1u);
    EXPECT_EQ(bufferTailWords(d), 1u);
}

TEST(TransferBuffer, ClearsTheScanDataAndTheUsedTailEveryTime) {
    BlockDevice d;
    ASSERT_TRUE(d.AllocateTransferBuffer());
    ASSERT_TRUE(d.ResizeTransferBuffer(100, false));
    // Scan data is filled with 7 and two buffer regions with 0x55, so any zeroing done by the next
    // resize shows up.
    std::fill(std::begin(d.block.scanData), std::end(d.block.scanData), 7);
    std::memset(d.transferBuffer + 56, 0x55, 33408);
    std::memset(d.transferBuffer + 33596, 0x55, 200);
    // The tail is reused; the first 120 bytes are cleared, the rest stays.
    ASSERT_TRUE(d.ResizeTransferBuffer(60, false));
    EXPECT_EQ(d.block.scanData[0], 0);
    EXPECT_EQ(d.block.scanData[kScanDataValues - 1], 0);
    for (size_t i = 56; i < 56 + 33408; ++i) ASSERT_EQ(d.transferBuffer[i], 0) << i;
    for (size_t i = 0; i < 120; ++i) ASSERT_EQ(d.transferBuffer[33596 + i], 0) << i;
    EXPECT_EQ(d.transferBuffer[33596 + 120], 0x55);
}

TEST(TransferBuffer, RefusesNegativeAndHugeCountsKeepingTheOldBuffer) {
    struct Case {
        int words;
        int32_t level;
        int32_t code;
    };
    // Twice 2^30 and twice INT_MAX wrap in 32 bits; anything above 256 MiB is refused.
    for (const Case c : {Case{-1, kLevelIgnored, kCodeInvalidParameter}, Case{(256 << 19) + 1, kLevelMemory, 206},
                         Case{1 << 30, kLevelMemory, 206}, Case{INT_MAX, kLevelMemory, 206}}) {
        BlockDevice d;
        ASSERT_TRUE(d.AllocateTransferBuffer());
        ASSERT_TRUE(d.ResizeTransferBuffer(100, false));
        const uint8_t* before = d.transferBuffer;
        // (256 << 19) + 1 is 2^27 + 1 words; at two bytes that is 2 bytes past 256 MiB, the
        // smallest count refused. A negative count is a parameter error, not a memory one. In
        // every refusal the old pointer, the 200-byte tail and its word count stay as they were.
        EXPECT_FALSE(d.ResizeTransferBuffer(c.words, false)) << c.words;
        expectError(d, c.level, c.code, 0);
        EXPECT_EQ(d.transferBuffer, before);
        EXPECT_EQ(d.tailLength, 200u);
        EXPECT_EQ(d.block.tailWords, 100u);
        EXPECT_EQ(bufferSize(d), 33800u);
    }
    // A device whose buffer was never allocated refuses even a zero-word resize, with the memory
    // error.
    BlockDevice absent;
    EXPECT_FALSE(absent.ResizeTransferBuffer(0, false));
    expectError(absent, kLevelMemory, 206, 0);
}

// The transfer buffer stays null until AllocateTransferBuffer() is called.
TEST(KernelDevice, ConstructorPutsTheDefaultsIntoTheBlock) {
    BlockDevice d;
    const QuorrelDriverBlock& b = d.block;
    EXPECT_EQ(b.sensorWorkMode, 3);
    EXPECT_EQ(b.workMode, 0);
    EXPECT_EQ(b.scanCount, 1);
    EXPECT_EQ(b.reserved24, 10);
    EXPECT_EQ(b.burstRepeat, 1);
    EXPECT_EQ(b.triggerTimeout, 60000u);
    EXPECT_EQ(b.triggerDelay, 0);
    EXPECT_EQ(b.muxValue, 1);
    EXPECT_EQ(b.muxModeWord, 0);
    EXPECT_EQ(b.muxChannelWord, 1);
    EXPECT_EQ(b.specBuffer, 1);
    EXPECT_EQ(b.readoutPixels, 256);
    EXPECT_EQ(b.totalPixels, 256);
    EXPECT_EQ(b.channelPixels, 256);
    EXPECT_EQ(b.spectrumPixels, 256);
    EXPECT_EQ(b.configuredPixels, 256);
    EXPECT_EQ(b.tailWords, 0u);
    EXPECT_EQ(b.flags, 0u);
    EXPECT_EQ(d.transferBuffer, nullptr);
}

// One call on a fresh device, with its expected return and the level, code and info it should
// leave in the error record.
struct FixedCase {
    const char* name;
    std::function<bool(BlockDevice&)> call;
    bool result;
    int32_t level, code, info;
};

// value is captured by reference so the counter queries can be checked inside the lambda. Their
// bool is true only if the call succeeds and writes 65000 or 100. Reserved112 fails without
// recording anything for 1 but records 5/505 for 0. GetScanCounters accepts two null pointers.
TEST(KernelDevice, FixedBodies) {
    int value = 0;
    const FixedCase cases[] = {
        {"ReservedQuery82", [](BlockDevice& d) { return d.ReservedQuery82(); }, false, 0, 0, 0},
        {"ReservedQuery83", [](BlockDevice& d) { return d.ReservedQuery83(); }, false, 0, 0, 0},
        {"HasDeviceTimeStamps", [](BlockDevice& d) { return d.HasDeviceTimeStamps(); }, false, 0, 0, 0},
        {"IsScanBufferActive", [](BlockDevice& d) { return d.IsScanBufferActive(); }, false, 0, 0, 0},
        {"ReservedQuery107", [](BlockDevice& d) { return d.ReservedQuery107(1, 2); }, false, 0, 0, 0},
        {"Reserved108", [](BlockDevice& d) { return d.Reserved108(1, 2, 3); }, false, 0, 0, 0},
        {"Reserved112 (1)", [](BlockDevice& d) { return d.Reserved112(1); }, false, 0, 0, 0},
        {"Reserved112 (0)", [](BlockDevice& d) { return d.Reserved112(0); }, false, 5, 505, 0},
        {"ParaSetKrestaTriggerPositions", [](BlockDevice& d) { return d.ParaSetKrestaTriggerPositions(1, 2, 3); },
         false, 5, 506, 819},
        {"ParaGetKrestaUnitStatus", [&](BlockDevice& d) { return d.ParaGetKrestaUnitStatus(&value); }, false, 5,
         506, 819},
        {"I2C_SHT21_GetTH",
         [](BlockDevice& d) {
             float t, h;
             return d.I2C_SHT21_GetTH(&t, &h, 0);
         },
         false, 5, 506, 819},
        {"ReadDeviceIdBlock",
         [](BlockDevice& d) {
             uint8_t id[256];
             return d.ReadDeviceIdBlock(id, 256, 0);
         },
         false, 5, 506, 819},
        {"WriteDeviceIdBlock",
         [](BlockDevice& d) {
             const uint8_t id[256] = {};
             return d.WriteDeviceIdBlock(id, 256, 0);
         },
         false, 5, 506, 819},
        {"ApplyLinearization", [](BlockDevice& d) { return d.ApplyLinearization(true); }, true, 0, 0, 0},
        {"GetIntegrationCounterMax",
         [&](BlockDevice& d) { return d.GetIntegrationCounterMax(&value) && value == 65000; }, true, 0, 0, 0},
        {"GetIntegrationCounterMin", [&](BlockDevice& d) { return d.GetIntegrationCounterMin(&value) && value == 100; },
         true, 0, 0, 0},
        {"GetScanCounters (NULL, NULL)", [](BlockDevice& d) { return d.GetScanCounters(nullptr, nullptr); }, true, 0, 0,
         0},
        {"ParaUnlock unlocked", [](BlockDevice& d) { return d.ParaUnlock(0); }, false, 5, 508, 808},
        {"ParaSetTriggerDelay 0x10000", [](BlockDevice& d) { return d.ParaSetTriggerDelay(0x10000); }, false, 5, 505,
         0},
        {"IOSetDigOutputs levels 8", [](BlockDevice& d) { return d.IOSetDigOutputs(8, 7); }, false, 5, 505, 827},
        {"EnableWarnings not initialised", [](BlockDevice& d) { return d.EnableWarnings(7); }, false, 5, 507, 0},
        {"ApplyWorkMode 3", [](BlockDevice& d) { return d.ApplyWorkMode(3, false); }, false, 5, 505, 0},
        {"ApplyIntegrationTime which 2", [](BlockDevice& d) { return d.ApplyIntegrationTime(nullptr, 2); }, false, 5,
         505, 0},
        {"GetHardwareInfo NULL", [](BlockDevice& d) { return d.GetHardwareInfo(nullptr); }, false, 5, 505, 0},
        {"ParaGetPLDVersion closed", [&](BlockDevice& d) { return d.ParaGetPLDVersion(0, &value); }, false, 5, 504, 0},
        {"ParaGetInputSource NULL", [](BlockDevice& d) { return d.ParaGetInputSource(nullptr); }, false, 5, 505, 0},
    };
    // A fresh device per case keeps one case's error record from carrying into the next.
    for (const FixedCase& c : cases) {
        BlockDevice d;
        EXPECT_EQ(c.call(d), c.result) << c.name;
        EXPECT_EQ(d.Error().level, c.level) << c.name;
        EXPECT_EQ(d.Error().code, c.code) << c.name;
        EXPECT_EQ(d.Error().info, c.info) << c.name;
    }
}

// Flag 24 sets flashMode. Flags 25 and 26 set the 1 and 2 bits of block.flashFlags, giving 1 and
// then 3. Setting flag 26 needs CheckIoFeature to pass, so while featureAccepted is false the
// value stays 1.
TEST(KernelDevice, FlashFlagsAreKeptInTheBlockWithoutARequest) {
    BlockDevice d;
    uint8_t out = 9;
    EXPECT_TRUE(d.SetParameterFlag(24, 0x101, 0));
    EXPECT_EQ(d.flashMode, 1);
    EXPECT_EQ(d.block.flashMode, 1);
    // Only the low byte counts for the block.
    EXPECT_TRUE(d.SetParameterFlag(24, 0x100, 0));
    EXPECT_EQ(d.block.flashMode, 0);
    EXPECT_TRUE(d.GetParameterFlag(24, &out, 0));
    EXPECT_EQ(out, 0);

    EXPECT_TRUE(d.SetParameterFlag(25, 1, 0));
    EXPECT_EQ(d.block.flashFlags, 1);
    d.featureAccepted = false;
    EXPECT_FALSE(d.SetParameterFlag(26, 1, 0));
    EXPECT_EQ(d.block.flashFlags, 1);
    d.featureAccepted = true;
    EXPECT_TRUE(d.SetParameterFlag(26, 1, 0));
    EXPECT_EQ(d.block.flashFlags, 3);
    EXPECT_TRUE(d.GetParameterFlag(26, &out, 0));
    EXPECT_EQ(out, 1);
    d.featureAccepted = false;  // clearing needs no feature
    EXPECT_TRUE(d.SetParameterFlag(26, 0, 0));
    EXPECT_EQ(d.block.flashFlags, 1);
    EXPECT_TRUE(d.GetParameterFlag(25, &out, 0));
    EXPECT_EQ(out, 1);

    // After the record is cleared, flag 27 fails with level still 0, while reading flag 23 records
    // 5/505. A null out pointer is refused as well.
    d.ClearErrorRecord();
    EXPECT_FALSE(d.SetParameterFlag(27, 1, 0));
    EXPECT_EQ(d.Error().level, 0);
    EXPECT_FALSE(d.GetParameterFlag(23, &out, 0));
    expectError(d, 5, 505, 0);
    EXPECT_FALSE(d.GetParameterFlag(24, nullptr, 0));
}

TEST(KernelDevice, SensorWorkModeGoesIntoTheBlockWithoutARequest) {
    struct Case {
        int mode;
        int flags;
        uint32_t flagsBefore;
        uint32_t flagsAfter;
        uint16_t specBuffer;
        uint8_t sensorFlag;
    };
    // Columns are mode, flags argument, block flags before and after, specBuffer and sensorFlag.
    // In these rows kFlagSensorMode4 ends up set exactly when the argument has the 4 bit, and
    // sensorFlag is 1 in the same rows. kFlagSensorModeNot2 is cleared when the argument has the 2
    // bit and kept otherwise.
    const Case cases[] = {
        {7, 4, 0, kFlagSensorMode4, 12, 1},
        {0xFF27, 0, kFlagSensorMode4, 0, 12, 0},
        {49, 2, kFlagSensorModeNot2, 0, 12, 0},
        {3, 6, kFlagSensorModeNot2, kFlagSensorMode4, 1, 1},
        {0xFF20, 0, kFlagSensorModeNot2, kFlagSensorModeNot2, 1, 0},
    };
    for (const Case& c : cases) {
        BlockDevice d;
        // A marker unlike any mode argument, so the last check shows the block takes the device's
        // sensorWorkMode, not the argument.
        d.sensorWorkMode = 0x1234;
        d.block.flags = c.flagsBefore;
        EXPECT_TRUE(d.ApplySensorWorkMode(c.mode, c.flags));
        EXPECT_EQ(d.block.flags, c.flagsAfter) << c.mode;
        EXPECT_EQ(d.block.specBuffer, c.specBuffer) << c.mode;
        EXPECT_EQ(d.sensorFlag, c.sensorFlag) << c.mode;
        // The block takes the common sensor work mode.
        EXPECT_EQ(d.block.sensorWorkMode, 0x1234);
    }
}

TEST(KernelDevice, GetParameterIntAnswersOnlyTheKernelIds) {
    BlockDevice d;
    int out = 0;
    // Ids 11, 15 to 20, 29 and 30 succeed without a driver. 21 and 40 fail, and the record holds
    // 5/505 from the last call.
    for (int id : {11, 15, 16, 17, 18, 19, 20, 29, 30}) EXPECT_TRUE(d.GetParameterInt(id, &out, 0)) << id;
    EXPECT_FALSE(d.GetParameterInt(21, &out, 0));
    EXPECT_FALSE(d.GetParameterInt(40, &out, 0));
    expectError(d, 5, 505, 0);
}

TEST(KernelDevice, ShortI2CTransfersRefuseMoreThanEightBytesAndImagesAnythingBut256) {
    struct Case {
        bool write;
        int mode;
        int count;
    };
    // Every one of these write or read mode and count pairs must be refused with 5/505.
    const Case cases[] = {{true, 17, 9}, {true, 16, 255}, {true, 34, 9}, {true, 64, 9}, {false, 33, 9},
                          {false, 34, 9}, {false, 32, -1}, {false, 128, 255}, {true, 129, 255}, {false, 128, 257},
                          {true, 129, 0}};
    for (const Case& c : cases) {
        BlockDevice d;
        ASSERT_TRUE(d.AllocateTransferBuffer());
        // The block is copied bytewise before the call, so memcmp can show that no byte of it
        // changed.
        QuorrelDriverBlock before;
        std::memcpy(&before, &d.block, sizeof before);
        // 300 bytes of 0xAB leave room for the largest count tried, 257.
        std::vector<uint8_t> data(300, 0xAB);
        const bool ok = c.write ? d.I2C_Write(0xA0, c.mode, 0, c.count, data.data())
                                : d.I2C_Read(0xA0, c.mode, 0, c.count, data.data());
        EXPECT_FALSE(ok) << c.mode << " " << c.count;
        expectError(d, 5, 505, 0);
        // Nothing of the block changed, the fields after i2cData included.
        EXPECT_EQ(std::memcmp(&before, &d.block, sizeof before), 0) << c.mode << " " << c.count;
        // A zero tailLength shows the transfer buffer was not resized for the refused transfer.
        EXPECT_EQ(d.tailLength, 0u);
    }
}

}  // namespace
