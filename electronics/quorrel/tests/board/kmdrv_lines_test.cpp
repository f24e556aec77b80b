// Digital lines, I2C transfers and temperature sensors as the board sees them.
#include <cstring>
#include <functional>

#include "kernel_fixture.h"

using namespace quorrel;
using sim::board::code::kGetInputs;
using sim::board::code::kI2cTransfer;
using sim::board::code::kReadTemperatures;
using sim::board::code::kSetLatchMode;
using sim::board::code::kSetOutputs;
using sim::board::code::kWriteParameters;

namespace {

// Byte offset of muxValue inside QuorrelDriverBlock. The oversized-transfer test copies the block
// from here up to kDriverBlockSize and requires those bytes unchanged after each refused call.
constexpr size_t kAfterI2CData = offsetof(QuorrelDriverBlock, muxValue);

// The sent requests show the output word layout: the levels sit in bits 16 and up, the select mask
// in the low bits, and output n has bit value 1 << (n - 1). The emulated board's inputs read back
// the levels last driven, so the input reads below see the outputs set here.
TEST_F(KernelBoardTest, DigitalOutputsInputsAndTheLatchWordAsTheBoardSeesThem) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);

    ASSERT_TRUE(d.IOSetDigOutputs(5, 7));
    ASSERT_EQ(board->Requests(kSetOutputs).size(), 1u);
    // Levels 5 and mask 7 give 5 << 16 | 7 = 0x50007.
    EXPECT_EQ(board->Requests(kSetOutputs)[0].fields.outputWord, 0x50007u);
    EXPECT_EQ(board->Outputs(), 5);
    // The select bits go, the levels stay.
    EXPECT_EQ(d.block.outputWord, 0x50000u);

    // Output 2 is bit value 2. The kept levels 5 with that bit set give 7, and the select is 2
    // alone, so the word is 0x70002.
    ASSERT_TRUE(d.IOSetDigOutput(2, true));
    EXPECT_EQ(board->Requests(kSetOutputs)[1].fields.outputWord, 0x70002u);
    EXPECT_EQ(board->Outputs(), 7);
    // Clearing bit value 1 from 7 leaves 6, and select 1 gives 0x60001.
    ASSERT_TRUE(d.IOSetDigOutput(1, false));
    EXPECT_EQ(board->Requests(kSetOutputs)[2].fields.outputWord, 0x60001u);
    EXPECT_EQ(board->Outputs(), 6);

    // The -1 here and the 9 below are sentinels, so a read that writes nothing cannot pass.
    int inputs = -1;
    ASSERT_TRUE(d.IOGetDigInputs(&inputs, 0));
    EXPECT_EQ(inputs, 6);
    // Reading all inputs selects the three-bit mask 7.
    EXPECT_EQ(board->Requests(kGetInputs).back().fields.inputSelect, 7);
    uint8_t one = 9;
    ASSERT_TRUE(d.IOGetDigInput(1, &one));
    EXPECT_EQ(one, 0);
    EXPECT_EQ(board->Requests(kGetInputs).back().fields.inputSelect, 1);
    // Input 3 selects bit value 4. The levels 6 have that bit set, so it reads 1, while input 1
    // (bit value 1) read 0.
    ASSERT_TRUE(d.IOGetDigInput(3, &one));
    EXPECT_EQ(one, 1);
    EXPECT_EQ(board->Requests(kGetInputs).back().fields.inputSelect, 4);
    // After a successful read the select field in the block is back to 0.
    EXPECT_EQ(d.block.inputSelect, 0);

    // Levels above 7 go nowhere.
    const size_t sent = board->Requests().size();
    // Level 8 needs a fourth bit outside mask 7. The call fails before anything is sent, as the
    // unchanged request count shows.
    EXPECT_FALSE(d.IOSetDigOutputs(8, 7));
    EXPECT_EQ(ErrorText(d.Error()), "5/505/827");
    EXPECT_EQ(board->Requests().size(), sent);

    // The sent latch word carries the mode in its high byte and 7 in its low byte, so mode 5 gives
    // 0x507. The word is kept in savedLatchWord, and the block's inputSelect is cleared again.
    ASSERT_TRUE(d.ParaSetInputLatchMode(5, 0));
    EXPECT_EQ(board->Requests(kSetLatchMode).back().fields.inputSelect, 0x507);
    EXPECT_EQ(board->Latch(), 5);
    EXPECT_EQ(d.savedLatchWord, 0x507u);
    EXPECT_EQ(d.block.inputSelect, 0);
    ASSERT_TRUE(d.ParaSetInputLatchMode(2, 0));
    EXPECT_EQ(board->Latch(), 2);
    // Setting the kept word by hand shows that the restore call below sends whatever is kept, not
    // its mode argument 0.
    d.savedLatchWord = 0x507;
    // The restore after a reconnection sends the kept word again.
    ASSERT_TRUE(d.ParaSetInputLatchMode(0, 1));
    EXPECT_EQ(board->Requests(kSetLatchMode).back().fields.inputSelect, 0x507);
    EXPECT_EQ(board->Latch(), 5);

    // The source goes out in a parameter write, and the getter returns the value that was set.
    ASSERT_TRUE(d.ParaSetInputSource(2));
    EXPECT_EQ(board->Requests(kWriteParameters).back().fields.inputSource, 2);
    int source = 0;
    ASSERT_TRUE(d.ParaGetInputSource(&source));
    EXPECT_EQ(source, 2);
}

