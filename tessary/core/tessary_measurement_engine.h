#pragma once
// The measurement engine: a macro run point by point over the goniometer with
// the detector head or the spectroradiometer, the background run before a
// background-subtracted measurement, the single point at the goniometer's
// present position, the measurement delay with its panel, and the colorimetric
// analysis of a stored spectrum.
#include "scan_analysis.h"

// Results of ExecuteMeasurement.
inline constexpr int kMeasureBackgroundDeclined = -1;
inline constexpr int kMeasureBackgroundFailed = -2;
inline constexpr int kMeasureBackgroundNotConfirmed = -3;
inline constexpr int kMeasureRunFailed = -4;  // the point loop ended early; its popup was shown

// Results of ExecuteMacro.
inline constexpr int kMacroScanFailed = -2;
inline constexpr int kMacroGoniometerFailed = -3;
inline constexpr int kMacroDetectorFailedOrStopped = -4;

// Result of PhotoreceptorMeasurement when the head's reading failed.
inline constexpr int kPhotoreceptorReadFailed = -3;

extern int g_SkipDelay;
extern int g_DelayStart;  // seconds of the day when the long delay started

int MeasureStart(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int MeasurePoint(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SkipMeasureDelay(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

int ExecuteMeasurement(int singlePoint);
int ExecuteMacro(int singlePoint, int backgroundRun, int samples, int autoRange, int darkSubtract, int rangeCorrection,
                 int calibration, int unit, float colourFactor, int saveSummary, int saveSpectra, const char* prefix);
int PhotoreceptorMeasurement(int backgroundRun, int samples, int autoRange, int darkSubtract, int rangeCorrection,
                             int calibration, int unit, float colourFactor, int backgroundMode, float background,
                             float viewAngle, float* reading, float* sigma, float* max, float* min, float* snr);
// range: start, end (nm) and point count.
int AnalyzeMeasurement(const float* wavelength, const float* value, const float* range, ScanAnalysis* out,
                       int selector);
void delayLoop();
// Seconds of the day: hour x 3600 + minute x 60 + second.
int gettime();

// The status box's rule: the line replaces the box at every 20th point (from
// point 0), otherwise it goes on top, so the box shows the block's lines
// newest first.
void MeasurementStatusLine(int panel, int control, int point, const char* line);
