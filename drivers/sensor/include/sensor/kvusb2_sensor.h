#pragma once
// libKvUSB2SensorInterface.so: the array spectroradiometer's units (nine
// records, one active at a time) over the acquisition library Quorrel:
// connection, settings, raw, dark and averaged scans, shutter and digital lines,
// external trigger, flash and time stamp. Results: 1 for success, -1 the active
// unit is off line unless stated, further negative codes per failing step.
#include <stddef.h>
#include <stdint.h>

#include "kvmath/array_math.h"
#include "kvmath/detector.h"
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
#endif
