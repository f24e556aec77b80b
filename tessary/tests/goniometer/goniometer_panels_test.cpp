// The goniometer set-up panel and the fifth axis's service panel, headless:
// units on activation, the OAP geometry sent in metres, "Done" off and on
// line, and the service panel's buttons against the stepper peer.
#include "goniometer_fixture.h"
#include "goniometer_setup.h"
#include "tessary_goniometer.h"

namespace {

using gonio_test::Commands;
using gonio_test::Popup;
using gonio_test::Popups;

// Adds readers for labels, ranges, panel visibility and feet-to-metres conversion to the
// peer-backed goniometer fixture.
class GoniometerPanels : public gonio_test::GoniometerOnPeers {
protected:
    std::string Label(int panel, int control) const {
        std::string text;
        ui::GetCtrlAttribute(panel, control, ui::Attr::LabelText, &text);
        return text;
    }
    // Returns the minimum and maximum value attributes of a set-up panel control, in that order.
    std::pair<double, double> Range(int control) const {
        double low = 0, high = 0;
        ui::GetCtrlAttribute(gonio, control, ui::Attr::MinValue, &low);
        ui::GetCtrlAttribute(gonio, control, ui::Attr::MaxValue, &high);
        return {low, high};
    }
    // Starts at -1 so that a failed read cannot pass for hidden (0) or visible (1).
    int Visible(int panel) const {
        int visible = -1;
        ui::GetPanelAttribute(panel, ui::Attr::Visible, &visible);
        return visible;
    }
    // Treats the box's value as feet and divides it by 3.28083 in float, the same way the geometry
    // is expected to be sent. For example, 15 becomes about 4.572 m.
    float Metres(int control) const { return static_cast<float>(static_cast<float>(Box(gonio, control)) * (1 / 3.28083)); }
};

TEST_F(GoniometerPanels, UnitsRelabelAndReRangeTheOAPBoxesOnActivation) {
    const int boxes[3] = {GONIOPANEL_OAPMINHEIGHT, GONIOPANEL_OAPMAXHEIGHT, GONIOPANEL_OAPDISTANCE};
    const char* feet[3] = {"OAP Minimum Height (ft)", "OAP Maximum Height (ft)", "OAP Distance (ft)"};
    const char* metres[3] = {"OAP Minimum Height (m)", "OAP Maximum Height (m)", "OAP Distance (m)"};
    const float metricRanges[3][2] = {{0.02f, 0.2f}, {0.2f, 1.15f}, {2, 31}};

    ui::SetCtrlVal(setup, SETUPPANEL_UNITS, 1);
    EXPECT_EQ(Label(gonio, GONIOPANEL_OAPDISTANCE), "OAP Distance (m)") << "not before the panel is activated";
    ui::SendPanelEvent(gonio, ui::event::GotFocus, 0, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Label(gonio, boxes[k]), feet[k]);
        EXPECT_EQ(Range(boxes[k]), std::make_pair(static_cast<double>(metricRanges[k][0] * 3.28083f),
                                                  static_cast<double>(metricRanges[k][1] * 3.28083f)));
    }
    // The value is not converted: 15 is now read as feet, and goes out in metres.
    EXPECT_EQ(Box(gonio, GONIOPANEL_OAPDISTANCE), 15);
    // The geometry goes out in metres. The OAP angles come from the distance and each height, and
    // the distance to move is the minimum height, negated.
    GoniometerUpdateOAPValues();
    const float r = static_cast<float>(15 * (1 / 3.28083));
    float low = 0, high = 0;
    IndexerGetOAPMinMaxAngle(&low, &high);
    EXPECT_EQ(low, CalcOAPAngle(r, Metres(GONIOPANEL_OAPMINHEIGHT)));
    EXPECT_EQ(high, CalcOAPAngle(r, Metres(GONIOPANEL_OAPMAXHEIGHT)));
    EXPECT_EQ(IndexerOAPDistanceToMove(0), -Metres(GONIOPANEL_OAPMINHEIGHT));

