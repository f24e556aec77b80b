#pragma once
// libKvUSB2SensorInterface.so: the array spectroradiometer's units (nine
// records, one active at a time) over the acquisition library Quorrel:
// connection, settings, raw, dark and averaged scans, shutter and digital lines,
// external trigger, flash and time stamp, automatic integration time, the
// saturation check, background learning and dynamic-range-extension scans. Results: 1 for success, -1 the active
// unit is off line unless stated, further negative codes per failing step.
#include <stddef.h>
#include <stdint.h>

#include "kvmath/array_math.h"
#include "kvmath/detector.h"
#include "kvmath/dre_merge.h"
#include "quorrel/quorrel_i2c.h"
#include "quorrel/quorrel_sensor_params.h"
#include "quorrel/quorrel_types.h"

#define KVDACQ_API __attribute__((visibility("default")))
#define KVDACQ_UNITS 9
#define KVDACQ_MAX_PIXELS 2048

#ifdef __cplusplus
extern "C" {
#endif

// One unit's settings and data; the program keeps a whole copy of the active one.
typedef struct KvDACQUnitSettings {
    int32_t onLine;
    QuorrelRawDataHandle rawData;  // channel 0's raw-data record, NULL when none
    int32_t interfaceId;           // 1..9
    int32_t averages;
    int32_t activeLength;  // pixels used from each spectrum
    double integrationTimeMs;
    int32_t workMode;  // 1 normal, 4 external trigger input, 8 second trigger mode
    int32_t channels;
    int32_t pcTimeoutMs;
    int32_t digitalInput[3];
    int32_t digitalOutput[3];  // output 1 is the shutter line
    QuorrelActualConfiguration configuration;
    QuorrelSensorParamsEx2 sensorParams;
    double minIntegrationTimeMs;
    double maxIntegrationTimeMs;
    int32_t minIntensity;
    int32_t maxIntensity;
    double pixelNumbers[KVDACQ_MAX_PIXELS];
    double spectrum[KVDACQ_MAX_PIXELS];
    double dark[KVDACQ_MAX_PIXELS];
    SpectralMoments spectrumMoments;
    ArrayStats spectrumStats;
    SpectralMoments darkMoments;
    ArrayStats darkStats;
    int32_t shutterLockedOpen;
} KvDACQUnitSettings;

// Parameters of a dark-subtracted scan over several units.
typedef struct KvDACQSimultaneousScanParams {
    int32_t selected[KVDACQ_UNITS];
    int32_t darkPass[KVDACQ_UNITS];
    int32_t scans;
    int32_t delayMs;
    int32_t boxcarWidth[KVDACQ_UNITS];
    BadPixelList badPixels[KVDACQ_UNITS];
} KvDACQSimultaneousScanParams;

// A learned dark background: mean and sample standard deviation per pixel.
typedef struct KvDACQBackgroundRecord {
    int32_t learned;
    int32_t scans;            // input
    float integrationTimeMs;  // input
    double mean[KVDACQ_MAX_PIXELS];
    double sigma[KVDACQ_MAX_PIXELS];  // 0 for a single scan
} KvDACQBackgroundRecord;

// Library, connection and settings.
KVDACQ_API int KvDACQDLLversion(int flags);
KVDACQ_API int KvDACQstartDLL(void);
KVDACQ_API int KvDACQstopDLL(void);
KVDACQ_API int KvDACQInitSettings(void);
KVDACQ_API int KvDACQOpenComm(int reinit);
KVDACQ_API int KvDACQOpenCommDefault(WavelengthPolynomial* poly);
KVDACQ_API int KvDACQCloseComm(void);
KVDACQ_API int KvDACQSetWarnings(int on);
KVDACQ_API int KvDACQSetErrors(int mode);
KVDACQ_API int KvDACQGetErrorCode(int* code);
KVDACQ_API void KvDACQGetInternalSettings(int unit, KvDACQUnitSettings* out);
KVDACQ_API int KvDACQGetHardwareSettings(int channel);
KVDACQ_API int KvDACQHardwareSettingsVB(int* frontEnd, int* interfaceType, int* sensorCode, int* pixels, int* minItMs,
                                        int* maxItMs);
KVDACQ_API float KvDACQSetIntegrationTime(float ms);
KVDACQ_API float KvDACQSetIntegrationTimeExtended(float ms);
KVDACQ_API float KvDACQSetIntegrationTimeExtendedMaximum(float ms);
KVDACQ_API int KvDACQGetIntegrationTime(float* ms, float* maxMs, float* minMs);
KVDACQ_API int KvDACQSetAverages(int n);
KVDACQ_API int KvDACQSetWorkMode(int mode);
KVDACQ_API void KvDACQSetTriggerMode(int mode);
KVDACQ_API int KvDACQGetArrayActiveLength(void);
KVDACQ_API int KvDACQSetArrayActiveLength(int pixels);
KVDACQ_API int KvDACQSetPCTimeout(int ms);
KVDACQ_API int KvDACQSetDeviceID(int id);
KVDACQ_API int KvDACQSetDllId(int unit, int id);
KVDACQ_API int KvDACQSetActiveUnit(int unit);
KVDACQ_API int KvDACQGetActiveUnit(void);
KVDACQ_API int KvDACQOnLine(void);
KVDACQ_API int KvDACQGetWavelengthPolyCoefficients(WavelengthPolynomial* out);
KVDACQ_API int KvDACQSetWavelengthPolynomials(const WavelengthPolynomial* poly);
KVDACQ_API void DelayMilliSeconds(unsigned ms);
KVDACQ_API double _GetSystemTime2(void);
KVDACQ_API int directtalk(void);

// Scans. Shutter modes: 0 close before the scan, 1 open, 2 leave it.
KVDACQ_API int KvDACQSpectralScan(int shutterMode, int channel, int delayMs);
KVDACQ_API int KvDACQSpectralScan2(int shutterMode, int channel, int delayMs);
KVDACQ_API int KvDACQMultiSpectralScan(int shutterMode, int channel, int delayMs, int reserved);
KVDACQ_API int KvDACQDarkCurrent(int channel, float* out, int* count);
KVDACQ_API int KvDACQBackgroundScan(int waitMs);
KVDACQ_API int KvDACQDarkCurrentCorrectionMode(int mode);
KVDACQ_API int KvDACQCompleteScan(int darkCorrection, int background, int scans, int delayMs, const int32_t* bad);
KVDACQ_API int KvDACQCompleteScan2(int darkCorrection, int scans, const int32_t* bad);
KVDACQ_API int KvDACQCompleteScan3(int darkPass, int scans, int delayMs, int broadbandWidth, int bandlimitedPercent,
                                   int boxcarWidth, const int32_t* bad, double* darkMin, double* darkMax,
                                   double* lightMin, double* lightMax);
KVDACQ_API int KvDACQCompleteScan4(int darkPass, int scans, int delayMs, int broadbandWidth, int bandlimitedPercent,
                                   int boxcarWidth, const int32_t* bad, double* darkMin, double* darkMax,
                                   double* lightMin, double* lightMax);
KVDACQ_API int KvDACQCompleteScanDRE1(int mode, int darkOrder, int scans, int delayMs, const int32_t* bad);
KVDACQ_API void KvDACQCompleteScanKill(void);
KVDACQ_API int KvDACQGetLastScanData(float* out);
KVDACQ_API int GetPexaWLSpectralScan(int32_t out[1024]);
KVDACQ_API int KvDACQSimultaneousScans(const int32_t selected[KVDACQ_UNITS], const int32_t shutterModes[KVDACQ_UNITS],
                                       int delayMs);
KVDACQ_API int KvDACQCompleteSimultaneousScan(const KvDACQSimultaneousScanParams* p, int* spectraTaken,
                                              double* elapsedS);
KVDACQ_API int KvDACQMultipleUnitScan(double* elapsedS);

// Shutter, digital lines, flash, external trigger and time stamp.
KVDACQ_API int KvDACQShutter(int position);
KVDACQ_API int KvDACQGetShutterPosition(void);
KVDACQ_API int KvDACQShutterTogglePositionFlag(void);
KVDACQ_API int KvDACQFlagLockShutterOpen(int flag);
KVDACQ_API int KvDACQSetDigitalLine1(int level);
KVDACQ_API int KvDACQSetDigitalLine2(int level);
KVDACQ_API int KvDACQSetDigitalLine3(int level);
KVDACQ_API int KvDACQGetDigitalOutput1(void);
KVDACQ_API int KvDACQGetDigitalOutput2(void);
KVDACQ_API int KvDACQGetDigitalOutput3(void);
KVDACQ_API int KvDACQGetDigitalInputLine1(int* level);
KVDACQ_API int KvDACQGetDigitalInputLine2(int* level);
KVDACQ_API int KvDACQGetDigitalInputLine3(int* level);
KVDACQ_API int KvDACQSetHardwareFlash2(int on);
KVDACQ_API int KvDACQSetHardwareFlashPolarityPositive(void);
KVDACQ_API int KvDACQSetExternalTriggerTimeout(int timeoutMs);
KVDACQ_API int KvDACQSetupExternalTriggerIn(int timeoutMs);
KVDACQ_API int KvDACQGetExternalTriggerInData(float* out, int* count);
KVDACQ_API int KvDACQGetStoredTimeStamp(QuorrelTimeStamp* out);

// Automatic integration time from trial scans with the hardware averages at 1;
// the caller's averages are restored on every return. Variants 2 to 4 leave
// the trial time on the unit, variant 1 sets the result.
KVDACQ_API int KvDACQAutoIntegrationTime(float* resultMs, int delayMs);
KVDACQ_API int KvDACQAutoIntegrationTime2(float trialMs, float* resultMs, int delayMs, const int32_t* bad);
KVDACQ_API int KvDACQAutoIntegrationTime3(float trialMs, int targetCounts, int darkCorrection, int delayMs,
                                          int startPixel, int endPixel, const int32_t* bad, float* resultMs);
KVDACQ_API int KvDACQAutoIntegrationTime4(float trialMs, int targetCounts, int darkPass, int delayMs, int startPixel,
                                          int endPixel, const int32_t* bad, float* resultMs);
// Steps the time through 1, 2, 3 ... seconds until the peak leaves the line
// through the first four steps: 1 with that step's peak and time, 0 none within
// the steps.
KVDACQ_API int KvDACQSaturationCheck(int steps, int delayMs, const int32_t* bad, int* outPeak, int* outTimeMs,
                                     int* stepsDone, float* times, float* peaks);
// Background learning with the shutter closed.
KVDACQ_API int KvDACQLearnSingleBackground(KvDACQBackgroundRecord* rec, const int32_t* bad);
KVDACQ_API int KvDACQLearnBackground(const float* timesMs, int count, int scans);
KVDACQ_API void KvDACQLearnCleanup(void);

// Dynamic-range-extension scans: steps of rising integration time merged by
// KvMath's DREprocess, or the median of repeated scans at one time. Of the
// scan's 22 arguments only minTimeMs, maxTimeMs and bad are read, and only
// stepTimesMs (steps 0..last) and spectrum (the active length) are written.
KVDACQ_API int KvDACQDynamicRangeExtensionScan(int averages, float minTimeMs, float maxTimeMs, float unused4,
                                               float unused5, int unused6, int unused7, int unused8, int unused9,
                                               int unused10, int unused11, int unused12, const int32_t* bad,
                                               int* unused14, float* stepTimesMs, float* unused16, float* spectrum,
                                               int* unused18, float* unused19, float* unused20, float* unused21,
                                               float* unused22);
KVDACQ_API DREScanRecord* KvDACQDRECollectAndProcess(float minTimeMs, float maxTimeMs, const int32_t* bad);
KVDACQ_API int KvDACQDRECollect(int unused, DREScanRecord* rec, float minTimeMs, float maxTimeMs, const int32_t* bad);
KVDACQ_API int KvDACQMedianCollect(int unused, DREScanRecord* rec, float unusedMs, float timeMs, const int32_t* bad);
KVDACQ_API int KvDACQMedianProcess(int unused, DREScanRecord* rec);
KVDACQ_API int KvDACQDynamicRangeExtensionScanFileLog(int mode, const char* path);

#ifdef __cplusplus
}

