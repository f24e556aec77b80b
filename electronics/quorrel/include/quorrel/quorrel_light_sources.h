#pragma once
// The light-source modules on an interface's I2C bus: lamps with shutters,
// flash lamps and laser-diode modules, up to six of each kind under the module
// indexes 1-6. Unlike the other exports these take the interface id first; an
// opened interface is enough. Results 0 success, -1 failure.
#include <stdint.h>

#include "quorrel/quorrel_api.h"

QUORREL_BEGIN_C

// Looks for the modules on the bus again, and forgets them.
QUORREL_API int32_t Quorrel_ScanI2CComponents(int32_t interfaceId, int32_t reserved);
QUORREL_API int32_t Quorrel_DeleteI2CComponents(int32_t interfaceId, int32_t reserved);
// flags must be 0; the module's kind code into *moduleKind.
QUORREL_API int32_t Quorrel_LS_Initialize(int32_t interfaceId, int32_t index, int32_t flags, int32_t* moduleKind);
QUORREL_API int32_t Quorrel_LS_OpenShutter(int32_t interfaceId, int32_t index, int32_t timeoutMs);
QUORREL_API int32_t Quorrel_LS_CloseShutter(int32_t interfaceId, int32_t index, int32_t timeoutMs);
QUORREL_API int32_t Quorrel_LS_PowerON(int32_t interfaceId, int32_t index, int32_t lamp, int32_t timeoutMs);
QUORREL_API int32_t Quorrel_LS_PowerOFF(int32_t interfaceId, int32_t index, int32_t lamp, int32_t timeoutMs);
QUORREL_API int32_t Quorrel_LS_GetShutterPosition(int32_t interfaceId, int32_t index, int32_t* position);
QUORREL_API int32_t Quorrel_LS_GetStatus(int32_t interfaceId, int32_t index, int32_t* status);
// Degrees Celsius.
QUORREL_API int32_t Quorrel_LS_GetActualTemperature(int32_t interfaceId, int32_t index, int32_t* temperature);
// The alarm at high degrees Celsius, cleared again below high - hysteresis.
QUORREL_API int32_t Quorrel_LS_SetTemperatureAlarm(int32_t interfaceId, int32_t index, int32_t high,
                                                   int32_t hysteresis);
QUORREL_API int32_t Quorrel_LS_SavePowerStatus(int32_t interfaceId, int32_t index);
// The module's three identification bytes; any pointer may be null, not all three.
QUORREL_API int32_t Quorrel_LS_GetModuleInfo(int32_t interfaceId, int32_t index, char* type, char* variant,
                                             char* model);
// Flash-lamp modules.
QUORREL_API int32_t Quorrel_LS_ReadFlashRate(int32_t interfaceId, int32_t index, int32_t* rate);
// count 1-254.
QUORREL_API int32_t Quorrel_LS_SetFlashCounter(int32_t interfaceId, int32_t index, int32_t count);
QUORREL_API int32_t Quorrel_LS_GetRemoteStatus(int32_t interfaceId, int32_t index, int32_t* status);
// Properties of the second module kind. These five name themselves in the
// last-error record on entry, so after a success it names them while its
// numbers still describe the earlier failure.
QUORREL_API int32_t Quorrel_LS_GetSTRProperty(int32_t interfaceId, int32_t index, int32_t property, int32_t length,
                                              char* value);
QUORREL_API int32_t Quorrel_LS_GetLNGProperty(int32_t interfaceId, int32_t index, int32_t property, int32_t* value);
QUORREL_API int32_t Quorrel_LS_SetLNGProperty(int32_t interfaceId, int32_t index, int32_t property, int32_t value);
QUORREL_API int32_t Quorrel_LS_GetDBLProperty(int32_t interfaceId, int32_t index, int32_t property, double* value);
QUORREL_API int32_t Quorrel_LS_SetDBLProperty(int32_t interfaceId, int32_t index, int32_t property, double value);

QUORREL_END_C
