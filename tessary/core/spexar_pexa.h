#pragma once
// The spectroradiometer's panels in the program: loading them, the program's
// copy of the sensor's record, the simulation switch and the wavelength
// polynomial with its table on the calibration page.
#include <cstdint>

// The program's copy of the sensor interface's record of the active unit.
// The sensor interface is not part of this build: the copy stays all zero and
// the spectroradiometer never goes on line.
struct SpectroUnitSettings {
    int32_t onLine;
    int32_t interfaceId;
    int32_t averages;
    int32_t activeLength;
    double integrationTimeMs;
};
extern SpectroUnitSettings g_SensorSettings;
// 1: scans are synthesised without hardware; copied from the acquisition page.
extern int g_SimulateSpectrometer;

// Coefficients c0..c4 (nm) of the pixel-to-wavelength polynomial, pixels from
// 0, and the number of valid ones (0 none, 5 once the table is read).
// Evaluations pass the highest power, the count minus 1.
inline constexpr int kWavelengthPolyTerms = 5;
extern double g_WavelengthPoly[kWavelengthPolyTerms];
extern int g_WavelengthPolyCount;

// Loads the spectroradiometer's panels once, in their order, and fills their
// handles; a panel that does not load is reported ("Panel Load Error") and
// the later ones are not loaded.
void Spexar_LoadPanels(void);

// The number of pixels a spectrum has. Stands in for the sensor interface's
// active length, which its defaults set to 1024 at start-up.
int Spexar_ActiveLength(void);

void Norvik_WavelengthCalibrationInitialize(void);
// Rebuilds the coefficient table of `panel` with `count` rows, c0 first.
void Norvik_UpdateWavelengthCalibrationTable(int panel, const double* coefficients, int count);
// Reads rows 1..5 of the calibration page's table into coefficients[0..4] and
// sets *count to 5; with checkRows above 0 an empty table gives *count 0 and
// changes no coefficient. Rows the table lacks leave their coefficients.
void Norvik_GetWavelengthCalibrationTable(double* coefficients, int* count, int checkRows);

// The spectroradiometer display: the panel has no scan to show in this build,
// so redrawing it changes nothing.
void NorvikRefreshGUI(void);
void UpdateNorvikGraph(void);

// The sensor interface's defaults and its closing at exit. The sensor
// interface is not part of this build: nothing is set or open.
int KvDACQInitSettings(void);
int KvDACQCloseComm(void);
