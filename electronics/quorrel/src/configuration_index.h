#pragma once
// The table of supported combinations of electronics (generated from
// data/supported_configurations.txt, sorted by interface type) and its index
// by interface type, built once at start-up.
#include <cstdint>

namespace quorrel {

extern const uint32_t SupportedConfigurations[];
extern const int kSupportedConfigurationCount;

constexpr int kIndexedInterfaceTypes = 13;
// Per interface type 0-12: first index in the low 16 bits, last in the high
// 16 bits; -1 when no key has that type.
extern int32_t ConfigurationIndex[kIndexedInterfaceTypes];

// Fills ConfigurationIndex from SupportedConfigurations.
void BuildConfigurationIndex();
// The key's index in SupportedConfigurations, or -1.
int FindConfiguration(uint32_t key);

// The key of a combination: interface type in bits 0-4, clock code 5-9,
// front-end type 10-14, multiplexer type 15-19, sensor code from bit 20. A
// value outside its field (a sensor code above 255 included) sets bits 28-31,
// which no supported key has, so that it can never pass for another value.
uint32_t MakeConfigurationKey(int interfaceType, int clockCode, int frontEndType, int multiplexerType,
                              int sensorCode);

// The clock code of a front end's pixel clock in kHz: 1000, 2000, 4000, 100 and
// 8000 give 1-5, anything else 0.
int PixelClockCode(int kHz);

}  // namespace quorrel
