#pragma once
// The program's main module: start-up, the main menu bar and the callbacks of
// the main and set-up panels, the first-start offer of the default folders,
// the manual-mode and advanced-user display rules, and the exit.

// The program: starts the user-interface layer (the command line goes to it
// alone), loads the panels, reads the settings, shows the main panel and runs
// the event loop. -1 when start-up fails, 0 after the exit.
int TessaryMain(int argc, char** argv);

// The exit: instruments off line, settings written, panels discarded, then
// the event loop ends.
void Cleanup();

// 1 from the first step of the exit on: refreshes then touch no panel.
int ShuttingDown();
// 1 once AdvancedUserOptions ran; inverted by AdvancedSettings.
int AdvancedUser();
// Hides and dims the advanced controls, whatever AdvancedUser says.
void AdvancedUserOptions();
void AdvancedSettings(int menuBar, int menuItem, void* callbackData, int panel);

// 1 while the set-up panel's "Goniometer Manual Mode" is on: the operator sets
// every position by hand. Kept by CheckGUIManualMode.
int GoniometerManualMode();
// Reads the manual-mode switch and shows the main panel's goniometer buttons
// only without manual mode (its "manual mode" label only with it).
void CheckGUIManualMode();
int GonioMeterManMode(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The first-start offer: with the start counter at 0 and a default folder
// missing, asks to create them; the counter goes up either way. 1.
int ProgramFirstStart();
// 1 when "Data", "Macros" and "Calibration" all exist in the program's folder,
// else the result of the first missing one.
int PathsExist();
// pathOut (512 bytes) := the program's folder joined with name; 1 when it
// exists, 0 otherwise or when the program's folder cannot be read.
int CheckBuildPath(const char* name, char* pathOut);
// Creates the missing default folders and writes the path of each folder that
// exists afterwards into its set-up box. 1.
int ProgramStartFirstTime();

// What start-up loads its panels with and the event loop it runs last: the
// user-interface layer's own unless replaced (null restores them).
using TessaryPanelLoader = int (*)(int parent, const char* file, int resource);
using TessaryEventLoop = int (*)();
void TessaryMainSetPanelLoader(TessaryPanelLoader loader);
void TessaryMainSetEventLoop(TessaryEventLoop loop);
