// Moving the goniometer to a point with the real driver on both peers: the
// order of the moves across the two controllers, the RL conversion of beta1,
// the fifth axis's distance in English units, disabled axes, peers that stay
// silent, and manual mode with its popup pressed from a helper thread.
#include <QDoubleSpinBox>
#include <QTest>
#include <cmath>
#include <cstdio>

#include "angle_systems.h"
#include "goniometer_fixture.h"
#include "goniometer_setup.h"
#include "tessary_goniometer.h"
#include "widget_probe.h"

namespace {

using gonio_test::Commands;
using gonio_test::Popup;
using gonio_test::Popups;

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Step position of the fifth axis for an OAP distance (m) and angle, as the
// driver computes it with its default screw.
int FifthAxisSteps(float distance, float alpha) {
    return static_cast<int>(OAP5thAxisLinearDispCalc(distance, alpha) * (40 / 0.0254) * 1600);
}

std::string StepperMove(int steps) { return "/1A" + std::to_string(steps) + "R\r\n"; }

std::string OAPMove(float alpha) {
    return Format("MOVEA=%.4f\r", static_cast<double>(IndexerOAPDistanceToMove(alpha) * 10000.0f));
}

// Motors 1..3 of a CIE goniometer position started without waiting.
Commands PreIssued(const GonioPosition& p) {
    return {"<2\r", Format("MOVEA=%.4f\r", p.beta1 * 100.0), "<3\r", Format("MOVEA=%.4f\r", p.beta2 * 100.0),
            "<4\r", Format("MOVEA=%.4f\r", p.epsilon * 90.0)};
}

// The same targets waited for, each axis read back.
Commands Waited(const GonioPosition& p) {
    Commands out;
    const double targets[3] = {p.beta1 * 100.0, p.beta2 * 100.0, p.epsilon * 90.0};
    for (int motor = 1; motor < 4; ++motor) {
        const std::string select = "<" + std::to_string(motor + 1) + "\r";
        out.insert(out.end(), {select, Format("MOVEA=%.4f\r", targets[motor - 1]), "BUSY\r", select, "ABSPOS\r"});
    }
    return out;
}

class OnLine : public gonio_test::GoniometerOnPeers {
protected:
    void SetUp() override {
        GoniometerOnPeers::SetUp();
        if (HasFatalFailure()) return;
        for (const int ring : {GONIOPANEL_SPEEDALPHA, GONIOPANEL_SPEEDBETA1, GONIOPANEL_SPEEDBETA2,
                               GONIOPANEL_SPEEDEPSILON})
            ui::SetCtrlVal(gonio, ring, 1);
        ui::SetCtrlVal(gonio, GONIOPANEL_OAP5THAXISAVAIL, 1);
        ASSERT_EQ(Commit(GoniometerOnLine, main, PANEL_GONIOMETERONLINE), 0);
        ASSERT_TRUE(Popups().empty());
        ASSERT_EQ(OAP5thAxisGetOnLine(), 1);
        WaitForStepper();
        Clear();
    }
    void Clear() {
        indexer.ClearRecord();
        stepper.ClearRecord();
        ui::ClearPopupLog();
    }
    // The fifth axis's moves are not waited for: let the last one end.
    void WaitForStepper() {
        for (int i = 0; i < 500 && stepper.Moving(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // What each peer heard, once it is what the test expects (or after a second).
    void ExpectHeard(const Commands& onIndexer, const Commands& onStepper) {
        WaitForStepper();
        EXPECT_EQ(gonio_test::CollapsedOnce(indexer, onIndexer), onIndexer);
        EXPECT_EQ(gonio_test::CollapsedOnce(stepper, onStepper), onStepper);
    }
    void SetAlphaBox(double alpha) { ui::SetCtrlVal(main, PANEL_GONIOMETERAXIS0, alpha); }
};

TEST_F(OnLine, APointUpThenAPointDown) {
    using gonio_test::Arrival;
    // Up: the rotary axes are started, the OAP moves and is read back, then the
    // fifth axis follows the angle read back; the rotary axes are waited for,
    // and the fifth axis is placed once more for the point's angle.
    GonioPosition up{0.5f, 10, 20, 30};
    clock.ClearRecords();
    ASSERT_EQ(Goniometer_5thAxis_Move(0, 0, &up, 0), 1);
    const auto pauses = clock.Pauses();
    EXPECT_NE(std::find(pauses.begin(), pauses.end(), 150u), pauses.end()) << "the rotary axes get a start";
    const float readBack = IndexerGetLastCorrectedAbsPosition(0);
    EXPECT_NEAR(readBack, 0.5f, 0.001f);
    Commands onIndexer = gonio_test::Appended(PreIssued(up), {"<1\r", OAPMove(0.5f), "BUSY\r", "<1\r", "ABSPOS\r"});
    onIndexer = gonio_test::Appended(onIndexer, Waited(up));
    const std::string follow = StepperMove(FifthAxisSteps(15, readBack));
    const std::string place = StepperMove(FifthAxisSteps(15, 0.5f));
    ExpectHeard(onIndexer, {follow, place});
    // The OAP's move is heard before the fifth axis's, which comes before the
    // rotary axes are waited for; the second placement comes last.
    EXPECT_LT(Arrival(indexer, OAPMove(0.5f)), Arrival(stepper, follow));
    EXPECT_LT(Arrival(stepper, follow), Arrival(indexer, "MOVEA=1000.0000\r", 1));
    EXPECT_LT(Arrival(indexer, "ABSPOS\r", 3), Arrival(stepper, place, follow == place ? 1 : 0));
    EXPECT_TRUE(Popups().empty());
    // The boxes hold the position as requested.
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS0), 0.5f);
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS3), 30.0f);
    EXPECT_EQ(stepper.Position(), FifthAxisSteps(15, 0.5f));
    EXPECT_DOUBLE_EQ(indexer.Position(2), 2000);

