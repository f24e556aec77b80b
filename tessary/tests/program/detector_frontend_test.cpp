// The detector head's front-end against the detector head's peer: on and off
// line from the main panel with the labels of both panels, each failing step of
// going on line, the refresh's range check, the dark-current age timer and
// the panel's Done button.
#include "panels_on_peers.h"

namespace {

using program_test::DeviceOpenCount;
using program_test::Popup;
using program_test::Popups;
using TP = TessaryPanel;

// Drives the detector's panel callbacks against the simulated head, comparing popups, the commands
// the peer heard, and the labels and dimming on both panels.
class DetectorFrontEnd : public PanelsWithDetectorHead {
protected:
    void SetUp() override {
        PanelsWithDetectorHead::SetUp();
        // The peer's own open handles are counted once here, so PortOpen counts only opens above
        // this baseline as the driver's.
        peersOwn_ = DeviceOpenCount(head_.Path());
    }
    // Whether the driver holds the head's port open.
    bool PortOpen() const { return DeviceOpenCount(head_.Path()) > peersOwn_; }
    // Set in SetUp, before any test connects.
    int peersOwn_ = 0;

    // A Procedure A file that cannot be read: reloading the calibration files
    // says so once (and forgets the name).
    void UnreadableCalibration() {
        // The name points into the test folder at a file that is never written, so each reload
        // pops "Error Loading Cal File" once.
        Set(TP::Cal, CALPANEL_PROCEDUREACALFL, (folder_.path() + "/missing.clA").c_str());
    }
    // Only titles are compared, because the calibration popup's text is not checked.
    static std::vector<std::string> Titles() {
        std::vector<std::string> out;
        for (const auto& p : Popups()) out.push_back(p.first);
        return out;
    }
    // The record is cleared on each read, so the next call returns only commands sent afterwards;
    // the disconnect's list below therefore starts at "SHU C\r".
    std::vector<std::string> Heard() {
        auto c = head_.Peer().Commands();
        head_.Peer().ClearRecord();
        return c;
    }
};

TEST_F(DetectorFrontEnd, ConnectAndDisconnectFromTheMainPanel) {
    UnreadableCalibration();
    Expect();
    Connect();
    EXPECT_EQ(DetrixGetOnLine(), 1);
    EXPECT_TRUE(PortOpen());
    const auto heard = Heard();
    // At least three commands must be there before the first three are sliced off, so begin() + 3
    // stays in range.
    ASSERT_GE(heard.size(), 3u);
    // The connect first sends the handshake "\r", then sets range 3, then closes the shutter.
    EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + 3),
              (std::vector<std::string>{"\r", "RNG 3\r", "SHU C\r"}));
    EXPECT_EQ(Titles(), std::vector<std::string>{"Error Loading Cal File"});
    EXPECT_EQ(Label(TP::Detector, DetrixPNL_OPENCLOSECOMM), "Disconnect Detector");
    EXPECT_EQ(Label(TP::Main, PANEL_DETECTORCONNECT), "Disconnect Detector");
    for (const int control : {DetrixPNL_READADC, DetrixPNL_RANGE, DetrixPNL_AUTORANGE,
                              DetrixPNL_TAKEBACKGROUNDREADING})
        EXPECT_EQ(Attribute(TP::Detector, control, ui::Attr::Dimmed), 0) << control;
    EXPECT_EQ(Int(TP::Detector, DetrixPNL_RANGE), 3);
    EXPECT_EQ(Value(TP::Main, PANEL_SHUTTERPOSITION), "C");
    EXPECT_EQ(Value(TP::Main, PANEL_DETECTORRANGE), "3");
    EXPECT_EQ(Attribute(TP::Main, PANEL_MEASUREPOINT, ui::Attr::Dimmed), 1);  // no valid calibration

    // The first reload forgot the missing name, so it is set again to get the same single popup
    // when going off line.
    ui::ClearPopupLog();
    UnreadableCalibration();
    Expect();
    Connect();
    EXPECT_EQ(DetrixGetOnLine(), 0);
    EXPECT_FALSE(PortOpen());
    const auto closing = Heard();
    ASSERT_FALSE(closing.empty());
    EXPECT_EQ(closing[0], "SHU C\r");
    EXPECT_EQ(Titles(), std::vector<std::string>{"Error Loading Cal File"});
    EXPECT_EQ(Label(TP::Detector, DetrixPNL_OPENCLOSECOMM), "Connect Detector");
    EXPECT_EQ(Label(TP::Main, PANEL_DETECTORCONNECT), "Connect Detector");
    for (const int control : {DetrixPNL_READADC, DetrixPNL_RANGE, DetrixPNL_AUTORANGE,
                              DetrixPNL_TAKEBACKGROUNDREADING})
        EXPECT_EQ(Attribute(TP::Detector, control, ui::Attr::Dimmed), 1) << control;
    // Off line the shutter query fails: shown as unknown, not as open.
    EXPECT_EQ(Value(TP::Main, PANEL_SHUTTERPOSITION), "?");
    // After going off line, the range control's minimum and default are both left at 3.
    double minimum = 0, fallback = 0;
    ui::GetCtrlAttribute(H(TP::Detector), DetrixPNL_RANGE, ui::Attr::MinValue, &minimum);
    ui::GetCtrlAttribute(H(TP::Detector), DetrixPNL_RANGE, ui::Attr::DefaultValue, &fallback);
    EXPECT_EQ(minimum, 3);
    EXPECT_EQ(fallback, 3);
}

