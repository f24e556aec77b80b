#pragma once
// Raw-data records: allocation, mapping to a channel and the data the last
// acquisition stored in them. Every export takes the address of the client's
// handle variable; results 0 success, -1 failure.
#include <stdint.h>

#include "quorrel/quorrel_api.h"
#include "quorrel/quorrel_types.h"

QUORREL_BEGIN_C

QUORREL_API int32_t Quorrel_AllocRawData(QuorrelRawDataHandle* handle);
QUORREL_API int32_t Quorrel_FreeRawData(QuorrelRawDataHandle* handle);
QUORREL_API int32_t Quorrel_ParaSetMapping(QuorrelRawDataHandle* handle, int32_t channel, int32_t interfaceId);
// mode 0: stored dark current not subtracted; 1 or -1: subtracted.
QUORREL_API int32_t Quorrel_ParaSetDarkCurrentCorrectionMode(QuorrelRawDataHandle* handle, int32_t mode);
QUORREL_API int32_t Quorrel_DarkCurrentCorrWithFirstPixel(QuorrelRawDataHandle* handle, int32_t pixels);
QUORREL_API int32_t Quorrel_DeleteDarkcurrentData(QuorrelRawDataHandle* handle);
// The copies write the record's pixel count of values.
QUORREL_API int32_t Quorrel_GetStoredRawData(QuorrelRawDataHandle* handle, double* values);
QUORREL_API int32_t Quorrel_GetStoredPixelnumber(QuorrelRawDataHandle* handle, double* values);
QUORREL_API int32_t Quorrel_GetStoredDarkcurrentData(QuorrelRawDataHandle* handle, double* values);
QUORREL_API int32_t Quorrel_GetStoredDarkModeSettings(QuorrelRawDataHandle* handle, int32_t* darkSubtracted);
QUORREL_API int32_t Quorrel_GetStoredAverageNumber(QuorrelRawDataHandle* handle, int32_t* averages);
QUORREL_API int32_t Quorrel_GetStoredIntegrationtime(QuorrelRawDataHandle* handle, double* milliseconds);
// Date and time of the first scan, in local time.
QUORREL_API int32_t Quorrel_GetStoredTime(QuorrelRawDataHandle* handle, QuorrelStoredTime* time);
// scan is 1-based; every output may be null. microseconds: low word first.
QUORREL_API int32_t Quorrel_GetStoredTimeStamp(QuorrelRawDataHandle* handle, int32_t scan, int32_t* scanCounter,
                                               QuorrelTimeStamp* stamp, uint32_t microseconds[2]);
QUORREL_API int32_t Quorrel_GetStoredIntensity(QuorrelRawDataHandle* handle, double* min, double* max,
                                               double* minPercent, double* maxPercent);

QUORREL_END_C
