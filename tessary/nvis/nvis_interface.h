#pragma once
// The NVIS window as the spectroradiometer's front-end reaches it. The window
// is not part of this build: there is no NVIS interface panel, showing an
// analysis says so, and the progress display of a dynamic-range scan shows
// nothing.
#include "scan_analysis.h"

// Panel handle of the NVIS interface panel; below 1: no NVIS window.
extern int g_NvisInterfacePanel;
extern int g_NvisScanActive;
extern int g_NvisCalRequested;
extern int g_NvisCalFilesPanel;
extern int g_NvisCalFileControl;
extern int g_NvisDreScanActive;
// Which dynamic-range scan runs: 0 the spectroradiometer's, 2 the monochromator's.
extern int g_DreScanSource;

// Controls of the NVIS interface panel the front-end sets.
inline constexpr int kNvisOnOffLine = 2;
inline constexpr int kNvisOpenReportInputs = 4;
inline constexpr int kNvisPerformDre = 9;
inline constexpr int kNvisScan = 13;
inline constexpr int kNvisPrint = 14;

// display 1: the NVIS analysis of the spectrum in its window; 0: refreshes it
// without showing the window.
void NVIS_DisplayPanel(int parent, int display, const char* title, const float* wl, const float* values, int count,
                       const ScanAnalysis* analysis, int reserved);
// Dims the NVIS panel's Print button unless "ReportSettings.txt" exists.
void NVIS_CheckPrintButton(void);
// The minimum and maximum integration times of the dynamic-range scan about
// to run, from the panel g_DreScanSource names.
void NVISProgress_GetScanTimes(float* minItMs, float* maxItMs);
int NVISProgress_Start(int parent, int steps);