    // Down: the fifth axis first, placed for the previous point's angle, then the OAP.
    Clear();
    GonioPosition down{0.2f, -10, 0, 45};
    ASSERT_EQ(Goniometer_5thAxis_Move(0, 0, &down, 0), 1);
    onIndexer = gonio_test::Appended(PreIssued(down), {"<1\r", OAPMove(0.2f), "BUSY\r", "<1\r", "ABSPOS\r"});
    onIndexer = gonio_test::Appended(onIndexer, Waited(down));
    ExpectHeard(onIndexer, {StepperMove(FifthAxisSteps(15, 0.5f)), StepperMove(FifthAxisSteps(15, 0.2f))});
    EXPECT_LT(Arrival(stepper, StepperMove(FifthAxisSteps(15, 0.5f))), Arrival(indexer, OAPMove(0.2f)));

    // An angle equal to the present one counts as going down.
    Clear();
    const float here = IndexerGetLastCorrectedAbsPosition(0);
    SetAlphaBox(here);
    EXPECT_EQ(MoveOAPand5thAxis(here, 0), 1);
    EXPECT_LT(Arrival(stepper, StepperMove(FifthAxisSteps(15, here))), Arrival(indexer, OAPMove(here)));
}

TEST_F(OnLine, AnAngleBeyondTheOAPRangeIsClampedSilently) {
    float low = 0, high = 0;
    IndexerGetOAPMinMaxAngle(&low, &high);
    GonioPosition far{high + 3, 0, 0, 0};
    ASSERT_EQ(MoveAllMotors(&far, 0, 0, 0), 1);
    EXPECT_TRUE(Popups().empty());
    EXPECT_LT(gonio_test::Arrival(indexer, OAPMove(high)), goniometer_peers::SteadyTime::max());
}

