#pragma once
// The acquisition parameters of one interface and the limits the electronics
// accept. Results 0 success, -1 failure; the set exports leave the value in
// effect in the caller's variable, also after a failure.
#include <stdint.h>

#include "quorrel/quorrel_api.h"

QUORREL_BEGIN_C

// flags: the work-mode option; bit 0 also no box on failure.
QUORREL_API int32_t Quorrel_ParaSetSensorWorkMode(int32_t flags, int32_t mode, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetIntegrationTime(double* milliseconds, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetIntegrationTime2(int32_t* milliseconds, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetIntegrationTime3(int32_t* milliseconds, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetIntegrationTimeForDeleting(double* milliseconds, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaGetIntegrationTimeLimits(double* minMs, double* maxMs, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaGetIntensityLimits(int32_t* min, int32_t* max, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaGetAverageNumberLimit(int32_t* limit, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaGetBurstNumberLimit(int32_t* limit, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetAverageNumber(int32_t* averages, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetHardwareFlashMode(int32_t on, int32_t interfaceId);
// option bit 1: the second flash option.
QUORREL_API int32_t Quorrel_ParaSetHardwareFlashMode2(int32_t on, int32_t option, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaGetHardwareFlashMode(int32_t* on, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetExtTriggTimeout(int32_t* milliseconds, int32_t interfaceId);
// interfaceId 0 or below: every open interface.
QUORREL_API int32_t Quorrel_ParaSetShutterPolarity(int32_t polarity, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetInputSource(int32_t source, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetInputLatchMode(int32_t latch, int32_t interfaceId);

QUORREL_END_C
