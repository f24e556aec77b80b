#pragma once
// The array spectroradiometer in the program: its panels, the program's copy
// of the sensor interface's record of the unit, on and off line, the
// simulated ("demo") unit, the display of the current scan, the shutter,
// digital lines and log filter, and the wavelength polynomial with its table.
// Everything here runs on the user-interface thread.
#include <cstddef>
#include <cstdint>

#include "data_view.h"
#include "kvmath/spectral_records.h"
#include "scan_analysis.h"
#include "sensor/kvusb2_sensor.h"

// ---- Scan records -------------------------------------------------------------

inline constexpr int kScanRecordPoints = 4096;
inline constexpr int kScanRecords = 3;

// One spectroradiometer scan in memory.
struct ScanRecord {
    char timestamp[50];  // "%s %s" of the date and time at the scan's start
    char calibrationFile[512];
    int32_t wavelengthCalibrated;  // 1: nm from the polynomial; 0: pixel numbers
    float wavelength[kScanRecordPoints];
    float value[kScanRecordPoints];
    float startWl;
    float endWl;
    float pointCount;  // a whole number held as a real
    double integrationTimeMs;
    int32_t backgroundSubtracted;
    int32_t itCompensationApplied;
    int32_t averages;
    int32_t logFilterInUse;
    int32_t logFilterIn;  // the level last set on digital output 2
    int32_t logFilterAlways;
    float logFilterMeanTransmittance;
    SpectralFile logFilterSpectrum;
    SpectralFileInfo logFilterInfo;
    float background[kScanRecordPoints];
    double backgroundIntegrationTimeMs;
    int32_t saturated;
    float optometerReference;
    int32_t referenceValid;
    ScanAnalysis analysis;  // its unit type is the SpectralUnitType of value
};
static_assert(offsetof(ScanRecord, wavelengthCalibrated) == 564);
static_assert(offsetof(ScanRecord, wavelength) == 568);
static_assert(offsetof(ScanRecord, startWl) == 568 + 2 * 4 * kScanRecordPoints);
static_assert(offsetof(ScanRecord, integrationTimeMs) == 568 + 2 * 4 * kScanRecordPoints + 16);

// Index 0 and 1: the low and high regions of a two-region scan (single-region
// scans use 0); 2: the joined spectrum.
extern ScanRecord g_ScanRecords[kScanRecords];
// The record scans write and readers take (0..2).
extern int g_ActiveRegion;
inline ScanRecord& CurrentScan() { return g_ScanRecords[g_ActiveRegion]; }

// ---- Module state ---------------------------------------------------------------

// The program's copy of the active unit's record; in simulation onLine is this
// module's alone.
extern KvDACQUnitSettings g_SensorSettings;
// 1: no call reaches the electronics, scans are synthesised.
extern int g_SimulateSpectrometer;
// Internal features; nothing sets it.
extern int g_InternalMode;
extern int g_ContinuousScanRunning;
// 1 once the graph shows a scan.
extern int g_SpectrumPlotted;
extern int g_DemoGaussian;
extern int g_DemoGaussianCentre;  // pixel
extern double g_DemoGaussianAmplitude;
// Set by the stray-light matrix's loading; cleared before a collection.
extern int g_StrayLightMatrixLarge;
// The learned dark background; going on line clears it.
extern KvDACQBackgroundRecord g_LearnedBackground;
// System times (s) of a front-panel scan's start and end.
extern double g_ScanStartTime;
extern double g_ScanEndTime;
// The handle of the last plot drawn on the graph.
extern int g_SpectrumPlot;
// The data listing's record; its arrays belong to it.
extern DataView g_SpectroDataView;
// The lock state the next press of the lock button asks for.
extern int g_ShutterLockNext;

// Coefficients c0..c4 (nm) of the pixel-to-wavelength polynomial, pixels from
// 0, and the number of valid ones (0 none, 5 once the table is read).
// Evaluations pass the highest power, the count minus 1.
inline constexpr int kWavelengthPolyTerms = 5;
extern double g_WavelengthPoly[kWavelengthPolyTerms];
extern int g_WavelengthPolyCount;

// ---- Panels, on and off line, settings, demo ---------------------------------

// Loads the panels once, in their order; a panel that does not load is
// reported ("Panel Load Error") and the later ones are not loaded.
void Spexar_LoadPanels(void);