    // Switching back to metres restores the metric labels and ranges, and still leaves the value
    // untouched.
    ui::SetCtrlVal(setup, SETUPPANEL_UNITS, 0);
    ui::SendPanelEvent(gonio, ui::event::GotFocus, 0, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Label(gonio, boxes[k]), metres[k]);
        EXPECT_EQ(Range(boxes[k]), std::make_pair(static_cast<double>(metricRanges[k][0]),
                                                  static_cast<double>(metricRanges[k][1])));
    }
    EXPECT_EQ(Box(gonio, GONIOPANEL_OAPDISTANCE), 15);
    // A changed length goes to the driver at once, in metres as entered.
    ui::SetCtrlVal(gonio, GONIOPANEL_OAPMINHEIGHT, 0.02);
    ui::SetCtrlVal(gonio, GONIOPANEL_OAPMAXHEIGHT, 0.5);
    ui::SetCtrlVal(gonio, GONIOPANEL_OAPDISTANCE, 20.0);
    // Committing the distance box is enough for all three lengths to reach the driver, with no
    // conversion in metric mode.
    Commit(OAPDistance, gonio, GONIOPANEL_OAPDISTANCE);
    EXPECT_EQ(IndexerOAPDistanceToMove(0), -0.02f);
    IndexerGetOAPMinMaxAngle(&low, &high);
    EXPECT_EQ(high, CalcOAPAngle(20, 0.5f));
}

TEST_F(GoniometerPanels, TheMenuShowsTheSetUpPanelWithTheDisabledLabels) {
    // The menu callbacks display the set-up panel and, through OAP5thAxis, the fifth-axis panel.
    // The motor-enable switches read "Disabled".
    GoniometerSetup(0, 0, nullptr, main);
    EXPECT_EQ(Visible(gonio), 1);
    EXPECT_EQ(Label(gonio, GONIOPANEL_ALPHAMOTORENABLED), "Alpha Motor Disabled");
    EXPECT_EQ(Label(gonio, GONIOPANEL_BETA1MOTORENABLED), "Beta1 Motor Disabled");
    EXPECT_EQ(Label(gonio, GONIOPANEL_BETA2MOTORENABLED), "Beta2 Motor Disabled");
    EXPECT_EQ(Label(gonio, GONIOPANEL_EPSILONMOTORENABLED), "Epsilon Motor Disabled");
    OAP5thAxis(0, 0, nullptr, main);
    EXPECT_EQ(Visible(fifth), 1);
}

TEST_F(GoniometerPanels, DoneOffLineHidesSendsTheGeometryAndReadsAlpha) {
    ui::DisplayPanel(gonio);
    ui::SetCtrlVal(gonio, GONIOPANEL_OAPDISTANCE, 25.0);
    // Off line the read-back fails and says so; there is no question.
    gonio_test::Answer({1});
    Commit(GonioSetupDone, gonio, GONIOPANEL_GONIOSETUPDONE);
    EXPECT_EQ(Visible(gonio), 0);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Goniometer Communications Error",
                                             "Error occured attempting to get indexer 0 absolution position.\n"
                                             "(-10003)"}}));
    float low = 0, high = 0;
    IndexerGetOAPMinMaxAngle(&low, &high);
    // The geometry is sent even though the read-back failed. The 0.5 maximum height is the panel's
    // existing value.
    EXPECT_EQ(high, CalcOAPAngle(25, 0.5f));
    EXPECT_TRUE(indexer.Commands().empty());
}

