// The USB interface classes on emulated USB boards: finding the device by
// its stored id, the sensor work mode around I2C requests, the trigger delay,
// humidity, the fixed clock of the third model and the device-id block.
#include <cstring>
#include <numeric>

#include "interface_ops.h"
#include "usb_fixture.h"

using namespace quorrel;
using sim::board::code::kDeviceIdBlock;
using sim::board::code::kI2cTransfer;
using sim::board::code::kIdentify;
using sim::board::code::kWriteParameters;

namespace {

// Three boards with stored ids 3, 1 and 2, added in that order; opening id 2 has to look past the
// first two before it finds the third.
TEST_F(UsbBoardTest, TheDeviceWithTheStoredIdIsKeptAndTheOthersAreClosed) {
    sim::board::Board* boards[] = {AddUsb(6, "a", 3), AddUsb(6, "b", 1), AddUsb(6, "c", 2)};
    OpenUsb<CUSBDevice> d;
    ASSERT_TRUE(d.Open(2, 6, 0, 0, 0, "")) << ErrorText(d.Error());
    // The match is the last board, so the search identifies every board exactly once before it
    // stops.
    for (sim::board::Board* b : boards) EXPECT_EQ(b->Requests(kIdentify).size(), 1u) << b->Instance();
    // A board sees the close of a handle the search let go when its hang-up arrives.
    EXPECT_TRUE(Eventually([&] { return !boards[0]->IsOpen() && !boards[1]->IsOpen(); }));
    // Only the matching board keeps its handle, and the device takes its path from that board.
    EXPECT_TRUE(boards[2]->IsOpen());
    EXPECT_STREQ(d.devicePath, boards[2]->Path().c_str());
    EXPECT_TRUE(d.IsConnected());
    EXPECT_TRUE(d.CheckConnection(true));
    ASSERT_TRUE(d.Close());
    // The board sees the close only when the hang-up reaches it, so the check polls instead of
    // testing at once.
    EXPECT_TRUE(Eventually([&] { return !boards[2]->IsOpen(); }));

    // No board with id 4: the last system error of the search comes with 3/301.
    OpenUsb<CUSBDevice> none;
    // No stored id matches, so the search ends without a device and reports level 3, code 301.
    EXPECT_FALSE(none.Open(4, 6, 0, 0, 0, ""));
    EXPECT_EQ(none.Error().level, 3);
    EXPECT_EQ(none.Error().code, 301);
    // A failed search still lets go of every handle it opened on the way.
    for (sim::board::Board* b : boards) EXPECT_TRUE(Eventually([&] { return !b->IsOpen(); })) << b->Instance();
}

// The first board's identify fails in the driver, with 140 and 7 as its values.
TEST_F(UsbBoardTest, ADriverErrorOfTheIdentifyEndsTheSearchAndTheCloseStillFreesTheDevice) {
    sim::board::Board* first = AddUsb(6, "a", 3);
    sim::board::Board* second = AddUsb(6, "b", 1);
    first->SetDriverError(kIdentify, 140, 7);
    OpenUsb<CUSBDevice> d;
    EXPECT_FALSE(d.Open(1, 6, 0, 0, 0, ""));
    // ErrorText writes level/code/detail, so the driver's 140 and 7 come back at level 1.
    EXPECT_EQ(ErrorText(d.Error()), "1/140/7");
    // The second board is never asked: a driver error stops the search instead of moving on to the
    // next board.
    EXPECT_TRUE(second->Requests(kIdentify).empty());
    EXPECT_TRUE(first->IsOpen());  // the handle stays with the failed device
    EXPECT_TRUE(d.Close());
    // Close also works after a failed open: it frees the handle the search kept and leaves none
    // valid.
    EXPECT_FALSE(d.HandleValid());
    EXPECT_TRUE(Eventually([&] { return !first->IsOpen(); }));
}

// A type-9 board of model 4 and a type-12 board; no type-6 board exists, so the first class finds
// nothing and reports 301.
TEST_F(UsbBoardTest, EachClassFindsOnlyItsOwnBoards) {
    AddUsb(9, "1", 1, 4);
    AddUsb(12, "1", 2);
    OpenUsb<CUSBDevice> usb;
    EXPECT_FALSE(usb.Open(1, 6, 0, 0, 0, ""));
    EXPECT_EQ(usb.Error().code, 301);
    OpenUsb<CVaskoUSB11> second;
    ASSERT_TRUE(second.Open(1, 9, 0, 0, 0, "")) << ErrorText(second.Error());
    OpenUsb<CVaskoTrelm> third;
    ASSERT_TRUE(third.Open(2, 12, 0, 0, 0, "")) << ErrorText(third.Error());
    EXPECT_TRUE(third.MatchesDeviceGuid(DeviceInterfaceClass(12)));
    EXPECT_FALSE(third.MatchesDeviceGuid(DeviceInterfaceClass(9)));
    // A null class never matches.
    EXPECT_FALSE(third.MatchesDeviceGuid(nullptr));
}

// In sensor work mode 48 the I2C read is wrapped: a parameter write switching to mode 3, the
// transfer in mode 3, then a write that brings back 48.
TEST_F(UsbBoardTest, AnI2CTransferInAModeThatBuffersScansRunsInModeThree) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    OpenUsb<CUSBDevice> d;
    ASSERT_TRUE(d.Open(1, 6, 0, 0, 0, ""));
    ASSERT_TRUE(d.InitializeOperationElectronics(0)) << ErrorText(d.Error());
    // Parameter 21 is the sensor work mode, as the restoring write carrying 48 shows.
    ASSERT_TRUE(d.SetParameterInt(21, 48, 0)) << ErrorText(d.Error());
    // Clearing first means only the requests of this one read are counted.
    board->ClearRequests();
    uint8_t bytes[2] = {};
    ASSERT_TRUE(d.I2C_Read(0xA0, kI2CReadAtOffset, 0, 2, bytes)) << ErrorText(d.Error());
    const auto requests = board->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].code, kWriteParameters);
    EXPECT_EQ(requests[0].fields.sensorWorkMode, 3);
    EXPECT_EQ(requests[1].code, kI2cTransfer);
    EXPECT_EQ(requests[1].fields.sensorWorkMode, 3);
    EXPECT_EQ(requests[2].code, kWriteParameters);
    EXPECT_EQ(requests[2].fields.sensorWorkMode, 48);

    // In the modes that do not buffer, the transfer goes alone.
    ASSERT_TRUE(d.SetParameterInt(21, 3, 0));
    // Mode 3 is already set, so there is nothing to switch around the transfer.
    board->ClearRequests();
    ASSERT_TRUE(d.I2C_Read(0xA0, kI2CReadAtOffset, 0, 2, bytes));
    EXPECT_EQ(board->Requests().size(), 1u);
}