// One row of the feature table: the operation to run, the feature-check records it must leave in
// featureChecks in order (empty when it asks none), and the request code it sends when allowed.
struct FeatureCase {
    const char* name;
    std::function<bool(TestKernelDevice&)> call;
    std::vector<TestKernelDevice::Feature> checks;
    uint32_t code;  // the request the operation sends when the check passes
};

TEST_F(KernelBoardTest, EachLineOperationAsksItsFeatureCheckAndARefusalSendsNothing) {
    int out = 0;
    uint8_t level = 0;
    QuorrelI2CTemperatures temperatures{};
    // The record size must be 56; the temperature test below shows 57 being refused.
    temperatures.size = 56;
    // IOSetDigOutputs asks a check only when bit value 4 (output 3) is among the levels: levels 3
    // ask nothing, while levels 4 ask {2, 3}. IOSetDigOutput asks {2, n} for output n, and reading
    // all inputs asks nothing.
    const FeatureCase cases[] = {
        {"outputs without output 3", [](TestKernelDevice& d) { return d.IOSetDigOutputs(3, 7); }, {}, kSetOutputs},
        {"outputs with output 3", [](TestKernelDevice& d) { return d.IOSetDigOutputs(4, 4); }, {{2, 3}}, kSetOutputs},
        {"one output", [](TestKernelDevice& d) { return d.IOSetDigOutput(1, true); }, {{2, 1}}, kSetOutputs},
        {"one input", [&](TestKernelDevice& d) { return d.IOGetDigInput(2, &level); }, {{0, 2}}, kGetInputs},
        {"all inputs", [&](TestKernelDevice& d) { return d.IOGetDigInputs(&out, 0); }, {}, kGetInputs},
        {"latch mode", [](TestKernelDevice& d) { return d.ParaSetInputLatchMode(6, 0); }, {{1, 6}}, kSetLatchMode},
        {"input source", [](TestKernelDevice& d) { return d.ParaSetInputSource(3); }, {{3, 3}}, kWriteParameters},
        {"temperatures", [&](TestKernelDevice& d) { return d.I2C_GetTemperature(&temperatures, -1, 0); }, {{4, -1}},
         kReadTemperatures},
    };
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    for (const FeatureCase& c : cases) {
        // Each case runs twice, once with the check accepting and once with it refusing.
        for (const bool accepted : {true, false}) {
            // Clearing the check records and the board's request log makes each run's counts its
            // own.
            d.featureChecks.clear();
            d.featureAccepted = accepted;
            board->ClearRequests();
            const bool ok = c.call(d);
            EXPECT_EQ(d.featureChecks, c.checks) << c.name;
            const bool checked = !c.checks.empty();
            // An operation that asks no check succeeds either way. One that asks fails exactly
            // when refused, and then sends no request.
            EXPECT_EQ(ok, accepted || !checked) << c.name;
            EXPECT_EQ(board->Requests(c.code).size(), accepted || !checked ? 1u : 0u) << c.name;
            if (!ok) {
                // Every refusal is expected to give the same error text, whichever operation
                // asked.
                EXPECT_EQ(ErrorText(d.Error()), "5/506/819") << c.name;
            }
        }
    }
}

