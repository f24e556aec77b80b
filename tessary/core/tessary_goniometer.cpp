/*
 * Drives the four goniometer axes and the optional OAP fifth axis through the indexer and
 * fifth-axis drivers. It turns the main panel's angle boxes and the set-up panels' values into
 * motor commands, and writes read-back positions into those boxes. goOnLine opens the port, sends
 * gearing, initializes the indexer, scales the speeds and then homes every axis; goOffLine closes
 * both drivers. MoveAllMotors pre-issues the rotary axes, waits, moves the OAP and fifth axis in
 * an order set by the direction of travel, then commands the rotary axes again. Beta1 in RL gets
 * -90 plus an offset on the way out and +90 on the way back, and the alpha box holds the motor
 * angle minus the OAP offset angle.
 */
#include "tessary_goniometer.h"

#include <algorithm>
#include <cmath>

#include "angle_systems.h"
#include "goniometer/tessary_goniometer.h"
#include "goniometer_setup.h"
#include "goniometer_ui.h"
#include "platform/ui/ui.h"
#include "tessary_common.h"
#include "tessary_main.h"
#include "tessary_main_panel.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

// Panel file that ShowManualMove loads the MOVEGENIOM popup from.
constexpr const char kPanelFile[] = "Tessary UserInterface.uir";

// Indexer units per degree of each motor, sent every time the goniometer goes
// on line (motor 0's entry is not used: the OAP has its own geometry).
const float kGearing[4] = {1, 100, 100, 90};
// Factors of the speed classes "Low", "Medium", "Fast".
const float kSpeedFactor[3] = {0.5f, 1.0f, 2.0f};

// Main-panel angle box of each axis, indexed by motor number; used both for read-back and for
// GoniometerGetAllPanelAngles.
const int kAxisBox[4] = {PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2, PANEL_GONIOMETERAXIS3};
// The same four boxes on the manual-move popup, filled by ShowManualMove.
const int kManualAxisBox[4] = {MOVEGENIOM_GONIOMETERAXIS0, MOVEGENIOM_GONIOMETERAXIS1, MOVEGENIOM_GONIOMETERAXIS2,
                               MOVEGENIOM_GONIOMETERAXIS3};
// Per-axis check box; any nonzero value makes GoniometerMotorDisabled report the axis as disabled.
const int kDisabledBox[4] = {GONIOPANEL_ALPHAMOTORENABLED, GONIOPANEL_BETA1MOTORENABLED,
                             GONIOPANEL_BETA2MOTORENABLED, GONIOPANEL_EPSILONMOTORENABLED};
// Per-axis speed-class ring whose value indexes kSpeedFactor in goOnLine.
const int kSpeedRing[4] = {GONIOPANEL_SPEEDALPHA, GONIOPANEL_SPEEDBETA1, GONIOPANEL_SPEEDBETA2,
                           GONIOPANEL_SPEEDEPSILON};
// Axis names used in goOnLine's speed-read error popup.
const char* const kSpeedAxisName[4] = {"Alpha", "Beta1", "Beta2", "Epsilon"};
// goOnLine's return when reading an axis's speed fails; beta1 and beta2 share -6.
const int kSpeedFailure[4] = {-5, -6, -6, -7};

// Title and question of the confirmation popup that zeroAxis shows, one entry per axis.
struct ZeroQuestion {
    const char* title;
    const char* text;
};
const ZeroQuestion kZeroQuestions[4] = {
    {"Confirm Zeroing OAP", "Manually set OAP to Home Position.  Do you want to continue?"},
    {"Confirm Zeroing Beta 1", "Manually Set Goniometer Position to 0.00.  Do you want to continue?"},
    {"Confirm Zeroing Beta 2", "Manually Set Goniometer Position to 0.00.  Do you want to continue?"},
    {"Confirm Zeroing Theta", "Manually Set Goniometer Position to 0.00.  Do you want to continue?"},
};

