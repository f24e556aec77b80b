#pragma once
// The measurement engine's module: the measurement record with the state and
// results of the running or last goniometric measurement, its set-up at
// start-up, and the check of a position against the goniometer's allowed
// ranges.
#include <cstdint>

#include "scan_analysis.h"
#include "tessary_macro.h"

// The detector head's result of one point.
struct PointReading {
    float reading;  // calibrated, in the measurement unit; the raw value in a background run
    float snr;      // reading before background subtraction over the point's background
};
static_assert(sizeof(PointReading) == 8);

inline constexpr int kMeasurementMaxPoints = kMacroMaxPoints;
inline constexpr int kStartDateTimeChars = 552;
inline constexpr int kSummaryPathChars = 516;
inline constexpr int kCalibrationFileChars = 1040;
inline constexpr int kNightSpectrumPoints = 4096;

// The spectrum the night-time colour procedures measure and analyse.
struct NightSpectrum {
    float wavelength[kNightSpectrumPoints];
    float value[kNightSpectrumPoints];
    float range[3];  // start, end (nm) and point count
};

// About 26 MB: the one record lives at module level (g_Measurement); a second
// one goes on the heap.
struct MeasurementData {
    int32_t running;      // 1 while a measurement or a single point runs
    int32_t stopRequest;  // 1 after a second press of Start
    int32_t sensor;       // 0 detector head, 1 spectroradiometer
    int32_t unitsSystem;  // 0 metric, 1 English
    char startDateTime[kStartDateTimeChars];
    int32_t calibrationInUse;  // 0 Headlamp, 1 Procedure A, 2 Procedure B
    int32_t geometry;          // angle system, 0..3
    int32_t colour;            // colour-correction colour, Procedure A only
    int32_t pointsDone;
    char summaryPath[kSummaryPathChars];
    MacroRecord macro;
    char calibrationFile[kCalibrationFileChars];  // shown by a spectroradiometer summary
    NightSpectrum nightSpectrum;
    ScanAnalysis analysis[kMeasurementMaxPoints];
    int32_t measurementUnit;  // 0 RI, 1 RA, 2 RL, 3 Lamp
    float sampleArea;         // m^2 metric, ft^2 English
    PointReading readings[kMeasurementMaxPoints];
};

extern MeasurementData g_Measurement;
// When the running measurement started, in seconds of the monotonic clock
// (win::MonotonicSeconds), which does not restart at midnight.
extern double g_MeasurementStartTime;

// running and pointsDone 0, the macro's file name and calibrationFile
// emptied, every background of the macro cleared.
void InitializeMeasurementVariables(MeasurementData* m);
// The main panel's angle boxes 0, its status box empty, the angle labels of
// the set-up panel's angle system.
void InitializePanel();

// valid[k] := 1 when angle k lies in the allowed range of axis k, bounds
// included, else 0: the observation angle in the OAP's range (true angles),
// the others in the ranges of the set-up panel's angle system.
void ValidAngle(const float angle[4], int valid[4]);

// The macro of the measurement record.
MacroRecord* MeasurementMacro();