TEST_F(UsbBoardTest, AnImageWrittenInAModeThatBuffersScansArrivesWhole) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    OpenUsb<CUSBDevice> d;
    ASSERT_TRUE(d.Open(1, 6, 0, 0, 0, ""));
    ASSERT_TRUE(d.InitializeOperationElectronics(0));
    ASSERT_TRUE(d.SetParameterInt(21, 48, 0));
    // The parameter write before the transfer must not send the block's last
    // four bytes over the first four of the image.
    uint8_t image[256];
    // The bytes run from 0x40 up to 0xFF and wrap round to 0x3F, so each position holds a distinct
    // value and any shifted or overwritten byte shows.
    std::iota(std::begin(image), std::end(image), uint8_t{0x40});
    ASSERT_TRUE(d.I2C_Write(sim::board::kFrontEndAddress, kI2CWriteImage, 0, 256, image)) << ErrorText(d.Error());
    const auto stored = board->Eeprom(sim::board::kFrontEndAddress);
    ASSERT_TRUE(stored);
    // The whole stored EEPROM must equal the image, the first four bytes included.
    EXPECT_TRUE(std::equal(stored->begin(), stored->end(), image));
}

// Each model has a lowest firmware that takes the delay: 3021 for model 1 and 3103 for model 2;
// one version below is refused.
TEST_F(UsbBoardTest, TheTriggerDelayNeedsTheFirmwareOfItsModel) {
    struct Case {
        int model;
        uint16_t firmware;
        bool written;
    } cases[] = {{1, 3020, false}, {1, 3021, true}, {2, 3102, false}, {2, 3103, true}};
    uint8_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " firmware " << c.firmware);
        // Every case adds a fresh board under a new instance name and id, so the open finds
        // exactly that board.
        sim::board::Board* board = AddUsb(6, std::to_string(id), id, c.model, c.firmware);
        OpenUsb<CUSBDevice> d;
        ASSERT_TRUE(d.Open(id, 6, 0, 0, 0, "")) << ErrorText(d.Error());
        ++id;
        EXPECT_EQ(d.ParaSetTriggerDelay(1234), c.written);
        if (c.written) {
            ASSERT_TRUE(board->Parameters());
            EXPECT_EQ(board->Parameters()->triggerDelay, 1234);
            // 0x10000, one above 0xFFFF, is refused with 5/505/0 even where the delay is
            // supported.
            EXPECT_FALSE(d.ParaSetTriggerDelay(0x10000));
            EXPECT_EQ(ErrorText(d.Error()), "5/505/0");
        } else {
            EXPECT_EQ(ErrorText(d.Error()), "5/506/819");
            // A refused delay never reaches the board: no parameter block was written.
            EXPECT_FALSE(board->Parameters());
        }
    }
}