// Position getters report failures as -10002 and below.
constexpr float kPositionFailure = -10001;
// The RL home position offset is used only up to this magnitude (degrees).
constexpr float kMaximumRLOffset = 5;
// PANEL_MACROUNIT value meaning RL, the only unit that changes a beta1 move.
constexpr int kUnitRL = 2;
// Lets the pre-issued rotary axes start before the OAP move is commanded.
constexpr unsigned kPreIssueSettleMs = 150;
// Between the position query and reading the position it fetched.
constexpr unsigned kReadBackDelayMs = 5;

// Handles are looked up on every call rather than cached.
int mainPanel() { return GetPanelHandle(TessaryPanel::Main); }
int gonioPanel() { return GetPanelHandle(TessaryPanel::Gonio); }

// The value starts at 0, so a read that leaves it untouched yields 0.
int readInt(int panel, int control) {
    int value = 0;
    ui::GetCtrlVal(panel, control, &value);
    return value;
}

float readFloat(int panel, int control) {
    float value = 0;
    ui::GetCtrlVal(panel, control, &value);
    return value;
}

int setupInt(int control) { return readInt(GetPanelHandle(TessaryPanel::Setup), control); }
int gonioInt(int control) { return readInt(gonioPanel(), control); }
float gonioFloat(int control) { return readFloat(gonioPanel(), control); }

float& angleOf(GonioPosition& pos, int axis) {
    switch (axis) {
        case 0: return pos.alpha;
        case 1: return pos.beta1;
        case 2: return pos.beta2;
        default: return pos.epsilon;
    }
}

// Class 0 gives 0.5, 1 gives 1.0 and 2 gives 2.0; any other value gives 1.0, which leaves the
// controller's speed unchanged.
float speedFactor(int speedClass) { return speedClass >= 0 && speedClass <= 2 ? kSpeedFactor[speedClass] : 1.0f; }

// The copy exists because angleOf takes a non-const reference.
void setAxisBoxes(int panel, const int boxes[4], const GonioPosition& pos) {
    GonioPosition p = pos;
    for (int axis = 0; axis < 4; ++axis) ui::SetCtrlVal(panel, boxes[axis], static_cast<double>(angleOf(p, axis)));
}

// A nonzero preIssue sends the pre-issue command, which MoveAllMotors uses to start the rotary
// axes before the OAP move.
int moveRotary(int motor, float target, int preIssue) {
    return preIssue ? IndexerMovePreIssueCommand(motor, target) : IndexerMove(motor, target);
}

// Stops the fifth axis and marks it off line and not available.
void dropFifthAxis() {
    OAP5thAxisTerminate();
    OAP5thAxisPutOffLine();
    OAP5thAxisSetAvailable(0);
}