TEST_F(OnLine, RLMovesBeta1ByItsOffsetAndReadsItBackWithout) {
    ui::SetCtrlVal(main, PANEL_MACROUNIT, 2);
    GonioPosition point{0.3f, 30, 0, 0};
    ASSERT_EQ(Goniometer_5thAxis_Move(0, 2, &point, 0), 1);
    EXPECT_DOUBLE_EQ(indexer.Position(1), -6000) << "beta1 - 90 degrees at 100 units a degree";
    EXPECT_EQ(GoniometerUpdatePosition(1), 1);
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS1), 30) << "the read-back equals the commanded beta1";

    // With an offset the motor goes that much further; the read-back does not remove it.
    ui::SetCtrlVal(gonio, GONIOPANEL_BETA1RLOFFSET, 3.0);
    Clear();
    EXPECT_EQ(MoveMotor(1, &point, 0, 0, 2), 1);
    const Commands rl = {"<2\r", "MOVEA=-5700.0000\r", "BUSY\r", "<2\r", "ABSPOS\r"};
    EXPECT_EQ(gonio_test::CollapsedOnce(indexer, rl), rl);
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS1), 33);

    // Home in RL puts the beta1 motor at the offset; with any other unit at 0.
    EXPECT_EQ(Goniometer_5thAxis_AllHome(0, 2, 0), 1);
    EXPECT_DOUBLE_EQ(indexer.Position(1), 300);
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS1), 93);
    ui::SetCtrlVal(main, PANEL_MACROUNIT, 1);
    EXPECT_EQ(Goniometer_5thAxis_AllHome(0, 1, 0), 1);
    EXPECT_DOUBLE_EQ(indexer.Position(1), 0);
    EXPECT_TRUE(Popups().empty());
}

TEST(RLConversion, TheOffsetIsUsedUpToFiveDegrees) {
    // The conversions read the offset from the set-up panel.
    StartScriptedUserInterface();
    const int gonio = ui::LoadPanel(0, gonio_test::kPanelFile, GONIOPANEL);
    ASSERT_GT(gonio, 0);
    SetPanelHandle(TessaryPanel::Gonio, gonio);
    struct Case {
        int system, unit;
        double offset;
        float motor;  // for beta1 = 30
    };
    const Case cases[] = {{0, 2, 5.0, -55}, {0, 2, 5.01, -60}, {0, 2, -5.0, -65}, {0, 2, -5.01, -60},
                          {0, 1, 3.0, 30},  {1, 2, 3.0, 30},   {0, 3, 0, 30}};
    for (const Case& c : cases) {
        ui::SetCtrlVal(gonio, GONIOPANEL_BETA1RLOFFSET, c.offset);
        float angle = 30;
        GoniometerBetaRLCIEAngleToMotorInput(c.system, c.unit, &angle);
        EXPECT_FLOAT_EQ(angle, c.motor) << c.system << " " << c.unit << " " << c.offset;
        float back = angle;
        GoniometerBetaRLMotorOutputToCIEAngle(c.system, c.unit, &back);
        EXPECT_FLOAT_EQ(back, c.system == 0 && c.unit == 2 ? angle + 90 : angle);
    }
    ui::DiscardPanel(gonio);
    SetPanelHandle(TessaryPanel::Gonio, 0);
    StopScriptedUserInterface();
}

TEST_F(OnLine, EnglishUnitsPlaceTheFifthAxisFromTheDistanceInMetres) {
    ui::SetCtrlVal(setup, SETUPPANEL_UNITS, 1);
    const float feet = 15 * 3.28083f;
    ui::SetCtrlAttribute(gonio, GONIOPANEL_OAPDISTANCE, ui::Attr::MaxValue, 101.706);
    ui::SetCtrlVal(gonio, GONIOPANEL_OAPDISTANCE, static_cast<double>(feet));
    SetAlphaBox(0.4);
    EXPECT_EQ(MoveOAP5thAxis(), 1);
    const int steps = FifthAxisSteps(static_cast<float>(feet * (1 / 3.28083)), 0.4f);
    EXPECT_EQ(Heard(stepper, 1), (Commands{StepperMove(steps)}));
    EXPECT_NEAR(steps, FifthAxisSteps(15, 0.4f), 1);
}