// The shutter state follows output 2 only when output 2 is in the select mask: a high level sets
// shutterOpen to 0, and a low level sets it to 1.
TEST_F(KernelBoardTest, TheShutterStateFollowsASwitchOfTheShuttersOutput) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Opened(kSynchronous, &board);
    // Dropping the open's requests leaves the initialisation's set-outputs request at index 0.
    board->ClearRequests();
    ASSERT_TRUE(d.InitializeOperationElectronics(0));
    // At rest the shutter is open: output 2 driven low (polarity 0).
    ASSERT_EQ(board->Requests(kSetOutputs).size(), 1u);
    // 0x2 is level 0 with select 2, meaning output 2 driven low.
    EXPECT_EQ(board->Requests(kSetOutputs)[0].fields.outputWord, 0x2u);
    EXPECT_EQ(d.shutterOpen, 1);

    struct Step {
        std::function<bool(TestKernelDevice&)> call;
        uint8_t open;
    };
    // Trace of the steps: levels 2 with mask 2 close the shutter, and levels 0 with mask 3 open
    // it. Mask 1 leaves it open even though bit value 2 is set in the levels. IOSetDigOutput on
    // output 1 leaves the state as it was.
    const Step steps[] = {
        {[](TestKernelDevice& d) { return d.IOSetDigOutputs(2, 2); }, 0},
        {[](TestKernelDevice& d) { return d.IOSetDigOutputs(0, 3); }, 1},
        {[](TestKernelDevice& d) { return d.IOSetDigOutputs(2, 1); }, 1},  // output 2 not in the mask
        {[](TestKernelDevice& d) { return d.IOSetDigOutput(2, true); }, 0},
        {[](TestKernelDevice& d) { return d.IOSetDigOutput(1, false); }, 0},
        {[](TestKernelDevice& d) { return d.IOSetDigOutput(2, false); }, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        ASSERT_TRUE(steps[i].call(d)) << i;
        EXPECT_EQ(d.shutterOpen, steps[i].open) << i;
    }
    // A refused switch leaves the state as it was.
    board->SetDriverError(kSetOutputs, 140, 0);
    EXPECT_FALSE(d.IOSetDigOutput(2, true));
    EXPECT_EQ(d.shutterOpen, 1);
}

// A failed all-inputs read leaves the select 7 in the block. A failed single-input read is
// expected to leave the 0 the test puts in the field.
TEST_F(KernelBoardTest, AFailedInputsRequestLeavesTheSelectionStanding) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    // The board's error comes back at level 1 with the given code and detail, as "1/140/3".
    board->SetDriverError(kGetInputs, 140, 3);
    int inputs = 0;
    EXPECT_FALSE(d.IOGetDigInputs(&inputs, 0));
    EXPECT_EQ(ErrorText(d.Error()), "1/140/3");
    EXPECT_EQ(d.block.inputSelect, 7);
    board->SetDriverError(kGetInputs, 140, 3);
    uint8_t one = 0;
    d.block.inputSelect = 0;
    EXPECT_FALSE(d.IOGetDigInput(2, &one));
    EXPECT_EQ(d.block.inputSelect, 0);
}

// A whole 256-byte image travels in the request's 256-byte tail, behind the fixed 33600 bytes.
TEST_F(KernelBoardTest, AnImageWriteArrivesWholeAtTheBoard) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    uint8_t image[256];
    // Since 7 is odd, i * 7 + 3 gives 256 distinct bytes, so any shifted, dropped or swapped byte
    // shows.
    for (int i = 0; i < 256; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_TRUE(d.I2C_Write(0xA0, kI2CWriteImage, 0, 256, image)) << ErrorText(d.Error());
    const auto stored = board->Eeprom(0xA0);
    ASSERT_TRUE(stored.has_value());
    // The first four bytes of the tail are the block's last four, and byte 255 the tail's last.
    for (int i = 0; i < 256; ++i) ASSERT_EQ((*stored)[i], image[i]) << i;
    const auto request = board->Requests(kI2cTransfer).back();
    EXPECT_EQ(request.fields.i2cMode, kI2CWriteImage);
    // For the 256-byte image, the count field carries 255.
    EXPECT_EQ(request.fields.i2cCount, 255);
    EXPECT_EQ(request.length, 33600u + 256u);

    uint8_t back[256] = {};
    // Reading the image back through the same path gives the bytes that were written.
    ASSERT_TRUE(d.I2C_Read(0xA0, kI2CReadImage, 0, 256, back));
    EXPECT_EQ(std::memcmp(back, image, 256), 0);
}

