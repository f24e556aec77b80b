// Settings text and query from arbitrary bytes: the part before the first NUL is
// stored, the rest is the query. Items must lie inside the text they come from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kvmath/dre_settings.h"
#include "numerics/settings_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t cut = all.find('\0');
    const std::string text(all.substr(0, cut));
    const std::string query(cut == std::string_view::npos ? std::string_view("DREC.naverage=4") : all.substr(cut + 1));

    kvmath::ForEachSettingsItem(text, [&](std::string_view item) {
        if (item.data() < text.data() || item.data() + item.size() > text.data() + text.size()) std::abort();
        return true;
    });
    DREcontrol(0, text.c_str());
    DREcontrol(1, query.c_str());  // stops at an embedded NUL, like any C caller
    DREcontrol(1, text.c_str());
    return 0;
}
