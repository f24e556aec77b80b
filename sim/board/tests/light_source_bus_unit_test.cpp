// The light-source modules on the board's bus, request by request: the lamp
// module's port and its settling outputs, the sensor behind it, and the laser
// module's registers.
#include <gtest/gtest.h>

#include <cstring>

#include "block_bytes.h"
#include "board_model.h"

namespace sim::board {
namespace {

using namespace layout;
using testing::BlockBytes;

class LightSourceBusTest : public ::testing::Test {
protected:
    // A default type 6 board with device number "1", whose bus the tests drive through Handle
    // alone.
    LightSourceBusTest() : model(DefaultBoard(6, "1")) {}

    // One transfer; the driver error, the data bytes into `out`.
    uint16_t Transfer(uint8_t address, uint8_t mode, uint8_t offset, std::vector<uint8_t> data, uint8_t count,
                      std::vector<uint8_t>* out = nullptr) {
        BlockBytes block;
        // Builds one I2C block from the address, mode, offset and count, with the data bytes
        // placed at kI2cData.
        block.I2c(address, mode, offset, count).Bytes(kI2cData, data);
        const Answer a = model.Handle(code::kI2cTransfer, block);
        // Copies exactly `count` answer bytes starting at kI2cData, so `count` must not run past
        // the answer block.
        if (out) out->assign(a.output.begin() + kI2cData, a.output.begin() + kI2cData + count);
        return Get16(a.output.data(), kDriverError);
    }
    std::vector<uint8_t> Port(uint8_t address) {
        std::vector<uint8_t> bytes;
        // Reads both port bytes with mode 32 at offset 0 and expects no driver error.
        EXPECT_EQ(Transfer(address, 32, 0, {}, 2, &bytes), 0);
        return bytes;
    }
    bool Probe(uint8_t address) {
        BlockBytes block;
        block.U8(kI2cAddress, address);
        // A device that acknowledges sets the data byte to 1.
        return model.Handle(code::kI2cProbe, block).output[kI2cData] == 1;
    }
    // Lamps are indexed by position and answer at 0x40 plus twice the position: 0 at 0x40, 2 at
    // 0x44, 3 at 0x46.
    LampModule& Lamp(int position) { return model.config.lightSources.lamps[position]; }
    // Lasers answer at 0x60 plus twice the position, so position 5 is at 0x6A.
    LaserModule& Laser(int position) { return model.config.lightSources.lasers[position]; }