// Each case is refused with "5/505/0" before any request goes out. Nine bytes are too many for the
// at-offset modes, which carry three bytes in a later test, and a 255-byte image transfer is
// refused where 256 bytes passed.
TEST_F(KernelBoardTest, OversizedI2CTransfersAreRefusedBeforeAnythingIsSent) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    uint8_t data[300] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        bool write;
        int mode;
        int count;
    };
    for (const Case c : {Case{true, kI2CWriteAtOffset, 9}, Case{false, kI2CReadAtOffset, 9},
                         Case{false, kI2CReadImage, 255}, Case{true, kI2CWriteImage, 255}}) {
        // Copy of the block from muxValue to its end, compared after the call.
        uint8_t before[kDriverBlockSize - kAfterI2CData];
        std::memcpy(before, reinterpret_cast<const uint8_t*>(&d.block) + kAfterI2CData, sizeof before);
        const bool ok = c.write ? d.I2C_Write(0xA0, c.mode, 0, c.count, data)
                                : d.I2C_Read(0xA0, c.mode, 0, c.count, data);
        EXPECT_FALSE(ok);
        EXPECT_EQ(ErrorText(d.Error()), "5/505/0") << c.mode << " " << c.count;
        EXPECT_EQ(std::memcmp(before, reinterpret_cast<const uint8_t*>(&d.block) + kAfterI2CData, sizeof before), 0);
    }
    // None of the four cases sent a request.
    EXPECT_TRUE(board->Requests().empty());
}

// In the 16-bit-offset mode, the one-byte offset and count fields are sent as 0xFF, and the real
// values go in offset16 and count16.
TEST_F(KernelBoardTest, ShortI2CTransfersCarryTheirFieldsAndClearThemAfterwards) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    uint8_t out[8] = {};
    // The return value is not checked here; only the sent fields matter.
    d.I2C_Read(0xA0, kI2CReadAtOffset16, 0x0102, 4, out);
    auto request = board->Requests(kI2cTransfer).back();
    EXPECT_EQ(request.fields.i2cAddress, 0xA0);
    EXPECT_EQ(request.fields.i2cMode, kI2CReadAtOffset16);
    EXPECT_EQ(request.fields.i2cOffset, 0xFF);
    EXPECT_EQ(request.fields.i2cCount, 0xFF);
    EXPECT_EQ(request.fields.offset16, 0x0102);
    EXPECT_EQ(request.fields.count16, 4);
    // After the transfer every I2C field in the block is zero again, so the next request does not
    // carry stale values.
    EXPECT_EQ(d.block.i2cAddress | d.block.i2cMode | d.block.i2cOffset | d.block.i2cCount, 0);
    EXPECT_EQ(d.block.offset16 | d.block.count16, 0);

    const uint8_t bytes[3] = {0x11, 0x22, 0x33};
    // A three-byte write at offset 16 uses the one-byte fields, sends offset16 as 0 and carries
    // the bytes in i2cData.
    ASSERT_TRUE(d.I2C_Write(0xA0, kI2CWriteAtOffset, 16, 3, bytes)) << ErrorText(d.Error());
    request = board->Requests(kI2cTransfer).back();
    EXPECT_EQ(request.fields.i2cOffset, 16);
    EXPECT_EQ(request.fields.i2cCount, 3);
    EXPECT_EQ(request.fields.offset16, 0);
    EXPECT_EQ(std::memcmp(request.fields.i2cData, bytes, 3), 0);
    ASSERT_TRUE(d.I2C_Read(0xA0, kI2CReadAtOffset, 16, 3, out));
    EXPECT_EQ(std::memcmp(out, bytes, 3), 0);

    // Nobody answers at 0xA6: the board's driver error, and the fields cleared all the same.
    EXPECT_FALSE(d.I2C_Read(0xA6, kI2CRead, 0, 2, out));
    // This is level 1, like the errors the tests set on the board, with the board's own code.
    EXPECT_EQ(ErrorText(d.Error()), "1/165/0");
    EXPECT_EQ(d.block.i2cAddress, 0);
}