// Both boards are type 9: model 3 refuses the sensor read with 5/506/819, and model 4 answers with
// the emulated 25 degrees and 45 percent.
TEST_F(UsbBoardTest, TheSecondModelReadsItsHumiditySensorFromModelFour) {
    AddUsb(9, "3", 3, 3);
    AddUsb(9, "4", 4, 4);
    OpenUsb<CVaskoUSB11> model3, model4;
    ASSERT_TRUE(model3.Open(3, 9, 0, 0, 0, ""));
    ASSERT_TRUE(model4.Open(4, 9, 0, 0, 0, ""));
    float temperature = 0, humidity = 0;
    EXPECT_FALSE(model3.I2C_SHT21_GetTH(&temperature, &humidity, 0));
    EXPECT_EQ(ErrorText(model3.Error()), "5/506/819");
    ASSERT_TRUE(model4.I2C_SHT21_GetTH(&temperature, &humidity, 0)) << ErrorText(model4.Error());
    EXPECT_FLOAT_EQ(temperature, 25.0f);
    EXPECT_FLOAT_EQ(humidity, 45.0f);
    // A device that was never opened gives the same refusal without asking any board.
    OpenUsb<CUSBDevice> first;
    EXPECT_FALSE(first.I2C_SHT21_GetTH(&temperature, &humidity, 0));
    EXPECT_EQ(ErrorText(first.Error()), "5/506/819");
}

TEST_F(UsbBoardTest, TheThirdModelRunsItsFixedClockAndRefusesTheLongTimes) {
    sim::board::Board* board = AddUsb(12, "1", 1);
    OpenUsb<CVaskoTrelm> d;
    ASSERT_TRUE(d.Open(1, 12, 0, 0, 0, ""));
    ASSERT_TRUE(d.InitializeOperationElectronics(0)) << ErrorText(d.Error());
    // The divider, the 8 MHz counter clock and the extra minimum time are fixed here, and the
    // divider also reaches the board.
    EXPECT_EQ(d.block.clockDivider, 200);
    EXPECT_EQ(d.counterDivider, 200);
    EXPECT_EQ(d.counterClock, 8000000);
    EXPECT_EQ(d.extraMinimumTime, 100);
    EXPECT_EQ(board->Parameters()->clockDivider, 200);
    // After parameter 12 is set to 100, the next initialisation is refused with 5/505/819.
    ASSERT_TRUE(d.SetParameterInt(12, 100, 0)) << ErrorText(d.Error());
    EXPECT_FALSE(d.InitializeOperationElectronics(0));
    EXPECT_EQ(ErrorText(d.Error()), "5/505/819");
}

