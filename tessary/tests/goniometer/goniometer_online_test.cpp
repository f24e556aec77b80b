// Going on line and off line with "Connect Goniometer": the wire sequence both
// peers hear, and the popup and result of each step whose peer fails.
#include "goniometer_fixture.h"
#include "tessary_goniometer.h"

namespace {

using gonio_test::Commands;
using gonio_test::Popup;
using gonio_test::Popups;

// Each of the four axes is addressed with "<n" and reset, then each is zeroed with ABSPOS=0.0000.
// This is the first thing the indexer hears on going on line.
const Commands kReset = {"<1\r", "RESET\r", "<2\r", "RESET\r", "<3\r", "RESET\r", "<4\r", "RESET\r",
                         "<1\r", "ABSPOS=0.0000\r", "<2\r", "ABSPOS=0.0000\r", "<3\r", "ABSPOS=0.0000\r",
                         "<4\r", "ABSPOS=0.0000\r"};
// Only axis "<1" gets its hard limits switched on, which is why the test later finds HardLimits(0)
// set.
const Commands kHardLimit = {"<1\r", "HARDLIMON\r"};
// The stepper's set-up string. The service panel test shows that its V field carries the motor
// speed the driver keeps: 7500 here, and 6000 once MotorSpeedSet has changed it.
const std::string kStepperSetUp = "/1m25h10V7500n0f1n2aE32000au10000aC5R\r\n";
// Each move is followed by a "/1?0" position query. The A25250 move is why StepsFromSwitch() reads
// 25250 afterwards, and the closing z0 is why the stepper's position ends at 0.
const Commands kStepperHoming = {"/1V7500Z5000000R\r\n", "/1?0\r\n", "/1V1875Z5000000R\r\n", "/1?0\r\n",
                                 "/1V7500A25250R\r\n",   "/1?0\r\n", "/1z0R\r\n"};
// The OAP homing on the indexer's first axis. MOVEREG=-751.5 leaves the peer's PhysicalPosition(0)
// at 751.5, and ABSPOS=0.0000 then makes that point the new zero.
const Commands kOAPHoming = {"<1\r", "<1\r", "IN(1)\r", "EVENT1=1\r", "MOVEHOME=1\r", "BUSY\r", "EVENT1=-1\r",
                             "MOVEREG=-751.500000\r", "BUSY\r", "<1\r", "ABSPOS=0.0000\r"};

// Makes the fifth axis fitted, gives the three driven axes different speed classes so their
// written speeds can be told apart, disables epsilon, and puts 12.5 in axis 3's box so the test
// can tell whether that box was overwritten.
class GoingOnLine : public gonio_test::GoniometerOnPeers {
protected:
    void SetUp() override {
        GoniometerOnPeers::SetUp();
        // A fatal failure in the base SetUp only returns from that SetUp. Without this check, the
        // panels would be set against peers that are not ready.
        if (HasFatalFailure()) return;
        ui::SetCtrlVal(gonio, GONIOPANEL_OAP5THAXISAVAIL, 1);
        ui::SetCtrlVal(gonio, GONIOPANEL_SPEEDALPHA, 0);  // Low
        ui::SetCtrlVal(gonio, GONIOPANEL_SPEEDBETA1, 1);  // Medium
        ui::SetCtrlVal(gonio, GONIOPANEL_SPEEDBETA2, 2);  // Fast
        ui::SetCtrlVal(gonio, GONIOPANEL_EPSILONMOTORENABLED, 1);  // disabled
        ui::SetCtrlVal(main, PANEL_GONIOMETERAXIS3, 12.5);
    }
    // The same button toggles the connection, so a second Press() takes the goniometer off line.
    // It returns GoniometerOnLine's result.
    int Press() { return Commit(GoniometerOnLine, main, PANEL_GONIOMETERONLINE); }
};

TEST_F(GoingOnLine, TheWholeSequenceOnBothPeers) {
    EXPECT_EQ(Press(), 0);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(IndexerOnLineStatus(), 1);
    EXPECT_EQ(OAP5thAxisGetOnLine(), 1);

    // The expected indexer traffic is built in wire order: reset, hard limits, position
    // read-backs, speed read and write for each driven axis, OAP homing, then moves to 0 on axes 2
    // to 4.
    Commands expected = gonio_test::Appended(kReset, kHardLimit);
    expected = gonio_test::Appended(expected, {"<1\r", "ABSPOS\r", "<2\r", "ABSPOS\r", "<3\r", "ABSPOS\r"});
    // The speed read back after the reset (2500) times the class's factor; the
    // disabled epsilon axis keeps its speed.
    expected = gonio_test::Appended(expected, {"<1\r", "SPEED\r", "<1\r", "SPEED=1250.000000\r", "<2\r", "SPEED\r",
                                               "<2\r", "SPEED=2500.000000\r", "<3\r", "SPEED\r", "<3\r",
                                               "SPEED=5000.000000\r"});
    expected = gonio_test::Appended(expected, kOAPHoming);
    expected = gonio_test::Appended(expected, {"<2\r", "MOVEA=0.0000\r", "BUSY\r", "<3\r", "MOVEA=0.0000\r",
                                               "BUSY\r", "<4\r", "MOVEA=0.0000\r", "BUSY\r"});
    // The record is compared after gonio_test::CollapsedOnce, on both sides, so the check is on
    // that processed form of the traffic and not on the raw record.
    EXPECT_EQ(gonio_test::CollapsedOnce(indexer, expected), expected);
    // Last the main panel's refresh reads the fifth axis's position.
    const Commands stepperExpected =
        gonio_test::Appended(gonio_test::Appended({kStepperSetUp}, kStepperHoming), {"/1?0\r\n"});
    EXPECT_EQ(gonio_test::CollapsedOnce(stepper, stepperExpected), stepperExpected);
    // Across the peers: the fifth axis is set up after the read-backs and
    // before the speeds, and homed before the OAP.
    using gonio_test::Arrival;
    // Arrival gives when a command reached a peer. The numeric argument picks one occurrence among
    // several identical commands, here one of the "ABSPOS" read-backs and one of the "SPEED"
    // queries.
    EXPECT_LT(Arrival(indexer, "ABSPOS\r", 2), Arrival(stepper, kStepperSetUp));
    EXPECT_LT(Arrival(stepper, kStepperSetUp), Arrival(indexer, "SPEED\r"));
    EXPECT_LT(Arrival(indexer, "SPEED\r", 2), Arrival(stepper, kStepperHoming[0]));
    EXPECT_LT(Arrival(stepper, kStepperHoming.back()), Arrival(indexer, "IN(1)\r"));
    // Neither peer recorded anything in Unknown() during the whole sequence.
    EXPECT_TRUE(indexer.Unknown().empty());
    EXPECT_TRUE(stepper.Unknown().empty());

    // Both serial lines must be opened at 9600 baud, 8 data bits, no parity and one stop bit.
    for (goniometer_peers::LinePeer* peer : {static_cast<goniometer_peers::LinePeer*>(&indexer),
                                             static_cast<goniometer_peers::LinePeer*>(&stepper)}) {
        const serial::LineSettings line = peer->Line().Line();
        EXPECT_EQ(line.baud, 9600u);
        EXPECT_EQ(line.dataBits, 8);
        EXPECT_EQ(line.parity, serial::Parity::None);
        EXPECT_EQ(line.stopBits, serial::StopBits::One);
    }
    EXPECT_TRUE(indexer.HardLimits(0));
    EXPECT_EQ(IndexerGetMotorGearing(1), 100.0f);
    EXPECT_EQ(IndexerGetMotorGearing(3), 90.0f);
    // Axis 3 is epsilon, which is disabled, so its speed stays at the 2500 read back after the
    // reset.
    EXPECT_DOUBLE_EQ(indexer.Speed(3), 2500);
    EXPECT_EQ(stepper.Position(), 0);
    EXPECT_EQ(stepper.StepsFromSwitch(), 25250);
    EXPECT_DOUBLE_EQ(indexer.PhysicalPosition(0), 751.5);

    // The refresh: the connect button's label and the usable angle boxes.
    std::string label;
    ui::GetCtrlAttribute(main, PANEL_GONIOMETERONLINE, ui::Attr::LabelText, &label);
    EXPECT_EQ(label, "Disconnect Goniometer");
    // The -1 starting values make a read that leaves its output unset fail the expectations.
    int dimmed = -1, mode = -1;
    ui::GetCtrlAttribute(main, PANEL_GONIOMETERAXIS1, ui::Attr::Dimmed, &dimmed);
    ui::GetCtrlAttribute(main, PANEL_GONIOMETERAXIS1, ui::Attr::CtrlMode, &mode);
    EXPECT_EQ(dimmed, 0);
    EXPECT_EQ(mode, ui::kHot);
    ui::GetCtrlAttribute(main, PANEL_GONIOMETERAXIS3, ui::Attr::Dimmed, &dimmed);
    ui::GetCtrlAttribute(main, PANEL_GONIOMETERAXIS3, ui::Attr::CtrlMode, &mode);
    EXPECT_EQ(dimmed, 1) << "a disabled axis stays dimmed";
    EXPECT_EQ(mode, ui::kIndicator);
    ui::GetCtrlAttribute(main, PANEL_HOME3, ui::Attr::Dimmed, &dimmed);
    EXPECT_EQ(dimmed, 1);
    ui::GetCtrlAttribute(main, PANEL_ZEROINDEXER0, ui::Attr::Dimmed, &dimmed);
    EXPECT_EQ(dimmed, 0);
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS3), 12.5) << "the disabled axis was not read";

    // The same button takes the goniometer off line again.
    indexer.ClearRecord();
    stepper.ClearRecord();
    EXPECT_EQ(Press(), 0);
    EXPECT_EQ(IndexerOnLineStatus(), 0);
    EXPECT_EQ(OAP5thAxisGetOnLine(), 0);
    // Off line, the stepper hears exactly one command, its terminate "/1T", and the indexer hears
    // nothing.
    EXPECT_EQ(Heard(stepper, 1), (Commands{"/1T\r\n"}));
    EXPECT_TRUE(indexer.Commands().empty());
    ui::GetCtrlAttribute(main, PANEL_GONIOMETERONLINE, ui::Attr::LabelText, &label);
    EXPECT_EQ(label, "Connect Goniometer");
    ui::GetCtrlAttribute(main, PANEL_GONIOMETERAXIS1, ui::Attr::Dimmed, &dimmed);
    EXPECT_EQ(dimmed, 1);
    ui::GetCtrlAttribute(main, PANEL_HOME1, ui::Attr::Dimmed, &dimmed);
    EXPECT_EQ(dimmed, 1);
}