int Norvik_OnOffLine(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int NorvikIntegrationTime(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void ViewNorvikPanel(int menuBar, int menuItem, void* callbackData, int panel);
int NorvikDone(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CloseSpexarX(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void NorvikExit(int menuBar, int menuItem, void* callbackData, int panel);
void NorvikSettings(int menuBar, int menuItem, void* callbackData, int panel);
int NorvikSetupDone(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int NorvikSeeHardwareConfig(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int NorvikHardwareDone(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Norvik_Device_ID(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int InternalDone(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int InternalReportDone(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Dims and clears the log-filter boxes while a split scan is set.
void CheckWLtoggleInSetup(void);
// Fills g_SensorSettings with the simulated unit (onLine untouched).
void UpdateInternalSettingsForDemoMode(void);
// Synthesises one spectrum into g_SensorSettings; 1.
int NorvikDemoMeasure(int backgroundSubtract, int autoIntegrationTime, int averages, int flatTest, int dark,
                      int variant, float angle);
int NorvikDemoMeasureGaussian(int ignored, int centrePixel, double amplitude, float width);
// amplitude x exp(-((i - centre) / width)^2 / 2), 0 below 1e-6; returns n.
int GaussianPulse(double* values, int n, double amplitude, double width, int centre);
// The first pixel below the active length whose polynomial wavelength is at
// least *wavelength; the active length - 1 when none is.
int NorviktogglePixel(const int* wavelength);
void Spexar_SetDemoGaussianFlag(int on, int centrePixel, double amplitude);

// ---- Display --------------------------------------------------------------------

void NorvikRefreshGUI(void);
void UpdateNorvikGraph(void);
void NorvikUpdateAnalysis(int skip);
void NorvikScanInfoTextBoxUpdate(void);
void PrintButtons(int dimmed);
int ScanInfo(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ScanInfoDone(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void BackgroundScanInfo(int menuBar, int menuItem, void* callbackData, int panel);
int PlotWhat(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int PlotZoom(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int NorvikLowWLDisplay(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int NorvikHighWLDisplay(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int RedrawGraph(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int GraphCallback(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void ViewAnalysis(int menuBar, int menuItem, void* callbackData, int panel);
int CloseScanAnalysis(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void NVISshowAnalysis(int menuBar, int menuItem, void* callbackData, int panel);
void PrintReport(int menuBar, int menuItem, void* callbackData, int panel);
void DataListing(int menuBar, int menuItem, void* callbackData, int panel);
void MeasurementHistory(int menuBar, int menuItem, void* callbackData, int panel);
int DataCollect(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void SendDataToExcel(int menuBar, int menuItem, void* callbackData, int panel);
void AddPlotToWorksheet(int menuBar, int menuItem, void* callbackData, int panel);
// Kept for panels that no longer name them.
int PlotType(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int LogGraph(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int UsePowerSupply(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void WorkspaceView(int menuBar, int menuItem, void* callbackData, int panel);
void View_NVISInterface(int menuBar, int menuItem, void* callbackData, int panel);
void NorvikUpdateTimeStamp(void);

// The two-region scan wanted: 1 with APPLYWLCAL and APPLYSPLITSCAN on and
// Norvik_WLCAL_END - 1 above WLTOGGLEPOSITION, else 0.
int Spexar_splitWLscan(void);
// The graph's window from LOWWLDISPLAY and HIGHWLDISPLAY, at least 25 nm wide
// and within the current record's range; changed values are written back.
void NorvikDetermineWLRange(double* low, double* high);

// ---- Shutter, digital lines, log filter -----------------------------------------

// Puts the log filter in (1) or out (0); the sensor interface's result, 1 in simulation.
int NorvikLogFilter(int in);
// Loads and checks the log-filter file into the current record: 1, 0 no file,
// -2 unreadable, -3 its mean outside 0..100.
int NorvikLogFilterGetData(void);
int NorvikLogFileSelect(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int LogFileClear(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int LogFilterInUse(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int LogFilterCallback(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Shutter(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ShutterDigPort1(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ShutterDigPort2(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ShutterOpenButton(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ShutterCloseButton(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ShutterLock(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ShutterLockOpenFlag(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// ---- Wavelength table -------------------------------------------------------------

void Norvik_WavelengthCalibrationInitialize(void);
// Rebuilds the coefficient table of `panel` with `count` rows, c0 first.
void Norvik_UpdateWavelengthCalibrationTable(int panel, const double* coefficients, int count);
// Reads rows 1..5 of the calibration page's table into coefficients[0..4] and
// sets *count to 5; with checkRows above 0 an empty table gives *count 0 and
// changes no coefficient. Rows the table lacks leave their coefficients.
void Norvik_GetWavelengthCalibrationTable(double* coefficients, int* count, int checkRows);