TEST_F(OnLine, ADisabledAxisIsNeitherMovedHomedNorRead) {
    ui::SetCtrlVal(gonio, GONIOPANEL_BETA2MOTORENABLED, 1);
    ui::SetCtrlVal(main, PANEL_GONIOMETERAXIS2, 7.5);
    GonioPosition point{0.3f, 5, 25, 10};
    EXPECT_EQ(MoveMotor(2, &point, 0, 0, 0), 1);
    EXPECT_EQ(GoniometerUpdatePosition(2), 1);
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS2), 7.5);
    ASSERT_EQ(Goniometer_5thAxis_Move(0, 0, &point, 0), 1);
    for (const auto& c : indexer.Commands()) EXPECT_NE(c, "<3\r") << "motor 2 was addressed";

    // A disabled OAP: the stage neither moves nor homes and alpha is not read.
    ui::SetCtrlVal(gonio, GONIOPANEL_ALPHAMOTORENABLED, 1);
    Clear();
    SetAlphaBox(0.25);
    EXPECT_EQ(MoveOAP(0.4f, 0), 1);
    EXPECT_EQ(GoniometerUpdatePosition(0), 1);
    EXPECT_EQ(MoveOAPand5thAxisHome(), 1);
    for (const auto& c : indexer.Commands()) EXPECT_NE(c, "<1\r") << "the OAP was addressed";
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS0), 0.25);
    EXPECT_EQ(GoniometerMotorDisabled(4), 1);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(OnLine, ASilentStepperEndsThePointAsAFailure) {
    GonioPosition point{0.6f, 1, 2, 3};
    ui::SetCtrlVal(main, PANEL_GONIOMETERAXIS3, -1.0);
    stepper.Unanswered("A");
    gonio_test::Answer({1, 1});
    EXPECT_EQ(Goniometer_5thAxis_Move(0, 0, &point, 0), -1);
    EXPECT_EQ(MoveAllMotors(&point, 0, 0, 0), -5) << "also the second time";
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Error moving OAP 5th Axis", "Error occured moving OAP 5th Axis?"},
                                            {"Error moving OAP 5th Axis", "Error occured moving OAP 5th Axis?"}}))
        << "popups: " << Popups().size();
    // The pre-issued axes went on, the waited moves did not come.
    EXPECT_DOUBLE_EQ(indexer.Position(3), 270);
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS3), -1) << "the boxes were not set";
    stepper.Unanswered("A", 0);
}

TEST_F(OnLine, ASilentPositionQueryIsReportedAndLeavesTheBox) {
    ui::SetCtrlVal(main, PANEL_MACROUNIT, 2);
    ui::SetCtrlVal(main, PANEL_GONIOMETERAXIS1, 12.0);
    indexer.Unanswered("ABSPOS", 1);
    gonio_test::Answer({1});
    EXPECT_EQ(GoniometerUpdatePosition(1), -1);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Goniometer Communications Error",
                                             "Error occured attempting to get indexer 1 absolution position.\n"
                                             "(-10005)"}}));
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS1), 12) << "never the marker's angle";
}

TEST_F(OnLine, OutsideTheGoniometerSystemOneAxisMovesAllThree) {
    ui::SetCtrlVal(setup, SETUPPANEL_GEOMETRY, 2);
    GonioPosition application{0.33f, 10, 20, 30};
    const float in[4] = {0.33f, 10, 20, 30};
    float cie[4];
    ASSERT_EQ(TransformGeometricalSystem(2, 0, in, cie), 1);
    EXPECT_EQ(MoveMotor(1, &application, 0, 2, 0), 1);
    const Commands expected = {"<2\r", Format("MOVEA=%.4f\r", cie[1] * 100.0f), "BUSY\r",
                               "<3\r", Format("MOVEA=%.4f\r", cie[2] * 100.0f), "BUSY\r",
                               "<4\r", Format("MOVEA=%.4f\r", cie[3] * 90.0f),  "BUSY\r",
                               "<1\r", "ABSPOS\r", "<2\r", "ABSPOS\r", "<3\r", "ABSPOS\r", "<4\r", "ABSPOS\r"};
    EXPECT_EQ(gonio_test::CollapsedOnce(indexer, expected), expected);

    // Only the named axis is tested for being disabled.
    ui::SetCtrlVal(gonio, GONIOPANEL_BETA1MOTORENABLED, 1);
    Clear();
    EXPECT_EQ(MoveMotor(1, &application, 1, 2, 0), 1);
    EXPECT_TRUE(indexer.Commands().empty());
    EXPECT_EQ(MoveMotor(2, &application, 1, 2, 0), 1);
    EXPECT_EQ(Heard(indexer, 6).size(), 6u) << "all three pre-issued";

    // A position the library cannot convert.
    gonio_test::Answer({1});
    GonioPosition impossible{0.33f, std::nanf(""), 0, 0};
    EXPECT_EQ(MoveMotor(2, &impossible, 0, 2, 0), -1);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Coordinate Transformation Error",
                                             "Error occured transforming to CIE Geometry (-7)"}}));
}

