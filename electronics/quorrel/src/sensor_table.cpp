/*
 * Looks up sensor entries by the 12-bit code held in word1. It also converts pixel counts to and
 * from their bit in word2 through one pairing table. IsPixelCountAllowed tests the entry's bit for
 * a count, while PixelCountBit and PixelCountOfBit translate in each direction.
 */
#include "sensor_table.h"

namespace quorrel {
namespace {

struct CountBit {
    int pixelCount;
    int bit;
};
// Bit 9 pairs with no count here, so PixelCountOfBit(9) gives 0.
constexpr CountBit kPixelCountBits[] = {{128, 0},  {256, 1},  {512, 2},  {532, 3},   {1024, 4}, {1044, 5},
                                             {2048, 6}, {4256, 7}, {8352, 8}, {2080, 10}, {2068, 11}};

}  // namespace

const SensorTableEntry* FindSensorEntry(int code) {
    // The alias is folded in before the range check, so code 12 finds the entry whose low 12 bits
    // are 11.
    if (code == 12) code = 11;
    if (code < 0 || code > 0xFFF) return nullptr;
    for (int i = 0; i < kSensorTableCount; ++i)
        if ((kSensorTable[i].word1 & 0xFFF) == code) return &kSensorTable[i];
    return nullptr;
}

// A count missing from the table, such as 300, gives false even when the entry has bit 15 set,
// because the any-length bit is never tested here.
bool IsPixelCountAllowed(const SensorTableEntry& e, int pixelCount) {
    for (const CountBit& p : kPixelCountBits)
        if (p.pixelCount == pixelCount) return (e.word2 >> p.bit) & 1;
    return false;
}

int PixelCountBit(int pixelCount) {
    if (pixelCount == 0) return -1;
    for (const CountBit& p : kPixelCountBits)
        if (p.pixelCount == pixelCount) return p.bit;
    return 15;
}

int PixelCountOfBit(int bit) {
    if (bit == 15) return -1;
    for (const CountBit& p : kPixelCountBits)
        if (p.bit == bit) return p.pixelCount;
    return 0;
}

}  // namespace quorrel
