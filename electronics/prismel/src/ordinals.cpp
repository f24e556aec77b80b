/*
 * Gathers the ordinal entries that each exporting module supplies into one table sorted by
 * ordinal, and exposes that table through two C entry points. The table is built once, on the
 * first call to either entry point, by a function-local static. Every later call therefore sees
 * the same vector, and the pointers handed out stay valid for the life of the program.
 * PrismelFindOrdinal looks up one ordinal by binary search, and PrismelOrdinalTable returns the
 * whole sorted array with its length.
 */
#include <algorithm>
#include <vector>

#include "ordinal_thunks.h"

namespace prismel {

// One line per module that exports by ordinal.
OrdinalSpan ArrayOrdinals();
OrdinalSpan HardwareTextOrdinals();
OrdinalSpan LibraryOrdinals();
OrdinalSpan AppParamOrdinals();
OrdinalSpan LinearizationOrdinals();
OrdinalSpan PolynomialOrdinals();
OrdinalSpan AsciiTableOrdinals();
OrdinalSpan CheckLightOrdinals();
OrdinalSpan StatisticsOrdinals();
OrdinalSpan TransAbOrdinals();
OrdinalSpan JcampCommonOrdinals();
OrdinalSpan JcampExportOrdinals();
OrdinalSpan JcampImportOrdinals();
OrdinalSpan CalibrationOrdinals();
OrdinalSpan SerialPortOrdinals();
OrdinalSpan LoginOrdinals();
OrdinalSpan NmeaParserOrdinals();

namespace {

const std::vector<PrismelOrdinal>& table() {
    static const std::vector<PrismelOrdinal> all = [] {
        std::vector<PrismelOrdinal> t;
        // The order of this list has no effect on lookup, since the table is sorted afterwards; a
        // module left out of the list is never found.
        for (OrdinalSpan (*module)() : {ArrayOrdinals, HardwareTextOrdinals, LibraryOrdinals, AppParamOrdinals,
                                        LinearizationOrdinals, PolynomialOrdinals, AsciiTableOrdinals,
                                        CheckLightOrdinals, StatisticsOrdinals, TransAbOrdinals,
                                        JcampCommonOrdinals, JcampExportOrdinals, JcampImportOrdinals,
                                        CalibrationOrdinals, SerialPortOrdinals, LoginOrdinals, NmeaParserOrdinals}) {
            const OrdinalSpan s = module();
            t.insert(t.end(), s.begin(), s.end());
        }
        // The sort is not stable and keeps duplicate ordinals, so with duplicates the lookup
        // returns whichever copy ended up first.
        std::sort(t.begin(), t.end(),
                  [](const PrismelOrdinal& a, const PrismelOrdinal& b) { return a.ordinal < b.ordinal; });
        return t;
    }();
    return all;
}

}  // namespace
}  // namespace prismel

PRISMEL_BEGIN_C

PRISMEL_API const PrismelOrdinal* PrismelFindOrdinal(int ordinal) {
    const auto& t = prismel::table();
    auto it = std::lower_bound(t.begin(), t.end(), ordinal,
                               [](const PrismelOrdinal& e, int o) { return e.ordinal < o; });
    // lower_bound gives the first entry not below the ordinal, and it only counts when equal:
    // asking for 5 in a table holding 3 and 7 lands on 7 and yields null.
    return it != t.end() && it->ordinal == ordinal ? &*it : nullptr;
}

PRISMEL_API const PrismelOrdinal* PrismelOrdinalTable(int* count) {
    const auto& t = prismel::table();
    // count may be null when only the pointer is wanted; the size is narrowed to int.
    if (count) *count = static_cast<int>(t.size());
    return t.data();
}

PRISMEL_END_C
