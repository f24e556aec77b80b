#pragma once
// The main panel's refresh: derives every enabled, dimmed, visible and label
// state of the main panel from the program state (instrument and goniometer
// on line, macro, measurement, calibration, detector shutter and range, the
// fifth axis), and the panel's got-focus callback.

// full: 1 full refresh (also the geometry labels and the per-axis rules), 0 partial.
void RefreshMainPanel(int full);

// Panel callback of the main panel. On the got-focus event, at most once per
// whole second of the monotonic clock: a full refresh and a check of the
// macro named on the panel; 1 refused or running, 2 the macro in memory
// shown, 0 otherwise. Other events: nothing, 0.
int MainPanelLoad(int panel, int event, void* callbackData, int eventData1, int eventData2);

// What the shutter box shows for a DetrixGetShutter result: "C" closed, "O"
// open, "?" a failed query.
const char* ShutterText(int shutter);