    BoardModel model;
};

TEST_F(LightSourceBusTest, TheLampPortTellsTheModuleAndItsOutputsFollowAfterTheGivenReads) {
    LampModule& lamp = Lamp(2);
    lamp.type = 2;
    lamp.variant = 1;
    lamp.powerClass = 3;
    lamp.settleReads = 2;
    EXPECT_TRUE(Probe(0x44));
    EXPECT_FALSE(Probe(0x42));
    // In the expected first byte, the type sits in the low bits, the variant from bit 3, the power
    // class from bit 5, and the top bit is set.
    EXPECT_EQ(Port(0x44), (std::vector<uint8_t>{0x02 | 1 << 3 | 3 << 5 | 0x80, 0xE0 | 0x10 | 0x02 | 0x01}));
    // Lamp 1 on and the shutter closed: the inputs follow at the second read.
    ASSERT_EQ(Transfer(0x44, 16, 0, {0xFF, 0x9F}, 2), 0);
    // With settleReads 2, the first read after the write still shows the 0x10 and 0x02 bits, and
    // the second shows the settled value.
    EXPECT_EQ(Port(0x44)[1], 0x80 | 0x10 | 0x02 | 0x01);
    EXPECT_EQ(Port(0x44)[1], 0x80 | 0x01);
    EXPECT_TRUE(lamp.lampOn[0]);
    EXPECT_FALSE(lamp.shutterOpen);
    // A write that leaves the outputs as they are starts no new settling.
    lamp.settleReads = -1;
    ASSERT_EQ(Transfer(0x44, 16, 0, {0xFF, 0x9F}, 2), 0);
    // Because the write at 464 changed nothing, no settling begins and the settled value stays.
    EXPECT_EQ(Port(0x44)[1], 0x80 | 0x01);
    // Never: the inputs stay where they were.
    ASSERT_EQ(Transfer(0x44, 16, 0, {0xFF, 0xFF}, 2), 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Port(0x44)[1], 0xE0 | 0x01);
    // Every mode-16 write is recorded, including the one that changed nothing: three in all.
    EXPECT_EQ(lamp.portWrites.size(), 3u);
    // A port has no registers, and no module takes the long transfers.
    EXPECT_EQ(Transfer(0x44, 33, 0, {}, 2), kDriverErrorNoAcknowledge);
    EXPECT_EQ(Transfer(0x44, 34, 0, {}, 2), kDriverErrorNoAcknowledge);

    lamp.fault = true;
    lamp.blinking = true;
    const uint8_t first = Port(0x44)[1];
    const uint8_t second = Port(0x44)[1];
    // The fault shows as bit 0x08, and blinking flips bit 0 from one read to the next.
    EXPECT_TRUE(first & 0x08);
    EXPECT_NE(first & 0x01, second & 0x01) << "a blinking status";
}

TEST_F(LightSourceBusTest, FlashLampsReadTheirRateAndRecordTheCountWrites) {
    LampModule& flash = Lamp(0);
    flash.type = 1;
    flash.remote = true;
    flash.flashRateCode = 251;
    // A remote flash lamp of type 1 shows 0x80 | 0x40 | 0x01 in the first byte, and rate code 251
    // reads back as 4.
    EXPECT_EQ(Port(0x40), (std::vector<uint8_t>{0x80 | 0x40 | 0x01, 4}));
    // With 0xDF in the first byte, the second byte carries 256 minus the count, so 251 records a
    // count of 5; the 0xFF write between records nothing.
    ASSERT_EQ(Transfer(0x40, 16, 0, {0xDF, 256 - 5}, 2), 0);
    ASSERT_EQ(Transfer(0x40, 16, 0, {0xFF, 0xFF}, 2), 0);
    ASSERT_EQ(Transfer(0x40, 16, 0, {0xDF, 256 - 254}, 2), 0);
    EXPECT_EQ(flash.flashCounts, (std::vector<int>{5, 254}));
}

TEST_F(LightSourceBusTest, TheSensorAnswersOnlyWhileItsModuleRoutesTheBus) {
    Lamp(0).sensor = {-7, 0, 60, 70};
    Lamp(3).sensor = {30, 0, 75, 80};
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(Probe(0x9A));
    EXPECT_EQ(Transfer(0x9A, 33, 0, {}, 2), kDriverErrorNoAcknowledge);
    // Writing 0x7F to the port of lamp 3 at 0x46 lets its sensor answer at 0x9A; the 0xFF write at
    // 512 takes it away again.
    ASSERT_EQ(Transfer(0x46, 16, 0, {0x7F, 0xFF}, 2), 0);
    EXPECT_TRUE(Probe(0x9A));
    ASSERT_EQ(Transfer(0x9A, 33, 0, {}, 2, &bytes), 0);
    // Register 0 gives lamp 3's first sensor value, 30, as a low byte and a zero high byte.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{30, 0}));
    ASSERT_EQ(Transfer(0x9A, 17, 3, {85, 0}, 2), 0);
    ASSERT_EQ(Transfer(0x9A, 33, 3, {}, 2, &bytes), 0);
    EXPECT_EQ(bytes[0], 85);
    EXPECT_EQ(Transfer(0x9A, 33, 1, {}, 2), kDriverErrorNoAcknowledge) << "register 1 is not answered";
    EXPECT_EQ(Transfer(0x9A, 17, 0, {1, 0}, 2), kDriverErrorNoAcknowledge) << "the temperature is read only";
    // Only the accepted write to register 3 is recorded, and only on the lamp that routed the bus.
    EXPECT_EQ(Lamp(3).sensorWrites, (std::vector<std::pair<int, int>>{{3, 85}}));
    EXPECT_TRUE(Lamp(0).sensorWrites.empty());
    // Back to the port: the sensor is gone again.
    ASSERT_EQ(Transfer(0x46, 16, 0, {0xFF, 0xFF}, 2), 0);
    EXPECT_EQ(Transfer(0x9A, 33, 0, {}, 2), kDriverErrorNoAcknowledge);
    ASSERT_EQ(Transfer(0x40, 16, 0, {0x7F, 0xFF}, 2), 0);
    ASSERT_EQ(Transfer(0x9A, 33, 0, {}, 2, &bytes), 0);
    // Lamp 0's first value, -7, comes back as a signed byte.
    EXPECT_EQ(static_cast<int8_t>(bytes[0]), -7);
}

TEST_F(LightSourceBusTest, TheLaserAnswersItsRegistersAfterItsFirstTransfersAndKeepsItsWrites) {
    LaserModule& laser = Laser(5);
    // The first two transfers go unacknowledged, while a probe neither fails nor counts as a
    // transfer.
    laser.unanswered = 2;
    laser.flags = LaserModule::kSecurityLock | 0x0800;
    EXPECT_TRUE(Probe(0x6A)) << "a probe is no transfer";
    std::vector<uint8_t> bytes;
    EXPECT_EQ(Transfer(0x6A, 33, 0, {}, 2), kDriverErrorNoAcknowledge);
    EXPECT_EQ(Transfer(0x6A, 33, 0, {}, 2), kDriverErrorNoAcknowledge);
    ASSERT_EQ(Transfer(0x6A, 33, 0, {}, 2, &bytes), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 0x10}));
    ASSERT_EQ(Transfer(0x6A, 33, 1, {}, 8, &bytes), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{105, 0, 0x64, 0x2A, 7, 0, 0, 0}));
    ASSERT_EQ(Transfer(0x6A, 33, 8, {}, 2, &bytes), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x0C}));
    ASSERT_EQ(Transfer(0x6A, 32, 0, {}, 2, &bytes), 0) << "a plain read goes on from the register last named";
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x0C}));
    // The count includes the two refused transfers: 525, 526, 527, 529, 531 and 533.
    EXPECT_EQ(laser.transfers, 6);

    // The lock keeps the output off; switching off and storing the state go through.
    ASSERT_EQ(Transfer(0x6A, 17, 17, {1, 0}, 2), 0);
    // The security lock flag keeps the output off even though the write to register 17 is
    // accepted.
    EXPECT_FALSE(laser.outputOn);
    laser.flags = 0;
    ASSERT_EQ(Transfer(0x6A, 17, 17, {1, 0}, 2), 0);
    ASSERT_EQ(Transfer(0x6A, 33, 16, {}, 2, &bytes), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0}));
    // The top bit of the second byte written to register 17 stores the state.
    ASSERT_EQ(Transfer(0x6A, 17, 17, {1, 0x80}, 2), 0);
    EXPECT_EQ(laser.storedState, true);
    // Register 32 takes a little-endian 32-bit value: 0x21 + 0x1C × 256 = 33 + 7168 = 7201.
    ASSERT_EQ(Transfer(0x6A, 17, 32, {0x21, 0x1C, 0, 0}, 4), 0);
    EXPECT_EQ(laser.seconds257, 7201u);
    // Register 240 takes 6 bytes, a 16-bit value and then a 32-bit time: 9, and 0x1C20 = 7200.
    ASSERT_EQ(Transfer(0x6A, 17, 240, {9, 0, 0x20, 0x1C, 0, 0}, 6), 0);
    EXPECT_EQ(laser.value256, 9);
    EXPECT_EQ(laser.seconds258, 7200u);
    float nm = 532.0f;
    std::vector<uint8_t> bits(4);
    std::memcpy(bits.data(), &nm, 4);
    // Register 241 takes the 4 bytes of a float.
    ASSERT_EQ(Transfer(0x6A, 17, 241, bits, 4), 0);
    EXPECT_EQ(laser.wavelength, 532.0f);
    // The six accepted writes are kept, including the one at 538 that the lock stopped from
    // switching the output on.
    EXPECT_EQ(laser.writes.size(), 6u);
    EXPECT_EQ(Transfer(0x6A, 17, 241, {1, 2}, 2), kDriverErrorNoAcknowledge) << "a short write";
    EXPECT_EQ(Transfer(0x6A, 17, 3, {1, 2}, 2), kDriverErrorNoAcknowledge) << "no such register";
    // A 9-byte read fails as a bad block, where the 8-byte read at 529 goes through; refused
    // writes leave `writes` unchanged.
    EXPECT_EQ(Transfer(0x6A, 33, 9, {}, 9), kDriverErrorBadStruct);
    EXPECT_EQ(laser.writes.size(), 6u);
}

}  // namespace
}  // namespace sim::board