TEST_F(GoniometerPanels, DoneOnLineAsksWhetherToHomeTheOAP) {
    // The goniometer must be on line before Done will ask the homing question.
    ASSERT_EQ(Commit(GoniometerOnLine, main, PANEL_GONIOMETERONLINE), 0);
    ASSERT_TRUE(Popups().empty());
    const std::pair<std::string, std::string> question = {
        "OAP Reset Required",
        "After changing any Goniometer/OAP/5thAxis parameters, OAP should be sent home.\r\r  Would you like to "
        "continue with reset?"};

    // No: the OAP stays, alpha is read back.
    indexer.SetPhysicalPosition(0, 4000);
    indexer.ClearRecord();
    ui::ClearPopupLog();
    ui::DisplayPanel(gonio);
    gonio_test::Answer({0});
    Commit(GonioSetupDone, gonio, GONIOPANEL_GONIOSETUPDONE);
    EXPECT_EQ(Popups(), (std::vector<Popup>{question}));
    EXPECT_EQ(Visible(gonio), 0);
    const Commands readBack = {"<1\r", "ABSPOS\r"};
    // Answering No sends only alpha's position read-back.
    EXPECT_EQ(gonio_test::CollapsedOnce(indexer, readBack), readBack);
    EXPECT_DOUBLE_EQ(indexer.PhysicalPosition(0), 4000);

    // Yes: the OAP is homed with the panel's geometry, then read back twice.
    indexer.ClearRecord();
    ui::ClearPopupLog();
    gonio_test::Answer({1});
    Commit(GonioSetupDone, gonio, GONIOPANEL_GONIOSETUPDONE);
    EXPECT_EQ(Popups(), (std::vector<Popup>{question}));
    EXPECT_DOUBLE_EQ(indexer.PhysicalPosition(0), 751.5);
    const Commands homed = {"<1\r", "<1\r", "IN(1)\r", "EVENT1=1\r", "MOVEHOME=1\r", "BUSY\r", "EVENT1=-1\r",
                            "MOVEREG=-751.500000\r", "BUSY\r", "<1\r", "ABSPOS=0.0000\r",
                            "<1\r", "ABSPOS\r", "<1\r", "ABSPOS\r"};
    EXPECT_EQ(gonio_test::CollapsedOnce(indexer, homed), homed);
    // Axis 0's box ends at the angle for a 15 distance and a 0.02 height, within 1e-4.
    EXPECT_NEAR(Box(main, PANEL_GONIOMETERAXIS0), CalcOAPAngle(15, 0.02f), 1e-4);

    // A homing that fails is reported with its code.
    indexer.Unanswered("BUSY");
    ui::ClearPopupLog();
    // Two answers are queued: one for the homing question and one for the error popup that
    // follows.
    gonio_test::Answer({1, 1});
    Commit(GonioSetupDone, gonio, GONIOPANEL_GONIOSETUPDONE);
    EXPECT_EQ(Popups(), (std::vector<Popup>{question,
                                            {"Goniometer Communication Error",
                                             "Error occured commanding OAP to home (-4)"}}));
    // A count of 0 restores answered BUSY replies for later tests.
    indexer.Unanswered("BUSY", 0);
}

// Every character becomes its signed decimal followed by a comma. So 0xFF gives "-1," and an empty
// reply gives an empty string.
TEST(ReplyCharacterCodes, EachCharacterAsASignedDecimal) {
    EXPECT_EQ(ReplyCharacterCodes("OK"), "79,75,");
    EXPECT_EQ(ReplyCharacterCodes(""), "");
    EXPECT_EQ(ReplyCharacterCodes("\xFF/0`"), "-1,47,48,96,");
    // Beyond the 1000 bytes a fixed buffer would hold: the whole reply.
    const std::string codes = ReplyCharacterCodes(std::string(300, '\xB0').c_str());
    // Each 0xB0 byte reads as -80, giving "-80," of four characters, so 300 bytes give 1200
    // characters.
    EXPECT_EQ(codes.size(), 300u * 4);
    EXPECT_EQ(codes.substr(codes.size() - 8), "-80,-80,");
}