// The operator types into the main panel's angle boxes: whatever is typed
// reaches the program, which refuses an angle beyond its axis' range.
TEST_F(OnLine, AnAngleTypedBeyondItsRangeIsRefusedAndNothingMoves) {
    GoniometerSetMinMaxAngles(main, PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2,
                              PANEL_GONIOMETERAXIS3);
    for (const int box : {PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2}) {  // as the refresh makes them when on line
        ui::SetCtrlAttribute(main, box, ui::Attr::Dimmed, 0);
        ui::SetCtrlAttribute(main, box, ui::Attr::CtrlMode, ui::kHot);
    }
    ui::DisplayPanel(main);
    ASSERT_LT(GonioMaxAngles()[1], 150);
    ASSERT_LT(GonioMaxAngles()[2], 95);
    Clear();
    gonio_test::Answer({1, 1});
    const struct {
        const char* box;
        int control;
        const char* typed;
        double value;
    } typed[] = {{"PANEL_GONIOMETERAXIS1", PANEL_GONIOMETERAXIS1, "150", 150},
                 {"PANEL_GONIOMETERAXIS2", PANEL_GONIOMETERAXIS2, "95", 95}};
    for (const auto& t : typed) {
        auto* box = CtrlWidget<QDoubleSpinBox>(main, t.box);
        ASSERT_TRUE(box && box->isEnabled() && !box->isReadOnly()) << t.box;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, t.typed);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(Box(main, t.control), t.value) << t.typed;
    }
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Invalid Goniometer Angle", "Invalid Goniomter Angle Entered"},
                                            {"Invalid Goniometer Angle", "Invalid Goniomter Angle Entered"}}));
    EXPECT_TRUE(indexer.Commands().empty());
    EXPECT_TRUE(stepper.Commands().empty());
}

