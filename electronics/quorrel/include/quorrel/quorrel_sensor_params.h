#pragma once
// The sensor parameters the boards store for their channels, a summary of the
// hardware configuration, the serial multiplexer's parameters, the revision
// pixels and the lookups in the library's sensor and combination tables.
#include <stdint.h>

#include "quorrel/quorrel_api.h"

QUORREL_BEGIN_C

// The wavelength in nm of pixel p (from 0): c0 + c1 p + c2 p^2 + c3 p^3 + c4 p^4.
typedef struct WavelengthPolynomial {
    double c[5];
} WavelengthPolynomial;

typedef struct QuorrelSensorParamsEx2 {
    int32_t size;  // 56
    uint16_t sensorType;
    uint16_t sensorLength;  // pixels per row
    uint16_t sensorRows;
    uint16_t sensorWord4;  // the writers require 1, or 64 for sensors of technology 3
    int32_t reserved;      // 0
    WavelengthPolynomial wavelengthCoefficients;
} QuorrelSensorParamsEx2;

typedef struct QuorrelChannelSensor {
    uint16_t sensorType;
    uint16_t sensorLength;
    uint16_t sensorRows;
    uint16_t sensorWord4;
} QuorrelChannelSensor;

typedef struct QuorrelHWConfigurationEx2 {
    int32_t size;  // 144
    uint16_t interfaceType;
    uint16_t frontEndType;
    uint16_t multiplexerType;
    int16_t channelCount;
    int32_t reserved;                   // 0 on input
    QuorrelChannelSensor channels[16];  // written for the configuration's channels only
} QuorrelHWConfigurationEx2;

// sensor: 1 to the channel count with a multiplexer, ignored without one.
QUORREL_API int32_t Quorrel_HWConfig_GetSensorParamsEx2(int32_t flags, QuorrelSensorParamsEx2* params, int32_t sensor,
                                                        int32_t interfaceId);
// Writes the board's configuration memory and rebuilds the configuration.
QUORREL_API int32_t Quorrel_HWConfig_ChangeSensorParamsEx2(int32_t flags, QuorrelSensorParamsEx2* params,
                                                           int32_t sensor, int32_t interfaceId);
// Changes the device's copy of the image only, until the boards are read again.
QUORREL_API int32_t Quorrel_HWConfig_ChangeSensorParamsTemp(int32_t flags, QuorrelSensorParamsEx2* params,
                                                            int32_t sensor, int32_t interfaceId);
// Result: the configuration flags.
QUORREL_API int32_t Quorrel_HWConfig_ParaGetHWConfigurationEx2(int32_t flags, QuorrelHWConfigurationEx2* out,
                                                               int32_t interfaceId);
QUORREL_API int32_t Quorrel_HWConfig_ChangeMUXParams(int32_t multiplexerType, int32_t comPort, int32_t model,
                                                     int32_t interfaceId);
QUORREL_API int32_t Quorrel_HWConfig_GetMUXParams(int32_t* multiplexerType, int32_t* comPort, int32_t* model,
                                                  int32_t interfaceId);
// The interface type in the low half of the first argument, for front ends 9-11
// the interface id in its high half. 1 supported, 0 not, -1 failure.
QUORREL_API int32_t Quorrel_HWConfig_IsConfigSupported(int32_t interfaceTypeAndId, int32_t frontEndType,
                                                       int32_t multiplexerType, int32_t sensorType);
// 1 supported, 0 not, -1 an unknown type.
QUORREL_API int32_t Quorrel_HWConfig_IsSensorLengthSupported(int32_t sensorType, int32_t sensorLength);
// The technology 0-3; interface id 0 needs no open interface.
QUORREL_API int32_t Quorrel_HWConfig_GetSensorTechnology(int32_t interfaceId, int32_t sensorType);
// Writes at most capacity lengths (-1: any length) and returns how many the type has.
QUORREL_API int32_t Quorrel_HWConfig_GetSupportedSensorLengths(int32_t sensorType, int32_t capacity, int32_t* lengths);
// operation 0, 1 or 2 on the front end's revision pixels.
QUORREL_API int32_t Quorrel_HWConfig_SetRevisionPixel(int32_t operation, int32_t pixel, int32_t interfaceId);
QUORREL_API int32_t Quorrel_HWConfig_EnableRevisionPixel(int32_t flags, int32_t on, int32_t interfaceId);

QUORREL_END_C

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(QuorrelSensorParamsEx2) == 56);
static_assert(offsetof(QuorrelSensorParamsEx2, reserved) == 12);
static_assert(offsetof(QuorrelSensorParamsEx2, wavelengthCoefficients) == 16);
static_assert(sizeof(QuorrelHWConfigurationEx2) == 144);
static_assert(offsetof(QuorrelHWConfigurationEx2, channels) == 16);
#endif
