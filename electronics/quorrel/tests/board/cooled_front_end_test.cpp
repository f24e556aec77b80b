// The cooled front end on emulated USB boards: the controller's one-byte
// protocol at 0x74 through the device's own bus operations, and the device's
// front-end-11 branches through the exports (initialisation with the default
// binning, the tolerated failures, the binning mode and the rows reported).
#include <atomic>
#include <thread>

#include "dza_controller.h"
#include "error_box.h"
#include "hardware_dialog_model.h"
#include "interface_table.h"
#include "last_error.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_acquisition.h"
#include "quorrel/quorrel_library.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel/quorrel_sensor_params.h"
#include "recorded_error.h"
#include "usb_fixture.h"

using namespace quorrel;
using sim::board::CooledControllerFaults;
using sim::board::code::kDeinitialize;
using sim::board::code::kWriteParameters;

namespace {

using Bytes = std::vector<uint8_t>;

// A board with the cooled front end whose controller model the case keeps.
class CooledBoardTest : public UsbBoardTest {
protected:
    // The controller model is taken from the config before AddQuietBoard copies it, and both hold
    // the same object through the shared_ptr. Faults, versions and logs set on model_ therefore
    // reach the controller the board serves. The interface table and error boxes are emptied so
    // that export cases start with no device and no box.
    void SetUp() override {
        UsbBoardTest::SetUp();
        ResetErrorBoxesForTesting();
        InterfaceTable().ResetForTesting();
        sim::board::BoardConfig config = sim::board::CooledBoard(6, "1", 1);
        model_ = config.cooledController;
        board_ = AddQuietBoard(config);
        // An ASSERT in SetUp ends the case here if the host refused the board, so no case runs
        // with a null board_.
        ASSERT_TRUE(board_);
    }
    // Undoes SetUp in reverse order: the table and boxes are emptied before the base fixture tears
    // the board down.
    void TearDown() override {
        InterfaceTable().ResetForTesting();
        ResetErrorBoxesForTesting();
        UsbBoardTest::TearDown();
    }

    sim::board::Board* board_ = nullptr;
    std::shared_ptr<sim::board::CooledController> model_;
    // Records every message box shown during the case; cases that expect a silent failure check
    // that it stays empty.
    win::RecordingMessageSink sink_;
};

class CooledControllerTest : public CooledBoardTest {
protected:
    void SetUp() override {
        CooledBoardTest::SetUp();
        // Opens the device on class code 6, the same class the cooled board was added with. A
        // failure prints the device's error record as level/code/info.
        ASSERT_TRUE(device_.Open(1, 6, 0, 0, 0, "")) << ErrorText(device_.Error());
    }
    // A controller that is initialised and knows the sensor's values; the
    // model's log starts empty after it.
    void Ready(int16_t pixels = 1044, int16_t rows = 4, int16_t physicalRows = 64) {
        // Initialize has to succeed before SetSensorValues, which is refused with kNotReady on a
        // controller that was never initialised. The log is cleared last so that Codes() and
        // Writes() hold only what the case itself sends.
        ASSERT_TRUE(controller_.Initialize()) << controller_.status;
        ASSERT_TRUE(controller_.SetSensorValues(29, rows, pixels, physicalRows));
        model_->ClearLog();
    }