TEST_F(UsbBoardTest, TheFirstModelDrivesItsCounterAtEightMegahertz) {
    AddUsb(6, "1", 1);
    OpenUsb<CUSBDevice> d;
    ASSERT_TRUE(d.Open(1, 6, 0, 0, 0, ""));
    ASSERT_TRUE(d.InitializeOperationElectronics(0));
    // With divider 800 on the 8 MHz clock the counter ticks at 10 kHz: 20 ms gives 200 counts, the
    // value the exports test finds in its acquisition.
    EXPECT_EQ(d.block.clockDivider, 800);
    EXPECT_EQ(d.counterClock, 8000000);
    EXPECT_EQ(d.extraMinimumTime, 100);
    // Model 2: the interface image's word at byte 20 and flags bit 6 go to the driver.
    EXPECT_NE(d.block.flags & kFlagSensorModeNot2, 0u);
    uint8_t image[256];
    ASSERT_TRUE(d.GetConfigurationImage(1, false, image));
    uint16_t word = 0;
    // memcpy reads the two bytes at offsets 20 and 21 without an unaligned access.
    std::memcpy(&word, image + 20, sizeof word);
    EXPECT_EQ(d.block.interfaceImageWord, word);
    // Warnings 0 to 7 are supported and 8 is not.
    EXPECT_TRUE(d.IsWarningSupported(7));
    EXPECT_TRUE(d.IsWarningSupported(0));
    EXPECT_FALSE(d.IsWarningSupported(8));
}

TEST_F(UsbBoardTest, TheDeviceIdBlockOfAModelTwoBoardKeepsWhatIsNotWritten) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    OpenUsb<CUSBDevice> d;
    ASSERT_TRUE(d.Open(1, 6, 0, 0, 0, ""));
    // A fresh pattern written without a read before it arrives whole, its first four bytes included.
    uint8_t pattern[256];
    // The pattern starts at 7 and wraps past 0xFF, so every byte differs from its neighbours.
    std::iota(std::begin(pattern), std::end(pattern), uint8_t{7});
    ASSERT_TRUE(d.WriteDeviceIdBlock(pattern, 256, 0)) << ErrorText(d.Error());
    const auto written = board->Requests(kDeviceIdBlock);
    ASSERT_EQ(written.size(), 1u);
    // One request carries the whole block, with I2C mode 130 and a count of 256.
    EXPECT_EQ(written[0].fields.i2cMode, 130);
    EXPECT_EQ(written[0].fields.count16, 256);
    const sim::board::Image stored = board->DeviceIdBlock();
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), pattern));

    // The program's sequence: read the block, change the word at offset 5, write it back.
    uint8_t block[256] = {};
    ASSERT_TRUE(d.ReadDeviceIdBlock(block, 256, 0));
    EXPECT_TRUE(std::equal(std::begin(block), std::end(block), pattern));
    const uint16_t newId = 3;
    // On this little-endian platform the value 3 lands as byte 5 = 3 and byte 6 = 0.
    std::memcpy(block + 5, &newId, sizeof newId);
    ASSERT_TRUE(d.WriteDeviceIdBlock(block, 256, 0));
    const sim::board::Image after = board->DeviceIdBlock();
    // Every byte outside the changed word must still hold the first pattern.
    for (int i = 0; i < 256; ++i) {
        if (i == 5 || i == 6) continue;
        EXPECT_EQ(after[i], pattern[i]) << i;
    }
    EXPECT_EQ(after[5], 3);
    EXPECT_EQ(after[6], 0);

    // Nothing beyond the block's 256 bytes, no missing data.
    EXPECT_FALSE(d.WriteDeviceIdBlock(nullptr, 256, 0));
    EXPECT_EQ(ErrorText(d.Error()), "5/505/0");
    EXPECT_FALSE(d.WriteDeviceIdBlock(block, 16, 250));
    EXPECT_EQ(ErrorText(d.Error()), "5/505/0");
    EXPECT_FALSE(d.ReadDeviceIdBlock(block, 257, 0));
    EXPECT_EQ(ErrorText(d.Error()), "5/505/0");
    EXPECT_FALSE(d.ReadDeviceIdBlock(block, -1, 0));
    EXPECT_FALSE(d.ReadDeviceIdBlock(nullptr, 256, 0));
    // Still three block requests, the two writes and one read: no refused call reached the board.
    EXPECT_EQ(board->Requests(kDeviceIdBlock).size(), 3u);
    // A part of the block.
    ASSERT_TRUE(d.WriteDeviceIdBlock(pattern, 16, 240));
    EXPECT_EQ(board->DeviceIdBlock()[240], pattern[0]);
}