// Opens the stepper's port with the panel's own button, checks the status box reads 1, then clears
// the record so tests see only their own traffic.
class ServicePanel : public GoniometerPanels {
protected:
    void SetUp() override {
        GoniometerPanels::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Press(OAP5THAXIS_OAP5THAXISOPENCOMM), 0);
        ASSERT_EQ(Return(), 1);
        stepper.ClearRecord();
    }
    // Operates a button with the value 0.
    int Press(int control) { return ui::OperateCtrl(fifth, control, 0); }
    std::string Sent() const { return Text(fifth, OAP5THAXIS_LASTSENT); }
    std::string Received() const { return Text(fifth, OAP5THAXIS_LASTRECEIVED); }
    std::string Codes() const { return Text(fifth, OAP5THAXIS_LASTRECEIVEDDEC); }
    int Return() const { return static_cast<int>(Box(fifth, OAP5THAXIS_RETURN)); }
};

TEST_F(ServicePanel, EachButtonCallsItsDriverOperationAndShowsTheExchange) {
    EXPECT_EQ(OAP5thAxisGetOnLine(), 1);
    struct Row {
        int control;
        std::string command;
        int value = 0;  // what the operator enters (buttons: none)
    };
    // Rows with a value set a number in the control before operating it. Only the
    // absolute-position reset uses one here.
    const Row rows[] = {
        {OAP5THAXIS_OAP5THAXISGETFIRMWARE, "/1&\r\n"},
        {OAP5THAXIS_OAP5THAXISINITIALIZE, "/1m25h10V7500n0f1n2aE32000au10000aC5R\r\n"},
        {OAP5THAXIS_OAP5THAXISTERMINATE, "/1T\r\n"},
        {OAP5THAXIS_RESETABSPOS, "/1z1234R\r\n", 1234},
        {OAP5THAXIS_OAP5THAXISUPDATEPOS, "/1?0\r\n"},
        {OAP5THAXIS_OAP5THAXISENCODER, "/1?8\r\n"},
        {OAP5THAXIS_OAP5THAXISUPDATEINPUT, "/1?4\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        // 99 is a status no operation writes, so a button that leaves the box alone fails the
        // check that it reads 1.
        ui::SetCtrlVal(fifth, OAP5THAXIS_RETURN, 99);
        stepper.ClearRecord();
        ui::OperateCtrl(fifth, row.control, row.value);
        // Each button sends exactly one command and shows it as sent. The received box and the
        // decimal codes must match what the driver last received.
        EXPECT_EQ(Heard(stepper, 1), (Commands{row.command}));
        EXPECT_EQ(Return(), 1);
        EXPECT_EQ(Sent(), row.command);
        char received[1000];
        OAP5thAxisLastComReceivedMessage(received);
        EXPECT_EQ(Received(), received);
        EXPECT_EQ(Codes(), ReplyCharacterCodes(received));
    }
    // The position and encoder reads show the 1234 set by the reset row above.
    EXPECT_EQ(Box(fifth, OAP5THAXIS_ABSMOTORACTUAL), 1234);
    EXPECT_EQ(Box(fifth, OAP5THAXIS_ENCODERPOSITION), 1234);

    // The input bits go to their lamps.
    stepper.SetInputs(0b1010);
    Press(OAP5THAXIS_OAP5THAXISUPDATEINPUT);
    int lamps[4];
    for (int bit = 0; bit < 4; ++bit) {
        const int leds[4] = {OAP5THAXIS_OPTOBIT0, OAP5THAXIS_OPTOBIT1, OAP5THAXIS_OPTOBIT2, OAP5THAXIS_OPTOBIT3};
        ui::GetCtrlVal(fifth, leds[bit], &lamps[bit]);
    }
    int inputs = 0;
    OAP5thAxisGetInputs(&inputs);
    for (int bit = 0; bit < 4; ++bit) EXPECT_EQ(lamps[bit], (inputs >> bit) & 1) << bit;
    EXPECT_EQ(lamps[1], 1);
    EXPECT_EQ(lamps[3], 1);

    // A reply of the two letters O and K.
    stepper.ReplaceReplies("&", std::string("OK\n"));
    Press(OAP5THAXIS_OAP5THAXISGETFIRMWARE);
    EXPECT_EQ(Return(), -4) << "no firmware name";
    // "OK" is not a firmware name, so the status is -4. The codes include the reply's newline
    // (10).
    EXPECT_EQ(Codes(), "79,75,10,");
    // The longest reply the driver keeps is shown whole.
    stepper.ReplaceReplies("&", std::string(80, 'Z') + "\n");
    Press(OAP5THAXIS_OAP5THAXISGETFIRMWARE);
    // An 80-character reply is kept as its first 51 characters. Each "90," is three characters,
    // giving 153.
    EXPECT_EQ(Received(), std::string(51, 'Z'));
    EXPECT_EQ(Codes().size(), 51u * 3);

    // Homing runs the whole homing of the driver.
    Press(OAP5THAXIS_OAP5THAXISHOME);
    EXPECT_EQ(Return(), 1);
    EXPECT_EQ(stepper.StepsFromSwitch(), 25250);

    // Close and Make Avail: no status shown.
    ui::SetCtrlVal(fifth, OAP5THAXIS_RETURN, 99);
    OAP5thAxisSetAvailable(0);
    Press(OAP5THAXIS_OAP5THAXISMAKEAVAIL);
    EXPECT_EQ(OAP5thAxisGetAvailable(), 1);
    Press(OAP5THAXIS_OAP5THAXISCLOSECOMM);
    EXPECT_EQ(OAP5thAxisGetOnLine(), 0);
    EXPECT_EQ(Return(), 99);
}

TEST_F(ServicePanel, MovesWaitForTheAxisAndEndWithTheStop) {
    ui::SetCtrlVal(fifth, OAP5THAXIS_ABSMOTOR, 5000);
    Commit(AbsMotorPosition, fifth, OAP5THAXIS_ABSMOTOR);
    // A move is the move command, a position poll, then the terminate that ends it.
    const Commands absolute = {"/1A5000R\r\n", "/1?0\r\n", "/1T\r\n"};
    EXPECT_EQ(gonio_test::CollapsedOnce(stepper, absolute), absolute);
    EXPECT_EQ(stepper.Position(), 5000);
    EXPECT_EQ(Return(), 1) << "the end of the move";

    // The displacement for the test distance and angle, then "Move Now".
    ui::SetCtrlVal(fifth, OAP5THAXIS_OAPTESTANGLE, 0.5);
    Commit(OAPTestAngle, fifth, OAP5THAXIS_OAPTESTANGLE);
    const float displacement = OAP5thAxisLinearDispCalc(15, 0.5f);
    EXPECT_NEAR(Box(fifth, OAP5THAXIS_MOVEABSDISTANCE), displacement, 1e-6);
    stepper.ClearRecord();
    Press(OAP5THAXIS_OAP5THAXISMOVENOW);
    // The box's distance in metres times 40/0.0254 threads per metre times 1600 steps a turn,
    // truncated to an int, gives the steps expected in the A command.
    const int steps = static_cast<int>(static_cast<float>(Box(fifth, OAP5THAXIS_MOVEABSDISTANCE)) * (40 / 0.0254) * 1600);
    const Commands linear = {"/1A" + std::to_string(steps) + "R\r\n", "/1?0\r\n", "/1T\r\n"};
    EXPECT_EQ(gonio_test::CollapsedOnce(stepper, linear), linear);
    EXPECT_EQ(stepper.Position(), steps);
}

TEST_F(ServicePanel, SettingsTheDriverKeeps) {
    // A gain factor the driver does not keep comes back as 1; no status is shown.
    ui::SetCtrlVal(fifth, OAP5THAXIS_RETURN, 99);
    ui::SetCtrlVal(fifth, OAP5THAXIS_GAINFACTOR, 3.0);
    Press(OAP5THAXIS_OAP5THAXISGAINSEND);
    // The gain factor the driver kept is written back into the box: 1 for the 3.0 it did not keep,
    // 1.5 for the 1.5 it did.
    EXPECT_EQ(Box(fifth, OAP5THAXIS_GAINFACTOR), 1);
    ui::SetCtrlVal(fifth, OAP5THAXIS_GAINFACTOR, 1.5);
    Press(OAP5THAXIS_OAP5THAXISGAINSEND);
    EXPECT_EQ(Box(fifth, OAP5THAXIS_GAINFACTOR), 1.5);
    EXPECT_EQ(Return(), 99);
    stepper.ClearRecord();
    OAP5thAxisMoveAbsolute(1000);
    // With a gain of 1.5, an absolute move to 1000 goes out as A1500.
    EXPECT_EQ(Heard(stepper, 1), (Commands{"/1A1500R\r\n"}));

    // Screw and steps per revolution go to the driver and show their status.
    ui::SetCtrlVal(fifth, OAP5THAXIS_OAPTHREADERSPERREV, 20.0);
    Press(OAP5THAXIS_OAPSETTHREADSPERINCH);
    EXPECT_EQ(Return(), 1);
    ui::SetCtrlVal(fifth, OAP5THAXIS_OAPABSPOSITIONPERREV, 800);
    Press(OAP5THAXIS_OAPABSSETABSPOSPERREV);
    EXPECT_EQ(Return(), 1);
    OAP5thAxisSetGainFactor(1);
    stepper.ClearRecord();
    OAP5thAxisMoveLinearDistance(0.05f);
    // 0.05 m times 20/0.0254 threads per metre times 800 steps a turn gives 31496.06, sent
    // truncated as 31496.
    EXPECT_EQ(Heard(stepper, 1), (Commands{"/1A31496R\r\n"})) << "5 cm at 20 threads an inch and 800 steps a turn";

    // The virtual home offset: each panel's box goes to the driver and shows
    // what the driver kept; the other panel's box is left alone.
    ui::SetCtrlVal(fifth, OAP5THAXIS_VIRTUALHOMEOFFSET, 23000);
    ui::SetCtrlVal(gonio, GONIOPANEL_OAP5THVIRTHOMEOFFSET, 30000);
    // Committing the set-up panel's box sets the driver's offset and leaves the service panel's
    // box alone. The next commit shows the reverse.
    Commit(VirtualHomeOffset, gonio, GONIOPANEL_OAP5THVIRTHOMEOFFSET);
    EXPECT_EQ(OAP5thAxisGetVirtualHomeOffset(), 30000);
    EXPECT_EQ(Box(fifth, OAP5THAXIS_VIRTUALHOMEOFFSET), 23000);
    Commit(VirtualHomeOffset, fifth, OAP5THAXIS_VIRTUALHOMEOFFSET);
    EXPECT_EQ(OAP5thAxisGetVirtualHomeOffset(), 23000);
    EXPECT_EQ(Box(gonio, GONIOPANEL_OAP5THVIRTHOMEOFFSET), 30000);
    OAP5thAxisSetVirtualHomeOffset(12345);
    // On GotFocus, the service panel's box is refreshed from the driver's offset.
    ui::SendPanelEvent(fifth, ui::event::GotFocus, 0, 0);
    EXPECT_EQ(Box(fifth, OAP5THAXIS_VIRTUALHOMEOFFSET), 12345);

    // The motor speed is kept by the driver and used by the next set-up.
    ui::SetCtrlVal(fifth, OAP5THAXIS_MOTORSPEED, 6000);
    Commit(MotorSpeedSet, fifth, OAP5THAXIS_MOTORSPEED);
    stepper.ClearRecord();
    Press(OAP5THAXIS_OAP5THAXISINITIALIZE);
    // The next Initialize carries the new speed in its V field.
    EXPECT_EQ(Heard(stepper, 1), (Commands{"/1m25h10V6000n0f1n2aE32000au10000aC5R\r\n"}));

    Press(OAP5THAXIS_OAP5THAXISDONE);
    EXPECT_EQ(Visible(fifth), 0);
}

}  // namespace
