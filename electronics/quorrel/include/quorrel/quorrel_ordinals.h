#pragma once
// The export ordinals, by name, since the shared library has none: one row per
// export, ascending by ordinal. A row whose export the library does not provide
// has a null entry.
#include <stdint.h>

#include "quorrel/quorrel_api.h"

QUORREL_BEGIN_C

typedef struct QuorrelOrdinalEntry {
    uint32_t ordinal;
    const char* name;
    void* entry;
} QuorrelOrdinalEntry;

QUORREL_API extern const QuorrelOrdinalEntry Quorrel_OrdinalTable[];
QUORREL_API extern const uint32_t Quorrel_OrdinalCount;

QUORREL_END_C
