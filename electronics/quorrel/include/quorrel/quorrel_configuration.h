#pragma once
// The configuration record that a device builds from its boards' EEPROM
// images: 69 int32, every byte 0xFF before it is built, so that fields left
// unset read 0xFFFFFFFF.
#include <stddef.h>
#include <stdint.h>

#include "quorrel/quorrel_api.h"

QUORREL_BEGIN_C

typedef struct QuorrelConfiguration {
    int32_t interfaceType;
    int32_t mark;  // -100 once the interface image was read
    int32_t frontEndType;
    int32_t multiplexerType;  // board type (4, 5, 6), serial driver type (7, 10) or 0 for none
    int32_t channelCount;
    int32_t sensorCode[16];
    int32_t pixelCount[16];
    int32_t rows[16];  // at least 1
    int32_t sensorWord4[16];
} QuorrelConfiguration;

// Configuration flags: which images were read and which channels match channel 0.
#define QUORREL_CONFIG_INTERFACE_READ 0x1
#define QUORREL_CONFIG_FRONT_END_READ 0x4
#define QUORREL_CONFIG_MULTIPLEXER 0x8  // a board image was read or a serial driver made
#define QUORREL_CONFIG_CHANNELS_FILLED 0x30070
// Bit QUORREL_CONFIG_SAME_AS_CHANNEL0 + i: channel i has channel 0's four values
// (the bits of channels 8 and 9 coincide with two of the fill bits).
#define QUORREL_CONFIG_SAME_AS_CHANNEL0 8

QUORREL_END_C

// The short form clients may ask for instead: the record's first 116 bytes.
#define QUORREL_CONFIGURATION_SHORT_SIZE 116

#ifdef __cplusplus
static_assert(sizeof(QuorrelConfiguration) == 276);
static_assert(offsetof(QuorrelConfiguration, channelCount) == 16);
static_assert(offsetof(QuorrelConfiguration, sensorCode) == 20);
static_assert(offsetof(QuorrelConfiguration, pixelCount) == 84);
static_assert(offsetof(QuorrelConfiguration, rows) == 148);
static_assert(offsetof(QuorrelConfiguration, sensorWord4) == 212);
static_assert(offsetof(QuorrelConfiguration, pixelCount) + 8 * sizeof(int32_t) == QUORREL_CONFIGURATION_SHORT_SIZE);
#endif