// Returns 0 on success, -1 when the port cannot be opened, -3 or -4 when the fifth axis fails to
// come on line or to initialize, and -5..-7 when an axis speed cannot be read.
int goOnLine() {
    // Demo modes are set before communication is opened, so they apply to everything that follows.
    IndexerSetDemoMode(setupInt(SETUPPANEL_GONIOMETERDEMOMODE));
    OAP5thAxisSetDemoMode(setupInt(SETUPPANEL_OAP5THAXISDEMOMODE));
    int result = 0;
    {
        WaitCursor wait;
        result = IndexerEstablishComm(gonioInt(GONIOPANEL_GONIOCOMPORT), 9600, 8, 0, 1);
    }
    // Only 1 counts as success; any other value aborts before gearing or initialization is sent.
    if (result != 1) {
        MessagePopupf("Goniometer Communications Error",
                      "Unable to Open COM Port.\nPlease verify correct COM Port is selected and that no other "
                      "applications are attached to it.\n(%d)",
                      result);
        return -1;
    }

    GoniometerUpdateOAPValues();
    IndexerSetMotorGearing(kGearing);
    // IndexerInitialize fills resetStatus, but nothing here examines it.
    int resetStatus[4] = {};
    IndexerInitialize(resetStatus);
    IndexerSetOAPVirtualOffset(gonioFloat(GONIOPANEL_OAPVIRTUALHOMEOFFSET));
    // A failure to set the hard limit is only reported; bring-up continues.
    result = IndexerSetHardLimit(0, 1);
    if (result != 1)
        MessagePopupf("Goniometer Communication Error",
                      "Error occured attempting to setting Hard Limit on OAP.\n(%d)", result);
    // Fills the main panel's boxes with the positions read after initialization.
    for (int axis = 0; axis < 4; ++axis) GoniometerUpdatePosition(axis);

    // The fifth axis is brought on line only when the panel's availability setting makes
    // OAP5thAxisGetAvailable return 1.
    OAP5thAxisSetAvailable(gonioInt(GONIOPANEL_OAP5THAXISAVAIL));
    if (OAP5thAxisGetAvailable() == 1) {
        result = OAP5thAxisPutOnLine(gonioInt(GONIOPANEL_GONIOOAP5THCOMPORT));
        if (result != 1) {
            OAP5thAxisSetAvailable(0);
            MessagePopupf("Goniometer Communication Error",
                          "Error occured establishing communications with OAP 5th Axis.\n(%d)", result);
            return -3;
        }
        OAP5thAxisSetVirtualHomeOffset(gonioInt(GONIOPANEL_OAP5THVIRTHOMEOFFSET));
        OAP5thAxisSetMotorSpeed(gonioInt(GONIOPANEL_MOTORSPEED));
        OAP5thAxisSetHomeMotorSpeed(gonioInt(GONIOPANEL_HOMERATE));
        result = OAP5thAxisInitialize();
        if (result != 1) {
            // After a failed initialization the fifth axis is also terminated and put off line,
            // not just marked unavailable.
            dropFifthAxis();
            MessagePopupf("Goniometer Communication Error", "Error occured initializing OAP 5th Axis.\n(%d)", result);
            return -4;
        }
    }

    // The speed class scales the speed the controller holds after its reset;
    // a disabled axis is not addressed and keeps the controller's speed.
    for (int axis = 0; axis < 4; ++axis) {
        if (GoniometerMotorDisabled(axis)) continue;
        // A negative speed is treated as a read failure, and its value is shown in the popup as an
        // integer.
        const float speed = IndexerGetMotorSpeed(axis);
        if (speed < 0) {
            dropFifthAxis();
            MessagePopupf("Goniometer Communication Error", "Error occured initializing Setting %s Motor Speed.\n(%d)",
                          kSpeedAxisName[axis], static_cast<int>(speed));
            return kSpeedFailure[axis];
        }
        // For example, "Low" (factor 0.5) with a controller speed of 40 sets 20.
        IndexerSetMotorSpeed(axis, speedFactor(gonioInt(kSpeedRing[axis])) * speed);
    }

    {
        WaitCursor wait;
        // Homes the OAP and fifth axis first, then sends rotary motors 1..3 to indexer position 0.
        MoveOAPand5thAxisHome();
        for (int motor = 1; motor < 4; ++motor) IndexerMove(motor, 0);
    }
    RefreshMainPanel(1);
    return 0;
}

// Terminates the fifth axis and closes the indexer connection, then refreshes the main panel.
void goOffLine() {
    OAP5thAxisTerminate();
    OAP5thAxisPutOffLine();
    IndexerCloseComm();
    RefreshMainPanel(1);
}

// All four boxes are read because MoveMotor may transform the whole position. Returns -1 only for
// an out-of-range angle; a failed move is reported but still returns 0.
int typedRotaryAngle(int axis) {
    GonioPosition pos{};
    GoniometerGetAllPanelAngles(&pos);
    const float angle = angleOf(pos, axis);
    if (angle < GonioMinAngles()[axis] || angle > GonioMaxAngles()[axis]) {
        ui::MessagePopup("Invalid Goniometer Angle", "Invalid Goniomter Angle Entered");
        return -1;
    }
    int result = 0;
    {
        WaitCursor wait;
        result = MoveMotor(axis, &pos, 0, setupInt(SETUPPANEL_GEOMETRY), readInt(mainPanel(), PANEL_MACROUNIT));
    }
    if (result != 1) MessagePopupf("Error Moving Motor", "Error occured moving motor %d (%d)", axis, result);
    // All four axes are read back because a move outside the CIE system changes all three rotary
    // angles.
    for (int a = 0; a < 4; ++a) GoniometerUpdatePosition(a);
    return 0;
}

