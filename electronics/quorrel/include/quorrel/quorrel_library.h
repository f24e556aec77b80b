#pragma once
// The library's own initialisation and version, subscriptions to device
// arrival and removal, the acquisition-status callback, the shutter control of
// every interface, single-purpose operations on one interface, and the saved
// copy of a record's dark current. Results 0 success, -1 failure, unless an
// export says otherwise.
#include <stdint.h>

#include "quorrel/quorrel_api.h"
#include "quorrel/quorrel_temperatures.h"
#include "quorrel/quorrel_types.h"

QUORREL_BEGIN_C

// The Kresta trigger unit's status as the Ethernet box reports it: 40 bytes.
typedef struct QuorrelKrestaUnitStatus {
    int32_t size;       // 40
    int32_t version;    // 0
    double value;       // the unit's reading
    int32_t status[5];  // its five 16-bit status words, in the box's order
    int32_t reserved;   // written 0
} QuorrelKrestaUnitStatus;

// Counted: the first call starts the shared service of the interface type (the
// device notification for the USB types, the box client for the box); the call
// that brings the count back to 0 closes every open interface and stops them.
QUORREL_API int32_t Quorrel_InitLibrary(int32_t reserved1, int32_t interfaceType, int32_t reserved2);
QUORREL_API int32_t Quorrel_UnInitLibrary(int32_t reserved);
// The library's version; every pointer may be null. 0.
QUORREL_API int32_t Quorrel_GetDLLVersion(uint8_t* major, uint8_t* minor, uint8_t* build, uint8_t* revision);

// Arrival and removal messages of one interface, or of every interface with 0;
// flags' low byte 0 posts to a window, 1 to a thread. The handle into *subscription.
QUORREL_API int32_t Quorrel_RegisterDeviceNotification(int32_t interfaceId, int32_t target, int32_t* subscription,
                                                       int32_t flags);
QUORREL_API int32_t Quorrel_UnregisterDeviceNotification(int32_t subscription);
// Called on the device's worker thread after each completed transfer of the
// boards that have one; a user value of 0 keeps the previous one.
QUORREL_API int32_t Quorrel_ParaSet_CallBack_Acq_Status(QuorrelAcqStatusCallback callback, int32_t userValue,
                                                        int32_t interfaceId);
// Every open interface: first the delay (0 or more), then the mode (0, 1
// closed at rest, 2 open at rest and closed for dark acquisitions only).
QUORREL_API int32_t Quorrel_ParaSetShutterControlMode(int32_t mode, int32_t shutterDelayMs);

QUORREL_API int32_t Quorrel_ParaLock(int32_t flags, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaUnlock(int32_t flags, int32_t interfaceId);
// newDeviceId 1-4.
QUORREL_API int32_t Quorrel_ProgramDeviceID(int32_t flags, int32_t newDeviceId, int32_t interfaceId);
// board 1 interface, 2 front end, 3 multiplexer. Result: the serial number 0-65535.
QUORREL_API int32_t Quorrel_GetSerialNumber(int32_t board, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaGetModelNo(int32_t* model, int32_t flags, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaGetPLDVersion(int32_t* version, int32_t flags, int32_t interfaceId);
// 1 when output (input) 1-8 is free for the caller, else 0; the shutter's output is never free.
QUORREL_API int32_t Quorrel_IsDigOutputAvailable(int32_t output, int32_t interfaceId);
QUORREL_API int32_t Quorrel_IsDigInputAvailable(int32_t input, int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_GetAllTemperatures(int32_t flags, QuorrelI2CTemperatures* temperatures,
                                                   int32_t interfaceId);
// index 0-7.
QUORREL_API int32_t Quorrel_I2C_GetTemperature(int32_t reserved, int32_t index, float* temperature,
                                               int32_t interfaceId);
// Degrees Celsius and percent relative humidity.
QUORREL_API int32_t Quorrel_I2C_SHT21_GetTH(int32_t flags, float* temperature, float* humidity, int32_t interfaceId);
// The cooled front end.
QUORREL_API int32_t Quorrel_ParaSetDZABinningMode(int32_t mode, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetDZACoolingEnable(int32_t on, int32_t interfaceId);
// Bit 0: 1 positive, 0 negative.
QUORREL_API int32_t Quorrel_ParaSetFlashPolarity(int32_t polarity, int32_t interfaceId);
// delay 0-65535.
QUORREL_API int32_t Quorrel_ParaSetTriggerDelay(int32_t delay, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaGetMUXSettings(int32_t* mode, int32_t* channelsUsed, int32_t* channel,
                                               int32_t interfaceId);
// The Ethernet box's Kresta trigger unit.
QUORREL_API int32_t Quorrel_ParaSetKrestaTriggerPositions(int32_t first, int32_t second, int32_t third,
                                                          int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaGetKrestaUnitStatus(QuorrelKrestaUnitStatus* status, int32_t interfaceId);

// The record's dark current into its saved copy, and back.
QUORREL_API int32_t Quorrel_SaveDarkcurrentData(QuorrelRawDataHandle* handle);
QUORREL_API int32_t Quorrel_RestoreDarkcurrentData(QuorrelRawDataHandle* handle);

QUORREL_END_C

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(QuorrelKrestaUnitStatus) == 40);
static_assert(offsetof(QuorrelKrestaUnitStatus, status) == 16);
static_assert(offsetof(QuorrelKrestaUnitStatus, reserved) == 36);
#endif
