#pragma once
// The record the temperature sensors on the electronics' I2C bus are read into.
#include <stddef.h>
#include <stdint.h>

#include "quorrel/quorrel_api.h"

QUORREL_BEGIN_C

typedef struct QuorrelI2CTemperatures {
    int32_t size;  // must be 56
    int16_t count;  // sensors reported, at most 8; 1 when one sensor was read
    int16_t reserved;
    int16_t sensorAddress[8];  // one sensor: only the element of its index
    float temperature[8];      // degrees Celsius
} QuorrelI2CTemperatures;

QUORREL_END_C

#ifdef __cplusplus
static_assert(sizeof(QuorrelI2CTemperatures) == 56);
static_assert(offsetof(QuorrelI2CTemperatures, sensorAddress) == 8);
static_assert(offsetof(QuorrelI2CTemperatures, temperature) == 24);
#endif
