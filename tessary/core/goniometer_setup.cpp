/*
 * Drives the goniometer set-up panel and the fifth-axis service panel. Set-up callbacks read the
 * three OAP lengths, convert them from the current units setting into metres, and pass them to the
 * indexer driver. Each service-panel button issues one OAP5thAxis driver call and hands its status
 * to OAP5thAxisUpdateDebugInfo, which shows it beside the driver's last sent and received
 * messages. Panel handles and the units setting are read afresh on every use, so nothing here
 * caches them. Closing the set-up panel resends the lengths and refreshes the position, optionally
 * after homing both axes.
 */
#include "goniometer_setup.h"

#include <cstdio>

#include "angle_systems.h"
#include "goniometer/tessary_goniometer.h"
#include "goniometer_ui.h"
#include "platform/ui/ui.h"
#include "tessary_goniometer.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

// Scales the metric range limits for English units. For example, the maximum height of 0.2 m
// becomes about 0.656 ft.
constexpr float kFeetPerMetre = 3.28083f;
// The driver copies at most this many characters of a message, terminator included.
constexpr int kMessageSize = 1000;

// The OAP length boxes: labels by units and the metric range; the English
// range is the metric one in feet, held in single precision.
struct LengthBox {
    int control;
    const char* metricLabel;
    const char* englishLabel;
    // Limits are in metres; GoniometerUpdatePage multiplies both by kFeetPerMetre when English
    // units are set.
    float metricMin;
    float metricMax;
};

const LengthBox kLengthBoxes[] = {
    {GONIOPANEL_OAPMINHEIGHT, "OAP Minimum Height (m)", "OAP Minimum Height (ft)", 0.02f, 0.2f},
    {GONIOPANEL_OAPMAXHEIGHT, "OAP Maximum Height (m)", "OAP Maximum Height (ft)", 0.2f, 1.15f},
    {GONIOPANEL_OAPDISTANCE, "OAP Distance (m)", "OAP Distance (ft)", 2.0f, 31.0f},
};

// This array and kDisabledBoxes are parallel and indexed by axis 0–3: entry i here labels the box
// at entry i there.
const char* const kDisabledLabels[4] = {"Alpha Motor Disabled", "Beta1 Motor Disabled", "Beta2 Motor Disabled",
                                        "Epsilon Motor Disabled"};
const int kDisabledBoxes[4] = {GONIOPANEL_ALPHAMOTORENABLED, GONIOPANEL_BETA1MOTORENABLED,
                               GONIOPANEL_BETA2MOTORENABLED, GONIOPANEL_EPSILONMOTORENABLED};

// LED i shows bit i of the inputs word, starting from bit 0.
const int kInputLeds[4] = {OAP5THAXIS_OPTOBIT0, OAP5THAXIS_OPTOBIT1, OAP5THAXIS_OPTOBIT2, OAP5THAXIS_OPTOBIT3};

// Handles are looked up on every call rather than stored.
int gonioPanel() { return GetPanelHandle(TessaryPanel::Gonio); }
int testPanel() { return GetPanelHandle(TessaryPanel::FifthAxis); }

int units() {
    // Starts at 0, so a read that writes nothing yields 0.
    int value = 0;
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_UNITS, &value);
    return value;
}

template <typename T>
T valueOf(int panel, int control) {
    // Value-initialised, so a read that writes nothing yields zero.
    T value{};
    ui::GetCtrlVal(panel, control, &value);
    return value;
}

void setRange(int panel, int control, double low, double high) {
    ui::SetCtrlAttribute(panel, control, ui::Attr::MinValue, low);
    ui::SetCtrlAttribute(panel, control, ui::Attr::MaxValue, high);
}

}  // namespace

float GoniometerLengthInMetres(float value) {
    // Feet are divided by 3.28083 in double precision and then narrowed. For example, 10 ft gives
    // about 3.048 m, and metric values pass through unchanged.
    return units() == kUnitsEnglish ? static_cast<float>(value * (1 / 3.28083)) : value;
}

std::string ReplyCharacterCodes(const char* reply) {
    std::string codes;
    // Reads up to the terminator, so reply must be null-terminated.
    for (const char* p = reply; *p; ++p) {
        char code[8];
        // The signed char cast makes bytes above 127 print as negative numbers, for example 0xFF
        // as -1. Eight bytes hold the longest entry, "-128," plus its terminator.
        std::snprintf(code, sizeof code, "%d,", static_cast<int>(static_cast<signed char>(*p)));
        codes += code;
    }
    return codes;
}