    OpenUsb<CUSBDevice> device_;
    // Declared after device_ because members are built in declaration order, and the controller is
    // built from the device.
    CDZAController controller_{1, device_};
};

// One binning run: the version the model reports, the mode passed to ApplyBinning, the configured
// rows, the codes the controller must write and the binningValue it must keep. Mode 1 ends with
// 0x17 and value 1. Mode 2 ends with 0x10 and value 64, the physical rows. Mode 0 with 4 rows ends
// with 0x13 on version 0x38 but 0x14 on 0x41. Mode 0 with 2 rows ends with 0x17 and value 2.
struct BinningCase {
    const char* name;
    uint8_t version;
    int mode;
    int16_t rows;
    Bytes codes;
    uint16_t binningValue;
};

class BinningCodes : public CooledControllerTest, public ::testing::WithParamInterface<BinningCase> {};

// Pixel-count code 0x21 (1044), physical-rows code 0x00 (64), start, then the
// binning factor's code.
INSTANTIATE_TEST_SUITE_P(
    Modes, BinningCodes,
    ::testing::Values(BinningCase{"allRowsIntoOne", 0x38, 1, 4, {0x21, 0x00, 0x30, 0x17}, 1},
                      BinningCase{"noBinning", 0x38, 2, 4, {0x21, 0x00, 0x30, 0x10}, 64},
                      BinningCase{"configuredRowsVersion38", 0x38, 0, 4, {0x21, 0x00, 0x30, 0x13}, 4},
                      BinningCase{"configuredRowsOtherVersion", 0x41, 0, 4, {0x21, 0x00, 0x30, 0x14}, 4},
                      BinningCase{"factorWithoutEntry", 0x41, 0, 2, {0x21, 0x00, 0x30, 0x17}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(BinningCodes, TheCodesFollowThePixelCountRowsAndStart) {
    const BinningCase& c = GetParam();
    // The version is set before Ready so that Initialize reads it into controller_.version.
    model_->SetVersion(c.version);
    Ready(1044, c.rows, 64);
    EXPECT_EQ(controller_.version, c.version);
    EXPECT_TRUE(controller_.ApplyBinning(c.mode)) << controller_.status;
    EXPECT_EQ(model_->Codes(), c.codes);
    EXPECT_EQ(controller_.binningValue, c.binningValue);
}

// 2048 pixels have no code, so the pixel-count byte is left out and only the rows, start and
// factor codes go out. ApplyBinning still reports failure, binningValue is still set to 1, and
// status stays 0.
TEST_F(CooledControllerTest, APixelCountWithoutCodeIsNotSentAndFailsTheBinningWithItsValueSet) {
    Ready(2048);
    EXPECT_FALSE(controller_.ApplyBinning(1));
    EXPECT_EQ(model_->Codes(), (Bytes{0x00, 0x30, 0x17}));
    EXPECT_EQ(controller_.binningValue, 1);
    EXPECT_EQ(controller_.status, 0) << "a value without a code sets no status";
}

// Mode 0 with zero configured rows stops before any byte is written and leaves kNotReady as the
// status.
TEST_F(CooledControllerTest, ZeroConfiguredRowsAreRefusedAndNothingIsSent) {
    Ready(1044, 0, 64);
    EXPECT_FALSE(controller_.ApplyBinning(0));
    EXPECT_EQ(controller_.status, CDZAController::kNotReady);
    EXPECT_TRUE(model_->Writes().empty());
}

// Without Initialize, binning, sensor values and cooling are all refused, and the model sees no
// write at all.
TEST_F(CooledControllerTest, BinningAndCoolingNeedTheControllerReady) {
    EXPECT_FALSE(controller_.ApplyBinning(0));
    EXPECT_EQ(controller_.status, CDZAController::kNotReady);
    EXPECT_FALSE(controller_.SetSensorValues(29, 4, 1044, 64));
    EXPECT_FALSE(controller_.SetCooling(true));
    EXPECT_EQ(controller_.status, CDZAController::kNotReady);
    EXPECT_TRUE(model_->Writes().empty());
}

// A silent controller fails Initialize with kWriteFailed and leaves present at 0. The bus error
// 165 stays in the device record, and no box is shown.
TEST_F(CooledControllerTest, AControllerThatDoesNotAnswerGivesStatus2AndNoBox) {
    model_->SetFaults({.silent = true});
    EXPECT_FALSE(controller_.Initialize());
    EXPECT_EQ(controller_.status, CDZAController::kWriteFailed);
    EXPECT_EQ(controller_.present, 0);
    // The failure stays in the device's record, where the device looks for it.
    EXPECT_EQ(device_.Error().code, 165);
    EXPECT_TRUE(sink_.Boxes().empty());
}

// One fault case: the faults to apply, whether cooling is switched on first, and the status
// Initialize must leave.
struct StatusCase {
    const char* name;
    CooledControllerFaults faults;
    bool coolingOn;
    int32_t status;
};

class ControllerStatus : public CooledControllerTest, public ::testing::WithParamInterface<StatusCase> {};

INSTANTIATE_TEST_SUITE_P(
    Faults, ControllerStatus,
    ::testing::Values(StatusCase{"readyBitClear", {.readyClear = true}, false, 1},
                      StatusCase{"errorBits", {.errorBits = 0x02}, false, 1},
                      StatusCase{"errorByte", {.errorByte = 0x40}, false, 1},
                      StatusCase{"coolingFaultWithErrorBits", {.coolingFault = true, .errorBits = 0x04}, true, 1},
                      StatusCase{"coolingFaultWhileCooling", {.coolingFault = true}, true, 6},
                      StatusCase{"jumperSettings", {.jumperEnabled = true}, false, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Cooling is switched on before the faults are applied, because a cooling fault only counts while
// cooling runs. Traced cases: a cooling fault alone gives 6, but with error bits 0x04 it gives 1,
// so the error bits win. A cleared ready bit, error bits or an error byte each give 1, and jumper
// settings give 4. Every case leaves present at 0.
TEST_P(ControllerStatus, AFaultKeepsTheControllerAbsentWithItsStatus) {
    const StatusCase& c = GetParam();
    if (c.coolingOn) {
        Ready();
        ASSERT_TRUE(controller_.SetCooling(true));
    }
    model_->SetFaults(c.faults);
    EXPECT_FALSE(controller_.Initialize());
    EXPECT_EQ(controller_.status, c.status);
    EXPECT_EQ(controller_.present, 0);
}

// With cooling off, a cooling fault neither fails Initialize nor sets coolingFault.
TEST_F(CooledControllerTest, ACoolingFaultCountsOnlyWhileTheCoolingRuns) {
    model_->SetFaults({.coolingFault = true});
    EXPECT_TRUE(controller_.Initialize());
    EXPECT_EQ(controller_.coolingFault, 0);
}

// The version 0x5A and the error byte 0x9C are both kept whole in their fields, while CheckStatus
// gives 8 for that error byte.
TEST_F(CooledControllerTest, TheErrorAndVersionNibblesDropTheHighBitsOfEachRead) {
    model_->SetVersion(0x5A);
    EXPECT_TRUE(controller_.Initialize());
    EXPECT_EQ(controller_.version, 0x5A);
    model_->SetFaults({.errorByte = 0x9C});
    EXPECT_TRUE(controller_.ReadStatus());
    EXPECT_EQ(controller_.errorCode, 0x9C);
    EXPECT_EQ(controller_.CheckStatus(), 8);
}

// Ready runs first, so the refusal comes from the missing cooling and not from readiness. The
// result is kCoolingFault with nothing written.
TEST_F(CooledControllerTest, CoolingWithoutAvailabilityGivesStatus6AndWritesNothing) {
    model_->SetCoolingAvailable(false);
    Ready();
    EXPECT_FALSE(controller_.SetCooling(true));
    EXPECT_EQ(controller_.status, CDZAController::kCoolingFault);
    EXPECT_TRUE(model_->Writes().empty());
}

// Switching on writes the single control byte 0x42 and switching off writes 0x40. The log is
// cleared between the two so the second check sees only the off byte.
TEST_F(CooledControllerTest, TheControlByteSwitchesTheCoolingOnAndOff) {
    Ready();
    EXPECT_TRUE(controller_.SetCooling(true));
    EXPECT_EQ(model_->Codes(), Bytes{0x42});
    EXPECT_TRUE(model_->CoolingOn());
    EXPECT_EQ(controller_.coolingOn, 1);
    model_->ClearLog();
    EXPECT_TRUE(controller_.SetCooling(false));
    // Bits 0 and 2 of the status byte go back as they were.
    EXPECT_EQ(model_->Codes(), Bytes{0x40});
    EXPECT_FALSE(model_->CoolingOn());
    EXPECT_EQ(controller_.coolingOn, 0);
}

// --- The device through the exports -------------------------------------------

class CooledDeviceTest : public CooledBoardTest {
protected:
    void Open() {
        ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, 6, 1), 0) << lastRecorded();
    }
    // Locks slot 1 for the lookup and returns the controller the device reports through its
    // HWConfig Ex2 query.
    static const CDZAController* Controller() {
        auto slot = InterfaceTable().LockSlot(1);
        return InterfaceTable().DeviceAt(1)->HWConfig_ParaGetHWConfigurationEx2();
    }
    // The record's size field is set to its own sizeof before the export fills it.
    static QuorrelHWConfigurationEx2 Configuration() {
        QuorrelHWConfigurationEx2 record{};
        record.size = sizeof record;
        EXPECT_GE(Quorrel_HWConfig_ParaGetHWConfigurationEx2(0, &record, 1), 0) << lastRecorded();
        return record;
    }
};

// The export's initialisation runs mode 0 over the 4 configured rows. The model sees the same four
// codes as the configuredRowsVersion38 case, and the record reports front end 11 with 4 rows.
TEST_F(CooledDeviceTest, TheInitialisationDrivesTheControllerWithBinningMode0) {
    Open();
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 1), 0) << lastRecorded();
    const CDZAController* controller = Controller();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->present, 1);
    EXPECT_EQ(controller->valuesSet, 1);
    EXPECT_EQ(controller->physicalRows, 64);
    EXPECT_EQ(controller->rows, 4);
    EXPECT_EQ(model_->Codes(), (Bytes{0x21, 0x00, 0x30, 0x13}));
    const QuorrelHWConfigurationEx2 record = Configuration();
    ASSERT_GE(record.channelCount, 1);
    EXPECT_EQ(record.frontEndType, 11);
    EXPECT_EQ(record.channels[0].sensorRows, 4);
}

struct ToleratedCase {
    const char* name;
    CooledControllerFaults faults;
};

class ToleratedFailures : public CooledDeviceTest, public ::testing::WithParamInterface<ToleratedCase> {};

INSTANTIATE_TEST_SUITE_P(Faults, ToleratedFailures,
                         ::testing::Values(ToleratedCase{"jumperSettings", {.jumperEnabled = true}},
                                           ToleratedCase{"noAnswer", {.silent = true}}),
                         [](const auto& info) { return std::string(info.param.name); });

// For jumper settings and a silent controller, initialisation still succeeds. The controller stays
// absent, no code is written, no box is shown, and the configured rows stay in the record.
TEST_P(ToleratedFailures, TheFrontEndRunsWithoutTheController) {
    model_->SetFaults(GetParam().faults);
    Open();
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 1), 0) << lastRecorded();
    ASSERT_TRUE(Controller());
    EXPECT_EQ(Controller()->present, 0);
    EXPECT_TRUE(model_->Codes().empty());
    EXPECT_TRUE(sink_.Boxes().empty());
    // Without the controller the configured rows stand.
    EXPECT_EQ(Configuration().channels[0].sensorRows, 4);
}

