// The board's source reader on arbitrary bytes: it refuses or returns rising
// wavelengths, never reads past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/board/light.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::board::SourceSpectrum s;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!sim::board::ParseSource(text, "fuzz", &s, &error)) return 0;
    if (s.nm.size() < 2 || s.nm.size() != s.value.size()) std::abort();
    for (size_t i = 1; i < s.nm.size(); ++i)
        if (!(s.nm[i] > s.nm[i - 1])) std::abort();
    (void)s.At(0.5 * (s.nm.front() + s.nm.back()));
    return 0;
}
