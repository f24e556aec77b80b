#pragma once
// The NVIS compliance window as start-up reaches it. The window is not part of
// this build: initialising it only notes so in the debug log.

// Loads the NVIS panels and reads their requirement and settings files; reports
// its own failures.
void NVIS_InitializePanel(int parentPanel);
// Whether the NVIS measurement window's Watts switch is on; 0 while the
// window does not exist.
int NVIS_WattsSwitchOn();