// Sends the motor to indexer position 0 directly, without the RL offset or the geometry
// transformation that MoveMotor applies.
void homeRotary(int axis) {
    int result = 0;
    {
        WaitCursor wait;
        result = IndexerMove(axis, 0);
    }
    if (result != 1) ui::MessagePopup("Goniometer Communication Error", "Error occured commanding to home");
    GoniometerUpdatePosition(axis);
}

void zeroAxis(int axis) {
    // Nothing is zeroed unless the confirmation returns 1.
    if (ui::ConfirmPopup(kZeroQuestions[axis].title, kZeroQuestions[axis].text) != 1) return;
    int result = 0;
    {
        WaitCursor wait;
        result = IndexerZero(axis);
    }
    // Any result below 1 counts as failure; the axis is read back either way.
    if (result < 1) ui::MessagePopup("Reset Error", "Error occured Setting Indexer to Zero.");
    GoniometerUpdatePosition(axis);
}

}  // namespace

// ---- angles and settings ----------------------------------------------------------

int GoniometerMotorDisabled(int axis) {
    // An axis outside 0..3 counts as disabled, so callers skip it.
    if (axis < 0 || axis > 3) return 1;
    return gonioInt(kDisabledBox[axis]) != 0 ? 1 : 0;
}

float GoniometerOffsetOAPdegrees() { return gonioFloat(GONIOPANEL_OAPOFFSETANGLEDEG); }

void GoniometerBetaRLCIEAngleToMotorInput(int geometrySystem, int unit, float* angle) {
    if (geometrySystem != kGeometryCIEGoniometer || unit != kUnitRL) return;
    float offset = gonioFloat(GONIOPANEL_BETA1RLOFFSET);
    // An offset larger than 5 degrees in magnitude is ignored. For example, beta1 30 with offset 2
    // gives 30 - 90 + 2 = -58, while offset 7 gives 30 - 90 = -60.
    if (std::fabs(offset) > kMaximumRLOffset) offset = 0;
    *angle = *angle - 90 + offset;
}

void GoniometerBetaRLMotorOutputToCIEAngle(int geometrySystem, int unit, float* angle) {
    // For example, a motor angle of -58 reads back as 32; the 2-degree offset stays in the value.
    if (geometrySystem == kGeometryCIEGoniometer && unit == kUnitRL) *angle = *angle + 90;
}

void GoniometerGetAllPanelAngles(GonioPosition* pos) {
    for (int axis = 0; axis < 4; ++axis) angleOf(*pos, axis) = readFloat(mainPanel(), kAxisBox[axis]);
}

// ---- read-back ------------------------------------------------------------------

int GoniometerUpdatePosition(int axis) {
    // A disabled axis leaves its box untouched and reports success.
    if (GoniometerMotorDisabled(axis)) return 1;
    const int geometry = setupInt(SETUPPANEL_GEOMETRY);
    const int unit = readInt(mainPanel(), PANEL_MACROUNIT);
    // The return of the query is ignored; a failure shows up as a position value at or below
    // kPositionFailure.
    IndexerGetAbsPos(axis);
    DelayMilliSecondsPlain(kReadBackDelayMs);
    float value = IndexerGetLastCorrectedAbsPosition(axis);
    if (value <= kPositionFailure) {
        MessagePopupf("Goniometer Communications Error",
                      "Error occured attempting to get indexer %d absolution position.\n(%.0f)", axis,
                      static_cast<double>(value));
        return -1;
    }
    // Only beta1 gets the RL conversion, and only alpha has the OAP offset angle subtracted before
    // it is shown.
    if (axis == 1) GoniometerBetaRLMotorOutputToCIEAngle(geometry, unit, &value);
    if (axis == 0) value -= GoniometerOffsetOAPdegrees();
    ui::SetCtrlVal(mainPanel(), kAxisBox[axis], static_cast<double>(value));
    return 1;
}

// ---- moves ------------------------------------------------------------------------

