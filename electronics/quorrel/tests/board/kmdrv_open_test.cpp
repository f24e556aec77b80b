// Opening, initialising and closing kernel-mode driver devices on emulated boards.
#include <cstring>

#include "kernel_fixture.h"

using namespace quorrel;
using sim::board::code::kDeinitialize;
using sim::board::code::kI2cTransfer;
using sim::board::code::kWriteParameters;

namespace {

// Each test runs once per completion path, synchronous and overlapped. The parameter also supplies
// the class code of the board to open.
class OpenOnBothPaths : public KernelBoardTest, public ::testing::WithParamInterface<Completion> {};

// Each instance is named after the parameter's name.
INSTANTIATE_TEST_SUITE_P(Kernel, OpenOnBothPaths, ::testing::Values(kSynchronous, kOverlapped),
                         [](const auto& info) { return std::string(info.param.name); });

// Opening sends three I2C transfers in this order: 0xA2 and 0xA0 in mode 128, then 0xA4 in mode 32
// with a count of 2.
TEST_P(OpenOnBothPaths, OpenReadsTheBoardImagesProbesTheMultiplexerAndBuildsTheConfiguration) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Opened(GetParam(), &board);
    ASSERT_TRUE(d.IsOpen());

    const auto transfers = board->Requests(kI2cTransfer);
    ASSERT_EQ(transfers.size(), 3u);
    struct Expected {
        uint8_t address;
        uint8_t mode;
    };
    const Expected expected[] = {{0xA2, 128}, {0xA0, 128}, {0xA4, 32}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(transfers[i].fields.i2cAddress, expected[i].address) << i;
        EXPECT_EQ(transfers[i].fields.i2cMode, expected[i].mode) << i;
    }
    // An image comes through a 256-byte tail: every request carries it both ways.
    EXPECT_EQ(transfers[0].length, 33600u + 256u);
    EXPECT_EQ(transfers[0].outputLength, 33600u + 256u);
    EXPECT_EQ(transfers[0].fields.tailWords, 128u);
    EXPECT_EQ(transfers[2].fields.i2cCount, 2);

    QuorrelConfiguration c;
    ASSERT_TRUE(d.ReadConfiguration(&c, false, false));
    // The configuration reflects the default board: the interface type is the class code opened,
    // with one channel of 2048 pixels in one row. Slot 1 of the per-channel arrays holds -1 with
    // only one channel.
    EXPECT_EQ(c.interfaceType, GetParam().classCode);
    EXPECT_EQ(c.mark, -100);
    EXPECT_EQ(c.frontEndType, 3);
    EXPECT_EQ(c.multiplexerType, 0);
    EXPECT_EQ(c.channelCount, 1);
    EXPECT_EQ(c.sensorCode[0], 16);
    EXPECT_EQ(c.pixelCount[0], 2048);
    EXPECT_EQ(c.rows[0], 1);
    EXPECT_EQ(c.sensorWord4[0], 1);
    EXPECT_EQ(c.sensorCode[1], -1);

    // The driver's own words came back with the requests.
    const sim::board::BoardConfig identity = sim::board::DefaultBoard(GetParam().classCode, "1");
    uint16_t words[5];
    ASSERT_TRUE(d.GetHardwareInfo(words));
    EXPECT_EQ(words[0], identity.firmwareVersion);
    EXPECT_EQ(words[1], identity.pldVersion);
    EXPECT_EQ(words[2], identity.versionWord3);
    // hardwareWord is split: its low 12 bits become word 3 and its bits from 12 up become word 4,
    // which is also what ParaGetModelNo returns.
    EXPECT_EQ(words[3], identity.hardwareWord & 0x0FFF);
    EXPECT_EQ(words[4], identity.hardwareWord >> 12);
    int value = 0;
    ASSERT_TRUE(d.ParaGetPLDVersion(0, &value));
    EXPECT_EQ(value, identity.pldVersion);
    ASSERT_TRUE(d.ParaGetModelNo(0, &value));
    EXPECT_EQ(value, identity.hardwareWord >> 12);
    // Only index 0 is accepted for the model number.
    EXPECT_FALSE(d.ParaGetModelNo(1, &value));
    EXPECT_EQ(ErrorText(d.Error()), "5/505/0");
}

