#pragma once
// The report generator as the spectroradiometer's front-end reaches it.
#include "scan_analysis.h"

void ReportGeneratorSetSpectralPlotHandles(int panel, int graphControl, int plot, int logSwitchControl);
void ReportGeneratorSetSource(int source);
// Hands the report its data; 1.
int ReportGeneratorSetInput(const char* title, float integrationTimeMs, float sampleTemperatureC, const float* wl,
                            const float* values, int count, const ScanAnalysis* analysis, int selection,
                            const int words[3], int panel, int graphControl);
// Opens the report-input panel and lets the operator print.
void ReportGeneratorCollectUserInput(int a, int b);
// Shows or hides the report-input panel's camera-image switch.
void MakeCameraCheckBoxVisable(int visible);