int MoveMotor(int axis, GonioPosition* pos, int preIssue, int geometrySystem, int unit) {
    // Axis 0 is rejected here because the OAP is moved through MoveOAP.
    if (axis < 1 || axis > 3) return -2;
    // Only the named axis's disabled flag is checked; the non-CIE branch below commands motors
    // 1..3 without checking theirs.
    if (GoniometerMotorDisabled(axis)) return 1;
    if (geometrySystem != kGeometryCIEGoniometer) {
        // A transformed position changes all three rotary angles.
        const float in[4] = {pos->alpha, pos->beta1, pos->beta2, pos->epsilon};
        float out[4];
        // The output is indexed like the input: out[1..3] drive motors 1..3, and out[0] is not
        // used.
        const int result = TransformGeometricalSystem(geometrySystem, kGeometryCIEGoniometer, in, out);
        if (result != 1) {
            MessagePopupf("Coordinate Transformation Error", "Error occured transforming to CIE Geometry (%d)", result);
            return -1;
        }
        for (int motor = 1; motor < 4; ++motor) {
            // The target is in indexer units; for example, a gearing of 100 and an angle of 12.5
            // give 1250.
            const int status = moveRotary(motor, IndexerGetMotorGearing(motor) * out[motor], preIssue);
            if (status != 1) {
                MessagePopupf("Motor Move Error", "Error occured moving motor %d with error %d", motor, status);
                return -3;
            }
        }
        // With preIssue the read-back is skipped and left to the later call that has preIssue off.
        if (!preIssue)
            for (int a = 0; a < 4; ++a) GoniometerUpdatePosition(a);
        return 1;
    }
    float angle = angleOf(*pos, axis);
    // The RL conversion is applied before gearing, so the offset is in degrees.
    if (axis == 1) GoniometerBetaRLCIEAngleToMotorInput(kGeometryCIEGoniometer, unit, &angle);
    const int status = moveRotary(axis, IndexerGetMotorGearing(axis) * angle, preIssue);
    if (status != 1) {
        MessagePopupf("Motor Move Error", "Error occured moving motor %d with error %d", axis, status);
        return -2;
    }
    if (!preIssue) GoniometerUpdatePosition(axis);
    return 1;
}

int MoveOAP(float alpha, int unitsSystem) {
    (void)unitsSystem;  // the OAP geometry is held by the driver in metres
    if (GoniometerMotorDisabled(0)) return 1;
    // The driver turns alpha into a stage distance; the read-back runs even after a failed move.
    const int status = IndexerMoveOAP2(IndexerOAPDistanceToMove(alpha));
    if (status != 1) ui::MessagePopup("Goniometer Move Error", "Error occured attempting to move OAP?");
    GoniometerUpdatePosition(0);
    return status;
}

int MoveOAP5thAxis() {
    // Alpha comes from the main panel's alpha box, not from a parameter, so the result follows
    // whatever the box last received (a read-back or setAxisBoxes).
    const float distance = GoniometerLengthInMetres(gonioFloat(GONIOPANEL_OAPDISTANCE));
    const float alpha = readFloat(mainPanel(), PANEL_GONIOMETERAXIS0);
    const int status = OAP5thAxisMoveLinearDistance(OAP5thAxisLinearDispCalc(distance, alpha));
    // The debug info gets the status whether or not the move succeeded.
    OAP5thAxisUpdateDebugInfo(status);
    if (status != 1) ui::MessagePopup("Error moving OAP 5th Axis", "Error occured moving OAP 5th Axis?");
    return status;
}

int MoveOAPand5thAxis(float alpha, int unitsSystem) {
    float low = 0, high = 0;
    IndexerGetOAPMinMaxAngle(&low, &high);
    // Clamps to the driver's range; for example, with limits 0..60 an alpha of 75 becomes 60.
    alpha = std::min(std::max(alpha, low), high);
    // Going up the OAP moves first, going down (or staying) the fifth axis,
    // so that the two never meet.
    const bool up = alpha - IndexerGetLastCorrectedAbsPosition(0) > 0;
    int status = 1;
    if (up) {
        status = MoveOAP(alpha, unitsSystem);
        // When the fifth axis is not on line, the status is the OAP's alone.
        if (status == 1 && OAP5thAxisGetOnLine() == 1) status = MoveOAP5thAxis();
    } else {
        if (OAP5thAxisGetOnLine() == 1) status = MoveOAP5thAxis();
        if (status == 1) status = MoveOAP(alpha, unitsSystem);
    }
    return status;
}