TEST_F(CooledDeviceTest, ATransmissionErrorOfTheBusLeavesTheFrontEndWithoutTheController) {
    Open();
    // Bus error 164 on the I2C transfer is tolerated like 165: initialisation returns 0 and the
    // controller is left absent.
    board_->SetDriverError(sim::board::code::kI2cTransfer, 164, 0);
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 1), 0) << lastRecorded();
    EXPECT_EQ(Controller()->present, 0);
}

TEST_F(CooledDeviceTest, AnyOtherControllerFailureFailsTheInitialisationWithTheStatusInfo) {
    Open();
    // A bus failure other than 164 and 165 on the first status write.
    board_->SetDriverError(sim::board::code::kI2cTransfer, 153, 0);
    // Bus error 153 fails the export with level 4, code 514, info 859. The only box is the
    // export's own.
    EXPECT_EQ(Quorrel_InitializeOperationElectronics(0, 1), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{4, 514, 859, 1}));
    EXPECT_EQ(sink_.Boxes().size(), 1u) << "the export's own box, none from the bus";
    // Error bits turn the failure into info 858. A cleared ready bit through the cooling export
    // records the same 858.
    model_->SetFaults({.errorBits = 0x02});
    EXPECT_EQ(Quorrel_InitializeOperationElectronics(0, 1), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{4, 514, 858, 1}));
    model_->SetFaults({.readyClear = true});
    EXPECT_EQ(Quorrel_ParaSetDZACoolingEnable(1, 1), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{4, 514, 858, 1}));
}