// A model-1 board refuses both directions with 5/506/819, the same refusal as for the other
// features it lacks.
TEST_F(UsbBoardTest, AModelOneBoardHasNoDeviceIdBlock) {
    AddUsb(6, "1", 1, 1);
    OpenUsb<CUSBDevice> d;
    ASSERT_TRUE(d.Open(1, 6, 0, 0, 0, ""));
    uint8_t block[256] = {};
    EXPECT_FALSE(d.ReadDeviceIdBlock(block, 256, 0));
    EXPECT_EQ(ErrorText(d.Error()), "5/506/819");
    EXPECT_FALSE(d.WriteDeviceIdBlock(block, 256, 0));
    EXPECT_EQ(ErrorText(d.Error()), "5/506/819");
}

// A model-2 board gets one probe request per address, whether or not a chip answers; a model-1
// board gets a two-byte I2C read in mode 32 instead.
TEST_F(UsbBoardTest, AProbeIsARequestOfItsOwnOnModelTwoAndATwoByteReadBefore) {
    sim::board::Board* newer = AddUsb(6, "1", 1, 2);
    sim::board::Board* older = AddUsb(6, "2", 2, 1);
    OpenUsb<CUSBDevice> a, b;
    ASSERT_TRUE(a.Open(1, 6, 0, 0, 0, ""));
    ASSERT_TRUE(b.Open(2, 6, 0, 0, 0, ""));
    newer->ClearRequests();
    older->ClearRequests();
    EXPECT_TRUE(a.I2C_Probe(0xA0));
    EXPECT_FALSE(a.I2C_Probe(0xB6));
    // A probe leaves the block's I2C address at 0.
    EXPECT_EQ(a.block.i2cAddress, 0);
    EXPECT_EQ(newer->Requests(sim::board::code::kI2cProbe).size(), 2u);
    EXPECT_TRUE(b.I2C_Probe(0xA0));
    const auto reads = older->Requests(kI2cTransfer);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].fields.i2cMode, 32);
    EXPECT_EQ(reads[0].fields.i2cCount, 2);
}

TEST_F(UsbBoardTest, APathIsTakenWholeOrNotAtAll) {
    OpenUsb<CUSBDevice> d;
    // A null path and a 256-character path are both refused before anything is opened.
    EXPECT_FALSE(d.OpenDevicePath(nullptr));
    const std::string tooLong(256, 'x');
    EXPECT_FALSE(d.OpenDevicePath(tooLong.c_str()));
    sim::board::Board* board = AddUsb(6, "1", 7);
    ASSERT_TRUE(d.OpenDevicePath(board->Path().c_str()));
    // Opening by path takes the interface id from the board, 7 here.
    EXPECT_EQ(d.interfaceId, 7);
    EXPECT_STREQ(d.devicePath, board->Path().c_str());
}

}  // namespace
