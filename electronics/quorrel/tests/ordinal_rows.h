/*
 * Checks ordinals against the exported ordinal table, so a case can list which function each
 * ordinal must point to.
 */
#pragma once
// Checks that the ordinal table's rows carry the exports given.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "quorrel/quorrel_ordinals.h"

template <typename Function>
std::pair<uint32_t, void*> OrdinalRow(uint32_t ordinal, Function* function) {
    return {ordinal, reinterpret_cast<void*>(function)};
}

inline void ExpectOrdinalRows(std::initializer_list<std::pair<uint32_t, void*>> rows) {
    for (const auto& [ordinal, entry] : rows) {
        const QuorrelOrdinalEntry* row = nullptr;
        // The linear search keeps the last row that has the ordinal. A missing ordinal fails the
        // case and returns from this helper only.
        for (uint32_t i = 0; i < Quorrel_OrdinalCount; ++i)
            if (Quorrel_OrdinalTable[i].ordinal == ordinal) row = &Quorrel_OrdinalTable[i];
        ASSERT_NE(row, nullptr) << ordinal;
        EXPECT_EQ(row->entry, entry) << row->name;
    }
}
