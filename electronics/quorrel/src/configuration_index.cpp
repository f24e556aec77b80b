/*
 * Builds and queries a per-interface-type index over SupportedConfigurations, which must be sorted
 * by the type in a key's low 5 bits. It also packs a combination's fields into a key and maps
 * pixel clocks to codes. BuildConfigurationIndex has to run before FindConfiguration, because
 * lookups read only the ranges it stores.
 */
#include "configuration_index.h"

namespace quorrel {
namespace {

constexpr uint32_t kTypeMask = 0x1F;
constexpr uint32_t kOutsideFields = 0xF0000000u;

int interfaceTypeOf(uint32_t key) { return static_cast<int>(key & kTypeMask); }

}  // namespace

int32_t ConfigurationIndex[kIndexedInterfaceTypes];

void BuildConfigurationIndex() {
    for (int32_t& entry : ConfigurationIndex) entry = -1;
    int position = 0;
    int lastFound = -1;
    for (int t = 0; t < kIndexedInterfaceTypes; ++t) {
        // Sorting by type lets one forward scan serve every type, so position never moves back.
        while (position < kSupportedConfigurationCount && interfaceTypeOf(SupportedConfigurations[position]) < t)
            ++position;
        if (position >= kSupportedConfigurationCount) break;
        // Types with no key keep -1. The scan still stops at the first key of a higher type.
        if (interfaceTypeOf(SupportedConfigurations[position]) != t) continue;
        ConfigurationIndex[t] = position;
        if (lastFound >= 0)
            ConfigurationIndex[lastFound] = (ConfigurationIndex[lastFound] & 0xFFFF) | (position - 1) << 16;
        lastFound = t;
    }
    if (lastFound >= 0)
        ConfigurationIndex[lastFound] =
            (ConfigurationIndex[lastFound] & 0xFFFF) | (kSupportedConfigurationCount - 1) << 16;
}

int FindConfiguration(uint32_t key) {
    const int t = interfaceTypeOf(key);
    // Keys whose type is 13-31 fall outside the table and give -1 without a scan.
    if (t >= kIndexedInterfaceTypes || ConfigurationIndex[t] == -1) return -1;
    const int first = ConfigurationIndex[t] & 0xFFFF;
    // The unsigned shift reads the stored last index from the high 16 bits.
    const int last = static_cast<uint32_t>(ConfigurationIndex[t]) >> 16;
    for (int i = first; i <= last && i < kSupportedConfigurationCount; ++i)
        if (SupportedConfigurations[i] == key) return i;
    return -1;
}

uint32_t MakeConfigurationKey(int interfaceType, int clockCode, int frontEndType, int multiplexerType,
                              int sensorCode) {
    uint32_t key = 0;
    bool outside = false;
    auto put = [&](int value, int shift, uint32_t mask) {
        const uint32_t v = static_cast<uint32_t>(value);
        // A negative value turns into a large unsigned one, so it also counts as outside its
        // field.
        outside = outside || v > mask;
        key |= (v & mask) << shift;
    };
    put(interfaceType, 0, kTypeMask);
    put(clockCode, 5, kTypeMask);
    put(frontEndType, 10, kTypeMask);
    put(multiplexerType, 15, kTypeMask);
    put(sensorCode, 20, 0xFF);
    return outside ? key | kOutsideFields : key;
}

int PixelClockCode(int kHz) {
    switch (kHz) {
        case 1000: return 1;
        case 2000: return 2;
        case 4000: return 3;
        case 100: return 4;
        case 8000: return 5;
        default: return 0;
    }
}

}  // namespace quorrel