// The record around its pointer keeps the 32-bit layout's field order; the
// sizes of Quorrel's records are theirs.
static_assert(sizeof(QuorrelActualConfiguration) == 116);
static_assert(sizeof(QuorrelSensorParamsEx2) == 56);
static_assert(offsetof(KvDACQUnitSettings, rawData) == 8);
static_assert(offsetof(KvDACQUnitSettings, interfaceId) == 8 + sizeof(void*));
static_assert(offsetof(KvDACQUnitSettings, integrationTimeMs) == 32);
static_assert(offsetof(KvDACQUnitSettings, digitalOutput) == 64);
static_assert(offsetof(KvDACQUnitSettings, configuration) == 76);
static_assert(offsetof(KvDACQUnitSettings, sensorParams) == 192);
static_assert(offsetof(KvDACQUnitSettings, minIntensity) == 264);
static_assert(offsetof(KvDACQUnitSettings, pixelNumbers) == 272);
static_assert(offsetof(KvDACQUnitSettings, spectrumMoments) == 272 + 3 * 8 * KVDACQ_MAX_PIXELS);
static_assert(offsetof(KvDACQUnitSettings, shutterLockedOpen) == 272 + 3 * 8 * KVDACQ_MAX_PIXELS + 72);
static_assert(sizeof(KvDACQSimultaneousScanParams) == 209 * sizeof(int32_t));
static_assert(offsetof(KvDACQBackgroundRecord, integrationTimeMs) == 8);
static_assert(offsetof(KvDACQBackgroundRecord, mean) == 16);
static_assert(sizeof(KvDACQBackgroundRecord) == 16 + 2 * 8 * KVDACQ_MAX_PIXELS);
#endif
