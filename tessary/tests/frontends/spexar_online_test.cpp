// On and off line at the wire of the emulated board, the integration time and
// the detector information.
#include <functional>

#include "spexar_fixture.h"

namespace spexar_test {
namespace {

using sim::board::code::kSetOutputs;
using sim::board::code::kWriteParameters;

// Returns the library's current integration time and drops the maximum and minimum it also
// returns.
float LibraryTime() {
    float current = 0, maximum = 0, minimum = 0;
    KvDACQGetIntegrationTime(&current, &maximum, &minimum);
    return current;
}

// The clock of the test, which also refuses the board's next parameter write
// at the log filter's settling pause of the on-line: the write that sets the
// flash mode comes next.
class RefusingClock : public win::FastTimeSource {
public:
    RefusingClock() : win::FastTimeSource(10) {}
    // One-shot: the first 5 ms pause while armed makes the board refuse its next parameter write.
    // Clearing the pointer keeps later pauses from arming it again.
    void Sleep(uint32_t ms) override {
        if (refuseAtSettle && ms == 5) {
            refuseAtSettle->SetDriverError(kWriteParameters, 77, 1, 1);
            refuseAtSettle = nullptr;
        }
        win::FastTimeSource::Sleep(ms);
    }
    // Set per case to the board that should refuse; null leaves every write alone.
    sim::board::Board* refuseAtSettle = nullptr;
};

class SpexarOnLine : public SpexarTest {
protected:
    RefusingClock refusing_;
};

// Device ids 1 to 9 are accepted, while 0 and 10 fail with -1 before the board is touched. No
// board also gives -1, and a refused flash-mode write gives -2. A restored time of 9.9 ms is below
// 10, so it is not sent and the library keeps 30 ms, while 50 ms is sent.
TEST_F(SpexarOnLine, PuttingTheUnitOnAndOffLineAsATableOfCases) {
    struct Case {
        const char* name;
        int deviceId;
        bool board;
        bool flashRefused;
        double restoredMs;
        int result;
        std::vector<Popup> popups;
        bool onLine;
    };
    const Popup kIdPopup{"Pexa Device ID in Setup is Invalid.  Please verify", "Invalid Pexa Device ID"};
    const std::vector<Case> cases = {
        {"success", 1, true, false, 50.0, 0, {}, true},
        {"a restored time below 10 ms is not sent", 1, true, false, 9.9, 0, {}, true},
        {"id 0", 0, true, false, 50.0, -1, {kIdPopup}, false},
        {"id 10", 10, true, false, 50.0, -1, {kIdPopup}, false},
        {"no board", 1, false, false, 50.0, -1,
         {{"Sensor Communications Error", "Error occured attempting to establish communications with Sensor"}}, false},
        {"flash mode refused", 1, true, true, 50.0, -2,
         {{"Sensor Communications Error", "Error occured attempting to set for external trigger"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        sim::board::Board* board = nullptr;
        if (c.board) {
            board = AddStationBoard();
            if (c.flashRefused) refusing_.refuseAtSettle = board;
        }
        ui::ClearPopupLog();
        ui::SetCtrlVal(Acq(), NorvikSETCONF_DEVICE_ID, c.deviceId);
        ui::SetCtrlVal(Spectro(), NorvikPANEL_LASTINTTIMESAVED, c.restoredMs);
        // The background is marked learned with 30 ms, so each case can see the on-line press
        // clear it, whether it succeeds or fails.
        g_LearnedBackground.learned = 1;
        g_LearnedBackground.integrationTimeMs = 30.0f;
        // One answer is queued per expected popup, so any extra popup has none.
        for (size_t i = 0; i < c.popups.size(); ++i) popup_test::Answer({1});
        const int result = PressOnOffLine();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Popups(), c.popups);
        EXPECT_EQ(WaitCursorShown(), 0);
        EXPECT_EQ(g_LearnedBackground.learned, 0) << "going on line clears the learned background";
        EXPECT_EQ(KvDACQOnLine(), c.onLine ? 1 : 0);
        EXPECT_EQ(Label(Spectro(), NorvikPANEL_ONOFFLINE), c.onLine ? "__Take Off-Line" : "__Put On-Line");
        if (board) {
            if (c.onLine) {
                EXPECT_TRUE(board->IsOpen());
                // After a good on-line both the shutter line and the log-filter line are low, and
                // the flash mode is set.
                EXPECT_EQ(board->Outputs() & 0x3, 0) << "shutter closed, log filter out";
                ASSERT_TRUE(board->Parameters());
                EXPECT_NE(board->Parameters()->flashMode, 0);
                // The library holds 50 ms when the restored time was sent and 30 ms otherwise, and
                // the panel's box then shows the library's value.
                EXPECT_FLOAT_EQ(LibraryTime(), c.restoredMs >= 10.0 ? 50.0f : 30.0f);
                EXPECT_NEAR(DoubleVal(Spectro(), NorvikPANEL_INTEGRATIONTIME), LibraryTime(), 1e-3);
            } else {
                EXPECT_TRUE(Closed(board)) << "a failed on-line leaves the unit off line at the board";
            }
            // Ids outside 1 to 9 stop the on-line before any request reaches the board.
            if (c.deviceId < 1 || c.deviceId > 9) {
                EXPECT_TRUE(board->Requests().empty()) << "nothing opened";
            }
        }
        // Closing the library, resetting its settings and refreshing the panel between cases
        // leaves the board closed for the next one.
        KvDACQCloseComm();
        KvDACQInitSettings();
        NorvikRefreshGUI();
        if (board) {
            EXPECT_TRUE(Closed(board));
        }
    }
}

// With the scan record and both calibration switches asking for the log filter always, on-line
// raises bit 1 while the shutter bit stays low, and the LED shows the filter in.
TEST_F(SpexarOnLine, TheLogFilterGoesInAtOnLineWhenTheRecordAsksForItAlways) {
    sim::board::Board* board = AddStationBoard();
    CurrentScan().logFilterInUse = 1;
    CurrentScan().logFilterAlways = 1;
    ui::SetCtrlVal(Cali(), NorvikSETCALI_LOGFILTERINUSE, 1);
    ui::SetCtrlVal(Cali(), NorvikSETCALI_LOGFILTERINALWAYS, 1);
    ASSERT_EQ(PressOnOffLine(), 0);
    EXPECT_EQ(board->Outputs() & 0x3, 0x2) << "shutter closed, log filter in";
    EXPECT_EQ(CurrentScan().logFilterIn, 1);
    EXPECT_EQ(IntVal(Spectro(), NorvikPANEL_LOGFILTER), 1);
}

// A second press takes the unit off line: the handle closes, the continuous-scan flag is cleared
// and the wait cursor is gone.
TEST_F(SpexarOnLine, GoingOffLineClosesTheHandleAndStopsTheContinuousScan) {
    sim::board::Board* board = AddStationBoard();
    ASSERT_EQ(PressOnOffLine(), 0);
    ASSERT_TRUE(board->IsOpen());
    g_ContinuousScanRunning = 1;
    EXPECT_EQ(PressOnOffLine(), 0);
    EXPECT_TRUE(Closed(board));
    EXPECT_EQ(g_ContinuousScanRunning, 0);
    EXPECT_EQ(Label(Spectro(), NorvikPANEL_ONOFFLINE), "__Put On-Line");
    EXPECT_EQ(WaitCursorShown(), 0);
}

// In simulation each press toggles and returns 1. The on-line press copies the last saved 75 ms
// into both the panel and the record, and the board sees no request.
TEST_F(SpexarOnLine, SimulationTogglesWithoutTheBoardAndASimulationAfterARealOnLineClosesTheUnitFirst) {
    sim::board::Board* board = AddStationBoard();
    Simulate(1);
    ui::SetCtrlVal(Spectro(), NorvikPANEL_LASTINTTIMESAVED, 75.0);
    EXPECT_EQ(PressOnOffLine(), 1);
    EXPECT_EQ(Label(Spectro(), NorvikPANEL_ONOFFLINE), "__Take Off-Line");
    EXPECT_EQ(DoubleVal(Spectro(), NorvikPANEL_INTEGRATIONTIME), 75.0);
    EXPECT_EQ(g_SensorSettings.integrationTimeMs, 75.0);
    EXPECT_EQ(g_SensorSettings.configuration.interfaceType, 6);
    EXPECT_EQ(PressOnOffLine(), 1);
    EXPECT_EQ(Label(Spectro(), NorvikPANEL_ONOFFLINE), "__Put On-Line");
    EXPECT_TRUE(board->Requests().empty()) << "nothing reaches the board in simulation";

    // A real on-line, then simulation ticked: the first press only clears
    // the flag, the second closes the real unit before the simulated on-line.
    Simulate(0);
    ASSERT_EQ(PressOnOffLine(), 0);
    ASSERT_TRUE(board->IsOpen());
    Simulate(1);
    EXPECT_EQ(PressOnOffLine(), 1);
    EXPECT_EQ(Label(Spectro(), NorvikPANEL_ONOFFLINE), "__Put On-Line");
    EXPECT_TRUE(board->IsOpen());
    EXPECT_EQ(PressOnOffLine(), 1);
    EXPECT_EQ(Label(Spectro(), NorvikPANEL_ONOFFLINE), "__Take Off-Line");
    EXPECT_TRUE(Closed(board));
    // The third press takes the simulated unit off line.
    EXPECT_EQ(PressOnOffLine(), 1);
    // The unit opens again.
    Simulate(0);
    EXPECT_EQ(PressOnOffLine(), 0);
    EXPECT_TRUE(board->IsOpen());
    EXPECT_EQ(KvDACQOnLine(), 1);
}

// Only Commit acts: a GotFocus event returns 0 and leaves the unit off line.
TEST_F(SpexarOnLine, OtherEventsThanCommitDoNothing) {
    AddStationBoard();
    EXPECT_EQ(Norvik_OnOffLine(Spectro(), NorvikPANEL_ONOFFLINE, ui::event::GotFocus, nullptr, 0, 0), 0);
    EXPECT_EQ(KvDACQOnLine(), 0);
}

TEST_F(SpexarOnLine, TheIntegrationTimeOnTheBoardInSimulationAndOffLine) {
    // Sets the control and runs its callback with Commit, as the operator's entry would.
    auto commit = [](double ms) {
        ui::SetCtrlVal(Spectro(), NorvikPANEL_INTEGRATIONTIME, ms);
        return NorvikIntegrationTime(Spectro(), NorvikPANEL_INTEGRATIONTIME, ui::event::Commit, nullptr, 0, 0);
    };
    // Off line nothing changes.
    commit(80.0);
    // 30 ms is the library's time before any on-line in this test.
    EXPECT_FLOAT_EQ(LibraryTime(), 30.0f);
    sim::board::Board* board = AddStationBoard();
    ASSERT_EQ(PressOnOffLine(), 0);
    // Requests are cleared so only the integration-time write is checked.
    board->ClearRequests();
    commit(123.4);
    EXPECT_FALSE(board->Requests(kWriteParameters).empty());
    EXPECT_NEAR(DoubleVal(Spectro(), NorvikPANEL_INTEGRATIONTIME), LibraryTime(), 1e-4);
    // The library's time lands within 0.5 ms of 123.4, and the panel shows that library value
    // rather than the value entered.
    EXPECT_NEAR(LibraryTime(), 123.4, 0.5);
    EXPECT_EQ(WaitCursorShown(), 0);
    // A refused write: the popup, and the control keeps the operator's value.
    board->SetDriverError(kWriteParameters, 77, 1, 1);
    popup_test::Answer({1});
    ui::ClearPopupLog();
    commit(200.0);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Error Setting Integration Time", "Error occured setting integration time"}}));
    EXPECT_EQ(DoubleVal(Spectro(), NorvikPANEL_INTEGRATIONTIME), 200.0);
    // Simulation stores the value.
    KvDACQCloseComm();
    // The record's on-line flag is cleared by hand after the real unit is closed, before the
    // simulated on-line.
    g_SensorSettings.onLine = 0;
    Simulate(1);
    ASSERT_EQ(PressOnOffLine(), 1);
    commit(321.0);
    EXPECT_EQ(g_SensorSettings.integrationTimeMs, 321.0);
    EXPECT_EQ(DoubleVal(Spectro(), NorvikPANEL_INTEGRATIONTIME), 321.0);
}

TEST_F(SpexarOnLine, TheDetectorInformationAfterOnLine) {
    AddStationBoard();
    ASSERT_EQ(PressOnOffLine(), 0);
    // NorvikSettings fills the hardware panel from the unit's configuration after on-line, and the
    // maximum integration time must exceed the minimum.
    NorvikSettings(0, 0, nullptr, 0);
    const int hw = GetPanelHandle(TessaryPanel::SpectroHardware);
    EXPECT_EQ(IntVal(hw, NorvikHDWPNL_INTERFACETYPE), 6);
    EXPECT_EQ(IntVal(hw, NorvikHDWPNL_FRONTEND), 9);
    EXPECT_EQ(IntVal(hw, NorvikHDWPNL_FPANUMBER), 1);
    EXPECT_EQ(IntVal(hw, NorvikHDWPNL_FPALENGTH), 1024);
    EXPECT_EQ(IntVal(hw, NorvikHDWPNL_FPAROWS), 1);
    EXPECT_GT(DoubleVal(hw, NorvikHDWPNL_FPAMAXINTEGTIME), DoubleVal(hw, NorvikHDWPNL_FPAMININTEGTIME));
    EXPECT_EQ(IntVal(hw, NorvikHDWPNL_FPARESOLUTION), 65535);
    // Showing the hardware panel makes it modal, and Done releases it.
    EXPECT_EQ(NorvikSeeHardwareConfig(0, 0, ui::event::Commit, nullptr, 0, 0), 0);
    int modal = 0;
    ui::GetPanelAttribute(hw, ui::Attr::Modal, &modal);
    EXPECT_EQ(modal, 1);
    NorvikHardwareDone(0, 0, ui::event::Commit, nullptr, 0, 0);
    ui::GetPanelAttribute(hw, ui::Attr::Modal, &modal);
    EXPECT_EQ(modal, 0);
    // The device-id note checks nothing.
    popup_test::Answer({1});
    ui::ClearPopupLog();
    Norvik_Device_ID(0, 0, ui::event::Commit, nullptr, 0, 0);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].first, "Pexa ID Changed");
}

}  // namespace
}  // namespace spexar_test