TEST_F(OnLine, TypedAnglesHomingAndZeroingFromTheMainPanel) {
    ui::SetCtrlVal(gonio, GONIOPANEL_OAPOFFSETANGLEDEG, 0.1);
    GoniometerSetMinMaxAngles(main, PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2,
                              PANEL_GONIOMETERAXIS3);
    // A typed alpha is the angle shown: the OAP goes to it plus the offset.
    SetAlphaBox(0.3);
    EXPECT_EQ(Commit(GoniometerAxis0, main, PANEL_GONIOMETERAXIS0), 0);
    EXPECT_NEAR(IndexerGetLastCorrectedAbsPosition(0), 0.4f, 0.001f);
    EXPECT_NEAR(Box(main, PANEL_GONIOMETERAXIS0), 0.3, 0.001);
    // The fifth axis's step position as it stood after its move was commanded.
    EXPECT_GT(Box(main, PANEL_OAPSPECIALAXIS), 0);
    // Beyond the range: refused, nothing moves. The boxes' own ranges keep
    // such values out; an offset changed since the limits were set does not.
    Clear();
    gonio_test::Answer({1, 1});
    SetAlphaBox(GonioMaxAngles()[0] - 0.1f);
    ui::SetCtrlVal(gonio, GONIOPANEL_OAPOFFSETANGLEDEG, 0.2);
    EXPECT_EQ(Commit(GoniometerAxis0, main, PANEL_GONIOMETERAXIS0), -1);
    ui::SetCtrlVal(gonio, GONIOPANEL_OAPOFFSETANGLEDEG, 0.1);
    ui::SetCtrlAttribute(main, PANEL_GONIOMETERAXIS2, ui::Attr::MaxValue, 1000.0);
    ui::SetCtrlVal(main, PANEL_GONIOMETERAXIS2, static_cast<double>(GonioMaxAngles()[2] + 1));
    EXPECT_EQ(Commit(GoniometerAxis2, main, PANEL_GONIOMETERAXIS2), -1);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Invalid Goniometer Angle", "Invalid Goniomter Angle Entered"},
                                            {"Invalid Goniometer Angle", "Invalid Goniomter Angle Entered"}}));
    EXPECT_TRUE(indexer.Commands().empty());
    EXPECT_TRUE(stepper.Commands().empty());

    // A typed rotary angle moves its axis and reads all four back.
    ui::SetCtrlVal(main, PANEL_GONIOMETERAXIS2, 15.0);
    EXPECT_EQ(Commit(GoniometerAxis2, main, PANEL_GONIOMETERAXIS2), 0);
    EXPECT_DOUBLE_EQ(indexer.Position(2), 1500);
    const Commands typed = {"<3\r", "MOVEA=1500.0000\r", "BUSY\r", "<3\r", "ABSPOS\r", "<1\r", "ABSPOS\r",
                            "<2\r", "ABSPOS\r",         "<3\r", "ABSPOS\r", "<4\r", "ABSPOS\r"};
    EXPECT_EQ(gonio_test::CollapsedOnce(indexer, typed), typed);
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS2), 15);

    // Home of a rotary axis: motor position 0.
    Clear();
    EXPECT_EQ(Commit(Home2, main, PANEL_HOME2), 0);
    const Commands home = {"<3\r", "MOVEA=0.0000\r", "BUSY\r", "<3\r", "ABSPOS\r"};
    EXPECT_EQ(gonio_test::CollapsedOnce(indexer, home), home);
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS2), 0);

    // Zeroing asks first; No leaves the axis.
    indexer.SetPhysicalPosition(3, 450);
    Clear();
    gonio_test::Answer({0});
    EXPECT_EQ(Commit(ZeroIndexer3, main, PANEL_ZEROINDEXER3), 0);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Confirm Zeroing Theta",
                                             "Manually Set Goniometer Position to 0.00.  Do you want to continue?"}}));
    EXPECT_TRUE(indexer.Commands().empty());
    gonio_test::Answer({1});
    EXPECT_EQ(Commit(ZeroIndexer3, main, PANEL_ZEROINDEXER3), 0);
    const Commands zero = {"<4\r", "ABSPOS=0.0000\r", "<4\r", "ABSPOS\r"};
    EXPECT_EQ(gonio_test::CollapsedOnce(indexer, zero), zero);
    EXPECT_DOUBLE_EQ(indexer.Position(3), 0);
    EXPECT_DOUBLE_EQ(indexer.PhysicalPosition(3), 450);

    // Home of the OAP homes the fifth axis too and shows its offset.
    Clear();
    EXPECT_EQ(Commit(Home0, main, PANEL_HOME0), 0);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(stepper.Position(), 0);
    EXPECT_DOUBLE_EQ(indexer.PhysicalPosition(0), 751.5);
    EXPECT_EQ(Box(main, PANEL_OAP5THAXISVIRTUALOFF), 25250);
    EXPECT_NEAR(Box(main, PANEL_GONIOMETERAXIS0), CalcOAPAngle(15, 0.02f) - 0.1f, 1e-4);
}

TEST_F(OnLine, TheFifthAxisButtonAndTheCommandDump) {
    EXPECT_EQ(Commit(DebugComDump, main, PANEL_DEBUGCOMDUMP), 0);
    SetAlphaBox(0.35);
    EXPECT_EQ(Commit(Move5thAxis, main, PANEL_MOVE), 0);
    const std::string move = StepperMove(FifthAxisSteps(15, 0.35f));
    // The main panel's refresh after the move reads the position.
    EXPECT_EQ(Heard(stepper, 2), (Commands{move, "/1?0\r\n"}));
    EXPECT_EQ(Text(fifth, OAP5THAXIS_LASTSENT), move);
    EXPECT_EQ(Box(fifth, OAP5THAXIS_RETURN), 1);
    GoniometerUpdatePosition(1);
    const std::string dump = ReadFile(folder.path() + "/temp/TessaryDump.txt");
    EXPECT_NE(dump.find(move), std::string::npos) << dump;
    EXPECT_NE(dump.find("<2\r\nABSPOS\r\n"), std::string::npos) << dump;

    // Off line the button shows the failure.
    OAP5thAxisPutOffLine();
    gonio_test::Answer({1});
    EXPECT_EQ(Commit(Move5thAxis, main, PANEL_MOVE), 0);
    EXPECT_EQ(Box(fifth, OAP5THAXIS_RETURN), -1);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Error moving OAP 5th Axis", "Error occured moving OAP 5th Axis?"}}));
}