// A checksum fault in the front-end image fails the open at level 4. Close still returns true on
// the device left unopened.
TEST_P(OpenOnBothPaths, ABadImageChecksumFailsTheOpen) {
    sim::board::Board* board = AddBoard(GetParam().classCode);
    board->SpoilEeprom(sim::board::kFrontEndAddress, sim::board::ImageFault::Checksum);
    TestKernelDevice& d = NewDevice(GetParam());
    EXPECT_FALSE(d.Open(1, GetParam().classCode, 0, 0, 0, ""));
    EXPECT_EQ(ErrorText(d.Error()), "4/303/829");
    EXPECT_TRUE(d.Close());
}

TEST_F(KernelBoardTest, OpeningRefusesAnOpenDeviceAMissingBoardAndABoardAnotherHandleHolds) {
    TestKernelDevice& d = Opened(kSynchronous);
    // A second Open on the same, already open device is refused at level 5.
    EXPECT_FALSE(d.Open(1, 6, 0, 0, 0, ""));
    EXPECT_EQ(ErrorText(d.Error()), "5/503/0");

    TestKernelDevice& second = NewDevice(kSynchronous);
    // A second device on a board another handle holds fails at level 3, code 301, with the Windows
    // error plus 0x1000000 as detail: ERROR_ACCESS_DENIED (5) gives 16777221.
    EXPECT_FALSE(second.Open(1, 6, 0, 0, 0, ""));
    EXPECT_EQ(ErrorText(second.Error()), "3/301/" + std::to_string(0x1000000 + win::ERROR_ACCESS_DENIED));
    EXPECT_TRUE(second.Close());

    TestKernelDevice& none = NewDevice(kOverlapped);
    // No board of class 4 exists, and only the level and code are checked.
    EXPECT_FALSE(none.Open(1, 4, 0, 0, 0, ""));
    EXPECT_EQ(none.Error().level, 3);
    EXPECT_EQ(none.Error().code, 301);
    EXPECT_TRUE(none.Close());
}

// Interfaces are indexed per class in instance-name order, not in the order the boards were added:
// b was added first but is index 1.
TEST_F(KernelBoardTest, DeviceInterfacesAreOpenedByClassAndIndexWithThePathCopiedIntoTheCallersBuffer) {
    sim::board::Board* board = AddBoard(6, "b");
    AddBoard(6, "a");
    char path[256] = {};
    win::HANDLE first = OpenDeviceInterface(6, 1, path, sizeof path, 0);
    ASSERT_NE(first, win::INVALID_HANDLE_VALUE);
    // Instance-name order: index 1 is the board named b.
    EXPECT_EQ(std::string(path), board->Path());
    char cut[10];
    std::memset(cut, 'x', sizeof cut);
    // A 10-byte buffer takes the first nine characters of the path plus its terminator.
    win::HANDLE second = OpenDeviceInterface(6, 0, cut, sizeof cut, 0);
    ASSERT_NE(second, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(cut), board->Path().substr(0, 9));
    // Index 2 and class 9 have no board, so both give INVALID_HANDLE_VALUE.
    EXPECT_EQ(OpenDeviceInterface(6, 2, path, sizeof path, 0), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenDeviceInterface(9, 0, path, sizeof path, 0), win::INVALID_HANDLE_VALUE);
    win::CloseHandle(first);
    win::CloseHandle(second);
}