// Each step of going on line failing in turn: its popup and result, the head
// off line and its port closed afterwards.
TEST_F(DetectorFrontEnd, EachFailingStepOfGoingOnLine) {
    // One row per failing step. `unanswered` is the command the peer leaves silent: "" silences
    // the handshake, and null means no device at the port at all.
    const struct {
        const char* unanswered;  // null: no device at the port
        int result;
        Popup popup;
        bool calibrationReloaded;
    } cases[] = {
        {nullptr, -1,
         {"Error occured Opening Communications", "Error occured attempting to communicate with Detrix Detector"},
         false},
        {"", -1, {"Error occured Handshaking", "Detrix Failed to Handshake.  Communications closed"}, false},
        {"RNG 3", -1, {"Error occured Handshaking", "Error setting default Range (-4).  Communications closed."}, false},
        {"SHU C", 0, {"Error occured Closing Shutter", "Error closing shutter (-3).  Communications closed."}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.popup.second);
        ui::ClearPopupLog();
        // The same head is reused across cases, so the silent command is reset each time, to none
        // in the null case.
        head_.SetUnanswered(c.unanswered ? std::optional<std::string>(c.unanswered) : std::nullopt);
        // In the null case the port is mapped to a path that does not exist, so opening it fails
        // before any command is sent.
        sim::MapComPort(kPort, c.unanswered ? head_.Path() : folder_.path() + "/no-such-tty");
        UnreadableCalibration();
        Expect();
        // A second Expect is only needed when a calibration popup follows the step's own popup.
        if (c.calibrationReloaded) Expect();
        EXPECT_EQ(OpenClose(), c.result);
        std::vector<Popup> popups = Popups();
        // The count is checked before popups[1] is read, so the index stays in range.
        ASSERT_EQ(popups.size(), c.calibrationReloaded ? 2u : 1u);
        EXPECT_EQ(popups[0], c.popup);
        if (c.calibrationReloaded) {
            EXPECT_EQ(popups[1].first, "Error Loading Cal File");
        }
        EXPECT_EQ(DetrixGetOnLine(), 0);
        EXPECT_FALSE(PortOpen());
        EXPECT_EQ(Label(TP::Detector, DetrixPNL_OPENCLOSECOMM), "Connect Detector");
    }
}

// A range query that goes unanswered during a refresh pops one popup, but leaves the head on line.
TEST_F(DetectorFrontEnd, TheRefreshReportsARangeQueryThatFails) {
    ASSERT_EQ(OpenClose(), 0);
    head_.SetUnanswered("RNG");
    Expect();
    DetrixRefreshInterfacePanel();
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Detrix Range Check Error", "Error occured attempting to get Range?"}}));
    EXPECT_EQ(DetrixGetOnLine(), 1);
}

TEST_F(DetectorFrontEnd, TheDarkCurrentAgeOnlyWhileOnLineAndNotBusy) {
    // 9999999 is the value the age box holds whenever it is not updated.
    const auto age = [&] { return Double(TP::Detector, DetrixPNL_DARKCURRENTAGE); };
    EXPECT_EQ(age(), 9999999);
    ui::TickTimer(H(TP::Detector), DetrixPNL_CALLBACKTIMER);
    EXPECT_EQ(age(), 9999999);
    // The callback returns 1 on a tick, whether or not it updates the box.
    EXPECT_EQ(CallBackTimer(H(TP::Detector), DetrixPNL_CALLBACKTIMER, ui::event::TimerTick, nullptr, 0, 0), 1);

    ASSERT_EQ(OpenClose(), 0);
    head_.Peer().ClearRecord();
    // While the busy flag is set, the tick leaves the age box alone, even on line.
    g_DetectorBusy = 1;
    EXPECT_EQ(CallBackTimer(H(TP::Detector), DetrixPNL_CALLBACKTIMER, ui::event::TimerTick, nullptr, 0, 0), 1);
    EXPECT_EQ(age(), 9999999);
    g_DetectorBusy = 0;
    ui::TickTimer(H(TP::Detector), DetrixPNL_CALLBACKTIMER);
    const double shown = age();
    EXPECT_NE(shown, 9999999);
    // The box must match the driver's elapsed time to within one second.
    EXPECT_NEAR(shown, DetrixDarkCurrentElapsedTime(), 1.0);
    // The age is the driver's own: the timer sends the head nothing.
    EXPECT_TRUE(head_.Peer().Commands().empty());
    // The callback does not change the busy flag.
    EXPECT_EQ(g_DetectorBusy, 0);
}

TEST_F(DetectorFrontEnd, DoneHidesThePanelAndTheViewMenuShowsIt) {
    int visible = -1;
    // The menu item alone must make the detector panel visible.
    ui::ChooseMenuItem(ui::GetPanelMenuBar(H(TP::Main)), MAINMENU_VIEW_VIEWDetrixPANEL);
    ui::GetPanelAttribute(H(TP::Detector), ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 1);
    // Done hides the panel without any popup.
    ui::SendCtrlEvent(H(TP::Detector), DetrixPNL_DetrixDONE, ui::event::Commit, 0, 0);
    ui::GetPanelAttribute(H(TP::Detector), ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_TRUE(Popups().empty());
}

}  // namespace