void GoniometerUpdateOAPValues() {
    const int panel = gonioPanel();
    // All three boxes are read each time, so a commit on any one of them resends the full set.
    IndexerSetOAPVariables(GoniometerLengthInMetres(valueOf<float>(panel, GONIOPANEL_OAPMINHEIGHT)),
                           GoniometerLengthInMetres(valueOf<float>(panel, GONIOPANEL_OAPMAXHEIGHT)),
                           GoniometerLengthInMetres(valueOf<float>(panel, GONIOPANEL_OAPDISTANCE)));
}

// The values stay as they are when the units change: the operator is told to
// recalibrate when switching units.
void GoniometerUpdatePage() {
    const int panel = gonioPanel();
    const bool english = units() == kUnitsEnglish;
    for (const LengthBox& box : kLengthBoxes) {
        ui::SetCtrlAttribute(panel, box.control, ui::Attr::LabelText, english ? box.englishLabel : box.metricLabel);
        // For example, the distance box spans 2–31 in metric units and about 6.56–101.7 in English
        // units.
        const float low = english ? box.metricMin * kFeetPerMetre : box.metricMin;
        const float high = english ? box.metricMax * kFeetPerMetre : box.metricMax;
        setRange(panel, box.control, low, high);
    }
}

void RefreshGoniometerSetup() {
    // Only the label texts are written; the boxes' values are left alone.
    for (int axis = 0; axis < 4; ++axis)
        ui::SetCtrlAttribute(gonioPanel(), kDisabledBoxes[axis], ui::Attr::LabelText, kDisabledLabels[axis]);
}

void OAP5thAxisUpdateDebugInfo(int status) {
    const int panel = testPanel();
    // Returns before the driver is asked for its messages when the service panel has no handle.
    if (panel < 1) return;
    // Both buffers are sized to the driver's copy limit and start empty, so anything the driver
    // does not write shows as blank.
    char sent[kMessageSize] = "";
    char received[kMessageSize] = "";
    OAP5thAxisLastComSentMessage(sent);
    OAP5thAxisLastComReceivedMessage(received);
    ui::SetCtrlVal(panel, OAP5THAXIS_RETURN, status);
    ui::SetCtrlVal(panel, OAP5THAXIS_LASTSENT, sent);
    ui::SetCtrlVal(panel, OAP5THAXIS_LASTRECEIVED, received);
    // The same reply is also shown as codes, so characters that do not print become visible. For
    // example, "OK\r" shows as "79,75,13,".
    ui::SetCtrlVal(panel, OAP5THAXIS_LASTRECEIVEDDEC, ReplyCharacterCodes(received).c_str());
}

void UpdateAbsDistanceToMove() {
    const int panel = testPanel();
    // Recomputed whenever the test distance or the test angle is committed; the result fills the
    // box that OAPMoveAbsLinearDistance reads.
    const float displacement = OAP5thAxisLinearDispCalc(valueOf<float>(panel, OAP5THAXIS_OAPTESTDISTANCE),
                                                        valueOf<float>(panel, OAP5THAXIS_OAPTESTANGLE));
    ui::SetCtrlVal(panel, OAP5THAXIS_MOVEABSDISTANCE, static_cast<double>(displacement));
}

// ---- menus ------------------------------------------------------------------------

void GoniometerSetup(int, int, void*, int) {
    // Labels are refreshed before the panel appears.
    RefreshGoniometerSetup();
    ui::DisplayPanel(gonioPanel());
}

void OAP5thAxis(int, int, void*, int) { ui::DisplayPanel(testPanel()); }

// ---- the set-up panel ---------------------------------------------------------------

int GonioPanelCallback(int, int event, void*, int, int) {
    // Each time the panel gains focus, the length labels and ranges follow the current units
    // setting.
    if (event == ui::event::GotFocus) GoniometerUpdatePage();
    return 0;
}

int OAPMinHeight(int, int, int event, void*, int, int) {
    // All three length callbacks resend the whole set of lengths, not just their own box.
    if (event == ui::event::Commit) GoniometerUpdateOAPValues();
    return 0;
}