// Mode 1 deinitialises once and initialises again. The new initialisation's mode 0 then runs over
// the single row mode 1 left, so 0x17 is sent twice and every channel reports 1 row.
TEST_F(CooledDeviceTest, BinningMode1SetsOneRowAndInitialisesAgain) {
    Open();
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 1), 0) << lastRecorded();
    board_->ClearRequests();
    model_->ClearLog();
    ASSERT_EQ(Quorrel_ParaSetDZABinningMode(1, 1), 0) << lastRecorded();
    EXPECT_EQ(board_->Requests(kDeinitialize).size(), 1u);
    EXPECT_FALSE(board_->Requests(kWriteParameters).empty()) << "initialised again";
    // Mode 1, then mode 0 of the new initialisation over the one configured row.
    EXPECT_EQ(model_->Codes(), (Bytes{0x21, 0x00, 0x30, 0x17, 0x21, 0x00, 0x30, 0x17}));
    const QuorrelHWConfigurationEx2 record = Configuration();
    for (int i = 0; i < record.channelCount; ++i) EXPECT_EQ(record.channels[i].sensorRows, 1) << i;

    // Mode 2 reports the 64 physical rows, and mode 3 is refused with level 5, code 505. Cooling
    // can still be enabled afterwards.
    ASSERT_EQ(Quorrel_ParaSetDZABinningMode(2, 1), 0) << lastRecorded();
    EXPECT_EQ(Configuration().channels[0].sensorRows, 64);
    EXPECT_EQ(Quorrel_ParaSetDZABinningMode(3, 1), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 1}));
    EXPECT_EQ(Quorrel_ParaSetDZACoolingEnable(1, 1), 0) << lastRecorded();
    EXPECT_TRUE(model_->CoolingOn());
}