// Initialising sends a single parameter write carrying the defaults.
TEST_P(OpenOnBothPaths, InitialisingSendsOneParameterWriteWithTheDefaults) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Opened(GetParam(), &board);
    board->ClearRequests();
    ASSERT_TRUE(d.InitializeOperationElectronics(0)) << ErrorText(d.Error());
    EXPECT_TRUE(d.IsInitialized());

    const auto writes = board->Requests(kWriteParameters);
    ASSERT_EQ(writes.size(), 1u);
    const sim::board::BlockFields& f = writes[0].fields;
    EXPECT_EQ(f.sensorWorkMode, 3);
    EXPECT_EQ(f.workMode, 0);
    EXPECT_EQ(f.scanCount, 1);
    EXPECT_EQ(f.flashMode, 0);
    EXPECT_EQ(f.reserved24, 10);
    EXPECT_EQ(f.triggerTimeout, 60000u);
    EXPECT_EQ(f.burstRepeat, 1);
    EXPECT_EQ(f.triggerDelay, 0);
    EXPECT_EQ(f.clockDivider, 800);
    // Both times are twice the shortest one.
    EXPECT_GT(f.integrationCounter, 0);
    EXPECT_EQ(f.integrationCounter, f.deletingCounter);
    // The driver's own checks stay off until the warnings are enabled.
    EXPECT_EQ(f.flags & (kFlagWarning1Check | kFlagWarning4Check), 0u);
    EXPECT_EQ(d.warningsSupported, 7);
    EXPECT_EQ(d.warningsEnabled, 6);

    // EnableWarnings(1 | 4) turns the enabled set from 6 into 5 and sends a second parameter write
    // with both check flags set.
    ASSERT_TRUE(d.EnableWarnings(1 | 4));
    EXPECT_EQ(d.warningsEnabled, 5);
    ASSERT_EQ(board->Requests(kWriteParameters).size(), 2u);
    EXPECT_EQ(board->Requests(kWriteParameters)[1].fields.flags & (kFlagWarning1Check | kFlagWarning4Check),
              kFlagWarning1Check | kFlagWarning4Check);
}

// A later initialisation keeps muxValue and spectrumPixels from the block but resets other fields,
// here triggerDelay from 9 back to 0.
TEST_F(KernelBoardTest, ALaterInitialisationKeepsThePixelAndMultiplexerWordsAndResetsTheRest) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    d.block.muxValue = 5;
    d.block.spectrumPixels = 2048;
    // The setter sends its own parameter write, whose triggerDelay the next line reads.
    ASSERT_TRUE(d.ParaSetTriggerDelay(9));
    EXPECT_EQ(board->Requests(kWriteParameters).back().fields.triggerDelay, 9);
    board->ClearRequests();
    ASSERT_TRUE(d.InitializeOperationElectronics(0));
    const auto writes = board->Requests(kWriteParameters);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].fields.muxValue, 5);
    EXPECT_EQ(writes[0].fields.spectrumPixels, 2048);
    EXPECT_EQ(writes[0].fields.triggerDelay, 0);
}

// Deinitialising sends one deinitialize request and stops the board. Closing then frees the
// transfer buffer, sets the tail length to 0 and tailWords to 1, and ends the device's thread.
TEST_P(OpenOnBothPaths, DeInitialisingStopsTheElectronicsAndClosingFreesTheDevice) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(GetParam(), &board);
    ASSERT_TRUE(d.DeInitializeOperationElectronics());
    EXPECT_FALSE(d.IsInitialized());
    EXPECT_EQ(board->Requests(kDeinitialize).size(), 1u);
    EXPECT_FALSE(board->Running());

    ASSERT_TRUE(d.Close()) << ErrorText(d.Error());
    EXPECT_FALSE(d.IsOpen());
    EXPECT_FALSE(d.HandleValid());
    EXPECT_EQ(d.transferBuffer, nullptr);
    EXPECT_EQ(d.tailLength, 0u);
    EXPECT_EQ(d.block.tailWords, 1u);
    EXPECT_EQ(d.GetState(), win::CThreadBase::kStateExited);
    // The board is free for the next opener.
    TestKernelDevice& again = NewDevice(GetParam());
    EXPECT_TRUE(again.Open(1, GetParam().classCode, 0, 0, 0, "")) << ErrorText(again.Error());
}

// ResizeTransferBuffer takes words: 300 words make a 600-byte tail. Each request then carries
// 33600 + 600 bytes in and out, with tailWords 300.
TEST_P(OpenOnBothPaths, EveryRequestCarriesTheWholeTailBothWays) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(GetParam(), &board);
    ASSERT_TRUE(d.ResizeTransferBuffer(300, false));
    EXPECT_EQ(d.tailLength, 600u);
    ASSERT_TRUE(d.WriteParameters(false));
    const auto writes = board->Requests(kWriteParameters);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].length, 33600u + 600u);
    EXPECT_EQ(writes[0].outputLength, 33600u + 600u);
    EXPECT_EQ(writes[0].fields.tailWords, 300u);
}

}  // namespace