// With no fifth axis the stepper is never addressed. With the no-lower-limit switch on, the OAP is
// homed slowly onto its home switch.
TEST_F(GoingOnLine, WithoutAFifthAxisOnlyTheIndexerIsAddressed) {
    ui::SetCtrlVal(gonio, GONIOPANEL_OAP5THAXISAVAIL, 0);
    ui::SetCtrlVal(gonio, GONIOPANEL_NOOAPLOWERLIMITSWITCH, 1);
    EXPECT_EQ(Press(), 0);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(OAP5thAxisGetOnLine(), 0);
    EXPECT_TRUE(stepper.Commands().empty());
    // The stage has no lower limit switch: the slow homing onto the home switch.
    const Commands heard = gonio_test::Collapsed(indexer.Commands());
    // Alpha's speed is read, lowered to 250 for the MOVEHOME=-1, then put back to 1250, the Low
    // class speed seen in the whole-sequence test.
    const Commands slowHoming = {"<1\r", "<1\r", "IN(1)\r", "<1\r", "SPEED\r", "<1\r", "SPEED=250.000000\r",
                                 "MOVEHOME=-1\r", "BUSY\r", "<1\r", "SPEED=1250.000000\r"};
    // std::search only requires the slow homing to appear as one unbroken run somewhere in the
    // collapsed record.
    EXPECT_NE(std::search(heard.begin(), heard.end(), slowHoming.begin(), slowHoming.end()), heard.end());
}

