#pragma once
// libDetrix.so: the photometric detector head over RS-232 (shutter, gain ranges
// 10^r, a 24-bit converter over -10..+10 V), its readings with statistics, a
// dark table per range, automatic ranging and a demo mode that synthesises
// readings. Results: 1 for success, -1 off line unless stated, other negative
// codes per failing step.
#define DETRIX_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

DETRIX_API int DetrixInitializeVariables(void);
DETRIX_API int DetrixPutOnLine(int port);
DETRIX_API int DetrixPutOffLine(void);
DETRIX_API int DetrixGetOnLine(void);
DETRIX_API int DetrixSetDemoMode(int on);
DETRIX_API int DetrixSetDemoModeConstantReading(int on);
DETRIX_API int DetrixHandshake(void);

DETRIX_API int DetrixSetRange(int range);
DETRIX_API int DetrixGetRange(void);
DETRIX_API int DetrixSetShutter(int open);
DETRIX_API int DetrixGetShutter(void);

// Shutter modes: 0 closed, 1 open for this reading only, 2 open and left open,
// 3 left as it is. counts run 0..2^24 - 1 (the head's signed value + 2^23).
DETRIX_API int DetrixReadADC(int* counts, int shutterMode);
// n readings (1..10) with dark subtraction and gain correction as asked. -6:
// the range lies outside the allowed ranges while a correction is asked (after a
// failed range operation, or a range the head should not have); nothing is
// written then.
DETRIX_API int DetrixReadADCStats(int n, int gain, int dark, int shutterMode, float* mean, float* sd, float* max,
                                  float* min);

DETRIX_API int DetrixDarkCurrent(int range, int n);
DETRIX_API int DetrixAccumulateDarkCurrent(int n);
DETRIX_API int DetrixClearDarkCurrent(void);
// values is indexed by range number: it needs *end + 1 entries.
DETRIX_API int DetrixGetStoredDarkCurrent(int* start, int* end, float values[]);
DETRIX_API double DetrixDarkCurrentElapsedTime(void);

DETRIX_API int DetrixAutoRange(int n);
// Kept only for 0 <= start <= end < start + 10 (the dark table has 10 entries);
// returns end either way.
DETRIX_API int DetrixSetMinMaxAllowedRange(int start, int end);
DETRIX_API int DetrixSetAutoRangeThresholdUpper(int counts);
DETRIX_API int DetrixSetAutoRangeThresholdLower(int counts);

DETRIX_API int DetrixGetADCInfo(float* minV, float* maxV, int* bits, int* offset, float* voltsPerCount, int* minCount,
                                int* maxCount);
DETRIX_API int DetrixGetADCOffset(void);
DETRIX_API float DetrixGetGainCorrection(int range);
DETRIX_API int DetrixStopMeasurement(void);

#ifdef __cplusplus
}
#endif
