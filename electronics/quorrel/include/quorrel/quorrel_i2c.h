#pragma once
// Byte transfers on the electronics' I2C bus, the boards' EEPROM images and
// customer data, and the configuration the library built from the images.
// Addresses are 8-bit bus addresses. The exports with the suffix _X reach every
// address; the others refuse the boards' protected area, the configuration
// EEPROMs included. Results 0 success, -1 failure, unless an export says otherwise.
#include <stdint.h>

#include "quorrel/quorrel_api.h"

QUORREL_BEGIN_C

// The configuration's first 116 bytes: the record up to channel 8's pixel count.
typedef struct QuorrelActualConfiguration {
    int32_t interfaceType;
    int32_t mark;
    int32_t frontEndType;
    int32_t multiplexerType;
    int32_t channelCount;
    int32_t sensorCode[16];
    int32_t pixelCount[8];
} QuorrelActualConfiguration;

// What Quorrel_GetActualConfiguration gives: the boards and the first channel.
typedef struct QuorrelConfigurationSummary {
    int32_t interfaceType;
    int32_t mark;
    int32_t frontEndType;
    int32_t multiplexerType;
    int32_t channelCount;
    int32_t sensorCode;
    int32_t pixelCount;
} QuorrelConfigurationSummary;

// count 1-8 bytes (the one-byte reads 0-8); a failed one-byte read leaves 0xFF in count bytes.
QUORREL_API int32_t Quorrel_I2C_Write_1(int32_t address, const void* data, int32_t count, int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Read_1(int32_t address, void* buffer, int32_t count, int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Write_N(int32_t address, const void* data, int32_t offset, int32_t count,
                                        int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Read_N(int32_t address, void* buffer, int32_t offset, int32_t count,
                                       int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Programming(int32_t address, const void* data, int32_t offset, int32_t count,
                                            int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Write_1_X(int32_t address, const void* data, int32_t count, int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Read_1_X(int32_t address, void* buffer, int32_t count, int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Write_N_X(int32_t address, const void* data, int32_t offset, int32_t count,
                                          int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Read_N_X(int32_t address, void* buffer, int32_t offset, int32_t count,
                                         int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Programming_X(int32_t address, const void* data, int32_t offset, int32_t count,
                                              int32_t interfaceId);

// kind 1 the interface board's EEPROM, 2 the front end's; offset 0-63 in their last 64 bytes.
QUORREL_API int32_t Quorrel_I2C_Read_EEPROM_CustData(int32_t kind, int32_t reserved, void* buffer, int32_t offset,
                                                     int32_t count, int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Write_EEPROM_CustData(int32_t kind, int32_t reserved, const void* data, int32_t offset,
                                                      int32_t count, int32_t interfaceId);

// Whole 256-byte images.
QUORREL_API int32_t Quorrel_I2C_Read_EEPROM_X(int32_t address, void* image, int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Write_EEPROM_X(int32_t address, const void* image, int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Read_EEPROM(int32_t address, void* image, int32_t interfaceId);
QUORREL_API int32_t Quorrel_I2C_Write_EEPROM(int32_t address, const void* image, int32_t interfaceId);

// kind 0 the record's short form, 1 and 2 after the hardware configuration
// dialog, 3 the whole 276-byte record (result 0). Otherwise the configuration
// flags: 0 when no configuration could be read.
QUORREL_API int32_t Quorrel_GetActualConfiguration(int32_t kind, void* out, int32_t interfaceId);
QUORREL_API int32_t Quorrel_GetActualConfigurationEx(int32_t kind, void* out, int32_t interfaceId);

QUORREL_END_C

#ifdef __cplusplus
static_assert(sizeof(QuorrelActualConfiguration) == 116);
static_assert(sizeof(QuorrelConfigurationSummary) == 28);
#endif