// Builds an empty temperature record of size 56, the size the calls below accept.
QuorrelI2CTemperatures record() {
    QuorrelI2CTemperatures r{};
    r.size = 56;
    return r;
}

TEST_F(KernelBoardTest, TemperaturesOfOneSensorAndOfAllOfThem) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    board->SetTemperatureSensors({{0x90, 2512}, {0x92, -350}, {0x94, 10000}});

    QuorrelI2CTemperatures all = record();
    ASSERT_TRUE(d.I2C_GetTemperature(&all, -1, 0)) << ErrorText(d.Error());
    // Index -1 asks for all sensors and sends address 0.
    EXPECT_EQ(board->Requests(kReadTemperatures).back().fields.i2cAddress, 0);
    EXPECT_EQ(all.count, 3);
    const int16_t addresses[] = {0x90, 0x92, 0x94};
    const float degrees[] = {25.12f, -3.5f, 100.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all.sensorAddress[i], addresses[i]);
        EXPECT_FLOAT_EQ(all.temperature[i], degrees[i]);
    }

    // The list is known now: one sensor by its index.
    QuorrelI2CTemperatures one = record();
    // By index 1, the call sends that sensor's address 0x92, counts one result and stores it in
    // slot 1 rather than slot 0.
    ASSERT_TRUE(d.I2C_GetTemperature(&one, 1, 0)) << ErrorText(d.Error());
    EXPECT_EQ(board->Requests(kReadTemperatures).back().fields.i2cAddress, 0x92);
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.sensorAddress[1], 0x92);
    EXPECT_FLOAT_EQ(one.temperature[1], -3.5f);
    EXPECT_EQ(d.block.i2cAddress, 0);

    // The three refusals below send nothing. Index 3 is past the three known sensors, size 57 is
    // not the record size, and a third argument of 1 is rejected.
    const size_t sent = board->Requests().size();
    EXPECT_FALSE(d.I2C_GetTemperature(&one, 3, 0));
    EXPECT_EQ(ErrorText(d.Error()), "5/505/831");
    QuorrelI2CTemperatures wrong = record();
    wrong.size = 57;
    EXPECT_FALSE(d.I2C_GetTemperature(&wrong, -1, 0));
    EXPECT_EQ(ErrorText(d.Error()), "5/505/847");
    EXPECT_FALSE(d.I2C_GetTemperature(&all, -1, 1));
    EXPECT_EQ(ErrorText(d.Error()), "5/505/0");
    EXPECT_EQ(board->Requests().size(), sent);
}

// Ten sensors sit at 0x90, 0x92 and on up, reading 2000 + 100 * i hundredths, which is 20 + i
// degrees.
TEST_F(KernelBoardTest, TenSensorsReportTheFirstEightWithTheirOwnAddressesAndTemperatures) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    std::vector<sim::board::TemperatureSensor> sensors;
    for (int i = 0; i < 10; ++i)
        sensors.push_back({static_cast<uint8_t>(0x90 + 2 * i), static_cast<int16_t>(2000 + 100 * i)});
    board->SetTemperatureSensors(sensors);
    // The image reads of the opening left a 256-byte tail, which holds all ten.
    ASSERT_EQ(d.tailLength, 256u);
    QuorrelI2CTemperatures all = record();
    ASSERT_TRUE(d.I2C_GetTemperature(&all, -1, 0)) << ErrorText(d.Error());
    // Only the first eight fit the record; sensors nine and ten are dropped.
    EXPECT_EQ(all.count, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(all.sensorAddress[i], 0x90 + 2 * i) << i;
        EXPECT_FLOAT_EQ(all.temperature[i], 20.0f + i) << i;
    }
    // Only the eight reported are known.
    QuorrelI2CTemperatures one = record();
    ASSERT_TRUE(d.I2C_GetTemperature(&one, 7, 0));
    EXPECT_FLOAT_EQ(one.temperature[7], 27.0f);
    // Index 8 gets the same error as any index past the known list.
    EXPECT_FALSE(d.I2C_GetTemperature(&one, 8, 0));
    EXPECT_EQ(ErrorText(d.Error()), "5/505/831");
}

}  // namespace
