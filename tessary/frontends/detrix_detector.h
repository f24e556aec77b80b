#pragma once
// The detector head's front-end (module "Detrix Detector"): its panel on and
// off line, the panel's refresh and dark-current age, ranges, dark current,
// readings and background, the calibration procedures of the calibration
// panel's pages, and the retroreflector colour-correction factors of the
// colour-correction panel.

// The lowest gain range: set on going on line, the minimum and default of the
// panel's range box. A range of 2 or less from the driver is an error.
inline constexpr int kDetrixLowestRange = 3;
// The head's highest gain range: the dark table read back is indexed by range
// number up to it.
inline constexpr int kDetrixHighestRange = 10;
// The source name of this front-end's debug-log lines.
inline constexpr char kDetrixLogSource[] = "Detrix Detector";

// 1 while a driver call of this front-end runs; the dark-current age timer
// then leaves the driver alone.
extern int g_DetectorBusy;

// Runs driver calls with g_DetectorBusy set; their result. Every module that
// talks to the head through the driver (this front-end, its calibration
// procedures, the measurement engine) goes through it.
template <typename Call>
auto DetectorCall(Call call) {
    g_DetectorBusy = 1;
    const auto result = call();
    g_DetectorBusy = 0;
    return result;
}

// The driver's defaults; its result.
int DetrixInitVariables();
// Once after the panel is loaded: the reading fields 0, the dark-current age 9999999.
int DetrixLoadInterfacePanel();
// Displays the panel, then refreshes it from the head.
int DetrixDisplayInterfacePanel();
int DetrixHideInterfacePanel();
// Discards the panel (exit).
int DetrixCloseInterfacePanel();
// Takes the head off line; 1.
int DetrixOffLine();
// The driver's demo mode from the set-up panel's simulation switch, its
// constant-reading option on, then on line at the panel's COM port; the
// driver's result.
int DetrixOnLine();
// The connect button's label and the controls that need the head, by its
// on-line state; on line also the head's range.
int DetrixRefreshInterfacePanel();
// The panel's connect button: off line, or on line at the lowest range with the
// shutter closed.
int DetrixOpenCloseComm(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The factor of a colour: 0 "None" gives 1.0; 1 "White", 2 "Blue", 3 "Green",
// 4 "Yellow", 5 "Orange", 6 "Brown", 7 "Red" give their control's value limited
// to 0.5 .. 1.5, with the name copied to nameOut (at least 7 characters, may be
// null). Any other colour gives 1.0 and leaves nameOut as it was.
float ColorCorrectionGetValue(int color, char* nameOut);

// The head's automatic range over the panel's sample count: a range above 2
// goes into the panel's range box, otherwise popup "Auto Range Error". The
// driver's result (2 or less is a failure).
int DetrixDoAutoRange();
// A new dark table over the panel's sample count; then the automatic range when
// autoRangeAfter is 1, else the range of before. 1; -1 when the accumulation
// failed (popup "Dark Current Error"). mode is not read.
int DetrixCollectDarkCurrent(int mode, int autoRangeAfter);
// The dark current of the head's present range alone, over the panel's sample
// count: 1; -1 the range is 2 or less; -2 the measurement failed (popup "Dark
// Current Error"). Its argument is not read.
int DetrixCollectSingleDarkCurrent(int unused);
// A debug hook: returns its fifth argument.
int DetrixDebug(int a, int b, int c, int d, int e);

// Calibration procedures of the calibration panel's pages (their Recalibrate
// buttons): 0 taken and offered for saving, 1 the operator declined a prompt,
// -1 (A and B) a goniometer distance below 1, -2 a detector step failed; the
// page keeps its values then.
int CalProcedureA(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CalProcedureB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CalHeadlamp(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