int MoveOAPand5thAxisHome() {
    // The virtual home offset is re-sent from the panel before every homing.
    OAP5thAxisSetVirtualHomeOffset(gonioInt(GONIOPANEL_OAP5THVIRTHOMEOFFSET));
    if (OAP5thAxisGetOnLine() == 1) {
        const int status = OAP5thAxisSendHome();
        // A fifth-axis failure is shifted down by 100 (0 becomes -100, -3 becomes -103) so it
        // cannot be mistaken for an OAP status; the OAP is then not homed.
        if (status < 1) return status - 100;
    }
    if (GoniometerMotorDisabled(0)) return 1;
    // A panel value of 1 selects IndexerMoveOAPHome; any other value selects IndexerMoveOAPHome2.
    return gonioInt(GONIOPANEL_NOOAPLOWERLIMITSWITCH) == 1 ? IndexerMoveOAPHome() : IndexerMoveOAPHome2();
}

int MoveAllMotors(GonioPosition* pos, int geometrySystem, int unit, int unitsSystem) {
    // In manual mode no motor is commanded and the main boxes are not updated; the popup's result
    // is returned.
    if (GoniometerManualMode() == 1) return ShowManualMove(pos);
    // The rotary axes start first and run while the OAP moves.
    for (int axis = 1; axis < 4; ++axis)
        if (MoveMotor(axis, pos, 1, geometrySystem, unit) != 1) return -axis - 1;
    DelayMilliSecondsPlain(kPreIssueSettleMs);
    // pos->alpha goes to the OAP unchanged, without the OAP offset that GoniometerAxis0 adds.
    if (MoveOAPand5thAxis(pos->alpha, unitsSystem) != 1) return -5;
    for (int axis = 1; axis < 4; ++axis)
        if (MoveMotor(axis, pos, 0, geometrySystem, unit) != 1) return -axis - 5;
    // The boxes show the position as requested; alpha there is the true angle.
    setAxisBoxes(mainPanel(), kAxisBox, *pos);
    return 1;
}

int Goniometer_5thAxis_Move(int geometrySystem, int unit, GonioPosition* pos, int unitsSystem) {
    // Any result other than 1, including a manual-move Cancel (0), becomes -1.
    if (MoveAllMotors(pos, geometrySystem, unit, unitsSystem) != 1) return -1;
    // The fifth axis ends at the displacement for the angle the alpha box now holds.
    if (OAP5thAxisGetOnLine() == 1 && MoveOAP5thAxis() != 1) return -2;
    return 1;
}

int Goniometer_5thAxis_AllHome(int geometrySystem, int unit, int unitsSystem) {
    GonioPosition home{};
    // In RL the beta1 motor's home is the RL offset.
    if (geometrySystem == kGeometryCIEGoniometer && unit == kUnitRL) home.beta1 = 90;
    // The move's result is ignored; the read-back below reports any position it cannot read.
    MoveAllMotors(&home, geometrySystem, unit, unitsSystem);
    for (int axis = 0; axis < 4; ++axis) {
        // Pending UI events are processed before each axis is read back.
        ui::ProcessSystemEvents();
        GoniometerUpdatePosition(axis);
    }
    return 1;
}

int ShowManualMove(GonioPosition* pos) {
    // The popup is loaded fresh on each call and discarded before returning.
    const int panel = ui::LoadPanel(g_PanelParent, kPanelFile, MOVEGENIOM);
    if (panel < 0) {
        ui::MessagePopup("Panel Load Error", "Error occured attempting to load Goniometer Manual??");
        return 0;
    }
    setAxisBoxes(panel, kManualAxisBox, *pos);
    UpdateGeometryLabels(panel, MOVEGENIOM_GONIOMETERAXIS0, MOVEGENIOM_GONIOMETERAXIS1, MOVEGENIOM_GONIOMETERAXIS2,
                         MOVEGENIOM_GONIOMETERAXIS3);
    ui::InstallPopup(panel);
    // The operator sets the goniometer by hand meanwhile. A wait that ends
    // without a press counts as Cancel.
    int result = 0;
    for (;;) {
        int eventPanel = 0, control = 0;
        if (ui::GetUserEvent(1, &eventPanel, &control) != ui::event::Commit) break;
        // Commits on other panels are ignored; only this popup's OK or Cancel ends the wait.
        if (eventPanel != panel) continue;
        if (control == MOVEGENIOM_MOVEOK) {
            result = 1;
            break;
        }
        if (control == MOVEGENIOM_MOVECANCEL) break;
    }
    ui::DiscardPanel(panel);
    return result;
}

