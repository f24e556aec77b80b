// EPROM block replies of any shape, then the extraction text of the table they fill.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "monqar_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int type = data[0] % 3 + 1;
    monqar::EpromTable table;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Blocks separated by NUL bytes, as separate replies.
    while (!rest.empty()) {
        const size_t end = rest.find('\0');
        if (!table.AddBlock(rest.substr(0, end))) break;
        if (table.size() > monqar::EpromTable::kCapacity) __builtin_trap();
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    monqar::ExtractionText(type, table);
    return 0;
}
