#pragma once
// The report generator: the spectrum and analysis a producer hands over, the
// input panel "ReportGeneratorInputs" with its settings file
// "ReportSettings.txt" and its printer ring, the report object's operations
// and the measurement report built from them.
#include <span>

#include "kvmath/wavelength_grid.h"
#include "scan_analysis.h"

// Who handed over the data last: 0 none (data from Load Previous Data), 1 the
// spectroradiometer, 2 the workspace, 3 the NVIS analysis window, 4 and
// above the NVIS measurement window.
using ReportSource = int;

// ---- setters for the producers ----
void ReportGeneratorSetSource(ReportSource source);
// Copies the spectrum (none for a null array or a count below 1), the whole
// analysis, the date text (63 characters at most), the two floats and the
// three words (zeros for a null pointer). The selection word is not used. The
// plot graph is replaced only when panel and graph are both 0 or more. 1.
int ReportGeneratorSetInput(const char *dateText, float integrationTimeMs, float sampleTemperatureC, const float *wl,
                            const float *values, int count, const ScanAnalysis *analysis, int selectionWord,
                            const int words[3], int panel, int graph);
// The graph printed as the spectral plot and its log-scale switch on the same
// panel; logPanel is not used.
void ReportGeneratorSetSpectralPlotHandles(int panel, int graph, int logPanel, int logSwitch);
// Kept; no report reads them.
void ReportGeneratorSetNVISciePlotHandles(int panel, int diagram, int secondPanel);
void MakeCameraCheckBoxVisable(int visible);
// Prepares the input panel: mode 0 opened from a menu without new data, 1
// after a hand-over, 2 from the NVIS measurement window; display 1 shows it.
// 0.
int ReportGeneratorCollectUserInput(int mode, int display);
// The spectroradiometer panel's View > Report Generator Inputs.
void ReportGeneratorInput(int menuBar, int menuItem, void *callbackData, int panel);

// ---- report object operations ----
// 1, or -1 (popup "ERROR") when the report library cannot make a report.
int ReportGeneratorInitialize();
// Arial 8 pt footer: short date, the text, page n of m. 1.
int ReportGeneratorFooter(const char *text);
// One copy on the ring's selected printer, with a popup of the outcome; 1 or 0.
int ReportGeneratorToPrinter();
// Writes the settings, discards the report. 1.
int ReportGeneratorClose();
// "%.0f", "%.1f", "%.3f" (precision 2 and 3), "%.4f", or their "e" forms with
// scientific 1; any other precision writes nothing. `out` holds 64 characters.
void ReportGeneratorFormatFloatData(float value, int precision, int scientific, char *out);
// The box's first line, cut to size - 1 characters; empty without a line.
void GetFormatUserStrings(int panel, int textBox, int size, char *out);
int LoadPrinters();
// 1, or -1 when the file cannot be opened (or, writing, not be written).
int LoadReportSettings();
int SaveReportSettings();
// Called by nothing.
int ReportGeneratorHeader();
void TestInformation(int menuBar, int menuItem, void *callbackData, int panel);
int GetAndFreePrinters();

// ---- the measurement report ----
// Builds and prints the report; 1, or -1 when no report object can be made.
int ReportGenerator(const char *title);
int ReportGeneratorTestingInformation();
int ReportGeneratorAnalysisTable();
void AddResultToTable(int report, const char *label, const char *value);
// 1, or -1 without a plot graph, or the image's error.
int ReportGeneratorPlot(int withHeading, int newPage);
int ReportGeneratorCIEPlot();
// The report data's table on the grid (resampled when `resample`), 40 rows a
// page with `shortPages`, else 50; 1, or -1 with fewer than 3 points.
int ReportGeneratorSpectralDataStep(typ_wlinfo grid, int resample, int shortPages);
// The table of these points with the values times `unitFactor`, the notation
// chosen from the values before the factor; the layout step of the above.
int ReportDataTable(const float *wl, const float *values, int count, double unitFactor, int shortPages);
// The Options > Print of the workspace's data view.
void DataViewPrint(int menuBar, int menuItem, void *callbackData, int panel);
// Called by nothing.
int ReportGeneratorSpectralData(float unused);

// ---- what other modules and tests read ----
ReportSource ReportGeneratorGetSource();
int ReportGeneratorInputPanel();  // 0 until loaded
int ReportGeneratorPointCount();
const float *ReportGeneratorWavelengths();
const float *ReportGeneratorValues();
const char *ReportGeneratorDateText();
float ReportGeneratorIntegrationTime();
float ReportGeneratorSampleTemperature();
const ScanAnalysis &ReportGeneratorAnalysis();
void ReportGeneratorPlotGraph(int *panel, int *graph);
// The keys of "ReportSettings.txt", in the reader's order.
std::span<const char *const> ReportSettingsKeys();
