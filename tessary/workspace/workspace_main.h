#pragma once
// The data workspace's model: ten window slots of up to 250 files each, the
// counters of the current window and file, opening and closing windows,
// adding and removing files, a window's file list and title, and the
// hand-over of the spectroradiometer's last scan into the current window.
// Everything runs on the user-interface thread.
#include "kvmath/spectral_records.h"
#include "scan_analysis.h"

inline constexpr int kWorkspaceWindows = 10;
inline constexpr int kWorkspaceMaxFiles = 250;
inline constexpr int kWorkspacePathChars = 512;
inline constexpr int kWorkspaceGraphColorCount = 11;

// One file of a window. Large (about 53 kB): records live in g_Workspace only
// and are moved by plain copies.
struct WorkspaceFile {
    int activePanel;  // the panel active when the record was added
    char path[kWorkspacePathChars];  // empty for files made in memory
    int color;  // 0xRRGGBB of the trace and the LED
    SpectralFile spectrum;  // header: the file's description; value2: the plot buffer
    SpectralFileInfo info;
    ScanAnalysis analysis;  // unitType: the file's SpectralUnitType
    int saved;  // 0 after a change: the title shows "*"
    int bandApplied;
};

// File n of slot w is g_Workspace[w][n - 1]. Records beyond a window's count
// keep stale contents and are cleared when reserved again.
extern WorkspaceFile g_Workspace[kWorkspaceWindows][kWorkspaceMaxFiles];
// Panel handle of each slot; 0: the slot is empty.
extern int g_WorkspacePanels[kWorkspaceWindows];
extern int g_WorkspaceFileCount[kWorkspaceWindows];
// Current file of each slot, numbered from 1; 0: none.
extern int g_WorkspaceCurrentFile[kWorkspaceWindows];
// Serial number of each record, given when WorkspaceAddFile reserves it and
// moved with the record when an earlier file is removed, never copied with
// its contents: a dialog that writes back later finds the file it was opened
// on by its slot and serial number.
extern unsigned g_WorkspaceFileSerial[kWorkspaceWindows][kWorkspaceMaxFiles];

// The current window slot (0..9): every workspace command and the scan
// hand-over act on it.
extern int g_WorkspaceWindow;
extern int g_WorkspaceWindowCount;
extern int g_WorkspaceParentPanel;
// The panels all windows share, loaded on first use.
extern int g_WorkspaceAnalysisPanel;
extern int g_WorkspaceStrayLightPanel;
extern int g_WorkspaceHeaderPanel;
extern int g_WorkspacePropertiesPanel;
// Copied from the analysis set-up each time a window opens; passed to every
// analysis of the current file.
extern int g_WorkspaceDwlIlluminant;
extern float g_WorkspaceCustomWhiteX;
extern float g_WorkspaceCustomWhiteY;
extern char g_WorkspaceDefaultDirectory[kWorkspacePathChars];
extern int g_WorkspaceLastPlot;
// The window last clicked, for copying its current file to another window
// by mouse; panel 0: none.
extern int g_WorkspaceDragSourcePanel;
extern int g_WorkspaceDragSourceWindow;
extern int g_WorkspaceWindowMessageData[kWorkspaceWindows];
extern const int WorkspaceGraphColors[kWorkspaceGraphColorCount];

// Opens a new window in the lowest free slot and makes it current; with ten
// windows open it shows the current one again. The argument is not read.
void WorkspaceDisplayPanel(void* unused);
// Reserves the next file of the current window and makes it current: 1, or
// 0 (nothing changed) when the window holds 250 files. Mode 1 starts the
// record from the file current before (header + " - Modified", unit name,
// unit type, info lines); mode 0 leaves it cleared.
int WorkspaceAddFile(int mode);
// Removes file n (from 1) of the current window, the last file then current:
// 1, or 0 (nothing changed) when n is outside 1..count.
int WorkspaceRemoveFile(int n);
// Position (from 1) of the file with this serial number in slot w; 0 when
// the slot holds no such file any more.
int WorkspaceFindFile(int w, unsigned serial);
// Colour of the file at 0-based position `index`: the eleven colours in turn.
int WorkspaceGraphColor(int index);
// Dims and enables the commands of `panel` by the current window's file count.
void WorkspaceRefreshControls(int panel);
// Rebuilds the current window's file list, title and graph.
void WorkspaceUpdatePanel();
// Slot of a window panel; 10 when no slot holds it.
int WorkspacePanelIDtoIndex(int panel);
// Closes the window of `panel` in its own slot; the lowest open slot (slot 0
// when none) becomes current.
void WorkspaceClosePanel(int panel);
// Hides the current window and drops its files; the panel stays in its slot.
void WorkspaceHidePanel();
void WorkspaceShutdown();
void WorkspaceInitialize(int parentPanel);
// The current window's file count and current file to 0.
void WorkspaceCleanup();
// The start folder of the workspace's file dialogs; null keeps it.
void WorkspaceSetDefaultDirectory(const char* folder);
// The current scan record as a new file of the current window.
void pexatoWorkspaceData();

// The "Retrieve Last Scan" button, and the hand-over of every scan while
// WorkspaceTakesEveryScan: on the commit event the current scan becomes a new
// file of the current window; 0.
int RetrieveLastScanData(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// True while the current window exists and its "Always Get Data" is on.
bool WorkspaceTakesEveryScan();

// Nothing calls these: the diagram entry returns its last argument; the two
// window-message callbacks are installed on no window (the first keeps the
// data word of message 1004 for the current window).
int CIEDiagramDisplay(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int WorkspacePnlMsgCallback(int panel, int message, unsigned* wParam, unsigned* lParam, void* callbackData);
int SendMessageToSecondCB(int panel, int message, unsigned* wParam, unsigned* lParam, void* callbackData);
// Whether the current window's Watts switch is on (its spectra are then
// printed in W rather than µW); 0 while no window exists.
int WorkspaceWattsSwitchOn();
