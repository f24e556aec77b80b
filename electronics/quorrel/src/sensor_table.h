#pragma once
// The library's table of sensors, generated from data/sensor_table.txt.
#include <cstdint>

namespace quorrel {

// word1: sensor code (bits 0-11) and readout class (bits 12-15).
// word2: allowed pixel counts as bits; bit 15: any length, rows above 1 allowed.
// word3: readout parameters (low byte; bits 8-14 a signed 7-bit offset) and in
// bit 15 the reversed pixel order.
struct SensorTableEntry {
    uint16_t word1;
    uint16_t word2;
    uint16_t word3;
};

extern const SensorTableEntry kSensorTable[];
extern const int kSensorTableCount;

// The sensor described by a sensor description file.
constexpr int kSensorFromFile = 128;
constexpr uint16_t kAnyPixelCount = 0x8000;

// The entry of a sensor code (12 is the same sensor as 11), or null.
const SensorTableEntry* FindSensorEntry(int code);
inline int ReadoutClass(const SensorTableEntry& e) { return e.word1 >> 12; }
// The pixel count is one of the entry's allowed counts.
bool IsPixelCountAllowed(const SensorTableEntry& e, int pixelCount);
// The bit of a pixel count in word2: -1 for 0, bit 15 for a count without a bit of its own.
int PixelCountBit(int pixelCount);
// The pixel count a bit of word2 stands for: -1 for bit 15 (any length), 0 for a bit without one.
int PixelCountOfBit(int bit);

}  // namespace quorrel