int OAPMaxHeight(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) GoniometerUpdateOAPValues();
    return 0;
}

int OAPDistance(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) GoniometerUpdateOAPValues();
    return 0;
}

int OAPSetVirtualHomeOffset(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit)
        IndexerSetOAPVirtualOffset(valueOf<float>(gonioPanel(), GONIOPANEL_OAPVIRTUALHOMEOFFSET));
    return 0;
}

// The box the operator changed goes to the driver and shows what the driver kept.
int VirtualHomeOffset(int panel, int control, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    OAP5thAxisSetVirtualHomeOffset(valueOf<int>(panel, control));
    ui::SetCtrlVal(panel, control, OAP5thAxisGetVirtualHomeOffset());
    return 0;
}

int GonioSetupDone(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    // The reset is offered only when the indexer reports status 1 and the operator confirms.
    // Otherwise the panel simply closes.
    if (IndexerOnLineStatus() == 1 &&
        ui::ConfirmPopup("OAP Reset Required",
                         "After changing any Goniometer/OAP/5thAxis parameters, OAP should be sent home.\r\r  Would "
                         "you like to continue with reset?") == 1) {
        int result = 0;
        {
            // The wait cursor is scoped to the homing block, so it is gone before any error popup
            // appears.
            WaitCursor wait;
            // The lengths are sent first, so the driver holds the new values when
            // MoveOAPand5thAxisHome runs.
            GoniometerUpdateOAPValues();
            result = MoveOAPand5thAxisHome();
        }
        // A result of 1 counts as success, and any other code is shown in the message.
        if (result != 1)
            MessagePopupf("Goniometer Communication Error", "Error occured commanding OAP to home (%d)", result);
        GoniometerUpdatePosition(0);
    }
    // After hiding, the lengths are sent and the position is refreshed whether or not the reset
    // ran, so a declined reset still passes the new values to the driver.
    ui::HidePanel(gonioPanel());
    GoniometerUpdateOAPValues();
    GoniometerUpdatePosition(0);
    return 0;
}

// Ignores its event and always returns 0.
int SetOAPHome(int, int, int, void*, int, int) { return 0; }

// ---- the fifth axis's service panel -----------------------------------------------------

int OAP5thAxisLoad(int panel, int event, void*, int, int) {
    // When the panel gains focus, the offset box shows what the driver currently holds.
    if (event == ui::event::GotFocus)
        ui::SetCtrlVal(panel, OAP5THAXIS_VIRTUALHOMEOFFSET, OAP5thAxisGetVirtualHomeOffset());
    return 0;
}

int OAP5thOpenComm(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit)
        OAP5thAxisUpdateDebugInfo(OAP5thAxisPutOnLine(valueOf<int>(gonioPanel(), GONIOPANEL_GONIOOAP5THCOMPORT)));
    return 0;
}

int OAP5thCloseComm(int, int, int event, void*, int, int) {
    // The off-line call's status is not shown on the panel.
    if (event == ui::event::Commit) OAP5thAxisPutOffLine();
    return 0;
}

int OAP5thMakeAvail(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) OAP5thAxisSetAvailable(1);
    return 0;
}

int OAP5thGetFirmware(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) OAP5thAxisUpdateDebugInfo(OAP5thAxisQueryFirmware());
    return 0;
}

int OAP5thInitialize(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) OAP5thAxisUpdateDebugInfo(OAP5thAxisInitialize());
    return 0;
}

int OAP5thHome(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) OAP5thAxisUpdateDebugInfo(OAP5thAxisSendHome());
    return 0;
}

int OAPTerminateAll(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) OAP5thAxisUpdateDebugInfo(OAP5thAxisTerminate());
    return 0;
}

int AbsMotorPosition(int panel, int control, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    // The wait cursor covers both the move and the wait for it to finish. Each status is shown in
    // turn, so the panel ends with the completion status, while the terminate call's status is not
    // shown.
    WaitCursor wait;
    OAP5thAxisUpdateDebugInfo(OAP5thAxisMoveAbsolute(valueOf<int>(panel, control)));
    OAP5thAxisUpdateDebugInfo(OAP5thAxisMoveDone(20));
    OAP5thAxisTerminate();
    return 0;
}