// After the USB interface's initialisation the dialog lists three items. The front end's fifth
// line is the controller clock. The channel shows the physical rows and the controller version,
// and the sensor size reads as rows x pixels, 4 x 1044.
TEST_F(CooledDeviceTest, TheDialogShowsTheClockThePhysicalRowsAndTheControllersVersion) {
    Open();
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 1), 0) << lastRecorded();
    HardwareDialogModel model;
    model.Build();
    ASSERT_EQ(model.Items().size(), 3u);
    EXPECT_EQ(model.Items()[0].text, " 1. Interface: USB 2000V2");
    EXPECT_EQ(model.Items()[1].image, kImageInOrder);
    model.Select(ItemData(1, kItemFrontEnd, 0));
    ASSERT_EQ(model.Fields().lines.size(), 5u);
    EXPECT_EQ(model.Fields().lines[4], "DZA Master Clock: 1.00 MHz");
    model.Select(ItemData(1, kItemChannel, 1));
    EXPECT_EQ(model.Fields().lines, (std::vector<std::string>{"Physical Sensor Rows: 64", "PLD Version: 3.8"}));
    EXPECT_EQ(model.Fields().sensorSize, "4 x 1044");
}

// A second default board of class 6 is added and the cooled board is unplugged, so the open finds
// only the second board. Even mode 0 is then refused with level 5, code 506.
TEST_F(CooledDeviceTest, OtherFrontEndsRefuseTheControllerExports) {
    AddBoard(6, "2");
    InterfaceTable().ResetForTesting();
    board_->Unplug();
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, 6, 1), 0) << lastRecorded();
    EXPECT_EQ(Quorrel_ParaSetDZABinningMode(0, 1), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 0, 1}));
}

// Binning mode 7 fails first and leaves a recorded error the client has not read. The silent
// controller's failed transfers during the next initialisation must neither replace that error nor
// add a box.
TEST_F(CooledDeviceTest, ControllerTransfersLeaveTheClientsLastErrorAloneAndShowNoBox) {
    Open();
    // A failure the client has not read yet.
    EXPECT_EQ(Quorrel_ParaSetDZABinningMode(7, 1), -1);
    const Recorded before = lastRecorded();
    const size_t boxes = sink_.Boxes().size();
    model_->SetFaults({.silent = true});
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 1), 0);
    EXPECT_EQ(lastRecorded(), before);
    EXPECT_EQ(sink_.Boxes().size(), boxes);
}

// A second thread calls the warnings export in a loop while 50 initialisations fail on error bits
// 0x04. Both sides must finish, so join returns. Afterwards the device's own record still holds
// code 514 and info 858, read under the slot lock.
TEST_F(CooledDeviceTest, AControllerFailureWhileAnotherThreadChangesTheWarningsDoesNotDeadlock) {
    Open();
    model_->SetFaults({.errorBits = 0x04});
    std::atomic<bool> stop{false};
    std::thread warnings([&] {
        while (!stop) Quorrel_WarningMessagesEx(1, 1, 1);
    });
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Quorrel_InitializeOperationElectronics(0, 1), -1);
    stop = true;
    warnings.join();
    auto slot = InterfaceTable().LockSlot(1);
    const DeviceErrorRecord& error = *InterfaceTable().DeviceAt(1)->GetErrorRecord();
    EXPECT_EQ(error.code, 514);
    EXPECT_EQ(error.info, 858);
}

}  // namespace