// Presses a button of the manual-move popup from another thread as soon as
// the popup is up, and notes what the popup showed.
class ManualMovePresser {
public:
    explicit ManualMovePresser(int button) {
        thread_ = std::thread([this, button] {
            while (!stop_) {
                const int panel = ui::GetActivePanel();
                std::string name;
                if (panel > 0 && ui::GetPanelAttribute(panel, ui::Attr::ConstantName, &name) == 0 &&
                    name == "MOVEGENIOM") {
                    double value = 0;
                    ui::GetCtrlVal(panel, MOVEGENIOM_GONIOMETERAXIS1, &value);
                    beta1 = value;
                    ui::GetCtrlAttribute(panel, MOVEGENIOM_GONIOMETERAXIS1, ui::Attr::LabelText, &beta1Label);
                    ui::OperateCtrl(panel, button, 0);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ended_ = true;
        });
    }
    // The popup is gone: serve the helper's last calls until it ends.
    void Finish() {
        stop_ = true;
        while (!ended_) ui::ProcessSystemEvents();
        thread_.join();
    }
    double beta1 = 0;
    std::string beta1Label;

private:
    std::atomic<bool> stop_{false}, ended_{false};
    std::thread thread_;
};

TEST_F(OnLine, ManualModeAsksTheOperatorAndMovesNothing) {
    ui::SetCtrlVal(setup, SETUPPANEL_GONIOMETERMANMODE, 1);
    CheckGUIManualMode();
    int visible = 1;
    ui::GetCtrlAttribute(main, PANEL_HOME1, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    ui::GetCtrlAttribute(main, PANEL_TEXTMSG_3, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 1);
    SetAlphaBox(0.45);
    ui::SetCtrlVal(main, PANEL_GONIOMETERAXIS1, -3.0);
    GonioPosition point{0.7f, 15, 25, 35};

    ManualMovePresser cancel(MOVEGENIOM_MOVECANCEL);
    EXPECT_EQ(Goniometer_5thAxis_Move(0, 0, &point, 0), -1);
    cancel.Finish();
    EXPECT_EQ(cancel.beta1, 15) << "the popup shows the position";
    EXPECT_EQ(cancel.beta1Label, "b1\xB0");
    EXPECT_TRUE(indexer.Commands().empty());
    EXPECT_TRUE(stepper.Commands().empty());
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS1), -3) << "the angle boxes are not set";

    // After OK the fifth axis is placed for the angle the alpha box still holds.
    ManualMovePresser ok(MOVEGENIOM_MOVEOK);
    EXPECT_EQ(Goniometer_5thAxis_Move(0, 0, &point, 0), 1);
    ok.Finish();
    EXPECT_TRUE(indexer.Commands().empty());
    EXPECT_EQ(Heard(stepper, 1), (Commands{StepperMove(FifthAxisSteps(15, 0.45f))}));
    EXPECT_EQ(Box(main, PANEL_GONIOMETERAXIS1), -3);

    // A fifth axis that fails there fails the point.
    Clear();
    stepper.Unanswered("A");
    gonio_test::Answer({1});
    ManualMovePresser again(MOVEGENIOM_MOVEOK);
    EXPECT_EQ(Goniometer_5thAxis_Move(0, 0, &point, 0), -2);
    again.Finish();
    EXPECT_EQ(Popups().size(), 1u);
    stepper.Unanswered("A", 0);
    EXPECT_TRUE(Popups().size() == 1);
}

}  // namespace
