#pragma once
// The analysis settings: which results the operator wants to see, store and
// report, the white of the dominant wavelength, the weighting illuminant of
// reflectance and transmittance and the weighting files of R15 and R16. The
// settings panel is their only store while the program runs; callers take a
// fresh copy with AnalysisSetup_GetPanelSettings when they need them.
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" {

#define ANALYSIS_WEIGHTING_PATH_CHARS 512

// Owned by the caller. Ints are 0/1 switches unless stated.
struct AnalysisSelection {
    int32_t dominantWlIlluminant;  // 0 none, 1 A, 2 B, 3 C, 4 D65, 5 E, 6 custom
    int32_t weightingIlluminant;   // reflectance/transmittance weighting, same codes
    float customWhiteX;            // CIE 1931 x, y of the custom white
    float customWhiteY;
    int32_t reserved;  // not filled by the panel reader
    int32_t dateTime;
    int32_t deviceUnderTest;
    int32_t cri;
    int32_t criExtended;  // R15, R16
    int32_t cct;
    int32_t duv;
    int32_t peakWavelength;
    int32_t centroidWavelength;
    int32_t dominantWavelength;
    int32_t colorPurity;
    int32_t fwhm;
    int32_t cie1931Deg2;
    int32_t cie1931Deg10;
    int32_t cie1976Ucs;
    int32_t observer10Deg;  // 10-degree observer for L*u*v* and L*a*b*
    int32_t cie1976Luv;
    int32_t cie1976Lab;
    int32_t tristimulusXYZ;
    int32_t photonFlux;
    int32_t luminousEfficacy;
    int32_t powerSupplyCurrent;
    int32_t powerSupplyVoltage;
    int32_t powerSupplyWatts;
    int32_t powerSupplyThdV;
    int32_t powerSupplyThdI;
    int32_t powerSupplyPowerFactor;
    int32_t nvisScaledRadiance;
    int32_t integrationTime;
    int32_t ndFilterPosition;
    int32_t temperature;
    int32_t integrationTimePlusDelay;
    int32_t colorFidelity;   // TM-30 Rf
    int32_t gamutAreaIndex;  // TM-30 Rg
    int32_t sdcm;
    char r15File[ANALYSIS_WEIGHTING_PATH_CHARS];
    char r16File[ANALYSIS_WEIGHTING_PATH_CHARS];
};

}  // extern "C"

// Loads the settings panel and then the file panel under `parent` (CLOSEX
// hidden when it is 0) and reads the settings file into them. 1; -1 the
// settings panel, -2 the file panel did not load (each with its popup).
int AnalysisSetup_LoadPanel(int parent);
// "AnalysisSettings.txt" of the working folder into the panels; 1, or -1 when
// the file cannot be read (the panels keep their values).
int AnalysisSetup_LoadSettings();
// The panels into "AnalysisSettings.txt"; 1, or -1 when it cannot be written.
int AnalysisSetup_SaveSettings();
int AnalysisSetup_ShowPanel();
int AnalysisSetup_HidePanel();
int AnalysisSetup_ClosePanel();
// The settings as the controls hold them; -1 with `sel` untouched while the
// settings panel is not loaded. The reserved field is never written.
int AnalysisSetup_GetPanelSettings(AnalysisSelection* sel);
int returnAnalysisSetupPanelHandle();
void AnalysisSetup_EnablePowerSupplyCtrl(int control, int enable, int clear);
// The power-supply options are switched off in this program: hidden, dimmed, unchecked.
void AnalysisSetup_CheckPowerSupplyOption();
// The keys of the settings file, in reading and writing order.
std::span<const char* const> AnalysisSetup_SettingsKeys();

static_assert(offsetof(AnalysisSelection, customWhiteX) == 8);
static_assert(offsetof(AnalysisSelection, reserved) == 16);
static_assert(offsetof(AnalysisSelection, cri) == 28);
static_assert(offsetof(AnalysisSelection, criExtended) == 32);
static_assert(offsetof(AnalysisSelection, cct) == 36);
static_assert(offsetof(AnalysisSelection, observer10Deg) == 76);
static_assert(offsetof(AnalysisSelection, tristimulusXYZ) == 88);
static_assert(offsetof(AnalysisSelection, powerSupplyCurrent) == 100);
static_assert(offsetof(AnalysisSelection, temperature) == 136);
static_assert(offsetof(AnalysisSelection, colorFidelity) == 144);
static_assert(offsetof(AnalysisSelection, sdcm) == 152);
static_assert(offsetof(AnalysisSelection, r15File) == 156);
static_assert(offsetof(AnalysisSelection, r16File) == 668);
static_assert(sizeof(AnalysisSelection) == 1180);
