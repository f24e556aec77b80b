#include "quorrel_entries.h"

#include <cstdio>
#include <cstdlib>

namespace sensor {

const uint32_t kQuorrelOrdinals[39] = {1,  2,  3,  4,   5,   6,   7,   8,   10,  13,  16,  17,  22,
                                       23, 24, 25, 26,  27,  30,  31,  32,  33,  34,  35,  44,  75,
                                       76, 82, 87, 107, 118, 123, 133, 136, 155, 158, 159, 174, 177};

static_assert(sizeof(QuorrelEntries) == sizeof(kQuorrelOrdinals) / sizeof(uint32_t) * sizeof(void*));

std::string BindQuorrelEntries(const QuorrelOrdinalEntry* table, uint32_t count, QuorrelEntries& out) {
    // The members are function pointers of one size in ordinal order, so the
    // record is filled slot by slot.
    void* slots[39] = {};
    std::string missing;
    for (size_t k = 0; k < 39; ++k) {
        for (uint32_t i = 0; table && i < count; ++i) {
            if (table[i].ordinal == kQuorrelOrdinals[k]) {
                slots[k] = table[i].entry;
                break;
            }
        }
        if (!slots[k]) {
            missing += (missing.empty() ? "" : ", ") + std::to_string(kQuorrelOrdinals[k]);
        }
    }
    static_assert(sizeof(slots) == sizeof(QuorrelEntries));
    __builtin_memcpy(&out, slots, sizeof(out));
    if (missing.empty()) return {};
    return "KvUSB2SensorInterface cannot load: Quorrel does not provide the ordinals " + missing;
}

QuorrelEntries LoadQuorrelEntries(const QuorrelOrdinalEntry* table, uint32_t count) {
    QuorrelEntries entries{};
    const std::string message = BindQuorrelEntries(table, count, entries);
    if (!message.empty()) {
        // As the loader does with an import it cannot resolve: the library does
        // not load, and the program that needs it does not start.
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
        std::_Exit(kLoadFailureExitCode);
    }
    return entries;
}

QuorrelEntries& Quorrel() {
    static QuorrelEntries entries = LoadQuorrelEntries(Quorrel_OrdinalTable, Quorrel_OrdinalCount);
    return entries;
}

// Bound when the library loads, not at the first call.
[[maybe_unused]] static const bool g_bound = (Quorrel(), true);

}  // namespace sensor
