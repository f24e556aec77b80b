// Table files from strangers: reading never writes past the rows asked for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "prismel/ascii_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    constexpr int kRows = 8, kColumns = 3;
    // One guard value past each column's rows shows a write beyond them.
    std::vector<double> columns[kColumns];
    double* pointers[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        columns[c].assign(kRows + 1, -12345.0);
        pointers[c] = columns[c].data();
    }
    CAsciiImport in;
    in.SetFormat(0);
    in.rowCount = kRows;
    in.columnCount = kColumns;
    in.ReadTable(f, pointers);
    std::fclose(f);
    for (const auto& column : columns)
        if (column[kRows] != -12345.0) std::abort();
    return 0;
}