// ---- callbacks of the main panel -----------------------------------------------------

int GoniometerOnLine(int, int, int event, void*, int, int) {
    // The one button toggles the state: when the indexer is on line it goes off line, otherwise
    // goOnLine's code is returned.
    if (event != ui::event::Commit) return 0;
    if (IndexerOnLineStatus() != 0) {
        goOffLine();
        return 0;
    }
    return goOnLine();
}

int GoniometerAxis0(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    // The box holds the motor angle minus the offset, so the offset is added back before the range
    // check; for example, box 10 with offset 2.5 gives 12.5.
    const float alpha = readFloat(mainPanel(), PANEL_GONIOMETERAXIS0) + GoniometerOffsetOAPdegrees();
    if (alpha < GonioMinAngles()[0] || alpha > GonioMaxAngles()[0]) {
        ui::MessagePopup("Invalid Goniometer Angle", "Invalid Goniomter Angle Entered");
        return -1;
    }
    {
        WaitCursor wait;
        MoveOAPand5thAxis(alpha, setupInt(SETUPPANEL_UNITS));
    }
    int steps = 0;
    // steps stays 0 when the fifth axis is not on line, and that 0 is shown.
    if (OAP5thAxisGetOnLine() == 1) OAP5thAxisGetAbsolutePosition(&steps);
    ui::SetCtrlVal(mainPanel(), PANEL_OAPSPECIALAXIS, steps);
    return 0;
}

// Each of these callbacks forwards typedRotaryAngle's result, -1 for an out-of-range angle.
int GoniometerAxis1(int, int, int event, void*, int, int) { return event == ui::event::Commit ? typedRotaryAngle(1) : 0; }
int GoniometerAxis2(int, int, int event, void*, int, int) { return event == ui::event::Commit ? typedRotaryAngle(2) : 0; }
int GoniometerAxis3(int, int, int event, void*, int, int) { return event == ui::event::Commit ? typedRotaryAngle(3) : 0; }

int Home0(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    int result = 0;
    {
        WaitCursor wait;
        result = MoveOAPand5thAxisHome();
    }
    if (result != 1)
        MessagePopupf("Goniometer Communication Error", "Error occured commanding OAP to home (%d)", result);
    GoniometerUpdatePosition(0);
    // Shows the virtual home offset that MoveOAPand5thAxisHome sent to the fifth axis.
    ui::SetCtrlVal(mainPanel(), PANEL_OAP5THAXISVIRTUALOFF, OAP5thAxisGetVirtualHomeOffset());
    return 0;
}

int Home1(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) homeRotary(1);
    return 0;
}
int Home2(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) homeRotary(2);
    return 0;
}
int Home3(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) homeRotary(3);
    return 0;
}

int ZeroIndexer0(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) zeroAxis(0);
    return 0;
}
int ZeroIndexer1(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) zeroAxis(1);
    return 0;
}
int ZeroIndexer2(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) zeroAxis(2);
    return 0;
}
int ZeroIndexer3(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) zeroAxis(3);
    return 0;
}

int Move5thAxis(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    OAP5thAxisUpdateDebugInfo(MoveOAP5thAxis());
    // The main panel is refreshed whatever the move's status.
    RefreshMainPanel(1);
    return 0;
}

int DebugComDump(int, int, int event, void*, int, int) {
    // Turns on writing the communication traffic to a file; nothing in this code turns it off.
    if (event == ui::event::Commit) SetSendCommToFile(1);
    return 0;
}