TEST_F(GoingOnLine, APeerThatFailsGivesThePopupAndResultOfItsStep) {
    // result is Press()'s expected return, popups is the full popup log, and indexerOnLine is
    // whether the indexer is still on line afterwards.
    struct Case {
        const char* what;
        std::function<void()> fault;
        int result;
        std::vector<Popup> popups;
        int indexerOnLine;
    };
    const Case cases[] = {
        {"no indexer port", [] { sim::MapComPort(gonio_test::kIndexerPort, "/nonexistent/pts"); }, -1,
         {{"Goniometer Communications Error",
           "Unable to Open COM Port.\nPlease verify correct COM Port is selected and that no other applications are "
           "attached to it.\n(-2)"}},
         0},
        {"no stepper port", [] { sim::MapComPort(gonio_test::kStepperPort, "/nonexistent/pts"); }, -3,
         {{"Goniometer Communication Error", "Error occured establishing communications with OAP 5th Axis.\n(-2)"}},
         1},
        {"silent stepper", [this] { stepper.SetSilent(true); }, -4,
         {{"Goniometer Communication Error", "Error occured initializing OAP 5th Axis.\n(-3)"}}, 1},
        {"alpha speed unanswered", [this] { indexer.Unanswered("SPEED"); }, -5,
         {{"Goniometer Communication Error", "Error occured initializing Setting Alpha Motor Speed.\n(-5)"}}, 1},
        {"position query unanswered",
         [this] {
             // The reset's four zeroings are of the same kind: the fifth is alpha's query.
             indexer.Unanswered("ABSPOS", 5);
             // With the fifth axis off, this case's failure is the only one that happens. The
             // press still returns 0, with only the popup.
             ui::SetCtrlVal(gonio, GONIOPANEL_OAP5THAXISAVAIL, 0);
         },
         0,
         {{"Goniometer Communications Error",
           "Error occured attempting to get indexer 0 absolution position.\n(-10005)"}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case first restores both port mappings and the fifth-axis switch, because the case
        // before it may have remapped a port or cleared the switch.
        sim::MapComPort(gonio_test::kIndexerPort, indexer.SlavePath());
        sim::MapComPort(gonio_test::kStepperPort, stepper.SlavePath());
        ui::SetCtrlVal(gonio, GONIOPANEL_OAP5THAXISAVAIL, 1);
        c.fault();
        ui::ClearPopupLog();
        // One popup answer is queued before each press.
        gonio_test::Answer({1});
        EXPECT_EQ(Press(), c.result);
        EXPECT_EQ(Popups(), c.popups);
        EXPECT_EQ(IndexerOnLineStatus(), c.indexerOnLine);
        // Whichever step fails, the fifth axis ends both off line and unavailable.
        EXPECT_EQ(OAP5thAxisGetOnLine(), 0);
        EXPECT_EQ(OAP5thAxisGetAvailable(), 0) << "the fifth axis counts as not fitted";
        // The indexer stayed on line: the next press takes it off line.
        if (c.indexerOnLine && c.result != 0) {
            EXPECT_EQ(Press(), 0);
            EXPECT_EQ(IndexerOnLineStatus(), 0);
        }
        // Each case's faults are undone here so the next case starts with answering peers and a
        // closed indexer port.
        IndexerCloseComm();
        stepper.SetSilent(false);
        indexer.Unanswered("SPEED", 0);
        indexer.Unanswered("ABSPOS", 0);
    }
}

}  // namespace
