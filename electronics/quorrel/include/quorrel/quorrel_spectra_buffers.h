#pragma once
// Acquisitions that deliver more than one spectrum per start (bursts, the
// electronics' spectra buffer) and the scans they leave in a raw-data record,
// read-out regions, several acquisition parameters in one call, and the
// per-pixel linearization of raw data. Results 0 success, -1 failure.
#include <stdint.h>

#include "quorrel/quorrel_api.h"
#include "quorrel/quorrel_types.h"

QUORREL_BEGIN_C

// Several parameters at once; `kind` tells the two layouts apart.
// Kind 1, 40 bytes.
typedef struct QuorrelMultParameterKind1 {
    int32_t size;  // 40
    int32_t kind;  // 1
    int32_t sensorWorkMode;
    int32_t averages;        // written back with the count in effect
    int32_t triggerTimeout;  // ms; written back
    int32_t spectraBufferCount;
    int32_t workModeValue;
    int32_t reserved;        // not read
    double integrationTime;  // ms; written back
} QuorrelMultParameterKind1;

// Kind 0, 56 bytes: a negative int, or a time of 0 or less, leaves its setting as it is.
typedef struct QuorrelMultParameterKind0 {
    int32_t size;             // 56
    int32_t kind;             // 0
    double integrationTime;   // ms; written back
    double integrationTime2;  // ms, the time for deleting; written back
    int32_t averages;         // scans to average, or per burst
    int32_t acquisitionMode;  // 0 single or averaging, 1 burst
    int32_t burstValue;       // the burst option
    int32_t sensorWorkMode;   // taken when 1 or more
    int32_t workModeOption;   // with sensorWorkMode; below 1 counts as 0
    int32_t triggerTimeout;   // ms; taken when above 0
    int32_t flagEnable;       // 1 or more: hardware flash on, and flagBits taken
    int32_t flagBits;         // 1 or more: bit 1 the flash option, bit 0 the polarity
} QuorrelMultParameterKind0;

typedef union QuorrelMultParameter {
    struct {
        int32_t size;
        int32_t kind;
    } header;
    QuorrelMultParameterKind1 kind1;
    QuorrelMultParameterKind0 kind0;
} QuorrelMultParameter;

// Two read-out regions of the sensor. The library refuses only a size of 0;
// the electronics that have regions check the rest.
typedef struct QuorrelROISettings {
    int32_t size;      // 16
    int32_t reserved;  // 0
    uint16_t start1;
    uint16_t end1;
    uint16_t start2;
    uint16_t end2;
} QuorrelROISettings;

// Burst mode with *scans scans per start; *scans receives the count in effect,
// also after a failure.
QUORREL_API int32_t Quorrel_ParaSetBurstNumber(int32_t* scans, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetBurstNumberExt(int32_t* scans, int32_t burstValue, int32_t interfaceId);
// The scans the last burst left in the record.
QUORREL_API int32_t Quorrel_GetStoredBurstNumber(QuorrelRawDataHandle* handle, int32_t* scans);
// The scans the record's raw array holds.
QUORREL_API int32_t Quorrel_GetStoredScanAmount(QuorrelRawDataHandle* handle, int32_t* scans);
// Scan `scan` (1-based) of the last burst: the record's pixel count of values.
QUORREL_API int32_t Quorrel_GetStoredRawDataBurst(QuorrelRawDataHandle* handle, int32_t scan, double* values);
// count 1-256, in the sensor work modes with a spectra buffer.
QUORREL_API int32_t Quorrel_ParaSetSpecBuffer(int32_t count, int32_t interfaceId);
// Reads the buffered spectra of one interface, or of every active one with 0;
// the number of spectra and of lost spectra into the counters. -2: a warning.
QUORREL_API int32_t Quorrel_GetBufferedSpectra(int32_t* count, int32_t* lost, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetROISettings(int32_t reserved1, QuorrelROISettings* regions, int32_t reserved2,
                                               int32_t interfaceId);
// Names itself in the last-error record on entry.
QUORREL_API int32_t Quorrel_ParaSetMultParameter(QuorrelMultParameter* parameters, int32_t interfaceId);
// With on, the dark level is the mean of pixels firstPixel..lastPixel (0-9) of each scan.
QUORREL_API int32_t Quorrel_ParaSetDarkCurrCorrModeOverFirstPixel(int32_t on, int32_t firstPixel, int32_t lastPixel,
                                                                  int32_t interfaceId);
// Linearization of every record mapped to the interface, of one record with the
// table of its sensor, or of one record with a table file of the data folder.
QUORREL_API int32_t Quorrel_Linearization(int32_t on, int32_t interfaceId);
QUORREL_API int32_t Quorrel_LinearizationChannel(QuorrelRawDataHandle* handle, int32_t on);
QUORREL_API int32_t Quorrel_LinearizationChannelEx(QuorrelRawDataHandle* handle, int32_t on,
                                                   const char* coefficientFile);

QUORREL_END_C

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(QuorrelMultParameterKind1) == 40);
static_assert(offsetof(QuorrelMultParameterKind1, workModeValue) == 24);
static_assert(offsetof(QuorrelMultParameterKind1, integrationTime) == 32);
static_assert(sizeof(QuorrelMultParameterKind0) == 56);
static_assert(offsetof(QuorrelMultParameterKind0, integrationTime) == 8);
static_assert(offsetof(QuorrelMultParameterKind0, averages) == 24);
static_assert(offsetof(QuorrelMultParameterKind0, flagBits) == 52);
static_assert(sizeof(QuorrelMultParameter) == 56);
static_assert(sizeof(QuorrelROISettings) == 16);
static_assert(offsetof(QuorrelROISettings, start1) == 8);
#endif
