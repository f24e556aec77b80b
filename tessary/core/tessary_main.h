#pragma once
// The program's main module: state it keeps for the other modules.

// 1 while the set-up panel's "Goniometer Manual Mode" is on: the operator sets
// every position by hand. Kept by CheckGUIManualMode.
int GoniometerManualMode();

// Reads the manual-mode switch and shows the main panel's goniometer buttons
// only without manual mode (its "manual mode" label only with it).
void CheckGUIManualMode();
int GonioMeterManMode(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