int OAPUpdateAbsPos(int panel, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    int steps = 0;
    // steps starts at 0 and is shown even when the status is an error.
    const int status = OAP5thAxisGetAbsolutePosition(&steps);
    ui::SetCtrlVal(panel, OAP5THAXIS_ABSMOTORACTUAL, steps);
    OAP5thAxisUpdateDebugInfo(status);
    return 0;
}

int OAPUpdateEncoder(int panel, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    int counts = 0;
    const int status = OAP5thAxisGetEncoderPosition(&counts);
    ui::SetCtrlVal(panel, OAP5THAXIS_ENCODERPOSITION, counts);
    OAP5thAxisUpdateDebugInfo(status);
    return 0;
}

int OAPUpdateInputs(int panel, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    int inputs = 0;
    const int status = OAP5thAxisGetInputs(&inputs);
    // For example, an inputs value of 5 (binary 0101) lights LEDs 0 and 2 and clears LEDs 1 and 3.
    for (int bit = 0; bit < 4; ++bit) ui::SetCtrlVal(panel, kInputLeds[bit], (inputs >> bit) & 1);
    OAP5thAxisUpdateDebugInfo(status);
    return 0;
}

int ReSetAbsPosition(int panel, int control, int event, void*, int, int) {
    // The new position is taken from the box that fired, and the driver's status is then shown.
    if (event == ui::event::Commit) OAP5thAxisUpdateDebugInfo(OAP5thAxisSetAbsPosition(valueOf<int>(panel, control)));
    return 0;
}

int OAPTestDistance(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) UpdateAbsDistanceToMove();
    return 0;
}

int OAPTestAngle(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) UpdateAbsDistanceToMove();
    return 0;
}

// Ignores its event and always returns 0.
int MoveAbsDistance(int, int, int, void*, int, int) { return 0; }

int OAPMoveAbsLinearDistance(int panel, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    WaitCursor wait;
    // Moves by the distance in the box, as last filled by UpdateAbsDistanceToMove or typed by the
    // operator. It then waits, terminates, and shows each status except the terminate's.
    OAP5thAxisUpdateDebugInfo(OAP5thAxisMoveLinearDistance(valueOf<float>(panel, OAP5THAXIS_MOVEABSDISTANCE)));
    OAP5thAxisUpdateDebugInfo(OAP5thAxisMoveDone(25));
    OAP5thAxisTerminate();
    return 0;
}

int OAPSetAbsPosPerRev(int panel, int, int event, void*, int, int) {
    if (event == ui::event::Commit)
        OAP5thAxisUpdateDebugInfo(OAP5thAxisSetAbsPositionPerRev(valueOf<int>(panel, OAP5THAXIS_OAPABSPOSITIONPERREV)));
    return 0;
}

int OAPSetThreadsPerInch(int panel, int, int event, void*, int, int) {
    if (event == ui::event::Commit)
        OAP5thAxisUpdateDebugInfo(
            OAP5thAxisSetLeadScrewThreadsPerInch(valueOf<float>(panel, OAP5THAXIS_OAPTHREADERSPERREV)));
    return 0;
}

// The driver keeps gains from 0.5 to 2 only: the box shows what it kept.
int OAPSetGainFactor(int panel, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    const float kept = OAP5thAxisSetGainFactor(valueOf<float>(panel, OAP5THAXIS_GAINFACTOR));
    ui::SetCtrlVal(panel, OAP5THAXIS_GAINFACTOR, static_cast<double>(kept));
    return 0;
}

int MotorSpeedSet(int panel, int control, int event, void*, int, int) {
    // The speed goes to the driver without any status being shown.
    if (event == ui::event::Commit) OAP5thAxisSetMotorSpeed(valueOf<int>(panel, control));
    return 0;
}

int UpdateVirtualOffset(int panel, int, int event, void*, int, int) {
    // Pulls the offset back from the driver without sending anything to it.
    if (event == ui::event::Commit)
        ui::SetCtrlVal(panel, OAP5THAXIS_VIRTUALHOMEOFFSET, OAP5thAxisGetVirtualHomeOffset());
    return 0;
}

int OAP5thAxisDone(int panel, int, int event, void*, int, int) {
    // Only hides the panel; the connection to the axis is left as it is.
    if (event == ui::event::Commit) ui::HidePanel(panel);
    return 0;
}
